// EC algorithm-info types: parameters, public keys, parameter-generation
// requests, the operations that name their parameters (key generation, EC
// Diffie-Hellman, table building), EC-DSA and EC encryption, and the
// acceleration table an operation may be given before Init.
//
// Parameters and public keys are kept as an ECParamsInfo whose accelTable
// word is the slot a table fills. Operations that run with a table cache the
// address of their slot under AIT_ECAcceleratorTablePointer and set
// VK_FLAG_EC_ACCEL, which lets AI_ECAcceleratorTable be set once on them.
#include "core/handler.h"
#include "handlers/choose.h"
#include "handlers/ec_dsa.h"
#include "handlers/ec_es.h"
#include "handlers/ec_generate.h"
#include "handlers/ec_param_gen.h"
#include "info/ec_info.h"

namespace veska {

ECParamsInfo *FindECInfo(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *type) {
  void *found = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, type) != 0) return nullptr;
  return static_cast<ECParamsInfo *>(found);
}

ITEM **FindAccelTableSlot(VK_ALGORITHM_OBJ alg) {
  void *found = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, &AIT_ECAcceleratorTablePointer) != 0)
    return nullptr;
  return static_cast<ITEM **>(found);
}

namespace {

// ---- Parameters and public keys -------------------------------------------------

int AddECInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const ECParameterRecord &params,
              const ITEM *component) {
  void *block;
  int status = VK_MemoryPoolAlloc(VK_AlgorithmPool(alg), &block, sizeof(ECParamsInfo));
  if (status != 0) return status;
  auto *copy = static_cast<ECParamsInfo *>(block);
  T_memset(copy, 0, sizeof *copy);
  status = CopyECRecord(VK_AlgorithmPool(alg), &copy->key, params, component);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

int AIT_ECParametersAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *params = static_cast<const ECParameterRecord *>(info);
  if (params == nullptr || !ECParametersAreReadable(*params)) return VK_ERR_ALG_INFO_FORMAT;
  return AddECInfo(type, alg, *params, nullptr);
}

// Parameters alone run nothing: every operation on the object gives
// VK_ERR_ALG_OPERATION.
AlgorithmHandler *AIT_ECParametersNewHandler(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg) {
  return new AHPlaceholder(&alg->algorithm.extendedError);
}

int AIT_ECPubKeyAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *key = static_cast<const ECKeyRecord *>(info);
  if (key == nullptr || !ECParametersAreReadable(key->params) || !ItemIsValid(key->component))
    return VK_ERR_ALG_INFO_FORMAT;
  return AddECInfo(type, alg, key->params, &key->component);
}

// ---- Parameter generation ----------------------------------------------------------

// Only uncompressed points are produced. Zero bounds take their defaults.
int AIT_ECParamGenAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *request = static_cast<const ECParamGenInfo *>(info);
  if (request == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  if (request->compressIndicator != CI_NO_COMPRESS) return VK_ERR_NOT_SUPPORTED;
  ECParamGenInfo *copy;
  int status = CopyRecordIntoPool(alg, &copy, *request);
  if (status != 0) return status;
  // Field sizes below 64 bits are refused by every generation method, so
  // the wrap of a tiny fieldElementBits never reaches a generator.
  if (copy->orderBits == 0) copy->orderBits = copy->fieldElementBits - 7;
  if (copy->maxCofactor == 0) copy->maxCofactor = 255;
  return CacheAlgorithmInfo(type, alg, copy);
}

// Generation with the methods of the requested field kind (an unknown field
// type leaves no method to match).
AlgorithmHandler *AIT_ECParamGenNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  void *found = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, type) != 0) return nullptr;
  auto *request = static_cast<const ECParamGenInfo *>(found);
  const AlgorithmInfoType *marker =
      ECFieldMarker(request->fieldType, &AIT_ECFPParamGen, &AIT_ECF2PolyParamGen);
  return new AHChooseECGenerate(&alg->algorithm.extendedError, marker != nullptr ? marker : type,
                                request);
}

// ---- Types that name other info ----------------------------------------------------

bool IsNestingType(const AlgorithmInfoType *type);

