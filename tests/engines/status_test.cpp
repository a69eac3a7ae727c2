// Engine status folding and the shared word and bit-length helpers.
#include "engines/status.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace veska;

namespace {

TEST(AlgErrorCode, FoldsIntegerAndEcCodes) {
  struct Case {
    int in, out;
  };
  const Case cases[] = {
      {0, 0},
      {263, 7},
      {268, 10},
      {262, 5},
      {257, 5},
      {267, 5},
      {256, 16},
      {1001, 16},
      {505, 10},
      {1008, 10},
      {100, 5},
      {101, 5},
      {500, 5},
      {504, 5},
      {507, 5},
      {1002, 5},
      {1007, 5},
      {1009, 5},
      {1012, 5},
      {1200, 5},
      {1203, 5},
      // Passed through unchanged: engine codes, and codes without a fold.
      {1, 1},
      {5, 5},
      {20, 20},
      {506, 506},
      {1003, 1003},
      {1013, 1013},
      {1014, 1014},
      {200, 200},
      {213, 213},
      {269, 269},
      {2049, 2049},
      {-1, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ALG_ErrorCode(c.in), c.out) << c.in;
    EXPECT_EQ(ALG_ErrorCode(ALG_ErrorCode(c.in)), c.out) << c.in << " folded twice";
  }
}

TEST(IntegerBits, BitLengthOfBigEndianOctets) {
  struct Case {
    std::vector<unsigned char> octets;
    unsigned int bits;
  };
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
  UINT4FromBigEndian(nullptr, 0, bytes);
}

}  // namespace
