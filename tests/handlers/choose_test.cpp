// The forwarding handlers over small test methods: each operation reaches
// the bound method with its context, engine statuses come back converted,
// and an unbound handler answers 514 (538 for random objects).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handlers/choose.h"
#include "core/info_type.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

// ---- Toy methods ----------------------------------------------------------------

// Digest: byte sum and count, 4 bytes out.
struct SumCtx {
  // Final puts out only the low 16 bits of the sum and the low 8 bits of the count, so test
  // messages stay short enough for both to be exact.
  unsigned int sum, count;
};
int DQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  // The size reported here is also how EngineContextIsClearedOnDestroy picks this context out of
  // the freed blocks.
  return *size = sizeof(SumCtx), 0;
}
int DInit(void *c, const void *, const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  *static_cast<SumCtx *>(c) = {0, 0};
  return 0;
}
int DUpdate(void *c, const unsigned char *in, unsigned int n, SurrenderContext *) {
  auto *ctx = static_cast<SumCtx *>(c);
  for (unsigned int i = 0; i < n; ++i) ctx->sum += in[i];
  ctx->count += n;
  return 0;
}
int DFinal(void *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
           SurrenderContext *) {
  // The room check comes before any write and before the reset, so a refused Final leaves sum and
  // count intact and the caller can try again with a larger buffer.
  if (maxOut < 4) return 10;
  auto *ctx = static_cast<SumCtx *>(c);
  out[0] = static_cast<unsigned char>(ctx->sum), out[1] = static_cast<unsigned char>(ctx->sum >> 8);
  out[2] = static_cast<unsigned char>(ctx->count), out[3] = 0;
  *outLen = 4;
  *ctx = {0, 0};
  return 0;
}
int DMax(void *, unsigned int *out) { return *out = 4, 0; }
constexpr AlgaDigestTable kSum = {
    .Query = DQuery,
    .Init = DInit,
    .Update = DUpdate,
    .Final = DFinal,
    .GetMaxOutputLen = DMax,
};

// Random: a counter plus the seed bytes.
int RQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  return *size = 1, 0;
}
int RInit(void *c, const void *, const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  *static_cast<unsigned char *>(c) = 0;
  return 0;
}
int RUpdate(void *c, const unsigned char *seed, unsigned int n, SurrenderContext *) {
  // The one-byte state wraps modulo 256. Seed bytes are added to it, so an update moves the
  // counter on and does not restart it.
  for (unsigned int i = 0; i < n; ++i) *static_cast<unsigned char *>(c) += seed[i];
  return 0;
}
int RBytes(void *c, unsigned char *out, unsigned int n, SurrenderContext *) {
  // The post-increment stores the next value in the context, so one call carries on where the last
  // stopped: after 0, 1, 2 the next byte is 3.
  for (unsigned int i = 0; i < n; ++i) out[i] = (*static_cast<unsigned char *>(c))++;
  return 0;
}
constexpr AlgaRandomTable kCounter = {
    .Query = RQuery,
    .Init = RInit,
    .Update = RUpdate,
    .GenerateBytes = RBytes,
    .SetContextDestructor = nullptr,
};

// Key agreement: Phase1 answers the 3 random bytes it was handed; Phase2
// answers the other party's value reversed.
int KQuery(unsigned int *size, unsigned int *second, unsigned int *randomLen, const void *,
           const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = 4, *second = 8, *randomLen = 3;
  // Two contexts are asked for, of 4 and 8 bytes, and 3 random bytes for each Phase1. KPhase1
  // copies exactly 3, so the two numbers must change together.
  return 0;
}
int KInit(void *, void *second, const void *, const void *, const AlgorithmMethod *,
          VK_ExtendedError *, SurrenderContext *) {
  // The second context has a nonzero size in KQuery, so a null pointer here means the handler did
  // not pass it on. The nonzero status then makes VK_KeyAgreeInit fail in the test.
  return second == nullptr ? 2 : 0;
}
int KPhase1(void *, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            const unsigned char *random, SurrenderContext *) {
  if (maxOut < 3) return 10;
  // No length comes with the random bytes; the 3 relies on what KQuery asked for.
  std::memcpy(out, random, 3);
  *outLen = 3;
  return 0;
}
int KPhase2(void *, unsigned char *out, unsigned int *outLen, unsigned int,
            const unsigned char *other, unsigned int n, SurrenderContext *) {
  // The input is read from its end while the output is written from its start, so the two buffers
  // must not overlap.
  for (unsigned int i = 0; i < n; ++i) out[i] = other[n - 1 - i];
  *outLen = n;
  return 0;
}
int KSetDestructor(ResizeContext *) { return 0; }
constexpr AlgaKeyAgreeTable kEcho = {
    .Query = KQuery,
    .Init = KInit,
    .Phase1 = KPhase1,
    .Phase2 = KPhase2,
    .GetMaxOutputLen = nullptr,
    .SetContextDestructor = KSetDestructor,
};

