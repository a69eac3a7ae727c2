// Copying info and key records into an object's pool.
#ifndef VESKA_INFO_INFO_COPY_H
#define VESKA_INFO_INFO_COPY_H

#include <cstddef>

#include "core/info_type.h"

namespace veska {

// For each byte offset listed, copies the source record's integer ITEM at that
// offset without its leading zero octets into a new block of the pool and
// points the destination ITEM at the same offset to it (an all-zero integer
// becomes an empty one, which still owns a block). Other fields are left to the
// caller. 0, or VK_ERR_MEMORY at the first failure: copies made before it stay
// in the pool. The callers have checked every ITEM with ItemIsValid.
int AllocAndCopyIntegerItems(void *dest, const void *source, const std::size_t *offsets,
                             unsigned int count, VK_MemoryPool *pool);

// 1 when the lengths are equal and the bytes compare equal, else 0.
int VK_ItemEqual(const ITEM *a, const ITEM *b);

// An ITEM may only have a null data pointer when it is empty.
inline bool ItemIsValid(const ITEM &item) { return item.data != nullptr || item.len == 0; }

// Copies len bytes into a new pool block; *out is the copy (null on
// VK_ERR_MEMORY).
int CopyBytesIntoPool(VK_MemoryPool *pool, unsigned char **out, const unsigned char *bytes,
                      unsigned int len);

// Copies the record into a new block of the algorithm object's pool.
template <typename Record>
int CopyRecordIntoPool(VK_ALGORITHM_OBJ alg, Record **out, const Record &record) {
  void *copy;
  int status = VK_MemoryPoolAllocAndCopy(VK_AlgorithmPool(alg), &copy, &record,
                                         static_cast<unsigned int>(sizeof(Record)));
  *out = static_cast<Record *>(copy);
  return status;
}

// Caches info under the type in the algorithm object's cache.
inline int CacheAlgorithmInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, void *info) {
  return VK_InfoCacheAddInfo(&alg->algorithm.infoCache, type, info);
}
inline int CacheKeyInfo(const KeyInfoType *type, VK_KEY_OBJ key, void *info) {
  return VK_InfoCacheAddInfo(&key->infoCache, type, info);
}

}  // namespace veska

#endif
