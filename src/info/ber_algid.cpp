/*
 * Translates between BER AlgorithmIdentifiers and the info of plain algorithm types. Setting info
 * decodes the identifier, compares its OID with the one in the type's extra, and gives the raw
 * parameters to that extra's parameter table, which fills a plain record and passes it to the
 * plain type's AddInfo. Getting info runs the other way: the table encodes what the object holds,
 * and the result is wrapped with the OID in a pool block. Info is cached under the plain type
 * only, so handlers come from there too. The DigestInfo pair at the end works on bytes alone,
 * without an algorithm object.
 */
#include "info/ber_algid.h"

#include "support/memory.h"
#include "info/info_copy.h"
#include "support/bytes.h"

namespace veska {

namespace {

constexpr unsigned int SEQ = 0x30, INT = 0x02, OCT = 0x04, OID = 0x06;
// PBEParams carries no salt length, so 8 is fixed on both sides: decoding refuses other lengths
// and encoding takes exactly 8 bytes.
constexpr unsigned int kSaltLen = 8;
// Checked before narrowing to UINT2; without that, a count of 65536 would be written as 0.
constexpr unsigned int kMaxUint2 = 0xFFFF;

const AlgorithmInfoType *PlainType(const AlgorithmInfoType *berType) {
  return static_cast<const BERAlgorithmIDExtra *>(berType->extra)->plainType;
}

// AddInfo is given the plain type, not berType, so the plain type's own checks apply and the info
// is cached under it. The DH and PBE routines copy what they keep into the pool, so a record on
// the caller's stack will do.
int PlainAddInfo(const AlgorithmInfoType *berType, VK_ALGORITHM_OBJ alg, const void *record) {
  const AlgorithmInfoType *plain = PlainType(berType);
  return plain->vtable->AddInfo(plain, alg, record);
}

// ---- The generic BER algorithm-identifier type ---------------------------------------

// Sets the plain type's info from an AlgorithmIdentifier; the BER type itself
// is not cached.
int AIT_BERAlgorithmIDAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg,
                              const void *info) {
  auto *encoding = static_cast<const ITEM *>(info);
  if (encoding == nullptr || !ItemIsValid(*encoding)) return VK_ERR_ALG_INFO_FORMAT;
  auto *extra = static_cast<const BERAlgorithmIDExtra *>(type->extra);
  ITEM oid = {nullptr, 0}, params = {nullptr, 0};
  // A template row's fourth column is an index into this array: 1 takes the OID, 2 the parameters.
  // Slot 0 belongs to the outer SEQUENCE and is unused.
  void *values[] = {nullptr, &oid, &params};
  int status = _A_VeskaError(
      ASN_Decode(ALGORITHM_ID_TEMPLATE, nullptr, encoding->data, encoding->len, nullptr, values));
  if (status != 0) return status;
  ITEM expected = {const_cast<unsigned char *>(extra->oid), extra->oidLen};
  // A well-formed identifier of another algorithm gets its own code, apart from the decoder's
  // errors for a bad encoding.
  if (!VK_ItemEqual(&oid, &expected)) return VK_ERR_WRONG_ALG_INFO;
  return extra->parameters->AddInfoFromParameters(type, alg, &params);
}

// The plain type's handler.
AlgorithmHandler *AIT_BERAlgorithmIDNewHandler(const AlgorithmInfoType *type,
                                               VK_ALGORITHM_OBJ alg) {
  const AlgorithmInfoType *plain = PlainType(type);
  if (plain->vtable == nullptr || plain->vtable->NewHandler == nullptr) return nullptr;
  return plain->vtable->NewHandler(plain, alg);
}

// The AlgorithmIdentifier of what the object holds, in a block of its pool.
int AIT_BERAlgorithmIDMakeInfo(const AlgorithmInfoType *type, void **info, VK_ALGORITHM_OBJ alg) {
  auto *extra = static_cast<const BERAlgorithmIDExtra *>(type->extra);
  ITEM params = {nullptr, 0};
  // Comes first because it fails when the object does not hold the plain type's info, before
  // anything is taken from the pool. On success params is a heap block that this function must
  // free.
  int status = extra->parameters->EncodeParametersAlloc(type, &params, alg);
  if (status != 0) return status;
  void *block = nullptr;
  status = VK_MemoryPoolAlloc(VK_AlgorithmPool(alg), &block, sizeof(ITEM));
  ITEM *result = static_cast<ITEM *>(block);
  if (status == 0) {
    ITEM oid = {const_cast<unsigned char *>(extra->oid), extra->oidLen};
    void *values[] = {nullptr, &oid, &params};
    *result = {nullptr, 0};
    status = _A_VeskaError(ASN_EncodeAlloc(ALGORITHM_ID_TEMPLATE, nullptr, values, result));
  }
  // The encoding was allocated outside the pool; adopting it gives it the same lifetime as the
  // ITEM that points at it.
  if (status == 0)
    status = VK_MemoryPoolAdoptData(VK_AlgorithmPool(alg), reinterpret_cast<void **>(&result->data),
                                    result->len);
  // Reached on failure as well as success, since the finished encoding has its own copy of these
  // bytes. *info is written only on success.
  VK_WipeAndFree(params.data, params.len);
  if (status == 0) *info = result;
  return status;
}

// ---- NULL parameters --------------------------------------------------------------------

int AITNullBERAddInfoFromParameters(const AlgorithmInfoType *berType, VK_ALGORITHM_OBJ alg,
                                    const ITEM *params) {
  // The whole element is compared, tag and length included, so an empty ITEM is refused like any
  // other parameters.
  if (!VK_ItemEqual(params, &ASN_NullEncoding)) return VK_ERR_INPUT_FORMAT;
  return PlainAddInfo(berType, alg, nullptr);
}

int AITNullBEREncodeParametersAlloc(const AlgorithmInfoType *berType, ITEM *out,
                                    VK_ALGORITHM_OBJ alg) {
  void *plainInfo;
  // plainInfo is not read: the call is made for its status, which tells whether the object holds
  // the plain type.
  int status = VK_AlgorithmGetInfo(alg, &plainInfo, PlainType(berType));
  if (status != 0) return status;
  // The constant is copied to the heap because AIT_BERAlgorithmIDMakeInfo wipes and frees what it
  // gets from here.
  out->data = static_cast<unsigned char *>(T_malloc(ASN_NullEncoding.len));
  if (out->data == nullptr) return VK_ERR_MEMORY;
  T_memcpy(out->data, ASN_NullEncoding.data, ASN_NullEncoding.len);
  out->len = ASN_NullEncoding.len;
  return 0;
}

constexpr BERParameterTable AITNullBER_BER_V_TABLE = {AITNullBERAddInfoFromParameters,
                                                      AITNullBEREncodeParametersAlloc};

// ---- PKCS #3 Diffie-Hellman parameters ----------------------------------------------------

// SEQUENCE { prime INTEGER, base INTEGER, privateValueLength INTEGER OPTIONAL }
const ASN_TEMPLATE DH_PARAMS_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 1, "prime"},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, "base"},
    {INT | ASN_OPTIONAL, BERGetValueLen, OldBERSetUINT2, 3, "privateValueLength"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

int DHKeyAgreeAddInfoFromParameters(const AlgorithmInfoType *berType, VK_ALGORITHM_OBJ alg,
                                    const ITEM *params) {
  DHKeyAgreeParams record = {{nullptr, 0}, {nullptr, 0}, 0};
  // present keeps an absent length apart from an encoded 0: the first gets the default below, the
  // second is refused by the plain type.
  ASN_OPTIONAL_UINT2 valueLen = {0, 0};
  void *values[] = {nullptr, &record.prime, &record.base, &valueLen};
  int status = _A_VeskaError(
      ASN_Decode(DH_PARAMS_TEMPLATE, nullptr, params->data, params->len, nullptr, values));
  if (status != 0) return status;
  unsigned int primeBits = A_IntegerBits(record.prime.data, record.prime.len);
  // The default is the longest exponent AIT_DHKeyAgreeAddInfo accepts: a 1024-bit prime without a
  // length gives 1023, where 1024 would be refused. For a prime of 0 bits the subtraction would
  // wrap to a huge unsigned value, so 0 is passed on and refused there.
  record.exponentBits = valueLen.present ? valueLen.value : (primeBits == 0 ? 0 : primeBits - 1);
  return PlainAddInfo(berType, alg, &record);
}

// privateValueLength is always written; one that does not fit 16 bits is refused.
int DHKeyAgreeEncodeParametersAlloc(const AlgorithmInfoType *berType, ITEM *out,
                                    VK_ALGORITHM_OBJ alg) {
  void *info;
  int status = VK_AlgorithmGetInfo(alg, &info, PlainType(berType));
  if (status != 0) return status;
  // The object keeps only the final bit count, so parameters read without a length are written
  // with one, such as 1023 for a 1024-bit prime.
  auto *record = static_cast<const DHKeyAgreeParams *>(info);
  if (record->exponentBits > kMaxUint2) return VK_ERR_INPUT_FORMAT;
  UINT2 valueLen = static_cast<UINT2>(record->exponentBits);
  ITEM prime = record->prime, base = record->base;
  void *values[] = {nullptr, &prime, &base, &valueLen};
  *out = {nullptr, 0};
  return _A_VeskaError(ASN_EncodeAlloc(DH_PARAMS_TEMPLATE, nullptr, values, out));
}

constexpr BERParameterTable DHKeyAgree_BER_V_TABLE = {DHKeyAgreeAddInfoFromParameters,
                                                      DHKeyAgreeEncodeParametersAlloc};

// ---- PKCS #5 PBE parameters -------------------------------------------------------------

// SEQUENCE { version INTEGER OPTIONAL, salt OCTET STRING, iterationCount INTEGER }
const ASN_TEMPLATE PBE_PARAMS_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT | ASN_OPTIONAL, BERGetVersion, OldBERSetUINT2, 1, "version"},
    {OCT, OldBERGetContents, OldBERSetContents, 2, "salt"},
    {INT, OldBERGetUINT2, OldBERSetUINT2, 3, "iterationCount"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

int DESPadPBEAddInfoFromParameters(const AlgorithmInfoType *berType, VK_ALGORITHM_OBJ alg,
                                   const ITEM *params) {
  PBEParams record = {nullptr, 0};
  int present = 0;
  // The null version makes DecodePBEParams refuse an encoding that has one, so present is 0 on
  // success. An iteration count of 0 passes here and is left to the handler.
  int status = DecodePBEParams(nullptr, &present, &record.salt, &record.iterationCount, params);
  if (status != 0) return status;
  return PlainAddInfo(berType, alg, &record);
}

int DESPadPBEEncodeParametersAlloc(const AlgorithmInfoType *berType, ITEM *out,
                                   VK_ALGORITHM_OBJ alg) {
  void *info;
  int status = VK_AlgorithmGetInfo(alg, &info, PlainType(berType));
  if (status != 0) return status;
  auto *record = static_cast<const PBEParams *>(info);
  // The second 0 leaves the version out, matching the decoding above, which would refuse it.
  return EncodePBEParametersAlloc(out, 0, 0, record->salt, record->iterationCount);
}

constexpr BERParameterTable AIT_DESPadPBE_BER_BER_V_TABLE = {DESPadPBEAddInfoFromParameters,
                                                             DESPadPBEEncodeParametersAlloc};

// ---- The BER types --------------------------------------------------------------------------

constexpr unsigned char MD5_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05};
// The OID arrays hold contents octets only. ALGORITHM_ID_TEMPLATE supplies the tag and length, and
// a decoded OID is compared in the same form.
constexpr unsigned char SHA1_OID[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr unsigned char RC4_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04};
constexpr unsigned char DH_KEY_AGREE_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x03, 0x01};
constexpr unsigned char MD2_DES_CBC_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x01};
constexpr unsigned char MD5_DES_CBC_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x03};
constexpr unsigned char SHA1_DES_CBC_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0A};

