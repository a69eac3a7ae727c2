// The number of candidate orders, the residue test of the discriminant's
// prime factors and the norm equation p = u^2 + D v^2 (or 4p, or 2^(m+2))
// solved by reducing a binary quadratic form.
#include "cmp/cmp_words.h"
#include "ec/fp.h"
#include "ecgen/cm_fp.h"
#include "ecgen/cmpr_util.h"

namespace veska {

namespace {

using cmpr::Signed;
using cmpw::Scratch;

// (x^e) mod l with x, l below 2^32.
uint32_t PowModWord(uint32_t x, uint32_t e, uint32_t l) {
  uint64_t result = 1 % l, base = x % l;
  for (; e != 0; e >>= 1) {
    if (e & 1) result = result * base % l;
    base = base * base % l;
  }
  return (uint32_t)result;
}

// 0 when p is a square modulo the odd prime l, else 101.
int ResidueModPrime(const CMPInt *p, uint32_t l) {
  CMPWord r = 0;
  int status = CMP_CMPWordModularReduce(p, l, &r);
  if (status != 0) return status;
  return PowModWord(r, (l - 1) / 2, l) == 1 ? 0 : FP_NO_SQUARE_ROOT;
}

// *r = (a - b)^2 for unsigned a, b.
int SquaredDistance(const CMPInt *a, const CMPInt *b, CMPInt *diff, CMPInt *r) {
  int sign = 0;
  int status = CMP_AbsDifference(a, b, &sign, diff);
  if (status == 0) status = CMP_Multiply(diff, diff, r);
  return status;
}

bool IsWord(const CMPSignedInt *x, CMPWord w) {
  return x->magnitude.length == 1 && x->magnitude.value[0] == w;
}

void Negate(CMPSignedInt *x) { x->sign = cmpw::IsZero(&x->magnitude) ? 0 : x->sign ^ 1; }

}  // namespace

int ECS_EstimateK(const CMPInt *p, const CMPInt *minOrder, int *K) {
  Scratch pPlus1, fourP, cur, next, diff, square;
  int status = CMP_Move(p, pPlus1.get());
  if (status == 0) status = CMP_AddCMPWord(1, pPlus1.get());
  if (status == 0) status = CMP_Move(p, fourP.get());
  if (status == 0) status = CMP_ShiftLeftByBits(2, fourP.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(0, cur.get());
  for (int i = 0; status == 0 && i <= 3; ++i) {
    status = CMP_Add(cur.get(), minOrder, next.get());
    if (status != 0) break;
    // i * minOrder inside the interval, (i + 1) * minOrder above it.
    bool qualifies = false;
    status = SquaredDistance(pPlus1.get(), cur.get(), diff.get(), square.get());
    if (status == 0 && CMP_Compare(square.get(), fourP.get()) <= 0 &&
        CMP_Compare(next.get(), pPlus1.get()) > 0) {
      status = SquaredDistance(next.get(), pPlus1.get(), diff.get(), square.get());
      qualifies = status == 0 && CMP_Compare(square.get(), fourP.get()) > 0;
    }
    if (status != 0) break;
    if (qualifies) {
      *K = i == 0 ? 4 : i;
      return 0;
    }
    status = CMP_Move(next.get(), cur.get());
  }
  if (status == 0) *K = 4;
  return status;
}

int ECS_TestCMFactor(uint32_t D, const CMPInt *p) {
  if (D <= 3) return 0;
  if ((D & 1) == 0) D /= 2;
  int i = 1;  // from 3 on
  for (; i < PRIME_TABLE_SIZE && PRIME_TABLE[i] <= D; ++i) {
    uint32_t l = PRIME_TABLE[i];
    if (D % l != 0) continue;
    int status = ResidueModPrime(p, l);
    if (status != 0) return status;
    D /= l;
  }
  if (i == PRIME_TABLE_SIZE && D > PRIME_TABLE[PRIME_TABLE_SIZE - 1]) {
    // Odd divisors above the table; D shrinks, so the loop ends by D.
    for (uint32_t l = PRIME_TABLE[PRIME_TABLE_SIZE - 1] + 2; l <= D; l += 2) {
      if (D % l != 0) continue;
      if (ECS_IsSmallPrime(l)) {
        int status = ResidueModPrime(p, l);
        if (status != 0) return status;
      }
      D /= l;
    }
  }
  return 0;
}

int ECS_TestCM(uint32_t D, int m, const CMPInt *p, CMPSignedInt *u, CMPSignedInt *v, int *k,
               CMPSignedInt *w) {
  Scratch M, B0, x, rem;
  int status;
  // M and B0 with B0^2 = -D mod M.
  if (m == 0) {
    status = CMP_Move(p, M.get());
    if (status == 0) status = CMP_CMPWordToCMPInt(D, x.get());
    if (status == 0) status = CMP_ModularReduce(x.get(), p, rem.get());
    if (status == 0) status = FpMinus(rem.get(), p, x.get());
    if (status == 0) status = FpSqrt(x.get(), p, B0.get());
  } else {
    status = CMP_PowerOfTwo(m + 2, M.get());
    if (status == 0) status = CMP_CMPWordToCMPInt(D, rem.get());
    if (status == 0) status = CMP_Subtract(M.get(), rem.get(), x.get());
    if (status == 0) status = SqrtModPowerOfTwo(x.get(), m + 2, B0.get());
  }
  if (status == FP_NO_SQUARE_ROOT) return ECS_NO_NORM_SOLUTION;
  if (status != 0) return status;

  // C0 = (B0^2 + D) / M, exact since B0^2 = -D mod M.
  Scratch C0;
  status = CMP_Multiply(B0.get(), B0.get(), x.get());
  if (status == 0) status = CMP_AddCMPWord(D, x.get());
  if (status == 0) status = CMP_Divide(x.get(), M.get(), C0.get(), rem.get());
  if (status != 0) return status;
  if (!cmpw::IsZero(rem.get())) return ECS_NO_NORM_SOLUTION;

  Signed A, B, C, uu, vv, delta, rr, twoB, t, t2;
  status = CMPSI_CMPIntToCMPSignedInt(M.get(), A.get());
  if (status == 0) status = CMPSI_CMPIntToCMPSignedInt(B0.get(), B.get());
  if (status == 0) status = CMPSI_CMPIntToCMPSignedInt(C0.get(), C.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(1, x.get());
  if (status == 0) status = CMPSI_CMPIntToCMPSignedInt(x.get(), uu.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(0, x.get());
  if (status == 0) status = CMPSI_CMPIntToCMPSignedInt(x.get(), vv.get());

  // Each step shrinks A while the form is not reduced; the cap only guards
  // against a broken invariant.
  const int cap = 4 * CMP_BitLengthOfCMPInt(M.get()) + 64;
  for (int step = 0; status == 0; ++step) {
    // Reduced: A >= 2|B| and C >= A (A and C stay positive).
    status = CMP_Add(&B->magnitude, &B->magnitude, x.get());
    if (status != 0) break;
    if (CMP_Compare(&A->magnitude, x.get()) >= 0 && CMP_Compare(&C->magnitude, &A->magnitude) >= 0)
      break;
    if (step == cap) return ECS_NO_NORM_SOLUTION;
    // delta = floor((2B + C) / 2C).
    status = CMPSI_Add(B.get(), B.get(), twoB.get());
    if (status == 0) status = CMPSI_Add(twoB.get(), C.get(), t.get());
    if (status == 0) status = CMPSI_Add(C.get(), C.get(), t2.get());
    if (status == 0) status = CMPSI_Divide(t.get(), t2.get(), delta.get(), rr.get());
    if (status != 0) break;
    // (u, v) <- (u delta + v, -u).
    status = CMPSI_Multiply(uu.get(), delta.get(), t.get());
    if (status == 0) status = CMPSI_Add(t.get(), vv.get(), t.get());
    if (status == 0) status = CMPSI_Move(uu.get(), vv.get());
    if (status == 0) status = CMPSI_Move(t.get(), uu.get());
    if (status != 0) break;
    Negate(vv.get());
    // (A, B, C) <- (C, delta C - B, delta (delta C - 2B) + A).
    status = CMPSI_Multiply(delta.get(), C.get(), t.get());
    if (status == 0) status = CMPSI_Subtract(t.get(), twoB.get(), t2.get());
    if (status == 0) status = CMPSI_Subtract(t.get(), B.get(), B.get());
    if (status == 0) status = CMPSI_Multiply(delta.get(), t2.get(), t.get());
    if (status == 0) status = CMPSI_Add(t.get(), A.get(), t.get());
    if (status == 0) status = CMPSI_Move(C.get(), A.get());
    if (status == 0) status = CMPSI_Move(t.get(), C.get());
  }
  if (status != 0) return status;

  // D = 11 reduces to (3, B, 4) as readily as to (4, -B, 3); take the latter.
  if (D == 11 && IsWord(A.get(), 3)) {
    status = CMPSI_Move(vv.get(), t.get());
    if (status == 0) status = CMPSI_Move(uu.get(), vv.get());
    if (status == 0) status = CMPSI_Move(t.get(), uu.get());
    if (status == 0) status = CMPSI_Move(A.get(), t.get());
    if (status == 0) status = CMPSI_Move(C.get(), A.get());
    if (status == 0) status = CMPSI_Move(t.get(), C.get());
    if (status != 0) return status;
    Negate(vv.get());
    Negate(B.get());
  }

  if (IsWord(A.get(), 1)) {
    *k = 1;
  } else if (m == 0 && IsWord(A.get(), 4)) {
    *k = 4;
  } else {
    return ECS_NO_NORM_SOLUTION;
  }
  status = CMPSI_Move(uu.get(), u);
  if (status == 0) status = CMPSI_Move(vv.get(), v);
  if (status == 0) status = CMPSI_Move(B.get(), w);
  return status;
}

}  // namespace veska
