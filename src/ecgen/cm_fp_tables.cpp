// The MOV thresholds and the admissible residues of the discriminant search.
#include <initializer_list>

#include "ecgen/cm_fp.h"

namespace veska {

namespace {

struct MOVRow {
  uint32_t bitsBelow;
  uint32_t threshold;
};

constexpr MOVRow kMOVThresholds[] = {
    {128, 5},  {143, 6},  {166, 7},  {187, 8},  {207, 9},  {227, 10}, {245, 11},
    {263, 12}, {281, 13}, {298, 14}, {314, 15}, {331, 16}, {347, 17}, {362, 18},
    {377, 19}, {392, 20}, {407, 21}, {421, 22}, {435, 23}, {449, 24}, {463, 25},
    {476, 26}, {489, 27}, {502, 28}, {513, 29},
};

// Bit r set: D = r mod 8 is admissible. Rows by p mod 8 (odd p only); K = 1
// admits D = 3 mod 8 whatever p is.
constexpr uint8_t Residues(std::initializer_list<int> rs) {
  uint8_t mask = 0;
  for (int r : rs) mask = (uint8_t)(mask | (1u << r));
  return mask;
}
constexpr uint8_t kResiduesK1 = Residues({3});
constexpr uint8_t kResiduesK23[8] = {0, Residues({1, 2, 3, 5, 6}), 0, Residues({2, 3}),
                                     0, Residues({1, 3, 5}),       0, Residues({3, 6})};
constexpr uint8_t kResiduesK4[8] = {0, Residues({0, 1, 2, 3, 4, 5, 6, 7}),
                                    0, Residues({2, 3, 7}),
                                    0, Residues({1, 3, 5, 7}),
                                    0, Residues({3, 6, 7})};

}  // namespace

uint32_t GetMOVThreshold(uint32_t bits) {
  for (const MOVRow &row : kMOVThresholds) {
    if (bits < row.bitsBelow) return row.threshold;
  }
  return (uint32_t)((uint64_t)bits * bits / 8);
}

int ECS_GetNextDForFp(const CMPInt *p, int K, uint32_t D, uint32_t *next) {
  if (D > kMaxDiscriminant) return ECS_RANGE_EXHAUSTED;
  uint8_t mask;
  if (K == 1) {
    mask = kResiduesK1;
  } else if (K >= 2 && K <= 4) {
    unsigned pMod8 = p->length > 0 ? (unsigned)(p->value[0] & 7) : 0;
    mask = K == 4 ? kResiduesK4[pMod8] : kResiduesK23[pMod8];
  } else {
    mask = 0;
  }
  if (mask == 0) return ECS_BAD_DISCRIMINANT;
  if (D != 0 && (mask & (1u << (D & 7))) == 0) return ECS_BAD_DISCRIMINANT;
  // At most eight steps: the mask is not empty.
  uint32_t candidate = D + 1;
  while ((mask & (1u << (candidate & 7))) == 0) ++candidate;
  *next = candidate;
  return 0;
}

}  // namespace veska
