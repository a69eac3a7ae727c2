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

#include "support/bytes.h"

namespace veska {

namespace des_internal {

// des_SPtrans[j][x]: S-box j+1 of the 6-bit input x, through P, rotated
// right by 3.
struct SPTables {
  std::uint32_t t[8][64];
};
extern const SPTables des_SPtrans;

inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The block hi || lo (big-endian words) in one 8-byte store, so a reader
// of the whole block (the CBC chain) is served from the store.
inline void StoreBlockBE(unsigned char *out, std::uint32_t hi, std::uint32_t lo) {
  Store64LE(out, __builtin_bswap64(((std::uint64_t)hi << 32) | lo));
}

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

}  // namespace des_internal

}  // namespace veska

#endif
