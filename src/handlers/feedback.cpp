#include "handlers/feedback.h"

#include <cstdint>

#include "support/memory.h"
#include "veska/info.h"

namespace veska {

namespace {

// Modes that run the cipher forward in both directions: OFB, pipelined OFB,
// CFB, pipelined CFB.
bool RunsForward(unsigned int feedbackId) { return feedbackId >= 4 && feedbackId <= 7; }

}  // namespace

AHFeedbackCipher::AHFeedbackCipher(VK_ExtendedError *e, const FeedbackCipherInfo *info)
    : AHEncryptDecrypt(e),
      feedback_(info->feedbackType, info->feedbackInfo, InitFeedbackAlga),
      blockCipher_(info->blockType, info->blockInfo, InitBlockCryptorAlga),
      paddingId_(info->paddingId),
      feedbackId_(info->feedbackId) {}

AHFeedbackCipher::~AHFeedbackCipher() { FreeBuffer(); }

void AHFeedbackCipher::FreeBuffer() {
  VK_WipeAndFree(buffer_, 2 * blockLen_);
  buffer_ = nullptr;
  pendingLen_ = 0;
}

int AHFeedbackCipher::GetBlockLen(unsigned int *blockLen) {
  if (!ready_) return VK_ERR_ALG_NOT_INITIALIZED;
  *blockLen = blockLen_;
  return 0;
}

int AHFeedbackCipher::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Init(true, key, chooser, s);
}

int AHFeedbackCipher::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Init(false, key, chooser, s);
}

int AHFeedbackCipher::Init(bool encrypt, VK_KEY_OBJ key, AlgorithmChooser chooser,
                           SurrenderContext *s) {
  ready_ = false;
  Direction cipherDirection =
      encrypt || RunsForward(feedbackId_) ? Direction::kEncrypt : Direction::kDecrypt;
  int status = AlgaChoiceChoose(this, &blockCipher_, cipherDirection, key, 0, chooser, s);
  if (status != 0) return status;
  unsigned int cipherLen = 0, modeLen = 0;
  status = VK_EngineStatus(blockCipher_.table<AlgaBlockCipherTable>()->GetBlockLen(
      blockCipher_.context.context, &cipherLen));
  if (status != 0) return status;
  status = AlgaChoiceChoose(this, &feedback_, encrypt ? Direction::kEncrypt : Direction::kDecrypt,
                            nullptr, 0, chooser, s);
  if (status != 0) return status;
  status = VK_EngineStatus(
      feedback_.table<AlgaFeedbackTable>()->GetBlockLen(feedback_.context.context, &modeLen));
  if (status != 0) return status;
  if (cipherLen != modeLen || cipherLen == 0) return VK_ERR_INPUT_FORMAT;
  FreeBuffer();
  buffer_ = static_cast<unsigned char *>(T_malloc(2 * cipherLen));
  if (buffer_ == nullptr) {
    blockLen_ = 0;
    return VK_ERR_MEMORY;
  }
  blockLen_ = cipherLen;
  newIV_ = false;  // the cached IV already holds any replacement
  ready_ = true;
  return 0;
}

// The mode over whole blocks (or, with stream padding, any bytes).
int AHFeedbackCipher::Mode(unsigned char *out, unsigned int *outLen, const unsigned char *in,
                           unsigned int inLen, SurrenderContext *s) {
  *outLen = 0;
  if (inLen == 0) return 0;
  return VK_EngineStatus(feedback_.table<AlgaFeedbackTable>()->Update(
      feedback_.context.context, blockCipher_.table<AlgaBlockCipherTable>(),
      blockCipher_.context.context, out, outLen, in, inLen, s));
}

// Whole blocks of held bytes plus input go through the mode; a partial
// block stays held. Decrypting with padding also holds back the last whole
// block for Final. Counts are taken in 64 bits, so no input length wraps.
int AHFeedbackCipher::Update(bool encrypt, unsigned char *out, unsigned int *outLen,
                             unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                             SurrenderContext *s) {
  if (!ready_) return VK_ERR_ALG_NOT_INITIALIZED;
  if (outLen == nullptr || (in == nullptr && inLen != 0) || (out == nullptr && maxOut != 0))
    return VK_ERR_NULL_DATA;
  *outLen = 0;
  if (paddingId_ == kPadStream) {
    if (maxOut < inLen) return VK_ERR_OUTPUT_LEN;
    return Mode(out, outLen, in, inLen, s);
  }
  const std::uint64_t b = blockLen_;
  const std::uint64_t n = std::uint64_t{pendingLen_} + inLen;
  const bool holdBack = !encrypt && paddingId_ == kPadBlock;
  std::uint64_t w = holdBack ? (n == 0 ? 0 : (n - 1) / b * b) : n / b * b;
  if (w == 0) {  // n <= b (held back) or n < b: fits the buffer
    if (inLen != 0) T_memcpy(buffer_ + pendingLen_, in, inLen);
    pendingLen_ = static_cast<unsigned int>(n);
    return 0;
  }
  if (maxOut < w) return VK_ERR_OUTPUT_LEN;
  unsigned int written = 0, got = 0;
  if (pendingLen_ > 0) {
    unsigned int take = blockLen_ - pendingLen_;  // pendingLen_ <= blockLen_ here
    T_memcpy(buffer_ + pendingLen_, in, take);
    in += take;
    inLen -= take;
    int status = Mode(out, &got, buffer_, blockLen_, s);
    if (status != 0) return status;
    written = got;
    w -= b;
    pendingLen_ = 0;
  }
  // w <= inLen: the remaining whole blocks come from the input.
  int status = Mode(out + written, &got, in, static_cast<unsigned int>(w), s);
  if (status != 0) return status;
  written += got;
  in += w;
  inLen -= static_cast<unsigned int>(w);
  if (inLen != 0) T_memcpy(buffer_, in, inLen);  // at most blockLen_ bytes
  pendingLen_ = inLen;
  *outLen = written;
  return 0;
}

