// RC5 (version 1.0, 12 rounds, 32-bit words) in OFB with padding, through
// a feedback cipher named by strings.
#include "feedback_sample.h"

namespace {

const AlgorithmMethod *const kChooser[] = {
    &AM_SHA_RANDOM,
    &AM_OFB_ENCRYPT,
    &AM_OFB_DECRYPT,
    &AM_OFB_PIPELINED_ENCRYPT,
    &AM_OFB_PIPELINED_DECRYPT,
    &AM_RC5_ENCRYPT,
    &AM_RC5_DECRYPT,
    &AM_RC5_64ENCRYPT,
    &AM_RC5_64DECRYPT,
    nullptr,
};

}  // namespace

int main() {
  // sample.iv and the ofb item both point at this array, so bytes written through one are seen
  // through the other.
  unsigned char iv[8];
  const ITEM ofb = {iv, sizeof iv};
  // Version 16 is 0x10, which is how RC5 writes version 1.0. An RC5 block is two words, so 32-bit
  // words give 8-byte blocks, the size of iv.
  const RC5Params rc5 = {.version = 16, .rounds = 12, .wordSizeInBits = 32};
  const samples::FeedbackSample sample = {
      .title = "RC5 Feedback Cipher Example\n",
      .rule = "===========================\n",
      .modeName = "ofb",
      .keyHeaderWithCount = true,
      .desKey = false,
      .cipherName = "rc5",
      .cipherParams = &rc5,
      .iv = iv,
      .feedbackParams = &ofb,
      .failureLine = "RC5 Feedback Cipher Example failed.  Status = %i\n",
      .chooser = kChooser,
  };
  return samples::RunFeedbackSample(sample);
}
