// RC4.
#include "engines/rc4.h"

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

// One key-stream byte from cell i (already advanced): the swap of S[i] and
// S[j], then S[S[i] + S[j]].
template <typename Cell>
inline std::uint64_t Step(Cell *S, Cell *cellI, std::uint64_t *j) {
  const std::uint64_t si = *cellI;
  *j = AddLow(*j, si);
  const std::uint64_t sj = S[*j];
  *cellI = (Cell)sj;
  S[*j] = (Cell)si;
  return S[AddLow(si, sj)];
}

// XORs inLen key-stream bytes onto in; S holds the permutation (bytes or
// words), *i and *j the stream indices.
template <typename Cell>
void Stream(Cell *S, unsigned int *iState, unsigned int *jState, unsigned char *out,
            const unsigned char *in, unsigned int inLen) {
  std::uint64_t i = *iState & 255, j = *jState & 255;
  unsigned int k = 0;
  // Eight bytes at a time: the key stream is gathered into one word and
  // XORed onto the input as a whole (byte k of the block is bits 8k..8k+7).
  for (; inLen - k >= 8; k += 8) {
    std::uint64_t ks = 0;
    if (i <= 247) {
      // Cells i + 1 .. i + 8 without a wrap: fixed offsets from one pointer.
      Cell *cells = S + i + 1;
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++) ks |= Step(S, cells + b, &j) << (8 * b);
      i += 8;
    } else {
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++) {
        i = (i + 1) & 255;
        ks |= Step(S, S + i, &j) << (8 * b);
      }
    }
    std::uint64_t data = 0;
    for (int b = 0; b < 8; b++) data |= (std::uint64_t)in[k + b] << (8 * b);
    data ^= ks;
    for (int b = 0; b < 8; b++) out[k + b] = (unsigned char)(data >> (8 * b));
  }
  for (; k < inLen; k++) {
    i = (i + 1) & 255;
    out[k] = in[k] ^ (unsigned char)Step(S, S + i, &j);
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