int AHFeedbackCipher::EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                                    SurrenderContext *s) {
  return Update(true, out, outLen, maxOut, in, inLen, s);
}

int AHFeedbackCipher::DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                                    SurrenderContext *s) {
  return Update(false, out, outLen, maxOut, in, inLen, s);
}

// A replacement IV reaches the mode here; then the chains restart.
int AHFeedbackCipher::FeedbackFinal() {
  const AlgaFeedbackTable *t = feedback_.table<AlgaFeedbackTable>();
  if (newIV_) {
    int status = VK_EngineStatus(t->ResetIV(feedback_.context.context, feedback_.info));
    if (status != 0) return status;
    newIV_ = false;
  }
  return VK_EngineStatus(t->Final(feedback_.context.context,
                                  blockCipher_.table<AlgaBlockCipherTable>(),
                                  blockCipher_.context.context));
}

int AHFeedbackCipher::EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   VK_ALGORITHM_OBJ, SurrenderContext *s) {
  if (!ready_) return VK_ERR_ALG_NOT_INITIALIZED;
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  *outLen = 0;
  if (paddingId_ == kPadNone) {
    if (pendingLen_ > 0) return VK_ERR_INPUT_LEN;
  } else if (paddingId_ == kPadBlock) {
    if (maxOut < blockLen_) return VK_ERR_OUTPUT_LEN;
    unsigned int p = blockLen_ - pendingLen_;  // 1 to blockLen
    T_memset(buffer_ + pendingLen_, static_cast<int>(p), p);
    int status = Mode(out, outLen, buffer_, blockLen_, s);
    if (status != 0) return status;
    pendingLen_ = 0;
  } else if (paddingId_ != kPadStream) {
    return VK_ERR_NOT_SUPPORTED;
  }
  return FeedbackFinal();
}

// The held block is deciphered into a work block; only the data before a
// valid padding reaches the caller. The held block is used up either way
// and the chains restart, so the next message starts clean.
int AHFeedbackCipher::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   VK_ALGORITHM_OBJ, SurrenderContext *s) {
  if (!ready_) return VK_ERR_ALG_NOT_INITIALIZED;
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  *outLen = 0;
  if (paddingId_ == kPadNone) {
    if (pendingLen_ > 0) return VK_ERR_INPUT_LEN;
    return FeedbackFinal();
  }
  if (paddingId_ == kPadStream) return FeedbackFinal();
  if (paddingId_ != kPadBlock) return VK_ERR_NOT_SUPPORTED;
  if (pendingLen_ != blockLen_) return VK_ERR_INPUT_LEN;
  if (maxOut < blockLen_) return VK_ERR_OUTPUT_LEN;  // checked while the block is still held
  unsigned char *work = buffer_ + blockLen_;
  unsigned int got = 0;
  int status = Mode(work, &got, buffer_, blockLen_, s);
  if (status != 0) return status;
  pendingLen_ = 0;
  unsigned int p = work[blockLen_ - 1];
  if (p < 1 || p > blockLen_) status = VK_ERR_INPUT_FORMAT;
  for (unsigned int i = 1; status == 0 && i <= p; ++i)
    if (work[blockLen_ - i] != p) status = VK_ERR_INPUT_FORMAT;
  if (status == 0) {
    T_memcpy(out, work, blockLen_ - p);
    *outLen = blockLen_ - p;
  }
  VK_Wipe(buffer_, 2 * blockLen_);
  int finalStatus = FeedbackFinal();
  return status != 0 ? status : finalStatus;
}

int AHFeedbackCipher::ReInitIV(void *cachedIV, const void *newIV) {
  // Every IV record of the modes starts with the IV ITEM.
  ITEM *cached = static_cast<ITEM *>(cachedIV);
  const ITEM *fresh = static_cast<const ITEM *>(newIV);
  if (fresh->data == nullptr && fresh->len != 0) return VK_ERR_ALG_INFO_FORMAT;
  if (fresh->len != cached->len) return VK_ERR_INPUT_LEN;
  T_memmove(cached->data, fresh->data, cached->len);
  newIV_ = true;
  return 0;
}

int AHFeedbackCipherReInitIV(AlgorithmHandler *handler, void *cachedIV, const void *newIV) {
  return static_cast<AHFeedbackCipher *>(handler)->ReInitIV(cachedIV, newIV);
}

}  // namespace veska
