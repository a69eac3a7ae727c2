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

// Inputs of this many bytes or more run on a word copy of the state.
constexpr unsigned int kWideRun = 256;

// (x + y) mod 256 for x below 256. On x86 the add touches the low byte
// only, so the upper bits stay zero and the sum indexes the table as it is,
// with no mask.
inline std::uint64_t AddLow(std::uint64_t x, std::uint64_t y) {
#if defined(__x86_64__) && defined(__GNUC__)
  __asm__("addb %b1, %b0" : "+r"(x) : "r"(y) : "cc");
  return x;
#else
  return (x + y) & 255;
#endif
}

// A copy of p the compiler cannot tie to p. Loads through one and stores
// through the other each fold their address into the instruction; with a
// single pointer the compiler computes the address of S[j] once, into a
// register, for both, which costs an instruction a byte.
template <typename T>
inline T *Opaque(T *p) {
#if defined(__GNUC__)
  __asm__("" : "+r"(p));
#endif
  return p;
}

// One key-stream byte. si holds S[i], read ahead; cellI is S[i] for the
// swap's store and nextCell S[i + 1], which is read between the two stores
// of the swap: after S[j] (j may be i + 1) and before S[i] (never i + 1).
// The sum j + S[i + 1] of the next byte then waits only on that read.
template <typename Cell>
inline std::uint64_t Step(const Cell *S, Cell *W, Cell *cellI, const Cell *nextCell,
                          std::uint64_t *si, std::uint64_t *j) {
  *j = AddLow(*j, *si);
  const std::uint64_t sj = S[*j];
  W[*j] = (Cell)*si;
  const std::uint64_t next = *nextCell;
  *cellI = (Cell)sj;
  const std::uint64_t ks = S[AddLow(*si, sj)];
  *si = next;
  return ks;
}

// XORs inLen key-stream bytes onto in; S holds the permutation (bytes or
// words), *i and *j the stream indices.
template <typename Cell>
void Stream(Cell *S, unsigned int *iState, unsigned int *jState, unsigned char *out,
            const unsigned char *in, unsigned int inLen) {
  std::uint64_t i = *iState & 255, j = *jState & 255;
  Cell *const W = Opaque(S);
  std::uint64_t si = S[(i + 1) & 255];
  unsigned int k = 0;
  // Eight bytes at a time: the key stream is gathered into one word and
  // XORed onto the input as a whole (byte k of the block is bits 8k..8k+7).
  for (; inLen - k >= 8; k += 8) {
    std::uint64_t ks = 0;
    if (i <= 246) {
      // Cells i + 1 .. i + 9 without a wrap: fixed offsets from two pointers.
      Cell *cells = Opaque(S + i + 1);
      const Cell *next = Opaque(S + i + 2);
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++) ks |= Step(S, W, cells + b, next + b, &si, &j) << (8 * b);
      i += 8;
    } else {
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++) {
        i = (i + 1) & 255;
        ks |= Step(S, W, W + i, S + ((i + 1) & 255), &si, &j) << (8 * b);
      }
    }
    Store64LE(out + k, Load64LE(in + k) ^ ks);
  }
  for (; k < inLen; k++) {
    i = (i + 1) & 255;
    out[k] = in[k] ^ (unsigned char)Step(S, W, W + i, S + ((i + 1) & 255), &si, &j);
  }
  *iState = (unsigned int)i;
  *jState = (unsigned int)j;
}

}  // namespace

AlgaeStatus A_RC4Update(A_RC4_CTX *ctx, unsigned char *out, unsigned int *outLen,
                        unsigned int maxOut, const unsigned char *in, unsigned int inLen) {
  *outLen = 0;
  if (maxOut < inLen) return ALG_ERR_OUTPUT_LEN;
  if (ctx->initialised != 1) return ALG_ERR_NOT_INITIALIZED;
  unsigned int i = ctx->i & 255, j = ctx->j & 255;
  if (inLen >= kWideRun) {
    // Long runs work on a copy of the state in words: byte loads and stores
    // into one 256-byte table stall on one another; words do not.
    std::uint32_t S[256];
    for (int k = 0; k < 256; k++) S[k] = ctx->S[k];
    Stream(S, &i, &j, out, in, inLen);
    for (int k = 0; k < 256; k++) ctx->S[k] = (unsigned char)S[k];
    VK_Wipe(S, sizeof S);
  } else {
    Stream(ctx->S, &i, &j, out, in, inLen);
  }
  ctx->i = i;
  ctx->j = j;
  *outLen = inLen;
  return ALG_OK;
}

AlgaeStatus A_RC4Final(A_RC4_CTX *ctx) {
  if (ctx->initialised != 1) return ALG_ERR_NOT_INITIALIZED;
  VK_Wipe(ctx, sizeof *ctx);  // initialised becomes 0 with the rest
  return ALG_OK;
}

}  // namespace veska
