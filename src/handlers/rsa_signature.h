// Signatures with a digest and RSA over a PKCS #1 block type 1 holding the
// DER DigestInfo (MD5 with RSA).
#ifndef VESKA_HANDLERS_RSA_SIGNATURE_H
#define VESKA_HANDLERS_RSA_SIGNATURE_H

#include "handlers/choose.h"
#include "handlers/rsa_encryption.h"

namespace veska {

class AH_RSASignature : public AHSignVerify {
 public:
  AH_RSASignature(VK_ExtendedError *e, const AlgorithmInfoType *digestType,
                  const AlgorithmInfoType *digestBERType);
  int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  int SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                  VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 private:
  AHChooseDigest digest_;
  AH_RSAEncryption verifier_;  // public key, signature variant of DecryptFinal
  AH_RSAEncryption signer_;    // private key
  const AlgorithmInfoType *digestType_;
  const AlgorithmInfoType *digestBERType_;
};

}  // namespace veska

#endif
