// Algorithm and key objects and the records they are built from: the memory
// pool, the info cache, the extended-error record and the resizable context.
#ifndef VESKA_CORE_OBJECTS_H
#define VESKA_CORE_OBJECTS_H

#include <cstddef>

#include "veska.h"

namespace veska {

class AlgorithmHandler;

// ---- Memory pool: owns every block an object allocates. -------------------

struct VK_MemoryPoolEntry {
  void *data;                        // null once released
  unsigned int size;                 // bytes cleared on release
  VK_CONTEXT_DESTRUCTOR destructor;  // releases the block instead, or null
};

struct VK_MemoryPool {
  unsigned int count;     // entries in use
  unsigned int capacity;  // entries allocated
  VK_MemoryPoolEntry *entries;
};

void VK_MemoryPoolConstructor(VK_MemoryPool *pool);
void VK_MemoryPoolDestructor(VK_MemoryPool *pool);
void VK_MemoryPoolReset(VK_MemoryPool *pool);
int VK_MemoryPoolAlloc(VK_MemoryPool *pool, void **out, unsigned int size);
int VK_MemoryPoolAllocAndCopy(VK_MemoryPool *pool, void **out, const void *source,
                              unsigned int size);
int VK_MemoryPoolAdoptData(VK_MemoryPool *pool, void **block, unsigned int size);
int VK_MemoryPoolRealloc(VK_MemoryPool *pool, void **block, unsigned int size);
void VK_MemoryPoolFree(VK_MemoryPool *pool, void **block);
VK_MemoryPoolEntry *VK_MemoryPoolFindAllocedObject(VK_MemoryPool *pool, const void *block);
int VK_MemoryPoolAdoptHelper(VK_MemoryPool *pool, void *data, unsigned int size,
                             VK_CONTEXT_DESTRUCTOR destructor);

// ---- Info cache: {info type, info} pairs kept in the object's pool. --------

struct VK_InfoCachePair {
  const void *infoType;  // an AlgorithmInfoType or KeyInfoType, by address
  void *info;
};

struct VK_InfoCache {
  VK_MemoryPool pool;
  unsigned int count;  // pairs in use; the object has info exactly when non-zero
  VK_InfoCachePair *pairs;
};

void VK_InfoCacheConstructor(VK_InfoCache *cache);
void VK_InfoCacheDestructor(VK_InfoCache *cache);
int VK_InfoCacheAddInfo(VK_InfoCache *cache, const void *infoType, void *info);
int VK_InfoCacheFindInfo(VK_InfoCache *cache, void **out, const void *infoType);
void VK_InfoCacheReset(VK_InfoCache *cache);

// ---- Resizable context (the record itself is public: methods install their
// destructors in it). ---------------------------------------------------------

void ResizeContextConstructor(ResizeContext *rc);
void ResizeContextDestructor(ResizeContext *rc);
// Runs the installed destructor and clears the slot, so a method without a
// destructor never inherits one from a method tried before it. The block is
// kept when the size is unchanged; otherwise it is cleared and resized (518
// when memory runs out). The common re-Init of one method, with no
// destructor and the same size, is answered inline.
int ResizeContextRebuild(ResizeContext *rc, unsigned int size);
inline int ResizeContextMakeNewContext(ResizeContext *rc, unsigned int size) {
  if (rc->destructor == nullptr && size == rc->size) return 0;
  return ResizeContextRebuild(rc, size);
}

// ---- Extended error. No routine writes it, so it always reads empty. ------

}  // namespace veska

// The public header names the three records below, so they stay global.
struct VK_ExtendedError {
  int errorCode;
  ResizeContext errorData;
};

