// Cipher parameter types: RC2 and RC5 parameters, the CBC types with an
// 8-byte IV (which allow the IV to be replaced with AI_CBC_IV8), and the MAC
// length. Range checks come before anything is copied.
#include "handlers/cbc.h"
#include "handlers/choose.h"
#include "info/info_copy.h"
#include "info/new_handler.h"

namespace veska {

namespace {

// Number of bytes copied from every IV here. The records carry no IV length, so the caller must
// supply at least 8 readable bytes.
constexpr unsigned int kIVLen = 8;
constexpr unsigned int kMaxRC2EffectiveBits = 1024;
constexpr unsigned int kMaxRC5Version = 16;
constexpr unsigned int kMaxRC5Rounds = 255;
// MAC lengths of 0 and 1 are refused; no upper limit is checked here.
constexpr unsigned int kMinMACLen = 2;

// Copies one unsigned word and caches the copy.
int CacheWord(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, unsigned int word) {
  // The copy lives in the algorithm object's pool, so the cached info does not depend on the
  // caller's variable after the call.
  unsigned int *copy;
  int status = CopyRecordIntoPool(alg, &copy, word);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

// The last step of every CBC type: cache the copy and allow AI_CBC_IV8.
int CacheCBCInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, void *copy) {
  // The flag is raised only once the copy is cached, so a failure leaves the object's flags as
  // they were.
  int status = CacheAlgorithmInfo(type, alg, copy);
  if (status != 0) return status;
  alg->algorithm.flags |= VK_FLAG_CBC_IV;
  return 0;
}

// Version and rounds have inclusive upper limits and no lower one: 16 and 255 pass, 17 or 256
// fail, and zero passes for both. The word size must equal the one the type demands. A failure
// here gives VK_ERR_WRONG_ALG_INFO, while the callers report a null record as
// VK_ERR_ALG_INFO_FORMAT.
int RC5ParamsCheck(unsigned int version, unsigned int rounds, unsigned int wordSize,
                   unsigned int wantedWordSize) {
  if (version > kMaxRC5Version || rounds > kMaxRC5Rounds || wordSize != wantedWordSize)
    return VK_ERR_WRONG_ALG_INFO;
  return 0;
}

// The record is a single unsigned word. 1024 is accepted and 1025 refused; zero also passes this
// check.
int AIT_RC2AddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const unsigned int *effectiveBits = static_cast<const unsigned int *>(info);
  if (effectiveBits == nullptr || *effectiveBits > kMaxRC2EffectiveBits)
    return VK_ERR_ALG_INFO_FORMAT;
  return CacheWord(type, alg, *effectiveBits);
}

// Needs two copies, the record and the IV it points to. Nothing is cached until both succeed, so a
// half-copied record is never found under the type.
int AIT_RC2_CBCAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const RC2CBCParams *params = static_cast<const RC2CBCParams *>(info);
  if (params == nullptr || params->iv == nullptr || params->effectiveBits > kMaxRC2EffectiveBits)
    return VK_ERR_ALG_INFO_FORMAT;
  RC2CBCParams *copy;
  int status = CopyRecordIntoPool(alg, &copy, *params);
  // After the record copy, copy->iv still holds the caller's pointer; this replaces it with the
  // pool's own 8 bytes.
  if (status == 0) status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->iv, params->iv, kIVLen);
  if (status != 0) return status;
  return CacheCBCInfo(type, alg, copy);
}

// Shared by the 32-bit and 64-bit RC5 types, which differ only in the word size they insist on.
// For example, a record with wordSizeInBits 64 is refused when wordSize is 32.
int RC5AddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info,
               unsigned int wordSize) {
  const RC5Params *params = static_cast<const RC5Params *>(info);
  if (params == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  int status = RC5ParamsCheck(params->version, params->rounds, params->wordSizeInBits, wordSize);
  if (status != 0) return status;
  RC5Params *copy;
  status = CopyRecordIntoPool(alg, &copy, *params);
  if (status != 0) return status;
  return CacheAlgorithmInfo(type, alg, copy);
}

int AIT_RC5AddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  return RC5AddInfo(type, alg, info, 32);
}

int AIT_RC5_64AddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  return RC5AddInfo(type, alg, info, 64);
}

// Accepts 32-bit words only, and like the RC2 version caches the record after its IV has been
// copied too.
int AIT_RC5_CBCAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const RC5CBCParams *params = static_cast<const RC5CBCParams *>(info);
  if (params == nullptr || params->iv == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  int status = RC5ParamsCheck(params->version, params->rounds, params->wordSizeInBits, 32);
  if (status != 0) return status;
  RC5CBCParams *copy;
  status = CopyRecordIntoPool(alg, &copy, *params);
  // Swaps the caller's IV pointer, carried over by the record copy, for one into the pool.
  if (status == 0) status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy->iv, params->iv, kIVLen);
  if (status != 0) return status;
  return CacheCBCInfo(type, alg, copy);
}

// The record is the 8 IV bytes themselves.
int AIT_8AddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  // Null is the only thing that can be checked, as the bare bytes come with no length.
  if (info == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  unsigned char *copy;
  int status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy,
                                 static_cast<const unsigned char *>(info), kIVLen);
  if (status != 0) return status;
  return CacheCBCInfo(type, alg, copy);
}

// Reads one unsigned word, the MAC length: 2 is the smallest accepted value, and 1 gives
// VK_ERR_ALG_INFO_FORMAT.
int AIT_MACAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info) {
  const unsigned int *macLen = static_cast<const unsigned int *>(info);
  if (macLen == nullptr || *macLen < kMinMACLen) return VK_ERR_ALG_INFO_FORMAT;
  return CacheWord(type, alg, *macLen);
}

