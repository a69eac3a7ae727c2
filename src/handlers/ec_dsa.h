// EC-DSA signing and verification: the raw handler over a digest the caller
// supplies (Update collects it, Final signs or verifies), and the composite
// handler that digests the message and exchanges the DER SEQUENCE {r, s}.
#ifndef VESKA_HANDLERS_EC_DSA_H
#define VESKA_HANDLERS_EC_DSA_H

#include "core/handler.h"
#include "handlers/choose.h"
#include "methods/chooser.h"

namespace veska {

class AH_EC_DSA : public AHSignVerify {
 public:
  // info: the operation's acceleration-table slot.
  AH_EC_DSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  ~AH_EC_DSA() override;
  int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                  SurrenderContext *s) override;
  // selector 0: the most digest octets accepted; otherwise the order's length.
  int GetBlockLen(int selector, unsigned int *len);

 private:
  int Bind(int direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);
  const AlgaECDSATable *table() const { return choice_.table<AlgaECDSATable>(); }

  AlgaChoice choice_;
  ResizeContext input_;        // the digest collected by Update
  ResizeContext randomBlock_;  // the random octets handed to Sign
  unsigned int inputLength_ = 0;
};

class AH_EC_DSAWithDigest : public AHSignVerify {
 public:
  // digestType and digestInfo: the digest; slot: the table slot.
  AH_EC_DSAWithDigest(VK_ExtendedError *e, const AlgorithmInfoType *digestType, const void *digestInfo,
                      const void *slot);
  ~AH_EC_DSAWithDigest() override;
  int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                  SurrenderContext *s) override;

 private:
  int SizeSignature();
  ResizeContext signature_;  // 2 L octets: r then s
  unsigned int L_ = 0;
  AHChooseDigest digest_;
  AH_EC_DSA signer_;
};

}  // namespace veska

#endif
