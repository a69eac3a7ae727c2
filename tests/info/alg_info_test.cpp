// Algorithm-info types: every record is copied deep into the object and got
// back equal, the caller's buffers may change afterwards, range checks
// answer their codes before anything is copied, and the IV replacement
// types check the object before handing the IV on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/handler.h"
#include "info/iv_hooks.h"
#include "support/dsa_fips_example.h"
#include "support/t_counting.h"
#include "../core/test_types.h"

using namespace veska;

namespace {

// ---- Records as flat bytes --------------------------------------------------
// A record layout lists its fields: unsigned words, integer or byte ITEMs,
// and pointers to 8 bytes (IVs and salts). Self8 is a record that is itself
// 8 bytes. Flattening follows the pointers, so two records flatten equal when
// their contents are equal wherever they live.

enum Kind { kWord, kItem, kPtr8, kSelf8 };
// One entry of a layout, the description that lets a single test body handle records of different
// types. A case pairs a selector with a function that builds a record and with the record's
// layout; the copy test flattens the record, sets it, changes the caller's bytes and flattens what
// comes back. A second table holds records at and past the limits with the status each must get.
// Later tests look into the object itself: its info cache, its flags and the handler that a
// replaced IV is passed to.
struct Field {
  Kind kind;
  // Byte offset of the field inside the record. It is not read for kSelf8, where the record is
  // itself the data.
  std::size_t offset;
};
using Layout = std::vector<Field>;

// Reads the field in place, without a copy. T must be the field's real type and the offset must
// come from the record's own layout, or the read is misaligned or hits the wrong member.
template <typename T>
const T &At(const void *record, std::size_t offset) {
  return *reinterpret_cast<const T *>(static_cast<const unsigned char *>(record) + offset);
}

// Appends the listed fields in order, so padding between members never enters the comparison. An
// ITEM adds its length before its bytes, which keeps two neighbouring ITEMs from matching when
// their boundary has moved. For RC5_CBC this gives three words followed by the 8 IV bytes.
std::vector<unsigned char> Flatten(const void *record, const Layout &layout) {
  std::vector<unsigned char> out;
  auto put = [&](const unsigned char *p, std::size_t n) { out.insert(out.end(), p, p + n); };
  for (const Field &f : layout) {
    switch (f.kind) {
      case kWord: {
        unsigned int w = At<unsigned int>(record, f.offset);
        put(reinterpret_cast<const unsigned char *>(&w), sizeof w);
        break;
      }
      case kItem: {
        const ITEM &item = At<ITEM>(record, f.offset);
        put(reinterpret_cast<const unsigned char *>(&item.len), sizeof item.len);
        // An empty ITEM may have a null data pointer, as q has in the X962Random_V0 case, so its
        // pointer is left alone.
        if (item.len != 0) put(item.data, item.len);
        break;
      }
      case kPtr8:
        // The length is not stored in the record, so the pointer must refer to at least 8 bytes.
        put(At<unsigned char *>(record, f.offset), 8);
        break;
      case kSelf8:
        put(static_cast<const unsigned char *>(record), 8);
        break;
    }
  }
  return out;
}

// Changes every byte the caller's record owns or points at (adding, so that
// fields sharing a buffer cannot undo each other).
void Scribble(void *record, const Layout &layout) {
  // Adding one changes any byte value: 0xFF wraps to 0x00.
  auto flip = [](unsigned char *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) ++p[i];
  };
  unsigned char *base = static_cast<unsigned char *>(record);
  for (const Field &f : layout) {
    switch (f.kind) {
      case kWord:
        ++*reinterpret_cast<unsigned int *>(base + f.offset);
        break;
      case kItem: {
        ITEM &item = *reinterpret_cast<ITEM *>(base + f.offset);
        // Changes the bytes but not len or data, so the caller's record still describes a valid
        // buffer when it is passed again.
        flip(item.data, item.len);
        break;
      }
      case kPtr8:
        flip(*reinterpret_cast<unsigned char **>(base + f.offset), 8);
        break;
      case kSelf8:
        flip(base, 8);
        break;
    }
  }
}

