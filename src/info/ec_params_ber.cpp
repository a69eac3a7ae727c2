// EC parameters in DER: the encoding routines and AI_ECParametersBER, which
// sets the parameters of an encoding and gets the encoding of the object's
// parameters. Kept alone in its file: it is also delivered as an object of
// its own.
#include "support/bytes.h"
#include "info/ec_ber.h"

#include "asn1/asn1.h"
#include "info/info_copy.h"

namespace veska {
namespace {

// Tag octets of the DER elements; 0x30 is SEQUENCE (0x10) with the constructed bit 0x20 set.
constexpr unsigned int SEQ = 0x30, INT = 0x02, OCT = 0x04, OID = 0x06;
constexpr unsigned int kMaxUint2 = 0xFFFF;
// Bounds both forms of the field type: a record's fieldType runs from 0 to 2, the third identifier
// octet from 1 to 3.
constexpr unsigned int kFieldTypes = 3;  // FT_FP, FT_F2_ONB, FT_F2_POLYNOMIAL
constexpr unsigned char kFieldIDPrefix[2] = {0x01, 0x01};

// index is the slot of the values array that the element is read into or written from; here the
// slot points to an ITEM.
#define VK_INTEGER(index, name) \
  { INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, index, name }
#define VK_OCTETS(index, name) \
  { OCT, OldBERGetContents, OldBERSetContents, index, name }
// The slot points to a UINT2, not to an ITEM, so the routines below go through 16-bit locals.
#define VK_UINT2(index, name) \
  { INT, OldBERGetUINT2, OldBERSetUINT2, index, name }
#define VK_END \
  { ASN_END, nullptr, nullptr, 0, nullptr }

// Slots 1 to 8 must match the order of the values arrays in DecodeECParametersBER and
// EncodeECParametersBERAlloc. Slot 0 is null there, as the sequence and end entries carry no
// value. The first end entry closes curve, the second the whole.
const ASN_TEMPLATE EC_PARAMS_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    VK_UINT2(1, "version"),
    {ASN_ANY, nullptr, nullptr, 2, "fieldID"},  // a whole element
    {SEQ, nullptr, nullptr, 0, "curve"},
    VK_OCTETS(3, "a"),
    VK_OCTETS(4, "b"),
    VK_END,
    VK_OCTETS(5, "base"),
    VK_INTEGER(6, "order"),
    VK_UINT2(7, "compressIndicator"),
    VK_INTEGER(8, "cofactor"),
    VK_END};

// The fieldID by kind: an INTEGER (p or m) or an OCTET STRING (polynomial).
const ASN_TEMPLATE FIELD_ID_INT_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {OID, OldBERGetContents, OldBERSetContents, 1, "fieldType"},
    VK_INTEGER(2, "fieldInfo"),
    VK_END};
const ASN_TEMPLATE FIELD_ID_OCTET_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {OID, OldBERGetContents, OldBERSetContents, 1, "fieldType"},
    VK_OCTETS(2, "fieldInfo"),
    VK_END};
// Any fieldID, to read its identifier first.
const ASN_TEMPLATE FIELD_ID_HEAD_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {OID, OldBERGetContents, OldBERSetContents, 1, "fieldType"},
    {ASN_ANY, nullptr, nullptr, 2, "fieldInfo"},
    VK_END};

#undef VK_INTEGER
#undef VK_OCTETS
#undef VK_UINT2
#undef VK_END

// Any value but the polynomial basis gets the INTEGER form, so the range of fieldType has to be
// checked before.
const ASN_TEMPLATE *FieldIDTemplate(unsigned int fieldType) {
  return fieldType == FT_F2_POLYNOMIAL ? FIELD_ID_OCTET_TEMPLATE : FIELD_ID_INT_TEMPLATE;
}

int Decode(const ASN_TEMPLATE *tmpl, const ITEM &input, void **values) {
  return _A_VeskaError(ASN_Decode(tmpl, nullptr, input.data, input.len, nullptr, values));
}

}  // namespace

