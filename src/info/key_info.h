// Key-info internals shared with the methods and handlers: DES key parity
// and weak-key checks, and the full RSA private key.
#ifndef VESKA_INFO_KEY_INFO_H
#define VESKA_INFO_KEY_INFO_H

#include <cstddef>

#include "core/info_type.h"

namespace veska {

// ---- DES keys (8 bytes each) ------------------------------------------------

// Forces odd parity in place: the low bit of each byte is set or cleared so
// that the byte has an odd number of 1-bits.
void SetDESParity(unsigned char *key);
// 0 when every byte already has odd parity, else VK_ERR_WRONG_KEY_INFO. The key
// is unchanged.
int CheckDESParity(const unsigned char *key);
// VK_ERR_WEAK_KEY when the key is one of the 16 weak and semi-weak keys (with
// odd parity), else 0. Callers force parity first where the type does.
int DESIsWeakKey(const unsigned char *key);

// The four weak keys, then the six semi-weak pairs, each with odd parity.
extern const unsigned char weak_keys[16][8];

// ---- The full RSA private key -------------------------------------------------

// Every component of an RSA private key, in the order of PKCS #1. A component
// that was not supplied has a null data pointer and length 0. The ITEMs
// address the blocks of the record the key was set with.
struct FullPrivateKey {
  ITEM modulus;
  ITEM publicExponent;
  ITEM privateExponent;
  ITEM prime[2];          // p, q
  ITEM primeExponent[2];  // d mod (p - 1), d mod (q - 1)
  ITEM coefficient;       // q^-1 mod p
};
static_assert(sizeof(FullPrivateKey) == sizeof(RSAPrivateKeyInfo));
static_assert(offsetof(FullPrivateKey, prime) == offsetof(RSAPrivateKeyInfo, prime1));
static_assert(offsetof(FullPrivateKey, primeExponent) == offsetof(RSAPrivateKeyInfo, exponent1));
static_assert(offsetof(FullPrivateKey, coefficient) == offsetof(RSAPrivateKeyInfo, coefficient));

// Builds the full form from the components given (null where absent) and caches
// it under KITFullPrivate. A public or private exponent that is absent or empty
// is recomputed from p, q, d mod (p - 1) and d mod (q - 1) into blocks of the
// key's pool; without those components the key is refused with
// VK_ERR_WRONG_KEY_INFO. VK_ERR_MEMORY when the pool cannot grow; a
// recomputation failure comes back as the public code of its engine status
// (nothing is cached).
int CacheFullPrivateKey(VK_KEY_OBJ key, const ITEM *modulus, const ITEM *publicExponent,
                        const ITEM *privateExponent, const ITEM *primes, const ITEM *primeExponents,
                        const ITEM *coefficient);

// The recomputations (engine statuses): e as the least non-negative
// solution of e * dP = 1 mod (p - 1) and e * dQ = 1 mod (q - 1), d as
// e^-1 mod (p - 1)(q - 1) (e recomputed first when absent). Each writes its
// result at its minimal length into the key's pool and points the record at it.
int FindPublicExponentFromCRT(FullPrivateKey *full, VK_KEY_OBJ key);
int FindPrivateExponentFromCRT(FullPrivateKey *full, VK_KEY_OBJ key);

// Copies the requested components (null outputs are skipped; primes and
// primeExponents are pairs) of the key's full form out, in argument order.
// VK_ERR_WRONG_KEY_INFO when the key holds no full form or a requested
// component is absent; outputs examined before that have been written.
// VK_ERR_KEY_OBJ and VK_ERR_KEY_NO_INFO as for any key get.
int GetFullPrivateKeyInfo(ITEM *modulus, ITEM *publicExponent, ITEM *privateExponent, ITEM *primes,
                          ITEM *primeExponents, ITEM *coefficient, VK_KEY_OBJ key);

}  // namespace veska

#endif