// The caller's side: records and the buffers they point at, fresh per case.
// Integers start with a non-zero octet, so their copies equal them.
struct Caller {
  unsigned char iv[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  unsigned char salt[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
  // The constructor fills this buffer and seed below; the other members have initialisers or are
  // set by the case that uses them.
  unsigned char big[64];
  unsigned char seed[64];
  unsigned char exponent[3] = {0x01, 0x00, 0x01};
  unsigned int word = 0;
  RC2CBCParams rc2cbc{};
  RC5Params rc5{};
  RC5CBCParams rc5cbc{};
  ITEM item{};
  FeedbackIVParams feedback{};
  PBEParams pbe{};
  RSAKeyGenParams rsaKeyGen{};
  DHParamGenParams dhParamGen{};
  DSAParamGenParams dsaParamGen{};
  DSAParams dsa{};
  unsigned char dsaP[64], dsaQ[20], dsaG[64];  // a group that passes the set-time checks
  DHKeyAgreeParams dhKeyAgree{};
  X931FormatParams x931{};
  SHARandomParams shaRandom{};
  SecretSharingParams sharing{};

  // big starts 0xC3, 0xCA, 0xD1, so its first octet is non-zero and no leading zeros are lost when
  // it is stored as an integer. seed starts 0, 13, 26: its zero first octet shows whether a seed
  // is wrongly treated as an integer.
  Caller() {
    for (unsigned i = 0; i < sizeof big; ++i) big[i] = static_cast<unsigned char>(0xC3 + 7 * i);
    for (unsigned i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(i * 13);
    std::memcpy(dsaP, vktest::fips186::kP, sizeof dsaP);
    std::memcpy(dsaQ, vktest::fips186::kQ, sizeof dsaQ);
    std::memcpy(dsaG, vktest::fips186::kG, sizeof dsaG);
  }
  // Borrows the first len bytes of big, so len must not exceed 64.
  ITEM Big(unsigned int len) { return ITEM{big, len}; }
};

using Maker = const void *(*)(Caller &);

// One record that the set call must accept.
struct Case {
  const char *name;
  VK_ALGORITHM_INFO_SELECTOR selector;
  // Fills members of the given Caller and returns a pointer into it, so the Caller must outlive
  // each use of the record. The lambdas capture nothing, which is what lets them convert to this
  // plain function pointer.
  Maker make;
  Layout layout;
  // Whether setting this type must turn on VK_FLAG_CBC_IV in the object, the flag that later
  // allows AI_CBC_IV8 to replace the IV.
  bool setsCBCFlag;
};

// The list is built on the first call and then shared by the copy test and the allocation-failure
// test. The latter finds its cases by name, so renaming an entry here means changing its list too.
const std::vector<Case> &Cases() {
  static const std::vector<Case> cases = {
      {"RC2",
       AI_RC2,
       [](Caller &c) -> const void * {
         // 1024 is the largest value accepted; the limits table has 1025 refused.
         c.word = 1024;
         return &c.word;
       },
       {{kWord, 0}},
       false},
      {"RC2_CBC",
       AI_RC2_CBC,
       [](Caller &c) -> const void * {
         c.rc2cbc = {80, c.iv};
         return &c.rc2cbc;
       },
       {{kWord, offsetof(RC2CBCParams, effectiveBits)}, {kPtr8, offsetof(RC2CBCParams, iv)}},
       true},
      {"RC2_CBCPad",
       AI_RC2_CBCPad,
       [](Caller &c) -> const void * {
         // Zero effective bits is accepted at this step.
         c.rc2cbc = {0, c.iv};
         return &c.rc2cbc;
       },
       {{kWord, offsetof(RC2CBCParams, effectiveBits)}, {kPtr8, offsetof(RC2CBCParams, iv)}},
       true},
      {"RC5",
       AI_RC5,
       [](Caller &c) -> const void * {
         // 255 rounds is the top of the range: 256 is refused in the limits table.
         c.rc5 = {16, 255, 32};
         return &c.rc5;
       },
       {{kWord, 0}, {kWord, 4}, {kWord, 8}},
       false},
      {"RC5_64",
       AI_RC5_64,
       [](Caller &c) -> const void * {
         // This type takes a word size of 64 and refuses 32; AI_RC5 does the reverse.
         c.rc5 = {16, 12, 64};
         return &c.rc5;
       },
       {{kWord, 0}, {kWord, 4}, {kWord, 8}},
       false},
      {"RC5_CBC",
       AI_RC5_CBC,
       [](Caller &c) -> const void * {
         c.rc5cbc = {16, 12, 32, c.iv};
         return &c.rc5cbc;
       },
       {{kWord, 0}, {kWord, 4}, {kWord, 8}, {kPtr8, offsetof(RC5CBCParams, iv)}},
       true},
      {"DES_CBC_IV8",
       AI_DES_CBC_IV8,
       [](Caller &c) -> const void * { return c.iv; },
       {{kSelf8, 0}},
       true},
      {"DESX_CBC_IV8",
       AI_DESX_CBC_IV8,
       [](Caller &c) -> const void * { return c.iv; },
       {{kSelf8, 0}},
       true},
      {"DES_EDE3_CBC_IV8",
       AI_DES_EDE3_CBC_IV8,
       [](Caller &c) -> const void * { return c.iv; },
       {{kSelf8, 0}},
       true},
      {"DES_CBCPadIV8",
       AI_DES_CBCPadIV8,
       [](Caller &c) -> const void * { return c.iv; },
       {{kSelf8, 0}},
       true},
      {"MAC",
       AI_MAC,
       [](Caller &c) -> const void * {
         // The smallest accepted length, since 1 is refused.
         c.word = 2;
         return &c.word;
       },
       {{kWord, 0}},
       false},
      {"CBC",
       AI_CBC,
       [](Caller &c) -> const void * {
         // Here the IV comes as an ITEM and the CBC flag stays off, unlike the types that take a
         // plain 8-byte IV. Replacement for this type goes through the cached re-init record
         // instead.
         c.item = {c.iv, 8};
         return &c.item;
       },
       {{kItem, 0}},
       false},
      {"CBC_INTER_LEAVED",
       AI_CBC_INTER_LEAVED,
       [](Caller &c) -> const void * {
         c.item = {c.big, 24};
         return &c.item;
       },
       {{kItem, 0}},
       false},
      {"OFB",
       AI_OFB,
       [](Caller &c) -> const void * {
         c.item = {c.iv, 8};
         return &c.item;
       },
       {{kItem, 0}},
       false},
      {"OFB_PIPELINED",
       AI_OFB_PIPELINED,
       [](Caller &c) -> const void * {
         c.item = {c.big, 16};
         return &c.item;
       },
       {{kItem, 0}},
       false},
      {"CFB",
       AI_CFB,
       [](Caller &c) -> const void * {
         c.feedback = {{c.iv, 8}, 8};
         return &c.feedback;
       },
       {{kItem, offsetof(FeedbackIVParams, iv)}, {kWord, offsetof(FeedbackIVParams, transferSize)}},
       false},
      {"CFB_PIPELINED",
       AI_CFB_PIPELINED,
       [](Caller &c) -> const void * {
         c.feedback = {{c.big, 24}, 1};
         return &c.feedback;
       },
       {{kItem, offsetof(FeedbackIVParams, iv)}, {kWord, offsetof(FeedbackIVParams, transferSize)}},
       false},
      {"ECB",
       AI_ECB,
       [](Caller &c) -> const void * {
         c.word = 8;
         return &c.word;
       },
       {{kWord, 0}},
       false},
      {"MD5WithDES_CBCPad",
       AI_MD5WithDES_CBCPad,
       [](Caller &c) -> const void * {
         c.pbe = {c.salt, 1000};
         return &c.pbe;
       },
       {{kPtr8, offsetof(PBEParams, salt)}, {kWord, offsetof(PBEParams, iterationCount)}},
       false},
      {"MD2WithDES_CBCPad (count 0 is the handler's to refuse)",
       AI_MD2WithDES_CBCPad,
       [](Caller &c) -> const void * {
         c.pbe = {c.salt, 0};
         return &c.pbe;
       },
       {{kPtr8, offsetof(PBEParams, salt)}, {kWord, offsetof(PBEParams, iterationCount)}},
       false},
      {"SHA1WithDES_CBCPad",
       AI_SHA1WithDES_CBCPad,
       [](Caller &c) -> const void * {
         c.pbe = {c.salt, 1};
         return &c.pbe;
       },
       {{kPtr8, offsetof(PBEParams, salt)}, {kWord, offsetof(PBEParams, iterationCount)}},
       false},
      {"RSAKeyGen",
       AI_RSAKeyGen,
       [](Caller &c) -> const void * {
         // The exponent is the three octets 01 00 01, which is 65537.
         c.rsaKeyGen = {1024, {c.exponent, 3}};
         return &c.rsaKeyGen;
       },
       {{kWord, offsetof(RSAKeyGenParams, modulusBits)},
        {kItem, offsetof(RSAKeyGenParams, publicExponent)}},
       false},
      {"RSAStrongKeyGen (bits unchecked here)",
       AI_RSAStrongKeyGen,
       [](Caller &c) -> const void * {
         c.rsaKeyGen = {7, {c.exponent, 3}};
         return &c.rsaKeyGen;
       },
       {{kWord, offsetof(RSAKeyGenParams, modulusBits)},
        {kItem, offsetof(RSAKeyGenParams, publicExponent)}},
       false},
      {"DHParamGen",
       AI_DHParamGen,
       [](Caller &c) -> const void * {
         c.dhParamGen = {512, 160};
         return &c.dhParamGen;
       },
       {{kWord, 0}, {kWord, 4}},
       false},
      {"DSAParamGen",
       AI_DSAParamGen,
       [](Caller &c) -> const void * {
         c.dsaParamGen = {768};
         return &c.dsaParamGen;
       },
       {{kWord, 0}},
       false},
      {"DSAKeyGen",
       AI_DSAKeyGen,
       [](Caller &c) -> const void * {
         c.dsa = {{c.dsaP, 64}, {c.dsaQ, 20}, {c.dsaG, 64}};
         return &c.dsa;
       },
       {{kItem, offsetof(DSAParams, p)},
        {kItem, offsetof(DSAParams, q)},
        {kItem, offsetof(DSAParams, g)}},
       false},
      {"DHKeyAgree",
       AI_DHKeyAgree,
       [](Caller &c) -> const void * {
         // The first octet of big is 0xC3, so its top bit is set and 64 octets make a 512-bit
         // prime. The exponent length must be below that, which makes 511 the largest value
         // allowed.
         c.dhKeyAgree = {c.Big(64), {c.exponent, 1}, 511};
         return &c.dhKeyAgree;
       },
       {{kItem, offsetof(DHKeyAgreeParams, prime)},
        {kItem, offsetof(DHKeyAgreeParams, base)},
        {kWord, offsetof(DHKeyAgreeParams, exponentBits)}},
       false},
      {"FormatX931",
       AI_FormatX931,
       [](Caller &c) -> const void * {
         c.x931 = {128, 0x33};
         return &c.x931;
       },
       {{kWord, 0}, {kWord, 4}},
       false},
      {"SHA1Random",
       AI_SHA1Random,
       [](Caller &c) -> const void * {
         // 64 octets is the longest seed accepted.
         c.shaRandom = {c.Big(20), {c.seed, 64}};
         return &c.shaRandom;
       },
       {{kItem, offsetof(SHARandomParams, q)}, {kItem, offsetof(SHARandomParams, XSEED)}},
       false},
      {"X962Random_V0, seed starting with zero octets",
       AI_X962Random_V0,
       [](Caller &c) -> const void * {
         // An empty q is allowed, and the seed's leading zero octet must survive the copy.
         c.shaRandom = {{nullptr, 0}, {c.seed, 20}};
         return &c.shaRandom;
       },
       {{kItem, offsetof(SHARandomParams, q)}, {kItem, offsetof(SHARandomParams, XSEED)}},
       false},
      {"VSSecretSharing",
       AI_VSSecretSharing,
       [](Caller &c) -> const void * {
         // The largest accepted threshold: 256 is refused.
         c.sharing = {255};
         return &c.sharing;
       },
       {{kWord, 0}},
       false},
  };
  return cases;
}

// Holds one algorithm object per test and checks that all blocks are gone once it is destroyed.
// Tests that go through a table call Renew for each entry, because an object that has its info
// refuses another.
class AlgInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_) << "blocks leaked";
  }
  // A fresh object in place of alg_.
  void Renew() {
    // The old object goes first, so a block count taken after Renew covers just the one fresh
    // object.
    VK_DestroyAlgorithmObject(&alg_);
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ alg_ = nullptr;
};

}  // namespace

