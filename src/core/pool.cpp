// The memory pool: a list of the blocks an object owns. Blocks are cleared
// (or handed to their own destructor) when released; the entry array is
// bookkeeping and is freed without clearing.
#include "support/memory.h"
#include "core/objects.h"

namespace veska {

namespace {

constexpr unsigned int kGrowBy = 10;

// Appends {data, size, destructor}; grows the entry array by ten first when
// it is full. A failed grow keeps the old array.
int Register(VK_MemoryPool *pool, void *data, unsigned int size, VK_CONTEXT_DESTRUCTOR destructor) {
  if (pool->count + 1 > pool->capacity) {
    unsigned int capacity = pool->count + kGrowBy;
    auto *entries = static_cast<VK_MemoryPoolEntry *>(
        T_malloc(capacity * static_cast<unsigned int>(sizeof(VK_MemoryPoolEntry))));
    if (entries == nullptr) return VK_ERR_MEMORY;
    T_memcpy(entries, pool->entries,
             pool->count * static_cast<unsigned int>(sizeof(VK_MemoryPoolEntry)));
    T_free(pool->entries);
    pool->entries = entries;
    pool->capacity = capacity;
  }
  pool->entries[pool->count++] = {data, size, destructor};
  return 0;
}

void Release(VK_MemoryPoolEntry *entry) {
  if (entry->data == nullptr) return;
  if (entry->destructor != nullptr)
    entry->destructor(entry->data);
  else
    VK_WipeAndFree(entry->data, entry->size);
  entry->data = nullptr;
}

}  // namespace

void VK_MemoryPoolConstructor(VK_MemoryPool *pool) {
  pool->count = 0;
  pool->capacity = 0;
  pool->entries = nullptr;
}

void VK_MemoryPoolReset(VK_MemoryPool *pool) {
  for (unsigned int i = 0; i < pool->count; ++i) Release(&pool->entries[i]);
  pool->count = 0;
}

void VK_MemoryPoolDestructor(VK_MemoryPool *pool) {
  VK_MemoryPoolReset(pool);
  T_free(pool->entries);
  pool->entries = nullptr;
  pool->capacity = 0;
}

int VK_MemoryPoolAdoptHelper(VK_MemoryPool *pool, void *data, unsigned int size,
                             VK_CONTEXT_DESTRUCTOR destructor) {
  return Register(pool, data, size, destructor);
}

int VK_MemoryPoolAdoptData(VK_MemoryPool *pool, void **block, unsigned int size) {
  if (Register(pool, *block, size, nullptr) != 0) {
    VK_WipeAndFree(*block, size);
    *block = nullptr;
    return VK_ERR_MEMORY;
  }
  return 0;
}

int VK_MemoryPoolAlloc(VK_MemoryPool *pool, void **out, unsigned int size) {
  *out = T_malloc(size);
  if (*out == nullptr) return VK_ERR_MEMORY;
  return VK_MemoryPoolAdoptData(pool, out, size);
}

int VK_MemoryPoolAllocAndCopy(VK_MemoryPool *pool, void **out, const void *source,
                              unsigned int size) {
  int status = VK_MemoryPoolAlloc(pool, out, size);
  if (status == 0) T_memcpy(*out, source, size);
  return status;
}

VK_MemoryPoolEntry *VK_MemoryPoolFindAllocedObject(VK_MemoryPool *pool, const void *block) {
  if (block == nullptr) return nullptr;
  for (unsigned int i = 0; i < pool->count; ++i)
    if (pool->entries[i].data == block) return &pool->entries[i];
  return nullptr;
}

// A held block moves by allocate, copy, clear and free, so its old contents
// never linger in freed memory and a failure leaves it as it was (the caller's
// pointer unchanged, VK_ERR_MEMORY).
int VK_MemoryPoolRealloc(VK_MemoryPool *pool, void **block, unsigned int size) {
  if (*block == nullptr) return VK_MemoryPoolAlloc(pool, block, size);
  VK_MemoryPoolEntry *entry = VK_MemoryPoolFindAllocedObject(pool, *block);
  if (entry == nullptr) {
    // A block the pool does not hold: its size is unknown here, so only the
    // platform can move it.
    void *moved = T_realloc(*block, size);
    *block = moved;
    if (moved == nullptr) return VK_ERR_MEMORY;
    return VK_MemoryPoolAdoptData(pool, block, size);
  }
  void *moved = T_malloc(size);
  if (moved == nullptr) return VK_ERR_MEMORY;
  T_memcpy(moved, entry->data, entry->size < size ? entry->size : size);
  VK_WipeAndFree(entry->data, entry->size);
  entry->data = moved;
  entry->size = size;
  *block = moved;
  return 0;
}

void VK_MemoryPoolFree(VK_MemoryPool *pool, void **block) {
  VK_MemoryPoolEntry *entry = VK_MemoryPoolFindAllocedObject(pool, *block);
  if (entry != nullptr) Release(entry);
  *block = nullptr;
}

}  // namespace veska
