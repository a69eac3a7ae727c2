// Raw key bytes: KI_Item (any length), KI_8Byte and KI_24Byte. The fixed-
// length types also cache their bytes as the item form, and make their own
// form from an item of exactly their length.
#include "info/info_copy.h"

namespace veska {

namespace {

int KITItemAddInfo(VK_KEY_OBJ key, const void *info) {
  const ITEM *item = static_cast<const ITEM *>(info);
  if (item == nullptr || !ItemIsValid(*item)) return VK_ERR_KEY_INFO_FORMAT;
  unsigned char *copy;
  int status = CopyBytesIntoPool(VK_KeyPool(key), &copy, item->data, item->len);
  if (status != 0) return status;
  return VK_KeyAddItemInfo(key, copy, item->len);
}

// Copies len bytes, caches them as the item and under the type.
int AddRawBytes(const KeyInfoType *type, VK_KEY_OBJ key, const void *info, unsigned int len) {
  if (info == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  unsigned char *copy;
  int status =
      CopyBytesIntoPool(VK_KeyPool(key), &copy, static_cast<const unsigned char *>(info), len);
  if (status == 0) status = VK_KeyAddItemInfo(key, copy, len);
  if (status != 0) return status;
  return CacheKeyInfo(type, key, copy);
}

// The form is the item's data when the item has exactly len bytes.
int MakeRawBytes(void **info, VK_KEY_OBJ key, unsigned int len) {
  void *found;
  int status = VK_KeyGetInfo(key, &found, &KITItem);
  if (status != 0) return status;
  const ITEM *item = static_cast<const ITEM *>(found);
  if (item->len != len) return VK_ERR_WRONG_KEY_INFO;
  *info = item->data;
  return 0;
}

int KIT_8ByteAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddRawBytes(&KIT_8Byte, key, info, 8);
}
int KIT_8ByteMakeInfo(void **info, VK_KEY_OBJ key) { return MakeRawBytes(info, key, 8); }
int KIT_24ByteAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddRawBytes(&KIT_24Byte, key, info, 24);
}
int KIT_24ByteMakeInfo(void **info, VK_KEY_OBJ key) { return MakeRawBytes(info, key, 24); }

}  // namespace

extern "C" const KeyInfoType KITItem = {KITItemAddInfo, VK_KeyInfoTypeMakeError, "KITItem"};
extern "C" const KeyInfoType KIT_8Byte = {KIT_8ByteAddInfo, KIT_8ByteMakeInfo, "KIT_8Byte"};
extern "C" const KeyInfoType KIT_24Byte = {KIT_24ByteAddInfo, KIT_24ByteMakeInfo, "KIT_24Byte"};

VK_DEFINE_KI(KI_Item, KITItem)
VK_DEFINE_KI(KI_8Byte, KIT_8Byte)
VK_DEFINE_KI(KI_24Byte, KIT_24Byte)

}  // namespace veska
