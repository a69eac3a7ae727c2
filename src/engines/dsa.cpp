#include "engines/dsa.h"

#include <initializer_list>

#include "support/ct.h"
#include "cmp/cmp_limbs.h"
#include "engines/engine_int.h"
#include "engines/fips186_g.h"
#include "support/memory.h"

namespace veska {

const unsigned char kGStateForX[20] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA,
                                       0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0xC3, 0xD2, 0xE1, 0xF0};
const unsigned char kGStateForK[20] = {0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32,
                                       0x54, 0x76, 0xC3, 0xD2, 0xE1, 0xF0, 0x67, 0x45, 0x23, 0x01};

namespace {

constexpr int kQBits = 160;
constexpr int kMinPBits = 512, kMaxPBits = 2048;
constexpr unsigned int kHashLen = 20;

int Load(const ITEM &item, CMPInt *x) { return CMP_OctetStringToCMPInt(item.data, item.len, x); }

// Loads p and q and checks their sizes (ALG_ERR_MODULUS_LEN).
int LoadPQ(const ITEM &p, const ITEM &q, CMPInt *P, CMPInt *Q) {
  int status = Load(p, P);
  if (status == 0) status = Load(q, Q);
  if (status != 0) return ALG_ErrorCode(status);
  int pBits = CMP_BitLengthOfCMPInt(P);
  if (pBits < kMinPBits || pBits > kMaxPBits || CMP_BitLengthOfCMPInt(Q) != kQBits)
    return ALG_ERR_MODULUS_LEN;
  return ALG_OK;
}

// Loads value and checks it lies below bound (failure code given).
int LoadBelow(const ITEM &item, const CMPInt *bound, CMPInt *x, int failure) {
  int status = Load(item, x);
  if (status != 0) return ALG_ErrorCode(status);
  return CMP_Compare(x, bound) < 0 ? ALG_OK : failure;
}

int CopyItem(const ITEM &from, ITEM *to) {
  to->data = static_cast<unsigned char *>(T_malloc(from.len));
  if (to->data == nullptr) return ALG_ERR_MEMORY;
  T_memcpy(to->data, from.data, from.len);
  to->len = from.len;
  return ALG_OK;
}

void FreeItem(ITEM *item) {
  VK_WipeAndFree(item->data, item->len);
  item->data = nullptr;
  item->len = 0;
}

// Writes x as its minimal big-endian octets into a new buffer.
int WriteMinimal(const CMPInt *x, ITEM *to) {
  unsigned int len = (static_cast<unsigned int>(CMP_BitLengthOfCMPInt(x)) + 7) / 8;
  if (len == 0) len = 1;
  to->data = static_cast<unsigned char *>(T_malloc(len));
  if (to->data == nullptr) return ALG_ERR_MEMORY;
  to->len = len;
  return ALG_ErrorCode(CMP_CMPIntToFixedLenOctetStr(x, len, len, &to->len, to->data));
}

// The bit length of 0 is 1, so zero is told by its words.
bool IsZero(const CMPInt *x) { return x->length <= 0 || (x->length == 1 && x->value[0] == 0); }

// 0 when 1 < x < bound (bound - 1 when minusOne), else failure: the ranges
// every use of the group checks again, cheaply, before it computes with g
// or y.
int Inside(const CMPInt *x, const CMPInt *bound, bool minusOne, int failure) {
  if (CMP_BitLengthOfCMPInt(x) < 2) return failure;  // 0 and 1
  EngineInt top;
  int status = CMP_Move(bound, top.get());
  if (status == 0 && minusOne) status = CMP_SubtractCMPWord(1, top.get());
  if (status != 0) return ALG_ErrorCode(status);
  return CMP_Compare(x, top.get()) < 0 ? ALG_OK : failure;
}

// Secrets modulo q (k, its inverse, x r) keep q's word count, leading zero
// words included, so no length or branch follows their values; only what is
// published (r, s) or public by design is declassified. An even q, which
// no valid group has, takes the general routines.

// a b mod q, a below 2^(64 limbs of q) and b below q.
int MulModQ(const A_ModularOperations &ops, const CMPInt *a, const CMPInt *b, const CMPInt *q,
            CMPInt *out) {
  return CMP_IsCMPOdd(q) ? ModMultiplySecret(a, b, q, out) : ops.ModMultiply(a, b, q, out);
}

// Zero, told from every word at once; the answer is public (a redraw).
bool IsZeroSecret(const CMPInt *x) {
  CMPWord any = 0;
  for (int i = 0; i < x->length; ++i) any |= x->value[i];
  bool zero = any == 0 ? true : false;
  VESKA_DECLASSIFY(&zero, sizeof zero);
  return zero;
}

// Sets x to the value it holds, without its leading zero words: for values
// about to be published.
void Publish(CMPInt *x) {
  VESKA_DECLASSIFY(&x->length, sizeof x->length);
  VESKA_DECLASSIFY(x->value, (unsigned int)x->length * sizeof(CMPWord));
  while (x->length > 1 && x->value[x->length - 1] == 0) --x->length;
}

// sum = a + b over words words (both fit them), without a branch on the
// values.
int AddFixed(const CMPInt *a, const CMPInt *b, int words, CMPInt *sum) {
  int status = CMP_reallocNoCopy(words, sum);
  if (status != 0) return status;
  uint64_t carry = 0;
  for (int i = 0; i < words; ++i) {
    carry += (uint64_t)(i < a->length ? a->value[i] : 0) + (i < b->length ? b->value[i] : 0);
    sum->value[i] = (CMPWord)carry;
    carry >>= 32;
  }
  sum->length = words;
  return 0;
}

// k^-1 mod q by the table's inverse: the library's own runs in constant
// time (an application's is its own affair).
int TableInvert(const A_ModularOperations &ops, const CMPInt *k, const CMPInt *q, CMPInt *inverse) {
  if (ops.ModInvert == CMP_ModInvert) return ModInvertSecret(k, q, inverse);
  return ops.ModInvert(k, q, inverse);
}

// k^-1 mod q as k^(q-2) mod q through the secret-exponent path, so nothing
// about k shows in branches or addresses. A q that is not prime fails the
// check k k^-1 = 1 and takes the general inverse, so results never change.
int InvertK(const A_ModularOperations &ops, const CMPInt *k, const CMPInt *q, CMPInt *inverse) {
  if (CMP_IsCMPEven(q)) return TableInvert(ops, k, q, inverse);
  EngineInt exponent, check;
  int status = CMP_Move(q, exponent.get());
  if (status == 0) status = CMP_SubtractCMPWord(2, exponent.get());
  if (status == 0) status = ops.ModExpSecret(k, exponent.get(), q, inverse, nullptr);
  // The result's words are written up to twice q's limbs: keep q's count.
  if (status == 0) inverse->length = q->length;
  if (status == 0) status = ModMultiplySecret(k, inverse, q, check.get());
  if (status != 0) return status;
  Publish(check.get());  // 1 whenever q is prime
  if (check->length == 1 && check->value[0] == 1) return 0;
  // k = 0 (drawn again) or a q that is not prime: the general inverse. An
  // application's inverse gets k without its leading zero words.
  EngineInt plain;
  status = CMP_Move(k, plain.get());
  if (status != 0) return status;
  if (ops.ModInvert == CMP_ModInvert) return ModInvertSecret(plain.get(), q, inverse);
  Publish(plain.get());
  return ops.ModInvert(plain.get(), q, inverse);
}

}  // namespace

