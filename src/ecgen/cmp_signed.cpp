// Signed integers in sign and magnitude.
#include "cmp/cmp_words.h"
#include "ecgen/cmpr.h"

namespace veska {

namespace {

// r = |x| - |y| for |x| >= |y|, through a temporary when r is x or y.
int MagnitudeSub(const CMPInt *x, const CMPInt *y, CMPInt *r) {
  if (r != x && r != y) return CMP_Subtract(x, y, r);
  cmpw::Scratch t;
  int status = CMP_Subtract(x, y, t.get());
  return status != 0 ? status : CMP_Move(t.get(), r);
}

}  // namespace

void CMPSI_Constructor(CMPSignedInt *x) {
  x->sign = 0;
  CMP_Constructor(&x->magnitude);
}

void CMPSI_Destructor(CMPSignedInt *x) {
  x->sign = 0;
  CMP_Destructor(&x->magnitude);
}

int CMPSI_Move(const CMPSignedInt *a, CMPSignedInt *r) {
  if (a == r) return 0;
  r->sign = a->sign;
  return CMP_Move(&a->magnitude, &r->magnitude);
}

int CMPSI_CMPIntToCMPSignedInt(const CMPInt *x, CMPSignedInt *r) {
  r->sign = 0;
  return CMP_Move(x, &r->magnitude);
}

// Between two negative values the larger magnitude is the smaller number: for -5 and -3 the
// magnitudes give 1, so the answer is -1.
int CMPSI_Compare(const CMPSignedInt *a, const CMPSignedInt *b) {
  if (a->sign != b->sign) return a->sign == 0 ? 1 : -1;
  int c = CMP_Compare(&a->magnitude, &b->magnitude);
  return a->sign == 0 ? c : -c;
}

int CMPSI_Add(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *r) {
  // Both signs are read before r is written, since r may be a or b. 5 + (-8) subtracts 5 from 8
  // and takes b's sign, giving -3; -5 + 5 gives a zero with sign 1.
  int sa = a->sign, sb = b->sign;
  if (sa == sb) {
    r->sign = sa;
    return CMP_Add(&a->magnitude, &b->magnitude, &r->magnitude);
  }
  // The larger magnitude gives the sign; a's on a tie.
  if (CMP_Compare(&a->magnitude, &b->magnitude) >= 0) {
    int status = MagnitudeSub(&a->magnitude, &b->magnitude, &r->magnitude);
    r->sign = sa;
    return status;
  }
  int status = MagnitudeSub(&b->magnitude, &a->magnitude, &r->magnitude);
  r->sign = sb;
  return status;
}

// Unlike signs add the magnitudes under a's sign: 3 - (-8) = 11. Like signs subtract the smaller
// magnitude from the larger, and the sign flips when b's is larger: 3 - 8 = -5 and -3 - (-8) = 5.
int CMPSI_Subtract(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *r) {
  int sa = a->sign;
  if (sa != b->sign) {
    r->sign = sa;
    return CMP_Add(&a->magnitude, &b->magnitude, &r->magnitude);
  }
  if (CMP_Compare(&a->magnitude, &b->magnitude) < 0) {
    int status = MagnitudeSub(&b->magnitude, &a->magnitude, &r->magnitude);
    r->sign = sa ^ 1;
    return status;
  }
  int status = MagnitudeSub(&a->magnitude, &b->magnitude, &r->magnitude);
  r->sign = sa;
  return status;
}

int CMPSI_Multiply(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *r) {
  // Taken before the product because r may be an operand. Zero times a negative value yields a
  // zero with sign 1.
  int sign = a->sign ^ b->sign;
  int status;
  if (r == a || r == b) {
    cmpw::Scratch t;
    status = CMP_Multiply(&a->magnitude, &b->magnitude, t.get());
    if (status == 0) status = CMP_Move(t.get(), &r->magnitude);
  } else {
    status = CMP_Multiply(&a->magnitude, &b->magnitude, &r->magnitude);
  }
  r->sign = sign;
  return status;
}

int CMPSI_Divide(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *q, CMPSignedInt *r) {
  int sign = a->sign ^ b->sign;
  // The quotient and remainder are built aside because the correction below still needs |b|, which
  // q or r may share. A failure before the moves leaves both results untouched.
  cmpw::Scratch quotient, remainder;
  int status = CMP_Divide(&a->magnitude, &b->magnitude, quotient.get(), remainder.get());
  if (status != 0) return status;
  // For -7 / 3 the magnitudes give 2 remainder 1, corrected to quotient -3 and remainder 3 - 1 =
  // 2. An exact -6 / 3 must skip this step, or it would end as -3 with remainder 3.
  if (sign != 0 && !cmpw::IsZero(remainder.get())) {
    // Round the quotient away from zero and take the remainder from |b|.
    if ((status = CMP_AddCMPWord(1, quotient.get())) != 0) return status;
    if ((status = MagnitudeSub(&b->magnitude, remainder.get(), remainder.get())) != 0)
      return status;
  }
  if ((status = CMP_Move(quotient.get(), &q->magnitude)) != 0) return status;
  if ((status = CMP_Move(remainder.get(), &r->magnitude)) != 0) return status;
  q->sign = sign;
  r->sign = 0;
  return 0;
}

}  // namespace veska
