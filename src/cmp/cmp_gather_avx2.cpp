// The constant-time gather of the fixed-window table with 256-bit vectors,
// for processors with AVX2 (the portable one, two limbs a step, is in
// cmp_exp.cpp).
#include "cmp/cmp_mont64.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace veska {

namespace cmpm {

#if defined(__x86_64__) && defined(__GNUC__)

// Four entries a step: each lane's mask is all ones where its entry is the
// index (a vector compare, no branch), every column read in full, so
// neither branches nor addresses depend on index.
__attribute__((target("avx2"))) void GatherColumnsAvx2(Limb *__restrict out,
                                                       const Limb *__restrict columns, int entries,
                                                       unsigned int index, int m) {
  __m256i masks[kMaxGatherEntries / 4];
  const int quads = entries / 4;
  const __m256i wanted = _mm256_set1_epi64x((long long)index);
  for (int k = 0; k < quads; ++k) {
    const __m256i lanes = _mm256_set_epi64x(4 * k + 3, 4 * k + 2, 4 * k + 1, 4 * k);
    masks[k] = _mm256_cmpeq_epi64(lanes, wanted);
  }
  for (int t = 0; t < m; ++t) {
    const __m256i *column = (const __m256i *)(columns + t * entries);
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    int k = 0;
    for (; k + 2 <= quads; k += 2) {
      acc0 = _mm256_or_si256(acc0, _mm256_and_si256(_mm256_loadu_si256(column + k), masks[k]));
      acc1 =
          _mm256_or_si256(acc1, _mm256_and_si256(_mm256_loadu_si256(column + k + 1), masks[k + 1]));
    }
    if (k < quads)
      acc0 = _mm256_or_si256(acc0, _mm256_and_si256(_mm256_loadu_si256(column + k), masks[k]));
    acc0 = _mm256_or_si256(acc0, acc1);
    const __m128i half =
        _mm_or_si128(_mm256_castsi256_si128(acc0), _mm256_extracti128_si256(acc0, 1));
    out[t] = (Limb)_mm_cvtsi128_si64(half) | (Limb)_mm_extract_epi64(half, 1);
  }
}

#else

void GatherColumnsAvx2(Limb *, const Limb *, int, unsigned int, int) {}

#endif

}  // namespace cmpm

}  // namespace veska
