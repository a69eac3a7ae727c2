// DES internals shared by the DES, triple-DES and DESX files: the combined
// S-box/permutation tables and the inline permutations and rounds.
//
// Both halves are kept rotated right by 3 bits between the permutations. In
// that form the expansion E needs no bit moves: the 6-bit inputs of S-boxes
// 1, 3, 5, 7 sit in the low 6 bits of the four bytes of the half (bytes
// 3, 2, 1, 0), and those of S-boxes 8, 2, 4, 6 in the bytes of the half
// rotated right by 4 more. A round key is the pair of words XORed onto those
// two values; each table entry is P(S_j(x)) already rotated the same way.
#ifndef VESKA_ENGINES_DES_CORE_H
#define VESKA_ENGINES_DES_CORE_H

#include <cstdint>

#include "engines/des.h"
#include "engines/secret_cbc.h"
#include "support/bytes.h"
#include "support/memory.h"

namespace veska {

namespace des_internal {

// des_SPtrans[j][x]: S-box j+1 of the 6-bit input x, through P, rotated
// right by 3.
struct SPTables {
  std::uint32_t t[8][64];
};
extern const SPTables des_SPtrans;

inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The initial permutation as five exchanges of bit groups between the
// halves, then the rotation into round form.
inline void InitialPermutation(std::uint32_t &l, std::uint32_t &r) {
  std::uint32_t t;
  t = ((l >> 4) ^ r) & 0x0f0f0f0fu;
  r ^= t;
  l ^= t << 4;
  t = ((l >> 16) ^ r) & 0x0000ffffu;
  r ^= t;
  l ^= t << 16;
  t = ((r >> 2) ^ l) & 0x33333333u;
  l ^= t;
  r ^= t << 2;
  t = ((r >> 8) ^ l) & 0x00ff00ffu;
  l ^= t;
  r ^= t << 8;
  t = ((l >> 1) ^ r) & 0x55555555u;
  r ^= t;
  l ^= t << 1;
  l = Rotr(l, 3);
  r = Rotr(r, 3);
}

// Inverse of the above: the same exchanges in reverse order.
inline void FinalPermutation(std::uint32_t &l, std::uint32_t &r) {
  std::uint32_t t;
  l = Rotr(l, 29);
  r = Rotr(r, 29);
  t = ((l >> 1) ^ r) & 0x55555555u;
  r ^= t;
  l ^= t << 1;
  t = ((r >> 8) ^ l) & 0x00ff00ffu;
  l ^= t;
  r ^= t << 8;
  t = ((r >> 2) ^ l) & 0x33333333u;
  l ^= t;
  r ^= t << 2;
  t = ((l >> 16) ^ r) & 0x0000ffffu;
  r ^= t;
  l ^= t << 16;
  t = ((l >> 4) ^ r) & 0x0f0f0f0fu;
  r ^= t;
  l ^= t << 4;
}

inline std::uint32_t F(std::uint32_t x, const std::uint32_t *k) {
  const std::uint32_t(*sp)[64] = des_SPtrans.t;
  const std::uint32_t u = x ^ k[0];
  const std::uint32_t w = Rotr(x, 4) ^ k[1];
  return sp[0][(u >> 24) & 63] ^ sp[2][(u >> 16) & 63] ^ sp[4][(u >> 8) & 63] ^ sp[6][u & 63] ^
         sp[7][(w >> 24) & 63] ^ sp[1][(w >> 16) & 63] ^ sp[3][(w >> 8) & 63] ^ sp[5][w & 63];
}

// 16 rounds on (L0, R0) in round form; leaves (L16, R16). The caller swaps
// them before the final permutation.
inline void Rounds(std::uint32_t &l, std::uint32_t &r, const std::uint32_t *k) {
  for (int i = 0; i < 32; i += 4) {
    l ^= F(r, k + i);
    r ^= F(l, k + i + 2);
  }
}

// A block in round form: the initial permutation of its big-endian halves,
// rotated, as the rounds take and leave it. The permutations are linear, so
// XORs of blocks (the CBC chain, DESX's whiteners) may be taken in this
// form; CBC encryption keeps its chain here and runs neither permutation
// on the serial path. Built from and converted to a block as a
// little-endian word (what SecretCBCEncryptBlocks passes).
struct RoundForm {
  std::uint32_t l, r;
  RoundForm(std::uint32_t left, std::uint32_t right) : l(left), r(right) {}
  explicit RoundForm(std::uint64_t block) {
    const std::uint64_t be = __builtin_bswap64(block);
    l = (std::uint32_t)(be >> 32);
    r = (std::uint32_t)be;
    InitialPermutation(l, r);
  }
  explicit operator std::uint64_t() const {
    std::uint32_t hi = l, lo = r;
    FinalPermutation(hi, lo);
    return __builtin_bswap64(((std::uint64_t)hi << 32) | lo);
  }
  RoundForm operator^(RoundForm o) const { return {l ^ o.l, r ^ o.r}; }
};

// One DES pass in round form; the halves leave swapped, as the final
// permutation takes them.
inline RoundForm EncryptRoundForm(const std::uint32_t *k, RoundForm x) {
  Rounds(x.l, x.r, k);
  return {x.r, x.l};
}

// E-D-E under three schedules: the permutations between the passes cancel.
inline RoundForm EncryptEDERoundForm(const DESSchedule *s, RoundForm x) {
  Rounds(x.l, x.r, s[0].subkeys);
  Rounds(x.r, x.l, s[1].subkeys);
  Rounds(x.l, x.r, s[2].subkeys);
  return {x.r, x.l};
}

// CBC encryption with the chain in round form: step(chain, next) enciphers
// RoundForm(next) ^ chain. The Update over a block function cleared an
// 8-byte work block on every call; that clear, and its T_memset, stay.
template <typename Step>
AlgaeStatus CBCEncryptRoundForm(SecretCbcContext *ctx, const Step &step, unsigned char *out,
                                unsigned int *outLen, unsigned int maxOut, const unsigned char *in,
                                unsigned int inLen) {
  const AlgaeStatus status =
      SecretCBCEncryptBlocks<RoundForm>(ctx, step, out, outLen, maxOut, in, inLen);
  unsigned char block[8] = {};
  VK_Wipe(block, sizeof block);
  return status;
}

}  // namespace des_internal

}  // namespace veska

#endif
