// EC-DSA signing and verification: the raw handler over a digest the caller
// supplies (Update collects it, Final signs or verifies), and the composite
// handler that digests the message and exchanges the DER SEQUENCE {r, s}.
#ifndef VESKA_HANDLERS_EC_DSA_H
#define VESKA_HANDLERS_EC_DSA_H

#include "handlers/choose.h"
#include "handlers/raw_signer.h"

namespace veska {

class AH_EC_DSA : public AHRawSignerOver<AlgaECDSATable> {
 public:
  // info: the operation's acceleration-table slot.
  AH_EC_DSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  // selector 0: the most digest octets accepted; otherwise the order's length.
  int GetBlockLen(int selector, unsigned int *len);

 protected:
  int InputCapacity(unsigned int *len) override { return GetBlockLen(0, len); }
  int SignatureLength(unsigned int *len) override;  // r || s, each the order's length
  int SignFinalEntry(const unsigned char *signature, const unsigned int *signatureLen,
                     unsigned int maxSignatureLen) override;
  int VerifyFinalEntry(const unsigned char *signature) override;
};

class AH_EC_DSAWithDigest : public AHSignVerify {
 public:
  // digestType and digestInfo: the digest; slot: the table slot.
  AH_EC_DSAWithDigest(VK_ExtendedError *e, const AlgorithmInfoType *digestType,
                      const void *digestInfo, const void *slot);
  ~AH_EC_DSAWithDigest() override;
  int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                  VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 private:
  int SizeSignature();
  ResizeContext signature_;  // 2 L octets: r then s
  unsigned int L_ = 0;
  unsigned int longest_ = 0;  // the longest DER signature under the order
  AHChooseDigest digest_;
  AH_EC_DSA signer_;
};

}  // namespace veska

#endif
