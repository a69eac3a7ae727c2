/*
 * Stock callbacks for info types: the MakeError pair refuses with a fixed status, and
 * AITNullAddInfo caches a type without any record.
 */
#include "core/info_type.h"

namespace veska {

int VK_AlgorithmInfoTypeMakeError(const AlgorithmInfoType *, void **, VK_ALGORITHM_OBJ) {
  return VK_ERR_WRONG_ALG_INFO;
}

int VK_KeyInfoTypeMakeError(void **, VK_KEY_OBJ) { return VK_ERR_WRONG_KEY_INFO; }

int AITNullAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *) {
  return VK_InfoCacheAddInfo(&alg->algorithm.infoCache, type, nullptr);
}

}  // namespace veska
