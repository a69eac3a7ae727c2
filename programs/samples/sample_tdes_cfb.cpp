// Three-key triple DES in 8-bit CFB with padding, through a feedback
// cipher named by strings.
#include "feedback_sample.h"

namespace {

const AlgorithmMethod *const kChooser[] = {
    &AM_SHA_RANDOM,
    &AM_CFB_ENCRYPT,
    &AM_CFB_DECRYPT,
    &AM_CFB_PIPELINED_ENCRYPT,
    &AM_CFB_PIPELINED_DECRYPT,
    &AM_DES_EDE_ENCRYPT,
    &AM_DES_EDE_DECRYPT,
    nullptr,
};

}  // namespace

int main() {
  // The cfb parameters and sample.iv share this one array, so a change made through either pointer
  // shows in both.
  unsigned char iv[8];
  // transferSize counts bits: each CFB step handles 8 bits, a single byte, although the iv fills a
  // whole 8-byte DES block.
  const FeedbackIVParams cfb = {.iv = {iv, sizeof iv}, .transferSize = 8};
  const samples::FeedbackSample sample = {
      .title = "Triple-DES Feedback Cipher Example\n",
      .rule = "==================================\n",
      .modeName = "cfb",
      .keyHeaderWithCount = false,
      .desKey = true,
      .cipherName = "des_ede",
      .cipherParams = nullptr,
      .iv = iv,
      .feedbackParams = &cfb,
      .failureLine = "Triple-DES Feedback Cipher Example failed.  Status = %i\n",
      .chooser = kChooser,
  };
  return samples::RunFeedbackSample(sample);
}
