// Generation and key-agreement types: RSA key generation, DH and DSA
// parameter generation, DSA key generation, DH key agreement and the X9.31
// block format. Integers are copied without their leading zero octets.
#include "engines/dsa.h"
#include "engines/status.h"
#include "handlers/choose.h"
#include "handlers/generate.h"
#include "info/info_copy.h"
#include "info/new_handler.h"
#include "support/bytes.h"

namespace veska {

namespace {

template <typename Record>
int CacheWords(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  if (info == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  Record *copy;
  int status = CopyRecordIntoPool(alg, &copy, *static_cast<const Record *>(info));
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

// Copies the record's words, then replaces each listed integer ITEM with a
// stripped copy. Every listed ITEM is checked before anything is copied.
template <typename Record, std::size_t N>
int CacheWithIntegers(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const Record &record,
                      const std::size_t (&offsets)[N]) {
  for (std::size_t offset : offsets)
    if (!ItemIsValid(*reinterpret_cast<const ITEM *>(
            reinterpret_cast<const unsigned char *>(&record) + offset)))
      return VK_ERR_ALG_INFO_FORMAT;
  Record *copy;
  int status = CopyRecordIntoPool(alg, &copy, record);
  if (status != 0) return status;
  // The copy still points at the caller's integers until each is replaced.
  status = AllocAndCopyIntegerItems(copy, &record, offsets, N, VK_AlgorithmPool(alg));
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

constexpr std::size_t kRSAKeyGenIntegers[] = {offsetof(RSAKeyGenParams, publicExponent)};
constexpr std::size_t kDSAParamsIntegers[] = {offsetof(DSAParams, p), offsetof(DSAParams, q),
                                              offsetof(DSAParams, g)};
constexpr std::size_t kDHKeyAgreeIntegers[] = {offsetof(DHKeyAgreeParams, prime),
                                               offsetof(DHKeyAgreeParams, base)};

// The bit count is checked by the generation engine.
int AIT_RSAKeyGenAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  if (info == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  return CacheWithIntegers(type, alg, *static_cast<const RSAKeyGenParams *>(info),
                           kRSAKeyGenIntegers);
}

int AIT_DHParamGenAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  return CacheWords<DHParamGenParams>(type, alg, info);
}

int AIT_DSAParamGenAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  return CacheWords<DSAParamGenParams>(type, alg, info);
}

// Parameters that cannot form a group (see ALG_DSACheckDomain) are refused
// when they are set.
int AIT_DSAKeyGenAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  if (info == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  const auto *params = static_cast<const DSAParams *>(info);
  if (!ItemIsValid(params->p) || !ItemIsValid(params->q) || !ItemIsValid(params->g))
    return VK_ERR_ALG_INFO_FORMAT;
  int checked = ALG_DSACheckDomain(params->p, params->q, params->g, nullptr, nullptr);
  if (checked != 0) return checked == ALG_ERR_MEMORY ? VK_ERR_MEMORY : VK_ERR_INPUT_FORMAT;
  return CacheWithIntegers(type, alg, *static_cast<const DSAParams *>(info), kDSAParamsIntegers);
}

// The private exponent must be shorter than the prime, and not empty: a
// private value of no bits publishes 1 and agrees on 1.
int AIT_DHKeyAgreeAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const DHKeyAgreeParams *params = static_cast<const DHKeyAgreeParams *>(info);
  if (params == nullptr || !ItemIsValid(params->prime)) return VK_ERR_ALG_INFO_FORMAT;
  if (params->exponentBits == 0 ||
      params->exponentBits >= A_IntegerBits(params->prime.data, params->prime.len))
    return VK_ERR_INPUT_FORMAT;
  return CacheWithIntegers(type, alg, *params, kDHKeyAgreeIntegers);
}

int AIT_FormatX931AddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  return CacheWords<X931FormatParams>(type, alg, info);
}

constexpr AlgorithmInfoTypeVTable AIT_RSAKeyGen_V_TABLE = {
    AIT_RSAKeyGenAddInfo, AITLookupNewHandler<AHChooseGenerate>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_RSAStrongKeyGen_V_TABLE = {
    AIT_RSAKeyGenAddInfo, AITLookupNewHandler<AHMultSeedGenerate>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_DHParamGen_V_TABLE = {
    AIT_DHParamGenAddInfo, AITLookupNewHandler<AHChooseGenerate>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_DSAParamGen_V_TABLE = {
    AIT_DSAParamGenAddInfo, AITLookupNewHandler<AHChooseGenerate>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_DSAKeyGen_V_TABLE = {
    AIT_DSAKeyGenAddInfo, AITLookupNewHandler<AHDSAGenerate>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_DHKeyAgree_V_TABLE = {
    AIT_DHKeyAgreeAddInfo, AITLookupNewHandler<AHChooseKeyAgree>, VK_AlgorithmInfoTypeMakeError};
// No operation reaches the X9.31 format methods: info only.
constexpr AlgorithmInfoTypeVTable AIT_FormatX931_V_TABLE = {AIT_FormatX931AddInfo, nullptr,
                                                            VK_AlgorithmInfoTypeMakeError};

}  // namespace

VK_DEFINE_AIT(AIT_RSAKeyGen, AIT_RSAKeyGen_V_TABLE, 0, nullptr);
// Device key generation: the same records and handlers; only device
// methods implement these types.
VK_DEFINE_AIT(AIT_RSATokenKeyGen, AIT_RSAKeyGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DSATokenKeyGen, AIT_DSAKeyGen_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_RSATokenKeyGen, AIT_RSATokenKeyGen)
VK_DEFINE_AI(AI_DSATokenKeyGen, AIT_DSATokenKeyGen)
VK_DEFINE_AIT(AIT_RSAStrongKeyGen, AIT_RSAStrongKeyGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DHParamGen, AIT_DHParamGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DSAParamGen, AIT_DSAParamGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DSAKeyGen, AIT_DSAKeyGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DHKeyAgree, AIT_DHKeyAgree_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_FormatX931, AIT_FormatX931_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_RSAKeyGen, AIT_RSAKeyGen)
VK_DEFINE_AI(AI_RSAStrongKeyGen, AIT_RSAStrongKeyGen)
VK_DEFINE_AI(AI_DHParamGen, AIT_DHParamGen)
VK_DEFINE_AI(AI_DSAParamGen, AIT_DSAParamGen)
VK_DEFINE_AI(AI_DSAKeyGen, AIT_DSAKeyGen)
VK_DEFINE_AI(AI_DHKeyAgree, AIT_DHKeyAgree)
VK_DEFINE_AI(AI_FormatX931, AIT_FormatX931)

}  // namespace veska
