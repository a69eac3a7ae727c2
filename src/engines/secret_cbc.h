// Generic CBC layer (FIPS 81) under every 8-byte block-cipher CBC engine:
// DES, triple DES, DESX, RC2 and RC5. The layer keeps the IV, the chain and
// the bytes of an incomplete block; the cipher's key context and its block
// routine are passed on every call.
#ifndef VESKA_ENGINES_SECRET_CBC_H
#define VESKA_ENGINES_SECRET_CBC_H

#include <cstdint>

#include "engines/status.h"
#include "support/bytes.h"
#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

// Heads the context of every CBC engine; the cipher's key material follows
// it in the same record. No pointers inside: may be copied as bytes.
struct SecretCbcContext {
  unsigned char iv[8];        // where the chain restarts for each message
  unsigned char chain[8];     // previous ciphertext block (the IV at the start)
  unsigned char pending[16];  // unprocessed input: at most 7 bytes while
                              // encrypting; 7, 8 or 16 while decrypting
  std::uint32_t pendingLen;   // valid bytes in pending
  std::uint32_t holdMode;     // decrypt hold-back: 0 none, 1 at least one
                              // byte, 2 at least nine bytes
};
static_assert(sizeof(SecretCbcContext) == 40, "CBC context layout");

// One 8-byte block under keyContext; out may equal in.
typedef void (*BlockCipherFunction)(void *keyContext, unsigned char *out, const unsigned char *in);

// iv and chain become the 8 IV bytes, holdMode is stored, nothing pending.
void SecretCBCInit(SecretCbcContext *ctx, const unsigned char *iv, unsigned int holdMode);

// Starts the next message: chain back to iv, nothing pending.
void SecretCBCRestart(SecretCbcContext *ctx);

// Copies 8 bytes of source into the iv of a live context; the chain is not
// touched, so the new IV takes effect from the next message.
void SecretCBCIVUpdate(SecretCbcContext *destination, const unsigned char *source);

// Enciphers whole blocks of pending + input and keeps the 0-7 byte tail.
// *outLen is set first to the bytes this call writes; above maxOut the call
// returns ALG_ERR_OUTPUT_LEN and changes nothing else. out may equal in
// (the buffer then needs room for the larger of the two lengths); otherwise
// the two must not overlap.
AlgaeStatus SecretCBCEncryptUpdate(SecretCbcContext *ctx, void *keyContext,
                                   BlockCipherFunction encrypt, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen);

// The two Update routines over block functions the compiler can inline, so
// the chain never leaves the registers between blocks; the engines of the
// serial ciphers (RC2, RC5) call these, and the forms above wrap a
// BlockCipherFunction into them. Blocks travel as little-endian words.
//
// Encryption: step(chain, next) gives E(next ^ chain), where chain is in
// the cipher's own register form State (its words as the rounds leave
// them, so nothing is packed and unpacked on the serial path): State is
// built from a block word and converts back to one.
template <typename State, typename Step>
AlgaeStatus SecretCBCEncryptBlocks(SecretCbcContext *ctx, const Step &step, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen);
// Decryption: block(x) deciphers one block.
template <typename Block>
AlgaeStatus SecretCBCDecryptBlocks(SecretCbcContext *ctx, const Block &block, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen);

// ALG_OK, or ALG_ERR_LEN when 1-7 bytes are left (the message was not a
// multiple of 8 bytes). Writes nothing; restarts the context either way.
AlgaeStatus SecretCBCEncryptFinal(SecretCbcContext *ctx);

// Deciphers whole blocks, holding back 0, 1 or 9 bytes by holdMode (an
// unknown holdMode gives ALG_ERR_NOT_INITIALIZED). *outLen is the bytes
// written; a maxOut below them gives ALG_ERR_OUTPUT_LEN with *outLen 0 and
// the context unchanged. out may equal in, as for encryption.
AlgaeStatus SecretCBCDecryptUpdate(SecretCbcContext *ctx, void *keyContext,
                                   BlockCipherFunction decrypt, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen);

// Releases the held-back bytes: nothing (0 held), one or two blocks (8 or 16
// held); any other count is ALG_ERR_LEN, and a maxOut below the count is
// ALG_ERR_OUTPUT_LEN. The context is restarted on every path, so held bytes
// are gone after a failure.
AlgaeStatus SecretCBCDecryptFinal(SecretCbcContext *ctx, void *keyContext,
                                  BlockCipherFunction decrypt, unsigned char *out,
                                  unsigned int *outLen, unsigned int maxOut);

// ---- the Update loops ----

// Bytes held back by each decrypt holdMode.
inline constexpr unsigned int kSecretCBCHoldBack[3] = {0, 1, 9};

template <typename State, typename Step>
AlgaeStatus SecretCBCEncryptBlocks(SecretCbcContext *ctx, const Step &step, unsigned char *out,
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
  State chain(Load64LE(ctx->chain));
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
  for (;;) {
    chain = step(chain, next);
    if (inLen < 8) break;
    next = Load64LE(in);
    in += 8;
    inLen -= 8;
    Store64LE(out, (std::uint64_t)chain);
    out += 8;
  }
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  if (inLen != 0) T_memcpy(ctx->pending, in, inLen);
  ctx->pendingLen = inLen;
  Store64LE(out, (std::uint64_t)chain);
  Store64LE(ctx->chain, (std::uint64_t)chain);
  return ALG_OK;
}

template <typename Block>
AlgaeStatus SecretCBCDecryptBlocks(SecretCbcContext *ctx, const Block &block, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen) {
  // Up to 16 bytes can be held (mode 2); more means a context this routine
  // did not set up.
  if (ctx->holdMode > 2 || ctx->pendingLen > 16) {
    *outLen = 0;
    return ALG_ERR_NOT_INITIALIZED;
  }
  const unsigned int holdBack = kSecretCBCHoldBack[ctx->holdMode];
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
  unsigned char stream[16];                  // V's first 16 bytes or fewer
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

  for (unsigned int k = n; k-- > 0;) {
    const std::uint64_t prev = k == 0 ? chain0 : blockAt(k - 1);
    Store64LE(out + 8 * (std::uint64_t)k, block(blockAt(k)) ^ prev);
  }
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  if (rest != 0) T_memcpy(ctx->pending, tail, (unsigned int)rest);
  ctx->pendingLen = (std::uint32_t)rest;
  Store64LE(ctx->chain, newChain);
  VK_Wipe(stream, sizeof stream);
  VK_Wipe(tail, sizeof tail);
  return ALG_OK;
}

}  // namespace veska

#endif
