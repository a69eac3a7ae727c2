/*
 * Runs one encrypt-and-decrypt round trip for a cipher and mode chosen by the caller, printing the
 * key, IV, ciphertext and recovered text on the way. A single status value carries control: a step
 * runs while it is 0, the first failure skips the later steps, and the cleanup at the end runs
 * either way. The key object and one parameter record serve both directions, so encryption and
 * decryption cannot drift apart in their settings.
 */
#include "feedback_sample.h"

#include <stdio.h>

#include "tstdlib.h"

namespace samples {

namespace {

// 47 characters and the zero byte, which is encrypted too so that the decrypted bytes form a C
// string again.
const char kData[] = "Encrypt this sentence!  Encrypt this sentence! ";
constexpr unsigned int kDataLen = sizeof kData;  // with its zero byte: 48
constexpr unsigned int kKeyLen = 24;
constexpr unsigned int kIVLen = 8;
constexpr unsigned int kRoom = 56;  // the padding adds a whole block

// Update then Final into out (room bytes); the total in *outLen.
int RunCipher(VK_ALGORITHM_OBJ alg, bool encrypt, unsigned char *out, unsigned int *outLen,
              const unsigned char *in, unsigned int inLen) {
  // finalLen starts at 0 so that the sum below is defined when Update fails and Final is skipped.
  unsigned int updateLen = 0, finalLen = 0;
  int status = encrypt ? VK_EncryptUpdate(alg, out, &updateLen, kRoom, in, inLen, nullptr, nullptr)
                       : VK_DecryptUpdate(alg, out, &updateLen, kRoom, in, inLen, nullptr, nullptr);
  // Final continues where Update stopped: if Update wrote 48 bytes, Final writes at out + 48 with
  // 8 bytes of room left.
  if (status == 0)
    status =
        encrypt
            ? VK_EncryptFinal(alg, out + updateLen, &finalLen, kRoom - updateLen, nullptr, nullptr)
            : VK_DecryptFinal(alg, out + updateLen, &finalLen, kRoom - updateLen, nullptr, nullptr);
  *outLen = updateLen + finalLen;
  return status;
}

// Does nothing once *status is non-zero, so the caller needs no check of its own; a failed
// allocation sets it to 1.
unsigned char *Allocate(int *status) {
  if (*status != 0) return nullptr;
  auto *block = static_cast<unsigned char *>(T_malloc(kRoom));
  if (block == nullptr) *status = 1;
  return block;
}

// Accepts null because a failed run may never have reached the allocation.
void ClearAndFree(unsigned char *block) {
  if (block == nullptr) return;
  T_memset(block, 0, kRoom);
  T_free(block);
}

}  // namespace

int RunFeedbackSample(const FeedbackSample &sample) {
  unsigned char data[kDataLen];
  T_memcpy(data, kData, kDataLen);
  printf("%s", sample.title);
  printf("%s", sample.rule);
  printf("\nFeedback method:  %s\n\n", sample.modeName);

  VK_ALGORITHM_OBJ random = nullptr, encrypter = nullptr, decrypter = nullptr;
  VK_KEY_OBJ key = nullptr;
  unsigned char keyBytes[kKeyLen];
  unsigned char *encrypted = nullptr, *decrypted = nullptr;
  unsigned int encryptedLen = 0, decryptedLen = 0;
  // Holds pointers, not values, so an IV drawn later into sample.iv is seen through feedbackParams
  // if that refers to the same buffer.
  const FeedbackCipherParams params = {
      .encryptionMethodName = sample.cipherName,
      .encryptionParams = sample.cipherParams,
      .feedbackMethodName = sample.modeName,
      .feedbackParams = sample.feedbackParams,
      .paddingMethodName = "pad",
      .paddingParams = nullptr,
  };

  int status = InitializeRandomAlgorithm(&random);
  if (status == 0) status = VK_CreateKeyObject(&key);
  if (status == 0) status = VK_GenerateRandomBytes(random, keyBytes, kKeyLen, nullptr);
  if (status == 0) {
    if (sample.keyHeaderWithCount)
      printf("\n%i Random bytes supplied for the key:\n", static_cast<int>(kKeyLen));
    else
      printf("\nRandom bytes supplied for the key:\n");
    PrintBuf(keyBytes, kKeyLen);
    if (sample.desKey) {
      // No length is passed with the raw bytes, so kKeyLen must stay 24, three 8-byte DES keys.
      // DES keeps an odd parity bit in each byte: 0x00 would be shown as 0x01.
      status = VK_SetKeyInfo(key, KI_DES24Strong, keyBytes);
      ITEM *adjusted = nullptr;
      if (status == 0) status = VK_GetKeyInfo(reinterpret_cast<void **>(&adjusted), key, KI_Item);
      if (status == 0) {
        printf("Parity-adjusted triple-DES key:\n");
        PrintBuf(adjusted->data, adjusted->len);
      }
    } else {
      ITEM keyItem = {keyBytes, kKeyLen};
      status = VK_SetKeyInfo(key, KI_Item, &keyItem);
    }
  }
  // Cleared on failure too. Both Init calls below work from the key object, not from this buffer.
  T_memset(keyBytes, 0, kKeyLen);

  if (status == 0) {
    printf("Data To Encrypt (%u bytes):\n", kDataLen);
    printf("%s\nIn hex:\n", reinterpret_cast<char *>(data));
    PrintBuf(data, kDataLen);
    status = VK_CreateAlgorithmObject(&encrypter);
  }
  if (status == 0 && sample.iv != nullptr) {
    status = VK_GenerateRandomBytes(random, sample.iv, kIVLen, nullptr);
    if (status == 0) {
      printf("Initialization vector (%u bytes):\n", kIVLen);
      PrintBuf(sample.iv, kIVLen);
    }
  }
  if (status == 0) status = VK_SetAlgorithmInfo(encrypter, AI_FeedbackCipher, &params);
  if (status == 0) status = VK_EncryptInit(encrypter, key, sample.chooser, nullptr);
  encrypted = Allocate(&status);
  if (status == 0) status = RunCipher(encrypter, true, encrypted, &encryptedLen, data, kDataLen);
  if (status == 0) {
    printf("Encrypted Data (%u bytes):\n", encryptedLen);
    PrintBuf(encrypted, encryptedLen);
    printf("Decrypting...\n\n");
    // A fresh object starts from the IV again, with no chaining state left over from the
    // encryption.
    status = VK_CreateAlgorithmObject(&decrypter);
  }
  if (status == 0) status = VK_SetAlgorithmInfo(decrypter, AI_FeedbackCipher, &params);
  if (status == 0) status = VK_DecryptInit(decrypter, key, sample.chooser, nullptr);
  decrypted = Allocate(&status);
  if (status == 0)
    status = RunCipher(decrypter, false, decrypted, &decryptedLen, encrypted, encryptedLen);
  if (status == 0) {
    printf("Decrypted Data (%u bytes):\n", decryptedLen);
    // The text stops at its zero byte, and never runs past the bytes.
    printf("%.*s\nIn hex:\n", static_cast<int>(decryptedLen), reinterpret_cast<char *>(decrypted));
    PrintBuf(decrypted, decryptedLen);
    // A short result must not pass for a match over its own length.
    status = decryptedLen != kDataLen ? 1 : T_memcmp(decrypted, data, kDataLen);
    // On a mismatch the non-zero comparison result stays in status and is reported as the failure.
    if (status == 0) printf("The decrypted data matches the original data to encrypt.\n");
  }

  // The caller's string is itself the format, so it must contain no conversion but the one for
  // status.
  if (status != 0) printf(sample.failureLine, status);
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&random);
  VK_DestroyAlgorithmObject(&encrypter);
  VK_DestroyAlgorithmObject(&decrypter);
  ClearAndFree(encrypted);
  ClearAndFree(decrypted);
  return SampleExitStatus(status);
}

}  // namespace samples
