// The info cache: {info type, info} pairs in a block of the object's pool.
#include "core/objects.h"

namespace veska {

void VK_InfoCacheConstructor(VK_InfoCache *cache) {
  VK_MemoryPoolConstructor(&cache->pool);
  cache->count = 0;
  cache->pairs = nullptr;
}

void VK_InfoCacheDestructor(VK_InfoCache *cache) {
  VK_MemoryPoolDestructor(&cache->pool);
  cache->count = 0;
  cache->pairs = nullptr;
}

// The pair array grows by one pair through the pool's realloc, which keeps
// the old array when it fails, so count and pairs always agree.
int VK_InfoCacheAddInfo(VK_InfoCache *cache, const void *infoType, void *info) {
  void *pairs = cache->pairs;
  int status = VK_MemoryPoolRealloc(
      &cache->pool, &pairs,
      (cache->count + 1) * static_cast<unsigned int>(sizeof(VK_InfoCachePair)));
  if (status != 0) return status;
  cache->pairs = static_cast<VK_InfoCachePair *>(pairs);
  cache->pairs[cache->count++] = {infoType, info};
  return 0;
}

int VK_InfoCacheFindInfo(VK_InfoCache *cache, void **out, const void *infoType) {
  for (unsigned int i = 0; i < cache->count; ++i) {
    if (cache->pairs[i].infoType == infoType) {
      *out = cache->pairs[i].info;
      return 0;
    }
  }
  return VK_ERR_NOT_SUPPORTED;
}

void VK_InfoCacheReset(VK_InfoCache *cache) {
  VK_MemoryPoolReset(&cache->pool);
  cache->count = 0;
  cache->pairs = nullptr;
}

}  // namespace veska
