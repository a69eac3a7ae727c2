// The codec memory pool and the input streams.
#include <gtest/gtest.h>

#include <cstring>

#include "asn1_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace asntest;

namespace {

// A plain function pointer carries no context, so the destructor counts in a global, which SetUp
// resets before each test.
int destroyed = 0;
// Frees the object without clearing it, which makes it recognisable among the freed blocks by its
// cleared flag.
void CountingDestructor(void *p) {
  ++destroyed;
  T_free(p);
}

// Every test gets a fresh pool and is checked for leaks at its end, so blocks that a test
// allocates outside the pool must be freed by the test itself.
class MemPool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the pool exists, so that the pool's own record and array count as leaks if they
    // survive TearDown.
    base_ = vktest::LiveBlocks();
    ASSERT_EQ(U_MemPoolCreate(&pool_), 0);
    destroyed = 0;
  }
  void TearDown() override {
    // Takes the address of the holder and sets it to null.
    U_MemPoolZeroAndDestroy(&pool_);
    EXPECT_EQ(pool_, nullptr);
    EXPECT_EQ(vktest::LiveBlocks(), base_);
  }
  long base_ = 0;
  U_MemPool *pool_ = nullptr;
};

}  // namespace

// The array of entries starts with room for ten and grows by ten more when an eleventh block
// arrives.
TEST_F(MemPool, GrowthByTenAndReset) {
  void *b = nullptr;
  // b is overwritten each time, which loses nothing because the pool keeps every block.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(U_MemPoolMallocAndZero(pool_, 8, &b), 0);
  EXPECT_EQ(pool_->capacity, 10u);
  // The length 4 includes the terminating zero, so the copy can be compared as a string.
  ASSERT_EQ(U_MemPoolMallocAndCopy(pool_, 4, "abc", &b), 0);
  EXPECT_STREQ(static_cast<char *>(b), "abc");
  EXPECT_EQ(pool_->capacity, 20u);
  EXPECT_EQ(pool_->count, 11u);
  void *obj = T_malloc(16);
  // From here the pool owns the object and must release it through the destructor, not by a plain
  // free.
  ASSERT_EQ(U_MemPoolAdoptObject(pool_, obj, CountingDestructor), 0);
  void *buf = T_malloc(24);
  // A nonzero fill makes it observable whether the pool clears an adopted buffer. The length given
  // with it tells the pool how much to clear.
  std::memset(buf, 0x77, 24);
  ASSERT_EQ(U_MemPoolAdoptBuffer(pool_, 24, buf), 0);

  // Forgets the frees so far, so that the list below holds only what the reset releases: eleven
  // blocks, the object and the buffer.
  vktest::ResetCounts();
  U_MemPoolReset(pool_, 1);
  EXPECT_EQ(pool_->count, 0u);
  EXPECT_EQ(pool_->capacity, 20u) << "the array is kept";
  EXPECT_EQ(destroyed, 1);
  // Every block without destructor was zeroed (the adopted object went to
  // its destructor, which does not clear).
  int uncleared = 0;
  for (const auto &f : vktest::Freed()) uncleared += f.cleared ? 0 : 1;
  EXPECT_EQ(uncleared, 1);
  EXPECT_EQ(vktest::LiveBlocks(), base_ + 2) << "only the pool record and its array remain";
  U_MemPoolReset(pool_, 0);
  EXPECT_EQ(destroyed, 1) << "a released object is not destroyed twice";
}

