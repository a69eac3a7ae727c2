// EC parameter generation: the method draws its randomness itself from the
// digest-counter generator of the caller's random object, whose context it
// receives in place of random bytes; the result parameters are set on the
// caller's result object.
#ifndef VESKA_HANDLERS_EC_PARAM_GEN_H
#define VESKA_HANDLERS_EC_PARAM_GEN_H

#include "handlers/generate.h"

namespace veska {

class AHChooseECGenerate : public AHChooseGenerate {
 public:
  using AHChooseGenerate::AHChooseGenerate;
  // Only a random object bound to AM_MD2_RANDOM, AM_MD5_RANDOM or AM_SHA_RANDOM
  // serves (VK_ERR_RANDOM_OBJ for any other); the draws advance that object's
  // own generator.
  int GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                         SurrenderContext *s) override;
};

}  // namespace veska

#endif