// Encryption keyed by the item form: XOR with the key's first byte.
int EQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
           VK_ExtendedError *) {
  return *size = 1, 0;
}
// The key info is read as an ITEM, which is why AM_XorEncrypt names KITItem as its key form. The
// item needs at least one byte, and that byte is copied into the context, so later updates don't
// go back to the key.
int EInit(void *c, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
          VK_ExtendedError *, SurrenderContext *) {
  *static_cast<unsigned char *>(c) = static_cast<const ITEM *>(keyInfo)->data[0];
  return 0;
}
int EUpdate(void *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            const unsigned char *in, unsigned int n, SurrenderContext *) {
  // Output is as long as input, and the check covers the whole call before the first byte is
  // written, so a refused update leaves the buffer as it was.
  if (maxOut < n) return 10;
  for (unsigned int i = 0; i < n; ++i) out[i] = in[i] ^ *static_cast<unsigned char *>(c);
  *outLen = n;
  return 0;
}
int EFinal(void *, unsigned char *, unsigned int *outLen, unsigned int, SurrenderContext *) {
  // XOR holds nothing back between updates, so there is no last block to put out.
  return *outLen = 0, 0;
}
int EMax(void *, unsigned int *out, unsigned int in) { return *out = in, 0; }
int EBlock(void *, unsigned int *out) { return *out = 1, 0; }
constexpr AlgaEncryptDecryptTable kXor = {
    .Query = EQuery,
    .Init = EInit,
    .Update = EUpdate,
    .Final = EFinal,
    .GetMaxOutputLen = EMax,
    .GetBlockLen = EBlock,
    .SetContextDestructor = nullptr,
};

// Table building: reports a size and writes that many bytes.
int TQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  return *size = 1, 0;
}
int TInit(void *, const void *, const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  return 0;
}
int TUpdate(void *, void *, void *, void *) { return 0; }
int TFinal(void *, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
           SurrenderContext *) {
  // The 7 must agree with TSize, which is what a caller uses to size the buffer: 6 bytes are
  // refused, 7 are enough.
  if (maxOut < 7) return 10;
  std::memset(out, 7, 7);
  return *outLen = 7, 0;
}
int TSize(void *, unsigned int *size) { return *size = 7, 0; }
constexpr AlgaBuildTableTable kTable = {
    .Query = TQuery,
    .Init = TInit,
    .Update = TUpdate,
    .Final = TFinal,
    .GetBufSize = TSize,
    .SetContextDestructor = nullptr,
};

// ---- Info types building the handlers ----------------------------------------------

template <typename H>
AlgorithmHandler *New(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  // The handler is given the address of the extended error inside the algorithm object, so it must
  // not outlive that object.
  return new H(&alg->algorithm.extendedError, type, nullptr);
}
// Gives each handler class H its own static info type, whose vtable builds an H through New. The
// methods below point at that type and Selector hands the same one to VK_SetAlgorithmInfo, so an
// object and the method meant for it share one address.
template <typename H>
struct Type {
  static constexpr AlgorithmInfoTypeVTable vtable = {AITNullAddInfo, New<H>,
                                                     VK_AlgorithmInfoTypeMakeError};
  static const char *Name() { return __PRETTY_FUNCTION__; }  // one name per handler class
  static inline const AlgorithmInfoType type = {&vtable, Name(), 0, nullptr};
  static int Selector(const AlgorithmInfoType **t) { return *t = &type, 0; }
};

