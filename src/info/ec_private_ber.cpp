// EC private keys in PKCS #8 envelopes: KI_ECPrivateBER (identifier 01 03
// 02 01, the EC parameters as the algorithm parameters, the scalar octets as
// privateKey) and KI_ECPrivateComponentBER (identifier 01 03 02 02, no
// parameters). Kept alone in its file: it is also delivered as an object of
// its own.
#include "info/ber_keys.h"
#include "info/ec_ber.h"
#include "info/info_copy.h"

namespace veska {
namespace {

// The two identifiers differ only in the fourth octet: 01 for a key with its parameters, 02 for
// the scalar alone.
constexpr unsigned char kPrivateKeyOID[4] = {0x01, 0x03, 0x02, 0x01};
constexpr unsigned char kScalarOID[4] = {0x01, 0x03, 0x02, 0x02};
constexpr unsigned int kOIDLen = 4, kPrefixLen = 3;

// The identifier has four octets and begins 01 03 02.
bool IsECPrivateOID(const ITEM &oid) {
  // The length is tested first, so that the comparison and a later read of the fourth octet stay
  // inside the identifier.
  return oid.len == kOIDLen && T_memcmp(oid.data, kPrivateKeyOID, kPrefixLen) == 0;
}

// Takes the envelope apart, decodes its algorithm parameters into a record, adds the scalar and
// passes the record to KIT_ECPrivate, the form KIT_ECPrivateBERMakeInfo later asks the key for.
// The key is not touched until all the decoding has succeeded.
int KIT_ECPrivateBERAddInfo(VK_KEY_OBJ key, const void *info) {
  auto *encoding = static_cast<const ITEM *>(info);
  if (encoding == nullptr || !ItemIsValid(*encoding)) return VK_ERR_KEY_INFO_FORMAT;
  ITEM oid = {nullptr, 0}, params = {nullptr, 0}, scalar = {nullptr, 0};
  int status = DecodeKeyEnvelope(true, *encoding, &oid, &params, &scalar);
  if (status != 0) return status;
  // An envelope with identifier 01 03 02 02 is turned away here, before its parameters are
  // decoded.
  if (!IsECPrivateOID(oid) || oid.data[3] != kPrivateKeyOID[3]) return VK_ERR_WRONG_KEY_INFO;
  ECKeyRecord record;
  ITEM fieldTypeID;
  status = DecodeECParametersBER(&params, &fieldTypeID, &record.params);
  if (status != 0) return status;
  record.component = scalar;
  return KIT_ECPrivate.AddInfo(key, &record);
}

// The scalar of either envelope (the fourth identifier octet is not read).
int KIT_ECPrivateCompBERAddInfo(VK_KEY_OBJ key, const void *info) {
  auto *encoding = static_cast<const ITEM *>(info);
  if (encoding == nullptr || !ItemIsValid(*encoding)) return VK_ERR_KEY_INFO_FORMAT;
  ITEM oid = {nullptr, 0}, params = {nullptr, 0}, scalar = {nullptr, 0};
  int status = DecodeKeyEnvelope(true, *encoding, &oid, &params, &scalar);
  if (status != 0) return status;
  if (!IsECPrivateOID(oid)) return VK_ERR_WRONG_KEY_INFO;
  // From an envelope with identifier 01 03 02 01 the parameters are dropped and only the scalar is
  // set.
  return KIT_ECPrivateComponent.AddInfo(key, &scalar);
}

// Encodes in two steps: the parameters into a temporary buffer, then the envelope around them and
// the scalar, made with the key's pool. *info is set only on success.
int KIT_ECPrivateBERMakeInfo(void **info, VK_KEY_OBJ key) {
  void *found;
  int status = VK_KeyGetInfo(key, &found, &KIT_ECPrivate);
  if (status != 0) return status;
  auto *record = static_cast<const ECKeyRecord *>(found);
  ITEM params = {nullptr, 0};
  status = EncodeECParametersBERAlloc(&record->params, &params);
  ITEM *result = nullptr;
  if (status == 0) {
    ITEM oid = {const_cast<unsigned char *>(kPrivateKeyOID), kOIDLen};
    status = EncodeKeyEnvelope(true, VK_KeyPool(key), oid, &params, record->component, &result);
  }
  // The temporary parameters are released whether or not the envelope could be made.
  T_free(params.data);
  if (status == 0) *info = result;
  return status;
}

// Needs only the scalar form of the key. The result can be set again through
// KIT_ECPrivateCompBERAddInfo, but KIT_ECPrivateBERAddInfo refuses it for its fourth identifier
// octet, 02.
int KIT_ECPrivateCompBERMakeInfo(void **info, VK_KEY_OBJ key) {
  void *found;
  int status = VK_KeyGetInfo(key, &found, &KIT_ECPrivateComponent);
  if (status != 0) return status;
  ITEM oid = {const_cast<unsigned char *>(kScalarOID), kOIDLen};
  ITEM *result = nullptr;
  status = EncodeKeyEnvelope(true, VK_KeyPool(key), oid, nullptr, *static_cast<const ITEM *>(found),
                             &result);
  if (status == 0) *info = result;
  return status;
}

}  // namespace
}  // namespace veska

extern "C" {
const KeyInfoType KIT_ECPrivateBER = {veska::KIT_ECPrivateBERAddInfo,
                                      veska::KIT_ECPrivateBERMakeInfo, "KIT_ECPrivateBER"};
const KeyInfoType KIT_ECPrivateCompBER = {veska::KIT_ECPrivateCompBERAddInfo,
                                          veska::KIT_ECPrivateCompBERMakeInfo,
                                          "KIT_ECPrivateCompBER"};
}

VK_DEFINE_KI(KI_ECPrivateBER, KIT_ECPrivateBER)
VK_DEFINE_KI(KI_ECPrivateComponentBER, KIT_ECPrivateCompBER)
