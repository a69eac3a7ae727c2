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

struct Clmul {
  static inline void Mul(Limb a, Limb b, Limb *lo, Limb *hi) {
    __m128i p = _mm_clmulepi64_si128(_mm_cvtsi64_si128((long long)a),
                                     _mm_cvtsi64_si128((long long)b), 0x00);
    *lo = (Limb)_mm_cvtsi128_si64(p);
    *hi = (Limb)_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p));
  }
  static inline void Sqr(Limb a, Limb *lo, Limb *hi) { Mul(a, a, lo, hi); }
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
