// DES keys: KI_DES8 forces odd parity on its copy; KI_DES8Strong and
// KI_DES24Strong also refuse weak and semi-weak keys, keeping nothing of a
// refused key. Made on request, the forms check parity instead of forcing it.
#include "support/memory.h"
#include "info/info_copy.h"
#include "info/key_info.h"

namespace veska {

namespace {

constexpr unsigned int kDESKeyLen = 8;

int KIT_DES8AddInfo(VK_KEY_OBJ key, const void *info) {
  if (info == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  unsigned char *copy;
  int status = CopyBytesIntoPool(VK_KeyPool(key), &copy, static_cast<const unsigned char *>(info),
                                 kDESKeyLen);
  if (status != 0) return status;
  SetDESParity(copy);
  status = VK_KeyAddItemInfo(key, copy, kDESKeyLen);
  if (status != 0) return status;
  return CacheKeyInfo(&KIT_DES8, key, copy);
}

int KIT_DES8MakeInfo(void **info, VK_KEY_OBJ key) {
  void *bytes;
  int status = VK_KeyGetInfo(key, &bytes, &KIT_8Byte);
  if (status != 0) return status;
  status = CheckDESParity(static_cast<const unsigned char *>(bytes));
  if (status != 0) return status;
  *info = bytes;
  return 0;
}

// Copies thirds × 8 bytes into a block of its own, forces parity on each third
// and tests each for weakness in order. A weak key is cleared and freed before
// VK_ERR_WEAK_KEY returns; otherwise the pool adopts the block, which is cached
// as the item and under the type.
int AddStrongKey(const KeyInfoType *type, VK_KEY_OBJ key, const void *info, unsigned int thirds) {
  if (info == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  unsigned int len = thirds * kDESKeyLen;
  void *block = T_malloc(len);
  if (block == nullptr) return VK_ERR_MEMORY;
  unsigned char *bytes = static_cast<unsigned char *>(block);
  T_memcpy(bytes, info, len);
  for (unsigned int i = 0; i < thirds; ++i) SetDESParity(bytes + i * kDESKeyLen);
  for (unsigned int i = 0; i < thirds; ++i) {
    if (DESIsWeakKey(bytes + i * kDESKeyLen) != 0) {
      VK_WipeAndFree(block, len);
      return VK_ERR_WEAK_KEY;
    }
  }
  int status = VK_MemoryPoolAdoptData(VK_KeyPool(key), &block, len);
  if (status == 0) status = VK_KeyAddItemInfo(key, bytes, len);
  if (status != 0) return status;
  return CacheKeyInfo(type, key, bytes);
}

int KIT_DES8StrongAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddStrongKey(&KIT_DES8Strong, key, info, 1);
}

int KIT_DES8StrongMakeInfo(void **info, VK_KEY_OBJ key) {
  void *bytes;
  int status = VK_KeyGetInfo(key, &bytes, &KIT_DES8);
  if (status != 0) return status;
  status = DESIsWeakKey(static_cast<const unsigned char *>(bytes));
  if (status != 0) return status;
  *info = bytes;
  return 0;
}

int KIT_DES24StrongAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddStrongKey(&KIT_DES24Strong, key, info, 3);
}

// Parity of all three thirds first, then weakness of each.
int KIT_DES24StrongMakeInfo(void **info, VK_KEY_OBJ key) {
  void *found;
  int status = VK_KeyGetInfo(key, &found, &KIT_24Byte);
  if (status != 0) return status;
  const unsigned char *bytes = static_cast<const unsigned char *>(found);
  for (unsigned int i = 0; i < 3; ++i) {
    status = CheckDESParity(bytes + i * kDESKeyLen);
    if (status != 0) return status;
  }
  for (unsigned int i = 0; i < 3; ++i) {
    status = DESIsWeakKey(bytes + i * kDESKeyLen);
    if (status != 0) return status;
  }
  *info = found;
  return 0;
}

}  // namespace

extern "C" const KeyInfoType KIT_DES8 = {KIT_DES8AddInfo, KIT_DES8MakeInfo, "KIT_DES8"};
extern "C" const KeyInfoType KIT_DES8Strong = {KIT_DES8StrongAddInfo, KIT_DES8StrongMakeInfo,
                                               "KIT_DES8Strong"};
extern "C" const KeyInfoType KIT_DES24Strong = {KIT_DES24StrongAddInfo, KIT_DES24StrongMakeInfo,
                                                "KIT_DES24Strong"};

VK_DEFINE_KI(KI_DES8, KIT_DES8)
VK_DEFINE_KI(KI_DES8Strong, KIT_DES8Strong)
VK_DEFINE_KI(KI_DES24Strong, KIT_DES24Strong)

}  // namespace veska
