// RSA keys: KI_RSAPublic and KI_PKCS_RSAPrivate. A private key also caches
// its full form, from which both plain forms are made on request.
#include "info/info_copy.h"
#include "info/key_info.h"

namespace veska {

namespace {

// CopyKeyRecord checks and copies just the fields listed here; a field left out of the table would
// stay zero in the key's record.
constexpr std::size_t kPublicIntegers[] = {offsetof(RSAPublicKeyInfo, modulus),
                                           offsetof(RSAPublicKeyInfo, publicExponent)};
constexpr std::size_t kPrivateIntegers[] = {
    offsetof(RSAPrivateKeyInfo, modulus),         offsetof(RSAPrivateKeyInfo, publicExponent),
    offsetof(RSAPrivateKeyInfo, privateExponent), offsetof(RSAPrivateKeyInfo, prime1),
    offsetof(RSAPrivateKeyInfo, prime2),          offsetof(RSAPrivateKeyInfo, exponent1),
    offsetof(RSAPrivateKeyInfo, exponent2),       offsetof(RSAPrivateKeyInfo, coefficient)};

// Checks every ITEM of the record, then copies it into the key's pool with
// each integer stripped of its leading zero octets.
template <typename Record, std::size_t N>
int CopyKeyRecord(VK_KEY_OBJ key, Record **out, const void *info, const std::size_t (&offsets)[N]) {
  *out = nullptr;
  if (info == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  // Validation runs over the whole table before the pool is touched, so a malformed record is
  // refused without allocating anything.
  for (std::size_t offset : offsets)
    if (!ItemIsValid(
            *reinterpret_cast<const ITEM *>(static_cast<const unsigned char *>(info) + offset)))
      return VK_ERR_KEY_INFO_FORMAT;
  void *block;
  int status = VK_MemoryPoolAlloc(VK_KeyPool(key), &block, sizeof(Record));
  if (status != 0) return status;
  // Cleared first, so that an ITEM the copy has not reached reads as null with length 0 if the
  // copying stops partway.
  T_memset(block, 0, sizeof(Record));
  *out = static_cast<Record *>(block);
  return AllocAndCopyIntegerItems(block, info, offsets, N, VK_KeyPool(key));
}

// A new record in the key's pool whose ITEMs address the full form's blocks.
template <typename Record>
int NewKeyRecord(VK_KEY_OBJ key, void **info, const Record &record) {
  // The copy is shallow. That holds because the integers live in the same key's pool as the new
  // record, so neither outlives the other.
  return VK_MemoryPoolAllocAndCopy(VK_KeyPool(key), info, &record, sizeof(Record));
}

int KIT_RSAPublicAddInfo(VK_KEY_OBJ key, const void *info) {
  RSAPublicKeyInfo *copy;
  int status = CopyKeyRecord(key, &copy, info, kPublicIntegers);
  if (status != 0) return status;
  return CacheKeyInfo(&KIT_RSAPublic, key, copy);
}

int KIT_RSAPublicMakeInfo(void **info, VK_KEY_OBJ key) {
  RSAPublicKeyInfo record;
  // Null outputs are skipped, so no private component enters this record. A key set only through
  // KIT_RSAPublicAddInfo has no full form and would get VK_ERR_WRONG_KEY_INFO here.
  int status = GetFullPrivateKeyInfo(&record.modulus, &record.publicExponent, nullptr, nullptr,
                                     nullptr, nullptr, key);
  if (status != 0) return status;
  return NewKeyRecord(key, info, record);
}

int KIT_PKCS_RSAPrivateAddInfo(VK_KEY_OBJ key, const void *info) {
  RSAPrivateKeyInfo *copy;
  int status = CopyKeyRecord(key, &copy, info, kPrivateIntegers);
  if (status != 0) return status;
  ITEM primes[2] = {copy->prime1, copy->prime2};
  ITEM primeExponents[2] = {copy->exponent1, copy->exponent2};
  // The full form is cached before the plain one, so a key whose missing exponent cannot be
  // recomputed never gets a KIT_PKCS_RSAPrivate entry. The local arrays may go out of scope
  // afterwards, since their ITEMs address blocks in the key's pool.
  status = CacheFullPrivateKey(key, &copy->modulus, &copy->publicExponent, &copy->privateExponent,
                               primes, primeExponents, &copy->coefficient);
  if (status != 0) return status;
  return CacheKeyInfo(&KIT_PKCS_RSAPrivate, key, copy);
}

int KIT_PKCS_RSAPrivateMakeInfo(void **info, VK_KEY_OBJ key) {
  RSAPrivateKeyInfo record;
  ITEM primes[2], primeExponents[2];
  // All eight components are requested, so a full form without its primes, for instance, is
  // refused with VK_ERR_WRONG_KEY_INFO instead of giving a partial record.
  int status =
      GetFullPrivateKeyInfo(&record.modulus, &record.publicExponent, &record.privateExponent,
                            primes, primeExponents, &record.coefficient, key);
  if (status != 0) return status;
  // Index 0 belongs to p and index 1 to q in both arrays. Keep the pairs in step: exponent1 is
  // reduced mod prime1 - 1, and the coefficient is the inverse of prime2 mod prime1.
  record.prime1 = primes[0];
  record.prime2 = primes[1];
  record.exponent1 = primeExponents[0];
  record.exponent2 = primeExponents[1];
  return NewKeyRecord(key, info, record);
}

}  // namespace

extern "C" const KeyInfoType KIT_RSAPublic = {KIT_RSAPublicAddInfo, KIT_RSAPublicMakeInfo,
                                              "KIT_RSAPublic"};
extern "C" const KeyInfoType KIT_PKCS_RSAPrivate = {
    KIT_PKCS_RSAPrivateAddInfo, KIT_PKCS_RSAPrivateMakeInfo, "KIT_PKCS_RSAPrivate"};

VK_DEFINE_KI(KI_RSAPublic, KIT_RSAPublic)
VK_DEFINE_KI(KI_PKCS_RSAPrivate, KIT_PKCS_RSAPrivate)

}  // namespace veska
