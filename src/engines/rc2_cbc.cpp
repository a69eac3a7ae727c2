// RC2-CBC engine.
#include "engines/rc2.h"

namespace veska {

AlgaeStatus A_RC2_CBCEncryptInit(RC2_CBC_CTX *ctx, const ITEM *key, const RC2CBCParams *params,
                                 unsigned int holdMode) {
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
  return SecretCBCEncryptUpdate(&ctx->cbc, &ctx->table, RC2Encrypt, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC2_CBCEncryptFinal(RC2_CBC_CTX *ctx) { return SecretCBCEncryptFinal(&ctx->cbc); }

AlgaeStatus A_RC2_CBCDecryptUpdate(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  return SecretCBCDecryptUpdate(&ctx->cbc, &ctx->table, RC2Decrypt, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC2_CBCDecryptFinal(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut) {
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->table, RC2Decrypt, out, outLen, maxOut);
}

}  // namespace veska
