#include "handlers/raw_signer.h"

#include "handlers/redraw.h"

namespace veska {

AHRawSigner::AHRawSigner(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info,
                         AlgaInitRoutine init, int maxAttempts)
    : AHSignVerify(e), choice_(type, info, init), maxAttempts_(maxAttempts) {
  ResizeContextConstructor(&input_);
  ResizeContextConstructor(&randomBlock_);
}

AHRawSigner::~AHRawSigner() {
  ResizeContextDestructor(&input_);
  ResizeContextDestructor(&randomBlock_);
}

// Walks the chooser and sizes the collection buffer (and, for signing, the
// random block) to what the bound method takes; a buffer kept at its size is
// cleared of the last hash and draw.
int AHRawSigner::Bind(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser,
                      SurrenderContext *s) {
  int status = AlgaChoiceChoose(this, &choice_, direction, key, 0, chooser, s);
  if (status != 0) return status;
  inputLength_ = 0;
  unsigned int capacity = 0, randomLength = 0;
  status = InputCapacity(&capacity);
  if (status == 0 && direction == Direction::kSign) status = RandomLength(&randomLength);
  if (status == 0) {
    VK_Wipe(input_.context, input_.size);
    status = ResizeContextMakeNewContext(&input_, capacity);
  }
  if (status == 0 && direction == Direction::kSign) {
    VK_Wipe(randomBlock_.context, randomBlock_.size);
    status = ResizeContextMakeNewContext(&randomBlock_, randomLength);
  }
  if (status != 0) choice_.Unbind();  // not usable until a new Init
  return status;
}

int AHRawSigner::SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(Direction::kSign, key, chooser, s);
}

int AHRawSigner::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(Direction::kVerify, key, chooser, s);
}

int AHRawSigner::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (inLen > input_.size - inputLength_) return VK_ERR_INPUT_LEN;
  if (in == nullptr && inLen != 0) return VK_ERR_NULL_DATA;
  T_memcpy(static_cast<unsigned char *>(input_.context) + inputLength_, in, inLen);
  inputLength_ += inLen;
  return 0;
}

int AHRawSigner::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return AHRawSigner::SignUpdate(in, inLen, s);
}

// The draw is cleared whatever the outcome. A failure keeps the hash and
// the binding: a signing engine keeps nothing of a failed call (no
// pre-sign outlives it), so the same call again draws afresh and signs the
// same hash, and a verifier goes on to the next signature.
int AHRawSigner::SignFinal(unsigned char *signature, unsigned int *signatureLen,
                           unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random,
                           SurrenderContext *s) {
  int status = SignFinalEntry(signature, signatureLen, maxSignatureLen);
  unsigned int needed = 0;
  if (status == 0) status = SignatureLength(&needed);
  if (status != 0) return status;
  if (maxSignatureLen < needed) {
    *signatureLen = needed;
    return VK_ERR_OUTPUT_LEN;
  }
  auto *randomBytes = static_cast<unsigned char *>(randomBlock_.context);
  const unsigned int length = randomBlock_.size;
  status = RedrawWhileDegenerate(
      randomBytes, length, maxAttempts_,
      [&] { return VK_AlgorithmGenerateRandomBytes(random, randomBytes, length, s); },
      [&] { return MethodSign(signature, signatureLen, maxSignatureLen, randomBytes, s); });
  if (status != 0) return status;
  inputLength_ = 0;
  return 0;
}

int AHRawSigner::VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                             VK_ALGORITHM_OBJ, SurrenderContext *s) {
  int status = VerifyFinalEntry(signature);
  if (status != 0) return status;
  int valid = 0;
  status = MethodVerify(&valid, signature, signatureLen, s);
  if (status != 0) return VK_EngineStatus(status);
  inputLength_ = 0;
  return valid ? 0 : VK_ERR_SIGNATURE;
}

}  // namespace veska
