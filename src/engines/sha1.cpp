// SHA-1 (FIPS 180-1): the portable compression and the message steps. The
// context chooses its compression at Init (sha1_x86.cpp holds the one with
// the x86 SHA instructions) and keeps it from message to message.
#include "engines/sha1.h"

#include "engines/status.h"
#include "support/bytes.h"
#include "support/cpu.h"
#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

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
#define SHA_W(t) w[(t)&15]
#define SHA_EXPAND(t) (SHA_W(t) = Rotl(SHA_W((t)-3) ^ SHA_W((t)-8) ^ SHA_W((t)-14) ^ SHA_W(t), 1))
#define SHA_WORD(t) ((t) < 16 ? SHA_W(t) : SHA_EXPAND(t))
#define SHA_STEP(f, k, a, b, c, d, e, t)                             \
  (e) += Rotl(a, 5) + f(b, c, d) + (std::uint32_t)(k) + SHA_WORD(t); \
  (b) = Rotl(b, 30);
#define SHA_FIVE(f, k, t)                \
  SHA_STEP(f, k, a, b, c, d, e, (t))     \
  SHA_STEP(f, k, e, a, b, c, d, (t) + 1) \
  SHA_STEP(f, k, d, e, a, b, c, (t) + 2) \
  SHA_STEP(f, k, c, d, e, a, b, (t) + 3) \
  SHA_STEP(f, k, b, c, d, e, a, (t) + 4)
#define SHA_TWENTY(f, k, t) \
  SHA_FIVE(f, k, (t))       \
  SHA_FIVE(f, k, (t) + 5)   \
  SHA_FIVE(f, k, (t) + 10)  \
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

void SHAGCompress(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                  unsigned char result[20]) {
  unsigned char block[64];
  std::uint32_t state[5], schedule[80];
  if (cLen != 0) T_memcpy(block, c, cLen);
  if (cLen < 64) T_memset(block + cLen, 0, 64 - cLen);
  for (int i = 0; i < 5; ++i) state[i] = Load32BE(t + 4 * i);
  SHATransform(state, block, 1, schedule);
  UINT4ToBigEndian(result, state, 5);
  VK_Wipe(block, sizeof block);
  // The compression keeps its message words in the first sixteen.
  VK_Wipe(schedule, 16 * sizeof schedule[0]);
  VK_Wipe(state, sizeof state);
}

A_SHA_GCOMPRESS A_SHAGCompressFor(const CpuFeatures &features) {
  const A_SHA_GCOMPRESS fast = A_SHAAcceleratedGCompress(features);
  return fast != nullptr ? fast : SHAGCompress;
}

void A_SHAInitCommon(A_SHA_CTX *ctx) {
  ctx->countHigh = 0;
  ctx->countLow = 0;
  // One copy (a 16-byte store and a 4-byte one), so the compression's
  // 16-byte load of A..D is served by store forwarding.
  __builtin_memcpy(ctx->state, kInit, sizeof kInit);
}

void A_SHAInitWith(A_SHA_CTX *ctx, const CpuFeatures &features) {
  A_SHAInitCommon(ctx);
  ctx->transform = A_SHATransformFor(features);
}

void A_SHAInit(A_SHA_CTX *ctx) { A_SHAInitWith(ctx, CpuFeaturesOfProcessor()); }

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
  // buffer (an empty tail is still copied, as the call always made it).
  T_memcpy(ctx->buffer, data, len);
}

void A_SHAUpdate(A_SHA_CTX *ctx, const unsigned char *data, unsigned int len) {
  A_SHAUpdateCommon(ctx, data, len, ctx->transform);
}

void A_SHAFinalCommon(A_SHA_CTX *ctx, unsigned char digest[20], A_SHA_TRANSFORM transform) {
  // The padding: 0x80, zeros up to 56 mod 64, the message length in bits
  // (from the byte count) big-endian: one more block when the fill is below
  // 56, two otherwise.
  const unsigned int rem = ctx->countLow & 63;
  const std::uint32_t bits[2] = {(ctx->countHigh << 3) | (ctx->countLow >> 29), ctx->countLow << 3};
  if (A_SHA_FINISH finish = A_SHAAcceleratedFinish(transform)) {
    // Builds the blocks in registers and makes the clears before its
    // compressions, so that nothing is left after them for the next
    // message's work to wait behind.
    finish(ctx, digest);
    A_SHAInitCommon(ctx);
    return;
  }
  // Completed in the buffer, which gives the blocks absorbing it would.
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

void A_SHAFinalClears(A_SHA_CTX *ctx) {
  const unsigned int rem = ctx->countLow & 63;
  if (rem >= 56) {
    T_memset(ctx->buffer + rem + 1, 0, 63 - rem);
    T_memset(ctx->buffer, 0, 56);
  } else {
    T_memset(ctx->buffer + rem + 1, 0, 55 - rem);
  }
  T_memset(ctx->schedule, 0, sizeof ctx->schedule);
}

void A_SHAFinal(A_SHA_CTX *ctx, unsigned char digest[20]) {
  A_SHAFinalCommon(ctx, digest, ctx->transform);
}

}  // namespace veska
