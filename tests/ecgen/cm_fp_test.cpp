// The discriminant search, the norm equation and the order tests of the
// prime-field curve construction, checked against GMP where a value can be
// recomputed from scratch.
#include <gmp.h>
#include <gtest/gtest.h>

#include <vector>

#include "cmp/cmp_words.h"
#include "ecgen/cm_fp.h"
#include "ecgen_test_util.h"

namespace {

using namespace veska;
using ecgentest::FromMpz;
using ecgentest::Mpz;

TEST(PrimeTable, IsEveryPrimeBelow3000) {
  std::vector<bool> composite(3000, false);
  std::vector<uint32_t> primes;
  for (uint32_t i = 2; i < 3000; ++i) {
    if (composite[i]) continue;
    primes.push_back(i);
    for (uint32_t j = i * i; j < 3000; j += i) composite[j] = true;
  }
  ASSERT_EQ((size_t)PRIME_TABLE_SIZE, primes.size());
  for (int i = 0; i < PRIME_TABLE_SIZE; ++i) EXPECT_EQ(primes[i], PRIME_TABLE[i]) << i;
}

TEST(MOVThreshold, RowBoundariesAndTheQuadraticTail) {
  const struct {
    uint32_t bits, threshold;
  } cases[] = {{0, 5},    {127, 5},   {128, 6},   {142, 6},   {143, 7},   {165, 7},
               {166, 8},  {186, 8},   {187, 9},   {206, 9},   {207, 10},  {226, 10},
               {227, 11}, {244, 11},  {245, 12},  {262, 12},  {263, 13},  {280, 13},
               {281, 14}, {297, 14},  {298, 15},  {313, 15},  {314, 16},  {330, 16},
               {331, 17}, {346, 17},  {347, 18},  {361, 18},  {362, 19},  {376, 19},
               {377, 20}, {391, 20},  {392, 21},  {406, 21},  {407, 22},  {420, 22},
               {421, 23}, {434, 23},  {435, 24},  {448, 24},  {449, 25},  {462, 25},
               {463, 26}, {475, 26},  {476, 27},  {488, 27},  {489, 28},  {501, 28},
               {502, 29}, {512, 29},  {513, 32896}, {600, 45000}};
  for (const auto &c : cases) EXPECT_EQ(c.threshold, GetMOVThreshold(c.bits)) << c.bits;
}

// The first admissible discriminants from the start of the search.
std::vector<uint32_t> Walk(uint32_t pWord, int K, uint32_t upTo) {
  cmpw::Scratch p;
  EXPECT_EQ(0, CMP_CMPWordToCMPInt(pWord, &p));
  std::vector<uint32_t> out;
  uint32_t D = 0;
  while (true) {
    uint32_t next = 0;
    int status = ECS_GetNextDForFp(&p, K, D, &next);
    EXPECT_EQ(0, status) << "after " << D;
    if (status != 0 || next > upTo) break;
    out.push_back(next);
    D = next;
  }
  return out;
}

TEST(NextDiscriminant, AdmissibleResiduesForEachOrderCountAndPrime) {
  const struct {
    int K;
    uint32_t p;  // a prime of the residue class mod 8
    std::vector<uint32_t> first;
  } cases[] = {
      {1, 17, {3, 11, 19, 27}},
      {1, 23, {3, 11, 19, 27}},
      {2, 17, {1, 2, 3, 5, 6, 9, 10, 11, 13, 14}},
      {3, 11, {2, 3, 10, 11, 18, 19}},
      {2, 13, {1, 3, 5, 9, 11, 13, 17}},
      {3, 23, {3, 6, 11, 14, 19, 22}},
      {4, 17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {4, 11, {2, 3, 7, 10, 11, 15, 18, 19}},
      {4, 13, {1, 3, 5, 7, 9, 11, 13, 15}},
      {4, 23, {3, 6, 7, 11, 14, 15, 19, 22, 23}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.first, Walk(c.p, c.K, c.first.back())) << "K " << c.K << " p " << c.p;
  }
}

TEST(NextDiscriminant, RangeEndAndRefusals) {
  cmpw::Scratch p, even;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(23, &p));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(24, &even));
  uint32_t next = 0;
  // 2999 is still followed by the first admissible value above 3000.
  ASSERT_EQ(0, ECS_GetNextDForFp(&p, 4, 2999, &next));
  EXPECT_EQ(3003u, next);
  EXPECT_EQ(ECS_RANGE_EXHAUSTED, ECS_GetNextDForFp(&p, 4, 3003, &next));
  ASSERT_EQ(0, ECS_GetNextDForFp(&p, 1, 2995, &next));
  EXPECT_EQ(3003u, next);
  EXPECT_EQ(ECS_RANGE_EXHAUSTED, ECS_GetNextDForFp(&p, 1, 3001, &next));
  // Outside the classes, an even p, an unknown K.
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(&p, 4, 5, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(&p, 1, 6, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(&even, 4, 0, &next));
  EXPECT_EQ(0, ECS_GetNextDForFp(&even, 1, 0, &next));
  EXPECT_EQ(3u, next);
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(&p, 0, 0, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(&p, 5, 0, &next));
}

}  // namespace
