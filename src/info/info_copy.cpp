/*
 * Copies byte strings into blocks of a memory pool and compares ITEMs; the integer copier strips
 * leading zeros and leaves the allocation to CopyBytesIntoPool.
 */
#include "info/info_copy.h"

namespace veska {

int AllocAndCopyIntegerItems(void *dest, const void *source, const std::size_t *offsets,
                             unsigned int count, VK_MemoryPool *pool) {
  for (unsigned int i = 0; i < count; ++i) {
    const ITEM *from =
        reinterpret_cast<const ITEM *>(static_cast<const unsigned char *>(source) + offsets[i]);
    ITEM *to = reinterpret_cast<ITEM *>(static_cast<unsigned char *>(dest) + offsets[i]);
    const unsigned char *data = from->data;
    unsigned int len = from->len;
    // 00 00 01 2C becomes 01 2C with len 2. len is tested first, so the data of an empty ITEM is
    // not read.
    while (len != 0 && data[0] == 0) {
      ++data;
      --len;
    }
    unsigned char *copy;
    int status = CopyBytesIntoPool(pool, &copy, data, len);
    if (status != 0) return status;
    to->data = copy;
    to->len = len;
  }
  return 0;
}

int VK_ItemEqual(const ITEM *a, const ITEM *b) {
  // With unequal lengths gone, a->len bounds the read of both.
  if (a->len != b->len) return 0;
  return T_memcmp(a->data, b->data, a->len) == 0 ? 1 : 0;
}

// T_malloc(0) yields a block, so an empty copy still has a data pointer.
int CopyBytesIntoPool(VK_MemoryPool *pool, unsigned char **out, const unsigned char *bytes,
                      unsigned int len) {
  void *copy;
  int status = VK_MemoryPoolAllocAndCopy(pool, &copy, bytes, len);
  *out = static_cast<unsigned char *>(copy);
  return status;
}

}  // namespace veska
