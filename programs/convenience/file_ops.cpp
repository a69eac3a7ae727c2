// The file operations shared by the convenience families: sign, verify,
// seal and open, each around the family's own recipes.
#include "file_stream.h"
#include "fileio.h"
#include "vklite.h"

namespace vkl {

namespace {

// The IV length of an envelope, one DES block. It sizes the local buffers, the IV file that is
// written and the exact length OpenFile demands.
constexpr unsigned int kIVLen = 8;

}  // namespace

// Runs the recipe in the order init, updates, final, then writes what final left in signature.
// Each step runs only while status is 0, so the first failure is the one returned and no later
// step touches the output.
int SignFile(const char *signatureFile, const char *contentFile, unsigned char *signature,
             const InitCall &init, UpdateCall update, const SignFinalCall &final,
             VK_ALGORITHM_OBJ mix) {
  // Comes before the first open, so a signature name that is also the content file is refused
  // while both are untouched.
  int status = CheckApart({signatureFile}, {contentFile});
  unsigned int signatureLen = 0;
  {
    InputFile content;
    if (status == 0) status = content.Open(contentFile);
    VK_ALGORITHM_OBJ signer = nullptr;
    if (status == 0) status = init(&signer);
    if (status == 0) status = FeedFile(content, &signer, update, mix);
    if (status == 0) status = final(&signer, signature, &signatureLen);
  }  // the content file is closed before the signature is written
  // Opened only once a signature exists: a failed init, read or final creates no temporary file.
  OutputFile out;
  if (status == 0) status = out.Open(signatureFile);
  if (status == 0) status = out.WriteWhole(signature, signatureLen);
  if (status == 0) status = out.Commit();
  return status;
}

// Writes no file, so it needs no CheckApart. The signature is read before init, which means a
// missing or oversized signature file ends the call before any content is digested. final supplies
// the verdict through its status.
int VerifyFile(const char *signatureFile, const char *contentFile, unsigned char *signature,
               unsigned int room, const InitCall &init, UpdateCall update, VerifyFinalCall final) {
  InputFile content;
  int status = content.Open(contentFile);
  unsigned int signatureLen = 0;
  if (status == 0) status = ReadFile(signatureFile, signature, &signatureLen, room);
  VK_ALGORITHM_OBJ verifier = nullptr;
  if (status == 0) status = init(&verifier);
  if (status == 0) status = FeedFile(content, &verifier, update);
  if (status == 0) status = final(&verifier, signature, signatureLen);
  return status;
}

// The content is encrypted in a stream, while the IV and encrypted key stay in memory until the
// ciphertext is written.
int SealFile(const char *encryptedKeyFile, const char *ivFile, const char *encryptedContentFile,
             const char *contentFile, unsigned char *encryptedKey, const SealSetupCall &setup) {
  int status = CheckApart({encryptedContentFile, ivFile, encryptedKeyFile}, {contentFile});
  InputFile content;
  if (status == 0) status = content.Open(contentFile);
  // Three separate holders: on an early return of status, each one drops its own uncommitted
  // temporary file.
  OutputFile sealed, ivOut, keyOut;
  if (status == 0) status = sealed.Open(encryptedContentFile);
  VK_ALGORITHM_OBJ cipher = nullptr;
  unsigned int encryptedKeyLen = 0;
  unsigned char iv[kIVLen];
  // Runs after both files are open, so a successful setup is followed directly by CipherFile,
  // which destroys the object on each of its paths.
  if (status == 0) status = setup(&cipher, encryptedKey, &encryptedKeyLen, iv);
  if (status == 0) status = CipherFile(content, sealed, &cipher, VKL_BlockEncrypt);
  if (status == 0) status = ivOut.Open(ivFile);
  if (status == 0) status = ivOut.WriteWhole(iv, kIVLen);
  if (status == 0) status = keyOut.Open(encryptedKeyFile);
  if (status == 0) status = keyOut.WriteWhole(encryptedKey, encryptedKeyLen);
  // No file takes its name until all three have been written without error.
  if (status == 0) status = sealed.Commit();
  if (status == 0) status = ivOut.Commit();
  if (status == 0) status = keyOut.Commit();
  return status;
}

// Gathers the small inputs first, the key and the IV, and only then opens the output and starts
// decrypting.
int OpenFile(const char *decryptedContentFile, const char *encryptedKeyFile, const char *ivFile,
             const char *encryptedContentFile, unsigned char *encryptedKey, unsigned int room,
             const OpenSetupCall &setup) {
  int status = CheckApart({decryptedContentFile}, {encryptedContentFile, encryptedKeyFile, ivFile});
  InputFile sealed;
  if (status == 0) status = sealed.Open(encryptedContentFile);
  unsigned int encryptedKeyLen = 0;
  if (status == 0) status = ReadFile(encryptedKeyFile, encryptedKey, &encryptedKeyLen, room);
  unsigned char iv[kIVLen];
  unsigned int ivLen = 0;
  if (status == 0) status = ReadFile(ivFile, iv, &ivLen, kIVLen);
  // ReadFile already refuses more than 8 bytes, so this test catches the short case: a 5-byte file
  // gives ivLen 5 and ends here, before iv is used partly filled.
  if (status == 0 && ivLen != kIVLen) {
    ReportFileError("cannot read", ivFile, 0, "shorter than 8 bytes");
    status = VK_ERR_DATA;
  }
  OutputFile opened;
  if (status == 0) status = opened.Open(decryptedContentFile);
  VK_ALGORITHM_OBJ cipher = nullptr;
  if (status == 0) status = setup(&cipher, encryptedKey, encryptedKeyLen, iv);
  if (status == 0) status = CipherFile(sealed, opened, &cipher, VKL_BlockDecrypt);
  // Reached only if the final block was accepted too, so plaintext from a failed decryption never
  // takes the target's name.
  if (status == 0) status = opened.Commit();
  return status;
}

}  // namespace vkl
