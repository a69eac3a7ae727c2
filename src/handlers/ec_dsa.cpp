#include "handlers/ec_dsa.h"

#include "handlers/dsa_with_digest.h"

namespace veska {

namespace {
constexpr int kDegenerateDraw = 8;  // engine status: sign again with fresh octets
constexpr int kMaxAttempts = 64;    // then the draw is taken as broken
constexpr unsigned int kMaxDigest = 32;
}  // namespace

AH_EC_DSA::AH_EC_DSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info)
    : AHSignVerify(e), choice_(type, info, InitEC_DSAAlga) {
  ResizeContextConstructor(&input_);
  ResizeContextConstructor(&randomBlock_);
}

AH_EC_DSA::~AH_EC_DSA() {
  ResizeContextDestructor(&input_);
  ResizeContextDestructor(&randomBlock_);
}

int AH_EC_DSA::GetBlockLen(int selector, unsigned int *len) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(table()->GetBlockLen(choice_.context.context, selector, len));
}

// Walks the chooser and sizes the digest buffer (and, for signing, the
// random block) to what the bound method takes.
int AH_EC_DSA::Bind(int direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  int status = AlgaChoiceChoose(this, &choice_, direction, key, 0, chooser, s);
  if (status != 0) return status;
  inputLength_ = 0;
  unsigned int capacity = 0, randomLength = 0;
  status = GetBlockLen(0, &capacity);
  if (status == 0 && direction == 1)
    status = VK_EngineStatus(table()->GetRandomBlockLen(choice_.context.context, &randomLength));
  if (status == 0) {
    VK_Wipe(input_.context, input_.size);
    status = ResizeContextMakeNewContext(&input_, capacity);
  }
  if (status == 0 && direction == 1) {
    VK_Wipe(randomBlock_.context, randomBlock_.size);
    status = ResizeContextMakeNewContext(&randomBlock_, randomLength);
  }
  if (status != 0) choice_.alga = nullptr;  // not usable: 514 until a new Init
  return status;
}

int AH_EC_DSA::SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(1, key, chooser, s);
}

int AH_EC_DSA::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(0, key, chooser, s);
}

int AH_EC_DSA::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (inLen > input_.size - inputLength_) return VK_ERR_INPUT_LEN;
  if (in == nullptr && inLen != 0) return VK_ERR_NULL_DATA;
  T_memcpy(static_cast<unsigned char *>(input_.context) + inputLength_, in, inLen);
  inputLength_ += inLen;
  return 0;
}

int AH_EC_DSA::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return AH_EC_DSA::SignUpdate(in, inLen, s);
}

// Degenerate draws (k without inverse, r = 0, s = 0) sign again with fresh
// octets, at most kMaxAttempts times.
int AH_EC_DSA::SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                         VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signatureLen == nullptr) return VK_ERR_NULL_DATA;
  auto *randomBytes = static_cast<unsigned char *>(randomBlock_.context);
  int status = kDegenerateDraw;
  for (int attempt = 0; attempt < kMaxAttempts && status == kDegenerateDraw; ++attempt) {
    int drawn = VK_AlgorithmGenerateRandomBytes(random, randomBytes, randomBlock_.size, s);
    if (drawn != 0) {
      VK_Wipe(randomBytes, randomBlock_.size);
      return drawn;
    }
    status = table()->Sign(choice_.context.context, signature, signatureLen, maxSignatureLen,
                           static_cast<const unsigned char *>(input_.context), inputLength_, randomBytes, s);
  }
  VK_Wipe(randomBytes, randomBlock_.size);
  if (status != 0) return VK_EngineStatus(status);
  inputLength_ = 0;
  return 0;
}

int AH_EC_DSA::VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ,
                           SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signature == nullptr) return VK_ERR_NULL_DATA;
  int valid = 0;
  int status = table()->Verify(choice_.context.context, &valid, static_cast<const unsigned char *>(input_.context),
                               inputLength_, signature, signatureLen, s);
  if (status != 0) return VK_EngineStatus(status);
  inputLength_ = 0;
  return valid ? 0 : VK_ERR_SIGNATURE;
}

