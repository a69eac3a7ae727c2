// The reduced class polynomial in complex fixed point: the precision
// estimate, the shared constants, one class invariant per reduced form and
// the product of the factors (t - invariant).
//
// Every step runs in a fixed order at a fixed precision: the rounding of the
// coefficients, and so whether they come out as integers, depends on it.
#include <cmath>

#include "ecgen/class_poly.h"
#include "ecgen/cmpr_util.h"

namespace veska {

using cmpr::Complex;
using cmpr::IsZero;
using cmpr::ProductScratch;
using cmpr::Real;
using cmpr::Signed;
using cmpr::Swap;

namespace {

// The precision estimate's pi, in double precision.
const double kEstimatePi = 3.1415926535897;

// Stores v as two 32-bit words, least significant first, so 2^32 + 5 becomes the words 5 and 1.
// Sign 0 marks a value that is not negative.
int SetSigned(uint64_t v, CMPSignedInt *r) {
  r->sign = 0;
  int status = CMP_reallocNoCopy(2, &r->magnitude);
  if (status != 0) return status;
  r->magnitude.value[0] = (CMPWord)v;
  r->magnitude.value[1] = (CMPWord)(v >> 32);
  r->magnitude.length = cmpw::Normalised(r->magnitude.value, 2);
  return 0;
}

// Flips the two sign flags and leaves the mantissas alone, so negation adds no rounding. It cannot
// fail, which is why callers drop the result.
int Negate(CMPComplex *z) {
  z->re.sign ^= 1;
  z->im.sign ^= 1;
  return 0;
}

// pi at W fractional words cut (not rounded) from the table: the integer
// word 3 above the first 4W octets of the fraction, big-endian.
int LoadPi(int W, CMPReal *pi) {
  // The mantissa is an integer scaled by 2^(32W): W fractional words and one integer word. Filling
  // it reads 4W + 1 octets of CONSTANT_PI, so W must stay within that table.
  int status = CMP_reallocNoCopy(W + 1, &pi->mantissa);
  if (status != 0) return status;
  CMPWord *v = pi->mantissa.value;
  v[W] = CONSTANT_PI[0];
  for (int k = 0; k < W; ++k) {
    const unsigned char *o = CONSTANT_PI + 1 + 4 * k;
    // Octets run from the most significant down while words run from the least significant up, so
    // k = 0 fills v[W - 1], just below the integer word. The casts come before the shifts because
    // a promoted signed int could overflow at << 24.
    v[W - 1 - k] = (CMPWord)o[0] << 24 | (CMPWord)o[1] << 16 | (CMPWord)o[2] << 8 | o[3];
  }
  pi->mantissa.length = W + 1;
  pi->point = W;
  pi->sign = 0;
  return 0;
}

}  // namespace

// Fills a context that ECS_CI_CXT_Constructor has already set up, with the values shared by the
// forms of one D. For D = 23, D % 8 = 7 gives G = 1, I = 3, K = 1, hence zeta = e^(i pi / 24) and
// twoPowerI6 = 1/sqrt(2). All of it is tied to W, so the later steps must use the same W.
int ECS_CI_CXT_Prepare(uint32_t D, int W, ECS_CI_CXT *cx) {
  ECS_ComputeGIK(D, &cx->G, &cx->I, &cx->K);
  Real t, divisor, two, one, root;
  int status = LoadPi(W, &cx->pi);
  // zeta = e^(i pi / (24 / K)).
  if (status == 0) status = CMPR_CMPWordToCMPReal((CMPWord)(24 / cx->K), divisor.get());
  if (status == 0) status = CMPR_Divide(&cx->pi, divisor.get(), W, t.get());
  if (status == 0) status = CMPC_ExpImg(t.get(), W, &cx->zeta);
  if (status == 0) status = CMPR_CMPWordToCMPReal(2, two.get());
  if (status == 0) status = CMPR_CMPWordToCMPReal(1, one.get());
  if (status != 0) return status;
  // twoPowerI6 is 2^(-I/6), and ECS_ComputeGIK yields only 0, 2, 3 or 6 for I. The cases 0 and 6
  // are plain powers of two; 3 and 2 need a square or cube root followed by a division, each at W
  // words.
  switch (cx->I) {
    case 0:
      status = CMPR_CMPWordToCMPReal(1, &cx->twoPowerI6);
      break;
    case 6:
      status = CMPR_PowerOfTwo(-1, &cx->twoPowerI6);
      break;
    case 3:
      status = CMPR_Sqrt(two.get(), W, root.get());
      if (status == 0) status = CMPR_Divide(one.get(), root.get(), W, &cx->twoPowerI6);
      break;
    default:  // 2
      status = CMPR_CubeRoot(two.get(), W, root.get());
      if (status == 0) status = CMPR_Divide(one.get(), root.get(), W, &cx->twoPowerI6);
      break;
  }
  // Only the J = 2 branch of ECS_F_Sub_I uses sqrt2, but J varies from form to form within one D,
  // so it is prepared here in any case.
  return status != 0 ? status : CMPR_Sqrt(two.get(), W, &cx->sqrt2);
}

// Derives the word count W and the series bound m from the size of the expected coefficients: s is
// h + 16 plus the whole part of pi sqrt(D) times the sum of 1/A, plus 1, with paired forms counted
// twice. W then has to reach down to e^(-s).
int ECS_ClassPolynomialPrecision(const ECS_ClassGroup *group, uint32_t D, int full, int *W,
                                 int *m) {
  // Each step rounded to double on its own, as written.
  volatile double S = 0.0;
  for (const ReducedForm *f = group->head; f != nullptr; f = f->next)
    S = S + (f->pairFlag != 0 ? 2.0 : 1.0) / (double)f->A;
  volatile double scaled = S * std::sqrt((double)D);
  scaled = scaled * kEstimatePi;
  scaled = scaled + 1.0;
  // For D = 23 the forms are (1, 0, 23) and the pair (3, 1, 8), so h = 3 and S = 1 + 2/3. Then
  // scaled is about 26.1, and s = 3 + 16 + 26 = 45.
  int64_t s = (int64_t)group->h + 16 + (int64_t)scaled;
  // W: the index of the first non-zero fractional word of e^(-s).
  Real x, e;
  int status = CMPR_CMPWordToCMPReal((CMPWord)s, x.get());
  if (status != 0) return status;
  x->sign = 1;
  // e^(-s) starts about 1.44 s bits below the point. Some 2s bits are computed, so its leading
  // word is not lost. For s = 45 that is 4 words.
  if ((status = CMPR_Exp(x.get(), (int)(2 * (s + 31) / 32), e.get())) != 0) return status;
  // Counts the leading zero words plus one. e^(-45) is near 2^(-64.9), so its first set bit is bit
  // 65 of the fraction, in word 3; with point 4 and length 2 this gives 4 - 2 + 1 = 3.
  int w = e->point - e->mantissa.length + 1;
  *W = full == 1 ? w : w / 10 + 2;
  // m is the whole part of sqrt(s ln s) + 1, which is 14 for s = 45. ECS_F turns it into the
  // number of term pairs to sum.
  volatile double root = std::sqrt((double)s * std::log((double)s));
  root = root + 1.0;
  *m = (int)root;
  return 0;
}

namespace {

// A product of the factors (t - s) over the forms of the group.
int Expand(uint32_t D, const ECS_ClassGroup *group, const ECS_CI_CXT *cx, int W, int m,
           CMPComplexPolynomial buffers[2], int *last, SurrenderContext *surrender) {
  // Pushing a form adds 1 or 2 to h, matching the one or two factors multiplied in below, so the
  // product ends at degree h and each buffer must hold h + 1 coefficients.
  int h = (int)group->h;
  int status = CMPCP_ReallocNoCopy(h, &buffers[0]);
  if (status == 0) status = CMPCP_ReallocNoCopy(h, &buffers[1]);
  if (status == 0) status = CMPC_CMPWordToCMPComplex(1, &buffers[0].coefficients[0]);
  if (status != 0) return status;
  buffers[0].degree = 0;
  // buffers[cur] holds the product so far, starting from the constant 1, and the other buffer
  // receives the next one. ECS_PolynomialExpand cannot work in place, so cur flips after each
  // factor.
  int cur = 0;
  Complex s;
  for (const ReducedForm *f = group->head; f != nullptr; f = f->next) {
    // Cancellation is polled once per form, so a request waits until the invariant and factors of
    // the current form are done.
    if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
    status = ECS_ClassInvariant(D, f->A, f->B, f->C, cx, W, m, s.get());
    if (status == 0) status = ECS_PolynomialExpand(&buffers[cur], s.get(), W, &buffers[cur ^ 1]);
    if (status != 0) return status;
    cur ^= 1;
    if (f->pairFlag != 0) {
      // The partner (A, -B, C) has the complex conjugate as its invariant, so flipping the
      // imaginary sign saves a second evaluation. Changing s in place is fine, as the next form
      // overwrites it.
      s->im.sign ^= 1;
      status = ECS_PolynomialExpand(&buffers[cur], s.get(), W, &buffers[cur ^ 1]);
      if (status != 0) return status;
      cur ^= 1;
    }
  }
  *last = cur;
  return 0;
}

}  // namespace

// Must run before ECS_CI_CXT_Prepare or the destructor, since both work on the number members set
// up here.
void ECS_CI_CXT_Constructor(ECS_CI_CXT *context) {
  context->G = context->I = context->K = 0;
  CMPR_Constructor(&context->pi);
  CMPC_Constructor(&context->zeta);
  CMPR_Constructor(&context->twoPowerI6);
  CMPR_Constructor(&context->sqrt2);
}

void ECS_CI_CXT_Destructor(ECS_CI_CXT *context) {
  context->G = context->I = context->K = 0;
  CMPR_Destructor(&context->pi);
  CMPC_Destructor(&context->zeta);
  CMPR_Destructor(&context->twoPowerI6);
  CMPR_Destructor(&context->sqrt2);
}

// Writes the h + 1 coefficients, lowest power first, still as complex fixed-point numbers;
// rounding to integers is left to the caller. out must already be constructed. A failure during
// the copy leaves some coefficients replaced and the degree not yet updated.
int ECS_ReducedClassPolynomial(uint32_t D, const ECS_ClassGroup *group, CMPComplexPolynomial *out,
                               int full, SurrenderContext *surrender) {
  int W = 0, m = 0;
  int status = ECS_ClassPolynomialPrecision(group, D, full, &W, &m);
  if (status != 0) return status;
  // This check comes before LoadPi, whose reads from the table of pi grow with W.
  if (W > kMaxPrecisionWords) return ECS_PRECISION_LIMIT;
  // Ties the context and both buffers to the scope, so that each early return below releases them.
  struct Owned {
    ECS_CI_CXT cx;
    CMPComplexPolynomial buffers[2];
    Owned() {
      ECS_CI_CXT_Constructor(&cx);
      CMPCP_Constructor(&buffers[0]);
      CMPCP_Constructor(&buffers[1]);
    }
    ~Owned() {
      ECS_CI_CXT_Destructor(&cx);
      CMPCP_Destructor(&buffers[0]);
      CMPCP_Destructor(&buffers[1]);
    }
  } own;
  int last = 0;
  if ((status = ECS_CI_CXT_Prepare(D, W, &own.cx)) != 0) return status;
  status = Expand(D, group, &own.cx, W, m, own.buffers, &last, surrender);
  if (status != 0) return status;
  const CMPComplexPolynomial *result = &own.buffers[last];
  if ((status = CMPCP_ReallocNoCopy((int)group->h, out)) != 0) return status;
  for (int i = 0; i <= result->degree; ++i) {
    if ((status = CMPC_Move(&result->coefficients[i], &out->coefficients[i])) != 0) return status;
  }
  out->degree = (int)group->h;
  return 0;
}

// Picks the function J and the exponent and sign that go with it from the parities of A and C and
// from D mod 8. A and C must not both be even; the gcd test in ECS_GetClassGroup ensures that,
// because 2B is even. Example: D = 23 with (3, 1, 8) gives J = 1 and L = 3 + 16 - 192 = -173.
int ECS_ClassInvariantSub(uint32_t D, uint32_t A, uint32_t C, int *J, CMPSignedInt *L, int *M,
                          int *N) {
  uint32_t d = D % 8;
  bool aOdd = (A & 1u) != 0, cOdd = (C & 1u) != 0;
  *J = aOdd ? (cOdd ? 0 : 1) : 2;
  Signed a, c, t, u;
  int status = SetSigned(A, a.get());
  if (status == 0) status = SetSigned(C, c.get());
  if (status != 0) return status;
  if (*J == 0 || (!cOdd && d == 5)) {
    // A - C + A^2 C
    status = CMPSI_Multiply(a.get(), a.get(), t.get());
    if (status == 0) status = CMPSI_Multiply(t.get(), c.get(), t.get());
    if (status == 0) status = CMPSI_Subtract(a.get(), c.get(), u.get());
    if (status == 0) status = CMPSI_Add(u.get(), t.get(), L);
  } else if (!cOdd) {
    // A + 2C - A C^2
    status = CMPSI_Multiply(a.get(), c.get(), t.get());
    if (status == 0) status = CMPSI_Multiply(t.get(), c.get(), t.get());
    if (status == 0) status = CMPSI_Add(a.get(), c.get(), u.get());
    if (status == 0) status = CMPSI_Add(u.get(), c.get(), u.get());
    if (status == 0) status = CMPSI_Subtract(u.get(), t.get(), L);
  } else {
    // A - C + 5 A C^2 when d = 3, A - C - A C^2 otherwise.
    status = CMPSI_Multiply(a.get(), c.get(), t.get());
    if (status == 0) status = CMPSI_Multiply(t.get(), c.get(), t.get());
    if (status == 0) status = CMPSI_Subtract(a.get(), c.get(), u.get());
    if (status == 0 && d == 3) {
      Signed five;
      status = SetSigned(5, five.get());
      if (status == 0) status = CMPSI_Multiply(t.get(), five.get(), t.get());
      if (status == 0) status = CMPSI_Add(u.get(), t.get(), L);
    } else if (status == 0) {
      status = CMPSI_Subtract(u.get(), t.get(), L);
    }
  }
  if (status != 0) return status;
  // Bit 3 of x^2 - 1 for the odd one of A and C; x mod 16 decides it.
  uint32_t x = (aOdd ? A : C) % 16;
  *M = (((x * x - 1) >> 3) & 1u) != 0 ? -1 : 1;
  // The order matters: d = 3 with J != 0 must be caught before the list that also contains d = 3.
  // What reaches the last branch is d = 1, 2 or 6, and d = 7 with J = 0.
  if (d == 3 && *J != 0)
    *N = -*M;
  else if (d == 0 || d == 3 || d == 4 || d == 5 || (d == 7 && *J != 0))
    *N = 1;
  else
    *N = *M;
  return 0;
}

// Computes (N 2^(-I/6) zeta^(B L) f^K)^G, where f comes from ECS_F_Sub_I. M only serves to derive
// N and is not used here.
int ECS_ClassInvariant(uint32_t D, uint32_t A, uint32_t B, uint32_t C, const ECS_CI_CXT *context,
                       int W, int m, CMPComplex *out) {
  int J = 0, M = 0, N = 0;
  Signed L, b, n;
  Complex z1, one, f, c, t;
  ProductScratch scratch;
  int status = ECS_ClassInvariantSub(D, A, C, &J, L.get(), &M, &N);
  if (status != 0) return status;
  // z1 = zeta^(B |L|), inverted when L < 0.
  int negative = L->sign != 0 && !IsZero(&L->magnitude);
  // CMPC_ExpInt is given a bare magnitude, so the sign is noted first and then cleared, and the
  // power is inverted afterwards.
  L->sign = 0;
  if ((status = SetSigned(B, b.get())) != 0) return status;
  if ((status = CMPSI_Multiply(b.get(), L.get(), n.get())) != 0) return status;
  if ((status = CMPC_ExpInt(&context->zeta, &n->magnitude, W, z1.get())) != 0) return status;
  if (negative) {
    if ((status = CMPC_CMPWordToCMPComplex(1, one.get())) != 0) return status;
    // zeta has modulus 1, so conjugating would give the same value in exact arithmetic, but it may
    // round differently from this division.
    if ((status = CMPC_Divide(one.get(), z1.get(), W, z1.get())) != 0) return status;
  }
  if ((status = ECS_F_Sub_I(J, D, A, B, C, context, W, m, f.get())) != 0) return status;
  // K is 1, 2 or 4, so f is squared zero, one or two times.
  for (int k = context->K; k > 1; k /= 2) {
    if ((status = cmpr::MultiplyWith(f.get(), f.get(), W, f.get(), &scratch)) != 0) return status;
  }
  // c = (2^(-I/6) z1) f^K.
  if ((status = CMPC_CMPRealMulCMPComplex(&context->twoPowerI6, z1.get(), W, t.get())) != 0)
    return status;
  if ((status = cmpr::MultiplyWith(t.get(), f.get(), W, c.get(), &scratch)) != 0) return status;
  if (N == -1) Negate(c.get());
  // Cubing after the sign is applied keeps it, since (-1)^3 = -1.
  if (context->G == 3) {
    if ((status = cmpr::MultiplyWith(c.get(), c.get(), W, t.get(), &scratch)) != 0) return status;
    if ((status = cmpr::MultiplyWith(t.get(), c.get(), W, c.get(), &scratch)) != 0) return status;
  }
  return CMPC_Move(c.get(), out);
}

// Evaluates one of three quotients of ECS_F, chosen by J, at the root of the form. In a reduced
// form A^2 <= 4D/3, so for J = 0 or 1 the modulus of r, e^(-pi sqrt(D) / A), is at most about
// 0.066, and for J = 2 it is the square of that. This is what lets the short series in ECS_F
// suffice.
int ECS_F_Sub_I(int J, uint32_t D, uint32_t A, uint32_t B, uint32_t C, const ECS_CI_CXT *context,
                int W, int m, CMPComplex *out) {
  (void)C;
  if (J < 0 || J > 2) return ECS_BAD_SELECTOR;
  // A reduced form of a 32-bit D has A below 75,675, so 24A fits easily in a word. J = 2 halves
  // the divisor, which makes its r the square of what the other two would use.
  CMPWord scale = (J == 2 ? 12u : 24u) * A;
  // One guard word: the 24th power multiplies the relative error of q by about 24, and the extra
  // word absorbs that before the work drops to W.
  int P1 = W + 1;
  Real d, er, divisor;
  Complex w, z, ei, q, r, p, one, F1, F2, sq, prod;
  ProductScratch scratch;
  cmpw::Scratch n24;
  // z = pi (-sqrt(D) + B i) / A' at W + 1 words.
  int status = CMPR_CMPWordToCMPReal(D, d.get());
  if (status == 0) status = CMPR_Sqrt(d.get(), P1, &w->re);
  if (status == 0) status = CMPR_CMPWordToCMPReal(B, &w->im);
  if (status != 0) return status;
  w->re.sign = 1;
  if ((status = CMPC_CMPRealMulCMPComplex(&context->pi, w.get(), P1, z.get())) != 0) return status;
  if ((status = cmpr::DivideByWord(z.get(), scale, P1, z.get(), divisor.get())) != 0) return status;
  // q = e^(z.re) e^(i z.im), r = q^24.
  if ((status = CMPR_Exp(&z->re, P1, er.get())) != 0) return status;
  if ((status = CMPC_ExpImg(&z->im, P1, ei.get())) != 0) return status;
  if ((status = CMPC_CMPRealMulCMPComplex(er.get(), ei.get(), P1, q.get())) != 0) return status;
  if ((status = CMP_CMPWordToCMPInt(24, n24.get())) != 0) return status;
  if ((status = CMPC_ExpInt(q.get(), n24.get(), P1, r.get())) != 0) return status;
  if (J == 2) {
    // sqrt(2) q F(r^2) / F(r).
    if ((status = CMPC_CMPRealMulCMPComplex(&context->sqrt2, q.get(), W, p.get())) != 0)
      return status;
    if ((status = ECS_F(r.get(), W, m, F1.get())) != 0) return status;
    if ((status = cmpr::MultiplyWith(r.get(), r.get(), W, sq.get(), &scratch)) != 0) return status;
    if ((status = ECS_F(sq.get(), W, m, F2.get())) != 0) return status;
  } else {
    // q^(-1) F(-r) / F(r^2) for J = 0, q^(-1) F(r) / F(r^2) for J = 1.
    if ((status = CMPC_CMPWordToCMPComplex(1, one.get())) != 0) return status;
    if ((status = CMPC_Divide(one.get(), q.get(), W, p.get())) != 0) return status;
    // Changing r in place does not disturb the squaring below, as (-r)^2 = r^2.
    if (J == 0) Negate(r.get());
    if ((status = ECS_F(r.get(), W, m, F2.get())) != 0) return status;
    if ((status = cmpr::MultiplyWith(r.get(), r.get(), W, sq.get(), &scratch)) != 0) return status;
    if ((status = ECS_F(sq.get(), W, m, F1.get())) != 0) return status;
  }
  // In both branches F2 is the numerator and F1 the divisor. The 2W words leave room for the full
  // product of two W-word fractions, so the rounding to W is left to the division.
  if ((status = cmpr::MultiplyWith(p.get(), F2.get(), 2 * W, prod.get(), &scratch)) != 0)
    return status;
  return CMPC_Divide(prod.get(), F1.get(), W, out);
}

// Sums Euler's pentagonal series for the product of (1 - z^n): 1 - z - z^2 + z^5 + z^7 - ... It
// converges for |z| < 1, and the terms thin out quickly: m = 14 gives 8 pairs, the last being z^92
// and z^100.
int ECS_F(const CMPComplex *z, int W, int m, CMPComplex *out) {
  Complex sum, u, v, t, g, tmp;
  ProductScratch scratch;
  int status = CMPC_CMPWordToCMPComplex(1, sum.get());
  if (status == 0) status = CMPC_Move(z, u.get());
  if (status == 0) status = cmpr::MultiplyWith(z, z, W, v.get(), &scratch);
  if (status == 0) status = cmpr::MultiplyWith(v.get(), z, W, t.get(), &scratch);
  if (status == 0) status = CMPC_Move(z, g.get());
  // u = z^(j(3j-1)/2), v = z^(j(3j+1)/2); g steps by z^3 and carries u, v on.
  int pairs = m / 2 + 1;
  for (int j = 1; status == 0 && j <= pairs; ++j) {
    if ((j & 1) != 0) {
      status = CMPC_Subtract(sum.get(), u.get(), W, tmp.get());
      if (status == 0) status = CMPC_Subtract(tmp.get(), v.get(), W, sum.get());
    } else {
      status = CMPC_Add(sum.get(), u.get(), W, tmp.get());
      if (status == 0) status = CMPC_Add(tmp.get(), v.get(), W, sum.get());
    }
    if (status != 0 || j == pairs) break;
    // From j to j + 1 the exponent of u grows by 3j + 1 and that of v by 3j + 2. After j = 1, g
    // becomes z^4, so u goes from z to z^5, and v from z^2 to z^6 and, with the extra factor z, to
    // z^7.
    status = cmpr::MultiplyWith(g.get(), t.get(), W, g.get(), &scratch);
    if (status == 0) status = cmpr::MultiplyWith(g.get(), u.get(), W, u.get(), &scratch);
    if (status == 0) status = cmpr::MultiplyWith(g.get(), v.get(), W, v.get(), &scratch);
    if (status == 0) status = cmpr::MultiplyWith(v.get(), z, W, v.get(), &scratch);
  }
  return status != 0 ? status : CMPC_Move(sum.get(), out);
}

// Multiplies P by (t - s) into Q, where index k holds the coefficient of t^k. P and Q must be
// different objects, since Q[k] still needs P[k - 1] after Q[k - 1] has been written. For P = 1
// the result is Q[0] = -s, Q[1] = 1.
int ECS_PolynomialExpand(const CMPComplexPolynomial *P, const CMPComplex *s, int W,
                         CMPComplexPolynomial *Q) {
  int n = P->degree;
  if (Q->capacity < n + 2) return CMPCP_TOO_FEW_SLOTS;
  Complex t;
  ProductScratch scratch;
  // Q[0] = -(P[0] s); Q[k] = P[k-1] - P[k] s; Q[n+1] = P[n].
  int status = cmpr::MultiplyWith(&P->coefficients[0], s, W, &Q->coefficients[0], &scratch);
  if (status != 0) return status;
  Negate(&Q->coefficients[0]);
  for (int k = 1; k <= n; ++k) {
    status = cmpr::MultiplyWith(&P->coefficients[k], s, W, t.get(), &scratch);
    if (status == 0)
      status = CMPC_Subtract(&P->coefficients[k - 1], t.get(), W, &Q->coefficients[k]);
    if (status != 0) return status;
  }
  // The leading coefficient is moved without arithmetic, so the 1 that Expand starts from stays
  // exact through all the factors.
  if ((status = CMPC_Move(&P->coefficients[n], &Q->coefficients[n + 1])) != 0) return status;
  Q->degree = n + 1;
  return 0;
}

}  // namespace veska