// The order of steps carries the test: the expected bytes are taken before the set call and the
// caller's data is changed after it. A copy that still shared a buffer with the caller would then
// differ from the expected bytes.
TEST_F(AlgInfo, RecordsAreCopiedDeepAndGotBackEqual) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    Renew();
    // Fresh for each case, because Scribble spoils the buffers that the next case would use.
    Caller caller;
    const void *record = c.make(caller);
    std::vector<unsigned char> expected = Flatten(record, c.layout);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, c.selector, record), 0);
    EXPECT_EQ((alg_->algorithm.flags & VK_FLAG_CBC_IV) != 0, c.setsCBCFlag);

    // Casting const away is allowed because the record is a member of the local, non-const Caller.
    Scribble(const_cast<void *>(record), c.layout);
    void *got = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&got, alg_, c.selector), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, record);
    EXPECT_EQ(Flatten(got, c.layout), expected) << "the copy follows the caller's buffers";
    // The record lies in the object's own memory pool, which is why destroying the object releases
    // it.
    EXPECT_NE(VK_MemoryPoolFindAllocedObject(VK_AlgorithmPool(alg_), got), nullptr);

    void *again = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&again, alg_, c.selector), 0);
    // The second get returns the same pointer, so callers share one cached record and must not
    // free it.
    EXPECT_EQ(again, got);
    // The record has been changed by now: the RC2 word went from 1024 to 1025, which a fresh
    // object refuses as a bad format. Getting the already-set code instead shows that this check
    // comes before the record is examined.
    EXPECT_EQ(VK_SetAlgorithmInfo(alg_, c.selector, record), VK_ERR_ALG_INFO_SET);
    // None of the cases uses AI_SHA1, so it is a different type from the one set each time.
    EXPECT_EQ(VK_GetAlgorithmInfo(&again, alg_, AI_SHA1), VK_ERR_WRONG_ALG_INFO);
  }
}

