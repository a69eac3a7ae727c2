// Portable fixed-size binary-field kernels: the 64x64 carry-less product by
// 4-bit windows and the square by bit spreading, under the shared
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

struct Portable {
  // Multiples of the low 61 bits of a fit 64 bits for 3-bit multipliers;
  // the top three bits of a are added with masks, not branches.
  static inline void Mul(Limb a, Limb b, Limb *lo, Limb *hi) {
    const Limb a1 = a & 0x1FFFFFFFFFFFFFFFull;
    Limb tab[16];
    tab[0] = 0;
    tab[1] = a1;
    for (int i = 2; i < 16; i += 2) {
      tab[i] = tab[i / 2] << 1;
      tab[i + 1] = tab[i] ^ a1;
    }
    Limb l = tab[b & 15], h = 0;
    for (int i = 4; i < 64; i += 4) {
      Limb s = tab[(b >> i) & 15];
      l ^= s << i;
      h ^= s >> (64 - i);
    }
    for (int t = 61; t < 64; t++) {
      Limb mask = 0 - ((a >> t) & 1);
      l ^= (b << t) & mask;
      h ^= (b >> (64 - t)) & mask;
    }
    *lo = l;
    *hi = h;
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
