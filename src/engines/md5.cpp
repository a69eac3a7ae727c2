// MD5 (RFC 1321).
#include "engines/md5.h"

#include "support/bytes.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

constexpr std::uint32_t kInit[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

inline std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The round functions are written so that everything that does not depend on
// b (the word computed by the previous step) can start early:
// F = d ^ (b & (c ^ d)); G = (b & d) + (c & ~d) (the two terms never share a
// set bit, so + equals |); H = b ^ c ^ d; I = c ^ (b | ~d).
#define MD5_F(a, b, c, d, x, s, k)                               \
  (a) += (x) + (std::uint32_t)(k) + ((d) ^ ((b) & ((c) ^ (d)))); \
  (a) = Rotl(a, s) + (b);
#define MD5_G(a, b, c, d, x, s, k)                \
  (a) += (x) + (std::uint32_t)(k) + ((c) & ~(d)); \
  (a) += (b) & (d);                               \
  (a) = Rotl(a, s) + (b);
#define MD5_H(a, b, c, d, x, s, k)                     \
  (a) += (x) + (std::uint32_t)(k) + ((b) ^ (c) ^ (d)); \
  (a) = Rotl(a, s) + (b);
#define MD5_I(a, b, c, d, x, s, k)                        \
  (a) += (x) + (std::uint32_t)(k) + ((c) ^ ((b) | ~(d))); \
  (a) = Rotl(a, s) + (b);

// Compresses nblocks consecutive 64-byte blocks starting at p. Words are
// decoded from bytes where they are used, so p may have any alignment.
void MD5Transform(std::uint32_t state[4], const unsigned char *p, unsigned int nblocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; nblocks != 0; nblocks--, p += 64) {
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
#define X(i) Load32LE(p + 4 * (i))
    MD5_F(a, b, c, d, X(0), 7, 0xd76aa478)
    MD5_F(d, a, b, c, X(1), 12, 0xe8c7b756)
    MD5_F(c, d, a, b, X(2), 17, 0x242070db)
    MD5_F(b, c, d, a, X(3), 22, 0xc1bdceee)
    MD5_F(a, b, c, d, X(4), 7, 0xf57c0faf)
    MD5_F(d, a, b, c, X(5), 12, 0x4787c62a)
    MD5_F(c, d, a, b, X(6), 17, 0xa8304613)
    MD5_F(b, c, d, a, X(7), 22, 0xfd469501)
    MD5_F(a, b, c, d, X(8), 7, 0x698098d8)
    MD5_F(d, a, b, c, X(9), 12, 0x8b44f7af)
    MD5_F(c, d, a, b, X(10), 17, 0xffff5bb1)
    MD5_F(b, c, d, a, X(11), 22, 0x895cd7be)
    MD5_F(a, b, c, d, X(12), 7, 0x6b901122)
    MD5_F(d, a, b, c, X(13), 12, 0xfd987193)
    MD5_F(c, d, a, b, X(14), 17, 0xa679438e)
    MD5_F(b, c, d, a, X(15), 22, 0x49b40821)

    MD5_G(a, b, c, d, X(1), 5, 0xf61e2562)
    MD5_G(d, a, b, c, X(6), 9, 0xc040b340)
    MD5_G(c, d, a, b, X(11), 14, 0x265e5a51)
    MD5_G(b, c, d, a, X(0), 20, 0xe9b6c7aa)
    MD5_G(a, b, c, d, X(5), 5, 0xd62f105d)
    MD5_G(d, a, b, c, X(10), 9, 0x02441453)
    MD5_G(c, d, a, b, X(15), 14, 0xd8a1e681)
    MD5_G(b, c, d, a, X(4), 20, 0xe7d3fbc8)
    MD5_G(a, b, c, d, X(9), 5, 0x21e1cde6)
    MD5_G(d, a, b, c, X(14), 9, 0xc33707d6)
    MD5_G(c, d, a, b, X(3), 14, 0xf4d50d87)
    MD5_G(b, c, d, a, X(8), 20, 0x455a14ed)
    MD5_G(a, b, c, d, X(13), 5, 0xa9e3e905)
    MD5_G(d, a, b, c, X(2), 9, 0xfcefa3f8)
    MD5_G(c, d, a, b, X(7), 14, 0x676f02d9)
    MD5_G(b, c, d, a, X(12), 20, 0x8d2a4c8a)

    MD5_H(a, b, c, d, X(5), 4, 0xfffa3942)
    MD5_H(d, a, b, c, X(8), 11, 0x8771f681)
    MD5_H(c, d, a, b, X(11), 16, 0x6d9d6122)
    MD5_H(b, c, d, a, X(14), 23, 0xfde5380c)
    MD5_H(a, b, c, d, X(1), 4, 0xa4beea44)
    MD5_H(d, a, b, c, X(4), 11, 0x4bdecfa9)
    MD5_H(c, d, a, b, X(7), 16, 0xf6bb4b60)
    MD5_H(b, c, d, a, X(10), 23, 0xbebfbc70)
    MD5_H(a, b, c, d, X(13), 4, 0x289b7ec6)
    MD5_H(d, a, b, c, X(0), 11, 0xeaa127fa)
    MD5_H(c, d, a, b, X(3), 16, 0xd4ef3085)
    MD5_H(b, c, d, a, X(6), 23, 0x04881d05)
    MD5_H(a, b, c, d, X(9), 4, 0xd9d4d039)
    MD5_H(d, a, b, c, X(12), 11, 0xe6db99e5)
    MD5_H(c, d, a, b, X(15), 16, 0x1fa27cf8)
    MD5_H(b, c, d, a, X(2), 23, 0xc4ac5665)

    MD5_I(a, b, c, d, X(0), 6, 0xf4292244)
    MD5_I(d, a, b, c, X(7), 10, 0x432aff97)
    MD5_I(c, d, a, b, X(14), 15, 0xab9423a7)
    MD5_I(b, c, d, a, X(5), 21, 0xfc93a039)
    MD5_I(a, b, c, d, X(12), 6, 0x655b59c3)
    MD5_I(d, a, b, c, X(3), 10, 0x8f0ccc92)
    MD5_I(c, d, a, b, X(10), 15, 0xffeff47d)
    MD5_I(b, c, d, a, X(1), 21, 0x85845dd1)
    MD5_I(a, b, c, d, X(8), 6, 0x6fa87e4f)
    MD5_I(d, a, b, c, X(15), 10, 0xfe2ce6e0)
    MD5_I(c, d, a, b, X(6), 15, 0xa3014314)
    MD5_I(b, c, d, a, X(13), 21, 0x4e0811a1)
    MD5_I(a, b, c, d, X(4), 6, 0xf7537e82)
    MD5_I(d, a, b, c, X(11), 10, 0xbd3af235)
    MD5_I(c, d, a, b, X(2), 15, 0x2ad7d2bb)
    MD5_I(b, c, d, a, X(9), 21, 0xeb86d391)
#undef X
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

void A_MD5Init(A_MD5_CTX *ctx) {
  for (int i = 0; i < 4; i++) ctx->state[i] = kInit[i];
  ctx->count[0] = 0;
  ctx->count[1] = 0;
}

void A_MD5Update(A_MD5_CTX *ctx, const unsigned char *data, unsigned int len) {
  if (len == 0) return;
  unsigned int index = (ctx->count[0] >> 3) & 63;
  // 64-bit bit count: 8 * len may carry out of the low word, and len's top
  // three bits go straight to the high word.
  std::uint32_t low = ctx->count[0] + ((std::uint32_t)len << 3);
  if (low < ctx->count[0]) ctx->count[1]++;
  ctx->count[0] = low;
  ctx->count[1] += (std::uint32_t)len >> 29;

  unsigned int room = 64 - index;
  if (len < room) {
    T_memcpy(ctx->buffer + index, data, len);
    return;
  }
  unsigned int used = 0;
  if (index != 0) {
    T_memcpy(ctx->buffer + index, data, room);
    MD5Transform(ctx->state, ctx->buffer, 1);
    used = room;
  }
  unsigned int whole = (len - used) / 64;
  MD5Transform(ctx->state, data + used, whole);
  used += whole * 64;
  // The tail starts the buffer; an empty tail is still copied (a copy of
  // zero bytes), as the call always made it.
  T_memcpy(ctx->buffer, data + used, len - used);
}

void A_MD5Final(A_MD5_CTX *ctx, unsigned char digest[16]) {
  // The padding, 0x80, zeros up to 56 mod 64, then the bit count
  // little-endian, built in pad (at most 64 + 8 bytes) and absorbed as an
  // Update of it would: its first 64 - index bytes complete the buffer's
  // block, a second block (index >= 56) is compressed from pad itself, and
  // the empty tail is copied. The marker is stored as a word, so the
  // compression's load of the first word comes from one store.
  const unsigned int index = (ctx->count[0] >> 3) & 63;
  const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
  unsigned char pad[72];
  T_memset(pad, 0, sizeof pad);
  Store32LE(pad, 0x80);
  Store32LE(pad + padLen, ctx->count[0]);
  Store32LE(pad + padLen + 4, ctx->count[1]);
  const unsigned int room = 64 - index;
  if (index != 0) T_memcpy(ctx->buffer + index, pad, room);
  // The last two calls touch nothing the compressions read: made before
  // them, nothing is left after the compressions for the next message's
  // work to wait behind.
  T_memcpy(ctx->buffer, pad + padLen + 8, 0);
  T_memset(ctx->block, 0, sizeof ctx->block);
  if (index == 0) {
    MD5Transform(ctx->state, pad, 1);
  } else {
    MD5Transform(ctx->state, ctx->buffer, 1);
    if (index >= 56) MD5Transform(ctx->state, pad + room, 1);
  }
  for (int i = 0; i < 4; i++) Store32LE(digest + 4 * i, ctx->state[i]);
  A_MD5Init(ctx);
}

}  // namespace veska
