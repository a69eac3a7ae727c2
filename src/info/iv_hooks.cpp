// The IV hand-over routines of the CBC and feedback-cipher handlers.
#include "info/iv_hooks.h"

#include "handlers/cbc.h"
#include "handlers/feedback.h"

namespace veska {

const AITCBCNewIVRoutine AHSecretCBCNewIVHook = AHSecretCBCNewIV;
const AITReInitIVRoutine AHFeedbackCipherReInitIVHook = AHFeedbackCipherReInitIV;

}  // namespace veska