// The size of the field in bits: the bit length of p for a prime field, the degree m for a binary
// one. *bits is set only on success. fieldInfo must not be empty or start with a zero octet.
int GetFieldBitsFromFieldInfo(unsigned int fieldType, const ITEM *fieldInfo, unsigned int *bits) {
  if (fieldInfo->len == 0 || fieldInfo->data[0] == 0) return VK_ERR_INPUT_FORMAT;
  const unsigned char *d = fieldInfo->data;
  switch (fieldType) {
    case FT_FP:
      *bits = A_IntegerBits(d, fieldInfo->len);
      return 0;
    // m itself is the number stored, high octet first: 01 2C yields 1 << 8 | 0x2C = 300.
    case FT_F2_ONB:
      *bits = fieldInfo->len == 2 ? (static_cast<unsigned int>(d[0]) << 8 | d[1]) : d[0];
      return 0;
    // A polynomial has one bit more than its degree: x^4 + x + 1 is 0x13, five bits long, so the
    // field has 4.
    case FT_F2_POLYNOMIAL:
      *bits = A_IntegerBits(d, fieldInfo->len) - 1;  // >= 1: the first octet is not zero
      return 0;
  }
  return VK_ERR_WRONG_ALG_INFO;
}

// Decodes the element twice: first with the head template, which takes any fieldInfo, to learn the
// field type, then with the template of that type. The outputs are written only when both succeed,
// and fieldElementBits is left to the caller. The first two identifier octets are not compared
// here but handed back through identifier.
int DecodeFieldID(const ITEM *fieldID, ITEM *identifier, ECParameterRecord *record) {
  if (fieldID->len == 0 || fieldID->data[0] != SEQ) return VK_ERR_ALG_INFO_FORMAT;
  ITEM oid = {nullptr, 0}, any = {nullptr, 0};
  void *head[] = {nullptr, &oid, &any};
  // The length test must come before data[2] is read. A failed decoding is reported as a format
  // error here, while the second decoding below returns its own status.
  if (Decode(FIELD_ID_HEAD_TEMPLATE, *fieldID, head) != 0 || oid.len != 3 || oid.data[2] < 1 ||
      oid.data[2] > kFieldTypes)
    return VK_ERR_ALG_INFO_FORMAT;
  // Identifier 01 01 03 gives 3 - 1 = 2.
  const unsigned int fieldType = oid.data[2] - 1u;
  ITEM fieldInfo = {nullptr, 0};
  void *values[] = {nullptr, &oid, &fieldInfo};
  int status = Decode(FieldIDTemplate(fieldType), *fieldID, values);
  if (status != 0) return status;
  *identifier = oid;
  record->fieldType = fieldType;
  record->fieldInfo = fieldInfo;
  return 0;
}

// The caller has checked the range of fieldType and frees out->data.
int EncodeFieldID(const ITEM *identifier, const ECParameterRecord *record, ITEM *out) {
  ITEM oid = *identifier, fieldInfo = record->fieldInfo;
  void *values[] = {nullptr, &oid, &fieldInfo};
  *out = {nullptr, 0};
  return _A_VeskaError(ASN_EncodeAlloc(FieldIDTemplate(record->fieldType), nullptr, values, out));
}

// Works on a local record and copies it out only when every step succeeded; identifier may already
// be set when the field size is refused.
int DecodeECParametersBER(const ITEM *parameters, ITEM *identifier, ECParameterRecord *record) {
  UINT2 version = 0, compressIndicator = 0;
  ITEM fieldID = {nullptr, 0};
  ECParameterRecord r = {};
  void *values[] = {nullptr, &version, &fieldID,           &r.coeffA,  &r.coeffB,
                    &r.base, &r.order, &compressIndicator, &r.cofactor};
  int status = Decode(EC_PARAMS_TEMPLATE, *parameters, values);
  if (status == 0) status = DecodeFieldID(&fieldID, identifier, &r);
  if (status == 0)
    status = GetFieldBitsFromFieldInfo(r.fieldType, &r.fieldInfo, &r.fieldElementBits);
  if (status != 0) return status;
  r.version = version;
  r.compressIndicator = compressIndicator;
  *record = r;
  return 0;
}

