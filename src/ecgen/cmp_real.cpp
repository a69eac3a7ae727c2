// Fixed-point reals: conversions, comparison, the four operations and their
// rounding to a precision of whole words.
#include "ecgen/cmpr_util.h"
#include "veska/t_routines.h"

namespace veska {

using cmpr::IsZero;
using cmpr::Real;

namespace {

// Word i of the mantissa m shifted left by off words (0 outside it).
CMPWord AlignedWord(const CMPInt *m, int off, int i) {
  int k = i - off;
  return k >= 0 && k < m->length ? m->value[k] : 0;
}

// Compares |a| and |b| with both aligned to the larger point.
int MagnitudeCompare(const CMPReal *a, const CMPReal *b) {
  int pt = a->point > b->point ? a->point : b->point;
  int oa = pt - a->point, ob = pt - b->point;
  int na = a->mantissa.length + oa, nb = b->mantissa.length + ob;
  for (int i = (na > nb ? na : nb) - 1; i >= 0; --i) {
    CMPWord x = AlignedWord(&a->mantissa, oa, i), y = AlignedWord(&b->mantissa, ob, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// x rounded to P fractional words when it has more: whole words dropped,
// plus 1 when the highest dropped bit was 1.
int RoundTo(int P, CMPReal *x) {
  if (x->point <= P) return 0;
  int drop = x->point - P;
  int bit = 0;
  // drop is at most the point, far below 2^26 words for any value we hold.
  CMP_GetBit(32 * drop - 1, &x->mantissa, &bit);
  int status = CMP_ShiftRightByCMPWords(drop, &x->mantissa);
  if (status == 0 && bit != 0) status = CMP_AddCMPWord(1, &x->mantissa);
  x->point = P;
  return status;
}

// m shifted by k words: left for k > 0, right (dropping words) for k < 0.
int ShiftWords(int k, CMPInt *m) {
  return k >= 0 ? CMP_ShiftLeftByCMPWords(k, m) : CMP_ShiftRightByCMPWords(-k, m);
}

// r = aligned |x| - |y| (|x| >= |y|) or |x| + |y|, point of the larger, not
// yet rounded; r distinct from x and y.
int AlignedSum(const CMPReal *x, const CMPReal *y, bool subtract, CMPReal *r) {
  int pt = x->point > y->point ? x->point : y->point;
  int ox = pt - x->point, oy = pt - y->point;
  int lx = x->mantissa.length, ly = y->mantissa.length;
  int n = (lx + ox > ly + oy ? lx + ox : ly + oy) + 1;  // one word for the carry
  int status = CMP_reallocNoCopy(n, &r->mantissa);
  if (status != 0) return status;
  CMPWord *v = r->mantissa.value;
  T_memset(v, 0, (unsigned int)n * 4u);
  T_memcpy(v + ox, x->mantissa.value, (unsigned int)lx * 4u);
  // n - oy >= ly + 1: the carry or borrow stays inside the array (and a
  // borrow cannot happen since |x| >= |y|).
  if (subtract)
    cmpw::Sub(v + oy, v + oy, n - oy, y->mantissa.value, ly);
  else
    cmpw::Add(v + oy, v + oy, n - oy, y->mantissa.value, ly);
  r->mantissa.length = cmpw::Normalised(v, n);
  r->point = pt;
  r->sign = 0;
  return 0;
}

// The body of a two-operand routine, run through a temporary when r is also
// an operand.
template <typename F>
int Into(const CMPReal *a, const CMPReal *b, CMPReal *r, F body) {
  if (r != a && r != b) return body(r);
  Real t;
  int status = body(t.get());
  if (status == 0 || status == CMP_NEGATIVE) cmpr::Swap(t.get(), r);
  return status;
}

bool IsOneWordDivisor(const CMPInt *m) { return m->length == 1; }

}  // namespace

void CMPR_Constructor(CMPReal *x) {
  x->sign = 0;
  x->point = 0;
  CMP_Constructor(&x->mantissa);
}

void CMPR_Destructor(CMPReal *x) {
  x->sign = 0;
  x->point = 0;
  CMP_Destructor(&x->mantissa);
}

int CMPR_Move(const CMPReal *x, CMPReal *r) {
  if (x == r) return 0;
  r->sign = x->sign;
  r->point = x->point;
  return CMP_Move(&x->mantissa, &r->mantissa);
}

int CMPR_CMPWordToCMPReal(CMPWord w, CMPReal *r) {
  r->sign = 0;
  r->point = 0;
  return CMP_CMPWordToCMPInt(w, &r->mantissa);
}

int CMPR_CMPIntToCMPReal(const CMPInt *x, CMPReal *r) {
  r->sign = 0;
  r->point = 0;
  return CMP_Move(x, &r->mantissa);
}

int CMPR_CMPSignedIntToCMPReal(const CMPSignedInt *s, CMPReal *r) {
  r->sign = s->sign;
  r->point = 0;
  return CMP_Move(&s->magnitude, &r->mantissa);
}

int CMPR_CMPRealTruncate(const CMPReal *x, CMPInt *integer, int *sign) {
  int status = CMP_Move(&x->mantissa, integer);
  if (status == 0) status = ShiftWords(-x->point, integer);
  if (status == 0) *sign = x->sign;
  return status;
}

int CMPR_CMPRealToCMPSignedInt(const CMPReal *x, CMPSignedInt *s) {
  int sign = x->sign;
  int status = CMP_Move(&x->mantissa, &s->magnitude);
  if (status != 0) return status;
  if (x->point <= 0) {
    status = ShiftWords(-x->point, &s->magnitude);
  } else {
    int bit = 0;
    CMP_GetBit(32 * x->point - 1, &s->magnitude, &bit);
    status = CMP_ShiftRightByCMPWords(x->point, &s->magnitude);
    if (status == 0 && bit != 0) status = CMP_AddCMPWord(1, &s->magnitude);
  }
  s->sign = sign;
  return status;
}

int CMPR_Compare(const CMPReal *a, const CMPReal *b) {
  if (a->sign != b->sign) return a->sign == 0 ? 1 : -1;
  int c = MagnitudeCompare(a, b);
  return a->sign == 0 ? c : -c;
}

int CMPR_NonNegAdd(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  return Into(a, b, r, [&](CMPReal *out) {
    int status = AlignedSum(a, b, false, out);
    return status != 0 ? status : RoundTo(P, out);
  });
}

int CMPR_NonNegSub(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  return Into(a, b, r, [&](CMPReal *out) {
    bool below = MagnitudeCompare(a, b) < 0;
    int status = below ? AlignedSum(b, a, true, out) : AlignedSum(a, b, true, out);
    if (status == 0) status = RoundTo(P, out);
    return status != 0 ? status : below ? (int)CMP_NEGATIVE : 0;
  });
}

int CMPR_NonNegMul(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  return Into(a, b, r, [&](CMPReal *out) {
    int status = CMP_Multiply(&a->mantissa, &b->mantissa, &out->mantissa);
    if (status != 0) return status;
    out->sign = 0;
    out->point = a->point + b->point;
    return RoundTo(P, out);
  });
}

int CMPR_NonNegDiv(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  if (IsZero(&b->mantissa)) return CMP_DIVIDE_BY_ZERO;
  return Into(a, b, r, [&](CMPReal *out) {
    // One extra fractional word in the quotient, rounded away below.
    int k = P + b->point - a->point + 1;
    int status = CMP_Move(&a->mantissa, &out->mantissa);
    if (status == 0) status = ShiftWords(k, &out->mantissa);
    if (status != 0) return status;
    CMPInt *q = &out->mantissa;
    if (IsOneWordDivisor(&b->mantissa)) {
      uint64_t rem = 0, d = b->mantissa.value[0];
      for (int i = q->length - 1; i >= 0; --i) {
        uint64_t cur = (rem << 32) | q->value[i];
        q->value[i] = (CMPWord)(cur / d);
        rem = cur % d;
      }
      q->length = cmpw::Normalised(q->value, q->length);
    } else {
      cmpw::Scratch quotient, remainder;
      status = CMP_Divide(q, &b->mantissa, quotient.get(), remainder.get());
      if (status == 0) status = CMP_Move(quotient.get(), q);
      if (status != 0) return status;
    }
    CMPWord roundBit = q->value[0] >> 31;
    status = CMP_ShiftRightByCMPWords(1, q);
    if (status == 0 && roundBit != 0) status = CMP_AddCMPWord(1, q);
    out->sign = 0;
    out->point = P;
    return status;
  });
}

int CMPR_Add(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  int sa = a->sign, sb = b->sign;
  if (sa == sb) {
    int status = CMPR_NonNegAdd(a, b, P, r);
    r->sign = sa;
    return status;
  }
  int status = CMPR_NonNegSub(a, b, P, r);
  if (status == CMP_NEGATIVE) {
    r->sign = sb;
    return 0;
  }
  r->sign = sa;
  return status;
}

int CMPR_Subtract(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  int sa = a->sign, sb = b->sign;
  if (sa != sb) {
    int status = CMPR_NonNegAdd(a, b, P, r);
    r->sign = sa;
    return status;
  }
  int status = CMPR_NonNegSub(a, b, P, r);
  if (status == CMP_NEGATIVE) {
    r->sign = sa ^ 1;
    return 0;
  }
  r->sign = sa;
  return status;
}

int CMPR_Multiply(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  int sign = a->sign ^ b->sign;
  int status = CMPR_NonNegMul(a, b, P, r);
  r->sign = sign;
  return status;
}

int CMPR_Divide(const CMPReal *a, const CMPReal *b, int P, CMPReal *r) {
  int sign = a->sign ^ b->sign;
  int status = CMPR_NonNegDiv(a, b, P, r);
  if (status == 0) r->sign = sign;
  return status;
}

int CMPR_PowerOfTwo(int e, CMPReal *r) {
  r->sign = 0;
  if (e >= 0) {
    r->point = 0;
    return CMP_PowerOfTwo(e, &r->mantissa);
  }
  int point = (-e + 31) / 32;
  r->point = point;
  return CMP_PowerOfTwo(32 * point + e, &r->mantissa);
}

}  // namespace veska
