// DSA signing and verification over the hash (the raw handler): Update
// collects the hash, Final signs or verifies it.
#ifndef VESKA_HANDLERS_DSA_H
#define VESKA_HANDLERS_DSA_H

#include "handlers/raw_signer.h"

namespace veska {

class AHChooseDSA : public AHRawSignerOver<AlgaSignVerifyTable> {
 public:
  AHChooseDSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info,
              AlgaInitRoutine init = InitDSAAlga);
  // The bound method's block length (the component length of a signature).
  virtual int GetBlockLen(unsigned int *len);

 protected:
  int InputCapacity(unsigned int *len) override { return GetBlockLen(len); }
  int SignatureLength(unsigned int *len) override;  // r || s
  int SignFinalEntry(const unsigned char *signature, const unsigned int *signatureLen,
                     unsigned int maxSignatureLen) override;
  int VerifyFinalEntry(const unsigned char *signature) override;
};

}  // namespace veska

#endif
