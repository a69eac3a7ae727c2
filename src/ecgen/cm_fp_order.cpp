// The order tests of the prime-field discriminant search: the split of a
// candidate order into a small cofactor and a large prime, the MOV test, the
// candidate traces of a norm solution and the search over discriminants.
#include "cmp/cmp_words.h"
#include "ec/fp.h"
#include "ecgen/cm_fp.h"
#include "ecgen/cmpr_util.h"
#include "engines/primes.h"

namespace veska {

namespace {

using cmpr::Signed;
using cmpw::IsOne;
using cmpw::Scratch;

// Divides every factor l out of n into h, unless a quotient would drop below
// minOrder (ECS_NOT_NEAR_PRIME).
int DivideOut(CMPWord l, const CMPInt *minOrder, CMPInt *n, CMPInt *h, CMPInt *lInt,
              CMPInt *quotient, CMPInt *work) {
  // lInt, quotient and work are the caller's scratch. n and h change in place and n * h stays the
  // same, so with h starting at 1 the product is still the number being split.
  int status = CMP_CMPWordToCMPInt(l, lInt);
  // Each pass divides n by l >= 2, so at most bit-length-of-n passes.
  while (status == 0) {
    CMPWord r = 0;
    status = CMP_CMPWordModularReduce(n, l, &r);
    if (status != 0 || r != 0) break;
    status = CMP_Divide(n, lInt, quotient, work);
    if (status != 0) break;
    // Tested before n is overwritten. With l = 2, minOrder = 10 and n = 28, the first pass gives n
    // = 14, h = 2; the next quotient is 7, so the candidate is dropped.
    if (CMP_Compare(quotient, minOrder) < 0) return ECS_NOT_NEAR_PRIME;
    status = CMP_Move(quotient, n);
    if (status == 0) status = CMP_Multiply(h, lInt, work);
    if (status == 0) status = CMP_Move(work, h);
  }
  return status;
}

// The sign can go, because ECS_TestOrderSubFp tries both p + 1 - t and p + 1 + t.
int Abs(const CMPSignedInt *x, CMPInt *r) { return CMP_Move(&x->magnitude, r); }

}  // namespace

// Splits N into cofactor * order by trial division, then tests what is left for primality. Both
// outputs are written only on success.
int ECS_CheckNearPrime(const CMPInt *N, CMPWord cofactorBound, const CMPInt *bound,
                       const CMPInt *minOrder, CMPInt *cofactor, CMPInt *order) {
  Scratch n, h, lInt, quotient, work;
  int status = CMP_Move(N, n.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(1, h.get());
  // cofactorBound limits the primes taken out, not their product: with a bound of 4, N = 12q can
  // leave h = 12. In the loop after this one a composite l divides nothing once its prime factors
  // are gone.
  for (int i = 0; status == 0 && i < PRIME_TABLE_SIZE && PRIME_TABLE[i] <= cofactorBound; ++i)
    status = DivideOut(PRIME_TABLE[i], minOrder, n.get(), h.get(), lInt.get(), quotient.get(),
                       work.get());
  // A bound past the table: every odd l up to it.
  for (uint64_t l = PRIME_TABLE[PRIME_TABLE_SIZE - 1] + 2; status == 0 && l <= cofactorBound;
       l += 2)
    status =
        DivideOut((CMPWord)l, minOrder, n.get(), h.get(), lInt.get(), quotient.get(), work.get());
  if (status != 0) return status;
  if (CMP_Compare(n.get(), bound) > 0) return ECS_NOT_NEAR_PRIME;

  bool prime;
  // The length is checked first, since value[0] is the whole number only when n has one word.
  if (n->length == 1 && n->value[0] < 9000000) {
    prime = ECS_IsSmallPrime(n->value[0]);
  } else {
    int isPrime = 0;
    status = ALG_PseudoPrime(n.get(), &isPrime, nullptr);
    if (status != 0) return status;
    prime = isPrime != 0;
  }
  if (!prime) return ECS_NOT_NEAR_PRIME;
  status = CMP_Move(h.get(), cofactor);
  if (status == 0) status = CMP_Move(n.get(), order);
  return status;
}

// Returns ECS_MOV if q^i = 1 mod n for some i from 1 to threshold, where the curve's discrete
// logarithm could be moved into the field of q^i elements. For q = 7, n = 5 the powers are 2, 4,
// 3, 1, so a threshold of 4 rejects and 3 passes.
int ECS_MOVCondition(uint32_t threshold, const CMPInt *q, const CMPInt *n) {
  Scratch qModN, x, product, work;
  int status = CMP_ModularReduce(q, n, qModN.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(1, x.get());
  for (uint32_t i = 0; status == 0 && i < threshold; ++i) {
    status = cmpw::ModMultiplyWith(x.get(), qModN.get(), n, x.get(), product.get(), work.get());
    if (status == 0 && IsOne(x.get())) return ECS_MOV;
  }
  return status;
}

// Tries the two orders that belong to a trace of size t, those of a curve and its twist: p + 1 =
// 24 and t = 4 give 20, then 28. The first that passes both tests wins.
int ECS_TestOrderSubFp(const CMPInt *pPlus1, const CMPInt *t, CMPWord cofactorBound,
                       const CMPInt *bound, const CMPInt *minOrder, uint32_t threshold,
                       CMPInt *cofactor, CMPInt *order) {
  Scratch p, N;
  int status = CMP_Move(pPlus1, p.get());
  if (status == 0) status = CMP_SubtractCMPWord(1, p.get());
  if (status != 0) return status;
  // A trace of 1 would give the order p itself (an anomalous curve).
  if (!IsOne(t) && CMP_Compare(t, pPlus1) < 0) {
    // The subtraction is unsigned; the test t < p + 1 above keeps N at least 1.
    status = CMP_Subtract(pPlus1, t, N.get());
    if (status == 0)
      status = ECS_CheckNearPrime(N.get(), cofactorBound, bound, minOrder, cofactor, order);
    // Needs the order just stored. If this test fails, cofactor and order still hold the rejected
    // split, so they count only when the status is 0.
    if (status == 0) status = ECS_MOVCondition(threshold, p.get(), order);
    if (status == 0) return 0;
    if (status != ECS_NOT_NEAR_PRIME && status != ECS_MOV) return status;
  }
  // Also reached directly for t = 1, where the order p + 2 is still allowed.
  status = CMP_Add(pPlus1, t, N.get());
  if (status == 0)
    status = ECS_CheckNearPrime(N.get(), cofactorBound, bound, minOrder, cofactor, order);
  // Callers go on to the next trace or discriminant on ECS_NO_ORDER and ECS_MOV only, so the
  // near-prime verdict is translated.
  if (status == ECS_NOT_NEAR_PRIME) return ECS_NO_ORDER;
  if (status != 0) return status;
  return ECS_MOVCondition(threshold, p.get(), order);
}

// Turns a norm solution into trace sizes. D = 1 and D = 3 have extra twists and so more traces: p
// = 13 = 3^2 + 2^2 gives 6 and 4, while 13 = 1 + 3 * 2^2 gives 2, 7 and 5.
int ECS_TestOrderFp(uint32_t D, const CMPInt *p, CMPWord cofactorBound, const CMPInt *bound,
                    const CMPInt *minOrder, uint32_t threshold, const CMPSignedInt *u,
                    const CMPSignedInt *v, int k, const CMPSignedInt *w, CMPInt *cofactor,
                    CMPInt *order) {
  Scratch pPlus1, traces[3];
  int count = 0;
  int status = CMP_Move(p, pPlus1.get());
  if (status == 0) status = CMP_AddCMPWord(1, pPlus1.get());
  if (status != 0) return status;

  Signed small, scaled, sum;
  if (D == 1 || D == 3 || k == 1) {
    status = CMP_Add(&u->magnitude, &u->magnitude, traces[count++].get());
  }
  if (status == 0 && D == 1) {
    status = CMP_Add(&v->magnitude, &v->magnitude, traces[count++].get());
  } else if (status == 0 && D == 3) {
    // |u + 3v| and |u - 3v|.
    status = CMP_CMPWordToCMPInt(3, traces[1].get());
    // small now holds the 3, so traces[1] is free to take the first sum; count is already 1 here.
    if (status == 0) status = CMPSI_CMPIntToCMPSignedInt(traces[1].get(), small.get());
    if (status == 0) status = CMPSI_Multiply(small.get(), v, scaled.get());
    if (status == 0) status = CMPSI_Add(u, scaled.get(), sum.get());
    if (status == 0) status = Abs(sum.get(), traces[count++].get());
    if (status == 0) status = CMPSI_Subtract(u, scaled.get(), sum.get());
    if (status == 0) status = Abs(sum.get(), traces[count++].get());
  } else if (status == 0 && k == 4) {
    // |4u + w v|.
    status = CMP_CMPWordToCMPInt(4, traces[0].get());
    if (status == 0) status = CMPSI_CMPIntToCMPSignedInt(traces[0].get(), small.get());
    // The reduced form gives 4p = (4u + wv)^2 + D v^2, so the trace needs w with its sign. For D =
    // 11, p = 5, u = -1, v = 1, w = 1 it is 3, and 20 = 9 + 11.
    if (status == 0) status = CMPSI_Multiply(small.get(), u, scaled.get());
    if (status == 0) status = CMPSI_Multiply(w, v, sum.get());
    if (status == 0) status = CMPSI_Add(scaled.get(), sum.get(), sum.get());
    if (status == 0) status = Abs(sum.get(), traces[count++].get());
  }
  if (status != 0) return status;
  if (count == 0) return ECS_NO_ORDER;

  for (int i = 0; i < count; ++i) {
    status = ECS_TestOrderSubFp(pPlus1.get(), traces[i].get(), cofactorBound, bound, minOrder,
                                threshold, cofactor, order);
    // Success and real errors both end the loop; otherwise the last trace's verdict is returned.
    if (status != ECS_NO_ORDER && status != ECS_MOV) return status;
  }
  return status;
}

// *D is both input and output: the search goes on from it and leaves the last discriminant tried
// there. On success *D and *k belong to the returned order.
int ECS_FindOrderOverFp(const CMPInt *p, CMPWord cofactorBound, const CMPInt *bound,
                        const CMPInt *minOrder, uint32_t threshold, uint32_t *D, int *k,
                        CMPInt *cofactor, CMPInt *order) {
  int K = 0;
  int status = ECS_EstimateK(p, minOrder, &K);
  if (status != 0) return status;
  Scratch x, minusD;
  Signed u, v, w;
  // D grows on every pass and the next-D rule ends the range.
  while (true) {
    uint32_t next = 0;
    // The loop has no limit of its own, so running out of discriminants must arrive as a non-zero
    // status from this call.
    status = ECS_GetNextDForFp(p, K, *D, &next);
    if (status != 0) return status;
    *D = next;
    if (ECS_IsSquareFree(next) == 0) continue;
    // -D a non-zero square modulo p.
    status = CMP_CMPWordToCMPInt(next, x.get());
    if (status == 0) status = CMP_ModularReduce(x.get(), p, minusD.get());
    if (status != 0) return status;
    // Zero means p divides D.
    if (cmpw::IsZero(minusD.get())) continue;
    status = FpMinus(minusD.get(), p, x.get());
    if (status == 0) status = FpSqrtExist(x.get(), p);
    if (status == FP_NO_SQUARE_ROOT) continue;
    if (status != 0) return status;

    // A cheap filter ahead of the square root and form reduction in ECS_TestCM. For p = 17, D =
    // 15, -D is a square modulo p, but 17 = 2 mod 3 is not a square, so D is skipped.
    status = ECS_TestCMFactor(next, p);
    if (status == FP_NO_SQUARE_ROOT) continue;
    if (status != 0) return status;
    status = ECS_TestCM(next, 0, p, u.get(), v.get(), k, w.get());
    if (status == ECS_NO_NORM_SOLUTION) continue;
    if (status != 0) return status;
    status = ECS_TestOrderFp(next, p, cofactorBound, bound, minOrder, threshold, u.get(), v.get(),
                             *k, w.get(), cofactor, order);
    if (status == ECS_NO_ORDER || status == ECS_MOV) continue;
    return status;
  }
}

}  // namespace veska
