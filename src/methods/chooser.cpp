/*
 * Binds a choice to a working method and holds the init routine of each method family.
 * AlgaChoiceChoose walks the application's null-terminated list, fetches the key in the form a
 * candidate asks for and calls the choice's initAlga. That routine casts the method's table to its
 * family's type and hands the Query and Init slots to InitMethod as lambdas. The choice carries
 * the shared state: its info record goes to both slots, and its context is sized from Query's
 * answer before Init fills it. The method is bound only after the whole sequence returns 0.
 */
#include "methods/chooser.h"

#include "asn1/asn1.h"
#include "core/handler.h"
#include "core/status.h"
#include "engines/status.h"

namespace veska {

// Both extra areas are constructed here so that a later resize, or the destructor when no walk
// ever ran, finds them set up. randomLength stays 0 until a Query reports a length.
AlgaChoiceKeyAgree::AlgaChoiceKeyAgree(const AlgorithmInfoType *type, const void *record,
                                       AlgaInitRoutine init)
    : AlgaChoice(type, record, init), randomLength(0) {
  ResizeContextConstructor(&secondContext);
  ResizeContextConstructor(&randomBuffer);
}

// A derived destructor body runs before the base destructor, so these two areas are released
// before the engine context that AlgaChoice owns.
AlgaChoiceKeyAgree::~AlgaChoiceKeyAgree() {
  ResizeContextDestructor(&secondContext);
  ResizeContextDestructor(&randomBuffer);
}

// The result types are value-initialised because only a method's Query writes them; they mean
// something only while a method is bound.
AlgaChoiceGenerate::AlgaChoiceGenerate(const AlgorithmInfoType *type, const void *record,
                                       AlgaInitRoutine init)
    : AlgaChoice(type, record, init), resultType1{}, resultType2{}, randomLength(0) {
  ResizeContextConstructor(&secondContext);
  ResizeContextConstructor(&randomBuffer);
}

AlgaChoiceGenerate::~AlgaChoiceGenerate() {
  ResizeContextDestructor(&secondContext);
  ResizeContextDestructor(&randomBuffer);
}

namespace {

// Installs the method's context destructor. A method without one gets none:
// the resize already dropped the one an earlier method had installed.
int InstallDestructor(ResizeContext *rc, VK_SET_CONTEXT_DESTRUCTOR set) {
  // Cleared first, so that with a null setter the old pointer cannot outlive the context it
  // belonged to.
  rc->destructor = nullptr;
  // A null setter counts as success. Otherwise the setter receives the whole ResizeContext, not
  // just the engine memory, and its engine status is converted.
  return set == nullptr ? 0 : VK_EngineStatus(set(rc));
}

// The shape every init routine shares: Query for the context size, resize the
// context (which runs the earlier method's destructor), install this
// method's destructor, Init. extraResize sizes any further areas.
template <typename Query, typename Init, typename ExtraResize>
int InitMethod(ResizeContext *rc, Query query, VK_SET_CONTEXT_DESTRUCTOR setDestructor, Init init,
               ExtraResize extraResize) {
  unsigned int size = 0;
  // Each step below runs only while status is 0, so the first failure skips the rest and is
  // returned as a public code.
  int status = VK_EngineStatus(query(&size));
  if (status == 0) status = ResizeContextMakeNewContext(rc, size);
  // Runs after Query, which reports the further sizes, and before Init, which may be handed one of
  // those areas.
  if (status == 0) status = extraResize();
  // Installed before Init, so the destructor is already in place on a context whose Init then
  // fails.
  if (status == 0) status = InstallDestructor(rc, setDestructor);
  // rc->context is read only now because the resize above may have replaced the memory.
  if (status == 0) status = VK_EngineStatus(init(rc->context));
  return status;
}

// Serves families with a single engine area: the lambda stands in for the extra resize and reports
// success.
template <typename Query, typename Init>
int InitMethod(ResizeContext *rc, Query query, VK_SET_CONTEXT_DESTRUCTOR setDestructor, Init init) {
  return InitMethod(rc, query, setDestructor, init, [] { return 0; });
}

// Whole-cipher, block-cipher and feedback tables share Query and Init.
template <typename Table>
int InitCipherFamily(AlgaChoice *choice, const void *keyInfo, unsigned int extra,
                     const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *s,
                     VK_SET_CONTEXT_DESTRUCTOR setDestructor) {
  // am->alga is untyped, so the cast relies on the method's info type belonging to this family.
  // Query sees the key as well as the info, which lets a table refuse a key before memory is
  // resized, as RC4Query does.
  auto *t = static_cast<const Table *>(am->alga);
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) { return t->Query(size, keyInfo, choice->info, am, extErr); },
      setDestructor,
      [&](void *ctx) { return t->Init(ctx, keyInfo, choice->info, extra, am, extErr, s); });
}

