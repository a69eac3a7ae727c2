#include "handlers/cbc.h"

#include "cmp/cmp.h"
#include "support/memory.h"
#include "engines/secret_cbc.h"
#include "core/info_type.h"

namespace veska {

namespace {

constexpr unsigned int kBlockLen = 8;
constexpr unsigned int kSaltLen = 8;
constexpr unsigned int kMaxDigestLen = 20;

// The checks every operation makes on the caller's buffers.
int CheckBuffers(const unsigned char *out, const unsigned int *outLen, unsigned int maxOut,
                 const unsigned char *in, unsigned int inLen) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0) || (in == nullptr && inLen != 0))
    return VK_ERR_NULL_DATA;
  return 0;
}

}  // namespace

// ---- AHSecretCBC ------------------------------------------------------------------

AHSecretCBC::AHSecretCBC(VK_ExtendedError *e, const AlgorithmInfoType *choiceType, const void *info,
                         unsigned int ivLayout, const AlgorithmInfoType *rebuildType)
    : AHChooseEncrypt(e, choiceType, info), rebuildType_(rebuildType), ivLayout_(ivLayout) {}

AHSecretCBC::~AHSecretCBC() {
  VK_Wipe(newIV_, sizeof newIV_);
  VK_Wipe(&fallback_, sizeof fallback_);
}

int AHSecretCBC::SetNewIV(VK_ALGORITHM_OBJ alg, const unsigned char *iv) {
  T_memcpy(newIV_, iv, sizeof newIV_);
  pendingObject_ = alg;
  return 0;
}

int AHSecretCBCNewIV(AlgorithmHandler *handler, VK_ALGORITHM_OBJ alg, const unsigned char *iv) {
  return static_cast<AHSecretCBC *>(handler)->SetNewIV(alg, iv);
}

// Replaces the pending object's whole info with its record carrying the new
// IV. The record is built before the cache (which holds the current record)
// is released. Should the new copy fail, the choice keeps working from a
// copy in the handler and the rebuild stays pending.
int AHSecretCBC::Rebuild() {
  const void *record = newIV_;
  if (ivLayout_ == kCBCIVRC2) {
    fallback_.rc2 = *static_cast<const RC2CBCParams *>(choice_.info);
    fallback_.rc2.iv = newIV_;
    record = &fallback_.rc2;
  } else if (ivLayout_ == kCBCIVRC5) {
    fallback_.rc5 = *static_cast<const RC5CBCParams *>(choice_.info);
    fallback_.rc5.iv = newIV_;
    record = &fallback_.rc5;
  }
  choice_.info = record;
  VK_InfoCache *cache = &pendingObject_->algorithm.infoCache;
  VK_InfoCacheReset(cache);
  int status = rebuildType_->vtable->AddInfo(rebuildType_, pendingObject_, record);
  if (status != 0) return status;
  void *info = nullptr;
  status = VK_InfoCacheFindInfo(cache, &info, rebuildType_);
  if (status != 0) return status;
  choice_.info = info;
  pendingObject_ = nullptr;
  return 0;
}

int AHSecretCBC::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  if (RebuildPending()) {
    int status = Rebuild();
    if (status != 0) return status;
  }
  return AHChooseEncrypt::EncryptInit(key, chooser, s);
}

int AHSecretCBC::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  if (RebuildPending()) {
    int status = Rebuild();
    if (status != 0) return status;
  }
  return AHChooseEncrypt::DecryptInit(key, chooser, s);
}

int AHSecretCBC::EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                               const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                               SurrenderContext *s) {
  int status = CheckBuffers(out, outLen, maxOut, in, inLen);
  if (status != 0) return status;
  return AHChooseEncrypt::EncryptUpdate(out, outLen, maxOut, in, inLen, random, s);
}

int AHSecretCBC::DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                               const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                               SurrenderContext *s) {
  int status = CheckBuffers(out, outLen, maxOut, in, inLen);
  if (status != 0) return status;
  return AHChooseEncrypt::DecryptUpdate(out, outLen, maxOut, in, inLen, random, s);
}

