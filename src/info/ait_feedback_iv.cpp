// Feedback-mode IV types (the mode part of a feedback cipher), and the two
// types that hand a new IV to a live object: AI_CBC_IV8 and AI_RESET_IV.
#include "info/info_copy.h"
#include "info/iv_hooks.h"

namespace veska {

namespace {

// Caches the re-init record {copy, routine} under AIT_INIT_VECTOR, then the
// copy under its own type.
int CacheWithReInitRecord(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, void *copy) {
  AITIVReInitRecord *record;
  int status =
      CopyRecordIntoPool(alg, &record, AITIVReInitRecord{copy, AHFeedbackCipherReInitIVHook});
  if (status == 0) status = CacheAlgorithmInfo(&AIT_INIT_VECTOR, alg, record);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

// AI_CBC, AI_CBC_INTER_LEAVED, AI_OFB, AI_OFB_PIPELINED: an IV ITEM.
int AIT_IVAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const ITEM *iv = static_cast<const ITEM *>(info);
  if (iv == nullptr || !ItemIsValid(*iv)) return VK_ERR_ALG_INFO_FORMAT;
  ITEM *copy;
  int status = CopyRecordIntoPool(alg, &copy, *iv);
  if (status == 0)
    status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->data, iv->data, iv->len);
  if (status != 0) return status;
  return CacheWithReInitRecord(type, alg, copy);
}

// AI_CFB, AI_CFB_PIPELINED: an IV ITEM and the transfer size.
int AIT_CFBAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const FeedbackIVParams *params = static_cast<const FeedbackIVParams *>(info);
  if (params == nullptr || !ItemIsValid(params->iv)) return VK_ERR_ALG_INFO_FORMAT;
  FeedbackIVParams *copy;
  int status = CopyRecordIntoPool(alg, &copy, *params);
  if (status == 0)
    status =
        CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->iv.data, params->iv.data, params->iv.len);
  if (status != 0) return status;
  return CacheWithReInitRecord(type, alg, copy);
}

// AI_ECB: one word, whose low 8 bits are the block length.
int AIT_ECBAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const unsigned int *word = static_cast<const unsigned int *>(info);
  if (word == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  unsigned int *copy;
  int status = CopyRecordIntoPool(alg, &copy, *word);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

// AI_CBC_IV8: the 8 new IV bytes go to the object's CBC handler, which
// rebuilds the object's info with them later. Caches nothing. An object
// whose handler could not be built has nothing to take the IV.
int AIT_CBC_IV8AddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg, const void *info) {
  if ((alg->algorithm.flags & VK_FLAG_CBC_IV) == 0) return VK_ERR_ALG_NO_INFO;
  if (alg->algorithm.handler == nullptr) return VK_ERR_ALG_NO_INFO;
  if (info == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  return AHSecretCBCNewIVHook(alg->algorithm.handler, alg,
                              static_cast<const unsigned char *>(info));
}

// AI_RESET_IV: the new IV record of the feedback mode in use goes to the
// routine of the re-init record that mode cached. Caches nothing.
int AIT_RESET_IVAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg, const void *info) {
  if ((alg->algorithm.flags & VK_FLAG_RESET_IV) == 0) return VK_ERR_ALG_NO_INFO;
  if (alg->algorithm.handler == nullptr) return VK_ERR_ALG_NO_INFO;
  void *found;
  int status = VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, &AIT_INIT_VECTOR);
  if (status != 0) return status;
  if (info == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  const AITIVReInitRecord *record = static_cast<const AITIVReInitRecord *>(found);
  return record->reInitIV(alg->algorithm.handler, record->ivInfo, info);
}

// No handler of their own: they are the mode part of AI_FeedbackCipher.
constexpr AlgorithmInfoTypeVTable AIT_IV_V_TABLE = {AIT_IVAddInfo, nullptr,
                                                    VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_CFB_V_TABLE = {AIT_CFBAddInfo, nullptr,
                                                     VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECB_V_TABLE = {AIT_ECBAddInfo, nullptr,
                                                     VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_CBC_IV8_V_TABLE = {AIT_CBC_IV8AddInfo, nullptr,
                                                         VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_RESET_IV_V_TABLE = {AIT_RESET_IVAddInfo, nullptr,
                                                          VK_AlgorithmInfoTypeMakeError};

}  // namespace

// Address-only: no table, never set by an application.
extern "C" const AlgorithmInfoType AIT_INIT_VECTOR = {nullptr, "AIT_INIT_VECTOR", 0, nullptr};

VK_DEFINE_AIT(AIT_CBC, AIT_IV_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_CBC_INTER_LEAVED, AIT_IV_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_OFB, AIT_IV_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_OFB_PIPELINED, AIT_IV_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_CFB, AIT_CFB_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_CFB_PIPELINED, AIT_CFB_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECB, AIT_ECB_V_TABLE, 0, nullptr);
// The two may be set on an object that already has info while its flag is set.
VK_DEFINE_AIT(AIT_CBC_IV8, AIT_CBC_IV8_V_TABLE, VK_FLAG_CBC_IV, nullptr);
VK_DEFINE_AIT(AIT_RESET_IV, AIT_RESET_IV_V_TABLE, VK_FLAG_RESET_IV, nullptr);

VK_DEFINE_AI(AI_CBC, AIT_CBC)
VK_DEFINE_AI(AI_CBC_INTER_LEAVED, AIT_CBC_INTER_LEAVED)
VK_DEFINE_AI(AI_OFB, AIT_OFB)
VK_DEFINE_AI(AI_OFB_PIPELINED, AIT_OFB_PIPELINED)
VK_DEFINE_AI(AI_CFB, AIT_CFB)
VK_DEFINE_AI(AI_CFB_PIPELINED, AIT_CFB_PIPELINED)
VK_DEFINE_AI(AI_ECB, AIT_ECB)
VK_DEFINE_AI(AI_CBC_IV8, AIT_CBC_IV8)
VK_DEFINE_AI(AI_RESET_IV, AIT_RESET_IV)

}  // namespace veska