// Pool functions accept only blocks the pool has on its list. A refused call leaves the caller's
// pointer alone, and a successful free sets it to null.
TEST_F(MemPool, FreeAndRealloc) {
  void *a = nullptr, *stranger = T_malloc(4);
  ASSERT_EQ(U_MemPoolMalloc(pool_, 8, &a), 0);
  // Keeps the old address, since the free below nulls a and the second attempt needs it.
  void *keep = a;
  // stranger was never given to the pool, so it stays with the test, which frees it itself.
  EXPECT_EQ(U_MemPoolFree(pool_, &stranger), U_MEMPOOL_ERROR);
  EXPECT_NE(stranger, nullptr);
  T_free(stranger);
  EXPECT_EQ(U_MemPoolFree(pool_, &a), 0);
  EXPECT_EQ(a, nullptr);
  // The address is no longer on the list, so the pool must refuse it instead of freeing it twice.
  a = keep;
  EXPECT_EQ(U_MemPoolFree(pool_, &a), U_MEMPOOL_ERROR) << "second free";
  void *nothing = nullptr;
  EXPECT_EQ(U_MemPoolZeroAndFree(pool_, &nothing), U_MEMPOOL_ERROR);
  EXPECT_EQ(_U_MemPoolFindObject(pool_, nullptr), nullptr);

  void *r = nullptr;
  ASSERT_EQ(U_MemPoolRealloc(pool_, 4, &r), 0) << "null block: a new one";
  std::memcpy(r, "wxyz", 4);
  vktest::ResetCounts();
  // Growing from 4 to 6 copies the contents into a new block and clears the old one before freeing
  // it, so no data stays behind in released memory.
  ASSERT_EQ(U_MemPoolRealloc(pool_, 6, &r), 0);
  EXPECT_EQ(std::memcmp(r, "wxyz", 4), 0);
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_TRUE(vktest::Freed()[0].cleared);
  // Shrinking keeps the first two octets.
  ASSERT_EQ(U_MemPoolRealloc(pool_, 2, &r), 0);
  EXPECT_EQ(std::memcmp(r, "wx", 2), 0);
  EXPECT_EQ(U_MemPoolZeroAndFree(pool_, &r), 0);

  void *obj = T_malloc(4);
  // Unlike U_MemPoolAdoptObject, the helper takes a length and a destructor together.
  ASSERT_EQ(_U_MemPoolAdoptHelper(pool_, 4, obj, CountingDestructor), 0);
  // An object with a destructor cannot be moved to another size. After the refusal obj is still
  // valid, and the free below runs its destructor once.
  EXPECT_EQ(U_MemPoolRealloc(pool_, 8, &obj), U_MEMPOOL_ERROR);
  EXPECT_EQ(U_MemPoolFree(pool_, &obj), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(MemPool, AllocationFailures) {
  for (int i = 0; i < 9; ++i) {
    void *b = nullptr;
    ASSERT_EQ(U_MemPoolMalloc(pool_, 1, &b), 0);
  }
  // Measured after nine blocks; the tenth then accounts for the one extra block expected below.
  long live = vktest::LiveBlocks();
  void *b = nullptr;
  ASSERT_EQ(U_MemPoolMalloc(pool_, 1, &b), 0);  // fills the array
  // The argument counts the allocations that still succeed: 0 fails the next one, 1 the one after
  // it, and -1 turns failing off.
  vktest::FailAllocation(1);                    // the block succeeds, the array growth fails
  EXPECT_EQ(U_MemPoolMalloc(pool_, 1, &b), U_MEMPOOL_ERROR);
  vktest::FailAllocation(-1);
  // b still held the tenth block, so the failing call has to null it. The block allocated before
  // the growth failed is freed again and the count stays at 10.
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(vktest::LiveBlocks(), live + 1);
  EXPECT_EQ(pool_->count, 10u);
  vktest::FailAllocation(0);
  EXPECT_EQ(U_MemPoolMalloc(pool_, 1, &b), U_MEMPOOL_ERROR);
  vktest::FailAllocation(-1);
  U_MemPool *other = nullptr;
  vktest::FailAllocation(0);
  EXPECT_EQ(U_MemPoolCreate(&other), U_MEMPOOL_ERROR);
  vktest::FailAllocation(-1);
  EXPECT_EQ(other, nullptr);
  U_MemPoolDestroy(&other);  // a null holder is harmless
}

// ---------------------------------------------------------------- streams

namespace {

// The codec receives a reader as an untyped pointer and calls it through ops, which must therefore
// stay the first member.
struct Reader {
  const ASN_ReaderOps *ops;
  const unsigned char *data;
  unsigned int len, pos;
  unsigned int maxChunk;  // at most this per call (a short read ends the input)
  int reads;
};

// Hands out the smallest of what is left, what was asked for and maxChunk, and moves pos on. It
// reports success even at the end of the input, where it delivers 0 octets.
int ReaderRead(void *r, unsigned char *dst, unsigned int *got, unsigned int max) {
  auto *rd = static_cast<Reader *>(r);
  ++rd->reads;
  unsigned int n = rd->len - rd->pos;
  if (n > max) n = max;
  if (n > rd->maxChunk) n = rd->maxChunk;
  // An empty input may have a null data pointer, which memcpy must not be given even for a length
  // of 0.
  if (n != 0) std::memcpy(dst, rd->data + rd->pos, n);
  rd->pos += n;
  *got = n;
  return 0;
}
const ASN_ReaderOps kReaderOps = {nullptr, ReaderRead};

struct Sum {
  unsigned int len;
  unsigned int sum;
};
// Adds to the sum without resetting it, so the slot must be zeroed before each decoding whose
// result is compared.
int SumContents(ASN_ELEMENT *el, void *slot) {
  auto *s = static_cast<Sum *>(slot);
  s->len = el->contentsLen;
  for (unsigned int i = 0; i < el->contentsLen; ++i) s->sum += el->contents[i];
  return 0;
}

}  // namespace

TEST(Stream, DecodeLikeWholeInput) {
  // SEQUENCE { INTEGER, OCTET STRING of 100000 octets }: larger than the
  // first buffer, so the buffer grows while the reader supplies.
  Bytes enc = FromHex("30830186A8 020107 04830186A0");
  // The outer length 0186A8 is 100008: 3 octets of INTEGER, 5 of OCTET STRING header and 100000 of
  // contents.
  unsigned int expectSum = 0;
  for (unsigned int i = 0; i < 100000; ++i) {
    // The cast keeps the value modulo 256; the sum below uses the same cast so that both agree.
    enc.push_back(static_cast<unsigned char>(i * 7));
    expectSum += static_cast<unsigned char>(i * 7);
  }
  const ASN_TEMPLATE t[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                            {INT, OldBERGetUINT2, nullptr, 1, nullptr},
                            {OCT, SumContents, nullptr, 2, nullptr},
                            {ASN_END, nullptr, nullptr, 0, nullptr}};
  long base = vktest::LiveBlocks();
  UINT2 v = 0;
  Sum sum{};
  void *values[] = {nullptr, &v, &sum};
  Reader r{&kReaderOps, enc.data(), static_cast<unsigned int>(enc.size()), 0, 0xFFFFFFFFu, 0};
  ASSERT_EQ(ASN_DecodeFromStream(t, nullptr, &r, values), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(sum.len, 100000u);
  EXPECT_EQ(sum.sum, expectSum);
  EXPECT_EQ(vktest::LiveBlocks(), base);

  // A reader that gives fewer octets than asked has ended: no further read.
  Reader shortR{&kReaderOps, enc.data(), static_cast<unsigned int>(enc.size()), 0, 1000, 0};
  sum = {};
  EXPECT_EQ(ASN_DecodeFromStream(t, nullptr, &shortR, values), ASN_E_TRUNCATED);
  // The first read returned 1000 octets although more were asked for, so the decoder has to report
  // truncation without calling again.
  EXPECT_EQ(shortR.reads, 1);

  // A small encoding and malformed ones give the same codes as ASN_Decode.
  struct {
    // In the length mismatch case the SEQUENCE claims 7 octets, but its INTEGER and OCTET STRING
    // take only 3 each and leave one over. The 3080 case has indefinite length and ends with 0000.
    const char *hex;
    int code;
  } cases[] = {{"3006 020105 040100", 0},
               {"3006 020105 0401", ASN_E_TRUNCATED},
               {"3080 020105 040100 0000", 0},
               {"3007 020105 04010000", ASN_E_LEN_MISMATCH},
               {"3005 020105 0285", ASN_E_MALFORMED},
               {"", ASN_E_TRUNCATED}};
  for (auto &c : cases) {
    Bytes in = FromHex(c.hex);
    Reader rr{&kReaderOps, in.data(), static_cast<unsigned int>(in.size()), 0, 0xFFFFFFFFu, 0};
    sum = {};
    EXPECT_EQ(ASN_DecodeFromStream(t, nullptr, &rr, values), c.code) << c.hex;
    EXPECT_EQ(
        ASN_Decode(t, nullptr, in.data(), static_cast<unsigned int>(in.size()), nullptr, values),
        c.code);
  }
  EXPECT_EQ(vktest::LiveBlocks(), base);

  // Memory failures give 2051 and leave nothing behind.
  vktest::ForEachFailingAllocation([&](long) {
    // Each attempt needs its own reader, because the previous one has already used up its input.
    Reader rr{&kReaderOps, enc.data(), static_cast<unsigned int>(enc.size()), 0, 0xFFFFFFFFu, 0};
    int s = ASN_DecodeFromStream(t, nullptr, &rr, values);
    EXPECT_EQ(vktest::LiveBlocks(), base);
    if (s != 0) {
      EXPECT_EQ(s, ASN_E_MEMORY);
    }
    // Success means that no allocation was made to fail any more, which ends the loop.
    return s == 0;
  });
}

namespace {
// Writes nothing but claims one octet more than the buffer can take; believing it would make the
// decoder read past its buffer.
int OverReport(void *, unsigned char *, unsigned int *got, unsigned int max) {
  *got = max + 1;
  return 0;
}
const ASN_ReaderOps kOverOps = {nullptr, OverReport};
}  // namespace

TEST(Stream, ReaderClaimingTooMuchIsRefused) {
  struct {
    const ASN_ReaderOps *ops;
  } over{&kOverOps};
  const ASN_TEMPLATE t[] = {{INT, nullptr, nullptr, 0, nullptr}};
  void *v[] = {nullptr};
  long base = vktest::LiveBlocks();
  EXPECT_EQ(ASN_DecodeFromStream(t, nullptr, &over, v), ASN_E_BAD_ARG);
  EXPECT_EQ(vktest::LiveBlocks(), base);
}

// A flush moves the unread octets to the front and fills the rest of the buffer from the reader,
// so the pointer and length of an earlier flush are out of date afterwards.
TEST(Stream, FlushStreamRefill) {
  Bytes data(40000);
  for (unsigned int i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  Reader r{&kReaderOps, data.data(), static_cast<unsigned int>(data.size()), 0, 0xFFFFFFFFu, 0};
  ASN_FlushStream fs;
  ASN_FlushStreamConstructor(&fs, &r);
  unsigned char *p = nullptr;
  unsigned int len = 0;
  ASSERT_EQ(fs.ops->flush(&fs, &p, &len), 0);
  EXPECT_EQ(len, 32000u);
  // The reader filled the whole request of 32000, so the end is not known yet, although only 8000
  // octets remain.
  EXPECT_EQ(fs.endOfInput, 0);
  // Must be set before the next flush, which keeps only the octets behind it: 32000 - 30000 =
  // 2000.
  fs.consumed = 30000;  // the decoder used that much
  ASSERT_EQ(ASN_FlushStreamFlush(&fs, &p, &len), 0);
  EXPECT_EQ(len, 10000u) << "2000 unread moved to the front, 8000 more read";
  EXPECT_EQ(p[0], static_cast<unsigned char>(30000));
  // The reader delivered 8000 octets where 30000 would have fitted, and a short read marks the
  // end.
  EXPECT_EQ(fs.endOfInput, 1);
  ASSERT_EQ(_A_FlushStreamFlushExtended(&fs, &p, &len, 0), 0);
  EXPECT_EQ(fs.capacity, 32000u);
  // Asking for 50000 enlarges the buffer to 50050. Nothing was consumed and the reader has ended,
  // so the same 10000 octets must survive the move.
  ASSERT_EQ(_A_FlushStreamFlushExtended(&fs, &p, &len, 50000), 0);
  EXPECT_EQ(fs.capacity, 50050u);
  EXPECT_EQ(len, 10000u);
  EXPECT_EQ(p[9999], static_cast<unsigned char>(39999));
  // Leaves out the buffers freed while growing, so that only the release by the destructor is
  // counted.
  vktest::ResetCounts();
  ASN_FlushStreamDestructor(&fs);
  ASSERT_EQ(vktest::Freed().size(), 1u);
  EXPECT_TRUE(vktest::Freed()[0].cleared);
}