// A new IV set since Init goes into the running engine before its Final,
// which restarts the chain from it; the object's info follows.
int AHSecretCBC::Final(bool encrypt, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                       VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (outLen == nullptr) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (RebuildPending() && choice_.context.context != nullptr &&
      choice_.context.size >= sizeof(SecretCbcContext))
    SecretCBCIVUpdate(static_cast<SecretCbcContext *>(choice_.context.context), newIV_);
  int status = encrypt ? AHChooseEncrypt::EncryptFinal(out, outLen, maxOut, random, s)
                       : AHChooseEncrypt::DecryptFinal(out, outLen, maxOut, random, s);
  if (status != 0) return status;
  return RebuildPending() ? Rebuild() : 0;
}

int AHSecretCBC::EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                              VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return Final(true, out, outLen, maxOut, random, s);
}

int AHSecretCBC::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                              VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return Final(false, out, outLen, maxOut, random, s);
}

// ---- AHSecretCBCPad -----------------------------------------------------------------

AHSecretCBCPad::AHSecretCBCPad(VK_ExtendedError *e, const AlgorithmInfoType *choiceType,
                               const void *info, unsigned int ivLayout,
                               const AlgorithmInfoType *rebuildType)
    : AHSecretCBC(e, choiceType, info, ivLayout, rebuildType) {
  holdMode_ = 1;  // the last block, even a whole one, waits for Final
}

int AHSecretCBCPad::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  padCount_ = 0;
  return AHSecretCBC::EncryptInit(key, chooser, s);
}

// The count follows only the bytes the engine took: a refused Update (too
// little room) leaves it as it was, so the padding still fits the data.
int AHSecretCBCPad::EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                  const unsigned char *in, unsigned int inLen,
                                  VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  int status = AHSecretCBC::EncryptUpdate(out, outLen, maxOut, in, inLen, random, s);
  if (status == 0) padCount_ = (padCount_ + inLen % kBlockLen) % kBlockLen;
  return status;
}

// p bytes of value p (1 to 8) complete the last block.
int AHSecretCBCPad::EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                 VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  unsigned char pad[kBlockLen];
  unsigned int p = kBlockLen - padCount_;
  T_memset(pad, static_cast<int>(p), p);
  int status = AHSecretCBC::EncryptUpdate(out, outLen, maxOut, pad, p, random, s);
  if (status != 0) return status;
  unsigned int none = 0;
  status = AHSecretCBC::EncryptFinal(nullptr, &none, 0, random, s);
  if (status != 0) return status;
  padCount_ = 0;
  return 0;
}

// The held-back block (or two) is deciphered into a work buffer, and only data
// behind valid padding reaches the caller. The engine's Final drops the held
// blocks, so their chain state is kept aside and put back when the result does
// not fit (VK_ERR_OUTPUT_LEN): the retry then deciphers them again.
int AHSecretCBCPad::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                 VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  *outLen = 0;
  SecretCbcContext held;
  auto *engine = choice_.context.size >= sizeof held
                     ? static_cast<SecretCbcContext *>(choice_.context.context)
                     : nullptr;
  if (engine != nullptr) T_memcpy(&held, engine, sizeof held);
  unsigned char work[2 * kBlockLen];
  unsigned int n = 0;
  int status = AHSecretCBC::DecryptFinal(work, &n, sizeof work, random, s);
  if (status == 0 && n != kBlockLen && n != 2 * kBlockLen) status = VK_ERR_INPUT_LEN;
  if (status == 0) {
    unsigned int p = work[n - 1];
    if (p < 1 || p > kBlockLen) status = VK_ERR_INPUT_FORMAT;
    for (unsigned int i = 1; status == 0 && i <= p; ++i)
      if (work[n - i] != p) status = VK_ERR_INPUT_FORMAT;
    if (status == 0 && maxOut < n - p) {
      status = VK_ERR_OUTPUT_LEN;
      *outLen = n - p;
      if (engine != nullptr) {  // the IV a rebuild may have set stays
        T_memcpy(engine->chain, held.chain, sizeof held.chain);
        T_memcpy(engine->pending, held.pending, sizeof held.pending);
        engine->pendingLen = held.pendingLen;
      }
    }
    if (status == 0) {
      if (n > p) T_memcpy(out, work, n - p);
      *outLen = n - p;
    }
  }
  VK_Wipe(work, sizeof work);
  VK_Wipe(&held, sizeof held);
  return status;
}

