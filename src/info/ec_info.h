// Shared pieces of the EC info types: copying parameter and key records into
// an object's pool, and the choice of the per-field marker types.
#ifndef VESKA_INFO_EC_INFO_H
#define VESKA_INFO_EC_INFO_H

#include "info/info_copy.h"

namespace veska {

// Every ITEM of the record may be read (a null pointer only when empty).
bool ECParametersAreReadable(const ECParameterRecord &params);

// dest = params (and the component when one is given), each byte string
// copied as it stands into a new block of the pool. 0, or 518: blocks
// copied before stay in the pool and dest is partly filled.
int CopyECRecord(VK_MemoryPool *pool, ECKeyRecord *dest, const ECParameterRecord &params,
                 const ITEM *component);

// The marker of the field type: prime field, or binary field in either
// basis; null for any other field type.
template <typename Type>
const Type *ECFieldMarker(unsigned int fieldType, const Type *primeField, const Type *binaryField) {
  if (fieldType == FT_FP) return primeField;
  if (fieldType == FT_F2_ONB || fieldType == FT_F2_POLYNOMIAL) return binaryField;
  return nullptr;
}

// The object's parameters copy (cached by AI_ECParameters, or by a type
// that names them), or null.
ECParamsInfo *FindECInfo(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *type);

}  // namespace veska

#endif
