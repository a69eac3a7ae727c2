// RC2 mixing and mashing rounds as inline routines on the four 16-bit
// words of a block, shared by the block engine and RC2-CBC, whose loop
// keeps the chain in registers.
#ifndef VESKA_ENGINES_RC2_CORE_H
#define VESKA_ENGINES_RC2_CORE_H

#include <bit>
#include <cstdint>

namespace veska {

namespace rc2_internal {

// A block as the rounds hold it: R[0..3], little-endian 16-bit words.
struct Words {
  std::uint16_t r0, r1, r2, r3;
  explicit Words(std::uint64_t block)
      : r0((std::uint16_t)block),
        r1((std::uint16_t)(block >> 16)),
        r2((std::uint16_t)(block >> 32)),
        r3((std::uint16_t)(block >> 48)) {}
  Words(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3)
      : r0(w0), r1(w1), r2(w2), r3(w3) {}
  explicit operator std::uint64_t() const {
    return (std::uint64_t)r0 | (std::uint64_t)r1 << 16 | (std::uint64_t)r2 << 32 |
           (std::uint64_t)r3 << 48;
  }
};

// (x & y) + (~x & z): the two terms share no bit, so this is the bitwise
// choice, written so that x, the word just computed, comes in last.
inline std::uint16_t Choose(std::uint16_t x, std::uint16_t y, std::uint16_t z) {
  return (std::uint16_t)(z ^ (x & (y ^ z)));
}

// The order of the rounds, the same both ways: five mixing rounds, a
// mash, six mixing rounds, a mash, five mixing rounds.
template <typename Mix, typename Mash>
inline void Rounds(const Mix &mix, const Mash &mash) {
#pragma GCC unroll 6
  for (int i = 0; i < 5; i++) mix();
  mash();
#pragma GCC unroll 6
  for (int i = 0; i < 6; i++) mix();
  mash();
#pragma GCC unroll 6
  for (int i = 0; i < 5; i++) mix();
}

// 16-bit words in 16-bit types: the rotations are single 16-bit rotate
// instructions and no masking sits on the serial path. K holds the 64
// expanded key words.
inline Words Encrypt(const std::uint32_t *K, Words w) {
  std::uint16_t r0 = w.r0, r1 = w.r1, r2 = w.r2, r3 = w.r3;
  const std::uint32_t *k = K;
  auto mix = [&] {
    r0 = std::rotl((std::uint16_t)(r0 + k[0] + Choose(r3, r2, r1)), 1);
    r1 = std::rotl((std::uint16_t)(r1 + k[1] + Choose(r0, r3, r2)), 2);
    r2 = std::rotl((std::uint16_t)(r2 + k[2] + Choose(r1, r0, r3)), 3);
    r3 = std::rotl((std::uint16_t)(r3 + k[3] + Choose(r2, r1, r0)), 5);
    k += 4;
  };
  auto mash = [&] {
    r0 = (std::uint16_t)(r0 + K[r3 & 63]);
    r1 = (std::uint16_t)(r1 + K[r0 & 63]);
    r2 = (std::uint16_t)(r2 + K[r1 & 63]);
    r3 = (std::uint16_t)(r3 + K[r2 & 63]);
  };
  Rounds(mix, mash);
  return Words(r0, r1, r2, r3);
}

inline Words Decrypt(const std::uint32_t *K, Words w) {
  std::uint16_t r0 = w.r0, r1 = w.r1, r2 = w.r2, r3 = w.r3;
  const std::uint32_t *k = K + 64;
  auto rmix = [&] {
    k -= 4;
    r3 = (std::uint16_t)(std::rotr(r3, 5) - k[3] - Choose(r2, r1, r0));
    r2 = (std::uint16_t)(std::rotr(r2, 3) - k[2] - Choose(r1, r0, r3));
    r1 = (std::uint16_t)(std::rotr(r1, 2) - k[1] - Choose(r0, r3, r2));
    r0 = (std::uint16_t)(std::rotr(r0, 1) - k[0] - Choose(r3, r2, r1));
  };
  auto rmash = [&] {
    r3 = (std::uint16_t)(r3 - K[r2 & 63]);
    r2 = (std::uint16_t)(r2 - K[r1 & 63]);
    r1 = (std::uint16_t)(r1 - K[r0 & 63]);
    r0 = (std::uint16_t)(r0 - K[r3 & 63]);
  };
  Rounds(rmix, rmash);
  return Words(r0, r1, r2, r3);
}

// E(next ^ chain) for CBC: the chain enters the rounds as it left them.
inline Words EncryptChained(const std::uint32_t *K, Words chain, std::uint64_t next) {
  const Words n(next);
  chain.r0 ^= n.r0;
  chain.r1 ^= n.r1;
  chain.r2 ^= n.r2;
  chain.r3 ^= n.r3;
  return Encrypt(K, chain);
}

}  // namespace rc2_internal

}  // namespace veska

#endif
