// The full RSA private key: every component of a private key in one record,
// cached under KITFullPrivate when a private key is set. Its ITEMs address
// the blocks of the record the key was set with.
#include "info/info_copy.h"
#include "info/key_info.h"

namespace {

// The form exists only when a private key type has cached it.
int KITFullPrivateKeyAddInfo(VK_KEY_OBJ, const void *) { return VK_ERR_ALG_OPERATION; }

void CopyComponent(ITEM *to, const ITEM *from) {
  if (from != nullptr) *to = *from;
}

// An exponent is present when it was given and is not empty.
bool Present(const ITEM *exponent) { return exponent != nullptr && exponent->len != 0; }

// Copies a component out; 542 when it is absent.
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

// A missing exponent would be recomputed from p, q, d mod (p - 1) and
// d mod (q - 1) with the integer layer; until that layer is linked here the
// key is refused with 542 before anything is allocated.
int CacheFullPrivateKey(VK_KEY_OBJ key, const ITEM *modulus, const ITEM *publicExponent,
                        const ITEM *privateExponent, const ITEM *primes, const ITEM *primeExponents,
                        const ITEM *coefficient) {
  if (!Present(publicExponent) || !Present(privateExponent)) return VK_ERR_WRONG_KEY_INFO;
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
  CopyComponent(&full->publicExponent, publicExponent);
  CopyComponent(&full->privateExponent, privateExponent);
  return CacheKeyInfo(&KITFullPrivate, key, full);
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
