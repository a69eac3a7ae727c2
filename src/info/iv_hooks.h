// The two ways a new IV reaches a live algorithm object: AI_CBC_IV8 hands it
// to the object's CBC handler, AI_RESET_IV to the routine of the IV re-init
// record that the feedback-mode IV types cache under AIT_INIT_VECTOR. Both
// routines belong to handlers; the info types reach them through the
// constant pointers below.
#ifndef VESKA_INFO_IV_HOOKS_H
#define VESKA_INFO_IV_HOOKS_H

#include "core/info_type.h"

namespace veska {

// Stores the 8 new IV bytes in the CBC handler of alg and records alg there
// as having a pending IV. Called only with the object's own, non-null handler.
using AITCBCNewIVRoutine = int (*)(AlgorithmHandler *handler, VK_ALGORITHM_OBJ alg,
                                   const unsigned char *iv);
extern const AITCBCNewIVRoutine AHSecretCBCNewIVHook;

// Checks a new IV record against the cached one of the mode in use and
// overwrites the cached IV bytes with it.
using AITReInitIVRoutine = int (*)(AlgorithmHandler *handler, void *cachedIV, const void *newIV);
extern const AITReInitIVRoutine AHFeedbackCipherReInitIVHook;

// Cached under AIT_INIT_VECTOR by AI_CBC, AI_CBC_INTER_LEAVED, AI_OFB,
// AI_OFB_PIPELINED, AI_CFB and AI_CFB_PIPELINED.
struct AITIVReInitRecord {
  void *ivInfo;  // the type's cached IV record (ITEM or FeedbackIVParams)
  AITReInitIVRoutine reInitIV;
};

}  // namespace veska

#endif