// Key agreement and generation size two more areas after the context.
template <typename Choice>
int ResizeSecondAndRandom(Choice *choice, unsigned int secondSize) {
  // The random buffer is sized only if the second area succeeded. Its length comes from the
  // choice, where the method's Query has just stored it.
  int status = ResizeContextMakeNewContext(&choice->secondContext, secondSize);
  return status != 0 ? status
                     : ResizeContextMakeNewContext(&choice->randomBuffer, choice->randomLength);
}

}  // namespace

int AlgaChoiceChoose(AlgorithmHandler *handler, AlgaChoice *choice, Direction direction,
                     VK_KEY_OBJ key, unsigned int extra, AlgorithmChooser chooser,
                     SurrenderContext *surrender) {
  // Done before the null check, so a call without a chooser also leaves the handler unbound.
  choice->Unbind();
  if (chooser == nullptr) return VK_ERR_NO_METHOD;
  // This value survives only if no method serves. If two methods serve and both fail without
  // ending the walk, the second one's code is returned.
  int result = VK_ERR_NO_METHOD;
  for (const AlgorithmMethod *const *m = chooser; *m != nullptr; ++m) {
    const AlgorithmMethod *method = *m;
    if (!MethodServes(method, choice, direction)) continue;
    // Stays null for a method that names no key-info type; the init routine then receives null and
    // key is not consulted.
    void *keyInfo = nullptr;
    if (method->keyInfoType != nullptr) {
      int status = VK_KeyGetInfo(key, &keyInfo, method->keyInfoType);
      if (status != 0) {
        // Out of memory, cancellation and hardware failure end the walk here; other key failures
        // only rule out this method, since the next may want another key form.
        if (EndsWalk(status)) return status;
        result = status;
        continue;
      }
    }
    int status =
        choice->initAlga(choice, keyInfo, extra, method, handler->extendedError(), surrender);
    if (status == 0) {
      // Reached only after Init succeeded, so a bound choice has an initialised context behind it.
      choice->Bind(method);
      return 0;
    }
    if (EndsWalk(status)) return status;
    result = status;
  }
  return result;
}

// extra reaches the table's Init unchanged; the CBC tables take it as their holdMode.
int InitEncryptDecryptAlga(AlgaChoice *choice, const void *keyInfo, unsigned int extra,
                           const AlgorithmMethod *am, VK_ExtendedError *extErr,
                           SurrenderContext *s) {
  // The EC encryption tables share this table's first seven slots.
  auto *t = static_cast<const AlgaEncryptDecryptTable *>(am->alga);
  return InitCipherFamily<AlgaEncryptDecryptTable>(choice, keyInfo, extra, am, extErr, s,
                                                   t->SetContextDestructor);
}

int InitBlockCryptorAlga(AlgaChoice *choice, const void *keyInfo, unsigned int extra,
                         const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *t = static_cast<const AlgaBlockCipherTable *>(am->alga);
  return InitCipherFamily<AlgaBlockCipherTable>(choice, keyInfo, extra, am, extErr, s,
                                                t->SetContextDestructor);
}

int InitFeedbackAlga(AlgaChoice *choice, const void *keyInfo, unsigned int extra,
                     const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *t = static_cast<const AlgaFeedbackTable *>(am->alga);
  return InitCipherFamily<AlgaFeedbackTable>(choice, keyInfo, extra, am, extErr, s,
                                             t->SetContextDestructor);
}

// Digests use neither key nor extra. The null setter makes InstallDestructor leave the context
// without a destructor.
int InitDigestAlga(AlgaChoice *choice, const void *, unsigned int, const AlgorithmMethod *am,
                   VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *t = static_cast<const AlgaDigestTable *>(am->alga);
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) { return t->Query(size, choice->info, am, extErr); }, nullptr,
      [&](void *ctx) { return t->Init(ctx, choice->info, am, extErr, s); });
}

