/*
 * Generates a device key record with a method picked by the chooser and sets it on the caller's
 * key object. Init hands the choice to AlgaChoiceChoose; InitSymmetricKeyGenerateAlga, registered
 * in the AlgaChoice constructor, then sizes and prepares the method's context and random buffer.
 * Generate fills that buffer, runs the bound method on it and stores the resulting record, so it
 * needs a successful Init first.
 */
#include "handlers/symkeygen.h"

#include "handlers/redraw.h"

namespace veska {

namespace {
constexpr int kMaxAttempts = 1000;
}  // namespace

AlgaChoiceSymKeyGen::AlgaChoiceSymKeyGen(const AlgorithmInfoType *type, const void *record)
    : AlgaChoice(type, record, InitSymmetricKeyGenerateAlga), randomLength(0) {
  // Constructed here because the destructor releases the buffer even if no method was ever bound.
  ResizeContextConstructor(&randomBuffer);
}

AlgaChoiceSymKeyGen::~AlgaChoiceSymKeyGen() { ResizeContextDestructor(&randomBuffer); }

// Each step runs only while status is 0, so the first failure is what the caller gets. Query must
// come first: it supplies both the context size and the random length.
int InitSymmetricKeyGenerateAlga(AlgaChoice *base, const void *, unsigned int,
                                 const AlgorithmMethod *am, VK_ExtendedError *extErr,
                                 SurrenderContext *s) {
  // This downcast holds because only AlgaChoiceSymKeyGen passes this function to its base.
  auto *choice = static_cast<AlgaChoiceSymKeyGen *>(base);
  auto *t = static_cast<const AlgaSymKeyGenTable *>(am->alga);
  unsigned int size = 0;
  int status = VK_EngineStatus(t->Query(&size, &choice->randomLength, choice->info, am, extErr));
  if (status == 0) status = ResizeContextMakeNewContext(&choice->context, size);
  if (status == 0)
    status = ResizeContextMakeNewContext(&choice->randomBuffer, choice->randomLength);
  // The optional destructor is attached before Init runs, so it is already in place if Init fails
  // partway.
  if (status == 0 && t->SetContextDestructor != nullptr)
    status = VK_EngineStatus(t->SetContextDestructor(&choice->context));
  if (status == 0)
    status = VK_EngineStatus(t->Init(choice->context.context, choice->info, am, extErr, s));
  return status;
}

AHChooseSymKeyGen::AHChooseSymKeyGen(VK_ExtendedError *e, const AlgorithmInfoType *type,
                                     const void *info)
    : AHSymmetricKeyGen(e), choice_(type, info) {}

int AHChooseSymKeyGen::Init(AlgorithmChooser chooser, SurrenderContext *s) {
  return AlgaChoiceChoose(this, &choice_, Direction::kOnly, nullptr, 0, chooser, s);
}

int AHChooseSymKeyGen::Generate(VK_KEY_OBJ key, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  auto *t = choice_.table<AlgaSymKeyGenTable>();
  auto *bytes = static_cast<unsigned char *>(choice_.randomBuffer.context);
  void *record = nullptr;
  const unsigned int length = choice_.randomLength;
  // Both callbacks share one buffer: the first fills it with random bytes, the second derives the
  // record from it, so a redraw overwrites the previous bytes.
  int status = RedrawWhileDegenerate(
      bytes, length, kMaxAttempts,
      [&] { return VK_AlgorithmGenerateRandomBytes(random, bytes, length, s); },
      [&] { return t->Generate(choice_.context.context, &record, bytes, s); });
  if (status != 0) return status;
  return VK_SetKeyInfo(key, KI_ExtendedToken, record);
}

}  // namespace veska