// For these types the get call succeeds and yields null, so a null result means "no parameters"
// and must be told apart from a failure by the status.
TEST_F(AlgInfo, TypesWithoutARecordCacheNull) {
  const VK_ALGORITHM_INFO_SELECTOR plain[] = {AI_MD,
                                              AI_MD2,
                                              AI_MD5,
                                              AI_SHA1,
                                              AI_MD2Random,
                                              AI_MD5Random,
                                              AI_DES,
                                              AI_DESX,
                                              AI_DES_EDE,
                                              AI_RC4,
                                              AI_RSAPublic,
                                              AI_RSAPrivate,
                                              AI_RSASignX931,
                                              AI_RSAVerifyX931,
                                              AI_PKCS_RSAPublic,
                                              AI_PKCS_RSAPrivate,
                                              AI_SET_OAEP_RSAPublic,
                                              AI_SET_OAEP_RSAPrivate,
                                              AI_DSA,
                                              AI_DSAWithSHA1,
                                              AI_MD5WithRSAEncryption};
  unsigned char ignored[4] = {1, 2, 3, 4};
  for (VK_ALGORITHM_INFO_SELECTOR selector : plain) {
    // A selector is a function that writes out the address of its type; here it is called directly
    // to get the name for the trace.
    const AlgorithmInfoType *type = nullptr;
    ASSERT_EQ(selector(&type), 0);
    SCOPED_TRACE(type->name);
    Renew();
    // The record passed is ignored, null or not.
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, selector, selector == AI_RC4 ? ignored : nullptr), 0);
    // Starts as a non-null pointer, so the null found below must have been written by the call.
    void *got = &got;
    ASSERT_EQ(VK_GetAlgorithmInfo(&got, alg_, selector), 0);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(alg_->algorithm.flags, 0u);
    // Asks for AI_SHA1 unless that is the type under test, and then for AI_MD5, so the request
    // never matches what was set.
    EXPECT_EQ(VK_GetAlgorithmInfo(&got, alg_, selector == AI_SHA1 ? AI_MD5 : AI_SHA1),
              VK_ERR_WRONG_ALG_INFO);
  }
}

// Inserts each type and each name into a set, where a failed insert reveals a duplicate. A new
// type should be added to this list. AI_X962Random_V0 is left out because it yields the same type
// as AI_SHA1Random, which is checked after the loop.
TEST(AlgInfoTypes, EveryTypeIsDistinctAndNamed) {
  const VK_ALGORITHM_INFO_SELECTOR all[] = {AI_MD,
                                            AI_MD2,
                                            AI_MD5,
                                            AI_SHA1,
                                            AI_MD2Random,
                                            AI_MD5Random,
                                            AI_DES,
                                            AI_DESX,
                                            AI_DES_EDE,
                                            AI_RC4,
                                            AI_RSAPublic,
                                            AI_RSAPrivate,
                                            AI_RSASignX931,
                                            AI_RSAVerifyX931,
                                            AI_PKCS_RSAPublic,
                                            AI_PKCS_RSAPrivate,
                                            AI_SET_OAEP_RSAPublic,
                                            AI_SET_OAEP_RSAPrivate,
                                            AI_DSA,
                                            AI_DSAWithSHA1,
                                            AI_MD5WithRSAEncryption,
                                            AI_RC2,
                                            AI_RC2_CBC,
                                            AI_RC2_CBCPad,
                                            AI_RC5,
                                            AI_RC5_64,
                                            AI_RC5_CBC,
                                            AI_DES_CBC_IV8,
                                            AI_DESX_CBC_IV8,
                                            AI_DES_EDE3_CBC_IV8,
                                            AI_DES_CBCPadIV8,
                                            AI_MAC,
                                            AI_CBC,
                                            AI_CBC_INTER_LEAVED,
                                            AI_OFB,
                                            AI_OFB_PIPELINED,
                                            AI_CFB,
                                            AI_CFB_PIPELINED,
                                            AI_ECB,
                                            AI_CBC_IV8,
                                            AI_RESET_IV,
                                            AI_MD2WithDES_CBCPad,
                                            AI_MD5WithDES_CBCPad,
                                            AI_SHA1WithDES_CBCPad,
                                            AI_RSAKeyGen,
                                            AI_RSAStrongKeyGen,
                                            AI_DHParamGen,
                                            AI_DSAParamGen,
                                            AI_DSAKeyGen,
                                            AI_DHKeyAgree,
                                            AI_FormatX931,
                                            AI_SHA1Random,
                                            AI_VSSecretSharing};
  // AIT_INIT_VECTOR has no selector in the list, so it is put in by hand to be compared with the
  // others.
  std::set<const AlgorithmInfoType *> types = {&AIT_INIT_VECTOR};
  std::set<std::string> names = {AIT_INIT_VECTOR.name};
  for (VK_ALGORITHM_INFO_SELECTOR selector : all) {
    const AlgorithmInfoType *type = nullptr;
    ASSERT_EQ(selector(&type), 0);
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(types.insert(type).second) << type->name;
    EXPECT_TRUE(names.insert(type->name).second) << type->name;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(std::string(type->name).rfind("AIT_", 0), 0u) << type->name;
  }
  const AlgorithmInfoType *sha = nullptr, *x962 = nullptr;
  AI_SHA1Random(&sha);
  AI_X962Random_V0(&x962);
  EXPECT_EQ(sha, x962);
  EXPECT_EQ(sha, &AIT_SHARandom);
  // This type has no table of routines; it serves as the key under which the feedback IV types
  // cache their re-init record.
  EXPECT_EQ(AIT_INIT_VECTOR.vtable, nullptr);

  // Only the two IV replacement types may act on an object with info.
  for (const AlgorithmInfoType *type : types) {
    // The flag a type names here is the one the object must already have for that type to be set
    // on top of existing info. Zero means that the type can only be set on an empty object.
    unsigned int expected = type == &AIT_CBC_IV8    ? VK_FLAG_CBC_IV
                            : type == &AIT_RESET_IV ? VK_FLAG_RESET_IV
                                                    : 0u;
    EXPECT_EQ(type->resettableFlag, expected) << type->name;
  }

  // The digest each password-based type and the signature type names.
  auto digestOf = [](const AlgorithmInfoType &t) {
    // extra is an untyped pointer, so the cast holds only for types whose extra is an
    // AITDigestExtra, such as the four below.
    return static_cast<const AITDigestExtra *>(t.extra)->digestType;
  };
  EXPECT_EQ(digestOf(AIT_MD2WithDES_CBCPad), &AIT_MD2);
  EXPECT_EQ(digestOf(AIT_MD5WithDES_CBCPad), &AIT_MD5);
  EXPECT_EQ(digestOf(AIT_SHA1WithDES_CBCPad), &AIT_SHA1);
  EXPECT_EQ(digestOf(AIT_MD5WithRSAEncryption), &AIT_MD5);
}

