// Algorithm and key objects: creation, handle checks, the generic set and
// get steps, and the extended-error queries.
#include <gtest/gtest.h>

#include <vector>

#include "core/objects.h"
#include "support/t_counting.h"
#include "test_types.h"
#include "support/bytes.h"

using namespace veska;

using vktest::AI_Test;
using vktest::TestDigest;
using vktest::TestEncrypt;

namespace {

// ---- Test info types --------------------------------------------------------

// Caches one pair, then fails: the object counts as having info after it.
int AddThenFail(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *) {
  // The order matters: the pair is in the cache before the error is returned, and nothing here
  // takes it out again. AFailedFirstSetStillCountsAsInfo rests on that.
  VK_InfoCacheAddInfo(&alg->algorithm.infoCache, type, nullptr);
  return VK_ERR_ALG_INFO_FORMAT;
}
// The slots are AddInfo, NewHandler and MakeInfo, in that order. NewHandler is null in the types
// here that need no handler.
constexpr AlgorithmInfoTypeVTable kAddThenFail = {AddThenFail, nullptr,
                                                  VK_AlgorithmInfoTypeMakeError};
const AlgorithmInfoType AIT_AddThenFail = {&kAddThenFail, "AIT_AddThenFail", 0, nullptr};
// Algorithm selectors here return 0, while the key selector KI_Three returns 1. Keep this when
// adding one.
int AI_AddThenFail(const AlgorithmInfoType **t) {
  *t = &AIT_AddThenFail;
  return 0;
}

// Sets flag 2, like the CBC types.
int AddSetsFlag2(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *) {
  // Or-ed in, so that flags already on the object stay. AI_Resettable can be set afterwards
  // because of this bit.
  alg->algorithm.flags |= VK_FLAG_CBC_IV;
  return VK_InfoCacheAddInfo(&alg->algorithm.infoCache, type, nullptr);
}
constexpr AlgorithmInfoTypeVTable kSetsFlag2 = {AddSetsFlag2, nullptr,
                                                VK_AlgorithmInfoTypeMakeError};
const AlgorithmInfoType AIT_SetsFlag2 = {&kSetsFlag2, "AIT_SetsFlag2", 0, nullptr};
int AI_SetsFlag2(const AlgorithmInfoType **t) {
  *t = &AIT_SetsFlag2;
  return 0;
}

// Re-settable while flag 2 is set; caches nothing.
int AddNothing(const AlgorithmInfoType *, VK_ALGORITHM_OBJ, const void *) { return 0; }
constexpr AlgorithmInfoTypeVTable kResettable = {AddNothing, nullptr,
                                                 VK_AlgorithmInfoTypeMakeError};
// The third field names the flag an object that already has info must carry for this type to be
// set on it. The other types here have 0 and can't be added to such an object.
const AlgorithmInfoType AIT_Resettable = {&kResettable, "AIT_Resettable", VK_FLAG_CBC_IV, nullptr};
int AI_Resettable(const AlgorithmInfoType **t) {
  *t = &AIT_Resettable;
  return 0;
}

// Made on request from the object's other info; counts how often.
int makeCalls = 0;
int MakeCounted(const AlgorithmInfoType *, void **info, VK_ALGORITHM_OBJ alg) {
  ++makeCalls;
  // The block comes from the object's own pool, so it goes away with the object and the fixture's
  // leak check still holds. Its content doesn't matter, as the test compares addresses.
  return VK_MemoryPoolAlloc(VK_AlgorithmPool(alg), info, 4);
}
constexpr AlgorithmInfoTypeVTable kMade = {AITNullAddInfo, nullptr, MakeCounted};
const AlgorithmInfoType AIT_Made = {&kMade, "AIT_Made", 0, nullptr};
int AI_Made(const AlgorithmInfoType **t) {
  *t = &AIT_Made;
  return 0;
}

// NewHandler that runs out of memory.
AlgorithmHandler *NoHandler(const AlgorithmInfoType *, VK_ALGORITHM_OBJ) { return nullptr; }
// AddInfo succeeds and NewHandler then returns null, which leaves the object with info but no
// handler.
constexpr AlgorithmInfoTypeVTable kNoHandler = {AITNullAddInfo, NoHandler,
                                                VK_AlgorithmInfoTypeMakeError};
const AlgorithmInfoType AIT_NoHandler = {&kNoHandler, "AIT_NoHandler", 0, nullptr};
int AI_NoHandler(const AlgorithmInfoType **t) {
  *t = &AIT_NoHandler;
  return 0;
}

// A key form made from the item form; the item must be 3 bytes.
int MakeFromItem(void **info, VK_KEY_OBJ key) {
  void *item;
  // Goes back through the key's own lookup, so a key without an item form passes its error on
  // unchanged.
  int status = VK_KeyGetInfo(key, &item, &KITItem);
  if (status != 0) return status;
  // A 2-byte item ends here, which RefusedKeyFormsAreNotCached uses. A 3-byte one is handed out as
  // the same pointer, not a copy, so it stays valid just as long as the key's item.
  if (static_cast<ITEM *>(item)->len != 3) return VK_ERR_WRONG_KEY_INFO;
  *info = item;
  return 0;
}
// The null first slot means that this form has no set step: it can only be made from another one.
const KeyInfoType KIT_Three = {nullptr, MakeFromItem, "KIT_Three"};
int KI_Three(const KeyInfoType **t) {
  *t = &KIT_Three;
  return 1;
}

// Gives each test a fresh, empty algorithm object and key object, and fails the test if blocks
// remain after both are destroyed.
class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the objects are created, so that their own blocks count as leaks if they
    // survive TearDown.
    baseline_ = vktest::LiveBlocks();
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_CreateKeyObject(&key_), 0);
  }
  void TearDown() override {
    // A test may have destroyed alg_ itself. The variable is then null, which the destroy call
    // accepts.
    VK_DestroyAlgorithmObject(&alg_);
    VK_DestroyKeyObject(&key_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_) << "blocks leaked";
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ alg_ = nullptr;
  VK_KEY_OBJ key_ = nullptr;
};

