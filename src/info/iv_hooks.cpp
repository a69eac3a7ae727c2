// The IV hand-over routines of the CBC and feedback-cipher handlers.
#include "info/iv_hooks.h"

#include "handlers/cbc.h"

namespace {

int NoFeedbackCipherReInitIV(AlgorithmHandler *, void *, const void *) {
  return VK_ERR_NOT_SUPPORTED;
}

}  // namespace

const AITCBCNewIVRoutine AHSecretCBCNewIVHook = AHSecretCBCNewIV;
// AHFeedbackCipherReInitIV goes here.
const AITReInitIVRoutine AHFeedbackCipherReInitIVHook = NoFeedbackCipherReInitIV;