// ---- Limits -------------------------------------------------------------------

namespace {

// One record near or past a limit, with the status the set call must give. The records are built
// in the same way as in Case, but no layout is needed because nothing is compared afterwards.
struct Limit {
  const char *name;
  VK_ALGORITHM_INFO_SELECTOR selector;
  Maker make;
  // The status as a number, with 0 for an accepted value that sits beside a refused one.
  int expected;
};

const Limit kLimits[] = {
    {"RC2 1025 bits", AI_RC2,
     [](Caller &c) -> const void * {
       c.word = 1025;
       return &c.word;
     },
     513},
    {"RC2_CBC 1025 bits", AI_RC2_CBC,
     [](Caller &c) -> const void * {
       c.rc2cbc = {1025, c.iv};
       return &c.rc2cbc;
     },
     513},
    {"RC2_CBCPad 1025 bits", AI_RC2_CBCPad,
     [](Caller &c) -> const void * {
       c.rc2cbc = {1025, c.iv};
       return &c.rc2cbc;
     },
     513},
    {"RC5 version 17", AI_RC5,
     [](Caller &c) -> const void * {
       // The RC5 entries change one field at a time from an accepted set such as 16, 12, 32, so
       // each refusal has a single cause.
       c.rc5 = {17, 12, 32};
       return &c.rc5;
     },
     541},
    {"RC5 256 rounds", AI_RC5,
     [](Caller &c) -> const void * {
       c.rc5 = {16, 256, 32};
       return &c.rc5;
     },
     541},
    {"RC5 word size 64", AI_RC5,
     [](Caller &c) -> const void * {
       // The word size that AI_RC5_64 requires is refused by this type.
       c.rc5 = {16, 12, 64};
       return &c.rc5;
     },
     541},
    {"RC5_64 word size 32", AI_RC5_64,
     [](Caller &c) -> const void * {
       c.rc5 = {16, 12, 32};
       return &c.rc5;
     },
     541},
    {"RC5_64 256 rounds", AI_RC5_64,
     [](Caller &c) -> const void * {
       c.rc5 = {16, 256, 64};
       return &c.rc5;
     },
     541},
    {"RC5_CBC word size 64", AI_RC5_CBC,
     [](Caller &c) -> const void * {
       c.rc5cbc = {16, 12, 64, c.iv};
       return &c.rc5cbc;
     },
     541},
    {"RC5_CBC version 17", AI_RC5_CBC,
     [](Caller &c) -> const void * {
       c.rc5cbc = {17, 12, 32, c.iv};
       return &c.rc5cbc;
     },
     541},
    {"MAC length 1", AI_MAC,
     [](Caller &c) -> const void * {
       c.word = 1;
       return &c.word;
     },
     513},
    {"sharing threshold 1", AI_VSSecretSharing,
     [](Caller &c) -> const void * {
       c.sharing = {1};
       return &c.sharing;
     },
     513},
    {"sharing threshold 256", AI_VSSecretSharing,
     [](Caller &c) -> const void * {
       c.sharing = {256};
       return &c.sharing;
     },
     513},
    {"sharing threshold 2", AI_VSSecretSharing,
     [](Caller &c) -> const void * {
       // The lowest accepted threshold, one above the refused 1.
       c.sharing = {2};
       return &c.sharing;
     },
     0},
    // A prime of 00 80 01: 16 bits.
    {"DH exponent bits equal to the prime's", AI_DHKeyAgree,
     [](Caller &c) -> const void * {
       // The leading zero octet does not count, and 0x8001 needs 16 bits. An exponent length of 16
       // is therefore not below the prime's and is refused, while 15 in the next entry passes.
       c.big[0] = 0x00, c.big[1] = 0x80, c.big[2] = 0x01;
       c.dhKeyAgree = {c.Big(3), {c.exponent, 1}, 16};
       return &c.dhKeyAgree;
     },
     524},
    {"DH exponent bits one below", AI_DHKeyAgree,
     [](Caller &c) -> const void * {
       c.big[0] = 0x00, c.big[1] = 0x80, c.big[2] = 0x01;
       c.dhKeyAgree = {c.Big(3), {c.exponent, 1}, 15};
       return &c.dhKeyAgree;
     },
     0},
    {"DH prime of zeros", AI_DHKeyAgree,
     [](Caller &c) -> const void * {
       // A prime of zero octets has no bits at all, so even an exponent length of 0 is not below
       // it.
       std::memset(c.big, 0, 4);
       c.dhKeyAgree = {c.Big(4), {c.exponent, 1}, 0};
       return &c.dhKeyAgree;
     },
     524},
    // Values out of the caller's reach of a crash: null records and ITEMs
    // that claim bytes without data.
    {"null RC2 word", AI_RC2, [](Caller &) -> const void * { return nullptr; }, 513},
    {"null RC2_CBC", AI_RC2_CBC, [](Caller &) -> const void * { return nullptr; }, 513},
    {"RC2_CBC without IV", AI_RC2_CBC,
     [](Caller &c) -> const void * {
       // The record exists but its IV pointer is null, which gets the same code as a null record.
       c.rc2cbc = {64, nullptr};
       return &c.rc2cbc;
     },
     513},
    {"null RC5", AI_RC5, [](Caller &) -> const void * { return nullptr; }, 513},
    {"RC5_CBC without IV", AI_RC5_CBC,
     [](Caller &c) -> const void * {
       c.rc5cbc = {16, 12, 32, nullptr};
       return &c.rc5cbc;
     },
     513},
    {"null DES IV", AI_DES_CBC_IV8, [](Caller &) -> const void * { return nullptr; }, 513},
    {"null MAC", AI_MAC, [](Caller &) -> const void * { return nullptr; }, 513},
    {"null CBC IV", AI_CBC, [](Caller &) -> const void * { return nullptr; }, 513},
    {"CBC IV of 8 bytes at null", AI_OFB,
     [](Caller &c) -> const void * {
       // The length claims 8 bytes that are not there; copying them would read through null.
       c.item = {nullptr, 8};
       return &c.item;
     },
     513},
    {"CFB IV of 8 bytes at null", AI_CFB,
     [](Caller &c) -> const void * {
       c.feedback = {{nullptr, 8}, 8};
       return &c.feedback;
     },
     513},
    {"null ECB", AI_ECB, [](Caller &) -> const void * { return nullptr; }, 513},
    {"PBE without salt", AI_MD5WithDES_CBCPad,
     [](Caller &c) -> const void * {
       c.pbe = {nullptr, 1};
       return &c.pbe;
     },
     513},
    {"null RSAKeyGen", AI_RSAKeyGen, [](Caller &) -> const void * { return nullptr; }, 513},
    {"RSA exponent at null", AI_RSAKeyGen,
     [](Caller &c) -> const void * {
       c.rsaKeyGen = {512, {nullptr, 3}};
       return &c.rsaKeyGen;
     },
     513},
    {"null DHParamGen", AI_DHParamGen, [](Caller &) -> const void * { return nullptr; }, 513},
    {"null DSAParamGen", AI_DSAParamGen, [](Caller &) -> const void * { return nullptr; }, 513},
    {"DSA g at null", AI_DSAKeyGen,
     [](Caller &c) -> const void * {
       c.dsa = {c.Big(64), c.Big(20), {nullptr, 1}};
       return &c.dsa;
     },
     513},
    {"null DHKeyAgree", AI_DHKeyAgree, [](Caller &) -> const void * { return nullptr; }, 513},
    {"DH base at null", AI_DHKeyAgree,
     [](Caller &c) -> const void * {
       c.dhKeyAgree = {c.Big(64), {nullptr, 1}, 8};
       return &c.dhKeyAgree;
     },
     513},
    {"null X931", AI_FormatX931, [](Caller &) -> const void * { return nullptr; }, 513},
    {"SHA random q at null", AI_SHA1Random,
     [](Caller &c) -> const void * {
       // An empty q with null data is allowed for this type, but here the length is 20, so the
       // missing data is an error.
       c.shaRandom = {{nullptr, 20}, {c.seed, 20}};
       return &c.shaRandom;
     },
     513},
    {"null sharing", AI_VSSecretSharing, [](Caller &) -> const void * { return nullptr; }, 513},
};

}  // namespace