// Not const because ITEM's data pointer is not. Tests that share it choose the length they need,
// such as 2 for an item KI_Three refuses.
unsigned char kBytes[] = {1, 2, 3};

}  // namespace

TEST_F(Objects, DestroyAlwaysClearsTheVariable) {
  VK_ALGORITHM_OBJ none = nullptr;
  VK_DestroyAlgorithmObject(&none);
  EXPECT_EQ(none, nullptr);
  VK_DestroyAlgorithmObject(nullptr);
  VK_DestroyKeyObject(nullptr);

  // A key handle passed as an algorithm handle is left alone.
  VK_ALGORITHM_OBJ foreign = reinterpret_cast<VK_ALGORITHM_OBJ>(key_);
  // The object is not touched, but the caller's variable is cleared all the same.
  VK_DestroyAlgorithmObject(&foreign);
  EXPECT_EQ(foreign, nullptr);
  ITEM item = {kBytes, 3};
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_Item, &item), 0) << "the key must still be alive";

  VK_ALGORITHM_OBJ copy = alg_;
  VK_DestroyAlgorithmObject(&alg_);
  EXPECT_EQ(alg_, nullptr);
  VK_DestroyAlgorithmObject(&alg_);  // already destroyed variable
  EXPECT_EQ(alg_, nullptr);
  (void)copy;
}

