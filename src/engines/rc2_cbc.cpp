// RC2-CBC engine.
#include "engines/rc2.h"

#include "engines/rc2_core.h"

namespace veska {

AlgaeStatus A_RC2_CBCEncryptInit(RC2_CBC_CTX *ctx, const ITEM *key, const RC2CBCParams *params,
                                 unsigned int holdMode) {
  // The table is built first, so a refused key length or bit count returns with the chaining state
  // untouched.
  const AlgaeStatus status = RC2Init(&ctx->table, key, params->effectiveBits);
  if (status != ALG_OK) return status;
  SecretCBCInit(&ctx->cbc, params->iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_RC2_CBCDecryptInit(RC2_CBC_CTX *ctx, const ITEM *key, const RC2CBCParams *params,
                                 unsigned int holdMode) {
  return A_RC2_CBCEncryptInit(ctx, key, params, holdMode);  // one table serves both directions
}

AlgaeStatus A_RC2_CBCEncryptUpdate(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  const std::uint32_t *K = ctx->table.K;
  // The chain stays as four 16-bit words between blocks. EncryptChained does the XOR with the
  // plaintext itself, so next is the block before chaining. The lambda holds only a pointer to the
  // key words in ctx.
  return SecretCBCEncryptBlocks<rc2_internal::Words>(
      &ctx->cbc,
      [K](rc2_internal::Words chain, std::uint64_t next) {
        return rc2_internal::EncryptChained(K, chain, next);
      },
      out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC2_CBCEncryptFinal(RC2_CBC_CTX *ctx) { return SecretCBCEncryptFinal(&ctx->cbc); }

AlgaeStatus A_RC2_CBCDecryptUpdate(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  const std::uint32_t *K = ctx->table.K;
  // The lambda is the bare block decryption, with no chaining XOR inside. Words takes r0 from the
  // low 16 bits of x, which matches RC2Decrypt when x is a little-endian load.
  return SecretCBCDecryptBlocks(
      &ctx->cbc,
      [K](std::uint64_t x) {
        return (std::uint64_t)rc2_internal::Decrypt(K, rc2_internal::Words(x));
      },
      out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC2_CBCDecryptFinal(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut) {
  // The last step uses the octet-based RC2Decrypt through a function pointer, with the table
  // passed untyped. It computes the same function as the inline Decrypt used in the update.
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->table, RC2Decrypt, out, outLen, maxOut);
}

}  // namespace veska
