// EC keys: KI_ECPrivate and KI_ECPublic (a key record on its curve), and
// KI_ECPrivateComponent and KI_ECPublicComponent (the scalar or point
// alone). A full key is also cached under the marker of its field kind,
// the form the EC methods ask for.
#include "info/ec_info.h"

namespace veska {

bool ECParametersAreReadable(const ECParameterRecord &params) {
  return ItemIsValid(params.fieldInfo) && ItemIsValid(params.coeffA) &&
         ItemIsValid(params.coeffB) && ItemIsValid(params.base) && ItemIsValid(params.order) &&
         ItemIsValid(params.cofactor);
}

int CopyECRecord(VK_MemoryPool *pool, ECKeyRecord *dest, const ECParameterRecord &params,
                 const ITEM *component) {
  ECParameterRecord &to = dest->params;
  to = params;
  ITEM ECParameterRecord::*const items[] = {
      &ECParameterRecord::fieldInfo, &ECParameterRecord::coeffA, &ECParameterRecord::coeffB,
      &ECParameterRecord::base,      &ECParameterRecord::order,  &ECParameterRecord::cofactor};
  for (auto item : items) {
    const ITEM &from = params.*item;
    ITEM &copy = to.*item;
    copy = {nullptr, 0};
    int status = CopyBytesIntoPool(pool, &copy.data, from.data, from.len);
    if (status != 0) return status;
    copy.len = from.len;
  }
  dest->component = {nullptr, 0};
  if (component == nullptr) return 0;
  int status = CopyBytesIntoPool(pool, &dest->component.data, component->data, component->len);
  if (status == 0) dest->component.len = component->len;
  return status;
}

namespace {

// Copies the record, then caches it under the type and under the marker of
// its field kind. An unknown field type is refused after the copy.
int AddECKey(const KeyInfoType *type, const KeyInfoType *primeField, const KeyInfoType *binaryField,
             VK_KEY_OBJ key, const void *info) {
  auto *record = static_cast<const ECKeyRecord *>(info);
  if (record == nullptr || !ECParametersAreReadable(record->params) ||
      !ItemIsValid(record->component))
    return VK_ERR_KEY_INFO_FORMAT;
  void *block;
  int status = VK_MemoryPoolAlloc(VK_KeyPool(key), &block, sizeof(ECKeyRecord));
  if (status != 0) return status;
  auto *copy = static_cast<ECKeyRecord *>(block);
  T_memset(copy, 0, sizeof *copy);
  status = CopyECRecord(VK_KeyPool(key), copy, record->params, &record->component);
  if (status != 0) return status;
  const KeyInfoType *marker = ECFieldMarker(copy->params.fieldType, primeField, binaryField);
  if (marker == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  status = CacheKeyInfo(type, key, copy);
  return status != 0 ? status : CacheKeyInfo(marker, key, copy);
}

int KIT_ECPrivateAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddECKey(&KIT_ECPrivate, &KIT_ECFPPrivate, &KIT_ECF2PolyPrivate, key, info);
}
int KIT_ECPublicAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddECKey(&KIT_ECPublic, &KIT_ECFPPublic, &KIT_ECF2PolyPublic, key, info);
}

// The scalar or point alone is kept only as the key's item: without its
// curve no full key can be made from it.
int KIT_ECComponentAddInfo(VK_KEY_OBJ key, const void *info) { return KITItem.AddInfo(key, info); }

// The component of the full key.
int MakeComponent(const KeyInfoType *full, void **info, VK_KEY_OBJ key) {
  void *found;
  int status = VK_KeyGetInfo(key, &found, full);
  if (status != 0) return status;
  *info = &static_cast<ECKeyRecord *>(found)->component;
  return 0;
}

int KIT_ECPrivateComponentMakeInfo(void **info, VK_KEY_OBJ key) {
  return MakeComponent(&KIT_ECPrivate, info, key);
}
int KIT_ECPublicComponentMakeInfo(void **info, VK_KEY_OBJ key) {
  return MakeComponent(&KIT_ECPublic, info, key);
}

}  // namespace
}  // namespace veska

extern "C" {
const KeyInfoType KIT_ECPrivate = {veska::KIT_ECPrivateAddInfo, veska::VK_KeyInfoTypeMakeError,
                                   "KIT_ECPrivate"};
const KeyInfoType KIT_ECPublic = {veska::KIT_ECPublicAddInfo, veska::VK_KeyInfoTypeMakeError,
                                  "KIT_ECPublic"};
const KeyInfoType KIT_ECPrivateComponent = {
    veska::KIT_ECComponentAddInfo, veska::KIT_ECPrivateComponentMakeInfo, "KIT_ECPrivateComponent"};
const KeyInfoType KIT_ECPublicComponent = {
    veska::KIT_ECComponentAddInfo, veska::KIT_ECPublicComponentMakeInfo, "KIT_ECPublicComponent"};
}

VK_DEFINE_KI(KI_ECPrivate, KIT_ECPrivate)
VK_DEFINE_KI(KI_ECPublic, KIT_ECPublic)
VK_DEFINE_KI(KI_ECPrivateComponent, KIT_ECPrivateComponent)
VK_DEFINE_KI(KI_ECPublicComponent, KIT_ECPublicComponent)
