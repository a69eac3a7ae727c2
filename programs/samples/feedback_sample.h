// The script the three feedback-cipher samples share: a random 24-byte key
// (and IV where the mode has one) from a seeded SHA-1 random object, a
// 48-byte text encrypted with padding into 56 bytes, decrypted by a second
// object and compared.
#ifndef VESKA_PROGRAMS_SAMPLES_FEEDBACK_SAMPLE_H
#define VESKA_PROGRAMS_SAMPLES_FEEDBACK_SAMPLE_H

#include "veska.h"

namespace samples {

struct FeedbackSample {
  const char *title;  // with its line end, as the rule under it
  const char *rule;
  const char *modeName;
  bool keyHeaderWithCount;  // "\n24 Random bytes supplied ..." rather than "\nRandom bytes ..."
  bool desKey;              // KI_DES24Strong, shown again with its parity bits set
  const char *cipherName;
  const void *cipherParams;
  unsigned char *iv;  // 8 bytes drawn before the info is set; null for none
  const void *feedbackParams;
  const char *failureLine;  // "%i" is the status
  AlgorithmChooser chooser;
};

// The program's exit status.
int RunFeedbackSample(const FeedbackSample &sample);

}  // namespace samples

#endif
