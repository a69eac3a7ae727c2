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

// An odd modulus p, 3 <= p < 2^32, with mu = floor(2^64 / p) (p odd does
// not divide 2^64, so that is floor((2^64 - 1) / p)).
struct SmallModulus {
  uint32_t p;
  uint64_t mu;
};

// One division of public values.
inline SmallModulus SmallModulusOf(uint32_t p) { return {p, ~(uint64_t)0 / p}; }

// t mod p for any 64-bit t. mu = (2^64 - e) / p with 0 < e < p, so
// t mu / 2^64 > t / p - 1: the quotient estimate is floor(t / p) or one
// less, and t - q p is below 2p, which one masked subtraction brings below p.
inline uint32_t ReduceSmall(const SmallModulus &m, uint64_t t) {
  const uint64_t q = (uint64_t)(((unsigned __int128)t * m.mu) >> 64);
  const uint64_t r = t - q * m.p;
  return (uint32_t)(r - (m.p & ~ct::LessMask<uint64_t>(r, m.p)));
}

// a b mod p for a, b below p.
inline uint32_t MulSmall(const SmallModulus &m, uint32_t a, uint32_t b) {
  return ReduceSmall(m, (uint64_t)a * b);
}

// The value of the len words v (least significant first) mod p: Horner's
// rule a word at a time, r 2^32 + w < 2^64 as r < p < 2^32.
inline uint32_t ResidueSmall(const SmallModulus &m, const CMPWord *v, int len) {
  uint32_t r = 0;
  for (int i = len - 1; i >= 0; --i) r = ReduceSmall(m, ((uint64_t)r << 32) | v[i]);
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
