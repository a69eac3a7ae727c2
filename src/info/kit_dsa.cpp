// DSA keys: KI_DSAPrivate (x) and KI_DSAPublic (y), each with p, q and g.
// Neither form is made from the other.
#include "engines/dsa.h"
#include "info/info_copy.h"

namespace veska {

namespace {

constexpr std::size_t kDSAIntegers[] = {offsetof(DSAKeyInfo, value), offsetof(DSAKeyInfo, p),
                                        offsetof(DSAKeyInfo, q), offsetof(DSAKeyInfo, g)};

// A degenerate group is refused here, once per key, rather than at every
// signature: with g = 1 and y = 1 any (1, s) would verify.
int AddDSAKey(const KeyInfoType *type, VK_KEY_OBJ key, const void *info) {
  if (info == nullptr) return VK_ERR_KEY_INFO_FORMAT;
  for (std::size_t offset : kDSAIntegers)
    if (!ItemIsValid(
            *reinterpret_cast<const ITEM *>(static_cast<const unsigned char *>(info) + offset)))
      return VK_ERR_KEY_INFO_FORMAT;
  const auto *record = static_cast<const DSAKeyInfo *>(info);
  int checked = ALG_DSACheckDomain(record->p, record->q, record->g,
                                   type == &KIT_DSAPublic ? &record->value : nullptr, nullptr);
  if (checked != 0) return checked == ALG_ERR_MEMORY ? VK_ERR_MEMORY : VK_ERR_KEY_INFO_FORMAT;
  void *copy;
  int status = VK_MemoryPoolAlloc(VK_KeyPool(key), &copy, sizeof(DSAKeyInfo));
  if (status != 0) return status;
  T_memset(copy, 0, sizeof(DSAKeyInfo));
  status = AllocAndCopyIntegerItems(copy, info, kDSAIntegers, 4, VK_KeyPool(key));
  if (status != 0) return status;
  return CacheKeyInfo(type, key, copy);
}

int KIT_DSAPrivateAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddDSAKey(&KIT_DSAPrivate, key, info);
}
int KIT_DSAPublicAddInfo(VK_KEY_OBJ key, const void *info) {
  return AddDSAKey(&KIT_DSAPublic, key, info);
}

}  // namespace

extern "C" const KeyInfoType KIT_DSAPrivate = {KIT_DSAPrivateAddInfo, VK_KeyInfoTypeMakeError,
                                               "KIT_DSAPrivate"};
extern "C" const KeyInfoType KIT_DSAPublic = {KIT_DSAPublicAddInfo, VK_KeyInfoTypeMakeError,
                                              "KIT_DSAPublic"};

VK_DEFINE_KI(KI_DSAPrivate, KIT_DSAPrivate)
VK_DEFINE_KI(KI_DSAPublic, KIT_DSAPublic)

}  // namespace veska
