// RC2 (RFC 2268): 64-bit blocks, keys of 1 to 128 bytes, effective key
// length of 1 to 1024 bits; and the RC2-CBC engine over the CBC layer.
#ifndef VESKA_ENGINES_RC2_H
#define VESKA_ENGINES_RC2_H

#include <cstdint>

#include "engines/secret_cbc.h"
#include "engines/status.h"
#include "veska/info.h"
#include "veska/types.h"

namespace veska {

// The 64 expanded 16-bit key words, each in its own 32-bit word.
struct RC2KeyTable {
  std::uint32_t K[64];
};
static_assert(sizeof(RC2KeyTable) == 256, "RC2 key table layout");

struct RC2_CBC_CTX {
  SecretCbcContext cbc;
  RC2KeyTable table;
};
static_assert(sizeof(RC2_CBC_CTX) == 296, "RC2-CBC context size");

// Key expansion; ALG_ERR_NOT_SUPPORTED for a key length outside 1..128 or
// effective bits outside 1..1024 (the table is then left alone).
AlgaeStatus RC2Init(RC2KeyTable *table, const ITEM *key, unsigned int effectiveBits);

// One block each; out may equal in.
void RC2Encrypt(void *table, unsigned char *out, const unsigned char *in);
void RC2Decrypt(void *table, unsigned char *out, const unsigned char *in);

// RC2-CBC: RC2Init with the parameters' effective bits (its error returns
// at once), then the CBC layer with the parameters' 8-byte IV.
AlgaeStatus A_RC2_CBCEncryptInit(RC2_CBC_CTX *ctx, const ITEM *key, const RC2CBCParams *params,
                                 unsigned int holdMode);
AlgaeStatus A_RC2_CBCDecryptInit(RC2_CBC_CTX *ctx, const ITEM *key, const RC2CBCParams *params,
                                 unsigned int holdMode);
AlgaeStatus A_RC2_CBCEncryptUpdate(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen);
AlgaeStatus A_RC2_CBCEncryptFinal(RC2_CBC_CTX *ctx);
AlgaeStatus A_RC2_CBCDecryptUpdate(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen);
AlgaeStatus A_RC2_CBCDecryptFinal(RC2_CBC_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut);

}  // namespace veska

#endif
