// RC4 encryption of a fixed sentence, then its decryption with a second
// object and the same key object.
#include <stdio.h>

#include "demo_chooser.h"
#include "rc4_sentence.h"
#include "tstdlib.h"

// After a failure the status stays nonzero, each later guarded step is skipped, and control still
// reaches the cleanup at the end.
int main() {
  samples::RC4Sentence run;
  int status = samples::EncryptSentence(run, false);

  VK_ALGORITHM_OBJ decrypter = nullptr;
  unsigned char *decrypted = nullptr;
  unsigned int updateLen = 0, finalLen = 0;
  if (status == 0) {
    printf("RC4 algorithm:  Decryption phase \n");
    printf("================================ \n");
    status = VK_CreateAlgorithmObject(&decrypter);
  }
  if (status == 0) status = VK_SetAlgorithmInfo(decrypter, AI_RC4, nullptr);
  // run still holds the key object used for the encryption, so no second key is set up here.
  if (status == 0) status = VK_DecryptInit(decrypter, run.key, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) {
    // RC4 is a stream cipher: the plain text is exactly as long as the encrypted data, so
    // encryptedLen bytes hold the output of both calls below.
    decrypted = static_cast<unsigned char *>(T_malloc(run.encryptedLen));
    if (decrypted == nullptr) status = 1;
  }
  if (status == 0)
    status = VK_DecryptUpdate(decrypter, decrypted, &updateLen, run.encryptedLen, run.encrypted,
                              run.encryptedLen, nullptr, nullptr);
  // The final call writes behind the bytes of the update and is given only the room that is left.
  if (status == 0)
    status = VK_DecryptFinal(decrypter, decrypted + updateLen, &finalLen,
                             run.encryptedLen - updateLen, nullptr, nullptr);
  if (status == 0) {
    unsigned int decryptedLen = updateLen + finalLen;
    printf("Decrypted data in hex (%u bytes):\n", decryptedLen);
    PrintBuf(decrypted, decryptedLen);
    // The text stops at its zero byte, and never runs past the bytes.
    printf("Decrypted data: %.*s \n", static_cast<int>(decryptedLen),
           reinterpret_cast<char *>(decrypted));
  }

  samples::ReportRC4Failure(status);
  VK_DestroyAlgorithmObject(&decrypter);
  // The pointer is still null if a step before the allocation, or the allocation itself, failed.
  // The wipe covers the allocated size, which does not depend on how far decryption got.
  if (decrypted != nullptr) {
    T_memset(decrypted, 0, run.encryptedLen);
    T_free(decrypted);
  }
  // run is finished last because the wipe above still reads run.encryptedLen.
  samples::FinishRC4Sentence(run);
  return SampleExitStatus(status);
}
