// CBC engines of the DES family: DES-CBC, three-key triple DES (EDE3-CBC)
// and DESX-CBC, thin wrappers over the CBC layer. Init takes (context, key,
// 8-byte IV, holdMode); Update (context, out, out length, maximum, in, in
// length); decrypt Final (context, out, out length, maximum); encrypt Final
// the context only. Codes are the CBC layer's.
#ifndef VESKA_ENGINES_DES_CBC_H
#define VESKA_ENGINES_DES_CBC_H

#include "engines/des.h"
#include "engines/secret_cbc.h"

namespace veska {

// State of one DES-CBC stream in one direction: changing direction takes a new Init, since the
// schedule holds the round keys in one order only.
struct DES_CBC_CTX {
  // First in all three contexts; the wrappers hand its address to the CBC layer separately from
  // the key material.
  SecretCbcContext cbc;
  DESSchedule schedule;
};
// 168 = 40 for the CBC state + 128 for the schedule. A change in either part breaks the build
// here.
static_assert(sizeof(DES_CBC_CTX) == 168, "DES-CBC context size");

// As DES_CBC_CTX, but the key part is three schedules whose order and directions are fixed by the
// Init used.
struct DES_EDE3_CBC_CTX {
  SecretCbcContext cbc;
  DESEDERecord record;
};
// 424 = 40 + 3 * 128.
static_assert(sizeof(DES_EDE3_CBC_CTX) == 424, "EDE3-CBC context size");

// The record holds the whitening keys as plain bytes beside the schedule. They are stored alike
// for both directions; only the schedule differs.
struct DESX_CBC_CTX {
  SecretCbcContext cbc;
  // Its work block is written during decryption, so the record is not constant after Init.
  DESXRecord record;
};
// 192 = 40 + 152, the latter being three 8-byte blocks and a 128-byte schedule.
static_assert(sizeof(DESX_CBC_CTX) == 192, "DESX-CBC context size");

// DES-CBC, 8-byte key.
AlgaeStatus A_DES_CBCEncryptInit(DES_CBC_CTX *ctx, const unsigned char *key,
                                 const unsigned char *iv, unsigned int holdMode);
// Takes the same key bytes as the encrypt Init; the reversal happens in the schedule.
AlgaeStatus A_DES_CBCDecryptInit(DES_CBC_CTX *ctx, const unsigned char *key,
                                 const unsigned char *iv, unsigned int holdMode);
// Needs a context from the encrypt Init. One from the decrypt Init has the same type and would be
// run without an error, giving wrong output.
AlgaeStatus A_DES_CBCEncryptUpdate(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen);
AlgaeStatus A_DES_CBCEncryptFinal(DES_CBC_CTX *ctx);
// Needs a context from the decrypt Init, for the same reason.
AlgaeStatus A_DES_CBCDecryptUpdate(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen);
AlgaeStatus A_DES_CBCDecryptFinal(DES_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut);

// EDE3-CBC, 24-byte key K1 | K2 | K3.
AlgaeStatus A_DES_EDE3_CBCEncryptInit(DES_EDE3_CBC_CTX *ctx, const unsigned char *key,
                                      const unsigned char *iv, unsigned int holdMode);
// The key stays in the order K1 | K2 | K3 for decryption too. Callers must not swap the parts, as
// the Init reverses them itself.
AlgaeStatus A_DES_EDE3_CBCDecryptInit(DES_EDE3_CBC_CTX *ctx, const unsigned char *key,
                                      const unsigned char *iv, unsigned int holdMode);
AlgaeStatus A_DES_EDE3_CBCEncryptUpdate(DES_EDE3_CBC_CTX *ctx, unsigned char *out,
                                        unsigned int *outLen, unsigned int maxOut,
                                        const unsigned char *in, unsigned int inLen);
AlgaeStatus A_DES_EDE3_CBCEncryptFinal(DES_EDE3_CBC_CTX *ctx);
// Runs the record's schedules first to last as encryption does, so the decrypt Init must have
// filled them.
AlgaeStatus A_DES_EDE3_CBCDecryptUpdate(DES_EDE3_CBC_CTX *ctx, unsigned char *out,
                                        unsigned int *outLen, unsigned int maxOut,
                                        const unsigned char *in, unsigned int inLen);
AlgaeStatus A_DES_EDE3_CBCDecryptFinal(DES_EDE3_CBC_CTX *ctx, unsigned char *out,
                                       unsigned int *outLen, unsigned int maxOut);

// DESX-CBC, 24-byte key K | input whitening | output whitening.
AlgaeStatus A_DESX_CBCEncryptInit(DESX_CBC_CTX *ctx, const unsigned char *key,
                                  const unsigned char *iv, unsigned int holdMode);
// Same key layout as for encryption. The whitening keys trade places in the block function, not in
// the stored record.
AlgaeStatus A_DESX_CBCDecryptInit(DESX_CBC_CTX *ctx, const unsigned char *key,
                                  const unsigned char *iv, unsigned int holdMode);
// Reads the whitening keys and schedule but leaves the record's work block alone.
AlgaeStatus A_DESX_CBCEncryptUpdate(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                    unsigned int maxOut, const unsigned char *in,
                                    unsigned int inLen);
AlgaeStatus A_DESX_CBCEncryptFinal(DESX_CBC_CTX *ctx);
AlgaeStatus A_DESX_CBCDecryptUpdate(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                    unsigned int maxOut, const unsigned char *in,
                                    unsigned int inLen);
AlgaeStatus A_DESX_CBCDecryptFinal(DESX_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut);

}  // namespace veska

#endif