AlgaeStatus ALG_DSACheckDomain(const ITEM &p, const ITEM &q, const ITEM &g, const ITEM *y,
                               SurrenderContext *surrender) {
  EngineInt P, Q, G, Y, t, r;
  int status = Load(p, P.get());
  if (status == 0) status = Load(q, Q.get());
  if (status == 0) status = Load(g, G.get());
  if (status == 0 && y != nullptr) status = Load(*y, Y.get());
  if (status != 0) return ALG_ErrorCode(status);
  // p odd and above 3, q not zero and no longer than p.
  if (CMP_BitLengthOfCMPInt(P.get()) < 3 || (P->value[0] & 1) == 0 || IsZero(Q.get()) ||
      CMP_BitLengthOfCMPInt(Q.get()) > CMP_BitLengthOfCMPInt(P.get()))
    return ALG_ERR_BAD_KEY;
  // q divides p - 1.
  status = CMP_Move(P.get(), t.get());
  if (status == 0) status = CMP_SubtractCMPWord(1, t.get());
  if (status == 0) status = CMP_ModularReduce(t.get(), Q.get(), r.get());
  if (status != 0) return ALG_ErrorCode(status);
  if (!IsZero(r.get())) return ALG_ERR_BAD_KEY;
  // 1 < g < p and g^q = 1 mod p.
  if ((status = Inside(G.get(), P.get(), false, ALG_ERR_BAD_KEY)) != ALG_OK) return status;
  status = CMP_ModExp(G.get(), Q.get(), P.get(), r.get(), surrender);
  if (status != 0) return ALG_ErrorCode(status);
  if (CMP_BitLengthOfCMPInt(r.get()) != 1 || IsZero(r.get())) return ALG_ERR_BAD_KEY;
  // 1 < y < p - 1.
  return y != nullptr ? Inside(Y.get(), P.get(), true, ALG_ERR_BAD_KEY) : ALG_OK;
}