// The CBC types build a CBC handler over their own cached record. The
// padding types choose the plain CBC methods and rebuild under their own
// type.
template <unsigned int kLayout>
AlgorithmHandler *CBCNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  // The record is looked up under the same type that AddInfo cached it under, so AddInfo must have
  // succeeded first; otherwise no handler is built.
  void *info = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &info, type) != 0) return nullptr;
  // The type is passed twice because here the type that chooses the methods and the handler's own
  // type are the same.
  return new AHSecretCBC(&alg->algorithm.extendedError, type, info, kLayout, type);
}

// Lookup and choice use different types. For AIT_RC2_CBCPad, the record is found under
// AIT_RC2_CBCPad, but methods are chosen under AIT_RC2_CBC, with AIT_RC2_CBCPad passed last as the
// handler's own type.
template <const AlgorithmInfoType *kChoiceType, unsigned int kLayout>
AlgorithmHandler *CBCPadNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  void *info = nullptr;
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &info, type) != 0) return nullptr;
  return new AHSecretCBCPad(&alg->algorithm.extendedError, kChoiceType, info, kLayout, type);
}

// RC2 and RC5 alone are the block-cipher part of a feedback cipher and build
// no handler of their own.
constexpr AlgorithmInfoTypeVTable AIT_RC2_V_TABLE = {AIT_RC2AddInfo, nullptr,
                                                     VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_RC5_V_TABLE = {AIT_RC5AddInfo, nullptr,
                                                     VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_RC5_64_V_TABLE = {AIT_RC5_64AddInfo, nullptr,
                                                        VK_AlgorithmInfoTypeMakeError};
// The layout argument must agree with the record that the AddInfo beside it caches: kCBCIVRC2 goes
// with RC2CBCParams, kCBCIVRC5 with RC5CBCParams, and kCBCIV8 with the bare 8 bytes. Changing one
// without the other would make the handler misread its info.
constexpr AlgorithmInfoTypeVTable AITChooseEncryptRC2_V_TABLE = {
    AIT_RC2_CBCAddInfo, CBCNewHandler<kCBCIVRC2>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_RC2_CBCPad_V_TABLE = {
    AIT_RC2_CBCAddInfo, CBCPadNewHandler<&AIT_RC2_CBC, kCBCIVRC2>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AITChooseEncryptRC5_V_TABLE = {
    AIT_RC5_CBCAddInfo, CBCNewHandler<kCBCIVRC5>, VK_AlgorithmInfoTypeMakeError};
// One table serves the DES, DESX and DES-EDE3 types below. That works because the functions
// receive the type as an argument and use it for both caching and choosing.
constexpr AlgorithmInfoTypeVTable AITChooseEncrypt8_V_TABLE = {AIT_8AddInfo, CBCNewHandler<kCBCIV8>,
                                                               VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_DES_CBCPadIV8_V_TABLE = {
    AIT_8AddInfo, CBCPadNewHandler<&AIT_DES_CBC_IV8, kCBCIV8>, VK_AlgorithmInfoTypeMakeError};
// MAC caches a plain length, not a CBC record, so it gets a digest handler and never sets
// VK_FLAG_CBC_IV.
constexpr AlgorithmInfoTypeVTable AIT_MAC_V_TABLE = {
    AIT_MACAddInfo, AITLookupNewHandler<AHChooseDigest>, VK_AlgorithmInfoTypeMakeError};

}  // namespace

// These definitions sit outside the unnamed namespace because the types are used by address
// elsewhere, while the tables and functions behind them stay private to this source.
VK_DEFINE_AIT(AIT_RC2, AIT_RC2_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RC2_CBC, AITChooseEncryptRC2_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RC2_CBCPad, AIT_RC2_CBCPad_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RC5, AIT_RC5_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RC5_64, AIT_RC5_64_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RC5_CBC, AITChooseEncryptRC5_V_TABLE, 0, nullptr);
// The three types share a table but remain distinct cache keys and method choices, since each is
// identified by its own address.
VK_DEFINE_AIT(AIT_DES_CBC_IV8, AITChooseEncrypt8_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DESX_CBC_IV8, AITChooseEncrypt8_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DES_EDE3_CBC_IV8, AITChooseEncrypt8_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DES_CBCPadIV8, AIT_DES_CBCPadIV8_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_MAC, AIT_MAC_V_TABLE, 0, nullptr);

// Each selector is paired with the type of the matching name, so a new type needs a table, a type
// definition and a selector here.
VK_DEFINE_AI(AI_RC2, AIT_RC2)
VK_DEFINE_AI(AI_RC2_CBC, AIT_RC2_CBC)
VK_DEFINE_AI(AI_RC2_CBCPad, AIT_RC2_CBCPad)
VK_DEFINE_AI(AI_RC5, AIT_RC5)
VK_DEFINE_AI(AI_RC5_64, AIT_RC5_64)
VK_DEFINE_AI(AI_RC5_CBC, AIT_RC5_CBC)
VK_DEFINE_AI(AI_DES_CBC_IV8, AIT_DES_CBC_IV8)
VK_DEFINE_AI(AI_DESX_CBC_IV8, AIT_DESX_CBC_IV8)
VK_DEFINE_AI(AI_DES_EDE3_CBC_IV8, AIT_DES_EDE3_CBC_IV8)
VK_DEFINE_AI(AI_DES_CBCPadIV8, AIT_DES_CBCPadIV8)
VK_DEFINE_AI(AI_MAC, AIT_MAC)

}  // namespace veska
