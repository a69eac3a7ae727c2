// SHA-1 (FIPS 180-1), with a portable compression and one that uses the x86
// SHA instructions, chosen per context at Init.
#include "engines/sha1.h"

#include "core/cpu.h"
#include "engines/status.h"
#include "veska/t_routines.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESKA_SHA1_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                    0xC3D2E1F0u};

inline std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

}  // namespace

// One step: e takes the new word, b is rotated; the caller renames the five
// variables from step to step instead of moving them. Steps 16..79 first
// extend the schedule: W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]),
// kept in a rolling window of sixteen words (W[t] in slot t mod 16).
#define SHA_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA_F2(b, c, d) ((b) ^ (c) ^ (d))
// Majority; the two terms have no common set bit, so + equals |.
#define SHA_F3(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))
#define SHA_W(t) w[(t) & 15]
#define SHA_EXPAND(t) \
  (SHA_W(t) = Rotl(SHA_W((t) - 3) ^ SHA_W((t) - 8) ^ SHA_W((t) - 14) ^ SHA_W(t), 1))
#define SHA_WORD(t) ((t) < 16 ? SHA_W(t) : SHA_EXPAND(t))
#define SHA_STEP(f, k, a, b, c, d, e, t)                              \
  e += Rotl(a, 5) + f(b, c, d) + (std::uint32_t)(k) + SHA_WORD(t); \
  b = Rotl(b, 30);
#define SHA_FIVE(f, k, t)                 \
  SHA_STEP(f, k, a, b, c, d, e, (t))      \
  SHA_STEP(f, k, e, a, b, c, d, (t) + 1)  \
  SHA_STEP(f, k, d, e, a, b, c, (t) + 2)  \
  SHA_STEP(f, k, c, d, e, a, b, (t) + 3)  \
  SHA_STEP(f, k, b, c, d, e, a, (t) + 4)
#define SHA_TWENTY(f, k, t)  \
  SHA_FIVE(f, k, (t))        \
  SHA_FIVE(f, k, (t) + 5)    \
  SHA_FIVE(f, k, (t) + 10)   \
  SHA_FIVE(f, k, (t) + 15)

// The schedule's first sixteen words hold the rolling window; the rest stay
// untouched.
void SHATransform(std::uint32_t state[5], const unsigned char *data, unsigned int nblocks,
                  std::uint32_t *__restrict w) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (; nblocks != 0; nblocks--, data += 64) {
    UINT4FromBigEndian(w, 16, data);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
    SHA_TWENTY(SHA_F1, 0x5A827999, 0)
    SHA_TWENTY(SHA_F2, 0x6ED9EBA1, 20)
    SHA_TWENTY(SHA_F3, 0x8F1BBCDC, 40)
    SHA_TWENTY(SHA_F2, 0xCA62C1D6, 60)
    a += a0;
    b += b0;
    c += c0;
    d += d0;
    e += e0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
  state[4] = e;
}

#ifdef VESKA_SHA1_X86

#define SHA_NI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// The SHA instructions keep A..D in one register (A in the top lane), E in
// the top lane of another, and the message words W[4i..4i+3] of round group
// i in one register each, W[4i] in the top lane.
SHA_NI_TARGET void SHATransformNI(std::uint32_t state[5], const unsigned char *data,
                                  unsigned int nblocks, std::uint32_t schedule[80]) {
  (void)schedule;  // the schedule lives in four registers
  // Byte reversal of the whole register: big-endian words, W0 on top.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // One 16-byte load and store for A..D (so a call right after the last one
  // gets its state by store forwarding), reversed into A-on-top order.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)(const void *)state), 0x1B);
  __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);

  for (; nblocks != 0; nblocks--, data += 64) {
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)data), mask);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)(data + 16)), mask);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)(data + 32)), mask);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)(data + 48)), mask);
    __m128i e;

// Next message group from the four before it: W[t-16] ^ W[t-14] (msg1),
// ^ W[t-8], then W[t-3] and the rotation (msg2).
#define NI_SCHED(a, b, c, d) a = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(a, b), c), d)
// Four rounds with e, then the message group after next's and e for the
// next group: its E is this group's starting A rotated by 30 (nexte). The
// round instructions form the one dependency chain that sets the speed (20
// a block); the schedule work is placed after each of them in program order
// so that it never takes the SHA unit ahead of one.
#define NI_ROUNDS(f) \
  old = abcd;        \
  abcd = _mm_sha1rnds4_epu32(abcd, e, f);
#define NI_GROUP(f, next) \
  NI_ROUNDS(f)            \
  e = _mm_sha1nexte_epu32(old, next);