constexpr BERAlgorithmIDExtra kMD5 = {MD5_OID, sizeof MD5_OID, &AITNullBER_BER_V_TABLE, &AIT_MD5};
constexpr BERAlgorithmIDExtra kSHA1 = {SHA1_OID, sizeof SHA1_OID, &AITNullBER_BER_V_TABLE,
                                       &AIT_SHA1};
constexpr BERAlgorithmIDExtra kRC4 = {RC4_OID, sizeof RC4_OID, &AITNullBER_BER_V_TABLE, &AIT_RC4};
constexpr BERAlgorithmIDExtra kDH = {DH_KEY_AGREE_OID, sizeof DH_KEY_AGREE_OID,
                                     &DHKeyAgree_BER_V_TABLE, &AIT_DHKeyAgree};
// The three PBE extras share one parameter table; the digest follows from the plain type each of
// them names.
constexpr BERAlgorithmIDExtra kMD2DES = {MD2_DES_CBC_OID, sizeof MD2_DES_CBC_OID,
                                         &AIT_DESPadPBE_BER_BER_V_TABLE, &AIT_MD2WithDES_CBCPad};
constexpr BERAlgorithmIDExtra kMD5DES = {MD5_DES_CBC_OID, sizeof MD5_DES_CBC_OID,
                                         &AIT_DESPadPBE_BER_BER_V_TABLE, &AIT_MD5WithDES_CBCPad};
