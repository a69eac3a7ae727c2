// EC protocol engines over prime and binary fields: key-pair generation,
// EC-DSA (pre-sign, sign, verify), two-phase EC Diffie-Hellman and the
// acceleration-table builders. Every call but the destroys answers an engine
// status. Secret scalars come from ECScalarRandomLength random octets.
#ifndef VESKA_EC_EC_PROTOCOLS_H
#define VESKA_EC_EC_PROTOCOLS_H

#include "ec/ec_group.h"

namespace veska {

// ---- Key generation ----

// The generated pair: the private record, then the public one. Both carry
// the caller's parameter record (sharing its octets) and a key value owned
// by the context.
struct ECKeyPairRecords {
  ECKeyRecord privateKey;
  ECKeyRecord publicKey;
};

struct ECKeyGenContext {
  int state;  // 1 after a successful Init
  ECKeyPairRecords keys;
  ECGroup group;
  unsigned char *privateOctets;
  unsigned int privateLen;
  unsigned char *publicOctets;
  unsigned int publicLen;
};

void ECKeyGenConstructor(ECKeyGenContext *c);
int ECKeyGenInit(ECKeyGenContext *c, const ECParamsInfo *info);
// random: ECScalarRandomLength(orderBits) octets. A second pair replaces the
// first, whose octets are cleared and freed.
int ECKeyGen(ECKeyGenContext *c, ECKeyPairRecords **keys, const unsigned char *random,
             SurrenderContext *surrender);
void ECKeyGenDestroy(ECKeyGenContext *c);

// ---- EC-DSA ----

struct ECDSASignContext {
  int state;  // 1 ready, 2 pre-signed
  ECGroup group;
  ECScalar d, kInv, dr;  // secrets mod n (Montgomery form)
  CMPInt r;
};

struct ECDSAVerifyContext {
  int state;
  ECGroup group;
  ECPoint Q;
};

void ECDSASignConstructor(ECDSASignContext *c);
int ECDSASignInit(ECDSASignContext *c, const ECKeyRecord *privateKey, const ITEM *table);
int ECDSAPresign(ECDSASignContext *c, const unsigned char *random, SurrenderContext *surrender);
// r || s, each ceil(orderBits/8) octets; the whole digest is the integer e.
int ECDSASign(ECDSASignContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *digest, unsigned int digestLen);
void ECDSASignDestroy(ECDSASignContext *c);
unsigned int ECDSAOrderLength(const ECGroup *g);

void ECDSAVerifyConstructor(ECDSAVerifyContext *c);
int ECDSAVerifyInit(ECDSAVerifyContext *c, const ECKeyRecord *publicKey, const ITEM *table);
// *valid = 1 for a valid signature; the status reports failures only.
int ECDSAVerify(ECDSAVerifyContext *c, int *valid, const unsigned char *digest,
                unsigned int digestLen, const unsigned char *signature, unsigned int signatureLen,
                SurrenderContext *surrender);
void ECDSAVerifyDestroy(ECDSAVerifyContext *c);

// ---- EC Diffie-Hellman ----

struct ECDHContext {
  int state;  // 1 initialised, 2 phase 1 done, 3 phase 2 done
  ECGroup group;
  CMPInt x;
};

void ECDHConstructor(ECDHContext *c);
int ECDHInit(ECDHContext *c, const ECParamsInfo *info);
int ECDHPhase1(ECDHContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               const unsigned char *random, SurrenderContext *surrender);
// The peer's point must lie on the curve and, unless the cofactor is 1, have
// order n (ALG_ERR_DATA otherwise).
int ECDHPhase2(ECDHContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               const unsigned char *other, unsigned int otherLen, SurrenderContext *surrender);
void ECDHDestroy(ECDHContext *c);

// ---- Acceleration-table builders ----

struct ECTableContext {
  int state;
  int type;  // 1 base point, 2 base point and public key
  ECGroup group;
  ECPoint Q;
};

void ECTableConstructor(ECTableContext *c);
int ECTableBaseInit(ECTableContext *c, const ECParameterRecord *params);
int ECTablePublicInit(ECTableContext *c, const ECKeyRecord *publicKey);
int ECTableGetOutputLen(ECTableContext *c, unsigned int *len);
int ECTableBuild(ECTableContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut);
void ECTableDestroy(ECTableContext *c);

}  // namespace veska

#endif
