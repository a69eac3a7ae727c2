// DSA signing and verification over the hash (the raw handler): Update
// collects the hash, Final signs or verifies it.
#ifndef VESKA_HANDLERS_DSA_H
#define VESKA_HANDLERS_DSA_H

#include "core/handler.h"
#include "methods/chooser.h"

namespace veska {

class AHChooseDSA : public AHSignVerify {
 public:
  AHChooseDSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info,
              AlgaInitRoutine init = InitDSAAlga);
  ~AHChooseDSA() override;
  int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                  SurrenderContext *s) override;
  // The bound method's block length (the component length of a signature).
  virtual int GetBlockLen(unsigned int *len);

 protected:
  // The input capacity and random length of the bound method.
  virtual int InputCapacity(unsigned int *len) { return GetBlockLen(len); }
  int RandomLength(unsigned int *len);
  const AlgaSignVerifyTable *table() const { return choice_.table<AlgaSignVerifyTable>(); }
  int Bind(int direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);

  AlgaChoice choice_;
  ResizeContext input_;        // the hash collected by Update (capacity: its size)
  ResizeContext randomBlock_;  // the random bytes handed to Sign
  unsigned int inputLength_ = 0;
};

}  // namespace veska

#endif
