// NewHandler routines shared by the info types: build a handler of class H
// over the type, with no record or with the type's own cached record.
#ifndef VESKA_INFO_NEW_HANDLER_H
#define VESKA_INFO_NEW_HANDLER_H

#include "core/info_type.h"

namespace veska {

// H is constructed with (extended-error record, info type, info record).
template <typename H>
AlgorithmHandler *AITNullNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  return new H(&alg->algorithm.extendedError, type, nullptr);
}

// The type's own record must be cached; without it no handler is built (the set
// call then reports VK_ERR_MEMORY).
template <typename H>
AlgorithmHandler *AITLookupNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  void *info = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &info, type) != 0) return nullptr;
  return new H(&alg->algorithm.extendedError, type, info);
}

}  // namespace veska

#endif