TEST_F(Objects, HandleChecks) {
  // A record that looks destroyed: self cleared.
  AlgorithmWrap dead{};
  // The tag is right and the rest is zero from the braces, so only the cleared self can give this
  // record away.
  dead.typeTag = &ALGORITHM_TYPE_TAG;
  VK_ALGORITHM_OBJ deadHandle = &dead;
  VK_ALGORITHM_OBJ keyAsAlg = reinterpret_cast<VK_ALGORITHM_OBJ>(key_);
  VK_KEY_OBJ algAsKey = reinterpret_cast<VK_KEY_OBJ>(alg_);

  // One handle for each way to be bad: null, another object's tag, and a record that looks
  // destroyed.
  for (VK_ALGORITHM_OBJ bad : {VK_ALGORITHM_OBJ{nullptr}, keyAsAlg, deadHandle}) {
    EXPECT_EQ(VK_SetAlgorithmInfo(bad, AI_Test<TestDigest>, nullptr), VK_ERR_ALGORITHM_OBJ);
    EXPECT_EQ(VK_DigestInit(bad, nullptr, nullptr, nullptr), VK_ERR_ALGORITHM_OBJ);
    // The random calls refuse the same handles with a code of their own.
    EXPECT_EQ(VK_RandomInit(bad, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
    EXPECT_EQ(VK_GenerateRandomBytes(bad, nullptr, 0, nullptr), VK_ERR_RANDOM_OBJ);
  }
  ITEM item = {kBytes, 3};
  EXPECT_EQ(VK_SetKeyInfo(algAsKey, KI_Item, &item), VK_ERR_KEY_OBJ);
  EXPECT_EQ(VK_SetKeyInfo(nullptr, KI_Item, &item), VK_ERR_KEY_OBJ);
  void *out;
  EXPECT_EQ(VK_GetKeyInfo(&out, nullptr, KI_Item), VK_ERR_KEY_OBJ);
}

TEST_F(Objects, SelectorsAreTestedCrosswise) {
  auto kiAsAi = reinterpret_cast<VK_ALGORITHM_INFO_SELECTOR>(KI_Item);
  auto aiAsKi = reinterpret_cast<VK_KEY_INFO_SELECTOR>(AI_Test<TestDigest>);
  void *out;
  // The code names the kind of selector that was passed, not the kind of object. As alg_ has no
  // info yet, the get below also shows that the selector is checked before VK_ERR_ALG_NO_INFO can
  // arise.
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, kiAsAi, nullptr), VK_ERR_KEY_OPERATION);
  EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, kiAsAi), VK_ERR_KEY_OPERATION);
  EXPECT_EQ(VK_SetKeyInfo(key_, aiAsKi, nullptr), VK_ERR_ALG_OPERATION);
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, aiAsKi), VK_ERR_ALG_OPERATION);
}

TEST_F(Objects, AlgorithmInfoIsSetOnce) {
  // Starts non-null, so that the null read back further down must have been written by the
  // successful get.
  void *out = &out;
  EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_Test<TestDigest>), VK_ERR_ALG_NO_INFO);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_Test<TestDigest>, nullptr), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_Test<TestDigest>, nullptr), VK_ERR_ALG_INFO_SET);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_Test<TestEncrypt>, nullptr), VK_ERR_ALG_INFO_SET);
  // The info was set as null and comes back as null with status 0: the status, not the pointer,
  // tells whether a type is set.
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_Test<TestDigest>), 0);
  EXPECT_EQ(out, nullptr);
  // Not set and no MakeInfo of its own.
  EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_Test<TestEncrypt>), VK_ERR_WRONG_ALG_INFO);
}

TEST_F(Objects, AFailedFirstSetStillCountsAsInfo) {
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_AddThenFail, nullptr), VK_ERR_ALG_INFO_FORMAT);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_Test<TestDigest>, nullptr), VK_ERR_ALG_INFO_SET);
}

TEST_F(Objects, ResettableTypesNeedTheirFlag) {
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_Test<TestDigest>, nullptr), 0);
  // The digest type doesn't set flag 2, so the re-settable type is refused like any other.
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_Resettable, nullptr), VK_ERR_ALG_INFO_SET);

  VK_ALGORITHM_OBJ cbc = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&cbc), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(cbc, AI_SetsFlag2, nullptr), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(cbc, AI_Resettable, nullptr), 0);
  VK_DestroyAlgorithmObject(&cbc);

  // An empty object reaches the re-settable type's AddInfo, which decides.
  VK_ALGORITHM_OBJ empty = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&empty), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(empty, AI_Resettable, nullptr), 0);
  VK_DestroyAlgorithmObject(&empty);
}

