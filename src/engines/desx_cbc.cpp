// DESX-CBC engine.
#include "engines/des_cbc.h"

#include "engines/des_core.h"

namespace veska {

using des_internal::RoundForm;

// Stores the schedule of K and both whitening keys, then starts the CBC state. The whiteners stay
// as bytes here; each encrypt Update converts them.
AlgaeStatus A_DESX_CBCEncryptInit(DESX_CBC_CTX *ctx, const unsigned char *key,
                                  const unsigned char *iv, unsigned int holdMode) {
  DESXEncryptInit(&ctx->record, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

// Only the DES schedule is reversed; the whitening keys are stored as for encryption, because
// DESXDecrypt applies them in the opposite order.
AlgaeStatus A_DESX_CBCDecryptInit(DESX_CBC_CTX *ctx, const unsigned char *key,
                                  const unsigned char *iv, unsigned int holdMode) {
  DESXDecryptInit(&ctx->record, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DESX_CBCEncryptUpdate(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                    unsigned int maxOut, const unsigned char *in,
                                    unsigned int inLen) {
  // C = E(P ^ chain ^ K1) ^ K2, with both whiteners taken into round form.
  const std::uint32_t *k = ctx->record.schedule.subkeys;
  // Converted once per call, outside the step, so the initial permutation of the whiteners is not
  // repeated for each block.
  const RoundForm k1(Load64LE(ctx->record.inputWhitener));
  const RoundForm k2(Load64LE(ctx->record.outputWhitener));
  return des_internal::CBCEncryptRoundForm(
      &ctx->cbc,
      [k, k1, k2](RoundForm chain, std::uint64_t next) {
        // The result includes k2 because CBC chains the finished ciphertext. Chaining the bare DES
        // output would give a stream that DESXDecrypt under CBC could not undo.
        return des_internal::EncryptRoundForm(k, chain ^ RoundForm(next) ^ k1) ^ k2;
      },
      out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DESX_CBCEncryptFinal(DESX_CBC_CTX *ctx) { return SecretCBCEncryptFinal(&ctx->cbc); }

AlgaeStatus A_DESX_CBCDecryptUpdate(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                    unsigned int maxOut, const unsigned char *in,
                                    unsigned int inLen) {
  // The whole record is the cipher context here, not just its schedule, since DESXDecrypt needs
  // the whiteners and the work block.
  return SecretCBCDecryptUpdate(&ctx->cbc, &ctx->record, DESXDecrypt, out, outLen, maxOut, in,
                                inLen);
}

AlgaeStatus A_DESX_CBCDecryptFinal(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut) {
  // Uses the same record and block function as the Updates.
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->record, DESXDecrypt, out, outLen, maxOut);
}

}  // namespace veska
