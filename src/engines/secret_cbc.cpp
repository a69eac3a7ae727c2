// CBC (FIPS 81) over any 8-byte block function: C_i = E(P_i ^ C_{i-1}),
// C_0 = IV; P_i = D(C_i) ^ C_{i-1}.
#include "engines/secret_cbc.h"

#include "veska/t_routines.h"

namespace {

// Blocks are XORed as 64-bit words. Any fixed byte order works for XOR;
// little-endian lets the compiler use one plain load and store.
inline std::uint64_t Load64(const unsigned char *p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}
inline void Store64(unsigned char *p, std::uint64_t v) {
  for (int i = 0; i < 8; i++, v >>= 8) p[i] = (unsigned char)v;
}

// Bytes held back by each decrypt holdMode.
constexpr unsigned int kHoldBack[3] = {0, 1, 9};

}  // namespace

void SecretCBCInit(SecretCbcContext *ctx, const unsigned char *iv, unsigned int holdMode) {
  T_memcpy(ctx->iv, iv, 8);
  T_memcpy(ctx->chain, iv, 8);
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  ctx->pendingLen = 0;
  ctx->holdMode = holdMode;
}

void SecretCBCRestart(SecretCbcContext *ctx) {
  T_memcpy(ctx->chain, ctx->iv, 8);
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  ctx->pendingLen = 0;
}

void SecretCBCIVUpdate(SecretCbcContext *destination, const unsigned char *source) {
  T_memcpy(destination->iv, source, 8);
}

AlgaeStatus SecretCBCEncryptUpdate(SecretCbcContext *ctx, void *keyContext,
                                   BlockCipherFunction encrypt, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen) {
  const unsigned int held = ctx->pendingLen;
  // An encrypting context never holds more than 7 bytes; anything else is
  // not a context this routine set up.
  if (held > 7) {
    *outLen = 0;
    return ALG_ERR_NOT_INITIALIZED;
  }
  // 64-bit sum: held (<= 7) plus a length near 2^32 must not wrap to a
  // small count.
  const std::uint64_t total = (std::uint64_t)held + inLen;
  const std::uint64_t whole = total & ~(std::uint64_t)7;
  *outLen = whole > 0xFFFFFFF8u ? 0xFFFFFFF8u : (unsigned int)whole;
  if (whole > maxOut) return ALG_ERR_OUTPUT_LEN;
  if (total < 8) {
    if (inLen != 0) T_memcpy(ctx->pending + held, in, inLen);
    ctx->pendingLen = (std::uint32_t)total;
    return ALG_OK;
  }

  std::uint64_t chain = Load64(ctx->chain);
  if (held != 0) {
    const unsigned int fill = 8 - held;
    T_memcpy(ctx->pending + held, in, fill);
    in += fill;
    inLen -= fill;
    Store64(out, Load64(ctx->pending) ^ chain);
    encrypt(keyContext, out, out);
    chain = Load64(out);
    out += 8;
  }
  for (; inLen >= 8; inLen -= 8, in += 8, out += 8) {
    Store64(out, Load64(in) ^ chain);
    encrypt(keyContext, out, out);
    chain = Load64(out);
  }
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  if (inLen != 0) T_memcpy(ctx->pending, in, inLen);
  ctx->pendingLen = inLen;
  Store64(ctx->chain, chain);
  return ALG_OK;
}

AlgaeStatus SecretCBCEncryptFinal(SecretCbcContext *ctx) {
  const AlgaeStatus status = ctx->pendingLen == 0 ? ALG_OK : ALG_ERR_LEN;
  SecretCBCRestart(ctx);
  return status;
}

AlgaeStatus SecretCBCDecryptUpdate(SecretCbcContext *ctx, void *keyContext,
                                   BlockCipherFunction decrypt, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen) {
  // Up to 16 bytes can be held (mode 2); more means a context this routine
  // did not set up.
  if (ctx->holdMode > 2 || ctx->pendingLen > 16) {
    *outLen = 0;
    return ALG_ERR_NOT_INITIALIZED;
  }
  const unsigned int holdBack = kHoldBack[ctx->holdMode];
  const unsigned int threshold = holdBack + 7;
  std::uint64_t held = ctx->pendingLen;
  std::uint64_t left = inLen;
  // 64-bit arithmetic: held + inLen can pass 2^32.
  const std::uint64_t total = held + left;
  const std::uint64_t whole = total < holdBack ? 0 : (total - holdBack) & ~(std::uint64_t)7;
  if (whole > maxOut) {
    *outLen = 0;
    return ALG_ERR_OUTPUT_LEN;
  }
  *outLen = (unsigned int)whole;
  if (inLen == 0) return ALG_OK;

  // Blocks leave only while more than threshold bytes remain, so at least
  // holdBack bytes (and at most threshold <= 16) stay behind; the bytes
  // written are exactly total - remaining = whole.
  std::uint64_t chain = Load64(ctx->chain);
  while (held != 0 && left + held > threshold) {
    if (held < 8) {  // left + held > 7, so the input can complete the block
      const unsigned int fill = 8 - (unsigned int)held;
      T_memcpy(ctx->pending + held, in, fill);
      in += fill;
      left -= fill;
      held = 8;
    }
    const std::uint64_t cipher = Load64(ctx->pending);
    decrypt(keyContext, out, ctx->pending);
    Store64(out, Load64(out) ^ chain);
    chain = cipher;
    out += 8;
    held -= 8;
    if (held != 0) T_memmove(ctx->pending, ctx->pending + 8, (unsigned int)held);
  }
  for (; left > threshold; left -= 8, in += 8, out += 8) {
    const std::uint64_t cipher = Load64(in);
    decrypt(keyContext, out, in);
    Store64(out, Load64(out) ^ chain);
    chain = cipher;
  }
  if (left != 0) T_memcpy(ctx->pending + held, in, (unsigned int)left);
  ctx->pendingLen = (std::uint32_t)(held + left);
  Store64(ctx->chain, chain);
  return ALG_OK;
}

AlgaeStatus SecretCBCDecryptFinal(SecretCbcContext *ctx, void *keyContext,
                                  BlockCipherFunction decrypt, unsigned char *out,
                                  unsigned int *outLen, unsigned int maxOut) {
  *outLen = 0;
  const unsigned int held = ctx->pendingLen;
  AlgaeStatus status = ALG_OK;
  if (held == 0) {
    // nothing held
  } else if (held > maxOut) {
    status = ALG_ERR_OUTPUT_LEN;
  } else if (held == 8 || held == 16) {
    const std::uint64_t chain = Load64(ctx->chain);
    decrypt(keyContext, out, ctx->pending);
    Store64(out, Load64(out) ^ chain);
    if (held == 16) {
      decrypt(keyContext, out + 8, ctx->pending + 8);
      Store64(out + 8, Load64(out + 8) ^ Load64(ctx->pending));
    }
    *outLen = held;
  } else {
    status = ALG_ERR_LEN;
  }
  SecretCBCRestart(ctx);
  return status;
}
