// The file operations shared by the convenience families: sign, verify,
// seal and open, each around the family's own recipes.
#include "file_stream.h"
#include "fileio.h"
#include "vklite.h"

namespace vkl {

namespace {

constexpr unsigned int kIVLen = 8;

}  // namespace

int SignFile(const char *signatureFile, const char *contentFile, unsigned char *signature,
             const InitCall &init, UpdateCall update, const SignFinalCall &final,
             VK_ALGORITHM_OBJ mix) {
  unsigned int signatureLen = 0;
  int status;
  {
    InputFile content;
    status = content.Open(contentFile);
    VK_ALGORITHM_OBJ signer = nullptr;
    if (status == 0) status = init(&signer);
    if (status == 0) status = FeedFile(content.get(), &signer, update, mix);
    if (status == 0) status = final(&signer, signature, &signatureLen);
  }  // the content file is closed before the signature is written
  if (status != 0) return status;
  return WriteFile(signatureFile, signature, signatureLen);
}

int VerifyFile(const char *signatureFile, const char *contentFile, unsigned char *signature,
               unsigned int room, const InitCall &init, UpdateCall update, VerifyFinalCall final) {
  InputFile content;
  int status = content.Open(contentFile);
  unsigned int signatureLen = 0;
  if (status == 0) status = ReadFile(signatureFile, signature, &signatureLen, room);
  VK_ALGORITHM_OBJ verifier = nullptr;
  if (status == 0) status = init(&verifier);
  if (status == 0) status = FeedFile(content.get(), &verifier, update);
  if (status == 0) status = final(&verifier, signature, signatureLen);
  return status;
}

int SealFile(const char *encryptedKeyFile, const char *ivFile, const char *encryptedContentFile,
             const char *contentFile, unsigned char *encryptedKey, const SealSetupCall &setup) {
  InputFile content;
  int status = content.Open(contentFile);
  OutputFile sealed;
  const char *const inputs[] = {contentFile};
  if (status == 0) status = sealed.OpenApartFrom(encryptedContentFile, inputs, 1);
  VK_ALGORITHM_OBJ cipher = nullptr;
  unsigned int encryptedKeyLen = 0;
  unsigned char iv[kIVLen];
  if (status == 0) status = setup(&cipher, encryptedKey, &encryptedKeyLen, iv);
  if (status == 0) status = CipherFile(content.get(), sealed, &cipher, VKL_BlockEncrypt);
  int closed = sealed.Close();
  if (status == 0) status = closed;
  if (status == 0) status = WriteFile(ivFile, iv, kIVLen);
  if (status == 0) status = WriteFile(encryptedKeyFile, encryptedKey, encryptedKeyLen);
  return status;
}

int OpenFile(const char *decryptedContentFile, const char *encryptedKeyFile, const char *ivFile,
             const char *encryptedContentFile, unsigned char *encryptedKey, unsigned int room,
             const OpenSetupCall &setup) {
  InputFile sealed;
  int status = sealed.Open(encryptedContentFile);
  OutputFile opened;
  const char *const inputs[] = {encryptedContentFile, encryptedKeyFile, ivFile};
  if (status == 0) status = opened.OpenApartFrom(decryptedContentFile, inputs, 3);
  unsigned int encryptedKeyLen = 0;
  if (status == 0) status = ReadFile(encryptedKeyFile, encryptedKey, &encryptedKeyLen, room);
  unsigned char iv[kIVLen];
  unsigned int ivLen = 0;
  if (status == 0) status = ReadFile(ivFile, iv, &ivLen, kIVLen);
  if (status == 0 && ivLen != kIVLen) status = VK_ERR_DATA;
  VK_ALGORITHM_OBJ cipher = nullptr;
  if (status == 0) status = setup(&cipher, encryptedKey, encryptedKeyLen, iv);
  if (status == 0) status = CipherFile(sealed.get(), opened, &cipher, VKL_BlockDecrypt);
  int closed = opened.Close();
  return status != 0 ? status : closed;
}

}  // namespace vkl