// The encoding is allocated memory that passes to the caller: AIT_ECParametersBERMakeInfo has a
// pool adopt it, the key envelope routines free it. *out is emptied first, so out->data is null
// after an early refusal.
int EncodeECParametersBERAlloc(const ECParameterRecord *record, ITEM *out) {
  *out = {nullptr, 0};
  if (record->fieldType >= kFieldTypes) return VK_ERR_WRONG_ALG_INFO;
  // The 16-bit fields would lose their high bits.
  if (record->version > kMaxUint2 || record->compressIndicator > kMaxUint2)
    return VK_ERR_INPUT_FORMAT;
  auto *oid = static_cast<unsigned char *>(T_malloc(3));
  if (oid == nullptr) return VK_ERR_MEMORY;
  oid[0] = kFieldIDPrefix[0];
  oid[1] = kFieldIDPrefix[1];
  // Reverses the subtraction in DecodeFieldID: fieldType 0 is written as 01 01 01.
  oid[2] = static_cast<unsigned char>(record->fieldType + 1);
  ITEM identifier = {oid, 3}, fieldID = {nullptr, 0};
  int status = EncodeFieldID(&identifier, record, &fieldID);
  // The outer template takes the fieldID as a finished element, so it had to be encoded first.
  if (status == 0) {
    UINT2 version = static_cast<UINT2>(record->version);
    UINT2 compressIndicator = static_cast<UINT2>(record->compressIndicator);
    ITEM a = record->coeffA, b = record->coeffB, base = record->base, order = record->order,
         cofactor = record->cofactor;
    void *values[] = {nullptr, &version, &fieldID,           &a,       &b,
                      &base,   &order,   &compressIndicator, &cofactor};
    status = _A_VeskaError(ASN_EncodeAlloc(EC_PARAMS_TEMPLATE, nullptr, values, out));
  }
  // Both buffers were inputs of the outer encoding and are released on success and failure alike.
  T_free(oid);
  T_free(fieldID.data);
  return status;
}

namespace {

// Sets the parameters of an encoding whose field-type identifier begins 01 01.
int AIT_ECParametersBERAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *encoding = static_cast<const ITEM *>(info);
  if (encoding == nullptr || !ItemIsValid(*encoding)) return VK_ERR_ALG_INFO_FORMAT;
  ITEM identifier = {nullptr, 0};
  ECParameterRecord record;
  int status = DecodeECParametersBER(encoding, &identifier, &record);
  if (status != 0) return status;
  // DecodeFieldID accepts only identifiers of three octets, so both reads are in range.
  if (identifier.data[0] != kFieldIDPrefix[0] || identifier.data[1] != kFieldIDPrefix[1])
    return VK_ERR_WRONG_ALG_INFO;
  // The decoded record goes to the plain parameter type, which is also where
  // AIT_ECParametersBERMakeInfo looks for it.
  return AIT_ECParameters.vtable->AddInfo(&AIT_ECParameters, alg, &record);
}

// The encoding of the object's parameters, in its pool.
int AIT_ECParametersBERMakeInfo(const AlgorithmInfoType *, void **info, VK_ALGORITHM_OBJ alg) {
  void *found;
  int status = VK_AlgorithmGetInfo(alg, &found, &AIT_ECParameters);
  if (status != 0) return status;
  void *block;
  status = VK_MemoryPoolAlloc(VK_AlgorithmPool(alg), &block, sizeof(ITEM));
  if (status != 0) return status;
  auto *result = static_cast<ITEM *>(block);
  status = EncodeECParametersBERAlloc(&static_cast<ECParamsInfo *>(found)->key.params, result);
  // The octets are in an allocated block of their own; adopting it ties them to the pool that
  // holds the ITEM.
  if (status == 0)
    status = VK_MemoryPoolAdoptData(VK_AlgorithmPool(alg), reinterpret_cast<void **>(&result->data),
                                    result->len);
  if (status == 0) *info = result;
  return status;
}

constexpr AlgorithmInfoTypeVTable AIT_ECParametersBER_V_TABLE = {
    .AddInfo = AIT_ECParametersBERAddInfo,
    .NewHandler = nullptr,
    .MakeInfo = AIT_ECParametersBERMakeInfo};

}  // namespace
}  // namespace veska

VK_DEFINE_AIT(AIT_ECParametersBER, veska::AIT_ECParametersBER_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_ECParametersBER, AIT_ECParametersBER)
