// The IV hand-over routines. Until the CBC and feedback-cipher handlers
// supply theirs, both answer 535: no handler that could take a new IV exists.
#include "info/iv_hooks.h"

namespace {

int NoCBCHandlerNewIV(AlgorithmHandler *, VK_ALGORITHM_OBJ, const unsigned char *) {
  return VK_ERR_NOT_SUPPORTED;
}

int NoFeedbackCipherReInitIV(AlgorithmHandler *, void *, const void *) {
  return VK_ERR_NOT_SUPPORTED;
}

}  // namespace

// AHSecretCBC's IV hand-over goes here.
const AITCBCNewIVRoutine AHSecretCBCNewIVHook = NoCBCHandlerNewIV;
// AHFeedbackCipherReInitIV goes here.
const AITReInitIVRoutine AHFeedbackCipherReInitIVHook = NoFeedbackCipherReInitIV;
