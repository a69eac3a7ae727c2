// The discriminant search over F2^m: the next-D rule, the class-number
// filter, the norm equation and the order tests.
#include "cmp/cmp_words.h"
#include "ecgen/cm_f2m.h"
#include "ecgen/cmpr_util.h"

namespace veska {

namespace {

// Determinants sieved at once. A window costs about a third of its largest
// D in steps (the enumeration of one D costs about half of it) plus a few
// thousand per determinant, so windows grow from a small first one (the
// search often ends there) to one that makes the fixed part small.
constexpr uint32_t kFirstWindow = 1024;
constexpr uint32_t kLargestWindow = 65536;

}  // namespace

int ECS_GetNextDForF2m(int m, uint32_t D, uint32_t *next) {
  if (D >= kMaxDiscriminantF2m) return ECS_RANGE_EXHAUSTED;
  if (D == 0) {
    // 3m^2/4 < 2^31 for every m the fields reach; larger m has no D.
    if (m < 0 || m > 40000) return ECS_RANGE_EXHAUSTED;
    uint32_t t = (uint32_t)(3 * (uint64_t)m * (uint64_t)m / 4);
    *next = t - t % 8 + 7;
    return 0;
  }
  if (D % 8 != 7) return ECS_BAD_DISCRIMINANT;
  *next = D + 8;
  return 0;
}

int ECS_FindOrderOverF2m(int m, CMPWord cofactorBound, const CMPInt *bound, const CMPInt *minOrder,
                         uint32_t threshold, uint32_t *D, CMPInt *cofactor, CMPInt *order,
                         SurrenderContext *surrender) {
  *D = 0;
  return ECS_ContinueFindOrderOverF2m(m, cofactorBound, bound, minOrder, threshold, D, cofactor,
                                      order, surrender);
}

int ECS_ContinueFindOrderOverF2m(int m, CMPWord cofactorBound, const CMPInt *bound,
                                 const CMPInt *minOrder, uint32_t threshold, uint32_t *D,
                                 CMPInt *cofactor, CMPInt *order, SurrenderContext *surrender) {
  if (m < 1) return ECS_RANGE_EXHAUSTED;
  cmpw::Scratch q1, N;
  int status = CMP_PowerOfTwo(m, q1.get());
  if (status == 0) status = CMP_AddCMPWord(1, q1.get());
  if (status != 0) return status;
  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
  ClassNumbers classNumbers;
  if ((status = classNumbers.Reserve(kLargestWindow)) != 0) return status;
  uint32_t window = kFirstWindow;
  cmpr::Signed u, v, w;
  // D grows by 8 on every pass and the next-D rule ends the range.
  while (true) {
    if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
    uint32_t next = 0;
    if ((status = ECS_GetNextDForF2m(m, *D, &next)) != 0) return status;
    *D = next;
    if (ECS_IsSquareFree(next) == 0) continue;

    if (!classNumbers.Holds(next)) {
      // The window runs to the last D the search can try (the first one at
      // or above the range's end).
      uint32_t last = kMaxDiscriminantF2m + 7 - (kMaxDiscriminantF2m + 7 - next) % 8;
      uint32_t count = (last - next) / 8 + 1;
      if ((status = classNumbers.Fill(next, 8, count < window ? count : window)) != 0)
        return status;
      if (window < kLargestWindow) window *= 2;
    }
    if (classNumbers.At(next) % (uint32_t)m != 0) continue;

    int k = 0;
    status = ECS_TestCM(next, m, nullptr, u.get(), v.get(), &k, w.get());
    if (status == ECS_NO_NORM_SOLUTION) continue;
    if (status != 0) return status;
    const CMPInt *absU = &u->magnitude;
    if ((absU->value[0] & 1) == 0) continue;
    // N = 2^m + 1 - |u| for |u| = 1 mod 4, 2^m + 1 + |u| for |u| = 3 mod 4:
    // a multiple of 4 either way.
    if ((absU->value[0] & 3) == 1)
      status = CMP_Subtract(q1.get(), absU, N.get());
    else
      status = CMP_Add(q1.get(), absU, N.get());
    if (status == 0)
      status = ECS_CheckNearPrime(N.get(), cofactorBound, bound, minOrder, cofactor, order);
    if (status == ECS_NOT_NEAR_PRIME) continue;
    if (status != 0) return status;
    // q = 2^m = Q1 - 1.
    if ((status = CMP_SubtractCMPWord(1, q1.get())) != 0) return status;
    return ECS_MOVCondition(threshold, q1.get(), order);
  }
}

}  // namespace veska
