// The feedback-cipher handler: a block cipher and a feedback mode chosen
// side by side at Init, partial blocks kept between Updates, padding
// applied at Final.
#ifndef VESKA_HANDLERS_FEEDBACK_H
#define VESKA_HANDLERS_FEEDBACK_H

#include "core/handler.h"
#include "methods/chooser.h"

namespace veska {

enum : unsigned int { kPadNone = 0, kPadBlock = 1, kPadStream = 2 };

// The info record AI_FeedbackCipher keeps in the object.
struct FeedbackCipherInfo {
  char *blockName;
  void *blockInfo;  // the block cipher type's own cached info
  char *feedbackName;
  void *feedbackInfo;  // the mode type's own cached info
  char *paddingName;
  const AlgorithmInfoType *blockType;
  const AlgorithmInfoType *feedbackType;
  unsigned int paddingId;
  unsigned int feedbackId;
};

class AHFeedbackCipher : public AHEncryptDecrypt {
 public:
  AHFeedbackCipher(VK_ExtendedError *e, const FeedbackCipherInfo *info);
  ~AHFeedbackCipher() override;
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

  // AI_RESET_IV: the new IV overwrites the cached one and reaches the mode
  // at the next Final.
  int ReInitIV(void *cachedIV, const void *newIV);

 private:
  int Init(bool encrypt, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);
  int Update(bool encrypt, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             const unsigned char *in, unsigned int inLen, SurrenderContext *s);
  int Mode(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
           SurrenderContext *s);
  int FeedbackFinal();
  void FreeBuffer();

  AlgaChoice feedback_;
  bool newIV_ = false;
  AlgaChoice blockCipher_;
  unsigned int paddingId_;
  unsigned int feedbackId_;
  unsigned int pendingLen_ = 0;
  unsigned char *buffer_ = nullptr;  // 2 x blockLen bytes
  unsigned int blockLen_ = 0;
  bool ready_ = false;  // both methods bound and agreeing, buffer in place
};

int AHFeedbackCipherReInitIV(AlgorithmHandler *handler, void *cachedIV, const void *newIV);

}  // namespace veska

#endif
