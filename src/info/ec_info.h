// Shared pieces of the EC info types: copying parameter and key records into
// an object's pool, and the choice of the per-field marker types.
#ifndef VESKA_INFO_EC_INFO_H
#define VESKA_INFO_EC_INFO_H

#include "info/info_copy.h"

namespace veska {

// Every ITEM of the record may be read (a null pointer only when empty).
bool ECParametersAreReadable(const ECParameterRecord &params);

// dest = params (and the component when one is given), each byte string copied
// as it stands into a new block of the pool. 0, or VK_ERR_MEMORY: blocks copied
// before stay in the pool and dest is partly filled.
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

// The copy cached under type (AIT_ECParameters, set by itself or by a type
// that names the parameters; AIT_ECPubKey), or null.
ECParamsInfo *FindECInfo(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *type);

// The object's acceleration-table slot (cached under
// AIT_ECAcceleratorTablePointer), or null. *slot stays null until a table
// is set; handlers and methods read the table through it.
ITEM **FindAccelTableSlot(VK_ALGORITHM_OBJ alg);

}  // namespace veska

#endif
