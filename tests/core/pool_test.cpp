// The memory pool, the info cache and the resizable context: growth,
// clearing before release, and what survives an allocation failure.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/objects.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

// Runs the pool, the info cache and the resizable context against counters from vktest that track
// live blocks, list freed blocks with a cleared flag, and can make a chosen allocation fail. The
// fixture takes its baseline before the pool is constructed and destroys the pool before
// comparing, so whatever the pool still holds must go with it. Tests outside the fixture that
// check for leaks take the same baseline by hand. Resetting the counters ahead of a step keeps
// earlier frees out of the Freed() list that the test then inspects.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    VK_MemoryPoolConstructor(&pool_);
    vktest::ResetCounts();
  }
  void TearDown() override {
    VK_MemoryPoolDestructor(&pool_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  long baseline_ = 0;
  VK_MemoryPool pool_;
};

// Fills the block with a nonzero pattern, so a block later found zeroed must have been wiped and
// was not merely zero from the start. The pool keeps ownership; callers may ignore the result.
void *Secret(VK_MemoryPool *pool, unsigned int size) {
  void *p = nullptr;
  EXPECT_EQ(VK_MemoryPoolAlloc(pool, &p, size), 0);
  if (p != nullptr) std::memset(p, 0xA5, size);
  return p;
}

}  // namespace

TEST_F(Pool, EntryArrayGrowsByTen) {
  // Ten entries fill the first array exactly; the eleventh forces the step from 10 to 20.
  for (int i = 0; i < 10; ++i) Secret(&pool_, 4);
  EXPECT_EQ(pool_.capacity, 10u);
  Secret(&pool_, 4);
  EXPECT_EQ(pool_.capacity, 20u);
  EXPECT_EQ(pool_.count, 11u);
}

