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
  int status = CMPR_PowerOfTwo(cmpr::BinaryExponent(x) / k, root.get());
  if (status != 0) return status;
  if (k != 2) root->sign = x->sign;
  // Quadratic convergence from a start within a factor 2; from x = 0 the
  // root halves each step, so the bound allows a step per bit.
  int bound = 32 * (P + x->mantissa.length + (x->point > 0 ? x->point : -x->point)) + 64;
  for (int step = 0; step < bound; ++step) {
    // t = root^k and den = k root^(k-1), the latter by shifts and one sum.
    if ((status = CMPR_Multiply(root.get(), root.get(), P, r2.get())) != 0) return status;
    if (k == 2) {
      if ((status = CMPR_Move(r2.get(), t.get())) != 0) return status;
      if ((status = CMPR_Move(root.get(), den.get())) != 0) return status;
      status = CMP_ShiftLeftByBits(1, &den->mantissa);
    } else if (k == 3) {
      if ((status = CMPR_Multiply(r2.get(), root.get(), P, t.get())) != 0) return status;
      if ((status = CMPR_Move(r2.get(), r3.get())) != 0) return status;
      if ((status = CMP_ShiftLeftByBits(1, &r3->mantissa)) != 0) return status;
      status = CMPR_Add(r3.get(), r2.get(), P, den.get());
    } else {
      if ((status = CMPR_Multiply(r2.get(), root.get(), P, r3.get())) != 0) return status;
      if ((status = CMPR_Multiply(r3.get(), root.get(), P, t.get())) != 0) return status;
      if ((status = CMPR_Move(r3.get(), den.get())) != 0) return status;
      status = CMP_ShiftLeftByBits(2, &den->mantissa);
    }
    if (status != 0) return status;
    if ((status = CMPR_Subtract(t.get(), x, P, u.get())) != 0) return status;
    if ((status = CMPR_Divide(u.get(), den.get(), P, d.get())) != 0) return status;
    // Done when |d| is below two units of the last word.
    if (d->mantissa.length == 1 && d->mantissa.value[0] < 2) break;
    if ((status = CMPR_Subtract(root.get(), d.get(), P, next.get())) != 0) return status;
    Swap(root.get(), next.get());
  }
  return CMPR_Move(root.get(), r);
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
  int status = CMPR_CMPWordToCMPReal(1, acc.get());
  // Left to right over the bits of n.
  for (int i = cmpr::BitLength(n) - 1; status == 0 && i >= 0; --i) {
    if ((status = CMPR_Multiply(acc.get(), acc.get(), P, t.get())) != 0) break;
    Swap(acc.get(), t.get());
    int bit = 0;
    CMP_GetBit(i, n, &bit);
    if (bit != 0 && (status = CMPR_Multiply(acc.get(), x, P, t.get())) == 0)
      Swap(acc.get(), t.get());
  }
  return status != 0 ? status : CMPR_Move(acc.get(), r);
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
  int status = CMPR_AdjustExponent(x, y.get(), pow.get());
  if (status == 0) status = CMPR_CMPWordToCMPReal(1, sum.get());
  if (status == 0) status = CMPR_Move(y.get(), term.get());
  // |y| < 1, so the terms y^j / j! vanish within the bound.
  for (int k = 2; status == 0 && k < SeriesBound(P) && !IsZero(term.get()); ++k) {
    if ((status = CMPR_Add(sum.get(), term.get(), P, t.get())) != 0) break;
    Swap(sum.get(), t.get());
    if ((status = CMPR_Multiply(term.get(), y.get(), P, t.get())) != 0) break;
    if ((status = CMPR_CMPWordToCMPReal((CMPWord)k, j.get())) != 0) break;
    status = CMPR_Divide(t.get(), j.get(), P, term.get());
  }
  return status != 0 ? status : CMPR_ExpInt(sum.get(), pow.get(), P, r);
}

int CMPR_NaturalLogSub(CMPWord k, int P, CMPReal *r) {
  // x = 1 / (2k + 1); sum x^(2j+1) / (2j + 1) until a term vanishes.
  Real one, x, x2, power, odd, term, sum, t;
  uint64_t n = 2 * (uint64_t)k + 1;
  int status = CMPR_CMPWordToCMPReal(1, one.get());
  if (status == 0) status = FromTwoWords((CMPWord)(n >> 32), (CMPWord)n, odd.get());
  if (status == 0) status = CMPR_Divide(one.get(), odd.get(), P, x.get());
  if (status == 0) status = CMPR_Multiply(x.get(), x.get(), P, x2.get());
  if (status == 0) status = CMPR_Move(x.get(), power.get());
  if (status == 0) status = CMPR_CMPWordToCMPReal(0, sum.get());
  for (int j = 0; status == 0 && j < SeriesBound(P); ++j) {
    uint64_t divisor = 2 * (uint64_t)j + 1;
    if ((status = FromTwoWords((CMPWord)(divisor >> 32), (CMPWord)divisor, odd.get())) != 0) break;
    if ((status = CMPR_Divide(power.get(), odd.get(), P, term.get())) != 0) break;
    if (IsZero(term.get())) break;
    if ((status = CMPR_Add(sum.get(), term.get(), P, t.get())) != 0) break;
    Swap(sum.get(), t.get());
    if ((status = CMPR_Multiply(power.get(), x2.get(), P, t.get())) != 0) break;
    Swap(power.get(), t.get());
  }
  return status != 0 ? status : CMPR_Move(sum.get(), r);
}

int CMPR_NaturalLog(CMPWord n, int P, CMPReal *r) {
  if (n == 0) return CMP_BAD_ARGUMENT;
  Real sum, half, t;
  int status = CMPR_CMPWordToCMPReal(0, sum.get());
  // ln n = sum of ln((k + 1) / k) for k = 1 .. n - 1.
  for (CMPWord k = 1; status == 0 && k < n; ++k) {
    if ((status = CMPR_NaturalLogSub(k, P, half.get())) != 0) break;
    if ((status = CMP_ShiftLeftByBits(1, &half->mantissa)) != 0) break;
    if ((status = CMPR_Add(sum.get(), half.get(), P, t.get())) != 0) break;
    Swap(sum.get(), t.get());
  }
  return status != 0 ? status : CMPR_Move(sum.get(), r);
}

}  // namespace veska
