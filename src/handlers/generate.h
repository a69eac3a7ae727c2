// Key-pair and parameter generation handlers. Each draws the random bytes
// its method asked for from the caller's random object, generates (drawing
// again when the method meets a degenerate value), and sets the result on
// the caller's key or algorithm objects.
#ifndef VESKA_HANDLERS_GENERATE_H
#define VESKA_HANDLERS_GENERATE_H

#include "core/handler.h"
#include "methods/chooser.h"

namespace veska {

// The generic form: key pairs (RSA) and parameters (DH, DSA).
class AHChooseGenerate : public AHGenerate {
 public:
  AHChooseGenerate(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  int Init(AlgorithmChooser chooser, SurrenderContext *s) override;
  int GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey, VK_ALGORITHM_OBJ random,
                      SurrenderContext *s) override;
  int GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                         SurrenderContext *s) override;

 protected:
  // Fills the random buffer for one attempt.
  virtual int Draw(VK_ALGORITHM_OBJ random, SurrenderContext *s);
  // Draws and generates until the method answers anything but ALG_ERR_RETRY.
  int DrawAndGenerate(VK_ALGORITHM_OBJ random, SurrenderContext *s, void **result);
  // The same for a key pair, after checking the method makes key pairs.
  int GenerateKeyResult(VK_ALGORITHM_OBJ random, SurrenderContext *s, void **result);
  AlgaChoiceGenerate choice_;
};

// DSA key pairs: the method's result holds the public record, then the
// private one.
class AHDSAGenerate : public AHChooseGenerate {
 public:
  using AHChooseGenerate::AHChooseGenerate;
  int GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey, VK_ALGORITHM_OBJ random,
                      SurrenderContext *s) override;
  int GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                         SurrenderContext *s) override;
};

// Several seeds (strong RSA keys): the method's second context holds the
// list {count, length 1, ..., length count}; each seed is drawn with a call
// of its own into consecutive parts of the random buffer.
class AHMultSeedGenerate : public AHChooseGenerate {
 public:
  using AHChooseGenerate::AHChooseGenerate;

 protected:
  int Draw(VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
};

}  // namespace veska

#endif