// ---- Key generation ---------------------------------------------------------------

AlgaeStatus ALG_DSAKeyGenInit(ALG_DSAKeyGenContext *context, const DSAParams *params) {
  context->state = 0;
  context->pCopy = context->qCopy = context->gCopy = context->x = context->y = ITEM{nullptr, 0};
  CMP_Constructor(&context->p);
  CMP_Constructor(&context->q);
  CMP_Constructor(&context->g);
  int status = LoadPQ(params->p, params->q, &context->p, &context->q);
  if (status == ALG_OK) status = LoadBelow(params->g, &context->p, &context->g, ALG_ERR_INFO);
  if (status == ALG_OK) status = Inside(&context->g, &context->p, false, ALG_ERR_INFO);
  if (status == ALG_OK) status = CopyItem(params->p, &context->pCopy);
  if (status == ALG_OK) status = CopyItem(params->q, &context->qCopy);
  if (status == ALG_OK) status = CopyItem(params->g, &context->gCopy);
  if (status != ALG_OK) return status;
  context->keys.publicKey = {{nullptr, 0}, context->pCopy, context->qCopy, context->gCopy};
  context->keys.privateKey = context->keys.publicKey;
  context->state = 1;
  return ALG_OK;
}

// Each run replaces the previous pair; its buffers are cleared and freed
// first rather than left behind.
AlgaeStatus ALG_DSAKeyGen(ALG_DSAKeyGenContext *context, DSAKeyInfo **publicKey,
                          DSAKeyInfo **privateKey, const unsigned char *xkey,
                          SurrenderContext *surrender) {
  if (CheckSurrender(surrender) != 0) return ALG_ERR_CANCEL;
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  FreeItem(&context->x);
  FreeItem(&context->y);
  context->keys.publicKey.value = context->keys.privateKey.value = ITEM{nullptr, 0};
  CMPInt x, y;
  CMP_Constructor(&x);
  CMP_Constructor(&y);
  int status = Alg_GFunctionModQ(kGStateForX, xkey, kHashLen, &context->q, &x);
  if (status == 0 && IsZero(&x)) status = ALG_ERR_RETRY;  // a zero key: draw again
  if (status == 0)
    status = context->modOps.ModExpSecret(&context->g, &x, &context->p, &y, surrender);
  status = ALG_ErrorCode(status);
  if (status == ALG_OK) status = WriteMinimal(&x, &context->x);
  if (status == ALG_OK) status = WriteMinimal(&y, &context->y);
  CMP_Destructor(&x);
  CMP_Destructor(&y);
  if (status != ALG_OK) {
    FreeItem(&context->x);
    FreeItem(&context->y);
    return status;
  }
  context->keys.privateKey.value = context->x;
  context->keys.publicKey.value = context->y;
  *publicKey = &context->keys.publicKey;
  *privateKey = &context->keys.privateKey;
  return ALG_OK;
}

void ALG_DSAKeyGenContextDestroy(ALG_DSAKeyGenContext *context) {
  CMP_Destructor(&context->p);
  CMP_Destructor(&context->q);
  CMP_Destructor(&context->g);
  FreeItem(&context->pCopy);
  FreeItem(&context->qCopy);
  FreeItem(&context->gCopy);
  FreeItem(&context->x);
  FreeItem(&context->y);
  context->state = 0;
}

// ---- Signing --------------------------------------------------------------------

