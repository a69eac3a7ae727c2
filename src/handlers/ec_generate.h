// EC key-pair generation: the method's result holds the private record and
// then the public one; the private key object receives the first, the
// public key object the second.
#ifndef VESKA_HANDLERS_EC_GENERATE_H
#define VESKA_HANDLERS_EC_GENERATE_H

#include "handlers/generate.h"

namespace veska {

class AH_ECChooseGen : public AHChooseGenerate {
 public:
  using AHChooseGenerate::AHChooseGenerate;
  int GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey, VK_ALGORITHM_OBJ random,
                      SurrenderContext *s) override;
};

}  // namespace veska

#endif