// Sets the info the record names under that info's own type (its AddInfo
// alone: no handler is built for it). A selector that fails, or names a
// type that itself names other info (a record could name itself), gives
// selectorFailure.
int AddNamedInfo(VK_ALGORITHM_OBJ alg, const void *info, int selectorFailure) {
  auto *named = static_cast<const InfoTypeAndInfo *>(info);
  if (named == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  const AlgorithmInfoType *type = nullptr;
  if (named->selector == nullptr || CallSelector(named->selector, &type) != 0 || type == nullptr ||
      type->vtable == nullptr || type->vtable->AddInfo == nullptr || IsNestingType(type))
    return selectorFailure;
  if (alg->algorithm.infoCache.count != 0) return VK_ERR_ALG_INFO_SET;
  return type->vtable->AddInfo(type, alg, named->info);
}

// Caches the address of the parameters copy's table slot.
int CacheParametersSlot(VK_ALGORITHM_OBJ alg) {
  void *found;
  int status = VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, &AIT_ECParameters);
  if (status != 0) return status;
  return CacheAlgorithmInfo(&AIT_ECAcceleratorTablePointer, alg,
                            &static_cast<ECParamsInfo *>(found)->accelTable);
}

// A slot of its own, empty, cached under the pointer marker.
int AddEmptySlot(VK_ALGORITHM_OBJ alg, ITEM ***slot) {
  void *block;
  int status = VK_MemoryPoolAlloc(VK_AlgorithmPool(alg), &block, sizeof(ITEM *));
  if (status != 0) return status;
  *slot = static_cast<ITEM **>(block);
  **slot = nullptr;
  return CacheAlgorithmInfo(&AIT_ECAcceleratorTablePointer, alg, block);
}

int AIT_ECKeyGenAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg, const void *info) {
  int status = AddNamedInfo(alg, info, VK_ERR_KEY_OPERATION);
  return status != 0 ? status : CacheParametersSlot(alg);
}

int AIT_EC_DHKeyAgreeAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg, const void *info) {
  int status = AddNamedInfo(alg, info, VK_ERR_KEY_OPERATION);
  if (status == 0) status = CacheParametersSlot(alg);
  if (status == 0) alg->algorithm.flags |= VK_FLAG_EC_ACCEL;
  return status;
}

// Key agreement over the parameters, with the methods of their field kind
// (an unknown field type leaves no method to match).
AlgorithmHandler *AIT_EC_DHKeyAgreeNewHandler(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg) {
  ECParamsInfo *params = FindECInfo(alg, &AIT_ECParameters);
  if (params == nullptr) return nullptr;
  const AlgorithmInfoType *marker =
      ECFieldMarker(params->key.params.fieldType, &AIT_ECFP_DHKeyAgree, &AIT_ECF2PolyDHKeyAgree);
  return new AHChooseKeyAgree(&alg->algorithm.extendedError,
                              marker != nullptr ? marker : &AIT_ECParameters, params);
}

int AIT_ECBuildAcceleratorTableAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg,
                                       const void *info) {
  return AddNamedInfo(alg, info, VK_ERR_KEY_OPERATION);
}

int AIT_ECBuildPubKeyAccelTableAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg,
                                       const void *info) {
  return AddNamedInfo(alg, info, VK_ERR_ALG_OPERATION);
}

// Table building over the copy kept under copyType; none for an unknown
// field type.
AlgorithmHandler *NewBuildTableHandler(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *copyType,
                                       const AlgorithmInfoType *primeField,
                                       const AlgorithmInfoType *binaryField) {
  ECParamsInfo *copy = FindECInfo(alg, copyType);
  if (copy == nullptr) return nullptr;
  const AlgorithmInfoType *marker =
      ECFieldMarker(copy->key.params.fieldType, primeField, binaryField);
  if (marker == nullptr) return nullptr;
  return new AHChooseBuildTable(&alg->algorithm.extendedError, marker, copy);
}

AlgorithmHandler *AIT_ECBuildAcceleratorTableNewHandler(const AlgorithmInfoType *,
                                                        VK_ALGORITHM_OBJ alg) {
  return NewBuildTableHandler(alg, &AIT_ECParameters, &AIT_ECFPBldAccelTable,
                              &AIT_ECF2PolyBldAccelTable);
}

AlgorithmHandler *AIT_ECBuildPubKeyAccelTableNewHandler(const AlgorithmInfoType *,
                                                        VK_ALGORITHM_OBJ alg) {
  return NewBuildTableHandler(alg, &AIT_ECPubKey, &AIT_ECFPBldPubKeyAccelTable,
                              &AIT_ECF2PolyBldPubKeyAccelTab);
}

// ---- EC-DSA and EC encryption ---------------------------------------------------------