TEST_F(Pool, ReleasedBlocksAreClearedFirst) {
  void *a = Secret(&pool_, 16);
  VK_MemoryPoolFree(&pool_, &a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(pool_.count, 1u) << "a freed entry stays counted";
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_TRUE(vktest::Freed()[0].cleared);

  Secret(&pool_, 32);
  // A zero-size block takes an entry like the others and must not show up as uncleared.
  Secret(&pool_, 0);
  VK_MemoryPoolDestructor(&pool_);
  // Every data block cleared; only the entry array (bookkeeping) is not.
  int uncleared = 0;
  for (const auto &f : vktest::Freed()) uncleared += f.cleared ? 0 : 1;
  EXPECT_EQ(uncleared, 1);
  // TearDown destroys the pool once more, so it needs a constructed one here.
  VK_MemoryPoolConstructor(&pool_);
}

int destroyed = 0;
// Frees the block itself: the pool hands an adopted block over, and TearDown's live count would
// show a block that nobody released.
void CountingDestructor(void *p) {
  ++destroyed;
  T_free(p);
}

TEST_F(Pool, AdoptedBlocksWithADestructorAreHandedToIt) {
  destroyed = 0;
  void *block = T_malloc(8);
  ASSERT_EQ(VK_MemoryPoolAdoptHelper(&pool_, block, 8, CountingDestructor), 0);
  EXPECT_EQ(VK_MemoryPoolFindAllocedObject(&pool_, block)->destructor, CountingDestructor);
  EXPECT_EQ(VK_MemoryPoolFindAllocedObject(&pool_, nullptr), nullptr);
  // Reset must run the destructor now; the count is read before TearDown destroys the pool.
  VK_MemoryPoolReset(&pool_);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(Pool, ReallocMovesWithoutLeavingTheOldContents) {
  unsigned char *p = static_cast<unsigned char *>(Secret(&pool_, 8));
  // The pool updates q, while p keeps the old address, which is stale once the block moves.
  void *q = p;
  ASSERT_EQ(VK_MemoryPoolRealloc(&pool_, &q, 64), 0);
  EXPECT_EQ(std::memcmp(q, "\xA5\xA5\xA5\xA5\xA5\xA5\xA5\xA5", 8), 0);
  EXPECT_EQ(VK_MemoryPoolFindAllocedObject(&pool_, q)->size, 64u);
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_EQ(vktest::Freed()[0].size, 8u);
  EXPECT_TRUE(vktest::Freed()[0].cleared) << "the old block must be cleared when it moves";
}

// Shrinking copies only what the new block holds (an overrun the sanitizer
// build would catch) and clears the larger old block.
TEST_F(Pool, ReallocShrinks) {
  void *q = Secret(&pool_, 64);
  // Setting up the 64-octet block must not count; the one free seen below is the old block's.
  vktest::ResetCounts();
  ASSERT_EQ(VK_MemoryPoolRealloc(&pool_, &q, 8), 0);
  EXPECT_EQ(std::memcmp(q, "\xA5\xA5\xA5\xA5\xA5\xA5\xA5\xA5", 8), 0);
  EXPECT_EQ(VK_MemoryPoolFindAllocedObject(&pool_, q)->size, 8u);
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_EQ(vktest::Freed()[0].size, 64u);
  EXPECT_TRUE(vktest::Freed()[0].cleared);
}

TEST_F(Pool, FailedReallocKeepsTheBlock) {
  void *p = Secret(&pool_, 8);
  void *q = p;
  // Counts from zero: 0 fails the very next allocation, and -1 switches the failure off again.
  vktest::FailAllocation(0);
  EXPECT_EQ(VK_MemoryPoolRealloc(&pool_, &q, 64), VK_ERR_MEMORY);
  vktest::FailAllocation(-1);
  EXPECT_EQ(q, p);
  // The last of the 8 octets still holds the pattern, so the block was neither wiped nor freed.
  EXPECT_EQ(static_cast<unsigned char *>(p)[7], 0xA5);
}

TEST_F(Pool, FailedRegistrationClearsAndFreesTheBlock) {
  // Fills the entry array to its capacity of 10, so registering one more block has to grow it.
  for (int i = 0; i < 10; ++i) Secret(&pool_, 4);
  vktest::ResetCounts();
  void *p = nullptr;
  vktest::FailAllocation(1);  // the block succeeds, the grown entry array fails
  EXPECT_EQ(VK_MemoryPoolAlloc(&pool_, &p, 12), VK_ERR_MEMORY);
  vktest::FailAllocation(-1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(pool_.count, 10u);
  // One free only: the new 12-octet block. The old entry array stays in use with its ten entries.
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_TRUE(vktest::Freed()[0].cleared);
}

TEST(InfoCache, FailedGrowKeepsEveryPair) {
  long baseline = vktest::LiveBlocks();
  VK_InfoCache cache;
  VK_InfoCacheConstructor(&cache);
  // Only the addresses serve, as distinct keys and values; the ints are never read.
  int types[4];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VK_InfoCacheAddInfo(&cache, &types[i], &types[i]), 0);
  vktest::FailAllocation(0, true);
  EXPECT_EQ(VK_InfoCacheAddInfo(&cache, &types[3], nullptr), VK_ERR_MEMORY);
  vktest::FailAllocation(-1);
  EXPECT_EQ(cache.count, 3u);
  for (int i = 0; i < 3; ++i) {
    void *out = nullptr;
    ASSERT_EQ(VK_InfoCacheFindInfo(&cache, &out, &types[i]), 0);
    EXPECT_EQ(out, &types[i]);
  }
  void *out;
  // The pair whose add failed must not be found, not even half stored.
  EXPECT_EQ(VK_InfoCacheFindInfo(&cache, &out, &types[3]), VK_ERR_NOT_SUPPORTED);
  // The first pair of a type wins.
  ASSERT_EQ(VK_InfoCacheAddInfo(&cache, &types[0], nullptr), 0);
  ASSERT_EQ(VK_InfoCacheFindInfo(&cache, &out, &types[0]), 0);
  EXPECT_EQ(out, &types[0]);
  VK_InfoCacheReset(&cache);
  EXPECT_EQ(cache.count, 0u);
  EXPECT_EQ(VK_InfoCacheFindInfo(&cache, &out, &types[0]), VK_ERR_NOT_SUPPORTED);
  VK_InfoCacheDestructor(&cache);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

std::vector<void *> destructorCalls;
// Notes the context it was given and frees nothing; the block stays with the ResizeContext.
void RecordDestructor(void *ctx) { destructorCalls.push_back(ctx); }

TEST(ResizeContext, ResizeRunsAndDropsTheInstalledDestructor) {
  long baseline = vktest::LiveBlocks();
  ResizeContext rc;
  ResizeContextConstructor(&rc);
  destructorCalls.clear();
  ASSERT_EQ(ResizeContextMakeNewContext(&rc, 16), 0);
  void *first = rc.context;
  std::memset(first, 0xA5, 16);
  rc.destructor = RecordDestructor;
  // Even with the size unchanged, the installed destructor runs on the old contents and is then
  // dropped, so it cannot run a second time on the new ones.
  ASSERT_EQ(ResizeContextMakeNewContext(&rc, 16), 0);
  EXPECT_EQ(rc.context, first) << "same size keeps the block";
  EXPECT_EQ(destructorCalls, std::vector<void *>{first});
  EXPECT_EQ(rc.destructor, nullptr);

  vktest::ResetCounts();
  vktest::FailAllocation(0);
  // The old block is given up before the new one is asked for, so a failure leaves an empty
  // context (null, size 0) and not the old 16 octets.
  EXPECT_EQ(ResizeContextMakeNewContext(&rc, 4096), VK_ERR_MEMORY);
  vktest::FailAllocation(-1);
  EXPECT_EQ(rc.context, nullptr);
  EXPECT_EQ(rc.size, 0u);
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_TRUE(vktest::Freed()[0].cleared) << "cleared before the resize";

  // An emptied context can be sized again after the failure.
  ASSERT_EQ(ResizeContextMakeNewContext(&rc, 8), 0);
  rc.destructor = RecordDestructor;
  destructorCalls.clear();
  vktest::ResetCounts();
  ResizeContextDestructor(&rc);
  EXPECT_EQ(destructorCalls.size(), 1u);
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_TRUE(vktest::Freed()[0].cleared);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

// Every allocation of a key's life fails in turn: each failure surfaces as
// 518 and nothing leaks.
TEST(ObjectMemory, EveryAllocationFailureIsReportedAndLeaksNothing) {
  long baseline = vktest::LiveBlocks();
  unsigned char secret[24];
  std::memset(secret, 0x5A, sizeof secret);
  // Each pass makes one allocation fail. Returning true reports a pass that went through
  // untouched, which ends the loop.
  long runs = vktest::ForEachFailingAllocation([&](long) {
    VK_KEY_OBJ key = nullptr;
    int status = VK_CreateKeyObject(&key);
    ITEM item = {secret, sizeof secret};
    if (status == 0) status = VK_SetKeyInfo(key, KI_Item, &item);
    void *out = nullptr;
    if (status == 0) status = VK_GetKeyInfo(&out, key, KI_Item);
    EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
    // Runs after a failure at any step, including a failed create, where the handle may still be
    // null. The pointer in out is not freed here, as it belongs to the key.
    VK_DestroyKeyObject(&key);
    EXPECT_EQ(vktest::LiveBlocks(), baseline);
    return status == 0;
  });
  EXPECT_GT(runs, 2);
}

TEST(ObjectMemory, KeyBytesAreClearedWhenTheKeyIsDestroyed) {
  unsigned char secret[24];
  std::memset(secret, 0x5A, sizeof secret);
  VK_KEY_OBJ key = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&key), 0);
  ITEM item = {secret, sizeof secret};
  ASSERT_EQ(VK_SetKeyInfo(key, KI_Item, &item), 0);
  vktest::ResetCounts();
  VK_DestroyKeyObject(&key);
  // Only bookkeeping is freed uncleared: the key record and the entry array.
  int uncleared = 0;
  for (const auto &f : vktest::Freed()) uncleared += f.cleared ? 0 : 1;
  EXPECT_EQ(uncleared, 2);
  // At least 4 frees with exactly 2 uncleared means that at least two blocks were wiped.
  EXPECT_GE(vktest::Freed().size(), 4u);
}
