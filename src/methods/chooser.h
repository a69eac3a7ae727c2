// The chooser: binds a handler to the first method of the application's list
// that implements its info type in its direction and initialises.
#ifndef VESKA_METHODS_CHOOSER_H
#define VESKA_METHODS_CHOOSER_H

#include "support/memory.h"
#include "core/objects.h"
#include "core/status.h"

namespace veska {

class AlgorithmHandler;
struct AlgaChoice;

// A family's init routine: Query, size the context, install the method's
// destructor, Init. Answers a public code.
using AlgaInitRoutine = int (*)(AlgaChoice *choice, const void *keyInfo, unsigned int extra,
                                const AlgorithmMethod *am, VK_ExtendedError *extErr,
                                SurrenderContext *surrender);

// The direction a handler binds, matched against AlgorithmMethod's
// encryptFlag. Encrypting, signing and building a table are one direction;
// decrypting, verifying and the families that have only one direction
// (digests, random generators, key agreement, generation) the other.
enum class Direction : int {
  kDecrypt = 0,
  kVerify = 0,
  kOnly = 0,
  kEncrypt = 1,
  kSign = 1,
  kBuild = 1,
};

// Embedded in every handler that works through a method. Unbound (alga
// null) until a walk succeeds; every walk starts by unbinding it, so a
// failed re-Init never leaves a method bound to a context it destroyed.
struct AlgaChoice {
  AlgaChoice(const AlgorithmInfoType *type, const void *record, AlgaInitRoutine init)
      : alga(nullptr), method(nullptr), infoType(type), info(record), initAlga(init) {
    ResizeContextConstructor(&context);
  }
  ~AlgaChoice() { ResizeContextDestructor(&context); }
  AlgaChoice(const AlgaChoice &) = delete;
  AlgaChoice &operator=(const AlgaChoice &) = delete;

  bool bound() const { return alga != nullptr; }
  // Drops the bound method: the handler answers VK_ERR_ALG_NOT_INITIALIZED
  // until a walk binds one again. The context stays, for the next method's
  // resize to destroy.
  void Unbind() {
    alga = nullptr;
    method = nullptr;
  }
  // Binds a method whose init routine succeeded on the context.
  void Bind(const AlgorithmMethod *am) {
    alga = am->alga;
    method = am;
  }
  template <typename Table>
  const Table *table() const {
    return static_cast<const Table *>(alga);
  }

  const void *alga;                   // the bound method's table
  const AlgorithmMethod *method;      // the bound method itself
  const AlgorithmInfoType *infoType;  // matched against AlgorithmMethod.infoType
  const void *info;                   // handed to Query and Init
  AlgaInitRoutine initAlga;
  ResizeContext context;  // the engine context
};

// Key agreement: a second engine area and the random bytes Phase1 draws.
struct AlgaChoiceKeyAgree : AlgaChoice {
  AlgaChoiceKeyAgree(const AlgorithmInfoType *type, const void *record, AlgaInitRoutine init);
  ~AlgaChoiceKeyAgree();  // releases the second context, then the random buffer
  ResizeContext secondContext;
  ResizeContext randomBuffer;
  unsigned int randomLength;
};

// Generation: as key agreement, with the result types Query reports.
struct AlgaChoiceGenerate : AlgaChoice {
  AlgaChoiceGenerate(const AlgorithmInfoType *type, const void *record, AlgaInitRoutine init);
  ~AlgaChoiceGenerate();
  VK_ResultType resultType1;  // private key's key-info type, or the parameters' info type
  VK_ResultType resultType2;  // public key's key-info type, or neither
  ResizeContext secondContext;
  ResizeContext randomBuffer;
  unsigned int randomLength;
};

// Whether a method of the chooser implements the choice's info type in the
// direction.
inline bool MethodServes(const AlgorithmMethod *method, const AlgaChoice *choice,
                         Direction direction) {
  return method->infoType == choice->infoType && method->encryptFlag == static_cast<int>(direction);
}

// The first method of the chooser the walk would try (null when none
// serves, or no chooser).
inline const AlgorithmMethod *FirstServing(AlgorithmChooser chooser, const AlgaChoice *choice,
                                           Direction direction) {
  if (chooser == nullptr) return nullptr;
  for (const AlgorithmMethod *const *m = chooser; *m != nullptr; ++m)
    if (MethodServes(*m, choice, direction)) return *m;
  return nullptr;
}

// The failures that end a walk rather than move on to the next method.
inline bool EndsWalk(int status) {
  return status == VK_ERR_MEMORY || status == VK_ERR_CANCELLED || status == VK_ERR_HARDWARE;
}

// Walks the chooser in order and binds the first method of the direction
// whose key form and Init succeed. VK_ERR_MEMORY, VK_ERR_CANCELLED and
// VK_ERR_HARDWARE end the walk; VK_ERR_NO_METHOD when no method matched,
// else the last failure's code.
int AlgaChoiceChoose(AlgorithmHandler *handler, AlgaChoice *choice, Direction direction,
                     VK_KEY_OBJ key, unsigned int extra, AlgorithmChooser chooser,
                     SurrenderContext *surrender);

// Init routines, one per method family.
int InitEncryptDecryptAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                           VK_ExtendedError *, SurrenderContext *);
int InitBlockCryptorAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                         VK_ExtendedError *, SurrenderContext *);
int InitFeedbackAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                     VK_ExtendedError *, SurrenderContext *);
int InitDigestAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                   VK_ExtendedError *, SurrenderContext *);
int InitRandomAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                   VK_ExtendedError *, SurrenderContext *);
int InitBuildTableAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                       VK_ExtendedError *, SurrenderContext *);
// The choice must be an AlgaChoiceKeyAgree.
int InitKeyAgreeAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                     VK_ExtendedError *, SurrenderContext *);
// The choice must be an AlgaChoiceGenerate.
int InitGenerateAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                     VK_ExtendedError *, SurrenderContext *);
int InitDSAAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *);
// The EC-DSA tables take only (ctx, keyInfo, info[, surrender]) in Query and
// Init; the table's Query and Init slots are called with that shape.
int InitEC_DSAAlga(AlgaChoice *, const void *, unsigned int, const AlgorithmMethod *,
                   VK_ExtendedError *, SurrenderContext *);

// Converts an engine status: 0 stays 0, anything else through ConvertAlgaeError.
// Inline: every forwarded operation ends in it.
inline int VK_EngineStatus(int engineStatus) {
  return engineStatus == 0 ? 0 : ConvertAlgaeError(static_cast<unsigned int>(engineStatus));
}

// Codec status to engine code, for adapters that run the codec. Total; never
// fails.
int _A_AlgaError(int status);

}  // namespace veska

#endif
