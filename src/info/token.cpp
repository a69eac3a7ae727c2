// Device (token) key records, the hardware random and device key-generation
// info types, and the generic cipher's info.
#include <cstdint>

#include "support/memory.h"
#include "handlers/choose.h"
#include "handlers/symkeygen.h"
#include "info/info_copy.h"
#include "info/key_info.h"
#include "info/name_lookup.h"
#include "info/new_handler.h"
#include "info/token.h"

namespace veska {

// ---- Device key records -----------------------------------------------------------

// Copies the two byte strings of a token record into the key's pool.
int KITFillOutTokenInfo(VK_KEY_OBJ key, TokenKeyInfo *destination, const TokenKeyInfo *source) {
  // Both strings are checked before either is copied. A later pool failure can still leave
  // destination half filled, so callers cache it only after a 0 return.
  if (!ItemIsValid(source->first) || !ItemIsValid(source->second)) return VK_ERR_KEY_INFO_FORMAT;
  int status = CopyBytesIntoPool(VK_KeyPool(key), &destination->first.data, source->first.data,
                                 source->first.len);
  if (status != 0) return status;
  destination->first.len = source->first.len;
  status = CopyBytesIntoPool(VK_KeyPool(key), &destination->second.data, source->second.data,
                             source->second.len);
  if (status != 0) return status;
  destination->second.len = source->second.len;
  return 0;
}

namespace {

// Allocates room for a Record in the key's pool. Nothing here clears the block, so the caller must
// fill in the fields before caching it.
template <typename Record>
int AllocRecord(VK_KEY_OBJ key, Record **out) {
  void *block;
  int status =
      VK_MemoryPoolAlloc(VK_KeyPool(key), &block, static_cast<unsigned int>(sizeof(Record)));
  *out = static_cast<Record *>(block);
  return status;
}

// Each step runs only if the one before succeeded, and caching comes last, so a partly copied
// record is never found under KITToken.
int KITTokenAddInfo(VK_KEY_OBJ key, const void *info) {
  if (info == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  TokenKeyInfo *copy;
  int status = AllocRecord(key, &copy);
  if (status == 0) status = KITFillOutTokenInfo(key, copy, static_cast<const TokenKeyInfo *>(info));
  if (status == 0) status = CacheKeyInfo(&KITToken, key, copy);
  return status;
}

// The token form of an extended token: its first four words.
int KITTokenMakeInfo(void **info, VK_KEY_OBJ key) {
  // No new record is made: the result is the cached extended record itself, seen through its
  // leading fields. Both forms therefore share the same strings, and changing one changes the
  // other.
  void *extended;
  int status = VK_KeyGetInfo(key, &extended, &KITExtendedToken);
  if (status != 0) return status;
  *info = extended;  // ExtendedTokenKeyInfo begins with a TokenKeyInfo
  return 0;
}
// The cast in KITExtendedTokenAddInfo and the pointer returned by KITTokenMakeInfo both rely on
// this shared layout. Moving second in either struct would make them read the wrong field.
static_assert(offsetof(ExtendedTokenKeyInfo, second) == offsetof(TokenKeyInfo, second));

// Only third is checked up front; KITFillOutTokenInfo checks first and second, after the record
// has been allocated.
int KITExtendedTokenAddInfo(VK_KEY_OBJ key, const void *info) {
  auto *source = static_cast<const ExtendedTokenKeyInfo *>(info);
  if (source == nullptr || !ItemIsValid(source->third)) return VK_ERR_KEY_INFO_FORMAT;
  ExtendedTokenKeyInfo *copy;
  int status = AllocRecord(key, &copy);
  if (status != 0) return status;
  *copy = *source;
  // The assignment above carried over the plain fields but also the caller's three data pointers.
  // The copies below replace those pointers with pool blocks; skipping one would leave the cached
  // key addressing memory the caller may free.
  TokenKeyInfo head = {source->first, source->second};
  status = KITFillOutTokenInfo(key, reinterpret_cast<TokenKeyInfo *>(copy), &head);
  if (status == 0)
    status = CopyBytesIntoPool(VK_KeyPool(key), &copy->third.data, source->third.data,
                               source->third.len);
  if (status == 0) status = CacheKeyInfo(&KITExtendedToken, key, copy);
  return status;
}

}  // namespace

extern "C" {

// A const object at namespace scope has internal linkage by default, even inside an extern "C"
// block; extern makes it visible to other files.
extern const KeyInfoType KITToken = {KITTokenAddInfo, KITTokenMakeInfo, "KITToken"};
extern const KeyInfoType KITExtendedToken = {KITExtendedTokenAddInfo, VK_KeyInfoTypeMakeError,
                                             "KITExtendedToken"};

int KI_Token(const KeyInfoType **type) {
  *type = &KITToken;
  return 1;
}
int KI_ExtendedToken(const KeyInfoType **type) {
  *type = &KITExtendedToken;
  return 1;
}

// Frees the two strings but not the record, which stays with the caller and ends up with null,
// zero-length ITEMs. Do not use it on a record cached in a key, because those strings belong to
// the key's pool.
void KI_FreeKeyToken(TokenKeyInfo *record) {
  if (record == nullptr) return;
  VK_WipeAndFree(record->second.data, record->second.len);
  VK_WipeAndFree(record->first.data, record->first.len);
  record->first = record->second = ITEM{nullptr, 0};
}

}  // extern "C"

// ---- Symmetric device key generation ------------------------------------------------

namespace {

struct InternalKeyInfo {
  const char *name;
  unsigned int keyType;
  const unsigned char *oid;
  unsigned int oidLen;
  int (*weakKeyTest)(const unsigned char *key);
  void (*parity)(unsigned char *key);
};

constexpr unsigned char kDESOid[] = {0x2B, 0x0E, 0x03, 0x02, 0x07};
constexpr unsigned char kDESXOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x06};
constexpr unsigned char kRC2Oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x02};
constexpr unsigned char kRC4Oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04};
constexpr unsigned char kRC5Oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x09};
constexpr unsigned char kTripleDESOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07};

