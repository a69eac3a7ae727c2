#include "handlers/generate.h"

#include <cstdint>

#include "engines/dsa.h"
#include "handlers/redraw.h"

namespace veska {

AHChooseGenerate::AHChooseGenerate(VK_ExtendedError *e, const AlgorithmInfoType *type,
                                   const void *info)
    : AHGenerate(e), choice_(type, info, InitGenerateAlga) {}

int AHChooseGenerate::Init(AlgorithmChooser chooser, SurrenderContext *s) {
  return AlgaChoiceChoose(this, &choice_, Direction::kOnly, nullptr, 0, chooser, s);
}

int AHChooseGenerate::Draw(VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return VK_AlgorithmGenerateRandomBytes(
      random, static_cast<unsigned char *>(choice_.randomBuffer.context), choice_.randomLength, s);
}

// Degenerate draws are bounded too: a method that keeps answering ALG_ERR_RETRY
// ends the call with that (converted) code. The engines copy what they keep of
// the draw, so it is wiped on the way out, without a T_ call: the buffer
// stays allocated and was not cleared here before, so the application's T_
// routines see the same calls as before.
int AHChooseGenerate::DrawAndGenerate(VK_ALGORITHM_OBJ random, SurrenderContext *s, void **result) {
  constexpr int kMaxAttempts = 1000;
  auto *table = choice_.table<AlgaGenerateTable>();
  auto *bytes = static_cast<unsigned char *>(choice_.randomBuffer.context);
  return RedrawWhileDegenerate(
      bytes, choice_.randomLength, kMaxAttempts, [&] { return Draw(random, s); },
      [&] { return table->Generate(choice_.context.context, result, bytes, s); }, VK_WipeUntraced);
}

// A key pair needs two key-info result types (VK_ERR_ALG_OPERATION before
// anything is drawn, otherwise).
int AHChooseGenerate::GenerateKeyResult(VK_ALGORITHM_OBJ random, SurrenderContext *s,
                                        void **result) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (choice_.resultType1.keyInfoType == nullptr || choice_.resultType2.keyInfoType == nullptr)
    return VK_ERR_ALG_OPERATION;
  return DrawAndGenerate(random, s, result);
}

int AHChooseGenerate::GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                                      VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  void *result = nullptr;
  int status = GenerateKeyResult(random, s, &result);
  if (status != 0) return status;
  const KeyInfoType *privateType = choice_.resultType1.keyInfoType;
  const KeyInfoType *publicType = choice_.resultType2.keyInfoType;
  status = VK_KeySetInfo(privateKey, privateType, result);
  void *publicForm = nullptr;
  if (status == 0) status = VK_KeyGetInfo(privateKey, &publicForm, publicType);
  if (status == 0) status = VK_KeySetInfo(publicKey, publicType, publicForm);
  return status;
}

int AHChooseGenerate::GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                                         SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  const AlgorithmInfoType *type = choice_.resultType1.algorithmInfoType;
  if (type == nullptr) return VK_ERR_ALG_OPERATION;
  void *record = nullptr;
  int status = DrawAndGenerate(random, s, &record);
  if (status != 0) return status;
  return VK_AlgorithmSetInfo(result, type, record);
}

// ---- DSA key pairs ------------------------------------------------------------------

int AHDSAGenerate::GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                                   VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  void *result = nullptr;
  int status = GenerateKeyResult(random, s, &result);
  if (status != 0) return status;
  auto *pair = static_cast<DSAKeyPair *>(result);
  status = VK_KeySetInfo(publicKey, choice_.resultType2.keyInfoType, &pair->publicKey);
  if (status == 0)
    status = VK_KeySetInfo(privateKey, choice_.resultType1.keyInfoType, &pair->privateKey);
  return status;
}

int AHDSAGenerate::GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                                      SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (choice_.resultType2.keyInfoType != nullptr ||
      choice_.resultType2.algorithmInfoType != nullptr)
    return VK_ERR_ALG_OPERATION;
  return AHChooseGenerate::GenerateParameters(result, random, s);
}

// ---- Several seeds --------------------------------------------------------------------

int AHMultSeedGenerate::Draw(VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  const auto *list = static_cast<const std::uint32_t *>(choice_.secondContext.context);
  if (list == nullptr || choice_.secondContext.size < sizeof(std::uint32_t))
    return VK_ERR_NOT_SUPPORTED;
  std::uint32_t count = list[0];
  // The list must fit its context and the seeds must fill the buffer exactly.
  if (count == 0 || count > choice_.secondContext.size / sizeof(std::uint32_t) - 1)
    return VK_ERR_NOT_SUPPORTED;
  unsigned long long total = 0;
  for (std::uint32_t i = 1; i <= count; ++i) total += list[i];
  if (total != choice_.randomLength) return VK_ERR_INPUT_FORMAT;
  auto *buffer = static_cast<unsigned char *>(choice_.randomBuffer.context);
  for (std::uint32_t i = 1; i <= count; ++i) {
    int status = VK_AlgorithmGenerateRandomBytes(random, buffer, list[i], s);
    if (status != 0) return status;
    buffer += list[i];
  }
  return 0;
}

}  // namespace veska
