#include "handlers/whole_cipher.h"

#include "methods/cipher_methods.h"

namespace veska {

int AHChooseWholeCipher::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser,
                                     SurrenderContext *s) {
  return Choose(Direction::kEncrypt, key, chooser, s);
}

int AHChooseWholeCipher::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser,
                                     SurrenderContext *s) {
  return Choose(Direction::kDecrypt, key, chooser, s);
}

// The chooser's walk, one candidate at a time, with the block-cipher
// methods left out: VK_ERR_NO_METHOD when nothing else matches, else as the
// walk.
int AHChooseWholeCipher::Choose(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser,
                                SurrenderContext *s) {
  choice_.Unbind();
  if (chooser == nullptr) return VK_ERR_NO_METHOD;
  int result = VK_ERR_NO_METHOD;
  for (const AlgorithmMethod *const *m = chooser; *m != nullptr; ++m) {
    const AlgorithmMethod *method = *m;
    if (!MethodServes(method, &choice_, direction) || VK_IsBlockCipherTable(method->alga)) continue;
    const AlgorithmMethod *const one[] = {method, nullptr};
    int status = AlgaChoiceChoose(this, &choice_, direction, key, holdMode_, one, s);
    if (status == 0 || EndsWalk(status)) return status;
    result = status;
  }
  return result;
}

}  // namespace veska
