// The square-free test of the discriminant searches.
#include "ecgen/cm_fp.h"

namespace veska {

int ECS_IsSquareFree(uint32_t D) {
  for (int i = 0; i < PRIME_TABLE_SIZE; ++i) {
    // l <= 2999, so l^2 < 2^24.
    uint32_t l2 = PRIME_TABLE[i] * PRIME_TABLE[i];
    if (D % l2 == 0) return 0;
    if (l2 >= D) break;
  }
  return 1;
}

}  // namespace veska
