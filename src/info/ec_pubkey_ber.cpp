// EC public keys in X.509 SubjectPublicKeyInfo envelopes (identifier 01 02
// 02 01, the EC parameters as the algorithm parameters, the point octet
// string as the bit string): AI_ECPubKeyBER sets and gets them on an
// algorithm object. Kept alone in its file: it is also delivered as an
// object of its own.
#include "info/ber_keys.h"
#include "info/ec_ber.h"
#include "info/info_copy.h"

namespace veska {
namespace {

constexpr unsigned char kPublicKeyOID[4] = {0x01, 0x02, 0x02, 0x01};

int AIT_ECPubKeyBERAddInfo(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg, const void *info) {
  auto *encoding = static_cast<const ITEM *>(info);
  if (encoding == nullptr || !ItemIsValid(*encoding)) return VK_ERR_ALG_INFO_FORMAT;
  ITEM oid = {nullptr, 0}, params = {nullptr, 0}, point = {nullptr, 0};
  int status = DecodeKeyEnvelope(false, *encoding, &oid, &params, &point);
  if (status != 0) return status;
  if (oid.len != sizeof kPublicKeyOID ||
      T_memcmp(oid.data, kPublicKeyOID, sizeof kPublicKeyOID) != 0)
    return VK_ERR_WRONG_KEY_INFO;
  ECKeyRecord record;
  ITEM fieldTypeID;
  status = DecodeECParametersBER(&params, &fieldTypeID, &record.params);
  if (status != 0) return status;
  record.component = point;
  return AIT_ECPubKey.vtable->AddInfo(&AIT_ECPubKey, alg, &record);
}

int AIT_ECPubKeyBERMakeInfo(const AlgorithmInfoType *, void **info, VK_ALGORITHM_OBJ alg) {
  void *found;
  int status = VK_AlgorithmGetInfo(alg, &found, &AIT_ECPubKey);
  if (status != 0) return status;
  const ECKeyRecord &key = static_cast<const ECParamsInfo *>(found)->key;
  ITEM params = {nullptr, 0};
  status = EncodeECParametersBERAlloc(&key.params, &params);
  ITEM *result = nullptr;
  if (status == 0) {
    ITEM oid = {const_cast<unsigned char *>(kPublicKeyOID), sizeof kPublicKeyOID};
    status = EncodeKeyEnvelope(false, VK_AlgorithmPool(alg), oid, &params, key.component, &result);
  }
  T_free(params.data);
  if (status == 0) *info = result;
  return status;
}

constexpr AlgorithmInfoTypeVTable AIT_ECPubKeyBER_V_TABLE = {
    .AddInfo = AIT_ECPubKeyBERAddInfo, .NewHandler = nullptr, .MakeInfo = AIT_ECPubKeyBERMakeInfo};

}  // namespace
}  // namespace veska

VK_DEFINE_AIT(AIT_ECPubKeyBER, veska::AIT_ECPubKeyBER_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_ECPubKeyBER, AIT_ECPubKeyBER)
