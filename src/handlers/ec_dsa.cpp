#include "handlers/ec_dsa.h"

#include "handlers/dsa_with_digest.h"

namespace veska {

namespace {
constexpr int kMaxAttempts = 64;  // then the draw is taken as broken
constexpr unsigned int kMaxDigest = 32;
}  // namespace

AH_EC_DSA::AH_EC_DSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info)
    : AHRawSignerOver(e, type, info, InitEC_DSAAlga, kMaxAttempts) {}

int AH_EC_DSA::GetBlockLen(int selector, unsigned int *len) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(table()->GetBlockLen(choice_.context.context, selector, len));
}

int AH_EC_DSA::SignatureLength(unsigned int *len) {
  int status = GetBlockLen(1, len);
  if (status == 0) *len *= 2;  // an order of a few hundred bits: no wrap
  return status;
}

// The binding before a null length or a null output with room.
int AH_EC_DSA::SignFinalEntry(const unsigned char *signature, const unsigned int *signatureLen,
                              unsigned int maxSignatureLen) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signatureLen == nullptr || (signature == nullptr && maxSignatureLen != 0))
    return VK_ERR_NULL_DATA;
  return 0;
}

int AH_EC_DSA::VerifyFinalEntry(const unsigned char *signature) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signature == nullptr) return VK_ERR_NULL_DATA;
  return 0;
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
  unsigned int L = 0, bits = 0;
  int status = signer_.GetBlockLen(1, &L);
  if (status == 0) status = signer_.GetBlockLen(2, &bits);
  if (status != 0) return status;
  // r and s lie below an order of b bits: each INTEGER holds at most
  // floor(b/8) + 1 octets (a leading zero only when b is a multiple of 8).
  const unsigned int content = 2 * (bits / 8 + 1 + (bits / 8 + 1 < 128 ? 2 : 3));
  longest_ = content + (content < 128 ? 2 : 3);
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

int AH_EC_DSAWithDigest::SignUpdate(const unsigned char *in, unsigned int inLen,
                                    SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  return digest_.Update(in, inLen, s);
}

int AH_EC_DSAWithDigest::VerifyUpdate(const unsigned char *in, unsigned int inLen,
                                      SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  return digest_.Update(in, inLen, s);
}

// The DER form is measured first, so a buffer too small (VK_ERR_OUTPUT_LEN)
// consumes no random octets and leaves the digest running for the retry.
int AH_EC_DSAWithDigest::SignFinal(unsigned char *signature, unsigned int *signatureLen,
                                   unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random,
                                   SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  if (signatureLen == nullptr) return VK_ERR_NULL_DATA;
  if (signature == nullptr || maxSignatureLen < longest_) return VK_ERR_OUTPUT_LEN;
  unsigned char digest[kMaxDigest];
  unsigned int digestLen = 0, n = 0;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  int status = digest_.Final(digest, &digestLen, kMaxDigest, s);
  if (status == 0) status = signer_.SignUpdate(digest, digestLen, s);
  if (status == 0) status = signer_.SignFinal(rs, &n, 2 * L_, random, s);
  if (status == 0)
    status = VK_EncodeDERSignature(signature, signatureLen, maxSignatureLen, rs, n / 2);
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
      VK_EncodeDERSignature(again, &againLen, sizeof again, rs, L_) != 0 ||
      againLen != signatureLen || T_memcmp(again, signature, signatureLen) != 0)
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
