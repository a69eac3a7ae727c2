// Algorithm and key objects: creation, destruction, handle checks and the
// generic steps of setting and getting info.
#include "core/objects.h"

#include "core/handler.h"
#include "support/memory.h"
#include "core/info_type.h"

namespace veska {

// The extern declarations in the header give these constants external linkage. Without them a
// namespace-scope const would be private to this file, while the inline handle checks compare
// against the address of this one definition.
const unsigned char ALGORITHM_TYPE_TAG = 'A';
const unsigned char KEY_TYPE_TAG = 'K';

// ---- Extended error ---------------------------------------------------------

void VK_ExtendedErrorConstructor(VK_ExtendedError *e) {
  e->errorCode = 0;
  ResizeContextConstructor(&e->errorData);
}

void VK_ExtendedErrorDestructor(VK_ExtendedError *e) { ResizeContextDestructor(&e->errorData); }

namespace {

// Either output may be null and is then skipped. The data is lent, not copied: errorData points at
// the buffer inside the object's own record, so it must not be freed and does not outlive the
// object. A null record gives a null pointer, length 0 and code 0.
void CopyExtendedError(const VK_ExtendedError *e, ITEM *errorData, int *errorCode) {
  if (errorData != nullptr) {
    errorData->data = e != nullptr ? static_cast<unsigned char *>(e->errorData.context) : nullptr;
    errorData->len = e != nullptr ? e->errorData.size : 0;
  }
  if (errorCode != nullptr) *errorCode = e != nullptr ? e->errorCode : 0;
}

}  // namespace

// The handle is checked: a null or foreign one reads as an empty record.
extern "C" void VK_GetExtendedErrorInfo(VK_ALGORITHM_OBJ alg, ITEM *errorData, int *errorCode) {
  CopyExtendedError(AlgorithmWrapCheck(alg) == 0 ? &alg->algorithm.extendedError : nullptr,
                    errorData, errorCode);
}

extern "C" void VK_GetKeyExtendedErrorInfo(VK_KEY_OBJ key, ITEM *errorData, int *errorCode) {
  // KeyWrapCheck lets a null key pass, so null needs its own test here; AlgorithmWrapCheck above
  // refuses null by itself.
  bool valid = key != nullptr && KeyWrapCheck(key) == 0;
  CopyExtendedError(valid ? &key->extendedError : nullptr, errorData, errorCode);
}

// ---- Algorithm objects --------------------------------------------------------

void VK_AlgorithmConstructor(VK_Algorithm *alg) {
  VK_InfoCacheConstructor(&alg->infoCache);
  VK_ExtendedErrorConstructor(&alg->extendedError);
  alg->handler = nullptr;
  alg->flags = 0;
}

// The info cache goes last because its pool owns the stored info blocks, which therefore still
// exist while the handler's destructor runs.
void VK_AlgorithmDestructor(VK_Algorithm *alg) {
  VK_ExtendedErrorDestructor(&alg->extendedError);
  // The handler's destructor releases the engine context and all it owns;
  // the handler record itself is bookkeeping and is freed without clearing.
  delete alg->handler;
  alg->handler = nullptr;
  VK_InfoCacheDestructor(&alg->infoCache);
}

// On VK_ERR_MEMORY the caller's handle is null. T_malloc does not promise cleared memory, so the
// constructor gives the core its starting values, and the tag and self pointer that
// AlgorithmWrapCheck compares are filled in last.
extern "C" int VK_CreateAlgorithmObject(VK_ALGORITHM_OBJ *alg) {
  if (alg == nullptr) return VK_ERR_ALGORITHM_OBJ;
  auto *wrap = static_cast<AlgorithmWrap *>(T_malloc(sizeof(AlgorithmWrap)));
  *alg = wrap;
  if (wrap == nullptr) return VK_ERR_MEMORY;
  VK_AlgorithmConstructor(&wrap->algorithm);
  wrap->typeTag = &ALGORITHM_TYPE_TAG;
  wrap->self = wrap;
  return 0;
}

// The caller's variable is cleared before the handle is checked, so a handle that fails the check
// is dropped without being freed. A second call with the same variable finds null and does
// nothing.
extern "C" void VK_DestroyAlgorithmObject(VK_ALGORITHM_OBJ *alg) {
  if (alg == nullptr) return;
  AlgorithmWrap *wrap = *alg;
  *alg = nullptr;
  if (AlgorithmWrapCheck(wrap) != 0) return;
  wrap->self = nullptr;  // the handle is dead from here on
  VK_AlgorithmDestructor(&wrap->algorithm);
  T_free(wrap);
}

// The handle must have been checked already, as VK_SetAlgorithmInfo does, because it is
// dereferenced at once. AddInfo records the info first; NewHandler runs after it and can build on
// what was recorded.
int VK_AlgorithmSetInfo(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *type, const void *info) {
  VK_Algorithm *core = &alg->algorithm;
  if (type == nullptr || type->vtable == nullptr || type->vtable->AddInfo == nullptr)
    return VK_ERR_KEY_OPERATION;
  // The first set passes because the cache is empty. A later one needs a type with a resettable
  // flag that is also raised on the object. With flags 9 (INITIALIZED and RESET_IV), a type whose
  // flag is 8 gives 9 & 8 = 8 and goes on, while one whose flag is 2 gives 0 and is refused.
  if (core->infoCache.count != 0 &&
      (type->resettableFlag == 0 || (core->flags & type->resettableFlag) == 0))
    return VK_ERR_ALG_INFO_SET;
  int status = type->vtable->AddInfo(type, alg, info);
  if (status != 0) return status;
  // A type that builds no handler ends here and leaves the present handler in place.
  if (type->vtable->NewHandler == nullptr) return 0;
  AlgorithmHandler *handler = type->vtable->NewHandler(type, alg);
  // A handler built by an earlier set (a re-settable type never builds one)
  // is not overwritten without being released.
  delete core->handler;
  core->handler = handler;
  return handler == nullptr ? VK_ERR_MEMORY : 0;
}

// Answers from the cache when this type was set or built before; otherwise MakeInfo derives the
// info from what the object holds and the result is cached, so a repeated request finds the same
// pointer. The object's cache keeps the info, so the caller does not free it.
int VK_AlgorithmGetInfo(VK_ALGORITHM_OBJ alg, void **out, const AlgorithmInfoType *type) {
  VK_InfoCache *cache = &alg->algorithm.infoCache;
  // Tested before MakeInfo, which would have nothing to derive its result from on an object
  // without info.
  if (cache->count == 0) return VK_ERR_ALG_NO_INFO;
  if (VK_InfoCacheFindInfo(cache, out, type) == 0) return 0;
  if (type == nullptr || type->vtable == nullptr || type->vtable->MakeInfo == nullptr)
    return VK_ERR_WRONG_ALG_INFO;
  int status = type->vtable->MakeInfo(type, out, alg);
  if (status != 0) return status;
  return VK_InfoCacheAddInfo(cache, type, *out);
}

extern "C" int VK_SetAlgorithmInfo(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_INFO_SELECTOR selector,
                                   const void *info) {
  int status = AlgorithmWrapCheck(alg);
  if (status != 0) return status;
  const AlgorithmInfoType *type = nullptr;
  if (selector == nullptr || CallSelector(selector, &type) != 0) return VK_ERR_KEY_OPERATION;
  return VK_AlgorithmSetInfo(alg, type, info);
}

extern "C" int VK_GetAlgorithmInfo(void **info, VK_ALGORITHM_OBJ alg,
                                   VK_ALGORITHM_INFO_SELECTOR selector) {
  int status = AlgorithmWrapCheck(alg);
  if (status != 0) return status;
  const AlgorithmInfoType *type = nullptr;
  if (selector == nullptr || CallSelector(selector, &type) != 0) return VK_ERR_KEY_OPERATION;
  // Tested here because VK_AlgorithmGetInfo uses the pointer unchecked. A bad handle or selector
  // is reported ahead of it.
  if (info == nullptr) return VK_ERR_NULL_DATA;
  return VK_AlgorithmGetInfo(alg, info, type);
}

// ---- Key objects ------------------------------------------------------------

extern "C" int VK_CreateKeyObject(VK_KEY_OBJ *key) {
  if (key == nullptr) return VK_ERR_KEY_OBJ;
  auto *k = static_cast<VK_Key *>(T_malloc(sizeof(VK_Key)));
  *key = k;
  if (k == nullptr) return VK_ERR_MEMORY;
  VK_InfoCacheConstructor(&k->infoCache);
  VK_ExtendedErrorConstructor(&k->extendedError);
  // The reserved words hold no state; they are set so that no field of the record is left
  // uninitialised.
  k->reservedHandler = nullptr;
  k->reservedFlags = 0;
  k->typeTag = &KEY_TYPE_TAG;
  k->self = k;
  return 0;
}

extern "C" void VK_DestroyKeyObject(VK_KEY_OBJ *key) {
  if (key == nullptr) return;
  VK_Key *k = *key;
  *key = nullptr;
  // The explicit null test matters: KeyWrapCheck returns 0 for null, and the next statement writes
  // through k.
  if (k == nullptr || KeyWrapCheck(k) != 0) return;
  k->self = nullptr;
  VK_ExtendedErrorDestructor(&k->extendedError);
  VK_InfoCacheDestructor(&k->infoCache);
  T_free(k);
}

// Repeats the null test because the KeyWrapCheck in VK_SetKeyInfo accepts a null key. Unlike an
// algorithm object, a key takes info by this route just once; there is no resettable case.
int VK_KeySetInfo(VK_KEY_OBJ key, const KeyInfoType *type, const void *info) {
  if (key == nullptr) return VK_ERR_KEY_OBJ;
  if (key->infoCache.count != 0) return VK_ERR_KEY_INFO_SET;
  if (type == nullptr || type->AddInfo == nullptr) return VK_ERR_ALG_OPERATION;
  return type->AddInfo(key, info);
}

// Follows the same steps as VK_AlgorithmGetInfo: cache first, then MakeInfo, then caching the
// result. Note that a key type's MakeInfo takes the output pointer before the object.
int VK_KeyGetInfo(VK_KEY_OBJ key, void **out, const KeyInfoType *type) {
  if (key == nullptr) return VK_ERR_KEY_OBJ;
  VK_InfoCache *cache = &key->infoCache;
  if (cache->count == 0) return VK_ERR_KEY_NO_INFO;
  if (VK_InfoCacheFindInfo(cache, out, type) == 0) return 0;
  if (type == nullptr || type->MakeInfo == nullptr) return VK_ERR_WRONG_KEY_INFO;
  int status = type->MakeInfo(out, key);
  if (status != 0) return status;
  return VK_InfoCacheAddInfo(cache, type, *out);
}

extern "C" int VK_SetKeyInfo(VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR selector, const void *info) {
  int status = KeyWrapCheck(key);
  if (status != 0) return status;
  const KeyInfoType *type = nullptr;
  if (selector == nullptr || CallSelector(selector, &type) == 0) return VK_ERR_ALG_OPERATION;
  return VK_KeySetInfo(key, type, info);
}

extern "C" int VK_GetKeyInfo(void **info, VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR selector) {
  int status = KeyWrapCheck(key);
  if (status != 0) return status;
  const KeyInfoType *type = nullptr;
  if (selector == nullptr || CallSelector(selector, &type) == 0) return VK_ERR_ALG_OPERATION;
  if (info == nullptr) return VK_ERR_NULL_DATA;
  return VK_KeyGetInfo(key, info, type);
}

// Stores the pointer and length under KITItem without copying the bytes, so data must stay valid
// as long as the key uses it, for instance by living in the key's pool. The key must not be null.
int VK_KeyAddItemInfo(VK_KEY_OBJ key, const unsigned char *data, unsigned int len) {
  void *block;
  // The ITEM record comes from the key's pool, so it is released with the key, even when adding it
  // to the cache fails below.
  int status = VK_MemoryPoolAlloc(&key->infoCache.pool, &block, sizeof(ITEM));
  if (status != 0) return status;
  ITEM *item = static_cast<ITEM *>(block);
  item->data = const_cast<unsigned char *>(data);
  item->len = len;
  return VK_InfoCacheAddInfo(&key->infoCache, &KITItem, item);
}

}  // namespace veska
