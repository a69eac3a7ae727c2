// Three-key triple DES (EDE3) CBC engine.
#include "engines/des_cbc.h"

#include "engines/des_core.h"

namespace veska {

using des_internal::RoundForm;

// Expands the 24 key bytes into three schedules before starting the CBC state. The two steps touch
// separate parts of the context, and neither reports a failure.
AlgaeStatus A_DES_EDE3_CBCEncryptInit(DES_EDE3_CBC_CTX *ctx, const unsigned char *key,
                                      const unsigned char *iv, unsigned int holdMode) {
  DES_EDEEncryptInit(&ctx->record, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

// Fills the record in decryption order, which DES_EDE then runs unchanged. The encrypt Update
// would accept this record too, so the caller must keep the directions apart.
AlgaeStatus A_DES_EDE3_CBCDecryptInit(DES_EDE3_CBC_CTX *ctx, const unsigned char *key,
                                      const unsigned char *iv, unsigned int holdMode) {
  DES_EDEDecryptInit(&ctx->record, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DES_EDE3_CBCEncryptUpdate(DES_EDE3_CBC_CTX *ctx, unsigned char *out,
                                        unsigned int *outLen, unsigned int maxOut,
                                        const unsigned char *in, unsigned int inLen) {
  // Points into the context, so the step reads the schedules in place and copies no key material.
  const DESSchedule *s = ctx->record.schedules;
  return des_internal::CBCEncryptRoundForm(
      &ctx->cbc,
      [s](RoundForm chain, std::uint64_t next) {
        // The chain is XORed in once per block, ahead of all three passes: this is one CBC around
        // the whole triple cipher, not a chain for each DES pass.
        return des_internal::EncryptEDERoundForm(s, chain ^ RoundForm(next));
      },
      out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DES_EDE3_CBCEncryptFinal(DES_EDE3_CBC_CTX *ctx) {
  return SecretCBCEncryptFinal(&ctx->cbc);
}

AlgaeStatus A_DES_EDE3_CBCDecryptUpdate(DES_EDE3_CBC_CTX *ctx, unsigned char *out,
                                        unsigned int *outLen, unsigned int maxOut,
                                        const unsigned char *in, unsigned int inLen) {
  // Goes through the byte-block function DES_EDE, unlike encryption, which works in round form.
  // Both give the same cipher.
  return SecretCBCDecryptUpdate(&ctx->cbc, &ctx->record, DES_EDE, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DES_EDE3_CBCDecryptFinal(DES_EDE3_CBC_CTX *ctx, unsigned char *out,
                                       unsigned int *outLen, unsigned int maxOut) {
  // Must get the same record and block function as the Updates, or a block deciphered here would
  // not match the stream.
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->record, DES_EDE, out, outLen, maxOut);
}

}  // namespace veska
