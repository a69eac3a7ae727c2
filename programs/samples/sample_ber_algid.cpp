// RC4 encryption of a sentence, and the DER AlgorithmIdentifier of RC4 read
// back from the algorithm object.
#include <stdio.h>

#include "demo_chooser.h"
#include "sample_keys.h"
#include "tstdlib.h"
#include "veska.h"

namespace {

const char kSentence[] = "Encrypt this sentence.";
// Leaves out the terminating zero: sizeof gives 23, so 22 bytes are encrypted.
constexpr unsigned int kDataLen = sizeof kSentence - 1;

}  // namespace

int main() {
  VK_ALGORITHM_OBJ rc4 = nullptr;
  VK_KEY_OBJ key = nullptr;
  ITEM *algorithmId = nullptr;
  unsigned char *encoding = nullptr;
  unsigned int encodingLen = 0;
  const unsigned char *data = reinterpret_cast<const unsigned char *>(kSentence);
  unsigned int updateLen = 0, finalLen = 0;
  unsigned char rc4Key[samples::kRC4KeyLen];  // the key the RC4 file samples use
  int status = 0;

  // A writable copy, which the key item can point to and which can be cleared at the end.
  T_memcpy(rc4Key, samples::kRC4FileKey, samples::kRC4KeyLen);

  printf("The Introductory Example w/BER retrieval\n");
  printf("========================================\n");
  printf("Input data: %s \n", kSentence);
  printf("Input data in hex: \n");
  PrintBuf(data, kDataLen);
  // Allocated ahead of the block but tested inside it, so that a failure takes the same way out as
  // the others.
  unsigned char *encrypted = static_cast<unsigned char *>(T_malloc(kDataLen));

  do {
    if (encrypted == nullptr) {
      status = 1;
      break;
    }
    ITEM keyItem = {rc4Key, sizeof rc4Key};
    if ((status = VK_CreateKeyObject(&key)) != 0) break;
    if ((status = VK_SetKeyInfo(key, KI_Item, &keyItem)) != 0) break;
    if ((status = VK_CreateAlgorithmObject(&rc4)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(rc4, AI_RC4, nullptr)) != 0) break;

    // The object must already be set to RC4 before its identifier can be asked for. The call hands
    // back a pointer to an item that this program does not free; it takes its own copy of the
    // bytes instead.
    if ((status = VK_GetAlgorithmInfo(reinterpret_cast<void **>(&algorithmId), rc4, AI_RC4_BER)) !=
        0)
      break;
    encoding = static_cast<unsigned char *>(T_malloc(algorithmId->len));
    if (encoding == nullptr) {
      status = 1;
      break;
    }
    // The length is kept beside the copy, so the clean-up can clear the encoding without reading
    // algorithmId after the algorithm object is destroyed.
    encodingLen = algorithmId->len;
    T_memcpy(encoding, algorithmId->data, encodingLen);
    printf("The BER-encoded algorithm identifier:\n");
    PrintBuf(encoding, encodingLen);

    // The object that gave the identifier goes on to encrypt; reading the identifier calls for no
    // second set-up.
    if ((status = VK_EncryptInit(rc4, key, DEMO_ALGORITHM_CHOOSER, nullptr)) != 0) break;
    if ((status = VK_EncryptUpdate(rc4, encrypted, &updateLen, kDataLen, data, kDataLen, nullptr,
                                   nullptr)) != 0)
      break;
    printf("outputLenUpdate = %i \n", static_cast<int>(updateLen));
    // Writes behind the update's output, with only the rest of the 22 bytes as room; the two
    // lengths add up to the total.
    if ((status = VK_EncryptFinal(rc4, encrypted + updateLen, &finalLen, kDataLen - updateLen,
                                  nullptr, nullptr)) != 0)
      break;
    printf("outputLenFinal = %i \n", static_cast<int>(finalLen));
    printf("Total length of encrypted data = %i \n", static_cast<int>(updateLen + finalLen));
    printf("Encrypted data: \n");
    PrintBuf(encrypted, updateLen + finalLen);
  } while (false);

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("The Introductory Example w/BER retrieval failed");
  }
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&rc4);
  T_free(encrypted);
  if (encoding != nullptr) {
    T_memset(encoding, 0, encodingLen);
    T_free(encoding);
  }
  T_memset(rc4Key, 0, sizeof rc4Key);
  return SampleExitStatus(status);
}
