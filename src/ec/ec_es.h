// EC encryption scheme over prime and binary fields, and its key derivation.
//
// Output V || C || T: V = k G as a point octet string (uncompressed), C = M
// XOR KDF(Z, |M|), T = SHA-1(Z || C), with Z = x(k Q) as exactly L octets
// (L the coordinate length). The tag is a plain SHA-1 over Z and C, not a
// keyed MAC: a legacy format kept as peers and stored data expect it. The
// decryptor compares it in constant time and writes nothing unless it
// matches.
#ifndef VESKA_EC_EC_ES_H
#define VESKA_EC_EC_ES_H

#include "ec/ec_group.h"

namespace veska {

// out = SHA-1(Z || 1) || SHA-1(Z || 2) || ... truncated to outLen octets,
// the counter 32 bits big-endian. 0 or 16 (memory).
int ALG_KeyDerivationFunction(const unsigned char *z, unsigned int zLen, unsigned char *out,
                              unsigned int outLen);

// Encryption: Init -> 1, PreEncrypt (from 1 or 2) -> 2, Encrypt -> 1. The
// context holds V and W = k Q between the two steps, never k.
struct ECESEncryptContext {
  int state;
  ECGroup group;
  ECPoint Q, V, W;
};

// Decryption: Init -> 1; decryption runs only in state 1.
struct ECESDecryptContext {
  int state;
  ECGroup group;
  CMPInt d;
};

void ECESEncryptConstructor(ECESEncryptContext *c);
// publicKey: the recipient's key; table: null or an acceleration table.
int ECESEncryptInit(ECESEncryptContext *c, const ECKeyRecord *publicKey, const ITEM *table);
// random: ECScalarRandomLength(orderBits) octets for the ephemeral k.
int ECESPreEncrypt(ECESEncryptContext *c, const unsigned char *random, SurrenderContext *surrender);
// Writes V || C || T (|M| + 2L + 21 octets). Each message needs its own
// pre-encryption: the state returns to 1 on every outcome.
int ECESEncrypt(ECESEncryptContext *c, unsigned char *out, unsigned int *outLen,
                unsigned int maxOut, const unsigned char *message, unsigned int messageLen);
void ECESEncryptDestroy(ECESEncryptContext *c);
// Octets of the output for a message of messageLen octets.
unsigned int ECESCiphertextLength(const ECGroup *g, unsigned int messageLen);

void ECESDecryptConstructor(ECESDecryptContext *c);
int ECESDecryptInit(ECESDecryptContext *c, const ECKeyRecord *privateKey);
// V must lie on the curve and, unless the cofactor is 1, have order n; a
// refused V or a failed tag answers ALG_ERR_DATA and leaves out and *outLen
// untouched.
int ECESDecrypt(ECESDecryptContext *c, unsigned char *out, unsigned int *outLen,
                unsigned int maxOut, const unsigned char *ciphertext, unsigned int ciphertextLen,
                SurrenderContext *surrender);
void ECESDecryptDestroy(ECESDecryptContext *c);

}  // namespace veska

#endif