int InitRandomAlga(AlgaChoice *choice, const void *, unsigned int, const AlgorithmMethod *am,
                   VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *t = static_cast<const AlgaRandomTable *>(am->alga);
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) { return t->Query(size, choice->info, am, extErr); },
      t->SetContextDestructor,
      [&](void *ctx) { return t->Init(ctx, choice->info, am, extErr, s); });
}

int InitBuildTableAlga(AlgaChoice *choice, const void *, unsigned int, const AlgorithmMethod *am,
                       VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *t = static_cast<const AlgaBuildTableTable *>(am->alga);
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) { return t->Query(size, choice->info, am, extErr); },
      t->SetContextDestructor,
      [&](void *ctx) { return t->Init(ctx, choice->info, am, extErr, s); });
}

int InitKeyAgreeAlga(AlgaChoice *base, const void *keyInfo, unsigned int, const AlgorithmMethod *am,
                     VK_ExtendedError *extErr, SurrenderContext *s) {
  // The downcast is unchecked; it holds because the choice was built as an AlgaChoiceKeyAgree
  // together with this routine.
  auto *choice = static_cast<AlgaChoiceKeyAgree *>(base);
  auto *t = static_cast<const AlgaKeyAgreeTable *>(am->alga);
  // Needed only between Query and the resize, so it is a local, while randomLength stays on the
  // choice for later use.
  unsigned int secondSize = 0;
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) {
        return t->Query(size, &secondSize, &choice->randomLength, keyInfo, choice->info, am,
                        extErr);
      },
      t->SetContextDestructor,
      [&](void *ctx) {
        // secondContext.context is read when the lambda runs, after extraResize has sized that
        // area, not when the lambda is created.
        return t->Init(ctx, choice->secondContext.context, keyInfo, choice->info, am, extErr, s);
      },
      [&] { return ResizeSecondAndRandom(choice, secondSize); });
}

int InitGenerateAlga(AlgaChoice *base, const void *, unsigned int, const AlgorithmMethod *am,
                     VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *choice = static_cast<AlgaChoiceGenerate *>(base);
  auto *t = static_cast<const AlgaGenerateTable *>(am->alga);
  unsigned int secondSize = 0;
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) {
        // One Query call reports three sizes and both result types, writing the last three values
        // straight into the choice.
        return t->Query(size, &secondSize, &choice->randomLength, &choice->resultType1,
                        &choice->resultType2, choice->info, am, extErr);
      },
      t->SetContextDestructor,
      [&](void *ctx) {
        return t->Init(ctx, choice->secondContext.context, choice->info, am, extErr, s);
      },
      [&] { return ResizeSecondAndRandom(choice, secondSize); });
}

int InitDSAAlga(AlgaChoice *choice, const void *keyInfo, unsigned int, const AlgorithmMethod *am,
                VK_ExtendedError *extErr, SurrenderContext *s) {
  auto *t = static_cast<const AlgaSignVerifyTable *>(am->alga);
  return InitMethod(
      &choice->context,
      [&](unsigned int *size) { return t->Query(size, keyInfo, choice->info, am, extErr); },
      t->SetContextDestructor,
      [&](void *ctx) { return t->Init(ctx, keyInfo, choice->info, am, extErr, s); });
}

// These slots take neither the method nor the extended error, so failures are reported through the
// status alone.
int InitEC_DSAAlga(AlgaChoice *choice, const void *keyInfo, unsigned int, const AlgorithmMethod *am,
                   VK_ExtendedError *, SurrenderContext *s) {
  auto *t = static_cast<const AlgaECDSATable *>(am->alga);
  return InitMethod(
      &choice->context, [&](unsigned int *size) { return t->Query(size, keyInfo, choice->info); },
      t->SetContextDestructor, [&](void *ctx) { return t->Init(ctx, keyInfo, choice->info, s); });
}

// Zero and any status not listed pass through unchanged, so an adapter can apply this to a success
// or to a code that is already an engine code.
int _A_AlgaError(int status) {
  switch (status) {
    case ASN_E_TRUNCATED:
      return ALG_ERR_LEN;
    case ASN_E_MALFORMED:
      return ALG_ERR_DATA;
    case ASN_E_OUTPUT_LEN:
      return ALG_ERR_OUTPUT_LEN;
    case ASN_E_MEMORY:
      return ALG_ERR_MEMORY;
    case ASN_E_BAD_ARG:
      return ALG_ERR_FAILURE;
    default:
      return status;
  }
}

}  // namespace veska