// The record is ignored: an empty slot, cached under the pointer marker and
// under the type.
int AIT_ECAccelTablePointerAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg,
                                   const void *) {
  ITEM **slot;
  int status = AddEmptySlot(alg, &slot);
  return status != 0 ? status : CacheAlgorithmInfo(type, alg, slot);
}

// EC-DSA over a SHA-1 digest of the message: the record must name AI_SHA1.
// Cached under the type: {AI_SHA1, the digest's cached info}.
int AIT_EC_DSADigestAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *named = static_cast<const InfoTypeAndInfo *>(info);
  if (named == nullptr || named->selector != AI_SHA1) return VK_ERR_ALG_INFO_FORMAT;
  int status = AddNamedInfo(alg, info, VK_ERR_KEY_OPERATION);
  if (status != 0) return status;
  void *digestInfo = nullptr;
  status = VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &digestInfo, &AIT_SHA1);
  if (status != 0) return status;
  InfoTypeAndInfo *record;
  status = CopyRecordIntoPool(alg, &record, InfoTypeAndInfo{named->selector, digestInfo});
  if (status == 0) status = CacheAlgorithmInfo(type, alg, record);
  ITEM **slot;
  if (status == 0) status = AddEmptySlot(alg, &slot);
  if (status == 0) alg->algorithm.flags |= VK_FLAG_EC_ACCEL;
  return status;
}

// ---- The acceleration table --------------------------------------------------------------

// Copies and caches the table, and only then publishes it in the
// operation's slot, so a failure leaves the slot empty and the object still
// open for the table. After success the object takes no second table.
int AIT_ECAcceleratorTableAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg,
                                  const void *info) {
  auto *table = static_cast<const ITEM *>(info);
  if (table == nullptr || !ItemIsValid(*table)) return VK_ERR_ALG_INFO_FORMAT;
  void *found;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, type) == 0) return 0;
  ITEM **slot = FindAccelTableSlot(alg);
  if (slot == nullptr) return VK_ERR_ALG_NO_INFO;
  void *block;
  int status = VK_MemoryPoolAlloc(VK_AlgorithmPool(alg), &block, sizeof(ITEM));
  if (status != 0) return status;
  auto *copy = static_cast<ITEM *>(block);
  *copy = {nullptr, 0};
  status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->data, table->data, table->len);
  if (status != 0) return status;
  copy->len = table->len;
  status = CacheAlgorithmInfo(type, alg, copy);
  if (status != 0) return status;
  *slot = copy;
  alg->algorithm.flags &= ~static_cast<unsigned int>(VK_FLAG_EC_ACCEL);
  return 0;
}

// ---- Key generation and EC-DSA handlers ------------------------------------------------------

// Key pairs over the parameters, with the methods of their field kind (an
// unknown field type leaves no method to match); a table may follow.
AlgorithmHandler *AIT_ECKeyGenNewHandler(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg) {
  ECParamsInfo *params = FindECInfo(alg, &AIT_ECParameters);
  if (params == nullptr) return nullptr;
  const AlgorithmInfoType *marker =
      ECFieldMarker(params->key.params.fieldType, &AIT_ECFPKeyGen, &AIT_ECF2PolyKeyGen);
  alg->algorithm.flags |= VK_FLAG_EC_ACCEL;
  return new AH_ECChooseGen(&alg->algorithm.extendedError,
                            marker != nullptr ? marker : &AIT_ECParameters, params);
}

// Raw EC-DSA over the operation's own table slot; a table may follow.
AlgorithmHandler *AIT_EC_DSANewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  ITEM **slot = FindAccelTableSlot(alg);
  if (slot == nullptr) return nullptr;
  alg->algorithm.flags |= VK_FLAG_EC_ACCEL;
  return new AH_EC_DSA(&alg->algorithm.extendedError, type, slot);
}

// EC-DSA over the named digest (SHA-1) and the table slot.
AlgorithmHandler *AIT_EC_DSADigestNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  void *found = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &found, type) != 0) return nullptr;
  ITEM **slot = FindAccelTableSlot(alg);
  if (slot == nullptr) return nullptr;
  auto *digest = static_cast<const InfoTypeAndInfo *>(found);
  return new AH_EC_DSAWithDigest(&alg->algorithm.extendedError, &AIT_SHA1, digest->info, slot);
}

