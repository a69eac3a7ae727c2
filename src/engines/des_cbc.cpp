// DES-CBC engine.
#include "engines/des_cbc.h"

#include "engines/des_core.h"

namespace veska {

using des_internal::RoundForm;

// Builds the forward key schedule, then passes the IV and holdMode to the CBC layer. The result is
// ALG_OK for every key: parity and weak keys are not looked at here.
AlgaeStatus A_DES_CBCEncryptInit(DES_CBC_CTX *ctx, const unsigned char *key,
                                 const unsigned char *iv, unsigned int holdMode) {
  DESEncryptInit(&ctx->schedule, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

// Differs from the encrypt Init only in the reversed schedule. The context does not record which
// Init filled the schedule, so the caller must pair this one with the decrypt calls.
AlgaeStatus A_DES_CBCDecryptInit(DES_CBC_CTX *ctx, const unsigned char *key,
                                 const unsigned char *iv, unsigned int holdMode) {
  DESDecryptInit(&ctx->schedule, key);
  SecretCBCInit(&ctx->cbc, iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_DES_CBCEncryptUpdate(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  const std::uint32_t *k = ctx->schedule.subkeys;
  return des_internal::CBCEncryptRoundForm(
      &ctx->cbc,
      [k](RoundForm chain, std::uint64_t next) {
        // CBC XORs the previous ciphertext into the plaintext before enciphering, so the XOR sits
        // inside the call.
        return des_internal::EncryptRoundForm(k, chain ^ RoundForm(next));
      },
      out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DES_CBCEncryptFinal(DES_CBC_CTX *ctx) { return SecretCBCEncryptFinal(&ctx->cbc); }

AlgaeStatus A_DES_CBCDecryptUpdate(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  // DES has no direction of its own; it deciphers here because the Init stored the round keys in
  // reverse.
  return SecretCBCDecryptUpdate(&ctx->cbc, &ctx->schedule, DES, out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_DES_CBCDecryptFinal(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut) {
  return SecretCBCDecryptFinal(&ctx->cbc, &ctx->schedule, DES, out, outLen, maxOut);
}

}  // namespace veska
