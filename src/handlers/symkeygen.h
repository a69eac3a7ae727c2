// Symmetric key generation on a device: the method writes a device key
// record, which is set on the caller's key object. Reached only through
// VK_AlgorithmSymmetricKeyGenInit and VK_AlgorithmSymmetricKeyGenerate.
#ifndef VESKA_HANDLERS_SYMKEYGEN_H
#define VESKA_HANDLERS_SYMKEYGEN_H

#include "core/handler.h"
#include "methods/chooser.h"

namespace veska {

struct AlgaChoiceSymKeyGen : AlgaChoice {
  AlgaChoiceSymKeyGen(const AlgorithmInfoType *type, const void *record);
  ~AlgaChoiceSymKeyGen();
  ResizeContext randomBuffer;
  unsigned int randomLength;
};

int InitSymmetricKeyGenerateAlga(AlgaChoice *choice, const void *keyInfo, unsigned int extra,
                                 const AlgorithmMethod *am, VK_ExtendedError *extErr,
                                 SurrenderContext *s);

class AHChooseSymKeyGen : public AHSymmetricKeyGen {
 public:
  AHChooseSymKeyGen(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  int Init(AlgorithmChooser chooser, SurrenderContext *s) override;
  int Generate(VK_KEY_OBJ key, VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 private:
  AlgaChoiceSymKeyGen choice_;
};

}  // namespace veska

#endif
