// CBC (FIPS 81) over any 8-byte block function: C_i = E(P_i ^ C_{i-1}),
// C_0 = IV; P_i = D(C_i) ^ C_{i-1}.
#include "engines/secret_cbc.h"

#include "support/bytes.h"
#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Bytes held back by each decrypt holdMode.
constexpr unsigned int kHoldBack[3] = {0, 1, 9};

}  // namespace

// The IV copies use T_memmove: a caller may hand back the context's own iv.
void SecretCBCInit(SecretCbcContext *ctx, const unsigned char *iv, unsigned int holdMode) {
  T_memmove(ctx->iv, iv, 8);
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
  T_memmove(destination->iv, source, 8);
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

  // The output runs up to held bytes ahead of the input, so with out == in
  // each ciphertext block is stored only after the next plaintext block (or
  // the tail) has been read.
  // Blocks are XORed as 64-bit words; any fixed byte order works for XOR.
  std::uint64_t chain = Load64LE(ctx->chain);
  std::uint64_t next;
  if (held != 0) {
    const unsigned int fill = 8 - held;
    T_memcpy(ctx->pending + held, in, fill);
    next = Load64LE(ctx->pending);
    in += fill;
    inLen -= fill;
  } else {
    next = Load64LE(in);
    in += 8;
    inLen -= 8;
  }
  unsigned char block[8];
  for (;;) {
    Store64LE(block, next ^ chain);
    encrypt(keyContext, block, block);
    chain = Load64LE(block);
    if (inLen < 8) break;
    next = Load64LE(in);
    in += 8;
    inLen -= 8;
    Store64LE(out, chain);
    out += 8;
  }
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  if (inLen != 0) T_memcpy(ctx->pending, in, inLen);
  ctx->pendingLen = inLen;
  Store64LE(out, chain);
  Store64LE(ctx->chain, chain);
  VK_Wipe(block, sizeof block);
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
  const unsigned int held = ctx->pendingLen;
  // 64-bit arithmetic: held + inLen can pass 2^32.
  const std::uint64_t total = (std::uint64_t)held + inLen;
  const std::uint64_t whole = total < holdBack ? 0 : (total - holdBack) & ~(std::uint64_t)7;
  if (whole > maxOut) {
    *outLen = 0;
    return ALG_ERR_OUTPUT_LEN;
  }
  *outLen = (unsigned int)whole;
  if (inLen == 0) return ALG_OK;

  // Read the bytes as one stream V = pending | input. Blocks 0 .. n-1 of V
  // leave (n = whole / 8), each deciphered and XORed with the ciphertext
  // before it; the rest of V, holdBack to holdBack + 7 <= 16 bytes, stays
  // pending. This is what deciphering block by block while more than
  // holdBack + 7 bytes remain gives.
  //
  // CBC decryption needs only ciphertext, so the blocks are done last to
  // first: the output then never overwrites input that is still to be read,
  // even when out == in and the output runs up to 16 bytes ahead. The new
  // pending bytes and chain are taken out first for the same reason.
  const unsigned int n = (unsigned int)(whole / 8);
  const std::uint64_t rest = total - whole;  // 0..16 bytes
  unsigned char stream[16];                   // V's first 16 bytes or fewer
  unsigned char tail[16];
  auto byteAt = [&](std::uint64_t pos) -> unsigned char {
    return pos < held ? ctx->pending[pos] : in[pos - held];
  };
  // Block k of V straddles the pending bytes only while 8k < held, that is
  // for k = 0, 1; those come from a copy of V's start.
  const unsigned int head = total < 16 ? (unsigned int)total : 16;
  for (unsigned int i = 0; i < head; i++) stream[i] = byteAt(i);
  auto blockAt = [&](unsigned int k) -> std::uint64_t {
    const std::uint64_t pos = 8 * (std::uint64_t)k;
    return pos + 8 <= head ? Load64LE(stream + pos) : Load64LE(in + (pos - held));
  };
  for (unsigned int i = 0; i < rest; i++) tail[i] = byteAt(whole + i);
  const std::uint64_t chain0 = Load64LE(ctx->chain);
  const std::uint64_t newChain = n == 0 ? chain0 : blockAt(n - 1);

  unsigned char block[8];
  for (unsigned int k = n; k-- > 0;) {
    Store64LE(block, blockAt(k));
    decrypt(keyContext, block, block);
    const std::uint64_t prev = k == 0 ? chain0 : blockAt(k - 1);
    Store64LE(out + 8 * (std::uint64_t)k, Load64LE(block) ^ prev);
  }
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  if (rest != 0) T_memcpy(ctx->pending, tail, (unsigned int)rest);
  ctx->pendingLen = (std::uint32_t)rest;
  Store64LE(ctx->chain, newChain);
  VK_Wipe(block, sizeof block);
  VK_Wipe(stream, sizeof stream);
  VK_Wipe(tail, sizeof tail);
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
    const std::uint64_t chain = Load64LE(ctx->chain);
    decrypt(keyContext, out, ctx->pending);
    Store64LE(out, Load64LE(out) ^ chain);
    if (held == 16) {
      decrypt(keyContext, out + 8, ctx->pending + 8);
      Store64LE(out + 8, Load64LE(out + 8) ^ Load64LE(ctx->pending));
    }
    *outLen = held;
  } else {
    status = ALG_ERR_LEN;
  }
  SecretCBCRestart(ctx);
  return status;
}

}  // namespace veska
