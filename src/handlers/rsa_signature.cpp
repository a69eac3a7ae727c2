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
  return digest_.Update(in, inLen, s);
}

int AH_RSASignature::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return digest_.Update(in, inLen, s);
}

int AH_RSASignature::SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                               VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  ScratchAlgorithm scratch;
  unsigned char digest[kMaxDigest], encoding[kMaxDigestInfo];
  unsigned int digestLen = 0, encodingLen = 0;
  void *algorithmId = nullptr;
  int status = digest_.Final(digest, &digestLen, sizeof digest, s);
  if (status == 0) status = digestType_->vtable->AddInfo(digestType_, &scratch.wrap, nullptr);
  if (status == 0) status = digestBERType_->vtable->MakeInfo(digestBERType_, &algorithmId, &scratch.wrap);
  if (status == 0)
    status = VK_EncodeDigestInfo(encoding, &encodingLen, sizeof encoding, static_cast<ITEM *>(algorithmId), digest,
                                 digestLen);
  unsigned int none = 0;
  if (status == 0) status = signer_.EncryptUpdate(nullptr, &none, 0, encoding, encodingLen, random, s);
  if (status == 0) status = signer_.EncryptFinal(signature, signatureLen, maxSignatureLen, random, s);
  VK_Wipe(digest, sizeof digest);
  VK_Wipe(encoding, sizeof encoding);
  return status;
}

// The DigestInfo must fill the recovered block to its end: bytes after it
// would let a forger with a small public exponent hide arithmetic garbage.
int AH_RSASignature::VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                                 SurrenderContext *s) {
  ScratchAlgorithm scratch;
  unsigned char digest[kMaxDigest], block[kMaxBlock];
  unsigned int digestLen = 0, blockLen = 0, none = 0;
  int status = digest_.Final(digest, &digestLen, sizeof digest, s);
  if (status == 0) status = verifier_.DecryptUpdate(nullptr, &none, 0, signature, signatureLen, random, s);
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
  VK_Wipe(digest, sizeof digest);
  VK_Wipe(block, sizeof block);
  return status;
}

}  // namespace veska
