// CBC (FIPS 81) over any 8-byte block function: C_i = E(P_i ^ C_{i-1}),
// C_0 = IV; P_i = D(C_i) ^ C_{i-1}.
#include "engines/secret_cbc.h"

#include "support/bytes.h"
#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// A BlockCipherFunction as the Update loops take it: the block goes through
// one buffer, cleared when the call ends.
struct BlockThrough {
  void *keyContext;
  BlockCipherFunction function;
  mutable unsigned char block[8];
  // Loading and storing in the same byte order cancel out, so the cipher sees the octets in their
  // original order. It is called with input and output in the same buffer and must allow that.
  std::uint64_t operator()(std::uint64_t x) const {
    Store64LE(block, x);
    function(keyContext, block, block);
    return Load64LE(block);
  }
};

}  // namespace

// The IV copies use T_memmove: a caller may hand back the context's own iv.
void SecretCBCInit(SecretCbcContext *ctx, const unsigned char *iv, unsigned int holdMode) {
  // Two copies are kept: iv stays as the starting value for Restart, while chain is the value that
  // moves on with the blocks.
  T_memmove(ctx->iv, iv, 8);
  T_memcpy(ctx->chain, iv, 8);
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  ctx->pendingLen = 0;
  ctx->holdMode = holdMode;
}

// Makes the context ready for a new message under the same IV; iv and holdMode are left as they
// are.
void SecretCBCRestart(SecretCbcContext *ctx) {
  T_memcpy(ctx->chain, ctx->iv, 8);
  T_memset(ctx->pending, 0, sizeof ctx->pending);
  ctx->pendingLen = 0;
}

// Only the stored IV changes. The message in progress goes on with its own chain, and the new
// value takes effect at the next Restart, which both Final functions perform.
void SecretCBCIVUpdate(SecretCbcContext *destination, const unsigned char *source) {
  T_memmove(destination->iv, source, 8);
}

AlgaeStatus SecretCBCEncryptUpdate(SecretCbcContext *ctx, void *keyContext,
                                   BlockCipherFunction encrypt, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen) {
  BlockThrough through{keyContext, encrypt, {}};
  // Encryption needs the XOR before the cipher, so the lambda folds the chain in first; decryption
  // passes the bare cipher, as its XOR comes after.
  const AlgaeStatus status = SecretCBCEncryptBlocks<std::uint64_t>(
      ctx, [&through](std::uint64_t chain, std::uint64_t next) { return through(next ^ chain); },
      out, outLen, maxOut, in, inLen);
  // The buffer still holds the last block that went through the cipher.
  VK_Wipe(through.block, sizeof through.block);
  return status;
}

// No padding is added, so a leftover partial block is an error. The context restarts either way,
// and the leftover is dropped.
AlgaeStatus SecretCBCEncryptFinal(SecretCbcContext *ctx) {
  const AlgaeStatus status = ctx->pendingLen == 0 ? ALG_OK : ALG_ERR_LEN;
  SecretCBCRestart(ctx);
  return status;
}

AlgaeStatus SecretCBCDecryptUpdate(SecretCbcContext *ctx, void *keyContext,
                                   BlockCipherFunction decrypt, unsigned char *out,
                                   unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen) {
  BlockThrough through{keyContext, decrypt, {}};
  const AlgaeStatus status = SecretCBCDecryptBlocks(ctx, through, out, outLen, maxOut, in, inLen);
  VK_Wipe(through.block, sizeof through.block);
  return status;
}

AlgaeStatus SecretCBCDecryptFinal(SecretCbcContext *ctx, void *keyContext,
                                  BlockCipherFunction decrypt, unsigned char *out,
                                  unsigned int *outLen, unsigned int maxOut) {
  *outLen = 0;
  // The held octets are ciphertext not yet decrypted: nothing, one block or two blocks are valid
  // here. The room is tested before the length, so 5 held octets with maxOut = 0 give
  // ALG_ERR_OUTPUT_LEN, not ALG_ERR_LEN.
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
      // The second block chains on the first ciphertext block, which is read from pending because
      // out already holds plaintext there.
      Store64LE(out + 8, Load64LE(out + 8) ^ Load64LE(ctx->pending));
    }
    *outLen = held;
  } else {
    status = ALG_ERR_LEN;
  }
  // Runs after errors too, so the held octets are gone and a call repeated with a larger buffer
  // finds nothing to decrypt.
  SecretCBCRestart(ctx);
  return status;
}

}  // namespace veska
