// RC4.
#include "engines/rc4.h"

#include "support/bytes.h"
#include "support/memory.h"

namespace veska {

AlgaeStatus A_RC4Init(A_RC4_CTX *ctx, const ITEM *key) {
  // Length 0 would divide by zero below; the cipher method refuses the same
  // lengths before it gets here.
  if (key->len < 1 || key->len > 256) {
    VK_Wipe(ctx, sizeof *ctx);
    return ALG_ERR_KEY_LEN;
  }
  unsigned char *S = ctx->S;
  for (unsigned int k = 0; k < 256; k++) S[k] = (unsigned char)k;
  unsigned int m = 0, n = 0;  // n = k mod key length, kept without dividing
  for (unsigned int k = 0; k < 256; k++) {
    const unsigned char t = S[k];
    m = (m + t + key->data[n]) & 255;
    S[k] = S[m];
    S[m] = t;
    if (++n == key->len) n = 0;
  }
  ctx->i = 0;
  ctx->j = 0;
  ctx->initialised = 1;
  return ALG_OK;
}

namespace {

// Calls of this many bytes or more once ran on a word copy of the state and
// cleared it (1024 bytes) at the end; the clear, and its T_memset, stay.
constexpr unsigned int kWideRun = 256;
constexpr unsigned int kWideBlock = 1024;

// The key-stream loop comes in two forms on the same steps: Native, whose
// eight-byte blocks are one x86-64 asm block, and Portable, plain C++, which
// every other processor runs and the tests run beside Native.
enum class Form { kPortable, kNative };

#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool kHaveNative = true;
#else
constexpr bool kHaveNative = false;
#endif

// The stream between two bytes: i and j, and x = S[i + 1] as it stands after
// every store so far. t0 and t1 are zeros for NativeBlock (below): j >> 8 as
// of the last two bytes of its last block, 0 before one.
struct Cursor {
  std::uint64_t i, j, x, t0, t1;
};

// One key-stream byte at any position. The next byte's x is read after this
// byte's store to S[j] and before its store to S[i] (which cannot land on
// i + 1), so it is read once and sees the swap when j lands on i + 1. What
// may leak: the addresses, which depend on the state (every table-driven RC4
// reads and writes at secret indices); there is no branch on it.
inline std::uint64_t Step(unsigned char *S, Cursor *c) {
  const std::uint64_t p = (c->i + 1) & 255, x = c->x;
  const std::uint64_t j = (c->j + x) & 255;
  const std::uint64_t y = S[j];
  S[j] = (unsigned char)x;
  c->x = S[(p + 1) & 255];
  S[p] = (unsigned char)y;
  c->i = p;
  c->j = j;
  return S[(x + y) & 255];
}

// Eight key-stream bytes from cells i + 1 .. i + 8, with i + 9 below 256 (no
// wrap), as one word: Step eight times in one asm block. j is kept by a byte
// add (its upper bits stay zero, so it indexes S as it is); each key-stream
// byte is merged into the low byte of ks, which then turns right by eight,
// so that byte b of the block ends as bits 8b..8b+7.
//
// The read of the next x may run ahead of the stores to S[j] before it; when
// one of them lands on its cell the processor replays the read, and the
// further ahead it ran, the likelier that is. So its address carries
// t = j >> 8 (zero, as j < 256) from two bytes before, the last two bytes'
// carried to the next block in c->t0 and c->t1: each read waits for that j
// and meets at most the two stores after it. Same leaks as Step.
#if defined(__x86_64__) && defined(__GNUC__)
// clang-format off
#define VK_RC4_HOLD(T) "movl %k[j], %k[" T "]\n\tshrl $8, %k[" T "]\n\t"
// Byte b at cell P + b: x in X, the next x into XN read at P + b + 1 + T,
// then T = j >> 8 for byte b + 2.
#define VK_RC4_BYTE(b, X, XN, T)                    \
  "addb %b[" X "], %b[j]\n\t"                       \
  "movzbl (%[S],%[j]), %k[y]\n\t"                   \
  "movb %b[" X "], (%[S],%[j])\n\t"                 \
  "movzbl " #b "+1(%[P],%[" T "]), %k[" XN "]\n\t"  \
  "movb %b[y], " #b "(%[P])\n\t"                    \
  VK_RC4_HOLD(T)                                    \
  "addb %b[" X "], %b[y]\n\t"                       \
  "movb (%[S],%[y]), %b[ks]\n\t"                    \
  "rorq $8, %[ks]\n\t"
#define VK_RC4_BLOCK                    \
  VK_RC4_BYTE(0, "x0", "x1", "t0")      \
  VK_RC4_BYTE(1, "x1", "x0", "t1")      \
  VK_RC4_BYTE(2, "x0", "x1", "t0")      \
  VK_RC4_BYTE(3, "x1", "x0", "t1")      \
  VK_RC4_BYTE(4, "x0", "x1", "t0")      \
  VK_RC4_BYTE(5, "x1", "x0", "t1")      \
  VK_RC4_BYTE(6, "x0", "x1", "t0")      \
  VK_RC4_BYTE(7, "x1", "x0", "t1")
// clang-format on

inline std::uint64_t NativeBlock(unsigned char *S, Cursor *c) {
  std::uint64_t j = c->j, x0 = c->x, x1, y, ks, t0 = c->t0, t1 = c->t1;
  unsigned char *const P = S + c->i + 1;
  __asm__(VK_RC4_BLOCK
          : [j] "+r"(j), [x0] "+r"(x0), [x1] "=&r"(x1), [y] "=&r"(y), [ks] "=&r"(ks), [t0] "+r"(t0),
            [t1] "+r"(t1)
          : [S] "r"(S), [P] "r"(P)
          : "cc", "memory");
  c->i += 8;
  c->j = j;
  c->x = x0;
  c->t0 = t0;
  c->t1 = t1;
  return ks;
}

#undef VK_RC4_BLOCK
#undef VK_RC4_BYTE
#undef VK_RC4_HOLD
#else
inline std::uint64_t NativeBlock(unsigned char *, Cursor *) { return 0; }  // never called
#endif

// XORs inLen key-stream bytes onto in; *iState and *jState are the stream
// indices.
template <Form F>
void Stream(unsigned char *S, unsigned int *iState, unsigned int *jState, unsigned char *out,
            const unsigned char *in, unsigned int inLen) {
  Cursor c{*iState & 255u, *jState & 255u, 0, 0, 0};
  c.x = S[(c.i + 1) & 255];
  unsigned int k = 0;
  // Eight bytes at a time: the key stream is gathered into one word and
  // XORed onto the input as a whole (byte k of the block is bits 8k..8k+7).
  for (; inLen - k >= 8; k += 8) {
    std::uint64_t ks = 0;
    if (F == Form::kNative && kHaveNative && c.i <= 246) {
      ks = NativeBlock(S, &c);
    } else {
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++) ks |= Step(S, &c) << (8 * b);
    }
    Store64LE(out + k, Load64LE(in + k) ^ ks);
  }
  for (; k < inLen; k++) out[k] = in[k] ^ (unsigned char)Step(S, &c);
  *iState = (unsigned int)c.i;
  *jState = (unsigned int)c.j;
}

template <Form F>
AlgaeStatus Update(A_RC4_CTX *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   const unsigned char *in, unsigned int inLen) {
  *outLen = 0;
  if (maxOut < inLen) return ALG_ERR_OUTPUT_LEN;
  if (ctx->initialised != 1) return ALG_ERR_NOT_INITIALIZED;
  unsigned int i = ctx->i & 255, j = ctx->j & 255;
  Stream<F>(ctx->S, &i, &j, out, in, inLen);
  if (inLen >= kWideRun) {
    unsigned char block[kWideBlock];
    VK_Wipe(block, sizeof block);
  }
  ctx->i = i;
  ctx->j = j;
  *outLen = inLen;
  return ALG_OK;
}

}  // namespace

AlgaeStatus A_RC4Update(A_RC4_CTX *ctx, unsigned char *out, unsigned int *outLen,
                        unsigned int maxOut, const unsigned char *in, unsigned int inLen) {
  return Update<Form::kNative>(ctx, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC4UpdatePortable(A_RC4_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                unsigned int maxOut, const unsigned char *in, unsigned int inLen) {
  return Update<Form::kPortable>(ctx, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC4Final(A_RC4_CTX *ctx) {
  if (ctx->initialised != 1) return ALG_ERR_NOT_INITIALIZED;
  VK_Wipe(ctx, sizeof *ctx);  // initialised becomes 0 with the rest
  return ALG_OK;
}

}  // namespace veska
