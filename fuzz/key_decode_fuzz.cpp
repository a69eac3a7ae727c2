// Arbitrary bytes as the encoded forms an application hands the library:
// keys in PKCS #8 and X.509 envelopes, encoded algorithm identifiers, EC
// parameters and keys, and DigestInfo. The first byte chooses the form. Whatever is accepted is
// asked for its other forms and its encoding again; nothing may crash, overread or leak.
#include <cstddef>
#include <cstdint>

#include "public_status.h"
#include "veska.h"

namespace {

struct KeyCase {
  VK_KEY_INFO_SELECTOR set;
  VK_KEY_INFO_SELECTOR also;
};
const KeyCase kKeys[] = {
    {KI_PKCS_RSAPrivateBER, KI_RSAPublicBER}, {KI_RSAPublicBER, KI_RSAPublic},
    {KI_DSAPrivateBER, KI_DSAPrivateX957BER}, {KI_DSAPublicBER, KI_DSAPublicX957BER},
    {KI_DSAPrivateX957BER, KI_DSAPrivateBER}, {KI_DSAPublicX957BER, KI_DSAPublicBER},
};
const KeyCase kECKeys[] = {{KI_ECPrivateBER, KI_ECPrivateComponentBER},
                           {KI_ECPrivateComponentBER, KI_ECPrivateComponent}};

struct AlgCase {
  VK_ALGORITHM_INFO_SELECTOR set;
  VK_ALGORITHM_INFO_SELECTOR plain;
};
const AlgCase kAlgs[] = {
    {AI_MD5_BER, AI_MD5},
    {AI_DHKeyAgreeBER, AI_DHKeyAgree},
    {AI_MD5WithDES_CBCPadBER, AI_MD5WithDES_CBCPad},
};
const AlgCase kECAlgs[] = {{AI_ECParametersBER, AI_ECParameters}, {AI_ECPubKeyBER, AI_ECPubKey}};

void FuzzKey(const KeyCase &c, ITEM *item) {
  VK_KEY_OBJ key = nullptr;
  if (Public(VK_CreateKeyObject(&key)) != 0) return;
  if (Public(VK_SetKeyInfo(key, c.set, item)) == 0) {
    void *out = nullptr;
    Public(VK_GetKeyInfo(&out, key, c.set));
    Public(VK_GetKeyInfo(&out, key, c.also));
  }
  VK_DestroyKeyObject(&key);
}

void FuzzAlgorithm(const AlgCase &c, ITEM *item) {
  VK_ALGORITHM_OBJ alg = nullptr;
  if (Public(VK_CreateAlgorithmObject(&alg)) != 0) return;
  if (Public(VK_SetAlgorithmInfo(alg, c.set, item)) == 0) {
    void *out = nullptr;
    Public(VK_GetAlgorithmInfo(&out, alg, c.plain));
    Public(VK_GetAlgorithmInfo(&out, alg, c.set));
  }
  VK_DestroyAlgorithmObject(&alg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const unsigned int which = data[0];
  ITEM item = {const_cast<unsigned char *>(data + 1), static_cast<unsigned int>(size - 1)};
  // 0..5 keys, 6..8 algorithm identifiers, 9 DigestInfo, 10..11 EC keys,
  // 12..13 EC parameters and public keys, 14..15 DigestInfo.
  constexpr unsigned int nKeys = sizeof kKeys / sizeof kKeys[0],
                         nAlgs = sizeof kAlgs / sizeof kAlgs[0];
  const unsigned int form = which % 16;
  if (form < nKeys) {
    FuzzKey(kKeys[form], &item);
  } else if (form < nKeys + nAlgs) {
    FuzzAlgorithm(kAlgs[form - nKeys], &item);
  } else if (form >= 10 && form < 12) {
    FuzzKey(kECKeys[form - 10], &item);
  } else if (form >= 12 && form < 14) {
    FuzzAlgorithm(kECAlgs[form - 12], &item);
  } else {
    ITEM alg, digest;
    Public(VK_DecodeDigestInfo(&alg, &digest, item.data, item.len));
  }
  return 0;
}