constexpr BERAlgorithmIDExtra kSHA1DES = {SHA1_DES_CBC_OID, sizeof SHA1_DES_CBC_OID,
                                          &AIT_DESPadPBE_BER_BER_V_TABLE, &AIT_SHA1WithDES_CBCPad};

}  // namespace

const AlgorithmInfoTypeVTable AIT_BERAlgorithmID_V_TABLE = {
    AIT_BERAlgorithmIDAddInfo, AIT_BERAlgorithmIDNewHandler, AIT_BERAlgorithmIDMakeInfo};

// ASN_ANY yields the parameters as a whole element, tag and length included. That is why NULL is
// compared as a full encoding and the DH and PBE templates start with their own SEQUENCE.
const ASN_TEMPLATE ALGORITHM_ID_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {OID, OldBERGetContents, OldBERSetContents, 1, "algorithm"},
    {ASN_ANY, nullptr, nullptr, 2, "parameters"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// The slot must be an ASN_OPTIONAL_UINT2, with its present flag, and not the bare UINT2 that a
// required field uses.
int BERGetValueLen(ASN_ELEMENT *element, void *slot) {
  return _A_VeskaError(BERDecodeOptionalUint2(element, slot));
}
int BERGetVersion(ASN_ELEMENT *element, void *slot) {
  return _A_VeskaError(BERDecodeOptionalUint2(element, slot));
}

int DecodePBEParams(unsigned int *version, int *versionPresent, unsigned char **salt,
                    unsigned int *iterationCount, const ITEM *params) {
  ASN_OPTIONAL_UINT2 v = {0, 0};
  ITEM saltItem = {nullptr, 0};
  UINT2 count = 0;
  void *values[] = {nullptr, &v, &saltItem, &count};
  int status = _A_VeskaError(
      ASN_Decode(PBE_PARAMS_TEMPLATE, nullptr, params->data, params->len, nullptr, values));
  if (status != 0) return status;
  // With a null version pointer the caller has nowhere to receive a version, so one is refused
  // rather than silently dropped.
  if (v.present && version == nullptr) return VK_ERR_INPUT_FORMAT;
  // AIT_PBEAddInfo later copies 8 bytes from the salt without knowing its length, so a shorter one
  // must stop here. The checks come before the outputs are written, so a failure leaves the
  // caller's values as they were.
  if (saltItem.len != kSaltLen) return VK_ERR_INPUT_FORMAT;
  if (version != nullptr) *version = v.value;
  *versionPresent = v.present;
  *salt = saltItem.data;
  *iterationCount = count;
  return 0;
}

// A count that does not fit the field's 16 bits is refused.
int EncodePBEParametersAlloc(ITEM *out, unsigned int version, int writeVersion,
                             const unsigned char *salt, unsigned int iterationCount) {
  if (iterationCount > kMaxUint2 || version > kMaxUint2) return VK_ERR_INPUT_FORMAT;
  UINT2 v = static_cast<UINT2>(version), count = static_cast<UINT2>(iterationCount);
  // The caller must supply 8 readable salt bytes; no length is passed along with the pointer.
  ITEM saltItem = {const_cast<unsigned char *>(salt), kSaltLen};
  // A null slot omits the optional field, so with writeVersion 0 the SEQUENCE holds just the salt
  // and the count.
  void *values[] = {nullptr, writeVersion ? &v : nullptr, &saltItem, &count};
  *out = {nullptr, 0};
  return _A_VeskaError(ASN_EncodeAlloc(PBE_PARAMS_TEMPLATE, nullptr, values, out));
}

// These types share one table and differ in their extra. A new one needs an OID array, an extra
// and a type, plus a parameter table if its parameters take another form.
VK_DEFINE_AIT(AIT_MD5_BER, AIT_BERAlgorithmID_V_TABLE, 0, &kMD5);
VK_DEFINE_AIT(AIT_SHA1_BER, AIT_BERAlgorithmID_V_TABLE, 0, &kSHA1);
VK_DEFINE_AIT(AIT_RC4_BER, AIT_BERAlgorithmID_V_TABLE, 0, &kRC4);
VK_DEFINE_AIT(AIT_DHKeyAgreeBER, AIT_BERAlgorithmID_V_TABLE, 0, &kDH);
VK_DEFINE_AIT(AIT_MD2WithDES_CBCPadBER, AIT_BERAlgorithmID_V_TABLE, 0, &kMD2DES);
VK_DEFINE_AIT(AIT_MD5WithDES_CBCPadBER, AIT_BERAlgorithmID_V_TABLE, 0, &kMD5DES);
VK_DEFINE_AIT(AIT_SHA1WithDES_CBCPadBER, AIT_BERAlgorithmID_V_TABLE, 0, &kSHA1DES);
VK_DEFINE_AI(AI_MD5_BER, AIT_MD5_BER)
VK_DEFINE_AI(AI_SHA1_BER, AIT_SHA1_BER)
VK_DEFINE_AI(AI_RC4_BER, AIT_RC4_BER)
VK_DEFINE_AI(AI_DHKeyAgreeBER, AIT_DHKeyAgreeBER)
VK_DEFINE_AI(AI_MD2WithDES_CBCPadBER, AIT_MD2WithDES_CBCPadBER)
VK_DEFINE_AI(AI_MD5WithDES_CBCPadBER, AIT_MD5WithDES_CBCPadBER)
VK_DEFINE_AI(AI_SHA1WithDES_CBCPadBER, AIT_SHA1WithDES_CBCPadBER)

// ---- DigestInfo -------------------------------------------------------------------------------

namespace {
// SEQUENCE { digestAlgorithm (a complete AlgorithmIdentifier), digest OCTET STRING }
const ASN_TEMPLATE DIGEST_INFO_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {SEQ, nullptr, nullptr, 1, "digestAlgorithm"},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {OCT, OldBERGetContents, OldBERSetContents, 2, "digest"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};
}  // namespace

extern "C" int VK_EncodeDigestInfo(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   const ITEM *algorithmId, const unsigned char *digest,
                                   unsigned int digestLen) {
  // A null digest is accepted when its length is 0. An invalid algorithmId ITEM gets the same code
  // as a null pointer.
  if (out == nullptr || outLen == nullptr || algorithmId == nullptr || !ItemIsValid(*algorithmId) ||
      (digest == nullptr && digestLen != 0))
    return VK_ERR_NULL_DATA;
  ITEM alg = *algorithmId, dig = {const_cast<unsigned char *>(digest), digestLen};
  // Slot 1 must already hold a complete AlgorithmIdentifier: the template's inner SEQUENCE lists
  // no fields, so it is not built up from an OID and parameters here.
  void *values[] = {nullptr, &alg, &dig};
  return _A_VeskaError(ASN_Encode(DIGEST_INFO_TEMPLATE, nullptr, values, out, maxOut, outLen));
}

extern "C" int VK_DecodeDigestInfo(ITEM *algorithmId, ITEM *digest, const unsigned char *in,
                                   unsigned int inLen) {
  if (algorithmId == nullptr || digest == nullptr || (in == nullptr && inLen != 0))
    return VK_ERR_NULL_DATA;
  *algorithmId = *digest = {nullptr, 0};
  // Results go straight into the caller's ITEMs, cleared first so that a failed decode does not
  // leave their old values behind. The algorithm and the digest length are returned as found, for
  // the caller to compare with what it expects.
  void *values[] = {nullptr, algorithmId, digest};
  return _A_VeskaError(ASN_Decode(DIGEST_INFO_TEMPLATE, nullptr, in, inLen, nullptr, values));
}

}  // namespace veska
