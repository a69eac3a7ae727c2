#include "handlers/dsa.h"

namespace veska {

namespace {
constexpr int kDegenerateDraw = 8;  // engine status: sign again with fresh bytes
constexpr int kMaxAttempts = 1000;
}  // namespace

AHChooseDSA::AHChooseDSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info,
                         AlgaInitRoutine init)
    : AHSignVerify(e), choice_(type, info, init) {
  ResizeContextConstructor(&input_);
  ResizeContextConstructor(&randomBlock_);
}

AHChooseDSA::~AHChooseDSA() {
  ResizeContextDestructor(&input_);
  ResizeContextDestructor(&randomBlock_);
}

int AHChooseDSA::GetBlockLen(unsigned int *len) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(table()->GetBlockLen(choice_.context.context, len));
}

int AHChooseDSA::RandomLength(unsigned int *len) {
  return VK_EngineStatus(table()->GetRandomBlockLen(choice_.context.context, len));
}

// Walks the chooser and sizes the collection buffer (and, for signing, the
// random block) to what the bound method takes.
int AHChooseDSA::Bind(int direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  int status = AlgaChoiceChoose(this, &choice_, direction, key, 0, chooser, s);
  if (status != 0) return status;
  inputLength_ = 0;
  unsigned int capacity = 0, randomLength = 0;
  status = InputCapacity(&capacity);
  if (status == 0 && direction == 1) status = RandomLength(&randomLength);
  if (status == 0) status = ResizeContextMakeNewContext(&input_, capacity);
  if (status == 0 && direction == 1) status = ResizeContextMakeNewContext(&randomBlock_, randomLength);
  if (status != 0) choice_.alga = nullptr;  // not usable: answer 514 until a new Init
  return status;
}

int AHChooseDSA::SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(1, key, chooser, s);
}

int AHChooseDSA::VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(0, key, chooser, s);
}

int AHChooseDSA::SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (inLen > input_.size - inputLength_) return VK_ERR_INPUT_LEN;
  if (in == nullptr && inLen != 0) return VK_ERR_NULL_DATA;
  T_memcpy(static_cast<unsigned char *>(input_.context) + inputLength_, in, inLen);
  inputLength_ += inLen;
  return 0;
}

int AHChooseDSA::VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return AHChooseDSA::SignUpdate(in, inLen, s);
}

int AHChooseDSA::SignFinal(unsigned char *signature, unsigned int *signatureLen, unsigned int maxSignatureLen,
                           VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (signatureLen == nullptr || (signature == nullptr && maxSignatureLen != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  auto *randomBytes = static_cast<unsigned char *>(randomBlock_.context);
  int status = kDegenerateDraw;
  for (int attempt = 0; attempt < kMaxAttempts && status == kDegenerateDraw; ++attempt) {
    int drawn = VK_AlgorithmGenerateRandomBytes(random, randomBytes, randomBlock_.size, s);
    if (drawn != 0) return drawn;
    status = table()->Sign(choice_.context.context, signature, signatureLen, maxSignatureLen,
                           static_cast<const unsigned char *>(input_.context), inputLength_, randomBytes, s);
  }
  VK_Wipe(randomBytes, randomBlock_.size);
  if (status != 0) return VK_EngineStatus(status);
  inputLength_ = 0;
  return 0;
}

int AHChooseDSA::VerifyFinal(const unsigned char *signature, unsigned int signatureLen, VK_ALGORITHM_OBJ,
                             SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  int valid = 0;
  int status = table()->Verify(choice_.context.context, &valid, static_cast<const unsigned char *>(input_.context),
                               inputLength_, signature, signatureLen, s);
  if (status != 0) return VK_EngineStatus(status);
  inputLength_ = 0;
  return valid ? 0 : VK_ERR_SIGNATURE;
}

}  // namespace veska
