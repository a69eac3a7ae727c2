// RSA key generation: two primes from the prime search (plain) or two X9.31
// strong primes (strong), then d and the CRT components, handed out as
// eight big-endian octet strings in one buffer.
#include "support/memory.h"
#include "cmp/cmp_limbs.h"
#include "engines/engine_int.h"
#include "engines/primes.h"
#include "engines/rsa.h"
#include "engines/status.h"
#include "support/bytes.h"
#include "support/ct.h"

namespace veska {

namespace {

CMPInt *Integers(A_RSA_KEYGEN_CTX *c, int i) {
  CMPInt *all[9] = {&c->n,  &c->e,  &c->d,    &c->firstPrime, &c->secondPrime,
                    &c->dP, &c->dQ, &c->qInv, nullptr};
  return all[i];
}

// Auxiliary primes of the strong engine.
constexpr unsigned int kAuxBits = 101;
constexpr unsigned int kAuxLen = (kAuxBits + 7) / 8;  // 13
constexpr CMPWord kSqrtTwoTop = 0xB504F333u;

CMPWord Top32(const unsigned char *octets) {
  CMPWord w;
  UINT4FromBigEndian(&w, 1, octets);
  return w;
}

// Orders the primes, polls once, and builds the key. Which prime is the
// larger is secret where they have the same length: the values are then
// exchanged by masks, so the first holds the larger either way.
int Finish(A_RSA_KEYGEN_CTX *context, RSAPrivateKeyInfo **result, int mode,
           SurrenderContext *surrender) {
  CMPInt *first = &context->firstPrime, *second = &context->secondPrime;
  CMPWord less, equal;
  CompareSecret(first, second, &less, &equal);
  // Equal primes would give n = p^2, which is no RSA modulus: refused,
  // which is public.
  VESKA_DECLASSIFY(&equal, sizeof equal);
  if (equal != 0) return ALG_ERR_RETRY;
  const CMPInt *larger = first, *smaller = second;
  if (first->length == second->length) {
    SwapIfSecret(less, first, second);
  } else if (first->length < second->length) {
    larger = second;
    smaller = first;
  }
  if (CheckSurrender(surrender)) return ALG_ERR_CANCEL;
  int status = ALG_RSAParameters(context, larger, smaller, mode);
  if (status == 0) status = ALG_SetRSAKeyGenResult(larger, smaller, context, &context->result);
  if (status == 0) *result = &context->result;
  return status;
}

// phi = phi / gcd(p1, q1), halved when asked: lcm(p1, q1) for phi = p1 q1.
// The gcd and the division are constant time, and the result keeps phi's
// word count, so its length says nothing of the gcd. Leaks the lengths of
// p1, q1 and phi.
int Lambda(const CMPInt *p1, const CMPInt *q1, bool halve, CMPInt *phi) {
  const int m = LimbCount(p1) > LimbCount(q1) ? LimbCount(p1) : LimbCount(q1);
  const int pl = LimbCount(phi), words = phi->length;
  Limb *a, *b, *g, *work, *x, *lambda, *r;
  Workspace space;
  int status = space.Carve(
      {{&a, m}, {&b, m}, {&g, m}, {&work, 3 * m}, {&x, pl}, {&lambda, pl}, {&r, m + 1}});
  if (status != 0) return status;
  ToLimbs(p1, a, m);
  ToLimbs(q1, b, m);
  ToLimbs(phi, x, pl);
  GcdLimbsSecret(a, 32 * p1->length, b, 32 * q1->length, m, g, work);
  // The gcd is 0 only for p1 = q1 = 0, which is public.
  Limb zero = ct::ZeroMaskWords(g, (std::size_t)m);
  VESKA_DECLASSIFY(&zero, sizeof zero);
  if (zero != 0) return CMP_GCD_OF_ZEROS;
  DivideBitsSecret(x, 32 * words, g, m, lambda, r);
  if (halve)
    for (int i = 0; i < pl; ++i)
      lambda[i] = (lambda[i] >> 1) | (i + 1 < pl ? lambda[i + 1] << 63 : 0);
  status = FromLimbs(lambda, pl, phi);
  if (status == 0) phi->length = words;  // the words above are zero
  return status;
}

}  // namespace

unsigned int ALG_RSAKeyGenRandomLen(unsigned int modulusBits) {
  return 4 * ((modulusBits + 1) / 32 + 1);
}

unsigned int ALG_StrongRSAKeyGenRandomLen(unsigned int modulusBits) {
  return 2 * (2 * kAuxLen + (modulusBits / 2 + 7) / 8);
}

int ALG_RSAKeyGenInit(A_RSA_KEYGEN_CTX *context, int requireOddExponent,
                      const RSAKeyGenParams *params) {
  for (int i = 0; i < 8; ++i) CMP_Constructor(Integers(context, i));
  context->resultBuffer = nullptr;
  context->resultBufferSize = 0;
  T_memset(&context->result, 0, sizeof context->result);
  context->modulusBits = params->modulusBits;
  int status =
      CMP_OctetStringToCMPInt(params->publicExponent.data, params->publicExponent.len, &context->e);
  if (status != 0) return ALG_ErrorCode(status);
  const CMPInt *e = &context->e;
  if ((unsigned int)CMP_BitLengthOfCMPInt(e) >= context->modulusBits) return ALG_ERR_EXPONENT_LEN;
  if (requireOddExponent && CMP_IsCMPEven(e)) return ALG_ERR_EXPONENT_EVEN;
  if (e->length == 1 && e->value[0] == 1) return ALG_ERR_EXPONENT_ONE;
  // e = 0 has no inverse modulo anything.
  if (e->length == 1 && e->value[0] == 0) return ALG_ERR_DATA;
  return 0;
}

int ALG_RSAParameters(A_RSA_KEYGEN_CTX *context, const CMPInt *larger, const CMPInt *smaller,
                      int mode) {
  const bool evenE = CMP_IsCMPEven(&context->e);
  if (mode == 1 && evenE) return ALG_ERR_DATA;
  EngineInt p1, q1, phi;
  CMPInt *n = &context->n, *d = &context->d;
  int status = MultiplyAddSecret(larger, smaller, nullptr, n);
  if (status == 0) VESKA_DECLASSIFY(n->value, (unsigned int)n->length * sizeof(CMPWord));
  if (status == 0) status = LessOneSecret(larger, p1.get());
  if (status == 0) status = LessOneSecret(smaller, q1.get());
  if (status == 0) status = MultiplyAddSecret(p1.get(), q1.get(), nullptr, phi.get());
  if (status == 0 && mode == 0) status = Lambda(p1.get(), q1.get(), evenE, phi.get());
  if (status == 0) {
    status = CMP_GeneralizedModInvert(&context->e, phi.get(), d);
    if (status == CMP_NO_INVERSE || status == CMP_NOT_BELOW_MODULUS) return ALG_ERR_RETRY;
  }
  // The key holds d at its minimal length.
  if (status == 0) VESKA_DECLASSIFY(&d->length, sizeof d->length);
  if (status == 0) status = DivideSecret(&context->d, p1.get(), nullptr, &context->dP);
  if (status == 0) status = DivideSecret(&context->d, q1.get(), nullptr, &context->dQ);
  if (status == 0) status = ModInvertSecret(smaller, larger, &context->qInv);
  if (status == CMP_NO_INVERSE) return ALG_ERR_RETRY;
  // It holds qInv at its minimal length too.
  if (status == 0) VESKA_DECLASSIFY(&context->qInv.length, sizeof context->qInv.length);
  return ALG_ErrorCode(status);
}

int ALG_SetRSAKeyGenResult(const CMPInt *larger, const CMPInt *smaller, A_RSA_KEYGEN_CTX *context,
                           RSAPrivateKeyInfo *result) {
  const unsigned int bits = context->modulusBits;
  const unsigned int B = (bits + 7) / 8 + 1, C = ((bits + 1) / 2 + 7) / 8 + 1;
  const unsigned int size = 3 * B + 5 * C;
  if (context->resultBuffer != nullptr)
    VK_WipeAndFree(context->resultBuffer, context->resultBufferSize);
  context->resultBufferSize = 0;
  context->resultBuffer = (unsigned char *)T_malloc(size);
  if (context->resultBuffer == nullptr) return ALG_ERR_MEMORY;
  context->resultBufferSize = size;
  T_memset(context->resultBuffer, 0, size);
  const CMPInt *values[8] = {&context->n, &context->e,  &context->d,  larger,
                             smaller,     &context->dP, &context->dQ, &context->qInv};
  ITEM *items[8] = {&result->modulus,   &result->publicExponent, &result->privateExponent,
                    &result->prime1,    &result->prime2,         &result->exponent1,
                    &result->exponent2, &result->coefficient};
  unsigned char *at = context->resultBuffer;
  for (int i = 0; i < 8; ++i) {
    const unsigned int slot = i < 3 ? B : C;
    unsigned int len = 0;
    int status = CMP_CMPIntToOctetString(values[i], slot, &len, at);
    if (status != 0) return ALG_ErrorCode(status);
    items[i]->data = at;
    items[i]->len = len;
    at += slot;
  }
  return 0;
}

int ALG_RSAKeyGen(A_RSA_KEYGEN_CTX *context, RSAPrivateKeyInfo **result, unsigned char *random,
                  SurrenderContext *surrender) {
  const unsigned int bits = context->modulusBits;
  if (bits < 4) return ALG_ERR_MODULUS_LEN;
  const unsigned int pBits = (bits + 1) / 2, qBits = bits - pBits;
  int status = ALG_PrimeFind(1, 1, 0, random, pBits, &context->e, &context->firstPrime, surrender,
                             PrimeSecrecy::kSecret);
  if (status != 0) return status;
  // The second start is read in byte-vector form at a fixed offset, so keys
  // are reproducible from the random block.
  status = ALG_PrimeFind(1, 1, 1, random + 2 * (pBits / 16) + 2, qBits, &context->e,
                         &context->secondPrime, surrender, PrimeSecrecy::kSecret);
  if (status != 0) return status;
  return Finish(context, result, 1, surrender);
}

int ALG_StrongRSAKeyGen(A_RSA_KEYGEN_CTX *context, RSAPrivateKeyInfo **result,
                        unsigned char *random, SurrenderContext *surrender) {
  const unsigned int bits = context->modulusBits;
  const unsigned int h = (bits / 2 + 7) / 8;
  if (h < 4) return ALG_ERR_MODULUS_LEN;
  unsigned char *xp = random + 2 * kAuxLen, *xq = random + h + 4 * kAuxLen;
  xp[0] |= 0x80;
  xq[0] |= 0x80;
  const unsigned int same = h < 12 ? h : 12;
  if (T_memcmp(xp, xq, same) == 0) return ALG_ERR_RETRY;
  if (Top32(xp) < kSqrtTwoTop || Top32(xq) < kSqrtTwoTop) return ALG_ERR_RETRY;
  const bool evenE = CMP_IsCMPEven(&context->e);
  int status = ALG_GenerateStrongPrime(&context->e, evenE ? 3 : 0, random, kAuxBits, h,
                                       &context->firstPrime, surrender);
  if (status == 0)
    status = ALG_GenerateStrongPrime(&context->e, evenE ? 7 : 0, random + h + 2 * kAuxLen, kAuxBits,
                                     h, &context->secondPrime, surrender);
  if (status != 0) return ALG_ErrorCode(status);
  return Finish(context, result, 0, surrender);
}

void ALG_RSAKeyGenContextDestroy(A_RSA_KEYGEN_CTX *context) {
  for (int i = 0; i < 8; ++i) CMP_Destructor(Integers(context, i));
  VK_WipeAndFree(context->resultBuffer, context->resultBufferSize);
  context->resultBuffer = nullptr;
  context->resultBufferSize = 0;
}

}  // namespace veska
