/*
 * Runs EC encryption and decryption as one-shot operations behind an Init, Update, Final
 * interface. Init binds a method through the base handler and sizes two buffers from what the
 * method reports; the updates only append to the message buffer, and Final passes the whole of it
 * to the method. The bound table tells the directions apart: one with a PreUpdate entry encrypts,
 * one without decrypts, and the Final of the other direction is refused. An Init that fails
 * unbinds the method, which closes the later calls until another Init succeeds.
 */
#include "handlers/ec_es.h"

#include "support/memory.h"
#include "info/ec_info.h"

namespace veska {

namespace {

// The octets of T in V || C || T.
constexpr unsigned int kTagLen = 20;

// A block of size octets, or null when size is 0 or memory runs out.
unsigned char *Allocate(unsigned int size) {
  // A request for 0 gives null without calling the allocator, so callers compare sizes, not
  // pointers, to detect a failure.
  return size == 0 ? nullptr : static_cast<unsigned char *>(T_malloc(size));
}

}  // namespace

AH_ECES::AH_ECES(VK_ExtendedError *e, const void *slot) : AHChooseEncrypt(e, &AIT_EC_ES, slot) {}

AH_ECES::~AH_ECES() {
  VK_WipeAndFree(message_, messageCapacity_);
  VK_WipeAndFree(randomBlock_, randomLength_);
}

// Bind needs the real value and therefore calls the base version by its qualified name.
int AH_ECES::GetBlockLen(unsigned int *) { return VK_ERR_NOT_SUPPORTED; }

int AH_ECES::Bind(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser,
                  SurrenderContext *s) {
  // The qualified names matter: a plain EncryptInit would dispatch back to the override below and
  // recurse.
  int status = direction == Direction::kEncrypt ? AHChooseEncrypt::EncryptInit(key, chooser, s)
                                                : AHChooseEncrypt::DecryptInit(key, chooser, s);
  unsigned int capacity = 0, randomLength = 0;
  if (status == 0) status = AHChooseEncrypt::GetBlockLen(&capacity);
  // A table without this entry needs no random octets; the length stays 0 and no block is
  // allocated.
  if (status == 0 && esTable()->GetRandomBlockLen != nullptr)
    status = VK_EngineStatus(esTable()->GetRandomBlockLen(choice_.context.context, &randomLength));
  if (status == 0) {
    blockLen_ = capacity;
    // Each old block is cleared with its recorded size, so this must come before that size is
    // overwritten.
    VK_WipeAndFree(message_, messageCapacity_);
    messageLength_ = 0;
    message_ = Allocate(capacity);
    messageSize_ = messageCapacity_ = message_ != nullptr ? capacity : 0;
    VK_WipeAndFree(randomBlock_, randomLength_);
    randomBlock_ = Allocate(randomLength);
    randomLength_ = randomBlock_ != nullptr ? randomLength : 0;
    // A failed allocation records 0, which differs from the size asked for; a request for 0
    // compares equal and passes.
    if (messageCapacity_ != capacity || randomLength_ != randomLength) status = VK_ERR_MEMORY;
  }
  if (status != 0) choice_.Unbind();  // unusable until a new Init
  return status;
}

int AH_ECES::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(Direction::kEncrypt, key, chooser, s);
}

int AH_ECES::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(Direction::kDecrypt, key, chooser, s);
}

// Appends the input; a buffer too small is replaced by one of capacity +
// length + inLen octets, the old one cleared and freed. On failure nothing
// changes.
int AH_ECES::Collect(unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (outLen == nullptr || (in == nullptr && inLen != 0)) return VK_ERR_NULL_DATA;
  *outLen = 0;
  // Written as a subtraction because the sum itself could wrap.
  if (inLen > 0xffffffffu - messageLength_) return VK_ERR_INPUT_LEN;
  if (messageLength_ + inLen > messageCapacity_) {
    unsigned int needed = messageLength_ + inLen;
    if (needed > 0xffffffffu - messageCapacity_) return VK_ERR_MEMORY;
    // With capacity 20, 15 octets held and 10 arriving, needed is 25 and the new buffer takes 45.
    // As needed exceeds the old capacity, each growth more than doubles it, which keeps repeated
    // copying low.
    unsigned int grown = messageCapacity_ + needed;
    unsigned char *bigger = Allocate(grown);
    if (bigger == nullptr) return VK_ERR_MEMORY;
    if (messageLength_ != 0) T_memcpy(bigger, message_, messageLength_);
    VK_WipeAndFree(message_, messageCapacity_);
    message_ = bigger;
    messageCapacity_ = grown;
  }
  if (inLen != 0) T_memcpy(message_ + messageLength_, in, inLen);
  messageLength_ += inLen;
  return 0;
}

