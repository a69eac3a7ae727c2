// EC-DSA: pre-sign (k, k^-1, r = x(k G) mod n, d r), sign (s = k^-1 (e + d r)
// with the whole digest as e) and verification. The signing secrets never
// reach a branch or a memory address.
#include <initializer_list>

#include "ec/ec_status.h"
#include "support/ct.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"

namespace veska {

namespace {

// Brings the results of the number and field routines into the same set of statuses as the rest of
// the file, with 0 still meaning success.
int Fold(int status) { return EC_ErrorCode(status); }

}  // namespace

// Rounds the order's bit length up to whole octets: 256 bits give 263 / 8 = 32, and 521 bits give
// 528 / 8 = 66. A signature is two numbers of this length.
unsigned int ECDSAOrderLength(const ECGroup *g) { return ((unsigned int)g->orderBits + 7) / 8; }

void ECDSASignConstructor(ECDSASignContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  CMP_Constructor(&c->r);
}

// Leaves the context in state 1: key loaded, no k prepared. A failure leaves state 0, which
// pre-sign and sign both refuse.
int ECDSASignInit(ECDSASignContext *c, const ECKeyRecord *privateKey, const ITEM *table) {
  c->state = 0;
  if (privateKey == nullptr) return ALG_ERR_INFO;
  ECGroup *g = &c->group;
  int status = ECGroupLoad(g, &privateKey->params);
  if (status == 0) status = ECGroupAcceptTable(g, table, g->binary, 0, nullptr);
  if (status != 0) return status;
  const ITEM &key = privateKey->component;
  // Checked here because ECScalarFromOctets returns no status.
  if (key.len == 0 || key.data == nullptr) return ALG_ERR_DATA;
  ECScalarFromOctets(g, key.data, key.len, c->d);
  c->state = 1;
  return 0;
}

// k, k^-1, r and d r stay modulo n on fixed limbs; only r (published) and the
// point k G (which gives k up only to a discrete logarithm) leave them.
int ECDSAPresign(ECDSASignContext *c, const unsigned char *random, SurrenderContext *surrender) {
  // State 2 is accepted as well: a pre-sign that was not used is simply replaced.
  if (c->state != 1 && c->state != 2) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  ECScalar kM, rM;
  CMPInt k;
  ECPoint R;
  CMP_Constructor(&k);
  ECPointConstructor(&R);
  // The length of random is not passed in, so the caller must supply at least
  // ECScalarRandomLength(orderBits) octets.
  ECScalarFromOctets(g, random, ECScalarRandomLength(g->orderBits), kM);
  // Zero has no inverse modulo n, so the caller is asked to try again with new random octets.
  int status = ECScalarIsZero(g, kM) ? ALG_ERR_RETRY : 0;
  if (status == 0) status = ECScalarInvert(g, kM, c->kInv);
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECScalarToInt(g, kM, &k);
  if (status == 0) status = ECGroupMultiply(g, &g->G, &k, &R, g->baseTable, 1);
  if (status == 0 && ECPointIsInfinity(g, &R)) status = ALG_ERR_INFO;
  if (status == 0) ECPointPublish(g, &R);  // through r
  if (status == 0) status = ECGroupXInteger(g, &R, &c->r);
  if (status == 0) status = Fold(CMP_ModularReduce(&c->r, &g->n, &c->r));
  // With r = 0 the term d r would vanish and the signature would not depend on the key.
  if (status == 0 && ECIsZero(&c->r)) status = ALG_ERR_RETRY;
  if (status == 0) status = Fold(FpToMont(&g->order, &c->r, rM));
  if (status == 0) ECScalarMul(g, c->dr, c->d, rM);
  VK_Wipe(kM, sizeof kM);
  CMP_Destructor(&k);
  ECPointDestructor(&R);
  // A failed pre-sign leaves no usable k: sign again only after a new one.
  c->state = status == 0 ? 2 : 1;
  return status;
}

int ECDSASign(ECDSASignContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *digest, unsigned int digestLen) {
  if (c->state != 2) return ALG_ERR_ORDER;
  // The pre-sign is spent before any argument is checked, so even a call that fails on a short
  // buffer needs a new one. This keeps one k from signing two digests, which would let the private
  // key be computed from the two signatures.
  c->state = 1;
  ECGroup *g = &c->group;
  unsigned int Ln = ECDSAOrderLength(g);
  if (maxOut < 2 * Ln) return ALG_ERR_OUTPUT_LEN;
  if (digestLen == 0 || digest == nullptr) return ALG_ERR_DATA;
  // s = k^-1 (e + d r) mod n with the whole digest as e; s is published.
  ECScalar sM;
  ECScalarFromOctets(g, digest, digestLen, sM);
  // With n = 11, k = 3, d = 8, r = 3 and e = 5: d r = 24 mod 11 = 2, the sum is 7, k^-1 is 4, and
  // s = 28 mod 11 = 6.
  ECScalarAdd(g, sM, sM, c->dr);
  ECScalarMul(g, sM, sM, c->kInv);
  CMPInt s;
  CMP_Constructor(&s);
  unsigned int written = 0;
  int status = ECScalarToInt(g, sM, &s);
  if (status == 0) {
    VESKA_DECLASSIFY(s.value, (unsigned int)s.length * sizeof(CMPWord));
    // Leading zero words are trimmed here, after the value is declared public, because the
    // trimming depends on the value of s.
    s.length = cmpw::Normalised(s.value, s.length);
    if (ECIsZero(&s)) status = ALG_ERR_RETRY;
  }
  // Both numbers are padded to Ln octets, r first, so that the verifier can split the signature at
  // Ln without any length fields.
  if (status == 0) status = Fold(CMP_CMPIntToFixedLenOctetStr(&c->r, Ln, Ln, &written, out));
  if (status == 0) status = Fold(CMP_CMPIntToFixedLenOctetStr(&s, Ln, Ln, &written, out + Ln));
  if (status == 0) *outLen = 2 * Ln;
  VK_Wipe(sM, sizeof sM);
  CMP_Destructor(&s);
  return status;
}

void ECDSASignDestroy(ECDSASignContext *c) {
  ECGroupDestructor(&c->group);
  VK_Wipe(c->d, sizeof c->d);
  VK_Wipe(c->kInv, sizeof c->kInv);
  VK_Wipe(c->dr, sizeof c->dr);
  CMP_Destructor(&c->r);
  c->state = 0;
}

void ECDSAVerifyConstructor(ECDSAVerifyContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  ECPointConstructor(&c->Q);
}

int ECDSAVerifyInit(ECDSAVerifyContext *c, const ECKeyRecord *publicKey, const ITEM *table) {
  c->state = 0;
  if (publicKey == nullptr) return ALG_ERR_INFO;
  ECGroup *g = &c->group;
  int status = ECGroupLoad(g, &publicKey->params);
  if (status != 0) return status;
  // The key is read first so that the public sub-table can be checked against it.
  const ITEM &key = publicKey->component;
  if ((status = ECGroupReadPoint(g, key.data, key.len, &c->Q)) != 0) return status;
  if ((status = ECGroupAcceptTable(g, table, 1, 1, &c->Q)) != 0) return status;
  c->state = 1;
  return 0;
}

// The status and *valid answer different questions. A well-formed signature that does not match
// returns 0 with *valid 0, while a malformed or out-of-range one returns ALG_ERR_DATA, so callers
// must look at both. The state stays 1, so one Init serves many verifications.
int ECDSAVerify(ECDSAVerifyContext *c, int *valid, const unsigned char *digest,
                unsigned int digestLen, const unsigned char *signature, unsigned int signatureLen,
                SurrenderContext *surrender) {
  *valid = 0;
  if (c->state != 1) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  unsigned int Ln = ECDSAOrderLength(g);
  if (signature == nullptr || signatureLen != 2 * Ln) return ALG_ERR_DATA;
  if (digest == nullptr || digestLen == 0) return ALG_ERR_DATA;
  CMPInt e, r, s, w, u1, u2, v;
  ECPoint P1, P2, R;
  for (CMPInt *x : {&e, &r, &s, &w, &u1, &u2, &v}) CMP_Constructor(x);
  for (ECPoint *P : {&P1, &P2, &R}) ECPointConstructor(P);
  int status = Fold(CMP_OctetStringToCMPInt(digest, digestLen, &e));
  if (status == 0) status = Fold(CMP_OctetStringToCMPInt(signature, Ln, &r));
  if (status == 0) status = Fold(CMP_OctetStringToCMPInt(signature + Ln, Ln, &s));
  // Both r and s must lie in 1 .. n-1. This also keeps s = 0 away from the inversion below.
  if (status == 0 &&
      (ECIsZero(&r) || CMP_Compare(&r, &g->n) >= 0 || ECIsZero(&s) || CMP_Compare(&s, &g->n) >= 0))
    status = ALG_ERR_DATA;
  if (status == 0) status = CMP_ModInvert(&s, &g->n, &w) == 0 ? 0 : ALG_ERR_DATA;
  // Here u1 = e w and u2 = r w, with w = s^-1. Continuing the signing example, s = 6 gives w = 2,
  // u1 = 10 and u2 = 6; then u1 + u2 d = 58 mod 11 = 3, which is k, so R is the signer's point k
  // G.
  if (status == 0) status = Fold(CMP_ModularReduce(&e, &g->n, &u1));
  if (status == 0) status = Fold(CMP_ModMultiply(&u1, &w, &g->n, &u1));
  if (status == 0) status = Fold(CMP_ModMultiply(&r, &w, &g->n, &u2));
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0 && g->baseTable == nullptr && g->publicTable == nullptr) {
    // Without tables both multiples share one chain of doublings.
    if (CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
    if (status == 0) status = ECGroupTwinMultiply(g, &g->G, &u1, &c->Q, &u2, &R);
  } else {
    // Reached when at least one table exists; the other may still be null and is passed on as
    // such.
    if (status == 0) status = ECGroupMultiply(g, &g->G, &u1, &P1, g->baseTable, 0);
    if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
    if (status == 0) status = ECGroupMultiply(g, &c->Q, &u2, &P2, g->publicTable, 0);
    if (status == 0) status = ECGroupAdd(g, &P1, &P2, &R);
  }
  // The point at infinity has no x coordinate to compare with r.
  if (status == 0 && ECPointIsInfinity(g, &R)) status = ALG_ERR_DATA;
  if (status == 0) status = ECGroupXInteger(g, &R, &v);
  if (status == 0) status = Fold(CMP_ModularReduce(&v, &g->n, &v));
  if (status == 0) *valid = CMP_Compare(&v, &r) == 0;
  // Nothing returns between construction and this point, so failures also pass through the
  // clean-up.
  for (CMPInt *x : {&e, &r, &s, &w, &u1, &u2, &v}) CMP_Destructor(x);
  for (ECPoint *P : {&P1, &P2, &R}) ECPointDestructor(P);
  return status;
}

void ECDSAVerifyDestroy(ECDSAVerifyContext *c) {
  ECGroupDestructor(&c->group);
  ECPointDestructor(&c->Q);
  c->state = 0;
}

}  // namespace veska