AlgaeStatus ALG_DSASignInit(ALG_DSASignContext *context, const DSAKeyInfo *privateKey) {
  context->state = 0;
  for (CMPInt *v : {&context->p, &context->q, &context->g, &context->x, &context->r, &context->xr,
                    &context->kInverse})
    CMP_Constructor(v);
  int status = LoadPQ(privateKey->p, privateKey->q, &context->p, &context->q);
  if (status == ALG_OK)
    status = LoadBelow(privateKey->g, &context->p, &context->g, ALG_ERR_BAD_KEY);
  if (status == ALG_OK) status = Inside(&context->g, &context->p, false, ALG_ERR_BAD_KEY);
  if (status == ALG_OK)
    status = LoadBelow(privateKey->value, &context->q, &context->x, ALG_ERR_BAD_KEY);
  if (status != ALG_OK) return status;
  context->state = 1;
  return ALG_OK;
}

AlgaeStatus ALG_DSAPresign(ALG_DSASignContext *context, const unsigned char *kkey,
                           SurrenderContext *surrender) {
  if (context->state != 1 && context->state != 2) return ALG_ERR_NOT_INITIALIZED;
  if (CheckSurrender(surrender) != 0) return ALG_ERR_CANCEL;
  const A_ModularOperations &ops = context->modOps;
  EngineInt k, gk;
  int status = Alg_GFunctionModQSecret(kGStateForK, kkey, kHashLen, &context->q, k.get());
  if (status == 0) {
    status = InvertK(ops, k.get(), &context->q, &context->kInverse);
    if (status == CMP_NO_INVERSE || IsZeroSecret(k.get())) status = ALG_ERR_RETRY;
  }
  if (status == 0)
    status = ops.ModExpSecret(&context->g, k.get(), &context->p, gk.get(), surrender);
  // g^k mod p gives k up only to a discrete logarithm; r is published.
  if (status == 0) Publish(gk.get());
  if (status == 0) status = ops.ModReduce(gk.get(), &context->q, &context->r);
  if (status == 0 && IsZero(&context->r)) status = ALG_ERR_RETRY;
  if (status == 0) status = MulModQ(ops, &context->x, &context->r, &context->q, &context->xr);
  if (status != 0) return ALG_ErrorCode(status);
  context->state = 2;
  return ALG_OK;
}

AlgaeStatus ALG_DSASign(ALG_DSASignContext *context, unsigned char *signature,
                        const unsigned char *hash) {
  if (context->state != 2) return ALG_ERR_ORDER;
  context->state = 1;  // one pre-sign serves one signature, whatever happens
  const A_ModularOperations &ops = context->modOps;
  EngineInt h, sum, s;
  // s = k^-1 (hash + x r) mod q; hash + x r is below 2^161, within the
  // limbs of q.
  int status = CMP_OctetStringToCMPInt(hash, kHashLen, h.get());
  if (status == 0) status = AddFixed(h.get(), &context->xr, context->q.length + 1, sum.get());
  if (status == 0) status = MulModQ(ops, sum.get(), &context->kInverse, &context->q, s.get());
  if (status == 0) Publish(s.get());
  if (status == 0 && IsZero(s.get())) status = ALG_ERR_RETRY;
  unsigned int len = 0;
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(&context->r, 20, 20, &len, signature);
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(s.get(), 20, 20, &len, signature + 20);
  if (status != 0) {
    VK_Wipe(signature, 40);
    return ALG_ErrorCode(status);
  }
  return ALG_OK;
}

void ALG_DSASignContextDestroy(ALG_DSASignContext *context) {
  for (CMPInt *v : {&context->p, &context->q, &context->g, &context->x, &context->r, &context->xr,
                    &context->kInverse})
    CMP_Destructor(v);
  context->state = 0;
}

// ---- Verification -----------------------------------------------------------------

// The state becomes 1 only when every value loaded and checked: a context
// whose Init failed is never used to verify.
AlgaeStatus ALG_DSAVerifyInit(ALG_DSAVerifyContext *context, const DSAKeyInfo *publicKey) {
  context->state = 0;
  for (CMPInt *v : {&context->p, &context->q, &context->g, &context->y}) CMP_Constructor(v);
  int status = LoadPQ(publicKey->p, publicKey->q, &context->p, &context->q);
  if (status == ALG_OK) status = LoadBelow(publicKey->g, &context->p, &context->g, ALG_ERR_BAD_KEY);
  if (status == ALG_OK)
    status = LoadBelow(publicKey->value, &context->p, &context->y, ALG_ERR_BAD_KEY);
  // g = 1 with y = 1 would let (r, s) = (1, anything) verify every message.
  if (status == ALG_OK) status = Inside(&context->g, &context->p, false, ALG_ERR_BAD_KEY);
  if (status == ALG_OK) status = Inside(&context->y, &context->p, true, ALG_ERR_BAD_KEY);
  if (status == ALG_OK) context->state = 1;
  return status;
}

