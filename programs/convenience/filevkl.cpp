// File operations of the RSA and DES family.
#include "filevkl.h"

#include "file_stream.h"
#include "fileio.h"
#include "vkl_support.h"
#include "vklite.h"

namespace {

constexpr unsigned int kMaxSignatureFile = 512;
constexpr unsigned int kMaxEncryptedKeyFile = 1024;
constexpr unsigned int kIVLen = 8;

}  // namespace

extern "C" {

int VKL_MD5WithRSASignFile(const char *signatureFile, const char *contentFile,
                           const unsigned char *privateKey, unsigned int privateKeyLen,
                           const unsigned char *password, unsigned int passwordLen,
                           const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  unsigned char signature[kMaxSignatureFile];
  unsigned int signatureLen = 0;
  int status;
  {
    vkl::InputFile content;
    status = content.Open(contentFile);
    VK_ALGORITHM_OBJ signer = nullptr;
    if (status == 0)
      status = VKL_MD5WithRSASignInit(&signer, privateKey, privateKeyLen, password, passwordLen,
                                      pbeParams, pbeParamsLen);
    if (status == 0) status = vkl::FeedFile(content.get(), &signer, VKL_MD5WithRSASignUpdate);
    if (status == 0) status = VKL_MD5WithRSASignFinal(&signer, signature, &signatureLen);
  }  // the content file is closed before the signature is written
  if (status != 0) return status;
  return WriteFile(signatureFile, signature, signatureLen);
}

int VKL_MD5WithRSAVerifyFile(const char *signatureFile, const char *contentFile,
                             const unsigned char *publicKey, unsigned int publicKeyLen) {
  vkl::InputFile content;
  int status = content.Open(contentFile);
  unsigned char signature[kMaxSignatureFile];
  unsigned int signatureLen = 0;
  if (status == 0) status = ReadFile(signatureFile, signature, &signatureLen, sizeof signature);
  VK_ALGORITHM_OBJ verifier = nullptr;
  if (status == 0) status = VKL_MD5WithRSAVerifyInit(&verifier, publicKey, publicKeyLen);
  if (status == 0) status = vkl::FeedFile(content.get(), &verifier, VKL_MD5WithRSAVerifyUpdate);
  if (status == 0) status = VKL_MD5WithRSAVerifyFinal(&verifier, signature, signatureLen);
  return status;
}

int VKL_SealFileDESWithRSAEnvelope(const char *encryptedKeyFile, const char *ivFile,
                                   const char *encryptedContentFile, const char *contentFile,
                                   const unsigned char *seed, unsigned int seedLen,
                                   const unsigned char *publicKey, unsigned int publicKeyLen) {
  vkl::InputFile content;
  int status = content.Open(contentFile);
  vkl::OutputFile sealed;
  const char *const inputs[] = {contentFile};
  if (status == 0) status = sealed.OpenApartFrom(encryptedContentFile, inputs, 1);
  VK_ALGORITHM_OBJ cipher = nullptr;
  unsigned char encryptedKey[kMaxEncryptedKeyFile];
  unsigned int encryptedKeyLen = 0;
  unsigned char iv[kIVLen];
  if (status == 0)
    status = VKL_SealDESWithRSAEnvelopeSetup(&cipher, encryptedKey, &encryptedKeyLen, iv, seed,
                                             seedLen, publicKey, publicKeyLen);
  if (status == 0) status = vkl::CipherFile(content.get(), sealed, &cipher, VKL_BlockEncrypt);
  int closed = sealed.Close();
  if (status == 0) status = closed;
  if (status == 0) status = WriteFile(ivFile, iv, kIVLen);
  if (status == 0) status = WriteFile(encryptedKeyFile, encryptedKey, encryptedKeyLen);
  return status;
}

int VKL_OpenFileDESWithRSAEnvelope(const char *decryptedContentFile, const char *encryptedKeyFile,
                                   const char *ivFile, const char *encryptedContentFile,
                                   const unsigned char *privateKey, unsigned int privateKeyLen,
                                   const unsigned char *password, unsigned int passwordLen,
                                   const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  vkl::InputFile sealed;
  int status = sealed.Open(encryptedContentFile);
  vkl::OutputFile opened;
  const char *const inputs[] = {encryptedContentFile, encryptedKeyFile, ivFile};
  if (status == 0) status = opened.OpenApartFrom(decryptedContentFile, inputs, 3);
  unsigned char encryptedKey[kMaxEncryptedKeyFile];
  unsigned int encryptedKeyLen = 0;
  if (status == 0) status = ReadFile(encryptedKeyFile, encryptedKey, &encryptedKeyLen, sizeof encryptedKey);
  unsigned char iv[kIVLen];
  unsigned int ivLen = 0;
  if (status == 0) status = ReadFile(ivFile, iv, &ivLen, kIVLen);
  if (status == 0 && ivLen != kIVLen) status = VK_ERR_DATA;
  VK_ALGORITHM_OBJ cipher = nullptr;
  if (status == 0)
    status = VKL_OpenDESWithRSAEnvelopeSetup(&cipher, encryptedKey, encryptedKeyLen, iv, privateKey,
                                             privateKeyLen, password, passwordLen, pbeParams,
                                             pbeParamsLen);
  if (status == 0) status = vkl::CipherFile(sealed.get(), opened, &cipher, VKL_BlockDecrypt);
  int closed = opened.Close();
  return status != 0 ? status : closed;
}

}  // extern "C"
