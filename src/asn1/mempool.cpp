// U_MemPool: the codec's tracked blocks, released (and on request zeroed)
// all at once. The entry array is bookkeeping and is freed without clearing.
#include "asn1/asn1.h"
#include "support/memory.h"

namespace veska {

namespace {

constexpr unsigned int kGrowBy = 10;

// Appends {block, size, destructor}; grows the array to count + 10 entries
// when it is full. A failed grow keeps the old array and records nothing.
int Record(U_MemPool *pool, void *block, unsigned int size, void (*destructor)(void *)) {
  if (pool->count + 1 > pool->capacity) {
    // count + 10 entries of a dozen or so octets each: refuse sizes that
    // would not fit an unsigned int rather than wrap.
    constexpr unsigned int kMax = 0xFFFFFFFFu / sizeof(U_MemPoolEntry) - kGrowBy;
    if (pool->count > kMax) return U_MEMPOOL_ERROR;
    unsigned int capacity = pool->count + kGrowBy;
    auto *entries = static_cast<U_MemPoolEntry *>(
        T_malloc(capacity * static_cast<unsigned int>(sizeof(U_MemPoolEntry))));
    if (entries == nullptr) return U_MEMPOOL_ERROR;
    T_memcpy(entries, pool->entries,
             pool->count * static_cast<unsigned int>(sizeof(U_MemPoolEntry)));
    // Growing moves the entries, so a pointer from _U_MemPoolFindObject must not be kept across a
    // call that records a block.
    T_free(pool->entries);
    pool->entries = entries;
    pool->capacity = capacity;
  }
  pool->entries[pool->count++] = {block, size, destructor};
  return 0;
}

// A destructor takes precedence over zero, so clearing such an object is left to its destructor.
void Release(U_MemPoolEntry *entry, bool zero) {
  if (entry->block == nullptr) return;
  if (entry->destructor != nullptr) {
    entry->destructor(entry->block);
  } else if (zero) {
    VK_WipeAndFree(entry->block, entry->size);
  } else {
    T_free(entry->block);
  }
  // The entry keeps its place in the array; the null block makes a later Release skip it, which
  // prevents a second free.
  entry->block = nullptr;
}

void Destroy(U_MemPool **holder, bool zero) {
  U_MemPool *pool = *holder;
  if (pool == nullptr) return;
  for (unsigned int i = 0; i < pool->count; ++i) Release(&pool->entries[i], zero);
  T_free(pool->entries);
  T_free(pool);
  *holder = nullptr;
}

int FreeOne(U_MemPool *pool, void **block, bool zero) {
  if (block == nullptr) return U_MEMPOOL_ERROR;
  // The block is found by its exact start address. On failure, including for a block the pool does
  // not hold, the caller's pointer is left as it was.
  U_MemPoolEntry *entry = _U_MemPoolFindObject(pool, *block);
  if (entry == nullptr) return U_MEMPOOL_ERROR;
  Release(entry, zero);
  *block = nullptr;
  return 0;
}

}  // namespace

// No array is allocated yet; the first recorded block triggers that. On failure the holder is set
// to null.
int U_MemPoolCreate(U_MemPool **holder) {
  auto *pool = static_cast<U_MemPool *>(T_malloc(sizeof(U_MemPool)));
  *holder = pool;
  if (pool == nullptr) return U_MEMPOOL_ERROR;
  pool->count = 0;
  pool->capacity = 0;
  pool->entries = nullptr;
  return 0;
}

void U_MemPoolDestroy(U_MemPool **holder) { Destroy(holder, false); }

void U_MemPoolZeroAndDestroy(U_MemPool **holder) { Destroy(holder, true); }

// The entry array and its capacity are kept, so the pool can be filled again without growing at
// once.
void U_MemPoolReset(U_MemPool *pool, int zero) {
  for (unsigned int i = 0; i < pool->count; ++i) Release(&pool->entries[i], zero != 0);
  pool->count = 0;
}

int U_MemPoolMalloc(U_MemPool *pool, unsigned int size, void **block) {
  *block = T_malloc(size);
  if (*block == nullptr) return U_MEMPOOL_ERROR;
  // An unrecorded block would leak, so it is freed and the caller gets null.
  if (Record(pool, *block, size, nullptr) != 0) {
    T_free(*block);
    *block = nullptr;
    return U_MEMPOOL_ERROR;
  }
  return 0;
}

int U_MemPoolMallocAndZero(U_MemPool *pool, unsigned int size, void **block) {
  int status = U_MemPoolMalloc(pool, size, block);
  if (status == 0) T_memset(*block, 0, size);
  return status;
}

int U_MemPoolMallocAndCopy(U_MemPool *pool, unsigned int size, const void *source, void **block) {
  int status = U_MemPoolMalloc(pool, size, block);
  if (status == 0) T_memcpy(*block, source, size);
  return status;
}

// On failure the block is not recorded and stays the caller's.
int U_MemPoolAdoptBuffer(U_MemPool *pool, unsigned int size, void *block) {
  return Record(pool, block, size, nullptr);
}

// Size 0 is recorded because the destructor, not the size, governs the release.
int U_MemPoolAdoptObject(U_MemPool *pool, void *object, void (*destructor)(void *)) {
  return Record(pool, object, 0, destructor);
}

int _U_MemPoolAdoptHelper(U_MemPool *pool, unsigned int size, void *block,
                          void (*destructor)(void *)) {
  return Record(pool, block, size, destructor);
}

// The block moves even when it shrinks, so other pointers to it go stale. Growing from 16 to 24
// octets copies 16 and leaves the last 8 unset. If the allocation fails, the old block stays
// recorded and usable.
int U_MemPoolRealloc(U_MemPool *pool, unsigned int size, void **block) {
  if (*block == nullptr) return U_MemPoolMalloc(pool, size, block);
  U_MemPoolEntry *entry = _U_MemPoolFindObject(pool, *block);
  // An object with a destructor is refused, since a plain copy and free would bypass that
  // destructor.
  if (entry == nullptr || entry->destructor != nullptr) return U_MEMPOOL_ERROR;
  void *grown = T_malloc(size);
  if (grown == nullptr) return U_MEMPOOL_ERROR;
  T_memcpy(grown, entry->block, entry->size < size ? entry->size : size);
  // The old copy is wiped whether or not the pool is later destroyed with zeroing.
  VK_WipeAndFree(entry->block, entry->size);
  entry->block = grown;
  entry->size = size;
  *block = grown;
  return 0;
}

int U_MemPoolZeroAndFree(U_MemPool *pool, void **block) { return FreeOne(pool, block, true); }

int U_MemPoolFree(U_MemPool *pool, void **block) { return FreeOne(pool, block, false); }

U_MemPoolEntry *_U_MemPoolFindObject(U_MemPool *pool, const void *block) {
  // Released entries hold a null block, so a search for null would otherwise match one of them.
  if (pool == nullptr || block == nullptr) return nullptr;
  for (unsigned int i = 0; i < pool->count; ++i)
    if (pool->entries[i].block == block) return &pool->entries[i];
  return nullptr;
}

}  // namespace veska
