#include "vkl_support.h"

#include <string.h>

#include "demo_chooser.h"

namespace vkl {

void Wipe(void *p, unsigned int len) {
  if (p != nullptr && len != 0) explicit_bzero(p, len);
}

int Alg::Make(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
  int status = VK_CreateAlgorithmObject(&h);
  if (status == 0) status = VK_SetAlgorithmInfo(h, type, info);
  return status;
}

int Key::Make(VK_KEY_INFO_SELECTOR type, const void *info) {
  int status = VK_CreateKeyObject(&h);
  if (status == 0) status = VK_SetKeyInfo(h, type, info);
  return status;
}

int Scratch::Allocate(unsigned int len) {
  Release();
  data_ = static_cast<unsigned char *>(T_malloc(len));
  if (data_ == nullptr) return VK_ERR_MEMORY;
  size_ = len;
  return 0;
}

void Scratch::Release() {
  if (data_ == nullptr) return;
  Wipe(data_, size_);
  T_free(data_);
  data_ = nullptr;
  size_ = 0;
}

int MakeSeededRandom(Alg &random, VK_ALGORITHM_INFO_SELECTOR type, const unsigned char *seed,
                     unsigned int seedLen) {
  int status = random.Make(type, nullptr);
  if (status == 0) status = VK_RandomInit(random.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = VK_RandomUpdate(random.h, seed, seedLen, nullptr);
  return status;
}

int EncryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                 const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random) {
  unsigned int updateLen = 0, finalLen = 0;
  int status = VK_EncryptUpdate(alg, out, &updateLen, maxOut, in, inLen, random, nullptr);
  if (status == 0)
    status = VK_EncryptFinal(alg, out + updateLen, &finalLen, maxOut - updateLen, random, nullptr);
  if (status == 0) *outLen = updateLen + finalLen;
  return status;
}

int DecryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                 const unsigned char *in, unsigned int inLen) {
  unsigned int updateLen = 0, finalLen = 0;
  int status = VK_DecryptUpdate(alg, out, &updateLen, maxOut, in, inLen, nullptr, nullptr);
  if (status == 0)
    status = VK_DecryptFinal(alg, out + updateLen, &finalLen, maxOut - updateLen, nullptr, nullptr);
  if (status == 0) *outLen = updateLen + finalLen;
  return status;
}

const PasswordScheme kMD2Password = {
    .cipher = AI_MD2WithDES_CBCPad,
    .cipherBER = AI_MD2WithDES_CBCPadBER,
    .digest = AI_MD2,
    .digestLen = 16,
    .iterations = 1000,
};

namespace {

constexpr unsigned int kMaxDigestLen = 20;

// The salt: the digest of password then key (its first 8 bytes are used).
int MakeSalt(const PasswordScheme &scheme, unsigned char *salt, const unsigned char *key,
             unsigned int keyLen, const unsigned char *password, unsigned int passwordLen) {
  Alg digest;
  unsigned int saltLen = 0;
  int status = digest.Make(scheme.digest, nullptr);
  if (status == 0) status = VK_DigestInit(digest.h, nullptr, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = VK_DigestUpdate(digest.h, password, passwordLen, nullptr);
  if (status == 0) status = VK_DigestUpdate(digest.h, key, keyLen, nullptr);
  if (status == 0) status = VK_DigestFinal(digest.h, salt, &saltLen, scheme.digestLen, nullptr);
  return status;
}

}  // namespace

int EncryptUnderPassword(const PasswordScheme &scheme, unsigned char *pbeOut,
                         unsigned int *pbeOutLen, unsigned char *out, unsigned int *outLen,
                         unsigned int maxOut, const unsigned char *key, unsigned int keyLen,
                         const unsigned char *password, unsigned int passwordLen) {
  if (pbeOut == nullptr || pbeOutLen == nullptr) return VK_ERR_NULL_DATA;
  unsigned char salt[kMaxDigestLen];
  int status = MakeSalt(scheme, salt, key, keyLen, password, passwordLen);
  Alg pbe;
  if (status == 0) {
    PBEParams params = {salt, scheme.iterations};
    status = pbe.Make(scheme.cipher, &params);
  }
  if (status == 0) {
    void *encoded = nullptr;
    status = VK_GetAlgorithmInfo(&encoded, pbe.h, scheme.cipherBER);
    if (status == 0) status = CopyOut(pbeOut, pbeOutLen, static_cast<const ITEM *>(encoded));
  }
  Key secret;
  if (status == 0) {
    ITEM item = {const_cast<unsigned char *>(password), passwordLen};
    status = secret.Make(KI_Item, &item);
  }
  if (status == 0) status = VK_EncryptInit(pbe.h, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = EncryptWhole(pbe.h, out, outLen, maxOut, key, keyLen, nullptr);
  Wipe(salt, sizeof salt);
  return status;
}

int DecryptUnderPassword(const PasswordScheme &scheme, Scratch &plain, unsigned int *plainLen,
                         const unsigned char *in, unsigned int inLen,
                         const unsigned char *password, unsigned int passwordLen,
                         const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  Alg pbe;
  ITEM encoded = {const_cast<unsigned char *>(pbeParams), pbeParamsLen};
  int status = pbe.Make(scheme.cipherBER, &encoded);
  Key secret;
  if (status == 0) {
    ITEM item = {const_cast<unsigned char *>(password), passwordLen};
    status = secret.Make(KI_Item, &item);
  }
  if (status == 0) status = plain.Allocate(inLen);
  if (status == 0) status = VK_DecryptInit(pbe.h, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = DecryptWhole(pbe.h, plain.data(), plainLen, inLen, in, inLen);
  return status;
}

int SetPrivateKeyDER(Key &key, VK_KEY_INFO_SELECTOR type, const PasswordScheme &scheme,
                     const unsigned char *privateKey, unsigned int privateKeyLen,
                     const unsigned char *password, unsigned int passwordLen,
                     const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  if (privateKey == nullptr) return VK_ERR_NULL_DATA;
  if (password == nullptr) {
    ITEM der = {const_cast<unsigned char *>(privateKey), privateKeyLen};
    return key.Make(type, &der);
  }
  Scratch plain;
  unsigned int plainLen = 0;
  int status = DecryptUnderPassword(scheme, plain, &plainLen, privateKey, privateKeyLen, password,
                                    passwordLen, pbeParams, pbeParamsLen);
  if (status != 0) return status;
  ITEM der = {plain.data(), plainLen};
  return key.Make(type, &der);
}

int CopyOut(unsigned char *out, unsigned int *outLen, const ITEM *item) {
  if (out == nullptr || outLen == nullptr) return VK_ERR_NULL_DATA;
  T_memcpy(out, item->data, item->len);
  *outLen = item->len;
  return 0;
}

}  // namespace vkl
