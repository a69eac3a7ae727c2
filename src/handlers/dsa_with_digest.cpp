#include "handlers/dsa_with_digest.h"

namespace veska {

namespace {

constexpr unsigned int SEQ = 0x30, INT = 0x02;
constexpr unsigned int kMaxDigest = 32;
constexpr unsigned int kMaxComponent = 66;  // the longest component a DER signature here carries

int Status(int asn) { return _A_VeskaError(asn); }

}  // namespace

const ASN_TEMPLATE DSA_SIGNATURE_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 1, "r"},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, "s"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

int VK_EncodeDERSignature(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                          const unsigned char *rs, unsigned int componentLen) {
  ITEM r = {const_cast<unsigned char *>(rs), componentLen},
       s = {const_cast<unsigned char *>(rs) + componentLen, componentLen};
  void *values[] = {nullptr, &r, &s};
  return Status(ASN_Encode(DSA_SIGNATURE_TEMPLATE, nullptr, values, out, maxOut, outLen));
}

// The input must be the DER form of the (r, s) it decodes to: long or
// indefinite lengths, leading zero octets and trailing bytes would give one
// signature several encodings, so the decoded pair is encoded again and
// compared.
int VK_DecodeDERSignature(unsigned char *rs, unsigned int componentLen, const unsigned char *in,
                          unsigned int inLen) {
  ITEM r = {nullptr, 0}, s = {nullptr, 0};
  void *values[] = {nullptr, &r, &s};
  int status = Status(ASN_Decode(DSA_SIGNATURE_TEMPLATE, nullptr, in, inLen, nullptr, values));
  if (status != 0) return status;
  if (r.len > componentLen || s.len > componentLen || componentLen > kMaxComponent)
    return VK_ERR_INPUT_FORMAT;
  T_memset(rs, 0, 2 * componentLen);
  T_memcpy(rs + componentLen - r.len, r.data, r.len);
  T_memcpy(rs + 2 * componentLen - s.len, s.data, s.len);
  // Two INTEGERs of a header (2), a sign octet and the component each; the
  // SEQUENCE header takes 3 octets once the content passes 127.
  unsigned char der[2 * (kMaxComponent + 3) + 3];
  unsigned int derLen = 0;
  status = VK_EncodeDERSignature(der, &derLen, sizeof der, rs, componentLen);
  if (status == 0 && (derLen != inLen || T_memcmp(der, in, inLen) != 0))
    status = VK_ERR_INPUT_FORMAT;
  if (status != 0) T_memset(rs, 0, 2 * componentLen);
  return status;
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
  signed_ = false;
  int status = signer_.SignInit(key, chooser, s);
  if (status == 0) status = digest_.Init(nullptr, chooser, s);
  if (status == 0) status = SizeSignature();
  return status;
}

int AH_DSAWithSHA::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  signed_ = false;
  int status = signer_.VerifyInit(key, chooser, s);
  if (status == 0) status = digest_.Init(nullptr, chooser, s);
  if (status == 0) status = SizeSignature();
  return status;
}

int AH_DSAWithSHA::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  if (L_ == 0 || signed_) return VK_ERR_ALG_NOT_INITIALIZED;
  return digest_.Update(in, inLen, s);
}

int AH_DSAWithSHA::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return digest_.Update(in, inLen, s);
}

// r and s stay in the signature buffer until their encoding reaches the caller,
// so a VK_ERR_OUTPUT_LEN is retried with the same signature; the message is
// then finished, and an Update before the retry is out of order
// (VK_ERR_ALG_NOT_INITIALIZED). Any other failure leaves the object answering
// VK_ERR_ALG_NOT_INITIALIZED until the next Init.
int AH_DSAWithSHA::SignFinal(unsigned char *signature, unsigned int *signatureLen,
                             unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random,
                             SurrenderContext *s) {
  if (signatureLen == nullptr || (signature == nullptr && maxSignatureLen != 0))
    return VK_ERR_NULL_DATA;
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  int status = 0;
  if (!signed_) {
    unsigned char digest[kMaxDigest];
    unsigned int digestLen = 0, n = 0;
    status = digest_.Final(digest, &digestLen, 20, s);
    if (status == 0) status = signer_.SignUpdate(digest, digestLen, s);
    if (status == 0) status = signer_.SignFinal(rs, &n, 2 * L_, random, s);
    VK_Wipe(digest, sizeof digest);
    signed_ = status == 0;
  }
  if (status == 0) status = VK_EncodeDERSignature(signature, signatureLen, maxSignatureLen, rs, L_);
  if (status == VK_ERR_OUTPUT_LEN) return status;
  signed_ = false;
  VK_Wipe(rs, 2 * L_);
  if (status != 0) L_ = 0;
  return status;
}

// A signature that does not decode (or is not DER) fails as a bad
// signature, before the digest is finished.
int AH_DSAWithSHA::VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                               VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (L_ == 0) return VK_ERR_ALG_NOT_INITIALIZED;
  auto *rs = static_cast<unsigned char *>(signature_.context);
  if (signature == nullptr || VK_DecodeDERSignature(rs, L_, signature, signatureLen) != 0)
    return VK_ERR_SIGNATURE;
  unsigned char digest[kMaxDigest];
  unsigned int digestLen = 0;
  int status = digest_.Final(digest, &digestLen, 20, s);
  if (status == 0) status = signer_.VerifyUpdate(digest, digestLen, s);
  if (status == 0) status = signer_.VerifyFinal(rs, 2 * L_, random, s);
  VK_Wipe(digest, sizeof digest);
  return status;
}

}  // namespace veska
