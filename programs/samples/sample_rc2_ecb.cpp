// RC2 with 80 effective key bits in ECB with padding, through a feedback
// cipher named by strings.
#include "feedback_sample.h"

namespace {

const AlgorithmMethod *const kChooser[] = {
    &AM_SHA_RANDOM, &AM_ECB_ENCRYPT, &AM_ECB_DECRYPT, &AM_RC2_ENCRYPT, &AM_RC2_DECRYPT, nullptr,
};

}  // namespace

int main() {
  const unsigned int effectiveBits = 80;
  const unsigned int blockLen = 8;
  const samples::FeedbackSample sample = {
      .title = "RC2 Feedback Cipher Example\n",
      .rule = "===========================\n",
      .modeName = "ecb",
      .keyHeaderWithCount = true,
      .desKey = false,
      .cipherName = "rc2",
      .cipherParams = &effectiveBits,
      .iv = nullptr,
      .feedbackParams = &blockLen,
      .failureLine = "RC2 Feedback Cipher Example failed.  Status = %i\n",
      .chooser = kChooser,
  };
  return samples::RunFeedbackSample(sample);
}
