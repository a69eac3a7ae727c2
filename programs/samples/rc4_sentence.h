// The encryption phase the two RC4 sentence samples share, and their
// failure report and clean-up.
#ifndef VESKA_PROGRAMS_SAMPLES_RC4_SENTENCE_H
#define VESKA_PROGRAMS_SAMPLES_RC4_SENTENCE_H

#include "veska.h"

namespace samples {

struct RC4Sentence {
  VK_ALGORITHM_OBJ encrypter = nullptr;
  VK_KEY_OBJ key = nullptr;
  unsigned char *encrypted = nullptr;
  unsigned int encryptedLen = 0;
};

// Prints the sentence (with its zero byte, 23 bytes), encrypts it with the
// sentence key and prints the result. wipeKeyCopy clears the local copy of
// the key as soon as the key object holds it.
int EncryptSentence(RC4Sentence &run, bool wipeKeyCopy);

// The failure lines for a non-zero status.
void ReportRC4Failure(int status);

// Destroys the objects, clears and frees the encrypted bytes.
void FinishRC4Sentence(RC4Sentence &run);

}  // namespace samples

#endif
