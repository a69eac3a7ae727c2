// The full RSA private key: every component of a private key in one record,
// cached under KITFullPrivate when a private key is set. Its ITEMs address
// the blocks of the record the key was set with.
#include "cmp/cmp_limbs.h"
#include "support/memory.h"
#include "core/status.h"
#include "engines/engine_int.h"
#include "engines/status.h"
#include "info/info_copy.h"
#include "info/key_info.h"
#include "support/ct.h"

namespace veska {

namespace {

// The form exists only when a private key type has cached it.
int KITFullPrivateKeyAddInfo(VK_KEY_OBJ, const void *) { return VK_ERR_ALG_OPERATION; }

void CopyComponent(ITEM *to, const ITEM *from) {
  if (from != nullptr) *to = *from;
}

// An exponent is present when it was given and is not empty.
bool Present(const ITEM *exponent) { return exponent != nullptr && exponent->len != 0; }

// Copies a component out; VK_ERR_WRONG_KEY_INFO when it is absent.
int GetComponent(ITEM *out, const ITEM &component) {
  if (out == nullptr) return 0;
  if (component.data == nullptr) return VK_ERR_WRONG_KEY_INFO;
  *out = component;
  return 0;
}

int GetPair(ITEM *out, const ITEM (&pair)[2]) {
  if (out == nullptr) return 0;
  if (pair[0].data == nullptr || pair[1].data == nullptr) return VK_ERR_WRONG_KEY_INFO;
  out[0] = pair[0];
  out[1] = pair[1];
  return 0;
}

}  // namespace

extern "C" const KeyInfoType KITFullPrivate = {KITFullPrivateKeyAddInfo, VK_KeyInfoTypeMakeError,
                                               "KITFullPrivate"};

namespace {

bool IsOne(const CMPInt *x) { return x->length == 1 && x->value[0] == 1; }

// Both CRT pairs are there to recompute from.
bool HasCRT(const FullPrivateKey *full) {
  return full->prime[0].len != 0 && full->prime[1].len != 0 && full->primeExponent[0].len != 0 &&
         full->primeExponent[1].len != 0;
}

// Writes x big-endian at its minimal length into a block of the key's pool
// and points the ITEM at it. The length is public (the stored exponent
// shows it); it and the octets are found without a branch on the words.
int StoreInPool(VK_KEY_OBJ key, CMPInt *x, ITEM *item) {
  VESKA_DECLASSIFY(&x->length, sizeof x->length);
  if (x->length <= 0 || x->value == nullptr) return ALG_ERR_DATA;  // a zero exponent is no exponent
  int bits = PublishedBitLength(x);
  if (bits == 0) bits = 1;  // 0 is written as one octet
  const unsigned int len = ((unsigned int)bits + 7) / 8;
  void *block;
  if (VK_MemoryPoolAlloc(VK_KeyPool(key), &block, len) != 0) return ALG_ERR_MEMORY;
  unsigned char *out = static_cast<unsigned char *>(block);
  for (unsigned int i = 0; i < len; ++i)
    out[len - 1 - i] = (unsigned char)(x->value[i / 4] >> (8 * (i % 4)));
  item->data = out;
  item->len = len;
  return 0;
}

int LoadPrimesMinusOne(const FullPrivateKey *full, CMPInt *p1, CMPInt *q1) {
  int status = CMP_OctetStringToCMPInt(full->prime[0].data, full->prime[0].len, p1);
  if (status == 0) status = CMP_OctetStringToCMPInt(full->prime[1].data, full->prime[1].len, q1);
  if (status == 0 && (p1->length == 0 || (p1->length == 1 && p1->value[0] < 2)))
    status = CMP_BAD_MODULUS;
  if (status == 0 && (q1->length == 0 || (q1->length == 1 && q1->value[0] < 2)))
    status = CMP_BAD_MODULUS;
  if (status == 0) status = LessOneSecret(p1, p1);
  if (status == 0) status = LessOneSecret(q1, q1);
  return status;
}

}  // namespace

// e from p, q, dP and dQ: e = dP^-1 mod (p - 1) and e = dQ^-1 mod (q - 1),
// combined modulo lcm(p - 1, q - 1). With g = gcd(p - 1, q - 1) the two
// residues agree modulo g, and (p - 1) / g is invertible modulo (q - 1) / g
// (both moduli are even, so they are never coprime themselves):
//   e = E + (p - 1) t,  t = ((F - E) / g) ((p - 1) / g)^-1 mod ((q - 1) / g).
// Every step is constant time in the values (the gcd, the divisions, the
// inverses); the lengths of the values show, and whether the residues
// agree modulo g (a key whose do not is refused).
int FindPublicExponentFromCRT(FullPrivateKey *full, VK_KEY_OBJ key) {
  EngineInt p1, q1, dp, dq, g, E, F, diff, rest, a, b, h, t, e;
  int status = LoadPrimesMinusOne(full, p1.get(), q1.get());
  if (status == 0)
    status =
        CMP_OctetStringToCMPInt(full->primeExponent[0].data, full->primeExponent[0].len, dp.get());
  if (status == 0)
    status =
        CMP_OctetStringToCMPInt(full->primeExponent[1].data, full->primeExponent[1].len, dq.get());
  if (status == 0) status = GcdSecret(p1.get(), q1.get(), g.get());
  if (status == 0) status = ModInvertReducedSecret(dp.get(), p1.get(), E.get());  // e mod (p - 1)
  if (status == 0) status = ModInvertReducedSecret(dq.get(), q1.get(), F.get());  // e mod (q - 1)
  if (status == 0) {
    VESKA_DECLASSIFY(&E->length, sizeof E->length);
    VESKA_DECLASSIFY(&F->length, sizeof F->length);
  }
  if (status == 0) status = DivideSecret(E.get(), q1.get(), nullptr, t.get());
  if (status == 0)
    status = ModSubtractSecret(F.get(), t.get(), q1.get(), diff.get());  // (F - E) mod (q - 1)
  if (status == 0) status = DivideSecret(diff.get(), g.get(), t.get(), rest.get());
  if (status == 0) {
    // Inconsistent residues: the components belong to no common exponent.
    CMPWord any = 0;
    for (int i = 0; i < rest->length; ++i) any |= rest->value[i];
    VESKA_DECLASSIFY(&any, sizeof any);
    if (any != 0) status = CMP_NO_INVERSE;
  }
  if (status == 0) status = DivideSecret(q1.get(), g.get(), b.get(), nullptr);  // (q - 1) / g
  if (status == 0) status = DivideSecret(p1.get(), g.get(), a.get(), nullptr);  // (p - 1) / g
  if (status == 0 && IsOne(b.get())) {
    status = CMP_Move(E.get(), e.get());  // q - 1 divides p - 1: E is e
  } else if (status == 0) {
    status = ModInvertReducedSecret(a.get(), b.get(), h.get());
    if (status == 0) VESKA_DECLASSIFY(&h->length, sizeof h->length);
    if (status == 0) status = DivideSecret(t.get(), b.get(), nullptr, diff.get());
    if (status == 0) status = MultiplyAddSecret(diff.get(), h.get(), nullptr, t.get());
    if (status == 0) status = DivideSecret(t.get(), b.get(), nullptr, diff.get());
    if (status == 0) status = MultiplyAddSecret(diff.get(), p1.get(), E.get(), e.get());
  }
  // e is the public exponent.
  if (status == 0) VESKA_DECLASSIFY(e->value, (unsigned int)e->length * sizeof(CMPWord));
  if (status != 0) return ALG_ErrorCode(status);
  return StoreInPool(key, e.get(), &full->publicExponent);
}

// d = e^-1 mod (p - 1)(q - 1), recomputing e first when it is absent.
int FindPrivateExponentFromCRT(FullPrivateKey *full, VK_KEY_OBJ key) {
  int status;
  if (full->publicExponent.data == nullptr && (status = FindPublicExponentFromCRT(full, key)) != 0)
    return status;
  EngineInt p1, q1, phi, e, d;
  status = LoadPrimesMinusOne(full, p1.get(), q1.get());
  if (status == 0) status = MultiplyAddSecret(p1.get(), q1.get(), nullptr, phi.get());
  if (status == 0)
    status = CMP_OctetStringToCMPInt(full->publicExponent.data, full->publicExponent.len, e.get());
  if (status == 0) status = ModInvertReducedSecret(e.get(), phi.get(), d.get());
  if (status != 0) return ALG_ErrorCode(status);
  return StoreInPool(key, d.get(), &full->privateExponent);
}

// A missing (absent or empty) exponent is recomputed from p, q and the two
// prime exponents; without those the key is refused with VK_ERR_WRONG_KEY_INFO.
// Recomputation failures come back as public codes.
int CacheFullPrivateKey(VK_KEY_OBJ key, const ITEM *modulus, const ITEM *publicExponent,
                        const ITEM *privateExponent, const ITEM *primes, const ITEM *primeExponents,
                        const ITEM *coefficient) {
  void *block;
  int status = VK_MemoryPoolAlloc(VK_KeyPool(key), &block, sizeof(FullPrivateKey));
  if (status != 0) return status;
  FullPrivateKey *full = static_cast<FullPrivateKey *>(block);
  T_memset(full, 0, sizeof(FullPrivateKey));
  CopyComponent(&full->modulus, modulus);
  if (primes != nullptr) {
    full->prime[0] = primes[0];
    full->prime[1] = primes[1];
  }
  if (primeExponents != nullptr) {
    full->primeExponent[0] = primeExponents[0];
    full->primeExponent[1] = primeExponents[1];
  }
  CopyComponent(&full->coefficient, coefficient);
  if (Present(publicExponent)) full->publicExponent = *publicExponent;
  if (Present(privateExponent)) full->privateExponent = *privateExponent;
  const bool recomputeE = full->publicExponent.data == nullptr;
  const bool recomputeD = full->privateExponent.data == nullptr;
  if ((recomputeE || recomputeD) && !HasCRT(full)) status = VK_ERR_WRONG_KEY_INFO;
  if (status == 0 && recomputeE)
    status = ConvertAlgaeError((unsigned int)FindPublicExponentFromCRT(full, key));
  if (status == 0 && recomputeD)
    status = ConvertAlgaeError((unsigned int)FindPrivateExponentFromCRT(full, key));
  if (status == 0) status = CacheKeyInfo(&KITFullPrivate, key, full);
  if (status != 0) {
    // Nothing is cached: give back what was taken from the pool.
    VK_MemoryPool *pool = VK_KeyPool(key);
    void *made;
    if (recomputeD && (made = full->privateExponent.data) != nullptr)
      VK_MemoryPoolFree(pool, &made);
    if (recomputeE && (made = full->publicExponent.data) != nullptr) VK_MemoryPoolFree(pool, &made);
    VK_MemoryPoolFree(pool, &block);
  }
  return status;
}

int GetFullPrivateKeyInfo(ITEM *modulus, ITEM *publicExponent, ITEM *privateExponent, ITEM *primes,
                          ITEM *primeExponents, ITEM *coefficient, VK_KEY_OBJ key) {
  void *found;
  int status = VK_KeyGetInfo(key, &found, &KITFullPrivate);
  if (status != 0) return status;
  const FullPrivateKey *full = static_cast<const FullPrivateKey *>(found);
  if ((status = GetComponent(modulus, full->modulus)) != 0) return status;
  if ((status = GetComponent(publicExponent, full->publicExponent)) != 0) return status;
  if ((status = GetComponent(privateExponent, full->privateExponent)) != 0) return status;
  if ((status = GetPair(primes, full->prime)) != 0) return status;
  if ((status = GetPair(primeExponents, full->primeExponent)) != 0) return status;
  return GetComponent(coefficient, full->coefficient);
}

}  // namespace veska
