// RC5-w/r/b with 32-bit words (8-byte blocks) and 64-bit words (16-byte
// blocks), 0 to 255 key bytes and 0 to 255 rounds; and RC5-CBC (32-bit
// words) over the CBC layer.
//
// Key tables are word arrays whose size follows the round count r, so the
// routines take them as untyped memory (4-byte aligned):
//   RC5-32: r, then S[0..2r+1]                       8r + 12 bytes
//   RC5-64: r, then S[0..2r+1] as (low, high) words  16r + 20 bytes
//   RC5-CBC context: SecretCbcContext, then the RC5-32 table, 8r + 52 bytes
#ifndef VESKA_ENGINES_RC5_H
#define VESKA_ENGINES_RC5_H

#include <cstdint>

#include "engines/secret_cbc.h"
#include "engines/status.h"
#include "veska/info.h"
#include "veska/types.h"

namespace veska {

constexpr unsigned int A_RC5KeyTableLen(unsigned int rounds) { return 8 * rounds + 12; }
constexpr unsigned int A_RC5_64KeyTableLen(unsigned int rounds) { return 16 * rounds + 20; }
constexpr unsigned int A_RC5_CBCContextLen(unsigned int rounds) { return 8 * rounds + 52; }

// Stores the rounds at the head of the table, then gives
// ALG_ERR_NOT_SUPPORTED for a key over 255 bytes or over 255 rounds;
// otherwise expands the key into S.
AlgaeStatus A_RC5Init(void *table, const ITEM *key, unsigned int rounds);
AlgaeStatus A_RC5Init64(void *table, const ITEM *key, unsigned int rounds);

// One block; out may equal in.
void A_RC5Encrypt(void *table, unsigned char *out, const unsigned char *in);
void A_RC5Decrypt(void *table, unsigned char *out, const unsigned char *in);
void A_RC5Encrypt64(void *table, unsigned char *out, const unsigned char *in);
void A_RC5Decrypt64(void *table, unsigned char *out, const unsigned char *in);

// 64-bit helpers for a machine without a 64-bit type. A two-word value is
// {low, high}; an 8-byte value is big-endian.
// Rotates an 8-byte value by bits mod 64: whole bytes first, then the rest.
void RC5_Rotate64LeftBE(unsigned char *value, unsigned int bits);
void RC5_Rotate64RightBE(unsigned char *value, unsigned int bits);
// a = a + b and a = a - b modulo 2^64.
void addRC5(std::uint32_t *a, const std::uint32_t *b);
void subRC5(std::uint32_t *a, const std::uint32_t *b);
// a = a + (high:low) modulo 2^64.
void addRC5Const(std::uint32_t *a, std::uint32_t high, std::uint32_t low);
// Stores byte as bits [bits, bits + 8) of an 8-byte value; bits is 0..56,
// a multiple of 8.
void shiftAndAddRC5_64(unsigned char *value, unsigned int bits, unsigned char byte);

// RC5-CBC: A_RC5Init with the parameters' rounds (its error returns at
// once), then the CBC layer with the parameters' IV. The context is
// A_RC5_CBCContextLen(rounds) bytes.
AlgaeStatus A_RC5_CBCEncryptInit(void *context, const ITEM *key, const RC5CBCParams *params,
                                 unsigned int holdMode);
AlgaeStatus A_RC5_CBCDecryptInit(void *context, const ITEM *key, const RC5CBCParams *params,
                                 unsigned int holdMode);
AlgaeStatus A_RC5_CBCEncryptUpdate(void *context, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen);
AlgaeStatus A_RC5_CBCEncryptFinal(void *context);
AlgaeStatus A_RC5_CBCDecryptUpdate(void *context, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen);
AlgaeStatus A_RC5_CBCDecryptFinal(void *context, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut);

}  // namespace veska

#endif