constexpr AlgorithmInfoTypeVTable AIT_ECParameters_V_TABLE = {
    .AddInfo = AIT_ECParametersAddInfo,
    .NewHandler = AIT_ECParametersNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECPubKey_V_TABLE = {
    .AddInfo = AIT_ECPubKeyAddInfo,
    .NewHandler = nullptr,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECParamGen_V_TABLE = {
    .AddInfo = AIT_ECParamGenAddInfo,
    .NewHandler = AIT_ECParamGenNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECKeyGen_V_TABLE = {
    .AddInfo = AIT_ECKeyGenAddInfo,
    .NewHandler = AIT_ECKeyGenNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_EC_DHKeyAgree_V_TABLE = {
    .AddInfo = AIT_EC_DHKeyAgreeAddInfo,
    .NewHandler = AIT_EC_DHKeyAgreeNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECBuildAcceleratorTable_V_TABLE = {
    .AddInfo = AIT_ECBuildAcceleratorTableAddInfo,
    .NewHandler = AIT_ECBuildAcceleratorTableNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECBuildPubKeyAccelTable_V_TABLE = {
    .AddInfo = AIT_ECBuildPubKeyAccelTableAddInfo,
    .NewHandler = AIT_ECBuildPubKeyAccelTableNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_EC_DSA_V_TABLE = {.AddInfo = AIT_ECAccelTablePointerAddInfo,
                                                        .NewHandler = AIT_EC_DSANewHandler,
                                                        .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_EC_ES_V_TABLE = {.AddInfo = AIT_ECAccelTablePointerAddInfo,
                                                       .NewHandler = AIT_EC_ESNewHandler,
                                                       .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_EC_DSADigest_V_TABLE = {
    .AddInfo = AIT_EC_DSADigestAddInfo,
    .NewHandler = AIT_EC_DSADigestNewHandler,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_ECAcceleratorTable_V_TABLE = {
    .AddInfo = AIT_ECAcceleratorTableAddInfo,
    .NewHandler = nullptr,
    .MakeInfo = VK_AlgorithmInfoTypeMakeError};

bool IsNestingType(const AlgorithmInfoType *type) {
  const AlgorithmInfoTypeVTable *t = type->vtable;
  return t == &AIT_ECKeyGen_V_TABLE || t == &AIT_EC_DHKeyAgree_V_TABLE ||
         t == &AIT_ECBuildAcceleratorTable_V_TABLE || t == &AIT_ECBuildPubKeyAccelTable_V_TABLE ||
         t == &AIT_EC_DSADigest_V_TABLE;
}

}  // namespace
}  // namespace veska

VK_DEFINE_AIT(AIT_ECParameters, veska::AIT_ECParameters_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECPubKey, veska::AIT_ECPubKey_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECParamGen, veska::AIT_ECParamGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECKeyGen, veska::AIT_ECKeyGen_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_EC_DHKeyAgree, veska::AIT_EC_DHKeyAgree_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECBuildAcceleratorTable, veska::AIT_ECBuildAcceleratorTable_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECBuildPubKeyAccelTable, veska::AIT_ECBuildPubKeyAccelTable_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_EC_DSA, veska::AIT_EC_DSA_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_EC_ES, veska::AIT_EC_ES_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_EC_DSADigest, veska::AIT_EC_DSADigest_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_ECAcceleratorTable, veska::AIT_ECAcceleratorTable_V_TABLE,
              veska::VK_FLAG_EC_ACCEL, nullptr);
VK_DEFINE_AI(AI_ECParameters, AIT_ECParameters)
VK_DEFINE_AI(AI_ECPubKey, AIT_ECPubKey)
VK_DEFINE_AI(AI_ECParamGen, AIT_ECParamGen)
VK_DEFINE_AI(AI_ECKeyGen, AIT_ECKeyGen)
VK_DEFINE_AI(AI_EC_DHKeyAgree, AIT_EC_DHKeyAgree)
VK_DEFINE_AI(AI_ECBuildAcceleratorTable, AIT_ECBuildAcceleratorTable)
VK_DEFINE_AI(AI_ECBuildPubKeyAccelTable, AIT_ECBuildPubKeyAccelTable)
VK_DEFINE_AI(AI_EC_DSA, AIT_EC_DSA)
VK_DEFINE_AI(AI_EC_ES, AIT_EC_ES)
VK_DEFINE_AI(AI_EC_DSAWithDigest, AIT_EC_DSADigest)
VK_DEFINE_AI(AI_ECAcceleratorTable, AIT_ECAcceleratorTable)
