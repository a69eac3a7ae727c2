// The SHA-1 (FIPS 186) random generator's optional parameters and the
// secret-sharing threshold.
#include "handlers/choose.h"
#include "handlers/sharing.h"
#include "info/info_copy.h"
#include "info/new_handler.h"

namespace veska {

namespace {

// An XSEED is either absent or 20 to 64 bytes (the generator's XVAL).
constexpr unsigned int kMinXSEEDLen = 20;
constexpr unsigned int kMaxXSEEDLen = 64;
constexpr unsigned int kMinThreshold = 2;
constexpr unsigned int kMaxThreshold = 255;

constexpr std::size_t kSHARandomIntegers[] = {offsetof(SHARandomParams, q)};

// Unlike the other types, this one copies before its check: a refused XSEED
// leaves its copies in the pool, uncached.
int AIT_SHARandomAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const SHARandomParams *params = static_cast<const SHARandomParams *>(info);
  if (params == nullptr) return CacheAlgorithmInfo(type, alg, nullptr);
  if (!ItemIsValid(params->q) || !ItemIsValid(params->XSEED)) return VK_ERR_ALG_INFO_FORMAT;
  SHARandomParams *copy;
  int status = CopyRecordIntoPool(alg, &copy, *params);
  if (status == 0)
    status = AllocAndCopyIntegerItems(copy, params, kSHARandomIntegers, 1, VK_AlgorithmPool(alg));
  // XSEED is a seed string, not an integer: its length is kept as given.
  if (status == 0)
    status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->XSEED.data, params->XSEED.data,
                               params->XSEED.len);
  if (status != 0) return status;
  unsigned int seedLen = copy->XSEED.len;
  if ((seedLen != 0 && seedLen < kMinXSEEDLen) || seedLen > kMaxXSEEDLen)
    return VK_ERR_ALG_INFO_FORMAT;
  return CacheAlgorithmInfo(type, alg, copy);
}

int AIT_VSSecretSharingAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg,
                               const void *info) {
  const SecretSharingParams *params = static_cast<const SecretSharingParams *>(info);
  if (params == nullptr || params->threshold < kMinThreshold || params->threshold > kMaxThreshold)
    return VK_ERR_ALG_INFO_FORMAT;
  SecretSharingParams *copy;
  int status = CopyRecordIntoPool(alg, &copy, *params);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

constexpr AlgorithmInfoTypeVTable AIT_SHARandom_V_TABLE = {
    AIT_SHARandomAddInfo, AITLookupNewHandler<AHChooseRandom>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_VSSecretSharing_V_TABLE = {
    AIT_VSSecretSharingAddInfo, AITLookupNewHandler<AH_VSSecretSharing>,
    VK_AlgorithmInfoTypeMakeError};

}  // namespace

VK_DEFINE_AIT(AIT_SHARandom, AIT_SHARandom_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_VSSecretSharing, AIT_VSSecretSharing_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_SHA1Random, AIT_SHARandom)
VK_DEFINE_AI(AI_X962Random_V0, AIT_SHARandom)
VK_DEFINE_AI(AI_VSSecretSharing, AIT_VSSecretSharing)

}  // namespace veska
