// DES-CBC engine.
#include "engines/des_cbc.h"

namespace veska {

AlgaeStatus A_DES_CBCEncryptInit(DES_CBC_CTX *ctx, const unsigned char *key,
                                 const unsigned char *iv, unsigned int holdMode) {
  DESEncryptInit(&ctx->schedule, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DES_CBCDecryptInit(DES_CBC_CTX *ctx, const unsigned char *key,
                                 const unsigned char *iv, unsigned int holdMode) {
  DESDecryptInit(&ctx->schedule, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DES_CBCEncryptUpdate(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  return SecretCBCEncryptUpdate(&ctx->cbc, &ctx->schedule, DES, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DES_CBCEncryptFinal(DES_CBC_CTX *ctx) { return SecretCBCEncryptFinal(&ctx->cbc); }

AlgaeStatus A_DES_CBCDecryptUpdate(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  return SecretCBCDecryptUpdate(&ctx->cbc, &ctx->schedule, DES, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DES_CBCDecryptFinal(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut) {
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->schedule, DES, out, outLen, maxOut);
}

}  // namespace veska