namespace {

// result = g^u1 y^u2 mod p. With the library's own exponentiation, one
// simultaneous power on the Montgomery kernels of p (u1, u2, g and y are
// public, so its variable time tells nothing): the squarings are shared.
// Same result, codes and polls as the two powers into v1 and v2 and their
// product, which remain for a method's own ModExp and for moduli the
// kernels do not take. The simultaneous power still takes the blocks the
// two powers and the product took, and leaves v1 and v2 with their words:
// kept so the application's allocator sees the same blocks as before.
int PowerOfBoth(const ALG_DSAVerifyContext *context, const CMPInt *u1, const CMPInt *u2, CMPInt *v1,
                CMPInt *v2, CMPInt *result, SurrenderContext *surrender) {
  const A_ModularOperations &ops = context->modOps;
  MontModulus known;
  if (ops.ModExp == CMP_ModExp) MontModulusSet(&known, &context->p, true);
  if (ops.ModExp != CMP_ModExp || known.m == 0) {
    int status = ops.ModExp(&context->g, u1, &context->p, v1, surrender);
    if (status == 0) status = ops.ModExp(&context->y, u2, &context->p, v2, surrender);
    if (status == 0) status = ops.ModMultiply(v1, v2, &context->p, result);
    return status;
  }
  Limb g[MontModulus::kMaxLimbs], y[MontModulus::kMaxLimbs];
  ToLimbs(&context->g, g, known.m);
  ToLimbs(&context->y, y, known.m);
  int status = MontPowPublic2(&known, g, u1, y, u2, g, surrender);
  if (status == 0) status = ModExpBlocks(u1, &context->p, v1);
  if (status == 0) status = ModExpBlocks(u2, &context->p, v2);
  if (status == 0) status = ModMultiplyBlocks(known.m, known.m, g, known.m, result);
  return status;
}

}  // namespace

AlgaeStatus ALG_DSAVerify(ALG_DSAVerifyContext *context, int *valid, const unsigned char *hash,
                          const unsigned char *signature, SurrenderContext *surrender) {
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  *valid = 0;
  const A_ModularOperations &ops = context->modOps;
  CMPInt r, s, w, h, u1, u2, v1, v2;
  CMPInt *all[] = {&r, &s, &w, &h, &u1, &u2, &v1, &v2};
  for (CMPInt *v : all) CMP_Constructor(v);
  int status = CMP_OctetStringToCMPInt(signature, 20, &r);
  if (status == 0) status = CMP_OctetStringToCMPInt(signature + 20, 20, &s);
  if (status == 0 &&
      (IsZero(&r) || CMP_Compare(&r, &context->q) >= 0 || CMP_Compare(&s, &context->q) >= 0))
    status = ALG_ERR_DATA;
  if (status == 0) {
    status = ops.ModInvert(&s, &context->q, &w);
    if (status == CMP_NO_INVERSE) status = ALG_ERR_DATA;  // s = 0
  }
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  // v = ((g^u1 y^u2) mod p) mod q with u1 = hash w, u2 = r w (mod q)
  if (status == 0) status = CMP_OctetStringToCMPInt(hash, kHashLen, &h);
  if (status == 0) status = ops.ModReduce(&h, &context->q, &u2);
  if (status == 0) status = ops.ModMultiply(&u2, &w, &context->q, &u1);
  if (status == 0) status = ops.ModMultiply(&r, &w, &context->q, &u2);
  if (status == 0) status = PowerOfBoth(context, &u1, &u2, &v1, &v2, &h, surrender);
  if (status == 0) status = ops.ModReduce(&h, &context->q, &v1);
  if (status == 0) *valid = CMP_Compare(&v1, &r) == 0 ? 1 : 0;
  for (CMPInt *v : all) CMP_Destructor(v);
  return ALG_ErrorCode(status);
}

void ALG_DSAVerifyContextDestroy(ALG_DSAVerifyContext *context) {
  for (CMPInt *v : {&context->p, &context->q, &context->g, &context->y}) CMP_Destructor(v);
  context->state = 0;
}

}  // namespace veska
