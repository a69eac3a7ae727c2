// Complex numbers over the fixed-point reals: arithmetic part by part,
// integer powers, e^(i theta) and e^z by their power series.
#include "ecgen/cmpr_util.h"
#include "veska/t_routines.h"

namespace veska {

using cmpr::Complex;
using cmpr::IsZero;
using cmpr::ProductScratch;
using cmpr::Real;
using cmpr::Swap;

namespace {

// Cap on the terms of a series: 32 for each fractional word and 64 spare, a negative P counting as
// 0, so P = 2 gives 128. The loops stop sooner once a term rounds to zero.
int SeriesBound(int P) { return 32 * (P > 0 ? P : 0) + 64; }

int One(CMPComplex *z) { return CMPC_CMPWordToCMPComplex(1, z); }

}  // namespace

namespace cmpr {

// The real part is a.re b.re - a.im b.im, the imaginary part a.re b.im + a.im b.re, each product
// rounded to P before the sum. (1 + 2i)(3 + 4i) fills t with 3, 8, 4, 6 and gives -5 + 10i. The
// caller supplies s so that a loop can reuse the four temporaries. A failure in the last sum
// leaves r half updated.
int MultiplyWith(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r,
                 ProductScratch *s) {
  // All four products first: r may be a or b.
  int status = CMPR_Multiply(&a->re, &b->re, P, s->t[0].get());
  if (status == 0) status = CMPR_Multiply(&a->im, &b->im, P, s->t[1].get());
  if (status == 0) status = CMPR_Multiply(&a->re, &b->im, P, s->t[2].get());
  if (status == 0) status = CMPR_Multiply(&a->im, &b->re, P, s->t[3].get());
  if (status == 0) status = CMPR_Subtract(s->t[0].get(), s->t[1].get(), P, &r->re);
  if (status == 0) status = CMPR_Add(s->t[2].get(), s->t[3].get(), P, &r->im);
  return status;
}

// A divisor of one word takes the short loop of CMPR_NonNegDiv instead of a long division. scratch
// holds the divisor for both parts, so it must be separate from z and r. w = 0 answers
// CMP_DIVIDE_BY_ZERO.
int DivideByWord(const CMPComplex *z, CMPWord w, int P, CMPComplex *r, CMPReal *scratch) {
  int status = CMPR_CMPWordToCMPReal(w, scratch);
  if (status == 0) status = CMPR_Divide(&z->re, scratch, P, &r->re);
  if (status == 0) status = CMPR_Divide(&z->im, scratch, P, &r->im);
  return status;
}

}  // namespace cmpr

void CMPC_Constructor(CMPComplex *z) {
  CMPR_Constructor(&z->re);
  CMPR_Constructor(&z->im);
}

void CMPC_Destructor(CMPComplex *z) {
  CMPR_Destructor(&z->re);
  CMPR_Destructor(&z->im);
}

int CMPC_Move(const CMPComplex *z, CMPComplex *r) {
  int status = CMPR_Move(&z->re, &r->re);
  return status != 0 ? status : CMPR_Move(&z->im, &r->im);
}

int CMPC_CMPWordToCMPComplex(CMPWord w, CMPComplex *z) {
  int status = CMPR_CMPWordToCMPReal(w, &z->re);
  return status != 0 ? status : CMPR_CMPWordToCMPReal(0, &z->im);
}

int CMPC_CMPIntToCMPComplex(const CMPInt *x, CMPComplex *z) {
  int status = CMPR_CMPIntToCMPReal(x, &z->re);
  return status != 0 ? status : CMPR_CMPWordToCMPReal(0, &z->im);
}

// The parts do not mix, so r may be a or b: writing r->re leaves both imaginary operands intact.
int CMPC_Add(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r) {
  int status = CMPR_Add(&a->re, &b->re, P, &r->re);
  return status != 0 ? status : CMPR_Add(&a->im, &b->im, P, &r->im);
}

int CMPC_Subtract(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r) {
  int status = CMPR_Subtract(&a->re, &b->re, P, &r->re);
  return status != 0 ? status : CMPR_Subtract(&a->im, &b->im, P, &r->im);
}

int CMPC_CMPRealMulCMPComplex(const CMPReal *x, const CMPComplex *z, int P, CMPComplex *r) {
  // The part that x may be is written last.
  if (x == &r->re) {
    // With x = r->re = 2 and z = 3 + 5i, writing the real part first would turn x into 6 and the
    // imaginary part into 30 instead of 10.
    int status = CMPR_Multiply(x, &z->im, P, &r->im);
    return status != 0 ? status : CMPR_Multiply(x, &z->re, P, &r->re);
  }
  int status = CMPR_Multiply(x, &z->re, P, &r->re);
  return status != 0 ? status : CMPR_Multiply(x, &z->im, P, &r->im);
}

int CMPC_Multiply(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r) {
  ProductScratch scratch;
  return cmpr::MultiplyWith(a, b, P, r, &scratch);
}

// No root is taken: 3 + 4i gives 25. Both squares are complete before r is written, so r may be a
// part of z.
int CMPC_Modulus(const CMPComplex *z, int P, CMPReal *r) {
  Real re2, im2;
  int status = CMPR_Multiply(&z->re, &z->re, P, re2.get());
  if (status == 0) status = CMPR_Multiply(&z->im, &z->im, P, im2.get());
  return status != 0 ? status : CMPR_Add(re2.get(), im2.get(), P, r);
}

// (1 + 2i) / (3 + 4i) has d = 25, re = 3 + 8 = 11 and im = 6 - 4 = 2, so the result is 11/25 +
// 2/25 i. The operands are read for the last time before r is written, so r may be either. A b
// whose squared modulus is zero at precision P answers CMP_DIVIDE_BY_ZERO and leaves r as it was.
int CMPC_Divide(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r) {
  // a / b = a conj(b) / |b|^2, the parts divided on their magnitudes.
  Real d, t0, t1, t2, t3, re, im;
  int status = CMPC_Modulus(b, P, d.get());
  if (status == 0) status = CMPR_Multiply(&a->re, &b->re, P, t0.get());
  if (status == 0) status = CMPR_Multiply(&a->im, &b->im, P, t1.get());
  if (status == 0) status = CMPR_Multiply(&a->im, &b->re, P, t2.get());
  if (status == 0) status = CMPR_Multiply(&a->re, &b->im, P, t3.get());
  if (status == 0) status = CMPR_Add(t0.get(), t1.get(), P, re.get());
  if (status == 0) status = CMPR_Subtract(t2.get(), t3.get(), P, im.get());
  if (status != 0) return status;
  // CMPR_NonNegDiv clears the sign of its result. Since d is not negative, each quotient takes the
  // sign of its numerator, put back after the divisions.
  int reSign = re->sign, imSign = im->sign;
  if ((status = CMPR_NonNegDiv(re.get(), d.get(), P, &r->re)) != 0) return status;
  if ((status = CMPR_NonNegDiv(im.get(), d.get(), P, &r->im)) != 0) return status;
  r->re.sign = reSign;
  r->im.sign = imSign;
  return 0;
}

int CMPC_Conjugate(const CMPComplex *z, CMPComplex *r) {
  int status = CMPC_Move(z, r);
  if (status == 0) r->im.sign ^= 1;
  return status;
}

// Left-to-right square and multiply: each step squares acc and multiplies by z when the bit is
// set. n = 5, binary 101, passes through z, z^2, z^4 and z^5; n = 0 gives 1. The result stays in
// acc until the end because z is read throughout, which lets r be z.
int CMPC_ExpInt(const CMPComplex *z, const CMPInt *n, int P, CMPComplex *r) {
  Complex acc;
  ProductScratch scratch;
  int status = One(acc.get());
  for (int i = cmpr::BitLength(n) - 1; status == 0 && i >= 0; --i) {
    if ((status = cmpr::MultiplyWith(acc.get(), acc.get(), P, acc.get(), &scratch)) != 0) break;
    int bit = 0;
    CMP_GetBit(i, n, &bit);
    if (bit != 0) status = cmpr::MultiplyWith(acc.get(), z, P, acc.get(), &scratch);
  }
  return status != 0 ? status : CMPC_Move(acc.get(), r);
}

int CMPC_ExpImg(const CMPReal *theta, int P, CMPComplex *r) {
  Complex sum;
  Real term, t, j;
  int status = One(sum.get());
  if (status == 0) status = CMPR_Move(theta, term.get());
  // Terms peak near j = |theta| and then fall; the bound leaves room for
  // every argument a caller could afford.
  int e = cmpr::BinaryExponent(theta);
  // The clamp keeps the shift and the sum below within an int. An exponent of 3 adds 64 terms to
  // the bound, the largest one, 24, adds 2^27.
  e = e < 0 ? 0 : e > 24 ? 24 : e;
  int bound = SeriesBound(P) + 8 * (1 << e);
  // i^j cycles through i, -1, -i, 1.
  for (int k = 1; status == 0 && k < bound && !IsZero(term.get()); ++k) {
    // term holds theta^k / k! without its power of i, so k mod 4 picks the part and the sign. For
    // k = 6 the remainder is 2 and i^6 = -1: theta^6 / 720 is subtracted from the real part.
    switch (k % 4) {
      case 1:
        status = CMPR_Add(&sum->im, term.get(), P, t.get());
        Swap(&sum->im, t.get());
        break;
      case 2:
        status = CMPR_Subtract(&sum->re, term.get(), P, t.get());
        Swap(&sum->re, t.get());
        break;
      case 3:
        status = CMPR_Subtract(&sum->im, term.get(), P, t.get());
        Swap(&sum->im, t.get());
        break;
      default:
        status = CMPR_Add(&sum->re, term.get(), P, t.get());
        Swap(&sum->re, t.get());
        break;
    }
    if (status != 0) break;
    // Next term: theta^k / k! times theta / (k + 1). A zero theta never gets here, and the sum
    // stays 1.
    if ((status = CMPR_Multiply(term.get(), theta, P, t.get())) != 0) break;
    if ((status = CMPR_CMPWordToCMPReal((CMPWord)(k + 1), j.get())) != 0) break;
    status = CMPR_Divide(t.get(), j.get(), P, term.get());
  }
  return status != 0 ? status : CMPC_Move(sum.get(), r);
}

// Both parts are scaled by the same 2^k, and nothing is rounded, so y can have more fractional
// words than z.
int CMPC_AdjustExponent(const CMPComplex *z, CMPComplex *y, CMPInt *pow) {
  int er = cmpr::BinaryExponent(&z->re), ei = cmpr::BinaryExponent(&z->im);
  int k = er > ei ? er : ei;
  int status = CMPC_Move(z, y);
  if (status != 0) return status;
  if (k <= 0) return CMP_CMPWordToCMPInt(1, pow);
  // Divide by 2^k: shift up to a whole number of words, then move the point.
  int words = (k + 31) / 32;
  // For k = 5, words is 1: a shift left by 27 bits and a point one word higher multiply by 2^(27 -
  // 32) = 2^-5, and pow is 32.
  if ((status = CMP_ShiftLeftByBits(32 * words - k, &y->re.mantissa)) != 0) return status;
  if ((status = CMP_ShiftLeftByBits(32 * words - k, &y->im.mantissa)) != 0) return status;
  y->re.point += words;
  y->im.point += words;
  return CMP_PowerOfTwo(k, pow);
}

// Uses e^z = (e^y)^pow with y = z / pow. For pow = 8 the series result is squared three times, and
// each squaring roughly doubles its relative error, so a large z costs precision.
int CMPC_Exp(const CMPComplex *z, int P, CMPComplex *r) {
  Complex y, sum, term, t;
  Real scratch;
  ProductScratch products;
  cmpw::Scratch pow;
  int status = CMPC_AdjustExponent(z, y.get(), pow.get());
  if (status == 0) status = One(sum.get());
  // The sum starts at 1 and term at y, so k here is the divisor of the next term: the pass with k
  // = 2 adds y, then forms y^2 / 2.
  if (status == 0) status = CMPC_Move(y.get(), term.get());
  // |y| < sqrt(2): the terms y^j / j! vanish within the bound.
  for (int k = 2; status == 0 && k < SeriesBound(P) && !IsZero(term.get()); ++k) {
    if ((status = CMPC_Add(sum.get(), term.get(), P, t.get())) != 0) break;
    Swap(sum.get(), t.get());
    if ((status = cmpr::MultiplyWith(term.get(), y.get(), P, t.get(), &products)) != 0) break;
    status = cmpr::DivideByWord(t.get(), (CMPWord)k, P, term.get(), scratch.get());
  }
  return status != 0 ? status : CMPC_ExpInt(sum.get(), pow.get(), P, r);
}

// ---- Polynomials ----

void CMPCP_Constructor(CMPComplexPolynomial *p) {
  // Degree 0 here does not mean that a constant term exists: capacity tells whether there are
  // slots to read.
  p->capacity = 0;
  p->degree = 0;
  p->coefficients = nullptr;
}

void CMPCP_Destructor(CMPComplexPolynomial *p) {
  if (p->coefficients != nullptr) {
    // Slots above the degree are constructed too, so the loop runs to capacity.
    for (int i = 0; i < p->capacity; ++i) CMPC_Destructor(&p->coefficients[i]);
    T_free(p->coefficients);  // the words inside were wiped by their destructors
  }
  CMPCP_Constructor(p);
}

int CMPCP_ReallocNoCopy(int n, CMPComplexPolynomial *p) {
  if (n < 0) return CMP_BAD_ARGUMENT;
  if (n < p->capacity) return 0;
  CMPCP_Destructor(p);
  // The old coefficients are already released, so from here on a failure leaves p empty.
  if (n >= (1 << 24)) return CMP_MEMORY;
  int count = n + 1;
  auto *c = (CMPComplex *)T_malloc((unsigned int)count * (unsigned int)sizeof(CMPComplex));
  if (c == nullptr) return CMP_MEMORY;
  // Every slot is constructed before the first zero is stored, so that a failure midway can hand
  // the whole array to CMPCP_Destructor.
  for (int i = 0; i < count; ++i) CMPC_Constructor(&c[i]);
  p->coefficients = c;
  p->capacity = count;
  p->degree = 0;
  for (int i = 0; i < count; ++i) {
    int status = CMPC_CMPWordToCMPComplex(0, &c[i]);
    if (status != 0) {
      CMPCP_Destructor(p);
      return status;
    }
  }
  return 0;
}

// Schoolbook product: a_i b_j is added to slot i + j. (1 + 2x)(3 + 4x) collects 3, 4 + 6 and 8.
// Clearing r first would destroy an operand that shared its slots.
int CMPCP_Multiply(const CMPComplexPolynomial *a, const CMPComplexPolynomial *b, int P,
                   CMPComplexPolynomial *r) {
  int degree = a->degree + b->degree;
  if (r->capacity < degree + 1) return CMPCP_TOO_FEW_SLOTS;
  int status = 0;
  for (int k = 0; status == 0 && k <= degree; ++k)
    status = CMPC_CMPWordToCMPComplex(0, &r->coefficients[k]);
  Complex product, t;
  ProductScratch scratch;
  for (int i = 0; status == 0 && i <= a->degree; ++i) {
    for (int j = 0; status == 0 && j <= b->degree; ++j) {
      CMPComplex *c = &r->coefficients[i + j];
      status =
          cmpr::MultiplyWith(&a->coefficients[i], &b->coefficients[j], P, product.get(), &scratch);
      if (status == 0) status = CMPC_Add(c, product.get(), P, t.get());
      if (status == 0) Swap(c, t.get());
    }
  }
  // Set last, so a failed product keeps the old degree though its slots have changed. Leading
  // zeros are not trimmed.
  if (status == 0) r->degree = degree;
  return status;
}

}  // namespace veska
