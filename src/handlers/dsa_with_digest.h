// Signatures with a digest and DSA, exchanged as the DER SEQUENCE of the two
// INTEGERs r and s.
#ifndef VESKA_HANDLERS_DSA_WITH_DIGEST_H
#define VESKA_HANDLERS_DSA_WITH_DIGEST_H

#include "asn1/asn1.h"
#include "handlers/choose.h"
#include "handlers/dsa.h"

namespace veska {

// SEQUENCE { r INTEGER, s INTEGER }
extern const ASN_TEMPLATE DSA_SIGNATURE_TEMPLATE[];

// r || s (each componentLen bytes) to DER, and back: each INTEGER must be
// non-negative and fit componentLen octets; it is right-justified. Only the
// DER form decodes.
int VK_EncodeDERSignature(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                          const unsigned char *rs, unsigned int componentLen);
int VK_DecodeDERSignature(unsigned char *rs, unsigned int componentLen, const unsigned char *in,
                          unsigned int inLen);

class AH_DSAWithSHA : public AHSignVerify {
 public:
  AH_DSAWithSHA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  ~AH_DSAWithSHA() override;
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
  ResizeContext signature_;  // 2 L bytes: r then s
  unsigned int L_ = 0;
  bool signed_ = false;  // r and s wait in signature_ for an output with room
  AHChooseDigest digest_;
  AHChooseDSA signer_;
};

}  // namespace veska

#endif