int AH_ECES::EncryptUpdate(unsigned char *, unsigned int *outLen, unsigned int,
                           const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                           SurrenderContext *) {
  return Collect(outLen, in, inLen);
}

int AH_ECES::DecryptUpdate(unsigned char *, unsigned int *outLen, unsigned int,
                           const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                           SurrenderContext *) {
  return Collect(outLen, in, inLen);
}

// The output room is checked before the draw, so that a call answering
// VK_ERR_OUTPUT_LEN consumes no random octets and changes nothing: the same
// call with room gives what the first would have.
int AH_ECES::EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                          VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Only the encryption tables prepare with random octets.
  if (!choice_.bound() || esTable()->PreUpdate == nullptr) return VK_ERR_ALG_NOT_INITIALIZED;
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  // blockLen_ = L <= 48: V and T take 2 L + 21 octets.
  unsigned int overhead = 2 * blockLen_ + 1 + kTagLen;
  // Without this the sum below could wrap to a small number and pass the room check.
  if (messageLength_ > 0xffffffffu - overhead) return VK_ERR_INPUT_LEN;
  // For L = 24 and a 100-octet message the overhead is 48 + 1 + 20 = 69, so 169 octets of room are
  // required.
  if (maxOut < messageLength_ + overhead) return VK_ERR_OUTPUT_LEN;
  int status = VK_AlgorithmGenerateRandomBytes(random, randomBlock_, randomLength_, s);
  if (status != 0) return status;
  status = VK_EngineStatus(esTable()->PreUpdate(choice_.context.context, randomBlock_, s));
  // Cleared whether or not PreUpdate succeeded: the ephemeral octets are secret and each attempt
  // draws new ones.
  VK_Wipe(randomBlock_, randomLength_);
  if (status == 0)
    status =
        AHChooseEncrypt::EncryptUpdate(out, outLen, maxOut, message_, messageLength_, random, s);
  unsigned int scratch = 0;
  // The length goes to scratch so that outLen keeps the count from the update.
  if (status == 0)
    status = VK_EngineStatus(table()->Final(choice_.context.context, nullptr, &scratch, 0, s));
  // On failure the collected message stays, so Final can be called again; on success the buffer
  // keeps its capacity and only the content goes.
  if (status == 0) {
    VK_Wipe(message_, messageLength_);
    messageLength_ = 0;
  }
  return status;
}

int AH_ECES::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                          VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (!choice_.bound() || esTable()->PreUpdate != nullptr) return VK_ERR_ALG_NOT_INITIALIZED;
  // Output pointers and room are not checked here but passed on to the base handler.
  int status =
      AHChooseEncrypt::DecryptUpdate(out, outLen, maxOut, message_, messageLength_, random, s);
  unsigned int scratch = 0;
  if (status == 0)
    status = VK_EngineStatus(table()->Final(choice_.context.context, nullptr, &scratch, 0, s));
  if (status == 0) {
    VK_Wipe(message_, messageLength_);
    messageLength_ = 0;
  }
  return status;
}

// Returns null when the algorithm object has no table slot, before its flags are touched. The
// handler receives the slot's address, not its content, so a table can be put there later.
AlgorithmHandler *AIT_EC_ESNewHandler(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg) {
  ITEM **slot = FindAccelTableSlot(alg);
  if (slot == nullptr) return nullptr;
  alg->algorithm.flags |= VK_FLAG_EC_ACCEL;
  return new AH_ECES(&alg->algorithm.extendedError, slot);
}

}  // namespace veska
