// Password-based encryption types: an 8-byte salt and an iteration count,
// copied without checks (the handler refuses a count of 0). Each type names
// the digest of its key derivation.
#include "handlers/cbc.h"
#include "info/info_copy.h"

namespace veska {

namespace {

constexpr unsigned int kSaltLen = 8;

int AIT_PBEAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const PBEParams *params = static_cast<const PBEParams *>(info);
  if (params == nullptr || params->salt == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  PBEParams *copy;
  int status = CopyRecordIntoPool(alg, &copy, *params);
  if (status == 0)
    status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->salt, params->salt, kSaltLen);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

// The handler keeps the salt and count of the object's copy; the type
// names the digest.
AlgorithmHandler *AIT_DESPadPBENewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  void *info = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &info, type) != 0) return nullptr;
  const AlgorithmInfoType *digest = static_cast<const AITDigestExtra *>(type->extra)->digestType;
  return new AH_CBCPadPBE(&alg->algorithm.extendedError, static_cast<const PBEParams *>(info),
                          digest);
}

constexpr AlgorithmInfoTypeVTable AIT_DESPadPBE_V_TABLE = {AIT_PBEAddInfo, AIT_DESPadPBENewHandler,
                                                           VK_AlgorithmInfoTypeMakeError};

constexpr AITDigestExtra kMD2Digest = {&AIT_MD2, nullptr};
constexpr AITDigestExtra kMD5Digest = {&AIT_MD5, nullptr};
constexpr AITDigestExtra kSHA1Digest = {&AIT_SHA1, nullptr};

}  // namespace

VK_DEFINE_AIT(AIT_MD2WithDES_CBCPad, AIT_DESPadPBE_V_TABLE, 0, &kMD2Digest);
VK_DEFINE_AIT(AIT_MD5WithDES_CBCPad, AIT_DESPadPBE_V_TABLE, 0, &kMD5Digest);
VK_DEFINE_AIT(AIT_SHA1WithDES_CBCPad, AIT_DESPadPBE_V_TABLE, 0, &kSHA1Digest);
VK_DEFINE_AI(AI_MD2WithDES_CBCPad, AIT_MD2WithDES_CBCPad)
VK_DEFINE_AI(AI_MD5WithDES_CBCPad, AIT_MD5WithDES_CBCPad)
VK_DEFINE_AI(AI_SHA1WithDES_CBCPad, AIT_SHA1WithDES_CBCPad)

}  // namespace veska
