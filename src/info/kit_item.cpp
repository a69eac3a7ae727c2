// KI_Item: a key of raw bytes, kept as an ITEM.
#include "info/info_type.h"

namespace {

int KITItemAddInfo(VK_KEY_OBJ key, const void *info) {
  const ITEM *item = static_cast<const ITEM *>(info);
  if (item == nullptr || (item->data == nullptr && item->len != 0)) return VK_ERR_KEY_INFO_FORMAT;
  void *copy;
  int status = VK_MemoryPoolAllocAndCopy(VK_KeyPool(key), &copy, item->data, item->len);
  if (status != 0) return status;
  return VK_KeyAddItemInfo(key, static_cast<unsigned char *>(copy), item->len);
}

}  // namespace

extern "C" const KeyInfoType KITItem = {KITItemAddInfo, VK_KeyInfoTypeMakeError, "KITItem"};

extern "C" int KI_Item(const KeyInfoType **type) {
  *type = &KITItem;
  return 1;
}