// Compares the object before and after each refused set: no new blocks, no cached info and no
// flags, so the caller can still use the object. AI_SHA1Random does not follow this for a bad seed
// length, which has a test of its own below.
TEST_F(AlgInfo, RangeChecksComeBeforeAnyCopy) {
  for (const Limit &l : kLimits) {
    SCOPED_TRACE(l.name);
    Renew();
    Caller caller;
    // Taken after Renew, so the blocks of the new object are already counted.
    long before = vktest::LiveBlocks();
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, l.selector, l.make(caller)), l.expected);
    // An accepted record is copied, so the checks for an untouched object do not apply.
    if (l.expected == 0) continue;
    EXPECT_EQ(vktest::LiveBlocks(), before) << "nothing copied";
    EXPECT_EQ(alg_->algorithm.infoCache.count, 0u);
    EXPECT_EQ(alg_->algorithm.flags, 0u);
  }
}

// The prime 00 00 C5 01 is stored as C5 01 and the base 00 02 as 02, so code that reads the record
// may rely on a non-zero first octet here. The stripped prime has 16 bits, so 15 is the longest
// exponent allowed.
TEST_F(AlgInfo, DHPrimeIsStoredWithoutLeadingZeros) {
  unsigned char prime[] = {0x00, 0x00, 0xC5, 0x01};
  unsigned char base[] = {0x00, 0x02};
  DHKeyAgreeParams params = {{prime, 4}, {base, 2}, 15};
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DHKeyAgree, &params), 0);
  void *got;
  ASSERT_EQ(VK_GetAlgorithmInfo(&got, alg_, AI_DHKeyAgree), 0);
  const DHKeyAgreeParams *copy = static_cast<const DHKeyAgreeParams *>(got);
  ASSERT_EQ(copy->prime.len, 2u);
  EXPECT_EQ(copy->prime.data[0], 0xC5);
  ASSERT_EQ(copy->base.len, 1u);
  EXPECT_EQ(copy->base.data[0], 0x02);
  EXPECT_EQ(copy->exponentBits, 15u);
}

