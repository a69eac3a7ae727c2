// The reduced binary quadratic forms of a determinant and the constants G, I,
// K of its class invariant.
#include "support/memory.h"
#include "ecgen/class_poly.h"

namespace veska {

namespace {

CMPWord GCD(CMPWord a, CMPWord b) {
  while (b != 0) {
    CMPWord t = a % b;
    a = b;
    b = t;
  }
  return a;
}

int Push(uint32_t A, uint32_t B, uint32_t C, ECS_ClassGroup *group) {
  auto *node = (ReducedForm *)T_malloc(sizeof(ReducedForm));
  if (node == nullptr) return CMP_MEMORY;
  // (A, -B, C) is another reduced form unless B = 0, A = C or A = 2B.
  node->pairFlag = (B != 0 && A != C && A != 2 * B) ? 1 : 0;
  node->A = A;
  node->B = B;
  node->C = C;
  node->next = group->head;
  group->head = node;
  group->h += node->pairFlag != 0 ? 2 : 1;
  return 0;
}

}  // namespace

void ECS_ClassGroupConstructor(ECS_ClassGroup *group) {
  group->h = 0;
  group->head = nullptr;
}

void ECS_ClassGroupDestructor(ECS_ClassGroup *group) {
  ReducedForm *node = group->head;
  while (node != nullptr) {
    ReducedForm *next = node->next;
    VK_WipeAndFree(node, sizeof(ReducedForm));
    node = next;
  }
  ECS_ClassGroupConstructor(group);
}

CMPWord ECS_CMPWordGCD(CMPWord a, CMPWord b, CMPWord c) { return GCD(GCD(a, b), c); }

int ECS_GetClassGroup(uint32_t D, ECS_ClassGroup *group) {
  // 3B^2 <= D keeps B below 2^16 and T = D + B^2 below 2^33; A^2 <= T.
  for (uint64_t B = 0; 3 * B * B <= D; ++B) {
    uint64_t T = D + B * B;
    for (uint64_t A = B == 0 ? 1 : 2 * B; A * A <= T; ++A) {
      if (T % A != 0) continue;
      uint64_t C = T / A;
      if (C > 0xffffffffu) return CMP_BAD_ARGUMENT;  // D too large for 32-bit forms
      if (ECS_CMPWordGCD((CMPWord)A, (CMPWord)(2 * B), (CMPWord)C) != 1) continue;
      int status = Push((uint32_t)A, (uint32_t)B, (uint32_t)C, group);
      if (status != 0) return status;
    }
  }
  return 0;
}

int ECS_ComputeGIK(uint32_t D, int *G, int *I, int *K) {
  *G = D % 3 == 0 ? 3 : 1;
  uint32_t d = D % 8;
  if (d == 5)
    *I = 6;
  else if (d == 3)
    *I = *G == 3 ? 2 : 0;
  else
    *I = 3;
  *K = (d == 3 || d == 7) ? 1 : d == 5 ? 4 : 2;
  return 0;
}

}  // namespace veska
