// The raw signer both DSA and EC-DSA use: Update collects the hash the caller
// supplies, Final draws random bytes and signs it (drawing again while the
// engine finds the draw degenerate, a bounded number of times) or verifies it.
// The family fills in its method's slots and the checks at each Final's entry.
#ifndef VESKA_HANDLERS_RAW_SIGNER_H
#define VESKA_HANDLERS_RAW_SIGNER_H

#include "core/handler.h"
#include "methods/chooser.h"

namespace veska {

class AHRawSigner : public AHSignVerify {
 public:
  ~AHRawSigner() override;
  int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                  VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 protected:
  // maxAttempts: signings tried before a degenerate draw is taken as broken.
  AHRawSigner(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info,
              AlgaInitRoutine init, int maxAttempts);

  // The bound method's slots. The lengths answer public codes, Sign and
  // Verify engine statuses.
  virtual int InputCapacity(unsigned int *len) = 0;
  virtual int RandomLength(unsigned int *len) = 0;
  // The room Sign writes: checked before the draw, so a VK_ERR_OUTPUT_LEN draws
  // nothing.
  virtual int SignatureLength(unsigned int *len) = 0;
  virtual int MethodSign(unsigned char *signature, unsigned int *signatureLen,
                         unsigned int maxSignatureLen, const unsigned char *randomBytes,
                         SurrenderContext *s) = 0;
  virtual int MethodVerify(int *valid, const unsigned char *signature, unsigned int signatureLen,
                           SurrenderContext *s) = 0;
  // The refusals at each Final's entry, in the family's order (0: go on).
  virtual int SignFinalEntry(const unsigned char *signature, const unsigned int *signatureLen,
                             unsigned int maxSignatureLen) = 0;
  virtual int VerifyFinalEntry(const unsigned char *signature) = 0;

  const unsigned char *input() const { return static_cast<const unsigned char *>(input_.context); }

  AlgaChoice choice_;
  unsigned int inputLength_ = 0;

 private:
  int Bind(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);

  const int maxAttempts_;
  ResizeContext input_;        // the hash collected by Update (capacity: its size)
  ResizeContext randomBlock_;  // the random bytes handed to Sign
};

// The slots both families' method tables share (Sign, Verify and the
// random length at the same names), over the bound table of type Table.
template <class Table>
class AHRawSignerOver : public AHRawSigner {
 protected:
  using AHRawSigner::AHRawSigner;
  const Table *table() const { return choice_.table<Table>(); }
  int RandomLength(unsigned int *len) override {
    return VK_EngineStatus(table()->GetRandomBlockLen(choice_.context.context, len));
  }
  int MethodSign(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                 const unsigned char *randomBytes, SurrenderContext *s) override {
    return table()->Sign(choice_.context.context, signature, signatureLen, maxSignatureLen, input(),
                         inputLength_, randomBytes, s);
  }
  int MethodVerify(int *valid, const unsigned char *signature, unsigned int signatureLen,
                   SurrenderContext *s) override {
    return table()->Verify(choice_.context.context, valid, input(), inputLength_, signature,
                           signatureLen, s);
  }
};

}  // namespace veska

#endif
