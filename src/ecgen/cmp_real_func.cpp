// Functions of reals: roots by Newton's iteration, integer powers, the
// exponential by its power series and the natural logarithm of an integer.
#include "ecgen/cmpr_util.h"

namespace veska {

using cmpr::IsZero;
using cmpr::Real;
using cmpr::Swap;

namespace {

// Series and iterations stop long before these bounds; they only guard
// against a loop that never ends on input no caller gives.
int SeriesBound(int P) { return 32 * (P > 0 ? P : 0) + 64; }

// Root of index k (2, 3 or 4) by Newton's iteration from 2^(b/k), b the
// binary exponent of x.
int Root(int k, const CMPReal *x, int P, CMPReal *r) {
  if ((k % 2) == 0 && x->sign != 0 && !IsZero(x)) return CMPR_NEGATIVE_ROOT;
  Real root, r2, r3, t, den, u, d, next;
  int status = CMPR_PowerOfTwo(cmpr::BinaryExponent(x) / k, &root);
  if (status != 0) return status;
  if (k != 2) root.v.sign = x->sign;
  // Quadratic convergence from a start within a factor 2; from x = 0 the
  // root halves each step, so the bound allows a step per bit.
  int bound = 32 * (P + x->mantissa.length + (x->point > 0 ? x->point : -x->point)) + 64;
  for (int step = 0; step < bound; ++step) {
    // t = root^k and den = k root^(k-1), the latter by shifts and one sum.
    if ((status = CMPR_Multiply(&root, &root, P, &r2)) != 0) return status;
    if (k == 2) {
      if ((status = CMPR_Move(&r2, &t)) != 0) return status;
      if ((status = CMPR_Move(&root, &den)) != 0) return status;
      status = CMP_ShiftLeftByBits(1, &den.v.mantissa);
    } else if (k == 3) {
      if ((status = CMPR_Multiply(&r2, &root, P, &t)) != 0) return status;
      if ((status = CMPR_Move(&r2, &r3)) != 0) return status;
      if ((status = CMP_ShiftLeftByBits(1, &r3.v.mantissa)) != 0) return status;
      status = CMPR_Add(&r3, &r2, P, &den);
    } else {
      if ((status = CMPR_Multiply(&r2, &root, P, &r3)) != 0) return status;
      if ((status = CMPR_Multiply(&r3, &root, P, &t)) != 0) return status;
      if ((status = CMPR_Move(&r3, &den)) != 0) return status;
      status = CMP_ShiftLeftByBits(2, &den.v.mantissa);
    }
    if (status != 0) return status;
    if ((status = CMPR_Subtract(&t, x, P, &u)) != 0) return status;
    if ((status = CMPR_Divide(&u, &den, P, &d)) != 0) return status;
    // Done when |d| is below two units of the last word.
    if (d.v.mantissa.length == 1 && d.v.mantissa.value[0] < 2) break;
    if ((status = CMPR_Subtract(&root, &d, P, &next)) != 0) return status;
    Swap(&root.v, &next.v);
  }
  return CMPR_Move(&root, r);
}

// Loads the word pair (high, low) as a real with point 0.
int FromTwoWords(CMPWord high, CMPWord low, CMPReal *r) {
  r->sign = 0;
  r->point = 0;
  int status = CMP_reallocNoCopy(2, &r->mantissa);
  if (status != 0) return status;
  r->mantissa.value[0] = low;
  r->mantissa.value[1] = high;
  r->mantissa.length = cmpw::Normalised(r->mantissa.value, 2);
  return 0;
}

}  // namespace

int CMPR_Sqrt(const CMPReal *x, int P, CMPReal *r) { return Root(2, x, P, r); }
int CMPR_CubeRoot(const CMPReal *x, int P, CMPReal *r) { return Root(3, x, P, r); }
int CMPR_QuarticRoot(const CMPReal *x, int P, CMPReal *r) { return Root(4, x, P, r); }

int CMPR_ExpInt(const CMPReal *x, const CMPInt *n, int P, CMPReal *r) {
  Real acc, t;
  int status = CMPR_CMPWordToCMPReal(1, &acc);
  // Left to right over the bits of n.
  for (int i = cmpr::BitLength(n) - 1; status == 0 && i >= 0; --i) {
    if ((status = CMPR_Multiply(&acc, &acc, P, &t)) != 0) break;
    Swap(&acc.v, &t.v);
    int bit = 0;
    CMP_GetBit(i, n, &bit);
    if (bit != 0 && (status = CMPR_Multiply(&acc, x, P, &t)) == 0) Swap(&acc.v, &t.v);
  }
  return status != 0 ? status : CMPR_Move(&acc, r);
}

int CMPR_AdjustExponent(const CMPReal *x, CMPReal *y, CMPInt *pow) {
  int raise = x->mantissa.length - x->point;
  int status = CMPR_Move(x, y);
  if (status != 0) return status;
  if (raise <= 0) return CMP_CMPWordToCMPInt(1, pow);
  y->point += raise;
  return CMP_PowerOfTwo(32 * raise, pow);
}

int CMPR_Exp(const CMPReal *x, int P, CMPReal *r) {
  Real y, sum, term, t, j;
  cmpw::Scratch pow;
  int status = CMPR_AdjustExponent(x, &y, &pow);
  if (status == 0) status = CMPR_CMPWordToCMPReal(1, &sum);
  if (status == 0) status = CMPR_Move(&y, &term);
  // |y| < 1, so the terms y^j / j! vanish within the bound.
  for (int k = 2; status == 0 && k < SeriesBound(P) && !IsZero(&term); ++k) {
    if ((status = CMPR_Add(&sum, &term, P, &t)) != 0) break;
    Swap(&sum.v, &t.v);
    if ((status = CMPR_Multiply(&term, &y, P, &t)) != 0) break;
    if ((status = CMPR_CMPWordToCMPReal((CMPWord)k, &j)) != 0) break;
    status = CMPR_Divide(&t, &j, P, &term);
  }
  return status != 0 ? status : CMPR_ExpInt(&sum, &pow, P, r);
}

int CMPR_NaturalLogSub(CMPWord k, int P, CMPReal *r) {
  // x = 1 / (2k + 1); sum x^(2j+1) / (2j + 1) until a term vanishes.
  Real one, x, x2, power, odd, term, sum, t;
  uint64_t n = 2 * (uint64_t)k + 1;
  int status = CMPR_CMPWordToCMPReal(1, &one);
  if (status == 0) status = FromTwoWords((CMPWord)(n >> 32), (CMPWord)n, &odd);
  if (status == 0) status = CMPR_Divide(&one, &odd, P, &x);
  if (status == 0) status = CMPR_Multiply(&x, &x, P, &x2);
  if (status == 0) status = CMPR_Move(&x, &power);
  if (status == 0) status = CMPR_CMPWordToCMPReal(0, &sum);
  for (int j = 0; status == 0 && j < SeriesBound(P); ++j) {
    uint64_t divisor = 2 * (uint64_t)j + 1;
    if ((status = FromTwoWords((CMPWord)(divisor >> 32), (CMPWord)divisor, &odd)) != 0) break;
    if ((status = CMPR_Divide(&power, &odd, P, &term)) != 0) break;
    if (IsZero(&term)) break;
    if ((status = CMPR_Add(&sum, &term, P, &t)) != 0) break;
    Swap(&sum.v, &t.v);
    if ((status = CMPR_Multiply(&power, &x2, P, &t)) != 0) break;
    Swap(&power.v, &t.v);
  }
  return status != 0 ? status : CMPR_Move(&sum, r);
}

int CMPR_NaturalLog(CMPWord n, int P, CMPReal *r) {
  if (n == 0) return CMP_BAD_ARGUMENT;
  Real sum, half, t;
  int status = CMPR_CMPWordToCMPReal(0, &sum);
  // ln n = sum of ln((k + 1) / k) for k = 1 .. n - 1.
  for (CMPWord k = 1; status == 0 && k < n; ++k) {
    if ((status = CMPR_NaturalLogSub(k, P, &half)) != 0) break;
    if ((status = CMP_ShiftLeftByBits(1, &half.v.mantissa)) != 0) break;
    if ((status = CMPR_Add(&sum, &half, P, &t)) != 0) break;
    Swap(&sum.v, &t.v);
  }
  return status != 0 ? status : CMPR_Move(&sum, r);
}

}  // namespace veska
