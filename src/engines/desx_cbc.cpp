// DESX-CBC engine.
#include "engines/des_cbc.h"

namespace veska {

AlgaeStatus A_DESX_CBCEncryptInit(DESX_CBC_CTX *ctx, const unsigned char *key,
                                  const unsigned char *iv, unsigned int holdMode) {
  DESXEncryptInit(&ctx->record, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DESX_CBCDecryptInit(DESX_CBC_CTX *ctx, const unsigned char *key,
                                  const unsigned char *iv, unsigned int holdMode) {
  DESXDecryptInit(&ctx->record, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DESX_CBCEncryptUpdate(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                    unsigned int maxOut, const unsigned char *in,
                                    unsigned int inLen) {
  return SecretCBCEncryptUpdate(&ctx->cbc, &ctx->record, DESXEncrypt, out, outLen, maxOut, in,
                                inLen);
}

AlgaeStatus A_DESX_CBCEncryptFinal(DESX_CBC_CTX *ctx) { return SecretCBCEncryptFinal(&ctx->cbc); }

AlgaeStatus A_DESX_CBCDecryptUpdate(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                    unsigned int maxOut, const unsigned char *in,
                                    unsigned int inLen) {
  return SecretCBCDecryptUpdate(&ctx->cbc, &ctx->record, DESXDecrypt, out, outLen, maxOut, in,
                                inLen);
}

AlgaeStatus A_DESX_CBCDecryptFinal(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut) {
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->record, DESXDecrypt, out, outLen, maxOut);
}

}  // namespace veska
