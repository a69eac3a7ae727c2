// EC-DSA: pre-sign (k, k^-1, r = x(k G) mod n, d r), sign (s = k^-1 (e + d r)
// with the whole digest as e) and verification.
#include <initializer_list>

#include "support/memory.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"

namespace veska {

namespace {

int Fold(int status) { return ALG_ErrorCode(status); }

}  // namespace

unsigned int ECDSAOrderLength(const ECGroup *g) { return ((unsigned int)g->orderBits + 7) / 8; }

void ECDSASignConstructor(ECDSASignContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  CMP_Constructor(&c->d);
  CMP_Constructor(&c->kInv);
  CMP_Constructor(&c->r);
  CMP_Constructor(&c->dr);
}

int ECDSASignInit(ECDSASignContext *c, const ECKeyRecord *privateKey, const ITEM *table) {
  c->state = 0;
  if (privateKey == nullptr) return ALG_ERR_INFO;
  ECGroup *g = &c->group;
  int status = ECGroupLoad(g, &privateKey->params);
  if (status == 0) status = ECGroupAcceptTable(g, table, g->binary, 0, nullptr);
  if (status != 0) return status;
  const ITEM &key = privateKey->component;
  if (key.len == 0 || key.data == nullptr) return ALG_ERR_DATA;
  if ((status = Fold(CMP_OctetStringToCMPInt(key.data, key.len, &c->d))) != 0) return status;
  c->state = 1;
  return 0;
}

int ECDSAPresign(ECDSASignContext *c, const unsigned char *random, SurrenderContext *surrender) {
  if (c->state != 1 && c->state != 2) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  CMPInt k;
  ECPoint R;
  CMP_Constructor(&k);
  ECPointConstructor(&R);
  int status = ECScalarFromRandom(random, g->orderBits, &g->n, &k);
  if (status == 0 && ECIsZero(&k)) status = ALG_ERR_RETRY;
  if (status == 0) status = CMP_BinaryInv(&k, &g->n, &c->kInv) == 0 ? 0 : ALG_ERR_RETRY;
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &g->G, &k, &R, g->baseTable, 1);
  if (status == 0 && ECPointIsInfinity(g, &R)) status = ALG_ERR_INFO;
  if (status == 0) status = ECGroupXInteger(g, &R, &c->r);
  if (status == 0) status = Fold(CMP_ModularReduce(&c->r, &g->n, &c->r));
  if (status == 0 && ECIsZero(&c->r)) status = ALG_ERR_RETRY;
  if (status == 0) status = Fold(CMP_ModMultiply(&c->d, &c->r, &g->n, &c->dr));
  CMP_Destructor(&k);
  ECPointDestructor(&R);
  // A failed pre-sign leaves no usable k: sign again only after a new one.
  c->state = status == 0 ? 2 : 1;
  return status;
}

int ECDSASign(ECDSASignContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *digest, unsigned int digestLen) {
  if (c->state != 2) return ALG_ERR_ORDER;
  c->state = 1;
  ECGroup *g = &c->group;
  unsigned int Ln = ECDSAOrderLength(g);
  if (maxOut < 2 * Ln) return ALG_ERR_OUTPUT_LEN;
  if (digestLen == 0 || digest == nullptr) return ALG_ERR_DATA;
  CMPInt e, s;
  CMP_Constructor(&e);
  CMP_Constructor(&s);
  unsigned int written = 0;
  int status = Fold(CMP_OctetStringToCMPInt(digest, digestLen, &e));
  if (status == 0) status = Fold(CMP_Add(&e, &c->dr, &s));
  if (status == 0) status = Fold(CMP_ModMultiply(&c->kInv, &s, &g->n, &s));
  if (status == 0 && ECIsZero(&s)) status = ALG_ERR_RETRY;
  if (status == 0) status = Fold(CMP_CMPIntToFixedLenOctetStr(&c->r, Ln, Ln, &written, out));
  if (status == 0) status = Fold(CMP_CMPIntToFixedLenOctetStr(&s, Ln, Ln, &written, out + Ln));
  if (status == 0) *outLen = 2 * Ln;
  CMP_Destructor(&e);
  CMP_Destructor(&s);
  return status;
}

void ECDSASignDestroy(ECDSASignContext *c) {
  ECGroupDestructor(&c->group);
  CMP_Destructor(&c->d);
  CMP_Destructor(&c->kInv);
  CMP_Destructor(&c->r);
  CMP_Destructor(&c->dr);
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

int ECDSAVerify(ECDSAVerifyContext *c, int *valid, const unsigned char *digest, unsigned int digestLen,
                const unsigned char *signature, unsigned int signatureLen, SurrenderContext *surrender) {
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
  if (status == 0 && (ECIsZero(&r) || CMP_Compare(&r, &g->n) >= 0 ||
                      ECIsZero(&s) || CMP_Compare(&s, &g->n) >= 0))
    status = ALG_ERR_DATA;
  if (status == 0) status = CMP_ModInvert(&s, &g->n, &w) == 0 ? 0 : ALG_ERR_DATA;
  if (status == 0) status = Fold(CMP_ModularReduce(&e, &g->n, &u1));
  if (status == 0) status = Fold(CMP_ModMultiply(&u1, &w, &g->n, &u1));
  if (status == 0) status = Fold(CMP_ModMultiply(&r, &w, &g->n, &u2));
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0 && g->baseTable == nullptr && g->publicTable == nullptr) {
    // Without tables both multiples share one chain of doublings.
    if (CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
    if (status == 0) status = ECGroupTwinMultiply(g, &g->G, &u1, &c->Q, &u2, &R);
  } else {
    if (status == 0) status = ECGroupMultiply(g, &g->G, &u1, &P1, g->baseTable, 0);
    if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
    if (status == 0) status = ECGroupMultiply(g, &c->Q, &u2, &P2, g->publicTable, 0);
    if (status == 0) status = ECGroupAdd(g, &P1, &P2, &R);
  }
  if (status == 0 && ECPointIsInfinity(g, &R)) status = ALG_ERR_DATA;
  if (status == 0) status = ECGroupXInteger(g, &R, &v);
  if (status == 0) status = Fold(CMP_ModularReduce(&v, &g->n, &v));
  if (status == 0) *valid = CMP_Compare(&v, &r) == 0;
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