TEST_F(Objects, MadeInfoIsCached) {
  // The object needs some info first, as a get on an empty one answers VK_ERR_ALG_NO_INFO.
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_Test<TestDigest>, nullptr), 0);
  // The counter is global, so it is cleared to count just this test's calls.
  makeCalls = 0;
  void *first = nullptr, *second = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&first, alg_, AI_Made), 0);
  ASSERT_EQ(VK_GetAlgorithmInfo(&second, alg_, AI_Made), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(makeCalls, 1);
}

TEST_F(Objects, AFailedNewHandlerLeavesInfoWithoutHandler) {
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_NoHandler, nullptr), VK_ERR_MEMORY);
  // The info was cached before the handler was asked for, so a retry is refused although the first
  // set failed.
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_NoHandler, nullptr), VK_ERR_ALG_INFO_SET);
  // The operations look for the handler, not the cache: the object reports no info here while a
  // set reports that info is present.
  EXPECT_EQ(VK_DigestInit(alg_, nullptr, nullptr, nullptr), VK_ERR_ALG_NO_INFO);
}

TEST_F(Objects, KeyInfoIsCopiedSetOnceAndMadeOnRequest) {
  unsigned char bytes[] = {7, 8, 9};
  ITEM item = {bytes, 3};
  void *out = nullptr;
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_Item), VK_ERR_KEY_NO_INFO);
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &item), 0);
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_Item, &item), VK_ERR_KEY_INFO_SET);
  bytes[0] = 0;  // the key holds its own copy
  ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_Item), 0);
  ITEM *got = static_cast<ITEM *>(out);
  ASSERT_EQ(got->len, 3u);
  EXPECT_EQ(got->data[0], 7);
  EXPECT_NE(got->data, bytes);

  void *made = nullptr, *again = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&made, key_, KI_Three), 0);
  ASSERT_EQ(VK_GetKeyInfo(&again, key_, KI_Three), 0);
  EXPECT_EQ(made, again);
}

TEST_F(Objects, RefusedKeyFormsAreNotCached) {
  ITEM item = {kBytes, 2};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &item), 0);
  void *out;
  // Counted after the item is set, so a pair added by either refused request would show up in the
  // comparison below.
  unsigned int pairs = key_->infoCache.count;
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_Three), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_Three), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(key_->infoCache.count, pairs);
}

TEST_F(Objects, ExtendedErrorQueriesReadEmptyForAnyHandle) {
  auto expectEmpty = [](auto query) {
    // Both outputs start with values other than the expected ones, so the zeros checked below must
    // come from the query. The length 5 is larger than kBytes but is only overwritten.
    ITEM data = {kBytes, 5};
    int code = 99;
    query(&data, &code);
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.len, 0u);
    EXPECT_EQ(code, 0);
  };
  // Null and foreign handles are checked, not read as records.
  for (VK_ALGORITHM_OBJ a :
       {alg_, VK_ALGORITHM_OBJ{nullptr}, reinterpret_cast<VK_ALGORITHM_OBJ>(key_)})
    expectEmpty([a](ITEM *d, int *c) { VK_GetExtendedErrorInfo(a, d, c); });
  for (VK_KEY_OBJ k : {key_, VK_KEY_OBJ{nullptr}, reinterpret_cast<VK_KEY_OBJ>(alg_)})
    expectEmpty([k](ITEM *d, int *c) { VK_GetKeyExtendedErrorInfo(k, d, c); });
}

// Leading zero octets and leading zero bits don't count. For {0x01, 0x00} the top octet gives 1
// bit and the one below it 8, so 9; {0, 0xFF, 0xFF} gives 16. No octets at all count as 0 bits.
TEST(IntegerBits, CountsSignificantBits) {
  struct Case {
    std::vector<unsigned char> octets;
    unsigned int bits;
  } cases[] = {
      {{}, 0},     {{0, 0, 0}, 0},        {{0, 0, 1}, 1},
      {{0x80}, 8}, {{0, 0xFF, 0xFF}, 16}, {{0x01, 0x00}, 9},
  };
  for (const Case &c : cases)
    EXPECT_EQ(A_IntegerBits(c.octets.data(), static_cast<unsigned int>(c.octets.size())), c.bits);
}
