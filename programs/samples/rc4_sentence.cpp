/*
 * Encrypts one fixed sentence with RC4 and prints it before and after, leaving the objects and the
 * output buffer in a record the caller owns. One status value runs through the encryption steps:
 * the first non-zero result makes the later ones skip. A failed run can therefore leave the record
 * partly filled, so the clean-up belongs after success and failure alike.
 */
#include "rc4_sentence.h"

#include <stdio.h>

#include "demo_chooser.h"
#include "sample_keys.h"
#include "tstdlib.h"

namespace samples {

namespace {

const char kSentence[] = "Encrypt this sentence.";
constexpr unsigned int kSentenceLen = sizeof kSentence;  // with its zero byte: 23

}  // namespace

int EncryptSentence(RC4Sentence &run, bool wipeKeyCopy) {
  unsigned char keyCopy[kRC4KeyLen];
  T_memcpy(keyCopy, kRC4SentenceKey, kRC4KeyLen);

  printf("RC4 algorithm:  Encryption phase \n");
  printf("================================ \n");
  printf("Input data: %s \n", kSentence);
  printf("Input data in hex (%u bytes):\n", kSentenceLen);
  PrintBuf(reinterpret_cast<const unsigned char *>(kSentence), kSentenceLen);

  ITEM keyItem = {keyCopy, kRC4KeyLen};
  int status = VK_CreateAlgorithmObject(&run.encrypter);
  if (status == 0) status = VK_SetAlgorithmInfo(run.encrypter, AI_RC4, nullptr);
  if (status == 0) status = VK_CreateKeyObject(&run.key);
  if (status == 0) status = VK_SetKeyInfo(run.key, KI_Item, &keyItem);
  if (wipeKeyCopy) T_memset(keyCopy, 0, kRC4KeyLen);
  if (status == 0) status = VK_EncryptInit(run.encrypter, run.key, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) {
    // RC4 is a stream cipher: the output is as long as the input, so 23 bytes are enough.
    run.encrypted = static_cast<unsigned char *>(T_malloc(kSentenceLen));
    if (run.encrypted == nullptr) status = 1;
  }
  unsigned int updateLen = 0, finalLen = 0;
  if (status == 0)
    status = VK_EncryptUpdate(run.encrypter, run.encrypted, &updateLen, kSentenceLen,
                              reinterpret_cast<const unsigned char *>(kSentence), kSentenceLen,
                              nullptr, nullptr);
  if (status == 0)
    status = VK_EncryptFinal(run.encrypter, run.encrypted + updateLen, &finalLen,
                             kSentenceLen - updateLen, nullptr, nullptr);
  if (status == 0) {
    run.encryptedLen = updateLen + finalLen;
    printf("Encrypted data (%u bytes):\n", run.encryptedLen);
    PrintBuf(run.encrypted, run.encryptedLen);
  }
  // Runs on each path, so the key copy is also cleared when the early wipe was not asked for.
  T_memset(keyCopy, 0, kRC4KeyLen);
  return status;
}

void ReportRC4Failure(int status) {
  if (status == 0) return;
  printf("Status = %i \n", status);
  printf("Encrypting/Decrypting with AI_RC4 failed");
}

void FinishRC4Sentence(RC4Sentence &run) {
  VK_DestroyAlgorithmObject(&run.encrypter);
  VK_DestroyKeyObject(&run.key);
  if (run.encrypted != nullptr) {
    // Clears the allocated size rather than encryptedLen, which a failed run does not set.
    T_memset(run.encrypted, 0, kSentenceLen);
    T_free(run.encrypted);
    run.encrypted = nullptr;
  }
}

}  // namespace samples
