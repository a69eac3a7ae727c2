// Engine status folding and the shared word and bit-length helpers.
#include "engines/status.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace veska;

namespace {

TEST(AlgErrorCode, FoldsEveryIntegerCodeAndPassesTheRest) {
  struct Case {
    int in, out;
  };
  // The integer layer's codes, each with its engine code.
  const Case folded[] = {
      {256, 16}, {257, 5}, {258, 5}, {259, 5}, {260, 5}, {261, 5},  {262, 5},
      {263, 7},  {264, 5}, {265, 5}, {266, 5}, {267, 5}, {268, 10},
  };
  // The range runs well past both ends of 256 to 268, so negative codes, zero and the engine's own
  // small codes must come back unchanged.
  for (int code = -1; code <= 2100; ++code) {
    int want = code;
    for (const Case &c : folded)
      if (c.in == code) want = c.out;
    EXPECT_EQ(ALG_ErrorCode(code), want) << code;
    // Folding must be idempotent, since a status may pass through more than one layer. It holds
    // because the results 5, 7, 10 and 16 are not themselves inputs of the table.
    EXPECT_EQ(ALG_ErrorCode(ALG_ErrorCode(code)), want) << code << " folded twice";
  }
}

TEST(IntegerBits, BitLengthOfBigEndianOctets) {
  struct Case {
    std::vector<unsigned char> octets;
    unsigned int bits;
  };
  // Leading zero octets add nothing, and the first nonzero octet counts only up to its top set
  // bit: 01 00 gives 1 + 8 = 9, and 7F 00 00 00 gives 7 + 24 = 31.
  const Case cases[] = {
      {{}, 0},
      {{0x00}, 0},
      {{0x00, 0x00, 0x00}, 0},
      {{0x00, 0x00, 0x01}, 1},
      {{0x80}, 8},
      {{0x00, 0xFF, 0xFF}, 16},
      {{0x01, 0x00}, 9},
      {{0x7F, 0x00, 0x00, 0x00}, 31},
  };
  for (const Case &c : cases)
    EXPECT_EQ(A_IntegerBits(c.octets.data(), (unsigned int)c.octets.size()), c.bits);
}

TEST(BigEndianWords, RoundTripAndByteOrder) {
  const std::uint32_t words[3] = {0x01020304u, 0xA0B0C0D0u, 0x000000FFu};
  unsigned char bytes[12];
  UINT4ToBigEndian(bytes, words, 3);
  const unsigned char want[12] = {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 0xFF};
  for (int i = 0; i < 12; i++) EXPECT_EQ(bytes[i], want[i]) << i;
  std::uint32_t back[3] = {0, 0, 0};
  UINT4FromBigEndian(back, 3, bytes);
  for (int i = 0; i < 3; i++) EXPECT_EQ(back[i], words[i]);
  // A count of zero touches nothing.
  UINT4ToBigEndian(nullptr, words, 0);
  // With a count of zero the null output pointer must never be dereferenced.
  UINT4FromBigEndian(nullptr, 0, bytes);
}

}  // namespace