const AlgorithmMethod AM_Sum = {&Type<AHChooseDigest>::type, 0, nullptr, &kSum};
const AlgorithmMethod AM_Counter = {&Type<AHChooseRandom>::type, 0, nullptr, &kCounter};
const AlgorithmMethod AM_Echo = {&Type<AHChooseKeyAgree>::type, 0, nullptr, &kEcho};
const AlgorithmMethod AM_XorEncrypt = {&Type<AHChooseEncrypt>::type, 1, &KITItem, &kXor};
const AlgorithmMethod AM_Table = {&Type<AHChooseBuildTable>::type, 1, nullptr, &kTable};
// The list ends with a null entry. Every test passes the whole list, so a handler has to pick out
// its own method among those of other kinds.
const AlgorithmMethod *const kChooser[] = {&AM_Sum,        &AM_Counter, &AM_Echo,
                                           &AM_XorEncrypt, &AM_Table,   nullptr};

// Objects made through Alg and Key are recorded in the fixture and destroyed in TearDown, after
// which the number of live blocks must be back at its value from SetUp. Each test in the group is
// therefore a leak check too, also when an assertion ends it early.
class Choose : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = vktest::LiveBlocks(); }
  void TearDown() override {
    for (auto *a : algs_) VK_DestroyAlgorithmObject(&a);
    for (auto *k : keys_) VK_DestroyKeyObject(&k);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  template <typename H>
  VK_ALGORITHM_OBJ Alg() {
    // EXPECT is used here and in Key because the ASSERT macros return without a value and don't
    // compile in a function that returns one.
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(a, Type<H>::Selector, nullptr), 0);
    algs_.push_back(a);
    return a;
  }
  VK_KEY_OBJ Key(unsigned char byte) {
    VK_KEY_OBJ k = nullptr;
    EXPECT_EQ(VK_CreateKeyObject(&k), 0);
    // The item points at the parameter, which is gone once Key returns, so the tests need the key
    // object to hold its own copy of the byte by then.
    ITEM item = {&byte, 1};
    EXPECT_EQ(VK_SetKeyInfo(k, KI_Item, &item), 0);
    keys_.push_back(k);
    return k;
  }
  long baseline_ = 0;
  std::vector<VK_ALGORITHM_OBJ> algs_;
  std::vector<VK_KEY_OBJ> keys_;
  unsigned char out_[16];
  unsigned int len_ = 0;
};

}  // namespace

TEST_F(Choose, DigestForwardsAndConvertsAShortBuffer) {
  VK_ALGORITHM_OBJ d = Alg<AHChooseDigest>();
  ASSERT_EQ(VK_DigestInit(d, nullptr, kChooser, nullptr), 0);
  // The bytes add up to 256, or 0x0100, so the low byte is 0 and the carry shows in the second:
  // the result starts 00 01, followed by the count 4.
  const unsigned char msg[] = {1, 2, 3, 250};
  ASSERT_EQ(VK_DigestUpdate(d, msg, 4, nullptr), 0);
  EXPECT_EQ(VK_DigestFinal(d, out_, &len_, 3, nullptr), VK_ERR_OUTPUT_LEN);
  // Succeeds with the full sum only because the refused call before it did not reset the context.
  ASSERT_EQ(VK_DigestFinal(d, out_, &len_, 4, nullptr), 0);
  EXPECT_EQ(len_, 4u);
  EXPECT_EQ(out_[0], 0x00);
  EXPECT_EQ(out_[1], 0x01);
  EXPECT_EQ(out_[2], 4);
}

