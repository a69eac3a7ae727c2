/*
 * Runs ciphers, digests, random generators, key agreement and table building through an algorithm
 * method chosen at Init. Each handler keeps its choice_, which holds the method, its function
 * table and the engine context between calls. Init hands that choice to a choosing helper; the
 * later calls first require it to be bound, then go through the table and turn the engine's result
 * into a handler status with VK_EngineStatus. Key agreement also remembers whether a random draw
 * is being kept for a retry.
 */
#include "handlers/choose.h"

#include "engines/status.h"
#include "methods/digest_methods.h"

namespace veska {

// ---- AHChooseEncrypt ----------------------------------------------------------

AHChooseEncrypt::AHChooseEncrypt(VK_ExtendedError *e, const AlgorithmInfoType *type,
                                 const void *info)
    : AHEncryptDecrypt(e), choice_(type, info, InitEncryptDecryptAlga) {}

int AHChooseEncrypt::GetBlockLen(unsigned int *blockLen) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(table()->GetBlockLen(choice_.context.context, blockLen));
}

// The direction is fixed here and not passed again, so Update and Final depend on which Init ran
// last. holdMode_ is set by derived handlers: AHSecretCBCPad sets it to 1 so that the last block
// waits for Final.
int AHChooseEncrypt::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return AlgaChoiceChoose(this, &choice_, Direction::kEncrypt, key, holdMode_, chooser, s);
}

int AHChooseEncrypt::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return AlgaChoiceChoose(this, &choice_, Direction::kDecrypt, key, holdMode_, chooser, s);
}

namespace {
// Buffers the caller names must exist: an output with room, the input with bytes.
bool BuffersUsable(const unsigned char *out, const unsigned int *outLen, unsigned int maxOut,
                   const unsigned char *in, unsigned int inLen) {
  // A null pointer passes only with a zero length: out null with maxOut 0 is accepted, out null
  // with maxOut 8 is not. outLen is needed in both cases.
  return outLen != nullptr && (out != nullptr || maxOut == 0) && (in != nullptr || inLen == 0);
}
}  // namespace

// The random object is not used, so it stays unnamed; it is there to match the handler interface.
int AHChooseEncrypt::EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                                   SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (!BuffersUsable(out, outLen, maxOut, in, inLen)) return VK_ERR_NULL_DATA;
  return VK_EngineStatus(
      table()->Update(choice_.context.context, out, outLen, maxOut, in, inLen, s));
}

int AHChooseEncrypt::DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   const unsigned char *in, unsigned int inLen,
                                   VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // The class name switches off virtual dispatch. A plain EncryptUpdate call would reach a derived
  // override, and AHSecretCBCPad's would count deciphered input towards its padding.
  return AHChooseEncrypt::EncryptUpdate(out, outLen, maxOut, in, inLen, random, s);
}

int AHChooseEncrypt::EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                  VK_ALGORITHM_OBJ, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  // Final has no input, so null and 0 satisfy the input half of the test.
  if (!BuffersUsable(out, outLen, maxOut, nullptr, 0)) return VK_ERR_NULL_DATA;
  return VK_EngineStatus(table()->Final(choice_.context.context, out, outLen, maxOut, s));
}

int AHChooseEncrypt::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                  VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Qualified for the same reason as in DecryptUpdate: the override in AHSecretCBCPad would append
  // padding while deciphering.
  return AHChooseEncrypt::EncryptFinal(out, outLen, maxOut, random, s);
}

// ---- AHChooseDigest -------------------------------------------------------------

AHChooseDigest::AHChooseDigest(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info)
    : AHDigest(e), choice_(type, info, InitDigestAlga) {}

// The key may be null for a plain digest, as AH_CBCPadPBE::Derive does.
int AHChooseDigest::Init(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return DigestChoose(this, &choice_, key, chooser, s);
}

int AHChooseDigest::Update(const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(
      choice_.table<AlgaDigestTable>()->Update(choice_.context.context, in, inLen, s));
}

