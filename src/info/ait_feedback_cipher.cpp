// AI_FeedbackCipher: a block cipher, a feedback mode and a padding named by
// strings. Each named part keeps its own info (set through its own type);
// the record kept here points at them.
#include "handlers/feedback.h"
#include "info/info_copy.h"
#include "info/iv_hooks.h"
#include "info/name_lookup.h"

namespace veska {

namespace {

// Lookup stops at the entry whose name is null, so each table must end with one. The record stores
// number for the mode and the padding; a block cipher is recorded by its type, not its number.
struct NameEntry {
  const char *name;
  unsigned int number;
  const AlgorithmInfoType *type;
};

// Entries must be spelled in lower case, because only the caller's name is lowered before the
// compare.
const NameEntry BLOCK_CRYPT_MAPPING_TABLE[] = {{"des", 1, &AIT_DES},
                                               {"des_ede", 5, &AIT_DES_EDE},
                                               {"desx", 6, &AIT_DESX},
                                               {"rc5", 2, &AIT_RC5},
                                               {"rc2", 3, &AIT_RC2},
                                               {"rc5_64", 8, &AIT_RC5_64},
                                               {"gencrypt", 7, &AIT_GenericCrypt},
                                               {nullptr, 0, nullptr}};

const NameEntry FEEDBACK_MAPPING_TABLE[] = {{"cbc", 1, &AIT_CBC},
                                            {"ecb", 3, &AIT_ECB},
                                            {"cbc_interleaved", 2, &AIT_CBC_INTER_LEAVED},
                                            {"cfb", 6, &AIT_CFB},
                                            {"cfb_pipelined", 7, &AIT_CFB_PIPELINED},
                                            {"ofb", 4, &AIT_OFB},
                                            {"ofb_pipelined", 5, &AIT_OFB_PIPELINED},
                                            {nullptr, 0, nullptr}};

// Padding has no info of its own, so its types are null and AddPart is not called for it. nopad
// and the end entry share number 0; the null name alone marks the end.
const NameEntry PADDING_MAPPING_TABLE[] = {
    {"nopad", 0, nullptr}, {"pad", 1, nullptr}, {"stream", 2, nullptr}, {nullptr, 0, nullptr}};

// The first entry equal to the name in lower case; names of 40 characters
// or more are never found.
int GetInternalAttributes(const NameEntry **out, const NameEntry *table, const char *name) {
  char lowered[kNameLookupBuffer];
  if (!VK_LowerName(lowered, name)) return VK_ERR_NOT_SUPPORTED;
  for (const NameEntry *e = table; e->name != nullptr; ++e) {
    if (T_strcmp(e->name, lowered) == 0) {
      *out = e;
      return 0;
    }
  }
  return VK_ERR_NOT_SUPPORTED;
}

int CopyName(VK_ALGORITHM_OBJ alg, char **out, const char *name) {
  unsigned char *copy = nullptr;
  // The + 1 copies the terminating zero too, so the pool copy is still a C string after the
  // caller's name is gone.
  int status = CopyBytesIntoPool(VK_AlgorithmPool(alg), &copy,
                                 reinterpret_cast<const unsigned char *>(name), T_strlen(name) + 1);
  *out = reinterpret_cast<char *>(copy);
  return status;
}

// Runs the part's own type and finds the info it cached.
int AddPart(VK_ALGORITHM_OBJ alg, const AlgorithmInfoType *type, const void *params, void **info) {
  // A status of 0 with a null *info is normal: a type without a record, such as AIT_DES, caches a
  // null, and the lookup succeeds because the entry exists.
  int status = type->vtable->AddInfo(type, alg, params);
  if (status != 0) return status;
  return VK_InfoCacheFindInfo(&alg->algorithm.infoCache, info, type);
}

int AIT_FeedbackCipherAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg,
                              const void *info) {
  const FeedbackCipherParams *params = static_cast<const FeedbackCipherParams *>(info);
  if (params == nullptr) return VK_ERR_ALG_INFO_FORMAT;
  const NameEntry *block = nullptr, *feedback = nullptr, *padding = nullptr;
  // All three names are resolved before the object is touched, so an unknown name returns with
  // nothing added.
  int status =
      GetInternalAttributes(&block, BLOCK_CRYPT_MAPPING_TABLE, params->encryptionMethodName);
  if (status == 0)
    status = GetInternalAttributes(&feedback, FEEDBACK_MAPPING_TABLE, params->feedbackMethodName);
  if (status == 0)
    status = GetInternalAttributes(&padding, PADDING_MAPPING_TABLE, params->paddingMethodName);
  if (status != 0) return status;
  // Stream padding passes every byte straight through, which only the CFB
  // modes with 1- or 8-bit transfer do; a whole-block transfer would leave
  // a trailing partial block untouched.
  if (padding->number == kPadStream) {
    // 6 and 7 are cfb and cfb_pipelined in the table above. So cfb with stream and a transferSize
    // of 8 passes, a transferSize of 64 is refused, and cbc with stream is refused whatever its
    // parameters.
    if (feedback->number != 6 && feedback->number != 7) return VK_ERR_ALG_INFO_FORMAT;
    const FeedbackIVParams *cfb = static_cast<const FeedbackIVParams *>(params->feedbackParams);
    // Null parameters get past this check because AIT_CFBAddInfo, run later through AddPart,
    // refuses them with the same code.
    if (cfb != nullptr && cfb->transferSize != 1 && cfb->transferSize != 8)
      return VK_ERR_ALG_INFO_FORMAT;
  }
  FeedbackCipherInfo *record = nullptr;
  status = CopyRecordIntoPool(alg, &record, FeedbackCipherInfo{});
  if (status != 0) return status;
  record->paddingId = padding->number;
  status = CopyName(alg, &record->blockName, params->encryptionMethodName);
  if (status != 0) return status;
  record->blockType = block->type;
  // From here on a failure returns at once. Parts already added are not taken back, but this call
  // then caches no record under its own type.
  status = AddPart(alg, block->type, params->encryptionParams, &record->blockInfo);
  if (status == 0) status = CopyName(alg, &record->feedbackName, params->feedbackMethodName);
  if (status != 0) return status;
  record->feedbackId = feedback->number;
  record->feedbackType = feedback->type;
  // Except for ecb, this step also caches the re-init record under AIT_INIT_VECTOR that
  // AI_RESET_IV looks up later.
  status = AddPart(alg, feedback->type, params->feedbackParams, &record->feedbackInfo);
  if (status == 0) status = CopyName(alg, &record->paddingName, params->paddingMethodName);
  if (status != 0) return status;
  // AIT_RESET_IVAddInfo refuses an object without this flag, so it is set only once both parts are
  // in place.
  alg->algorithm.flags |= VK_FLAG_RESET_IV;
  return CacheAlgorithmInfo(type, alg, record);
}

AlgorithmHandler *AIT_FeedbackCipherNewHandler(const AlgorithmInfoType *type,
                                               VK_ALGORITHM_OBJ alg) {
  void *info = nullptr;
  // The lookup fails when no record was cached under this type, and the caller gets null in place
  // of a handler.
  if (VK_InfoCacheFindInfo(&alg->algorithm.infoCache, &info, type) != 0) return nullptr;
  return new AHFeedbackCipher(&alg->algorithm.extendedError,
                              static_cast<const FeedbackCipherInfo *>(info));
}

constexpr AlgorithmInfoTypeVTable AIT_FeedbackCipher_V_TABLE = {
    AIT_FeedbackCipherAddInfo, AIT_FeedbackCipherNewHandler, VK_AlgorithmInfoTypeMakeError};

}  // namespace

VK_DEFINE_AIT(AIT_FeedbackCipher, AIT_FeedbackCipher_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_FeedbackCipher, AIT_FeedbackCipher)

}  // namespace veska
