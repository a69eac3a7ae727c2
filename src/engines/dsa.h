// DSA (FIPS 186) with q of 160 bits and p of 512 to 2048 bits: key
// generation through the G function, signing split into a pre-sign step
// (random bytes only) and a sign step (the 20-byte hash only), and
// verification.
#ifndef VESKA_ENGINES_DSA_H
#define VESKA_ENGINES_DSA_H

#include <cstdint>

#include "cmp/cmp.h"
#include "engines/status.h"
#include "veska/info.h"

namespace veska {

// A DSA key pair as key generation returns it: the public record, then the
// private one.
struct DSAKeyPair {
  DSAKeyInfo publicKey;   // {y, p, q, g}
  DSAKeyInfo privateKey;  // {x, p, q, g}
};

// The G function's starting state t (FIPS 186): for drawing the private
// value x, and for drawing the per-message secret k.
extern const unsigned char kGStateForX[20];
extern const unsigned char kGStateForK[20];

struct ALG_DSAKeyGenContext {
  std::uint32_t state;       // 1 after a successful Init
  ITEM pCopy, qCopy, gCopy;  // the parameters as given, owned by the context
  ITEM x, y;                 // the last key pair, owned by the context
  CMPInt p, q, g;
  DSAKeyPair keys;             // both records, pointing into the copies above
  A_ModularOperations modOps;  // filled by the method before Init
};

struct ALG_DSASignContext {
  std::uint32_t state;  // 1 initialised, 2 pre-signed
  CMPInt p, q, g, x, r, xr, kInverse;
  A_ModularOperations modOps;
};

struct ALG_DSAVerifyContext {
  std::uint32_t state;  // 1 initialised
  CMPInt p, q, g, y;
  A_ModularOperations modOps;
};

// The group checks made once, when keys and parameters are set: p odd, q
// divides p - 1, 1 < g < p with g^q = 1 mod p, and for a public key 1 < y < p -
// 1 (y null: none). ALG_ERR_BAD_KEY when one fails.
AlgaeStatus ALG_DSACheckDomain(const ITEM &p, const ITEM &q, const ITEM &g, const ITEM *y,
                               SurrenderContext *surrender);

AlgaeStatus ALG_DSAKeyGenInit(ALG_DSAKeyGenContext *context, const DSAParams *params);
// xkey: 20 bytes. The returned records live until the context is destroyed
// or the next key generation.
AlgaeStatus ALG_DSAKeyGen(ALG_DSAKeyGenContext *context, DSAKeyInfo **publicKey,
                          DSAKeyInfo **privateKey, const unsigned char *xkey,
                          SurrenderContext *surrender);
void ALG_DSAKeyGenContextDestroy(ALG_DSAKeyGenContext *context);

AlgaeStatus ALG_DSASignInit(ALG_DSASignContext *context, const DSAKeyInfo *privateKey);
// kkey: 20 bytes.
AlgaeStatus ALG_DSAPresign(ALG_DSASignContext *context, const unsigned char *kkey,
                           SurrenderContext *surrender);
// signature: 40 bytes out (r then s); hash: 20 bytes.
AlgaeStatus ALG_DSASign(ALG_DSASignContext *context, unsigned char *signature,
                        const unsigned char *hash);
void ALG_DSASignContextDestroy(ALG_DSASignContext *context);

AlgaeStatus ALG_DSAVerifyInit(ALG_DSAVerifyContext *context, const DSAKeyInfo *publicKey);
// hash: 20 bytes; signature: 40 bytes. *valid is 1 or 0; the status is 0
// either way once the signature is in range.
AlgaeStatus ALG_DSAVerify(ALG_DSAVerifyContext *context, int *valid, const unsigned char *hash,
                          const unsigned char *signature, SurrenderContext *surrender);
void ALG_DSAVerifyContextDestroy(ALG_DSAVerifyContext *context);

}  // namespace veska

#endif