// AH_CBCPadPBE::Derive calls Update again straight after Final, with no new Init between its
// rounds, so a method's Final must leave the context ready for another message.
int AHChooseDigest::Final(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                          SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  // Stricter than the cipher calls: out must exist even when maxOut is 0.
  if (out == nullptr || outLen == nullptr) return VK_ERR_NULL_DATA;
  return VK_EngineStatus(
      choice_.table<AlgaDigestTable>()->Final(choice_.context.context, out, outLen, maxOut, s));
}

// ---- AHChooseRandom -------------------------------------------------------------

AHChooseRandom::AHChooseRandom(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info)
    : AHRandom(e), choice_(type, info, InitRandomAlga) {}

// A generator has no key and a single direction, hence the null key, kOnly and a hold mode of 0.
int AHChooseRandom::Init(AlgorithmChooser chooser, SurrenderContext *s) {
  return AlgaChoiceChoose(this, &choice_, Direction::kOnly, nullptr, 0, chooser, s);
}

int AHChooseRandom::Update(const unsigned char *seed, unsigned int seedLen, SurrenderContext *s) {
  // Generators report their own not-initialized code, distinct from the one the other handlers
  // use.
  if (!choice_.bound()) return VK_ERR_RANDOM_NOT_INITIALIZED;
  if (seed == nullptr && seedLen != 0) return VK_ERR_NULL_DATA;
  return VK_EngineStatus(
      choice_.table<AlgaRandomTable>()->Update(choice_.context.context, seed, seedLen, s));
}

int AHChooseRandom::GenerateBytes(unsigned char *out, unsigned int len, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_RANDOM_NOT_INITIALIZED;
  // A request for 0 bytes may pass a null out, and it still reaches the method.
  if (out == nullptr && len != 0) return VK_ERR_NULL_DATA;
  return VK_EngineStatus(
      choice_.table<AlgaRandomTable>()->GenerateBytes(choice_.context.context, out, len, s));
}

// Lends the method and its context to the caller; both are null while nothing is bound. The choice
// keeps them, so they must not be used past its next Init.
const AlgorithmMethod *AHChooseRandom::BoundMethod(void **context) {
  *context = choice_.bound() ? choice_.context.context : nullptr;
  return choice_.bound() ? choice_.method : nullptr;
}

// ---- AHChooseKeyAgree -------------------------------------------------------------

AHChooseKeyAgree::AHChooseKeyAgree(VK_ExtendedError *e, const AlgorithmInfoType *type,
                                   const void *info)
    : AHKeyAgree(e), choice_(type, info, InitKeyAgreeAlga) {}

int AHChooseKeyAgree::Init(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  // A draw kept by a short Phase1 is wiped while the buffer and length still describe it. Clearing
  // the flag makes the next Phase1 draw afresh instead of carrying old bytes over to a new key.
  if (keptDraw_) VK_Wipe(choice_.randomBuffer.context, choice_.randomLength);
  keptDraw_ = false;
  return AlgaChoiceChoose(this, &choice_, Direction::kOnly, key, 0, chooser, s);
}

namespace {
// Bounds the redraws, so a source that keeps giving degenerate values ends in an error and not in
// an endless loop.
constexpr int kMaxDraws = 1000;

// An output the method would refuse for its size is refused here, before
// the method's state moves: the same call with room then does what this
// one would have.
int CheckRoom(const AlgaChoiceKeyAgree &choice, unsigned int *outLen, unsigned int maxOut) {
  const auto *table = choice.table<AlgaKeyAgreeTable>();
  unsigned int need = 0;
  // The size query is optional. If it is absent or fails, 0 lets the call go on and the method
  // judges the room itself.
  if (table->GetMaxOutputLen == nullptr ||
      table->GetMaxOutputLen(choice.context.context, &need) != 0)
    return 0;
  // With need 128 and maxOut 100, the caller gets VK_ERR_OUTPUT_LEN and 128 in outLen, and can
  // repeat the call with that much room.
  if (maxOut >= need) return 0;
  *outLen = need;
  return VK_ERR_OUTPUT_LEN;
}
}  // namespace