namespace veska {

void VK_ExtendedErrorConstructor(VK_ExtendedError *e);
void VK_ExtendedErrorDestructor(VK_ExtendedError *e);

// ---- Objects. ---------------------------------------------------------------

// Algorithm flag bits.
enum : unsigned int {
  VK_FLAG_INITIALIZED = 1,  // a successful Init ran
  VK_FLAG_CBC_IV = 2,       // AI_CBC_IV8 may be set on the object
  VK_FLAG_EC_ACCEL = 4,     // AI_ECAcceleratorTable may be set
  VK_FLAG_RESET_IV = 8,     // AI_RESET_IV may be set
};

struct VK_Algorithm {
  VK_InfoCache infoCache;
  VK_ExtendedError extendedError;
  AlgorithmHandler *handler;
  unsigned int flags;
};

// Distinct one-byte constants, compared by address. Their values differ so
// that no constant merging can fold one into the other.
extern const unsigned char ALGORITHM_TYPE_TAG;
extern const unsigned char KEY_TYPE_TAG;

}  // namespace veska

struct AlgorithmWrap {
  veska::VK_Algorithm algorithm;
  const unsigned char *typeTag;
  AlgorithmWrap *self;
};

// A key has no handler and no flags; the two reserved words keep its type
// tag and self pointer at the offsets of the algorithm record's, so a key
// handle checked as an algorithm handle is read only inside its own record.
struct VK_Key {
  veska::VK_InfoCache infoCache;
  VK_ExtendedError extendedError;
  void *reservedHandler;
  unsigned int reservedFlags;
  const unsigned char *typeTag;
  VK_Key *self;
};

static_assert(offsetof(AlgorithmWrap, typeTag) == offsetof(VK_Key, typeTag));
static_assert(offsetof(AlgorithmWrap, self) == offsetof(VK_Key, self));
namespace veska {

static_assert(sizeof(AlgorithmWrap) == sizeof(VK_Key));

// Handle checks, inline: every public call runs them.
inline int AlgorithmWrapCheck(VK_ALGORITHM_OBJ alg) {  // 0 or VK_ERR_ALGORITHM_OBJ
  if (alg == nullptr || alg->self != alg || alg->typeTag != &ALGORITHM_TYPE_TAG)
    return VK_ERR_ALGORITHM_OBJ;
  return 0;
}

inline int RandomAlgorithmCheck(VK_ALGORITHM_OBJ alg) {  // null passes; else 0 or VK_ERR_RANDOM_OBJ
  if (alg == nullptr) return 0;
  return AlgorithmWrapCheck(alg) == 0 ? 0 : VK_ERR_RANDOM_OBJ;
}

inline int KeyWrapCheck(VK_KEY_OBJ key) {  // null passes; else 0 or VK_ERR_KEY_OBJ
  if (key == nullptr) return 0;
  if (key->self != key || key->typeTag != &KEY_TYPE_TAG) return VK_ERR_KEY_OBJ;
  return 0;
}

// The core of an algorithm object; also built as a scratch holder.
void VK_AlgorithmConstructor(VK_Algorithm *alg);
void VK_AlgorithmDestructor(VK_Algorithm *alg);
int VK_AlgorithmSetInfo(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *type, const void *info);
int VK_AlgorithmGetInfo(VK_ALGORITHM_OBJ alg, void **out, const AlgorithmInfoType *type);

inline VK_Algorithm *VK_AlgorithmCore(VK_ALGORITHM_OBJ alg) { return &alg->algorithm; }
inline VK_MemoryPool *VK_AlgorithmPool(VK_ALGORITHM_OBJ alg) {
  return &alg->algorithm.infoCache.pool;
}
inline VK_MemoryPool *VK_KeyPool(VK_KEY_OBJ key) { return &key->infoCache.pool; }

// Key core.
int VK_KeySetInfo(VK_KEY_OBJ key, const KeyInfoType *type, const void *info);
int VK_KeyGetInfo(VK_KEY_OBJ key, void **out, const KeyInfoType *type);
int VK_KeyAddItemInfo(VK_KEY_OBJ key, const unsigned char *data, unsigned int len);

}  // namespace veska

#endif
