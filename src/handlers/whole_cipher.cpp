#include "handlers/whole_cipher.h"

#include "methods/cipher_methods.h"

namespace veska {

int AHChooseWholeCipher::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser,
                                     SurrenderContext *s) {
  return Choose(1, key, chooser, s);
}

int AHChooseWholeCipher::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser,
                                     SurrenderContext *s) {
  return Choose(0, key, chooser, s);
}

// The chooser's walk, one candidate at a time, with the block-cipher
// methods left out: 545 when nothing else matches, else as the walk.
int AHChooseWholeCipher::Choose(int direction, VK_KEY_OBJ key, AlgorithmChooser chooser,
                                SurrenderContext *s) {
  choice_.alga = nullptr;
  if (chooser == nullptr) return VK_ERR_NO_METHOD;
  int result = VK_ERR_NO_METHOD;
  for (const AlgorithmMethod *const *m = chooser; *m != nullptr; ++m) {
    const AlgorithmMethod *method = *m;
    if (method->infoType != choice_.infoType || method->encryptFlag != direction) continue;
    if (VK_IsBlockCipherTable(method->alga)) continue;
    const AlgorithmMethod *const one[] = {method, nullptr};
    int status = AlgaChoiceChoose(this, &choice_, direction, key, holdMode_, one, s);
    if (status == 0 || status == VK_ERR_MEMORY || status == VK_ERR_CANCELLED ||
        status == VK_ERR_HARDWARE)
      return status;
    result = status;
  }
  return result;
}

}  // namespace veska
