/*
 * Splits a secret into shares and joins them again, with a threshold t taken from the info
 * parameters. When splitting, the first update draws the random coefficients and each successful
 * update writes one share; the final call insists that at least t shares were made. When joining,
 * each update stores one share and the final call rebuilds the secret from t of them. Both
 * directions use the same buffer and share counter, so an Init must come between a split and a
 * join that are left unfinished.
 */
#include "handlers/sharing.h"

#include "veska/info.h"

namespace veska {

AH_VSSecretSharing::AH_VSSecretSharing(VK_ExtendedError *e, const AlgorithmInfoType *,
                                       const void *info)
    : AHEncryptDecrypt(e),
      threshold_(static_cast<const SecretSharingParams *>(info)->threshold),
      splitState_{} {
  ResizeContextConstructor(&shareBuffer_);
}

AH_VSSecretSharing::~AH_VSSecretSharing() {
  ResizeContextDestructor(&shareBuffer_);
  VK_Wipe(&splitState_, sizeof splitState_);
}

int AH_VSSecretSharing::GetBlockLen(unsigned int *) { return VK_ERR_NOT_SUPPORTED; }

// Key and chooser are ignored, since no method is chosen here. Resetting the count is enough to
// start over: a count of zero makes the next update size and fill the buffer afresh.
int AH_VSSecretSharing::EncryptInit(VK_KEY_OBJ, AlgorithmChooser, SurrenderContext *) {
  shareCount_ = 0;
  return 0;
}

int AH_VSSecretSharing::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return EncryptInit(key, chooser, s);
}

int AH_VSSecretSharing::EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                      const unsigned char *in, unsigned int inLen,
                                      VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (shareCount_ == 0) {
    if (in == nullptr || inLen == 0) return VK_ERR_INPUT_FORMAT;
    if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
    // The coefficients: t - 1 random bytes per secret byte. A secret whose
    // rows or shares would not fit a length cannot be split.
    unsigned long long rows = static_cast<unsigned long long>(inLen) * (threshold_ - 1);
    // Besides the coefficient total, this keeps inLen + 1 from wrapping to 0. With t = 3 and a
    // 16-byte secret, rows is 32 and each share takes 17 bytes.
    if (rows > 0xFFFFFFFFull || inLen == 0xFFFFFFFFu) return VK_ERR_MEMORY;
    // The room is checked before the coefficients are drawn: a
    // VK_ERR_OUTPUT_LEN leaves the random object where it was.
    if (maxOut < inLen + 1) {
      *outLen = inLen + 1;
      return VK_ERR_OUTPUT_LEN;
    }
    int status = ResizeContextMakeNewContext(&shareBuffer_, static_cast<unsigned int>(rows));
    if (status != 0) return status;
    auto *coefficients = static_cast<unsigned char *>(shareBuffer_.context);
    status =
        VK_AlgorithmGenerateRandomBytes(random, coefficients, static_cast<unsigned int>(rows), s);
    if (status != 0) return status;
    if (A_VSShareSplitInit(&splitState_, threshold_, coefficients) != 0) return VK_ERR_DATA;
    secret_ = in;
    secretLength_ = inLen;
    shareLength_ = inLen + 1;
  }
  // Later calls must pass the same pointer and length as the first; the address is compared, not
  // the bytes, so the caller keeps the secret in place until the last share.
  if (in != secret_ || inLen != secretLength_) return VK_ERR_INPUT_FORMAT;
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  *outLen = shareLength_;
  if (maxOut < shareLength_) return VK_ERR_OUTPUT_LEN;
  int status = A_VSShareSplitUpdate(&splitState_, out, in, inLen);
  if (status == ALG_ERR_ORDER) return VK_ERR_SHARE_LIMIT;
  if (status != 0) return VK_ERR_DATA;
  ++shareCount_;
  return 0;
}

int AH_VSSecretSharing::EncryptFinal(unsigned char *, unsigned int *outLen, unsigned int,
                                     VK_ALGORITHM_OBJ, SurrenderContext *) {
  if (outLen == nullptr) return VK_ERR_NULL_DATA;
  *outLen = 0;
  // Too few shares could never be joined. The count is kept on this error, so further updates can
  // supply the rest before another final call.
  if (shareCount_ < threshold_) return VK_ERR_SHARE_LIMIT;
  shareCount_ = 0;
  VK_Wipe(shareBuffer_.context, shareBuffer_.size);  // the coefficients are done with
  return 0;
}

int AH_VSSecretSharing::DecryptUpdate(unsigned char *, unsigned int *outLen, unsigned int,
                                      const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                                      SurrenderContext *) {
  if (outLen == nullptr) return VK_ERR_NULL_DATA;
  *outLen = 0;
  if (in == nullptr || inLen == 0) return VK_ERR_INPUT_FORMAT;
  if (shareCount_ == 0) {
    unsigned long long size = static_cast<unsigned long long>(inLen) * threshold_;
    if (size > 0xFFFFFFFFull) return VK_ERR_MEMORY;
    int status = ResizeContextMakeNewContext(&shareBuffer_, static_cast<unsigned int>(size));
    if (status != 0) return status;
    shareLength_ = inLen;
  }
  if (shareCount_ >= threshold_) return 0;  // the first t shares decide
  if (inLen != shareLength_) return VK_ERR_INPUT_LEN;
  // Shares lie end to end: with 17-byte shares the third starts at offset 34. The count check
  // above keeps the copy inside the t * shareLength_ bytes allocated.
  T_memcpy(static_cast<unsigned char *>(shareBuffer_.context) + shareCount_ * shareLength_, in,
           inLen);
  ++shareCount_;
  return 0;
}

int AH_VSSecretSharing::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                     VK_ALGORITHM_OBJ, SurrenderContext *) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (shareCount_ != threshold_) return VK_ERR_SHARE_COUNT;
  *outLen = shareLength_ - 1;
  // The shares and their count are untouched here, so the caller can retry with the room reported
  // in outLen.
  if (maxOut < shareLength_ - 1) return VK_ERR_OUTPUT_LEN;
  int status = A_VSShareJoinShares(out, threshold_, shareLength_,
                                   static_cast<const unsigned char *>(shareBuffer_.context));
  if (status != 0) return VK_ERR_INPUT_FORMAT;
  VK_Wipe(shareBuffer_.context, shareBuffer_.size);  // the shares are done with
  shareCount_ = 0;
  return 0;
}

}  // namespace veska
