#include "handlers/dsa_with_digest.h"

namespace veska {

namespace {

constexpr unsigned int SEQ = 0x30, INT = 0x02;
constexpr unsigned int kMaxDigest = 32;

int Status(int asn) { return _A_VeskaError(asn); }

}  // namespace

const ASN_TEMPLATE DSA_SIGNATURE_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 1, "r"},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, "s"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

int VK_EncodeDERSignature(unsigned char *out, unsigned int *outLen, unsigned int maxOut, const unsigned char *rs,
                          unsigned int componentLen) {
  ITEM r = {const_cast<unsigned char *>(rs), componentLen}, s = {const_cast<unsigned char *>(rs) + componentLen,
                                                                  componentLen};
  void *values[] = {nullptr, &r, &s};
  return Status(ASN_Encode(DSA_SIGNATURE_TEMPLATE, nullptr, values, out, maxOut, outLen));
}

int VK_DecodeDERSignature(unsigned char *rs, unsigned int componentLen, const unsigned char *in, unsigned int inLen) {
  ITEM r = {nullptr, 0}, s = {nullptr, 0};
  void *values[] = {nullptr, &r, &s};
  int status = Status(ASN_Decode(DSA_SIGNATURE_TEMPLATE, nullptr, in, inLen, nullptr, values));
  if (status != 0) return status;
  if (r.len > componentLen || s.len > componentLen) return VK_ERR_INPUT_FORMAT;
  T_memset(rs, 0, 2 * componentLen);
  T_memcpy(rs + componentLen - r.len, r.data, r.len);
  T_memcpy(rs + 2 * componentLen - s.len, s.data, s.len);
  return 0;
}

AH_DSAWithSHA::AH_DSAWithSHA(VK_ExtendedError *e, const AlgorithmInfoType *, const void *)
    : AHSignVerify(e), digest_(e, &AIT_SHA1, nullptr), signer_(e, &AIT_DSA, nullptr) {
  ResizeContextConstructor(&signature_);
}

AH_DSAWithSHA::~AH_DSAWithSHA() { ResizeContextDestructor(&signature_); }

// L from the raw handler's block length; the buffer holds r and s.
int AH_DSAWithSHA::SizeSignature() {
  int status = signer_.GetBlockLen(&L_);
  if (status != 0) return status;
  VK_Wipe(signature_.context, signature_.size);
  status = ResizeContextMakeNewContext(&signature_, 2 * L_);
  if (status != 0) L_ = 0;
  return status;
}

int AH_DSAWithSHA::SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  int status = signer_.SignInit(key, chooser, s);
  if (status == 0) status = digest_.Init(nullptr, chooser, s);
  if (status == 0) status = SizeSignature();
  return status;
}

int AH_DSAWithSHA::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  int status = signer_.VerifyInit(key, chooser, s);
  if (status == 0) status = digest_.Init(nullptr, chooser, s);
  if (status == 0) status = SizeSignature();
  return status;
}

int AH_DSAWithSHA::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return digest_.Update(in, inLen, s);
}

int AH_DSAWithSHA::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return digest_.Update(in, inLen, s);
}

int AH_DSAWithSHA::SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                             VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  unsigned char digest[kMaxDigest];
  unsigned int digestLen = 0, n = 0;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  int status = digest_.Final(digest, &digestLen, 20, s);
  if (status == 0) status = signer_.SignUpdate(digest, digestLen, s);
  if (status == 0) status = signer_.SignFinal(rs, &n, 2 * L_, random, s);
  if (status == 0) status = VK_EncodeDERSignature(signature, signatureLen, maxSignatureLen, rs, L_);
  VK_Wipe(digest, sizeof digest);
  return status;
}

// A signature that does not decode fails as a bad signature, before the
// digest is finished.
int AH_DSAWithSHA::VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                               SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  if (signature == nullptr || VK_DecodeDERSignature(rs, L_, signature, signatureLen) != 0) return VK_ERR_SIGNATURE;
  unsigned char digest[kMaxDigest];
  unsigned int digestLen = 0;
  int status = digest_.Final(digest, &digestLen, 20, s);
  if (status == 0) status = signer_.VerifyUpdate(digest, digestLen, s);
  if (status == 0) status = signer_.VerifyFinal(rs, 2 * L_, random, s);
  VK_Wipe(digest, sizeof digest);
  return status;
}

}  // namespace veska
