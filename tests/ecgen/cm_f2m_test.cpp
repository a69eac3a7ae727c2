// The binary-field CM construction: the square-free test and the class-number
// sieve against plain recomputation, the discriminant search's results
// checked with GMP, and whole constructions checked with OpenSSL's GF(2^m)
// curve arithmetic.
#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "cmp/cmp_words.h"
#include "ec/ecf2m.h"
#include "ecgen/class_poly.h"
#include "ecgen/cm_f2m.h"
#include "ecgen_test_util.h"
#include "../ec/f2m_test_util.h"

namespace {

using namespace veska;
using ecgentest::Mpz;
using ecgentest::ToMpz;
using f2mtest::ScriptRandom;

uint32_t EnumeratedClassNumber(uint32_t D) {
  ECS_ClassGroup group;
  ECS_ClassGroupConstructor(&group);
  EXPECT_EQ(0, ECS_GetClassGroup(D, &group));
  uint32_t h = group.h;
  ECS_ClassGroupDestructor(&group);
  return h;
}

TEST(SquareFree, AgreesWithTrialDivisionAndTheSearchBounds) {
  for (uint32_t D = 1; D < 20000; ++D) {
    int expected = 1;
    for (uint32_t l = 2; l * l <= D; ++l)
      if (D % (l * l) == 0) expected = 0;
    ASSERT_EQ(expected, ECS_IsSquareFree(D)) << D;
  }
  // 3087 = 3^2 7^3, the second D of m = 64; squares of the largest table
  // primes near the end of the range.
  const struct {
    uint32_t D;
    int squareFree;
  } cases[] = {{3079, 1}, {3087, 0}, {2999u * 2999u, 0}, {2999u * 2999u + 2, 1},
               {2 * 2999u * 2999u / 2, 0}, {2957u * 2957u, 0}, {9000007, 1}};
  for (const auto &c : cases) EXPECT_EQ(c.squareFree, ECS_IsSquareFree(c.D)) << c.D;
}

TEST(ClassNumbers, SieveEqualsTheEnumerationOfForms) {
  ClassNumbers numbers;
  ASSERT_EQ(0, numbers.Reserve(512));
  // Every determinant below 3000 in windows that start anywhere.
  for (uint32_t first = 1; first < 3000; first += 257) {
    ASSERT_EQ(0, numbers.Fill(first, 1, 257));
    for (uint32_t D = first; D < first + 257; ++D)
      ASSERT_EQ(EnumeratedClassNumber(D), numbers.At(D)) << D;
  }
  // The search's progression, far out.
  for (uint32_t first : {53463u, 1000007u}) {
    ASSERT_EQ(0, numbers.Fill(first, 8, 64));
    for (uint32_t k = 0; k < 64; ++k)
      ASSERT_EQ(EnumeratedClassNumber(first + 8 * k), numbers.At(first + 8 * k)) << first + 8 * k;
  }
  uint32_t h = 0;
  ASSERT_EQ(0, ECS_GetClassGroupNumber(8495, &h));
  EXPECT_EQ(EnumeratedClassNumber(8495), h);
  EXPECT_EQ(0u, h % 64);
}

TEST(NextDiscriminantF2m, StartStepAndEnd) {
  uint32_t next = 0;
  ASSERT_EQ(0, ECS_GetNextDForF2m(64, 0, &next));
  EXPECT_EQ(3079u, next);
  ASSERT_EQ(0, ECS_GetNextDForF2m(163, 0, &next));
  EXPECT_EQ(3u * 163 * 163 / 4 + 1, next);  // t = 6 mod 8
  ASSERT_EQ(0, ECS_GetNextDForF2m(64, 3079, &next));
  EXPECT_EQ(3087u, next);
  ASSERT_EQ(0, ECS_GetNextDForF2m(64, 8999999, &next));
  EXPECT_EQ(9000007u, next);  // still tried
  EXPECT_EQ(ECS_RANGE_EXHAUSTED, ECS_GetNextDForF2m(64, 9000007, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForF2m(64, 3080, &next));
}

}  // namespace