// Names must be lower case and at most 39 characters, since FindCipher lowers the request and then
// compares exactly. The keyType does not identify a row: des and desx share 2, tripledes and
// gencipher share 6. Only des has a weak-key test and a parity routine.
const InternalKeyInfo INTERNAL_KEY_INFO[] = {
    {"des", 2, kDESOid, sizeof kDESOid, DESIsWeakKey, SetDESParity},
    {"desx", 2, kDESXOid, sizeof kDESXOid, nullptr, nullptr},
    {"rc2", 3, kRC2Oid, sizeof kRC2Oid, nullptr, nullptr},
    {"rc4", 4, kRC4Oid, sizeof kRC4Oid, nullptr, nullptr},
    {"rc5", 5, kRC5Oid, sizeof kRC5Oid, nullptr, nullptr},
    {"tripledes", 6, kTripleDESOid, sizeof kTripleDESOid, nullptr, nullptr},
    {"gencipher", 6, nullptr, 0, nullptr, nullptr},
};

// A null, overlong or unknown name gives null alike. For example, "DES" is lowered to "des" and
// finds the first row. The result points into the static table, so it needs no freeing.
const InternalKeyInfo *FindCipher(const char *name) {
  char lowered[kNameLookupBuffer];
  if (!VK_LowerName(lowered, name)) return nullptr;
  for (const InternalKeyInfo &row : INTERNAL_KEY_INFO)
    if (T_strcmp(lowered, row.name) == 0) return &row;
  return nullptr;
}

int AIT_SymKeyTokenGenAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg,
                              const void *info) {
  auto *params = static_cast<const SymKeyTokenGenParams *>(info);
  if (params == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  const InternalKeyInfo *row = FindCipher(params->cipherName);
  if (row == nullptr) return VK_ERR_NOT_SUPPORTED;
  // Starts zeroed, so name, oid and oidLen stay empty in the pooled record until the steps below
  // give it copies of its own.
  SymKeyTokenGenInfo copy = {};
  for (int i = 0; i < 4; ++i) copy.words[i] = params->words[i];
  copy.keyType = row->keyType;
  copy.weakKeyTest = row->weakKeyTest;
  copy.parity = row->parity;
  SymKeyTokenGenInfo *kept;
  int status = CopyRecordIntoPool(alg, &kept, copy);
  // The name comes from the table row, not from the caller, so a request for "DES" is kept as
  // "des". The + 1 takes the terminator along, making 4 bytes here.
  if (status == 0)
    status = CopyBytesIntoPool(
        VK_AlgorithmPool(alg), reinterpret_cast<unsigned char **>(&kept->name),
        reinterpret_cast<const unsigned char *>(row->name), T_strlen(row->name) + 1);
  if (status == 0)
    status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &kept->oid, row->oid, row->oidLen);
  if (status == 0) kept->oidLen = row->oidLen;
  // Cached last, because AITLookupNewHandler hands whatever it finds under this type straight to
  // the new handler.
  if (status == 0) status = CacheAlgorithmInfo(type, alg, kept);
  return status;
}

// The generic cipher's info: {copy, length}.
int AIT_GenericCryptAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *item = static_cast<const ITEM *>(info);
  if (item == nullptr || !ItemIsValid(*item)) return VK_ERR_ALG_INFO_FORMAT;
  ITEM copy = {nullptr, item->len};
  // The bytes are copied before the record, so the ITEM placed in the pool already addresses the
  // pooled bytes and not the caller's buffer.
  int status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy.data, item->data, item->len);
  ITEM *kept = nullptr;
  if (status == 0) status = CopyRecordIntoPool(alg, &kept, copy);
  if (status == 0) status = CacheAlgorithmInfo(type, alg, kept);
  return status;
}

constexpr AlgorithmInfoTypeVTable AIT_HW_RANDOM_V_TABLE = {
    AITNullAddInfo, AITNullNewHandler<AHChooseRandom>, VK_AlgorithmInfoTypeMakeError};
// The handler routine looks up the record that AIT_SymKeyTokenGenAddInfo cached under the same
// type, so the info must be added before a handler is built.
constexpr AlgorithmInfoTypeVTable AIT_SymKeyTokenGen_V_TABLE = {
    AIT_SymKeyTokenGenAddInfo, AITLookupNewHandler<AHChooseSymKeyGen>,
    VK_AlgorithmInfoTypeMakeError};
// The handler slot is null: this type supplies no handler of its own and only caches its ITEM.
constexpr AlgorithmInfoTypeVTable AIT_GenericCrypt_V_TABLE = {AIT_GenericCryptAddInfo, nullptr,
                                                              VK_AlgorithmInfoTypeMakeError};

}  // namespace

VK_DEFINE_AIT(AIT_HW_RANDOM, AIT_HW_RANDOM_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_SymKeyTokenGen, AIT_SymKeyTokenGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_GenericCrypt, AIT_GenericCrypt_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_HW_Random, AIT_HW_RANDOM)
VK_DEFINE_AI(AI_SymKeyTokenGen, AIT_SymKeyTokenGen)
VK_DEFINE_AI(AI_GenericCrypt, AIT_GenericCrypt)

}  // namespace veska