// Draws exactly the random length the method asked for, every time; a
// degenerate private value (ALG_ERR_RETRY) is drawn again, a bounded number of
// times. A method without GetMaxOutputLen finds a short output only after the
// draw: the draw is kept for the retry, which then gives the output this call
// would have (the kept bytes only ever make the same public value).
int AHChooseKeyAgree::Phase1(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                             VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  int status = CheckRoom(choice_, outLen, maxOut);
  if (status != 0) return status;
  auto *bytes = static_cast<unsigned char *>(choice_.randomBuffer.context);
  // Starting from the retry code lets the loop run its first pass.
  status = ALG_ERR_RETRY;
  for (int draw = 0; draw < kMaxDraws && status == ALG_ERR_RETRY; ++draw) {
    // Only the first pass can find a kept draw. If that one proves degenerate, the flag is already
    // down and the next pass draws new bytes.
    if (!keptDraw_) {
      int drawn = VK_AlgorithmGenerateRandomBytes(random, bytes, choice_.randomLength, s);
      // This status comes from a VK_ call, not from the engine, so it is returned without mapping.
      if (drawn != 0) return drawn;
    }
    keptDraw_ = false;
    status = choice_.table<AlgaKeyAgreeTable>()->Phase1(choice_.context.context, out, outLen,
                                                        maxOut, bytes, s);
  }
  if (status == ALG_ERR_OUTPUT_LEN) {
    // The bytes stay unwiped on this path alone after the loop, since the retry needs them. A
    // later Phase1 that ends otherwise, or the next Init, wipes them.
    keptDraw_ = true;
    return VK_ERR_OUTPUT_LEN;
  }
  // Success and the remaining engine failures both end the life of the private bytes here,
  // including a retry code left after the last allowed draw.
  VK_Wipe(bytes, choice_.randomLength);
  return VK_EngineStatus(status);
}

// No random bytes are passed in, so the method works from what its context already holds and from
// the other side's public value. The room check comes first, as in Phase1.
int AHChooseKeyAgree::Phase2(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                             const unsigned char *otherPublic, unsigned int otherLen,
                             SurrenderContext *s) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  int status = CheckRoom(choice_, outLen, maxOut);
  if (status != 0) return status;
  return VK_EngineStatus(choice_.table<AlgaKeyAgreeTable>()->Phase2(
      choice_.context.context, out, outLen, maxOut, otherPublic, otherLen, s));
}

// ---- AHChooseBuildTable -------------------------------------------------------------

AHChooseBuildTable::AHChooseBuildTable(VK_ExtendedError *e, const AlgorithmInfoType *type,
                                       const void *info)
    : AHBuildTable(e), choice_(type, info, InitBuildTableAlga) {}

int AHChooseBuildTable::Init(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) {
  // The choice is taken from the handler inside alg, so alg must already carry an
  // AHChooseBuildTable; the cast does not check this.
  auto *self = static_cast<AHChooseBuildTable *>(alg->algorithm.handler);
  return AlgaChoiceChoose(self, &self->choice_, Direction::kBuild, nullptr, 0, chooser, s);
}

// The three words are passed through untouched, and their meaning belongs to the bound method.
int AHChooseBuildTable::Update(void *word1, void *word2, void *word3) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(
      choice_.table<AlgaBuildTableTable>()->Update(choice_.context.context, word1, word2, word3));
}

int AHChooseBuildTable::Final(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                              SurrenderContext *s) {
  // The pointers are tested before the binding here, so a null outLen on an unbound handler gives
  // VK_ERR_NULL_DATA.
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(
      choice_.table<AlgaBuildTableTable>()->Final(choice_.context.context, out, outLen, maxOut, s));
}

// Needs a successful Init, since the size comes from the method's context. The surrender context
// goes unused because the table entry takes none.
int AHChooseBuildTable::GetBufSize(unsigned int *size, SurrenderContext *) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(
      choice_.table<AlgaBuildTableTable>()->GetBufSize(choice_.context.context, size));
}

}  // namespace veska
