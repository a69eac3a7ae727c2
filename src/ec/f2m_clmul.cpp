// Binary-field kernels with PCLMULQDQ: the 64x64 carry-less product and the
// square in one instruction each, under the shared Karatsuba, fold and
// inversion templates. Compiled with the instruction enabled; the field
// context installs these slots only when the processor reports it.
#include "ec/f2m_kernels.h"

#if defined(__x86_64__) && defined(__PCLMUL__)
#include <immintrin.h>

namespace veska {

namespace {

using f2mk::Limb;

typedef __m128i V;

inline V Load2(const Limb *a) { return _mm_loadu_si128(reinterpret_cast<const V *>(a)); }
inline V Load1(const Limb *a) { return _mm_cvtsi64_si128((long long)a[0]); }
inline void Store2(Limb *z, V v) { _mm_storeu_si128(reinterpret_cast<V *>(z), v); }
inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }

// 128 x 128 bits: the four 64-bit products, halves kept in lo and hi.
inline void Mul128(V a, V b, V *lo, V *hi) {
  V l = _mm_clmulepi64_si128(a, b, 0x00), h = _mm_clmulepi64_si128(a, b, 0x11);
  V m = Xor(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10));
  *lo = Xor(l, _mm_slli_si128(m, 8));
  *hi = Xor(h, _mm_srli_si128(m, 8));
}

// z[0..4) = a (low 128 bits) b + ... for 256 x 256 bits by Karatsuba over
// 128-bit halves: three 128-bit products.
inline void Mul256(V a0, V a1, V b0, V b1, V *z) {
  V l0, l1, h0, h1, m0, m1;
  Mul128(a0, b0, &l0, &l1);
  Mul128(a1, b1, &h0, &h1);
  Mul128(Xor(a0, a1), Xor(b0, b1), &m0, &m1);
  m0 = Xor(m0, Xor(l0, h0));
  m1 = Xor(m1, Xor(l1, h1));
  z[0] = l0;
  z[1] = Xor(l1, m0);
  z[2] = Xor(h0, m1);
  z[3] = h1;
}

struct Clmul {
  static inline void Mul(Limb a, Limb b, Limb *lo, Limb *hi) {
    V p = _mm_clmulepi64_si128(_mm_cvtsi64_si128((long long)a), _mm_cvtsi64_si128((long long)b),
                               0x00);
    *lo = (Limb)_mm_cvtsi128_si64(p);
    *hi = (Limb)_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p));
  }
  static inline void Sqr(Limb a, Limb *lo, Limb *hi) { Mul(a, a, lo, hi); }

  // Whole elements of 3, 4 and 5 limbs stay in vector registers; the
  // others take the shared Karatsuba over Mul.
  static constexpr bool kWhole = true;

  template <int N>
  static inline void MulWhole(const Limb *a, const Limb *b, Limb *z) {
    if constexpr (N == 3 || N == 5) {
      // The low 2 or 4 limbs, then the top limb's products with the rest.
      constexpr int T = N - 1;
      V low[4];
      if constexpr (N == 3) {
        Mul128(Load2(a), Load2(b), &low[0], &low[1]);
      } else {
        Mul256(Load2(a), Load2(a + 2), Load2(b), Load2(b + 2), low);
      }
      const V at = Load1(a + T), bt = Load1(b + T);
      V zz[N];
      for (int i = 0; i < T; i++) zz[i] = low[i];
      zz[T] = _mm_clmulepi64_si128(at, bt, 0x00);  // limbs 2T, 2T + 1
      // Limbs T + j: a_T b_j + b_T a_j.
      for (int j = 0; j < T; j += 2) {
        const V aj = Load2(a + j), bj = Load2(b + j);
        V even = Xor(_mm_clmulepi64_si128(at, bj, 0x00), _mm_clmulepi64_si128(bt, aj, 0x00));
        V odd = Xor(_mm_clmulepi64_si128(at, bj, 0x10), _mm_clmulepi64_si128(bt, aj, 0x10));
        // even at limb T + j, odd at limb T + j + 1 (T even).
        const int w = (T + j) / 2;
        zz[w] = Xor(zz[w], Xor(even, _mm_slli_si128(odd, 8)));
        zz[w + 1] = Xor(zz[w + 1], _mm_srli_si128(odd, 8));
      }
      for (int i = 0; i < N; i++) Store2(z + 2 * i, zz[i]);
    } else if constexpr (N == 4) {
      V zz[4];
      Mul256(Load2(a), Load2(a + 2), Load2(b), Load2(b + 2), zz);
      for (int i = 0; i < 4; i++) Store2(z + 2 * i, zz[i]);
    } else {
      f2mk::Product<Clmul, N>::Run(a, b, z);
    }
  }

  template <int N>
  static inline void SqrWhole(const Limb *a, Limb *z) {
    for (int i = 0; i + 1 < N; i += 2) {
      const V x = Load2(a + i);
      Store2(z + 2 * i, _mm_clmulepi64_si128(x, x, 0x00));
      Store2(z + 2 * i + 2, _mm_clmulepi64_si128(x, x, 0x11));
    }
    if constexpr (N % 2 == 1) {
      const V x = Load1(a + N - 1);
      Store2(z + 2 * N - 2, _mm_clmulepi64_si128(x, x, 0x00));
    }
  }
};

}  // namespace

const F2mFixedOps *F2mClmulOps(int m, int k3, int k2, int k1) {
  return f2mk::Find<Clmul>(m, k3, k2, k1);
}

void F2mMulLimbsClmul(const std::uint64_t *a, const std::uint64_t *b, unsigned int n,
                      std::uint64_t *z) {
  f2mk::MulLimbs<Clmul>(a, b, n, z);
}

}  // namespace veska

#else

namespace veska {

const F2mFixedOps *F2mClmulOps(int, int, int, int) { return nullptr; }

void F2mMulLimbsClmul(const std::uint64_t *, const std::uint64_t *, unsigned int, std::uint64_t *) {
}

}  // namespace veska

#endif
