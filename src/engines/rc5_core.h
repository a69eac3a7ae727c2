// RC5-32 block rounds as inline routines on a block held as one
// little-endian word (A in the low half), shared by the block engine and
// RC5-CBC, whose loop keeps the chain in registers.
#ifndef VESKA_ENGINES_RC5_CORE_H
#define VESKA_ENGINES_RC5_CORE_H

#include <cstdint>

namespace veska {

namespace rc5_internal {

// Rotations by n mod 32 (one rotate instruction).
inline std::uint32_t Rotl(std::uint32_t x, std::uint32_t n) {
  n &= 31;
  return (x << n) | (x >> ((32 - n) & 31));
}
inline std::uint32_t Rotr(std::uint32_t x, std::uint32_t n) {
  n &= 31;
  return (x >> n) | (x << ((32 - n) & 31));
}

// S holds the 2r + 2 round words. A half-round is a serial xor, rotate and
// add: nothing else may sit on that path.
inline std::uint64_t EncryptBlock(const std::uint32_t *S, std::uint32_t r, std::uint64_t block) {
  std::uint32_t A = (std::uint32_t)block + S[0], B = (std::uint32_t)(block >> 32) + S[1];
  for (std::uint32_t k = 1; k <= r; k++) {
    A = Rotl(A ^ B, B) + S[2 * k];
    B = Rotl(B ^ A, A) + S[2 * k + 1];
  }
  return (std::uint64_t)A | (std::uint64_t)B << 32;
}

// A block as the rounds hold it: the two words apart.
struct Halves {
  std::uint32_t A, B;
  explicit Halves(std::uint64_t block) : A((std::uint32_t)block), B((std::uint32_t)(block >> 32)) {}
  Halves(std::uint32_t a, std::uint32_t b) : A(a), B(b) {}
  explicit operator std::uint64_t() const { return (std::uint64_t)A | (std::uint64_t)B << 32; }
};

// E(next ^ chain) for CBC, Rounds rounds laid out flat (Rounds = 0: r of
// them, in a loop). The chain enters the first half-round without being
// packed into one word and out again.
template <std::uint32_t Rounds>
inline Halves EncryptChained(const std::uint32_t *S, std::uint32_t r, Halves chain,
                             std::uint64_t next) {
  std::uint32_t A = (chain.A ^ (std::uint32_t)next) + S[0],
                B = (chain.B ^ (std::uint32_t)(next >> 32)) + S[1];
  if (Rounds != 0) r = Rounds;
#pragma GCC unroll 16
  for (std::uint32_t k = 1; k <= r; k++) {
    A = Rotl(A ^ B, B) + S[2 * k];
    B = Rotl(B ^ A, A) + S[2 * k + 1];
  }
  return Halves(A, B);
}

inline std::uint64_t DecryptBlock(const std::uint32_t *S, std::uint32_t r, std::uint64_t block) {
  std::uint32_t A = (std::uint32_t)block, B = (std::uint32_t)(block >> 32);
  for (std::uint32_t k = r; k >= 1; k--) {
    B = Rotr(B - S[2 * k + 1], A) ^ A;
    A = Rotr(A - S[2 * k], B) ^ B;
  }
  return (std::uint64_t)(A - S[0]) | (std::uint64_t)(B - S[1]) << 32;
}

}  // namespace rc5_internal

}  // namespace veska

#endif