// The accepted seed lengths are 0 and 20 to 64; the cases test both ends and the values just
// outside them.
TEST_F(AlgInfo, SHARandomSeedLengths) {
  // 65 octets, so that even the longest case describes memory that exists.
  unsigned char seed[65] = {};
  struct {
    unsigned int len;
    int expected;
  } cases[] = {{0, 0}, {20, 0}, {64, 0}, {1, 513}, {19, 513}, {65, 513}};
  for (auto c : cases) {
    SCOPED_TRACE(c.len);
    Renew();
    SHARandomParams params = {{nullptr, 0}, {seed, c.len}};
    long before = vktest::LiveBlocks();
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_SHA1Random, &params), c.expected);
    void *got = nullptr;
    if (c.expected == 0) {
      // Set through AI_SHA1Random and read through AI_X962Random_V0, which works because both name
      // one type.
      ASSERT_EQ(VK_GetAlgorithmInfo(&got, alg_, AI_X962Random_V0), 0);
      // An all-zero seed keeps its length: it is a string, not an integer.
      EXPECT_EQ(static_cast<SHARandomParams *>(got)->XSEED.len, c.len);
    } else {
      // This type copies first: the copies stay in the pool, uncached.
      EXPECT_GT(vktest::LiveBlocks(), before);
      // The uncached copies do no harm to later calls: the object counts as having no info, and
      // the pool frees them when the object goes.
      EXPECT_EQ(alg_->algorithm.infoCache.count, 0u);
      EXPECT_EQ(VK_GetAlgorithmInfo(&got, alg_, AI_SHA1Random), VK_ERR_ALG_NO_INFO);
    }
  }
  Renew();
  // Unlike the types with a null entry in the limits table, this one accepts a null record and
  // then yields null.
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_SHA1Random, nullptr), 0);
  void *got = &got;
  ASSERT_EQ(VK_GetAlgorithmInfo(&got, alg_, AI_SHA1Random), 0);
  EXPECT_EQ(got, nullptr);
}

// ---- IV types and IV replacement --------------------------------------------

TEST_F(AlgInfo, FeedbackIVTypesCacheTheirReInitRecordFirst) {
  const VK_ALGORITHM_INFO_SELECTOR withItem[] = {AI_CBC, AI_CBC_INTER_LEAVED, AI_OFB,
                                                 AI_OFB_PIPELINED};
  const VK_ALGORITHM_INFO_SELECTOR withParams[] = {AI_CFB, AI_CFB_PIPELINED};
  unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ITEM item = {iv, 8};
  FeedbackIVParams params = {{iv, 8}, 8};
  // Sets the record on a fresh object and checks the two cache entries it must leave: the re-init
  // record first, then the type's own info. An ASSERT that fails here leaves only the lambda, so
  // the remaining selectors still run.
  auto check = [&](VK_ALGORITHM_INFO_SELECTOR selector, const void *record) {
    Renew();
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, selector, record), 0);
    const VK_InfoCache &cache = alg_->algorithm.infoCache;
    ASSERT_EQ(cache.count, 2u);
    EXPECT_EQ(cache.pairs[0].infoType, &AIT_INIT_VECTOR);
    const auto *reInit = static_cast<const AITIVReInitRecord *>(cache.pairs[0].info);
    void *own;
    ASSERT_EQ(VK_GetAlgorithmInfo(&own, alg_, selector), 0);
    // The re-init record points at the same info the get call returns, not at a second copy, so
    // the routine is handed the record that callers see.
    EXPECT_EQ(reInit->ivInfo, own);
    EXPECT_EQ(reInit->reInitIV, AHFeedbackCipherReInitIVHook);
  };
  // All four types take the same ITEM and the two below the same FeedbackIVParams, so one record
  // of each kind is enough.
  for (auto selector : withItem) check(selector, &item);
  for (auto selector : withParams) check(selector, &params);

  // ECB carries no IV.
  Renew();
  unsigned int blockLen = 8;
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECB, &blockLen), 0);
  void *none;
  EXPECT_EQ(VK_InfoCacheFindInfo(&alg_->algorithm.infoCache, &none, &AIT_INIT_VECTOR),
            VK_ERR_NOT_SUPPORTED);
}

namespace {

// Stands in for the handler the set call would have built.
void GiveHandler(VK_ALGORITHM_OBJ alg) {
  // Any handler the set call built is deleted first, or it would leak. The object owns the new one
  // and releases it when it is destroyed, so tests must not delete it.
  delete alg->algorithm.handler;
  alg->algorithm.handler = new vktest::TestEncrypt(&alg->algorithm.extendedError);
}

// What the recording routine was last called with, and how many calls there have been since the
// last reset.
struct ReInitCall {
  AlgorithmHandler *handler = nullptr;
  void *cached = nullptr;
  const void *newIV = nullptr;
  int calls = 0;
};
// A global, because the routine is a plain function pointer with nowhere to carry state. Each use
// must reset it first, or calls from earlier steps are counted too.
ReInitCall reInitCall;
int RecordingReInit(AlgorithmHandler *handler, void *cached, const void *newIV) {
  // The right-hand side is built before the assignment, so the old count is read and raised while
  // the other fields are replaced.
  reInitCall = {handler, cached, newIV, reInitCall.calls + 1};
  return 0;
}

}  // namespace

// Walks through the conditions in turn: an object without info, a type that does not set the flag,
// the flag without a handler, and finally both together, where the IV is accepted.
TEST_F(AlgInfo, CBCIVReplacementNeedsTheFlagAndAHandler) {
  unsigned char iv[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  // An empty object reaches the type, which refuses it.
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, iv), VK_ERR_ALG_NO_INFO);
  // The refused IV must not be left in the cache as if it were the object's info.
  EXPECT_EQ(alg_->algorithm.infoCache.count, 0u);

  // A type that does not allow it: the generic set step refuses.
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DES, nullptr), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, iv), VK_ERR_ALG_INFO_SET);

  // The flag is set but there is no handler to take the IV (one that failed
  // to be built): refused rather than written through null.
  Renew();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DES_CBC_IV8, iv), 0);
  ASSERT_NE(alg_->algorithm.handler, nullptr);
  // Kept aside and put back after the check, so the object still owns its handler and frees it at
  // the end.
  AlgorithmHandler *built = alg_->algorithm.handler;
  alg_->algorithm.handler = nullptr;
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, iv), VK_ERR_ALG_NO_INFO);
  alg_->algorithm.handler = built;

  // With the CBC handler the IV is handed on; nothing is cached at once
  // (the handler rebuilds the info at its next Init or Final).
  unsigned int pairs = alg_->algorithm.infoCache.count;
  // With the flag and the handler in place, a null IV is still refused as a bad format.
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, nullptr), VK_ERR_ALG_INFO_FORMAT);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, iv), 0);
  EXPECT_EQ(alg_->algorithm.infoCache.count, pairs);
}

