// RC4.
#include "engines/rc4.h"

#include "support/bytes.h"
#include "support/ct.h"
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

// The key-stream loop comes in two forms on the same steps: Native, with
// x86-64 instructions where they help (a byte add, conditional moves), and
// Portable, plain C++ on constant-time masks, which every other processor
// runs and the tests run beside Native.
enum class Form { kPortable, kNative };

#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool kHaveNative = true;
#else
constexpr bool kHaveNative = false;
#endif

// (x + y) mod 256 for x below 256. On x86 the add touches the low byte
// only, so the upper bits stay zero and the sum indexes the table as it is,
// with no mask.
template <Form F>
inline std::uint64_t AddLow(std::uint64_t x, std::uint64_t y) {
  if constexpr (F == Form::kNative && kHaveNative) {
    __asm__("addb %b1, %b0" : "+r"(x) : "r"(y) : "cc");
    return x;
  } else {
    return (x + y) & 255;
  }
}

// u == v ? then : otherwise with no branch (the compiler may turn a plain
// select into one). Time and addresses do not depend on the values.
template <Form F>
inline std::uint64_t IfEqual(std::uint64_t u, std::uint64_t v, std::uint64_t then,
                             std::uint64_t otherwise) {
  if constexpr (F == Form::kNative && kHaveNative) {
    __asm__("cmpq %2, %1\n\tcmoveq %3, %0" : "+r"(otherwise) : "r"(u), "r"(v), "r"(then) : "cc");
    return otherwise;
  } else {
    return ct::Select(ct::EqualMask(u, v), then, otherwise);
  }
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

// The stream ahead of the next byte, whose cell is p = i + 1: x = S[p] and
// c = S[p + 1] as they stand after every store so far, and j before that
// byte.
struct Ahead {
  std::uint64_t j, x, c;
};

// One key-stream byte at cell p (cellP = S + p, p1 = p + 1 and p2 = p + 2,
// both mod 256; cellP2 = S + p2). S[p + 2] is read before this byte's
// stores, so the read of each byte's S[i] is ordered behind the stores of
// three bytes before it at the nearest, never of the byte just before (a
// load that may alias a store in flight stalls on it). Of the two stores,
// S[p] = S[j] cannot land on p + 1 or p + 2; S[j] = S[p] can, and the
// selects then take S[p] (x) in place of what was read. The loop-carried
// path is the add of j, the compare and the select of the next x; the
// reads of S[j] and S[S[i] + S[j]] and both stores hang off it. What may
// leak: the addresses, which depend on the state (every table-driven RC4
// reads at secret indices); there is no branch on it.
template <Form F>
inline std::uint64_t Step(const unsigned char *S, unsigned char *W, unsigned char *cellP,
                          const unsigned char *cellP2, std::uint64_t p1, std::uint64_t p2,
                          Ahead *a) {
  const std::uint64_t x = a->x;
  const std::uint64_t j = AddLow<F>(a->j, x);
  const std::uint64_t y = S[j];
  const std::uint64_t d = IfEqual<F>(j, p2, x, *cellP2);
  a->x = IfEqual<F>(j, p1, x, a->c);
  W[j] = (unsigned char)x;
  *cellP = (unsigned char)y;
  const std::uint64_t ks = S[AddLow<F>(x, y)];
  a->c = d;
  a->j = j;
  return ks;
}

// XORs inLen key-stream bytes onto in; *iState and *jState are the stream
// indices.
template <Form F>
void Stream(unsigned char *S, unsigned int *iState, unsigned int *jState, unsigned char *out,
            const unsigned char *in, unsigned int inLen) {
  std::uint64_t i = *iState & 255;
  Ahead a{*jState & 255u, S[(i + 1) & 255], S[(i + 2) & 255]};
  unsigned char *const W = Opaque(S);
  // A step at cell p where the cells ahead may wrap: positions mod 256.
  auto wrapped = [&](std::uint64_t p) {
    return Step<F>(S, W, W + p, S + ((p + 2) & 255), (p + 1) & 255, (p + 2) & 255, &a);
  };
  unsigned int k = 0;
  // Eight bytes at a time: the key stream is gathered into one word and
  // XORed onto the input as a whole (byte k of the block is bits 8k..8k+7).
  for (; inLen - k >= 8; k += 8) {
    std::uint64_t ks = 0;
    if (i <= 245) {
      // Cells i + 1 .. i + 10 without a wrap: fixed offsets from two
      // pointers, positions from i.
      unsigned char *cells = Opaque(S + i + 1);
      const unsigned char *ahead = Opaque(S + i + 3);
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++)
        ks |= Step<F>(S, W, cells + b, ahead + b, i + 2 + b, i + 3 + b, &a) << (8 * b);
      i += 8;
    } else {
#pragma GCC unroll 8
      for (int b = 0; b < 8; b++) {
        i = (i + 1) & 255;
        ks |= wrapped(i) << (8 * b);
      }
    }
    Store64LE(out + k, Load64LE(in + k) ^ ks);
  }
  for (; k < inLen; k++) {
    i = (i + 1) & 255;
    out[k] = in[k] ^ (unsigned char)wrapped(i);
  }
  *iState = (unsigned int)i;
  *jState = (unsigned int)a.j;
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
