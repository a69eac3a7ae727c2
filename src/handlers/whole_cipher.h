// The handler of AI_DES, AI_DESX and AI_DES_EDE set on their own: a
// whole-message cipher over the type. The system's methods of these types
// are block ciphers for the feedback cipher; their tables have another slot
// order, so this handler passes over them.
#ifndef VESKA_HANDLERS_WHOLE_CIPHER_H
#define VESKA_HANDLERS_WHOLE_CIPHER_H

#include "handlers/choose.h"

namespace veska {

class AHChooseWholeCipher : public AHChooseEncrypt {
 public:
  AHChooseWholeCipher(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info)
      : AHChooseEncrypt(e, type, info) {}
  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;

 private:
  int Choose(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);
};

}  // namespace veska

#endif
