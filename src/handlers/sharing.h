// Threshold secret sharing: encryption splits a secret into shares (one per
// EncryptUpdate), decryption joins t shares back into the secret. No method
// is bound: the sharing engine is called directly.
#ifndef VESKA_HANDLERS_SHARING_H
#define VESKA_HANDLERS_SHARING_H

#include "core/handler.h"
#include "engines/sharing.h"

namespace veska {

class AH_VSSecretSharing : public AHEncryptDecrypt {
 public:
  AH_VSSecretSharing(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  ~AH_VSSecretSharing() override;
  int GetBlockLen(unsigned int *blockLen) override;
  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  int DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  int EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 private:
  unsigned int threshold_;
  unsigned int shareCount_ = 0;
  const unsigned char *secret_ = nullptr;  // the caller's secret of this batch
  unsigned int secretLength_ = 0;
  unsigned int shareLength_ = 0;
  ResizeContext shareBuffer_;  // split: the coefficients; join: t shares
  A_VSSHARE_SPLIT_CTX splitState_;
};

}  // namespace veska

#endif