TEST_F(Choose, RandomForwardsAndAnswers538WhileUnbound) {
  VK_ALGORITHM_OBJ r = Alg<AHChooseRandom>();
  EXPECT_EQ(VK_GenerateRandomBytes(r, out_, 2, nullptr), VK_ERR_RANDOM_NOT_INITIALIZED);
  ASSERT_EQ(VK_RandomInit(r, kChooser, nullptr), 0);
  const unsigned char seed[] = {5};
  ASSERT_EQ(VK_RandomUpdate(r, seed, 1, nullptr), 0);
  ASSERT_EQ(VK_GenerateRandomBytes(r, out_, 3, nullptr), 0);
  EXPECT_EQ(std::vector<unsigned char>(out_, out_ + 3), (std::vector<unsigned char>{5, 6, 7}));
  // A failed re-Init unbinds it: 538, even though the object was initialised.
  const AlgorithmMethod *none[] = {nullptr};
  // A chooser holding just the terminator offers no method, so the binding fails after the earlier
  // one has been given up.
  EXPECT_EQ(VK_RandomInit(r, none, nullptr), VK_ERR_NO_METHOD);
  EXPECT_EQ(VK_GenerateRandomBytes(r, out_, 1, nullptr), VK_ERR_RANDOM_NOT_INITIALIZED);
}

