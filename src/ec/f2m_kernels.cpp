// Portable fixed-size binary-field kernels: the 64x64 carry-less product by
// integer products with holes and the square by bit spreading, under the shared
// Karatsuba, fold and inversion templates.
#include "ec/f2m_kernels.h"

namespace veska {

namespace {

using f2mk::Limb;

// Bit j of the low 32 bits of x moved to bit 2j.
inline Limb Spread32(Limb x) {
  x &= 0xFFFFFFFFull;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

// The low 64 bits of the carry-less product by integer products with holes:
// each operand split into four combs of every fourth bit, so a column of
// one integer product sums at most 15 ones below bit 64 (16 only at bit 60,
// whose carry leaves the word) and its own bit is the column's parity.
inline Limb MulLow(Limb x, Limb y) {
  const Limb m0 = 0x1111111111111111ull, m1 = m0 << 1, m2 = m0 << 2, m3 = m0 << 3;
  const Limb x0 = x & m0, x1 = x & m1, x2 = x & m2, x3 = x & m3;
  const Limb y0 = y & m0, y1 = y & m1, y2 = y & m2, y3 = y & m3;
  Limb z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
  Limb z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
  Limb z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
  Limb z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
  return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

inline Limb Reverse(Limb x) {
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(x);
}

struct Portable {
  static constexpr bool kWhole = false;
  // No table indexed by the operands (they may be secret): the high half is
  // the low half of the product of the bit-reversed operands, reversed and
  // shifted by one.
  static inline void Mul(Limb a, Limb b, Limb *lo, Limb *hi) {
    *lo = MulLow(a, b);
    *hi = Reverse(MulLow(Reverse(a), Reverse(b))) >> 1;
  }
  static inline void Sqr(Limb a, Limb *lo, Limb *hi) {
    *lo = Spread32(a);
    *hi = Spread32(a >> 32);
  }
};

}  // namespace

const F2mFixedOps *F2mPortableOps(int m, int k3, int k2, int k1) {
  return f2mk::Find<Portable>(m, k3, k2, k1);
}

void F2mMulLimbsPortable(const std::uint64_t *a, const std::uint64_t *b, unsigned int n,
                         std::uint64_t *z) {
  f2mk::MulLimbs<Portable>(a, b, n, z);
}

}  // namespace veska
