#include "handlers/rsa_signature.h"

#include "core/info_type.h"

namespace veska {

namespace {

constexpr unsigned int kMaxDigest = 20, kMaxDigestInfo = 64, kMaxBlock = 256;

// An algorithm object of the call's own, for the digest's plain and
// encoded info.
struct ScratchAlgorithm {
  ScratchAlgorithm() {
    VK_AlgorithmConstructor(&wrap.algorithm);
    wrap.typeTag = &ALGORITHM_TYPE_TAG;
    wrap.self = &wrap;
  }
  ~ScratchAlgorithm() {
    wrap.self = nullptr;
    VK_AlgorithmDestructor(&wrap.algorithm);
  }
  AlgorithmWrap wrap;
};

// The DER DigestInfo of the digest under the digest's plain identifier.
int EncodeDigestInfo(const AlgorithmInfoType *digestType, const AlgorithmInfoType *digestBERType,
                     const unsigned char *digest, unsigned int digestLen, unsigned char *out,
                     unsigned int *outLen) {
  ScratchAlgorithm scratch;
  void *algorithmId = nullptr;
  int status = digestType->vtable->AddInfo(digestType, &scratch.wrap, nullptr);
  if (status == 0)
    status = digestBERType->vtable->MakeInfo(digestBERType, &algorithmId, &scratch.wrap);
  if (status == 0)
    status = VK_EncodeDigestInfo(out, outLen, kMaxDigestInfo, static_cast<ITEM *>(algorithmId),
                                 digest, digestLen);
  return status;
}

}  // namespace

AH_RSASignature::AH_RSASignature(VK_ExtendedError *e, const AlgorithmInfoType *digestType,
                                 const AlgorithmInfoType *digestBERType)
    : AHSignVerify(e),
      digest_(e, digestType, nullptr),
      verifier_(e, &AIT_RSAPublic, &RSA_PKCS_PUBLIC_CODEC),
      signer_(e, &AIT_RSAPrivate, &RSA_PKCS_PRIVATE_CODEC),
      digestType_(digestType),
      digestBERType_(digestBERType) {
  verifier_.UseSignatureDecryptFinal();
}

int AH_RSASignature::SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  int status = digest_.Init(nullptr, chooser, s);
  return status != 0 ? status : signer_.EncryptInit(key, chooser, s);
}

int AH_RSASignature::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  int status = digest_.Init(nullptr, chooser, s);
  return status != 0 ? status : verifier_.DecryptInit(key, chooser, s);
}

int AH_RSASignature::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  if (!signer_.Bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return digest_.Update(in, inLen, s);
}

int AH_RSASignature::VerifyUpdate(const unsigned char *in, unsigned int inLen,
                                  SurrenderContext *s) {
  return digest_.Update(in, inLen, s);
}

// The room is checked before the digest is finished, so a VK_ERR_OUTPUT_LEN
// leaves the message for the retry; any later failure leaves the object
// answering VK_ERR_ALG_NOT_INITIALIZED until the next Init.
int AH_RSASignature::SignFinal(unsigned char *signature, unsigned int *signatureLen,
                               unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random,
                               SurrenderContext *s) {
  if (signatureLen == nullptr || (signature == nullptr && maxSignatureLen != 0))
    return VK_ERR_NULL_DATA;
  if (!signer_.Bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (maxSignatureLen < signer_.blockLen()) {
    *signatureLen = signer_.blockLen();
    return VK_ERR_OUTPUT_LEN;
  }
  unsigned char digest[kMaxDigest], encoding[kMaxDigestInfo];
  unsigned int digestLen = 0, encodingLen = 0;
  int status = digest_.Final(digest, &digestLen, sizeof digest, s);
  if (status == 0)
    status =
        EncodeDigestInfo(digestType_, digestBERType_, digest, digestLen, encoding, &encodingLen);
  unsigned int none = 0;
  if (status == 0)
    status = signer_.EncryptUpdate(nullptr, &none, 0, encoding, encodingLen, random, s);
  if (status == 0)
    status = signer_.EncryptFinal(signature, signatureLen, maxSignatureLen, random, s);
  if (status != 0) signer_.Unbind();
  VK_Wipe(digest, sizeof digest);
  VK_Wipe(encoding, sizeof encoding);
  return status;
}

// The DigestInfo must fill the recovered block to its end: bytes after it
// would let a forger with a small public exponent hide arithmetic garbage.
// A block that decodes and matches must still be the DER encoding itself:
// one digest has one signature block, whatever lengths BER would allow.
int AH_RSASignature::VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                                 VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  ScratchAlgorithm scratch;
  unsigned char digest[kMaxDigest], block[kMaxBlock];
  unsigned int digestLen = 0, blockLen = 0, none = 0;
  int status = digest_.Final(digest, &digestLen, sizeof digest, s);
  if (status == 0)
    status = verifier_.DecryptUpdate(nullptr, &none, 0, signature, signatureLen, random, s);
  if (status == 0) {
    status = verifier_.DecryptFinal(block, &blockLen, sizeof block, random, s);
    if (status == VK_ERR_OUTPUT_LEN) status = VK_ERR_INPUT_FORMAT;
  }
  ITEM algorithmId = {nullptr, 0}, decoded = {nullptr, 0};
  if (status == 0) status = VK_DecodeDigestInfo(&algorithmId, &decoded, block, blockLen);
  if (status == 0 && decoded.data + decoded.len != block + blockLen) status = VK_ERR_SIGNATURE;
  if (status == 0) {
    status = VK_ERR_SIGNATURE;
    if (decoded.len == digestLen && T_memcmp(decoded.data, digest, digestLen) == 0) {
      status = digestBERType_->vtable->AddInfo(digestBERType_, &scratch.wrap, &algorithmId);
      if (status == VK_ERR_WRONG_ALG_INFO) status = VK_ERR_SIGNATURE;
    }
  }
  if (status == 0) {
    unsigned char expected[kMaxDigestInfo];
    unsigned int expectedLen = 0;
    status =
        EncodeDigestInfo(digestType_, digestBERType_, digest, digestLen, expected, &expectedLen);
    if (status == 0 && (expectedLen != blockLen || T_memcmp(expected, block, blockLen) != 0))
      status = VK_ERR_SIGNATURE;
  }
  VK_Wipe(digest, sizeof digest);
  VK_Wipe(block, sizeof block);
  return status;
}

}  // namespace veska