TEST_F(Choose, KeyAgreementDrawsItsRandomBytesFirst) {
  VK_ALGORITHM_OBJ k = Alg<AHChooseKeyAgree>(), r = Alg<AHChooseRandom>();
  ASSERT_EQ(VK_KeyAgreeInit(k, nullptr, kChooser, nullptr), 0);
  // A random object that was never initialised: its own status, before the method.
  len_ = 99;
  EXPECT_EQ(VK_KeyAgreePhase1(k, out_, &len_, 16, r, nullptr), VK_ERR_RANDOM_NOT_INITIALIZED);
  // The marker 99 is still there, so the failed draw stopped the call before KPhase1 could store
  // its length.
  EXPECT_EQ(len_, 99u);
  EXPECT_EQ(VK_KeyAgreePhase1(k, out_, &len_, 16, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
  ASSERT_EQ(VK_RandomInit(r, kChooser, nullptr), 0);
  ASSERT_EQ(VK_KeyAgreePhase1(k, out_, &len_, 16, r, nullptr), 0);
  // No seed was added, so the counter starts from 0 and the three bytes drawn are 0, 1, 2.
  EXPECT_EQ(std::vector<unsigned char>(out_, out_ + len_), (std::vector<unsigned char>{0, 1, 2}));
  ASSERT_EQ(VK_KeyAgreePhase1(k, out_, &len_, 16, r, nullptr), 0);
  EXPECT_EQ(out_[0], 3) << "each Phase1 draws afresh";
  EXPECT_EQ(VK_KeyAgreePhase1(k, out_, &len_, 2, r, nullptr), VK_ERR_OUTPUT_LEN);
  const unsigned char other[] = {1, 2};
  ASSERT_EQ(VK_KeyAgreePhase2(k, out_, &len_, 16, other, 2, nullptr), 0);
  EXPECT_EQ(out_[0], 2);
}

TEST_F(Choose, ASecondEncryptInitRebindsWithTheNewKey) {
  VK_ALGORITHM_OBJ e = Alg<AHChooseEncrypt>();
  const unsigned char in[] = {0x0F};
  ASSERT_EQ(VK_EncryptInit(e, Key(0xF0), kChooser, nullptr), 0);
  ASSERT_EQ(VK_EncryptUpdate(e, out_, &len_, 16, in, 1, nullptr, nullptr), 0);
  // 0x0F XOR 0xF0 is 0xFF. With the second key, 0x0F, the same input gives 0, which a leftover
  // first key could not produce.
  EXPECT_EQ(out_[0], 0xFF);
  ASSERT_EQ(VK_EncryptInit(e, Key(0x0F), kChooser, nullptr), 0);
  ASSERT_EQ(VK_EncryptUpdate(e, out_, &len_, 16, in, 1, nullptr, nullptr), 0);
  EXPECT_EQ(out_[0], 0x00);
  EXPECT_EQ(VK_EncryptUpdate(e, out_, &len_, 0, in, 1, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  // No decryption method in the chooser.
  EXPECT_EQ(VK_DecryptInit(e, keys_[0], kChooser, nullptr), VK_ERR_NO_METHOD);
  // The object was bound for encryption just before, yet decryption must answer as not initialised
  // and not fall back on that binding.
  EXPECT_EQ(VK_DecryptUpdate(e, out_, &len_, 16, in, 1, nullptr, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
}

TEST_F(Choose, TableBuildingForwards) {
  VK_ALGORITHM_OBJ t = Alg<AHChooseBuildTable>();
  ASSERT_EQ(VK_BuildTableInit(t, kChooser, nullptr), 0);
  unsigned int size = 0;
  ASSERT_EQ(VK_BuildTableGetBufSize(t, &size, nullptr), 0);
  EXPECT_EQ(size, 7u);
  // Null arguments are fine here because TUpdate ignores all of them.
  EXPECT_EQ(VK_BuildTableUpdate(t, nullptr, nullptr, nullptr), 0);
  // TFinal would write its length through this pointer, as 16 bytes are room enough, so the null
  // has to be caught before the method is called.
  EXPECT_EQ(VK_BuildTableFinal(t, out_, nullptr, 16, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_BuildTableFinal(t, out_, &len_, 6, nullptr), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_BuildTableFinal(t, out_, &len_, 16, nullptr), 0);
  EXPECT_EQ(len_, 7u);
}

// Every allocation of a digest object's life fails in turn: the failing call
// reports 518 and destroying the object leaves nothing behind.
TEST(ChooseMemory, EveryAllocationFailureIsReportedAndLeaksNothing) {
  long baseline = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    VK_ALGORITHM_OBJ d = nullptr;
    // Each later step runs only while the status is 0, so the first failure is the one checked at
    // the end.
    int status = VK_CreateAlgorithmObject(&d);
    if (status == 0) status = VK_SetAlgorithmInfo(d, Type<AHChooseDigest>::Selector, nullptr);
    if (status == 0) status = VK_DigestInit(d, nullptr, kChooser, nullptr);
    const unsigned char msg[] = {1, 2, 3};
    unsigned char out[4];
    unsigned int len;
    if (status == 0) status = VK_DigestUpdate(d, msg, 3, nullptr);
    if (status == 0) status = VK_DigestFinal(d, out, &len, 4, nullptr);
    EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
    // Runs on every path, whichever step failed, including the one where creation failed and the
    // pointer may still be null.
    VK_DestroyAlgorithmObject(&d);
    EXPECT_EQ(vktest::LiveBlocks(), baseline);
    // Tells the driver whether this round got through the whole sequence without a failure.
    return status == 0;
  });
  EXPECT_GE(runs, 4);  // object, pair array (with its entry array), handler, context
}

// The engine context is cleared before it is freed.
TEST(ChooseMemory, EngineContextIsClearedOnDestroy) {
  VK_ALGORITHM_OBJ d = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&d), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(d, Type<AHChooseDigest>::Selector, nullptr), 0);
  ASSERT_EQ(VK_DigestInit(d, nullptr, kChooser, nullptr), 0);
  const unsigned char msg[] = {9, 9, 9};
  ASSERT_EQ(VK_DigestUpdate(d, msg, 3, nullptr), 0);
  // Placed after all the set-up so that the loop below looks at the blocks released by the destroy
  // call.
  vktest::ResetCounts();
  VK_DestroyAlgorithmObject(&d);
  bool contextCleared = false;
  int uncleared = 0;
  for (const auto &f : vktest::Freed()) {
    // The context is recognised by its size alone. If SumCtx grew or shrank to the size of another
    // block freed here, the flag could come from the wrong one.
    if (f.size == sizeof(SumCtx)) contextCleared = f.cleared;
    uncleared += f.cleared ? 0 : 1;
  }
  EXPECT_TRUE(contextCleared);
  // An exact count: a context left uncleared would make it 4, and a new uncleared allocation in
  // the object's life also shows up here.
  EXPECT_EQ(uncleared, 3);  // object record, handler record, pool entry array
}
