// The constant-time masks against the plain comparisons they replace: every
// pair of 8-bit words, and the edges of the wider ones.
#include "support/ct.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace veska;

template <typename W>
W Mask(bool b) {
  // All ones in W's width for true, so an octet gives 0xFF; W must be unsigned for the maximum to
  // have every bit set.
  return b ? std::numeric_limits<W>::max() : 0;
}

// An octet is narrow enough to try all 65,536 pairs; ASSERT stops at the first wrong one and
// prints the operands.
TEST(ConstantTime, EveryPairOfOctets) {
  for (unsigned a = 0; a < 256; ++a) {
    const std::uint8_t x = (std::uint8_t)a;
    ASSERT_EQ(ct::ZeroMask(x), Mask<std::uint8_t>(a == 0)) << a;
    ASSERT_EQ(ct::TopBitMask(x), Mask<std::uint8_t>(a >= 128)) << a;
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint8_t y = (std::uint8_t)b;
      ASSERT_EQ(ct::EqualMask(x, y), Mask<std::uint8_t>(a == b)) << a << " " << b;
      ASSERT_EQ(ct::LessMask(x, y), Mask<std::uint8_t>(a < b)) << a << " " << b;
      // The mask for x < y picks x where it is all ones and y where it is zero, so the result is
      // the smaller: 3 and 9 give 0xFF, then 3.
      ASSERT_EQ(ct::Select(ct::LessMask(x, y), x, y), a < b ? x : y);
    }
  }
}

template <typename W>
void CheckEdges() {
  // The 1 is cast before the shift because a plain int could not be shifted by 63; for 16 bits top
  // is 0x8000 and max 0xFFFF.
  const W top = (W)1 << (8 * sizeof(W) - 1), max = std::numeric_limits<W>::max();
  // Values on both sides of zero, the top bit and the maximum, where a subtraction wraps or its
  // sign bit stops matching the unsigned order.
  const std::vector<W> edges = {0, 1, 2, (W)(top - 1), top, (W)(top + 1), (W)(max - 1), max};
  for (W a : edges) {
    EXPECT_EQ(ct::ZeroMask(a), Mask<W>(a == 0));
    EXPECT_EQ(ct::TopBitMask(a), Mask<W>(a >= top));
    EXPECT_EQ(ct::MaskOf<W>(a & 1), Mask<W>(a & 1));
    for (W b : edges) {
      EXPECT_EQ(ct::EqualMask(a, b), Mask<W>(a == b));
      EXPECT_EQ(ct::LessMask(a, b), Mask<W>(a < b));
    }
  }
}

TEST(ConstantTime, EdgesOfWiderWords) {
  CheckEdges<std::uint16_t>();
  CheckEdges<std::uint32_t>();
  CheckEdges<std::uint64_t>();
}

TEST(ConstantTime, WordArraysAndOctets) {
  std::uint32_t a[3] = {0, 0, 0}, b[3] = {5, 0, 7};
  EXPECT_EQ(ct::ZeroMaskWords(a, 3), 0xFFFFFFFFu);
  // No words at all count as all zero.
  EXPECT_EQ(ct::ZeroMaskWords(a, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ct::ZeroMaskWords(b, 3), 0u);
  EXPECT_EQ(ct::EqualMaskWords(a, b, 3), 0u);
  // A zero mask must leave a untouched, which the next check sees; the all-ones mask then makes a
  // equal to b for the checks after it.
  ct::CopyIf(0u, a, b, 3);
  EXPECT_EQ(ct::ZeroMaskWords(a, 3), 0xFFFFFFFFu);
  ct::CopyIf(0xFFFFFFFFu, a, b, 3);
  EXPECT_EQ(ct::EqualMaskWords(a, b, 3), 0xFFFFFFFFu);
  // Only the top bit of the last word changes, 7 to 0x80000007, so a comparison that skips that
  // word or bit fails here.
  b[2] ^= 0x80000000u;
  EXPECT_EQ(ct::EqualMaskWords(a, b, 3), 0u);

  const unsigned char x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 5};
  EXPECT_EQ(ct::EqualBytes(x, x, 4), 1);
  EXPECT_EQ(ct::EqualBytes(x, y, 4), 0);
  EXPECT_EQ(ct::EqualBytes(x, y, 3), 1);
  EXPECT_EQ(ct::EqualBytes(x, y, 0), 1);

  // 163 = 5 * 32 + 3 leaves three bits in the top word, hence 0x7; 64 fills its last word, so the
  // mask is full and not zero.
  EXPECT_EQ(ct::TopWordMask(163), 0x7u);
  EXPECT_EQ(ct::TopWordMask(64), 0xFFFFFFFFu);
  EXPECT_EQ(ct::TopWordMask(1), 0x1u);
}

}  // namespace