// ---- With a digest ----------------------------------------------------------------------

AH_EC_DSAWithDigest::AH_EC_DSAWithDigest(VK_ExtendedError *e, const AlgorithmInfoType *digestType,
                                         const void *digestInfo, const void *slot)
    : AHSignVerify(e), digest_(e, digestType, digestInfo), signer_(e, &AIT_EC_DSA, slot) {
  ResizeContextConstructor(&signature_);
}

AH_EC_DSAWithDigest::~AH_EC_DSAWithDigest() {
  VK_Wipe(signature_.context, signature_.size);
  ResizeContextDestructor(&signature_);
}

// L: the order's length, from the raw handler.
int AH_EC_DSAWithDigest::SizeSignature() {
  L_ = 0;
  unsigned int L = 0;
  int status = signer_.GetBlockLen(1, &L);
  if (status != 0) return status;
  VK_Wipe(signature_.context, signature_.size);
  status = ResizeContextMakeNewContext(&signature_, 2 * L);
  if (status == 0) L_ = L;
  return status;
}

int AH_EC_DSAWithDigest::SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  L_ = 0;
  int status = signer_.SignInit(key, chooser, s);
  if (status == 0) status = digest_.Init(nullptr, chooser, s);
  if (status == 0) status = SizeSignature();
  return status;
}

int AH_EC_DSAWithDigest::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  L_ = 0;
  int status = signer_.VerifyInit(key, chooser, s);
  if (status == 0) status = digest_.Init(nullptr, chooser, s);
  if (status == 0) status = SizeSignature();
  return status;
}

int AH_EC_DSAWithDigest::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  return digest_.Update(in, inLen, s);
}

int AH_EC_DSAWithDigest::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  return digest_.Update(in, inLen, s);
}

// The DER form is measured first, so a buffer too small (536) consumes no
// random octets and leaves the digest running for the retry.
int AH_EC_DSAWithDigest::SignFinal(unsigned char *signature, unsigned int *signatureLen,
                                   unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signatureLen == nullptr) return VK_ERR_NULL_DATA;
  // The longest DER form: two INTEGERs of L + 1 octets.
  unsigned int content = 2 * (L_ + 1 + (L_ + 1 < 128 ? 2 : 3));
  unsigned int longest = content + (content < 128 ? 2 : 3);
  if (signature == nullptr || maxSignatureLen < longest) return VK_ERR_OUTPUT_LEN;
  unsigned char digest[kMaxDigest];
  unsigned int digestLen = 0, n = 0;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  int status = digest_.Final(digest, &digestLen, kMaxDigest, s);
  if (status == 0) status = signer_.SignUpdate(digest, digestLen, s);
  if (status == 0) status = signer_.SignFinal(rs, &n, 2 * L_, random, s);
  if (status == 0) status = VK_EncodeDERSignature(signature, signatureLen, maxSignatureLen, rs, n / 2);
  VK_Wipe(digest, sizeof digest);
  return status;
}

// Only the DER form verifies: the decoded (r, s) encoded again must give the
// signature octets. A signature that fails this fails before the digest ends.
int AH_EC_DSAWithDigest::VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                                     VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signature == nullptr) return VK_ERR_NULL_DATA;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  if (VK_DecodeDERSignature(rs, L_, signature, signatureLen) != 0) return VK_ERR_SIGNATURE;
  unsigned char again[2 * (kMaxDigest + 32) + 16];
  unsigned int againLen = 0;
  if (signatureLen > sizeof again ||
      VK_EncodeDERSignature(again, &againLen, sizeof again, rs, L_) != 0 || againLen != signatureLen ||
      T_memcmp(again, signature, signatureLen) != 0)
    return VK_ERR_SIGNATURE;
  unsigned char digest[kMaxDigest];
  unsigned int digestLen = 0;
  int status = digest_.Final(digest, &digestLen, kMaxDigest, s);
  if (status == 0) status = signer_.VerifyUpdate(digest, digestLen, s);
  if (status == 0) status = signer_.VerifyFinal(rs, 2 * L_, random, s);
  VK_Wipe(digest, sizeof digest);
  return status;
}

}  // namespace veska