#define NI_GROUP_SCHED(f, a, b, c, d) \
  NI_ROUNDS(f)                        \
  NI_SCHED(a, b, c, d);               \
  e = _mm_sha1nexte_epu32(old, a);

    __m128i old;
    e = _mm_add_epi32(e0, m0);
    NI_GROUP(0, m1)                               // rounds 0-3
    NI_GROUP(0, m2)
    NI_GROUP(0, m3)
    NI_GROUP_SCHED(0, m0, m1, m2, m3)             // rounds 12-15, W16..W19 for the next
    NI_GROUP_SCHED(0, m1, m2, m3, m0)
    NI_GROUP_SCHED(1, m2, m3, m0, m1)             // rounds 20-23
    NI_GROUP_SCHED(1, m3, m0, m1, m2)
    NI_GROUP_SCHED(1, m0, m1, m2, m3)
    NI_GROUP_SCHED(1, m1, m2, m3, m0)
    NI_GROUP_SCHED(1, m2, m3, m0, m1)
    NI_GROUP_SCHED(2, m3, m0, m1, m2)             // rounds 40-43
    NI_GROUP_SCHED(2, m0, m1, m2, m3)
    NI_GROUP_SCHED(2, m1, m2, m3, m0)
    NI_GROUP_SCHED(2, m2, m3, m0, m1)
    NI_GROUP_SCHED(2, m3, m0, m1, m2)
    NI_GROUP_SCHED(3, m0, m1, m2, m3)             // rounds 60-63
    NI_GROUP_SCHED(3, m1, m2, m3, m0)
    NI_GROUP_SCHED(3, m2, m3, m0, m1)
    NI_GROUP_SCHED(3, m3, m0, m1, m2)             // rounds 72-75, W76..W79 for the next
    // Rounds 76-79. Their left-over E is the final E plus the saved one:
    // the next block's E, feed-forward included.
    NI_GROUP(3, eSave)
#undef NI_GROUP_SCHED
#undef NI_ROUNDS
#undef NI_GROUP
#undef NI_SCHED
    e0 = e;
    abcd = _mm_add_epi32(abcd, abcdSave);
  }

  _mm_storeu_si128((__m128i *)(void *)state, _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = (std::uint32_t)_mm_extract_epi32(e0, 3);
}

}  // namespace

A_SHA_TRANSFORM A_SHAAcceleratedTransform(void) {
  return VK_CpuHasSha() ? SHATransformNI : nullptr;
}

#else

A_SHA_TRANSFORM A_SHAAcceleratedTransform(void) { return nullptr; }

#endif

A_SHA_TRANSFORM A_SHADefaultTransform(void) {
  A_SHA_TRANSFORM fast = A_SHAAcceleratedTransform();
  return fast != nullptr ? fast : SHATransform;
}

void A_SHAInitCommon(A_SHA_CTX *ctx) {
  ctx->countHigh = 0;
  ctx->countLow = 0;
  ctx->transform = A_SHADefaultTransform();
  for (int i = 0; i < 5; i++) ctx->state[i] = kInit[i];
}

void A_SHAInit(A_SHA_CTX *ctx) { A_SHAInitCommon(ctx); }

void A_SHAUpdateCommon(A_SHA_CTX *ctx, const unsigned char *data, unsigned int len,
                       A_SHA_TRANSFORM transform) {
  unsigned int pos = ctx->countLow & 63;
  std::uint32_t low = ctx->countLow + len;
  if (low < ctx->countLow) ctx->countHigh++;
  ctx->countLow = low;

  // A fill of zero means whatever the buffer holds is already consumed.
  if (pos != 0) {
    if (len < 64 - pos) {
      T_memcpy(ctx->buffer + pos, data, len);
      return;
    }
    unsigned int room = 64 - pos;
    T_memcpy(ctx->buffer + pos, data, room);
    transform(ctx->state, ctx->buffer, 1, ctx->schedule);
    data += room;
    len -= room;
  }
  if (len >= 64) {
    transform(ctx->state, data, len / 64, ctx->schedule);
    data += len & ~63u;
    len &= 63;
  }
  // Either pos was zero or a block was just completed: the tail starts the
  // buffer.
  T_memcpy(ctx->buffer, data, len);
}

void A_SHAUpdate(A_SHA_CTX *ctx, const unsigned char *data, unsigned int len) {
  A_SHAUpdateCommon(ctx, data, len, ctx->transform);
}

void A_SHAFinalCommon(A_SHA_CTX *ctx, unsigned char digest[20], A_SHA_TRANSFORM transform) {
  // The padding: 0x80, zeros up to 56 mod 64, the message length in bits
  // (from the byte count) big-endian. It is completed in the buffer, which
  // gives the blocks absorbing it would: one more block when the fill is
  // below 56, two otherwise.
  const unsigned int rem = ctx->countLow & 63;
  const std::uint32_t bits[2] = {(ctx->countHigh << 3) | (ctx->countLow >> 29),
                                 ctx->countLow << 3};
  ctx->buffer[rem] = 0x80;
  if (rem >= 56) {
    T_memset(ctx->buffer + rem + 1, 0, 63 - rem);
    transform(ctx->state, ctx->buffer, 1, ctx->schedule);
    T_memset(ctx->buffer, 0, 56);
  } else {
    T_memset(ctx->buffer + rem + 1, 0, 55 - rem);
  }
  UINT4ToBigEndian(ctx->buffer + 56, bits, 2);
  transform(ctx->state, ctx->buffer, 1, ctx->schedule);
  UINT4ToBigEndian(digest, ctx->state, 5);

  A_SHAInitCommon(ctx);
  T_memset(ctx->schedule, 0, sizeof ctx->schedule);
}

void A_SHAFinal(A_SHA_CTX *ctx, unsigned char digest[20]) {
  A_SHAFinalCommon(ctx, digest, ctx->transform);
}
