// Residues of secret values modulo small public moduli, by multiply and
// shift (Barrett) in place of a division instruction, whose time follows
// its operands on x86. Nothing here branches on or indexes by a value; the
// modulus and the lengths are public.
#ifndef VESKA_CMP_CMP_SMALL_MOD_H
#define VESKA_CMP_CMP_SMALL_MOD_H

#include <cstdint>

#include "cmp/cmp.h"
#include "support/ct.h"

namespace veska {

// An odd modulus p, 3 <= p < 2^16, with mu = floor(2^64 / p) (p odd does
// not divide 2^64, so that is floor((2^64 - 1) / p)) and c[k] = 2^(32 (k +
// 1)) mod p for the residues of four words at a time.
struct SmallModulus {
  uint32_t p;
  uint64_t mu;
  uint32_t c[4];
};

// t mod p for any 64-bit t. mu = (2^64 - e) / p with 0 < e < p, so
// t mu / 2^64 > t / p - 1: the quotient estimate is floor(t / p) or one
// less, and t - q p is below 2p, which one masked subtraction brings below p.
inline uint32_t ReduceSmall(const SmallModulus &m, uint64_t t) {
  const uint64_t q = (uint64_t)(((unsigned __int128)t * m.mu) >> 64);
  const uint64_t r = t - q * m.p;
  return (uint32_t)(r - (m.p & ~ct::LessMask<uint64_t>(r, m.p)));
}

// One division of public values, then the powers by products.
inline SmallModulus SmallModulusOf(uint32_t p) {
  SmallModulus m = {p, ~(uint64_t)0 / p, {}};
  m.c[0] = ReduceSmall(m, (uint64_t)1 << 32);
  for (int k = 1; k < 4; ++k) m.c[k] = ReduceSmall(m, (uint64_t)m.c[k - 1] * m.c[0]);
  return m;
}

// a b mod p for a, b below p.
inline uint32_t MulSmall(const SmallModulus &m, uint32_t a, uint32_t b) {
  return ReduceSmall(m, (uint64_t)a * b);
}

// The value of the len words v (least significant first) mod p: Horner's
// rule four words at a time, r 2^128 + w3 2^96 + w2 2^64 + w1 2^32 + w0
// with the powers taken mod p first, a sum below 3 2^48 + 2^33 < 2^64
// (every factor below 2^16, every word below 2^32) for one reduction. The
// four products are independent, so the chain from word to word is short.
inline uint32_t ResidueSmall(const SmallModulus &m, const CMPWord *v, int len) {
  uint32_t r = 0;
  int i = len;
  // The words above a multiple of four, one at a time.
  for (; i % 4 != 0; --i) r = ReduceSmall(m, ((uint64_t)r << 32) | v[i - 1]);
  for (; i > 0; i -= 4)
    r = ReduceSmall(m, (uint64_t)r * m.c[3] + (uint64_t)v[i - 1] * m.c[2] +
                           (uint64_t)v[i - 2] * m.c[1] + (uint64_t)v[i - 3] * m.c[0] + v[i - 4]);
  return r;
}

// a^(p - 2) mod p: a^-1 for a prime p and a not 0 mod p, 0 for a = 0. The
// exponent is public, so its bits may steer the ladder.
inline uint32_t InverseSmall(const SmallModulus &m, uint32_t a) {
  const uint32_t e = m.p - 2;
  uint32_t r = 1;
  for (int i = 31 - __builtin_clz(e); i >= 0; --i) {
    r = MulSmall(m, r, r);
    if ((e >> i) & 1) r = MulSmall(m, r, a);
  }
  return r;
}

}  // namespace veska

#endif