// ---- AH_CBCPadPBE -----------------------------------------------------------------------

AH_CBCPadPBE::AH_CBCPadPBE(VK_ExtendedError *e, const PBEParams *params,
                           const AlgorithmInfoType *digestType)
    : AHSecretCBCPad(e, &AIT_DES_CBC_IV8, nullptr, kCBCIVNone, nullptr),
      digestType_(digestType),
      salt_(params->salt),
      iterationCount_(params->iterationCount) {
  choice_.info = derived_ + 8;  // the IV
}

AH_CBCPadPBE::~AH_CBCPadPBE() { VK_Wipe(derived_, sizeof derived_); }

int AH_CBCPadPBE::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Init(true, key, chooser, s);
}

int AH_CBCPadPBE::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Init(false, key, chooser, s);
}

// The DES key lives in a temporary key object only while the method takes
// it in; everything derived is cleared once the engine holds its copies.
int AH_CBCPadPBE::Init(bool encrypt, VK_KEY_OBJ password, AlgorithmChooser chooser,
                       SurrenderContext *s) {
  choice_.Unbind();  // no method stays bound to a key that failed
  VK_Key temporary;
  VK_InfoCacheConstructor(&temporary.infoCache);
  VK_ExtendedErrorConstructor(&temporary.extendedError);
  temporary.reservedHandler = nullptr;
  temporary.reservedFlags = 0;
  temporary.typeTag = &KEY_TYPE_TAG;
  temporary.self = &temporary;
  int status = Derive(&temporary, password, chooser, s);
  if (status == 0)
    status = encrypt ? AHSecretCBCPad::EncryptInit(&temporary, chooser, s)
                     : AHSecretCBCPad::DecryptInit(&temporary, chooser, s);
  VK_InfoCacheDestructor(&temporary.infoCache);
  VK_ExtendedErrorDestructor(&temporary.extendedError);
  VK_Wipe(derived_, sizeof derived_);
  return status;
}

int AH_CBCPadPBE::Derive(VK_KEY_OBJ temporary, VK_KEY_OBJ password, AlgorithmChooser chooser,
                         SurrenderContext *s) {
  AHChooseDigest digest(extendedError(), digestType_, nullptr);
  void *found = nullptr;
  int status = VK_KeyGetInfo(password, &found, &KITItem);
  if (status != 0) return status;
  const ITEM *pw = static_cast<const ITEM *>(found);
  unsigned int len = 0;
  status = digest.Init(nullptr, chooser, s);
  if (status == 0) status = digest.Update(pw->data, pw->len, s);
  if (status == 0) status = digest.Update(salt_, kSaltLen, s);
  if (status == 0) status = digest.Final(derived_, &len, kMaxDigestLen, s);
  if (status == 0 && iterationCount_ == 0) status = VK_ERR_INPUT_FORMAT;
  // Counts run to 2^32 - 1: each round polls the surrender check, so the
  // caller can stop a derivation it did not mean to wait for.
  for (unsigned int i = 1; status == 0 && i < iterationCount_; ++i) {
    if (CheckSurrender(s) != 0) {
      status = VK_ERR_CANCELLED;
      break;
    }
    status = digest.Update(derived_, len, s);
    if (status == 0) status = digest.Final(derived_, &len, kMaxDigestLen, s);
  }
  if (status == 0) status = VK_KeySetInfo(temporary, &KIT_DES8, derived_);
  return status;
}

}  // namespace veska
