// The masked scans of the curve tables with 256-bit vectors, for processors
// with AVX2 (the portable scans, two limbs or one point a step, are in
// ecfp_comb.cpp). What may show: the table's size, never the entry taken.
#include "ec/ecfp_comb.h"

#include "support/ct.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace veska {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// Entries of L limbs: L / 4 vectors of four limbs and the L % 4 limbs left
// one at a time. Each entry's mask comes from a compare of its number with
// wanted (a vector compare, or the constant-time mask for the limbs left),
// and every entry is read in full.
template <int L>
__attribute__((target("avx2"))) void Scan(const FpLimb *entries, int count, FpLimb wanted,
                                          FpLimb *out) {
  constexpr int kQuads = L / 4, kLeft = L % 4;
  __m256i acc[kQuads];
  for (int i = 0; i < kQuads; i++) acc[i] = _mm256_setzero_si256();
  FpLimb left[kLeft > 0 ? kLeft : 1] = {};
  const __m256i want = _mm256_set1_epi64x((long long)wanted), one = _mm256_set1_epi64x(1);
  __m256i number = one;  // entries are numbered from 1
  for (int t = 0; t < count; t++) {
    const __m256i mask = _mm256_cmpeq_epi64(number, want);
    number = _mm256_add_epi64(number, one);
    const FpLimb *e = entries + (std::size_t)t * L;
    for (int i = 0; i < kQuads; i++)
      acc[i] = _mm256_or_si256(
          acc[i], _mm256_and_si256(_mm256_loadu_si256((const __m256i *)(e + 4 * i)), mask));
    if constexpr (kLeft > 0) {
      const FpLimb m = ct::EqualMask<FpLimb>((FpLimb)t + 1, wanted);
      for (int i = 0; i < kLeft; i++) left[i] |= e[4 * kQuads + i] & m;
    }
  }
  for (int i = 0; i < kQuads; i++) _mm256_storeu_si256((__m256i *)(out + 4 * i), acc[i]);
  for (int i = 0; i < kLeft; i++) out[4 * kQuads + i] = left[i];
}

}  // namespace

// The sizes FpScanAvx2Serves names: (x, y) on 3, 4 and 6 limbs, (X, Y, Z)
// on 3, 4 and 6 limbs.
bool FpScanEntriesAvx2(int limbs, const FpLimb *entries, int count, FpLimb wanted, FpLimb *out) {
  switch (limbs) {
    case 6:
      return Scan<6>(entries, count, wanted, out), true;
    case 8:
      return Scan<8>(entries, count, wanted, out), true;
    case 9:
      return Scan<9>(entries, count, wanted, out), true;
    case 12:
      return Scan<12>(entries, count, wanted, out), true;
    case 18:
      return Scan<18>(entries, count, wanted, out), true;
    default:
      return false;
  }
}

#else

bool FpScanEntriesAvx2(int, const FpLimb *, int, FpLimb, FpLimb *) { return false; }

#endif

}  // namespace veska