// Takes AI_RESET_IV through each refusal and then to success. It needs info in the object, the
// VK_FLAG_RESET_IV flag, a handler and a cached re-init record; the last part shows what happens
// when just the record is absent.
TEST_F(AlgInfo, ResetIVRoutesToTheCachedRoutine) {
  unsigned char iv[8] = {1, 1, 2, 3, 5, 8, 13, 21};
  unsigned char newBytes[8] = {0};
  ITEM item = {iv, 8}, newIV = {newBytes, 8};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_RESET_IV, &newIV), VK_ERR_ALG_NO_INFO);

  // A feedback IV alone does not allow it.
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC, &item), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_RESET_IV, &newIV), VK_ERR_ALG_INFO_SET);

  // Flag set as the feedback cipher sets it, but no handler.
  alg_->algorithm.flags |= VK_FLAG_RESET_IV;
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_RESET_IV, &newIV), VK_ERR_ALG_NO_INFO);

  // With a handler the cached routine gets (handler, cached IV, new IV).
  // The stand-in handler is no feedback-cipher handler, so the routine the
  // type cached is swapped for a recording one before the call.
  GiveHandler(alg_);
  void *cached;
  // The re-init record is found under AIT_INIT_VECTOR, the key shared by all the feedback IV
  // types.
  ASSERT_EQ(VK_InfoCacheFindInfo(&alg_->algorithm.infoCache, &cached, &AIT_INIT_VECTOR), 0);
  auto *record = static_cast<AITIVReInitRecord *>(cached);
  EXPECT_EQ(record->reInitIV, AHFeedbackCipherReInitIVHook);
  // The pointer leads into the object's cache, so this changes the routine that the next set call
  // will run.
  record->reInitIV = RecordingReInit;
  reInitCall = {};
  unsigned int pairs = alg_->algorithm.infoCache.count;
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_RESET_IV, &newIV), 0);
  EXPECT_EQ(reInitCall.calls, 1);
  EXPECT_EQ(reInitCall.handler, alg_->algorithm.handler);
  EXPECT_EQ(reInitCall.cached, record->ivInfo);
  // The routine receives the caller's ITEM itself and not a copy, so a real routine has to take
  // what it needs before it returns.
  EXPECT_EQ(reInitCall.newIV, &newIV);
  EXPECT_EQ(alg_->algorithm.infoCache.count, pairs) << "caches nothing";

  // No re-init record: the cache's 535.
  Renew();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DES, nullptr), 0);
  // AI_DES caches no re-init record. The flag and the handler are supplied by hand, so the lookup
  // of that record is the only step left to fail.
  alg_->algorithm.flags |= VK_FLAG_RESET_IV;
  GiveHandler(alg_);
  reInitCall = {};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_RESET_IV, &newIV), VK_ERR_NOT_SUPPORTED);
  EXPECT_EQ(reInitCall.calls, 0);
}

// ---- Memory -------------------------------------------------------------------

TEST(AlgInfoMemory, EveryAllocationFailureIsReportedAndNothingLeaks) {
  // These must match Case names exactly. They cover records with a plain pointer, with one, two or
  // three ITEMs, and with a word beside them.
  const char *names[] = {"RC2_CBC",           "CFB",      "DHKeyAgree", "SHA1Random",
                         "MD5WithDES_CBCPad", "DSAKeyGen"};
  for (const char *name : names) {
    const Case *found = nullptr;
    for (const Case &c : Cases())
      if (std::string(c.name) == name) found = &c;
    ASSERT_NE(found, nullptr) << name;
    SCOPED_TRACE(name);
    long baseline = vktest::LiveBlocks();
    // The body returns true once create and set both succeed, that is, when no allocation failed
    // on the way. Each run builds its own Caller and object, so nothing carries over from a run
    // that was cut short.
    long runs = vktest::ForEachFailingAllocation([&](long) {
      Caller caller;
      VK_ALGORITHM_OBJ alg = nullptr;
      int status = VK_CreateAlgorithmObject(&alg);
      if (status == 0) status = VK_SetAlgorithmInfo(alg, found->selector, found->make(caller));
      // A failed allocation may only surface as VK_ERR_MEMORY; any other code would hide the cause
      // from the caller.
      EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
      if (status == 0) {
        void *got;
        EXPECT_EQ(VK_GetAlgorithmInfo(&got, alg, found->selector), 0);
      }
      // Reached on each path, including the one where create failed, so a half-built object must
      // be released without losing a block.
      VK_DestroyAlgorithmObject(&alg);
      EXPECT_EQ(vktest::LiveBlocks(), baseline);
      return status == 0;
    });
    // More than two runs means that several allocations were made to fail before one run got
    // through.
    EXPECT_GT(runs, 2);
  }
}

TEST(AlgInfoMemory, CopiesAreClearedWhenTheObjectGoes) {
  unsigned char salt[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
  PBEParams params = {salt, 1000};
  VK_ALGORITHM_OBJ alg = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&alg), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg, AI_SHA1WithDES_CBCPad, &params), 0);
  // Reset after the set call, so that only the blocks freed by the destruction below are recorded.
  vktest::ResetCounts();
  VK_DestroyAlgorithmObject(&alg);
  // Only bookkeeping goes uncleared: the object record, the handler record
  // (whose secrets its destructor clears) and the entry array.
  int uncleared = 0;
  // Counts the blocks that were freed without being cleared. A fourth one would mean that a block
  // holding copied parameters, such as the salt, was given back with its contents intact.
  for (const auto &f : vktest::Freed()) uncleared += f.cleared ? 0 : 1;
  EXPECT_EQ(uncleared, 3);
}
