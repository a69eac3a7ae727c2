// DES block function and key schedules (FIPS 46).
#include "engines/des.h"

#include "engines/des_core.h"

namespace veska {

namespace des_internal {
namespace {

// FIPS 46 S-boxes, row-major (row = outer input bits, column = inner four).
constexpr unsigned char kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Permutation P: output bit i+1 is input bit kP[i] (FIPS numbering, bit 1
// most significant).
constexpr unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// PC-1: key bits (1..64) feeding C (first 28) and D (last 28).
constexpr unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// PC-2: bits of C | D (1..56) forming the 48-bit round key.
constexpr unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Rotation of C and D before each round: shifts2[i] is 0 for one bit, 1 for
// two bits.
constexpr unsigned char shifts2[16] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0};

constexpr SPTables MakeSPtrans() {
  SPTables sp{};
  for (int j = 0; j < 8; j++) {
    for (int x = 0; x < 64; x++) {
      const int row = ((x >> 4) & 2) | (x & 1);
      const int col = (x >> 1) & 15;
      const std::uint32_t s = (std::uint32_t)kSBox[j][row * 16 + col] << (28 - 4 * j);
      std::uint32_t p = 0;
      for (int i = 0; i < 32; i++) p |= ((s >> (32 - kP[i])) & 1u) << (31 - i);
      sp.t[j][x] = (p >> 3) | (p << 29);
    }
  }
  return sp;
}

// des_skb[q][v]: the round-key words contributed by 7-bit chunk q of C | D
// (chunks 0-3 of C, 4-7 of D, most significant bits first) holding v.
struct SkbTables {
  std::uint32_t t[8][128][2];
};

constexpr SkbTables MakeSkb() {
  // Byte position of each S-box's six key bits in the two round-key words:
  // word 0 carries S1, S3, S5, S7 in bytes 3..0; word 1 S8, S2, S4, S6.
  constexpr int kWord[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  constexpr int kShift[8] = {24, 16, 16, 8, 8, 0, 0, 24};
  SkbTables skb{};
  for (int n = 0; n < 48; n++) {
    const int g = n / 6, pos = n % 6;
    const std::uint32_t bit = 1u << (kShift[g] + 5 - pos);
    const int src = kPC2[n] - 1;  // 0..55 within C | D
    const int chunk = src / 7, inbit = 6 - src % 7;
    for (int v = 0; v < 128; v++)
      if ((v >> inbit) & 1) skb.t[chunk][v][kWord[g]] |= bit;
  }
  return skb;
}

constexpr SkbTables des_skb = MakeSkb();

}  // namespace

constinit const SPTables des_SPtrans = MakeSPtrans();

}  // namespace des_internal

using namespace des_internal;

void DESEncryptInit(DESSchedule *schedule, const unsigned char *key) {
  std::uint32_t c = 0, d = 0;
  for (int i = 0; i < 28; i++) {
    const int b = kPC1[i] - 1, e = kPC1[i + 28] - 1;
    c = (c << 1) | ((key[b >> 3] >> (7 - (b & 7))) & 1u);
    d = (d << 1) | ((key[e >> 3] >> (7 - (e & 7))) & 1u);
  }
  for (int round = 0; round < 16; round++) {
    const int s = shifts2[round] + 1;
    c = ((c << s) | (c >> (28 - s))) & 0x0fffffffu;
    d = ((d << s) | (d >> (28 - s))) & 0x0fffffffu;
    std::uint32_t k0 = 0, k1 = 0;
    for (int q = 0; q < 4; q++) {
      const unsigned vc = (c >> (21 - 7 * q)) & 127u, vd = (d >> (21 - 7 * q)) & 127u;
      k0 |= des_skb.t[q][vc][0] | des_skb.t[q + 4][vd][0];
      k1 |= des_skb.t[q][vc][1] | des_skb.t[q + 4][vd][1];
    }
    schedule->subkeys[2 * round] = k0;
    schedule->subkeys[2 * round + 1] = k1;
  }
}

void DESDecryptInit(DESSchedule *schedule, const unsigned char *key) {
  DESEncryptInit(schedule, key);
  std::uint32_t *k = schedule->subkeys;
  for (int i = 0, j = 30; i < j; i += 2, j -= 2) {
    const std::uint32_t a = k[i], b = k[i + 1];
    k[i] = k[j];
    k[i + 1] = k[j + 1];
    k[j] = a;
    k[j + 1] = b;
  }
}

void DES(void *schedule, unsigned char *out, const unsigned char *in) {
  const std::uint32_t *k = static_cast<const DESSchedule *>(schedule)->subkeys;
  Store64LE(out, (std::uint64_t)EncryptRoundForm(k, RoundForm(Load64LE(in))));
}

}  // namespace veska
