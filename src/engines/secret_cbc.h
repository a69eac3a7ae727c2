// Generic CBC layer (FIPS 81) under every 8-byte block-cipher CBC engine:
// DES, triple DES, DESX, RC2 and RC5. The layer keeps the IV, the chain and
// the bytes of an incomplete block; the cipher's key context and its block
// routine are passed on every call.
#ifndef VESKA_ENGINES_SECRET_CBC_H
#define VESKA_ENGINES_SECRET_CBC_H

#include <cstdint>

#include "engines/status.h"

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
typedef void (*BlockCipherFunction)(void *keyContext, unsigned char *out,
                                    const unsigned char *in);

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

}  // namespace veska

#endif
