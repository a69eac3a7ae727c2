// File operations of the RSA and DES family.
#include "filevkl.h"

#include "file_stream.h"
#include "vklite.h"

namespace {

// Room for the signature of a 4096-bit modulus (4096 / 8 = 512). Signing passes no length along
// with its buffer, so this must not be less than the longest signature the final call writes.
constexpr unsigned int kMaxSignatureFile = 512;
// Room for a key encrypted under a modulus of up to 8192 bits, used for sealing and as the read
// limit when opening.
constexpr unsigned int kMaxEncryptedKeyFile = 1024;

}  // namespace

extern "C" {

// Supplies the RSA recipe to vkl::SignFile, which does the file work. The signature buffer lives
// here, on the stack, for the length of the call.
int VKL_MD5WithRSASignFile(const char *signatureFile, const char *contentFile,
                           const unsigned char *privateKey, unsigned int privateKeyLen,
                           const unsigned char *password, unsigned int passwordLen,
                           const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  unsigned char signature[kMaxSignatureFile];
  return vkl::SignFile(
      signatureFile, contentFile, signature,
      [&](VK_ALGORITHM_OBJ *h) {
        // Runs inside SignFile, after the content file is open. Capturing by reference works
        // because the lambda is not kept beyond the call.
        return VKL_MD5WithRSASignInit(h, privateKey, privateKeyLen, password, passwordLen,
                                      pbeParams, pbeParamsLen);
      },
      VKL_MD5WithRSASignUpdate, VKL_MD5WithRSASignFinal);
}

// Needs only the public key, so there is no password or PBE parameter to pass on. The lambda binds
// the key, while update and final go in as plain function pointers.
int VKL_MD5WithRSAVerifyFile(const char *signatureFile, const char *contentFile,
                             const unsigned char *publicKey, unsigned int publicKeyLen) {
  unsigned char signature[kMaxSignatureFile];
  // sizeof signature is the read limit: a signature file of 513 bytes is refused before the key is
  // used.
  return vkl::VerifyFile(
      signatureFile, contentFile, signature, sizeof signature,
      [&](VK_ALGORITHM_OBJ *h) { return VKL_MD5WithRSAVerifyInit(h, publicKey, publicKeyLen); },
      VKL_MD5WithRSAVerifyUpdate, VKL_MD5WithRSAVerifyFinal);
}

// Binds the seed and the recipient's public key to the setup step; vkl::SealFile then encrypts the
// content and writes the three files.
int VKL_SealFileDESWithRSAEnvelope(const char *encryptedKeyFile, const char *ivFile,
                                   const char *encryptedContentFile, const char *contentFile,
                                   const unsigned char *seed, unsigned int seedLen,
                                   const unsigned char *publicKey, unsigned int publicKeyLen) {
  unsigned char encryptedKey[kMaxEncryptedKeyFile];
  return vkl::SealFile(
      encryptedKeyFile, ivFile, encryptedContentFile, contentFile, encryptedKey,
      [&](VK_ALGORITHM_OBJ *h, unsigned char *key, unsigned int *keyLen, unsigned char *iv) {
        // key, keyLen and iv are SealFile's own arguments, with key pointing at encryptedKey
        // above. What setup stores there is what ends up in the key and IV files.
        return VKL_SealDESWithRSAEnvelopeSetup(h, key, keyLen, iv, seed, seedLen, publicKey,
                                               publicKeyLen);
      });
}

// The counterpart of the seal: the private key, with its password and PBE parameters, is bound to
// the setup step and first used after the key and IV files have been read.
int VKL_OpenFileDESWithRSAEnvelope(const char *decryptedContentFile, const char *encryptedKeyFile,
                                   const char *ivFile, const char *encryptedContentFile,
                                   const unsigned char *privateKey, unsigned int privateKeyLen,
                                   const unsigned char *password, unsigned int passwordLen,
                                   const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  unsigned char encryptedKey[kMaxEncryptedKeyFile];
  // The array's size goes along as the limit for the encrypted key file, so a longer file is
  // refused instead of overrunning it.
  return vkl::OpenFile(decryptedContentFile, encryptedKeyFile, ivFile, encryptedContentFile,
                       encryptedKey, sizeof encryptedKey,
                       [&](VK_ALGORITHM_OBJ *h, const unsigned char *key, unsigned int keyLen,
                           const unsigned char *iv) {
                         return VKL_OpenDESWithRSAEnvelopeSetup(
                             h, key, keyLen, iv, privateKey, privateKeyLen, password, passwordLen,
                             pbeParams, pbeParamsLen);
                       });
}

}  // extern "C"
