// Digests and the MAC end to end through the public interface alone:
// known answers, OpenSSL and Nettle as oracles, and the codes of the digest
// calls.
#include <gtest/gtest.h>
#include <nettle/md2.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "veska.h"
#include "support/t_counting.h"
#include "support/test_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;

Bytes Ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Digests a message fed in the given pieces through VK_ calls.
struct Digester {
  VK_ALGORITHM_INFO_SELECTOR selector;
  const void *info;
  const AlgorithmMethod *method;

  Bytes Run(const Bytes &msg, const std::vector<size_t> &pieces = {}) const {
    VK_ALGORITHM_OBJ alg = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&alg), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(alg, selector, info), 0);
    const AlgorithmMethod *chooser[] = {&AM_MAC, &AM_MD, method, nullptr};
    EXPECT_EQ(VK_DigestInit(alg, nullptr, chooser, nullptr), 0);
    // An empty vector has no data pointer; the digest calls refuse null.
    static const unsigned char kNone[1] = {0};
    const unsigned char *base = msg.empty() ? kNone : msg.data();
    size_t at = 0;
    for (size_t piece : pieces) {
      EXPECT_EQ(VK_DigestUpdate(alg, base + at, static_cast<unsigned int>(piece), nullptr), 0);
      at += piece;
    }
    EXPECT_EQ(VK_DigestUpdate(alg, base + at, static_cast<unsigned int>(msg.size() - at), nullptr),
              0);
    unsigned char out[64];
    unsigned int len = 0;
    EXPECT_EQ(VK_DigestFinal(alg, out, &len, sizeof out, nullptr), 0);
    VK_DestroyAlgorithmObject(&alg);
    return Bytes(out, out + len);
  }
};

unsigned int kMACLen2 = 2, kMACLen5 = 5;

struct KnownAnswer {
  const char *name;
  Digester digest;
  std::string message;
  int repeat;
  std::string expected;
};

// MD5: RFC 1321 A.5. SHA-1: FIPS 180-1 appendices A and B. MD2: RFC 1319
// A.5. MD and the MAC: the toolkit's frozen answers (tests/engines/data).
const KnownAnswer kKnownAnswers[] = {
    {"MD5 abc", {AI_MD5, nullptr, &AM_MD5}, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {"MD5 empty", {AI_MD5, nullptr, &AM_MD5}, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {"SHA-1 abc",
     {AI_SHA1, nullptr, &AM_SHA},
     "abc",
     1,
     "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"SHA-1 two blocks",
     {AI_SHA1, nullptr, &AM_SHA},
     "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"MD2 abc", {AI_MD2, nullptr, &AM_MD2}, "abc", 1, "da853b0d3f88d99b30283a69e6ded6bb"},
    {"MD2 message digest",
     {AI_MD2, nullptr, &AM_MD2},
     "message digest",
     1,
     "ab4f496bfb2a530b219ff33031fe06b0"},
    {"MD abc", {AI_MD, nullptr, &AM_MD}, "abc", 1, "fb4071bb2a4e4110f205fafbc08283b7"},
    {"MD 8 x 1234567890",
     {AI_MD, nullptr, &AM_MD},
     "1234567890",
     8,
     "3203e37eef50771d40936387de4305b7"},
    {"MAC 2 abc", {AI_MAC, &kMACLen2, &AM_MAC}, "abc", 1, "2375"},
    {"MAC 2 message digest", {AI_MAC, &kMACLen2, &AM_MAC}, "message digest", 1, "af9c"},
};

Bytes Repeat(const std::string &s, int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes OpenSSL(const EVP_MD *md, const Bytes &msg) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(msg.data(), msg.size(), out, &len, md, nullptr);
  return Bytes(out, out + len);
}

Bytes NettleMD2(const Bytes &msg) {
  md2_ctx ctx;
  md2_init(&ctx);
  md2_update(&ctx, msg.size(), msg.data());
  Bytes out(MD2_DIGEST_SIZE);
  md2_digest(&ctx, out.size(), out.data());
  return out;
}

std::vector<size_t> RandomSplit(std::mt19937 &rng, size_t len) {
  std::vector<size_t> pieces;
  while (len > 0) {
    size_t piece = std::uniform_int_distribution<size_t>(0, std::min<size_t>(len, 300))(rng);
    pieces.push_back(piece);
    len -= piece;
  }
  return pieces;
}

}  // namespace

TEST(DigestMethods, KnownAnswers) {
  for (const KnownAnswer &k : kKnownAnswers) {
    SCOPED_TRACE(k.name);
    Bytes msg = Repeat(k.message, k.repeat);
    EXPECT_EQ(k.digest.Run(msg), FromHex(k.expected));
    EXPECT_EQ(k.digest.Run(msg, std::vector<size_t>(msg.size(), 1)), FromHex(k.expected))
        << "byte by byte";
  }
}

TEST(DigestMethods, AgreeWithOpenSSLAndNettle) {
  std::mt19937 rng(20261217);
  const Digester md5 = {AI_MD5, nullptr, &AM_MD5}, sha = {AI_SHA1, nullptr, &AM_SHA},
                 md2 = {AI_MD2, nullptr, &AM_MD2};
  for (int i = 0; i < 60; ++i) {
    size_t len =
        i < 20 ? static_cast<size_t>(i) * 13 : std::uniform_int_distribution<size_t>(0, 3000)(rng);
    Bytes msg(len);
    for (auto &b : msg) b = static_cast<unsigned char>(rng());
    std::vector<size_t> split = RandomSplit(rng, len);
    EXPECT_EQ(md5.Run(msg, split), OpenSSL(EVP_md5(), msg)) << len;
    EXPECT_EQ(sha.Run(msg, split), OpenSSL(EVP_sha1(), msg)) << len;
    EXPECT_EQ(md2.Run(msg, split), NettleMD2(msg)) << len;
  }
}

class DigestCalls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0); }
  void TearDown() override { VK_DestroyAlgorithmObject(&alg_); }
  VK_ALGORITHM_OBJ alg_ = nullptr;
  unsigned char out_[32];
  unsigned int len_ = 0;
};

TEST_F(DigestCalls, OutputRoomIsCheckedNeverTruncated) {
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_SHA1, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA, nullptr};
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, chooser, nullptr), 0);
  ASSERT_EQ(VK_DigestUpdate(alg_, reinterpret_cast<const unsigned char *>("abc"), 3, nullptr), 0);
  std::memset(out_, 0xEE, sizeof out_);
  EXPECT_EQ(VK_DigestFinal(alg_, out_, &len_, 19, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(out_[0], 0xEE) << "nothing written";
  // The message is still there for a call with room.
  ASSERT_EQ(VK_DigestFinal(alg_, out_, &len_, 20, nullptr), 0);
  EXPECT_EQ(Bytes(out_, out_ + len_), FromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  // Final leaves the digest ready for the next message.
  ASSERT_EQ(VK_DigestFinal(alg_, out_, &len_, 20, nullptr), 0);
  EXPECT_EQ(Bytes(out_, out_ + len_), FromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST_F(DigestCalls, SixteenByteDigestsReportTheirLength) {
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_MD5, nullptr};
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, chooser, nullptr), 0);
  len_ = 0;
  EXPECT_EQ(VK_DigestFinal(alg_, out_, &len_, 15, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(len_, 16u) << "the length needed";
  ASSERT_EQ(VK_DigestFinal(alg_, out_, &len_, 16, nullptr), 0);
  EXPECT_EQ(Bytes(out_, out_ + 16), FromHex("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST_F(DigestCalls, TheMACKeepsItsDataWhenTheBufferIsShort) {
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_MAC, &kMACLen5), 0);
  const AlgorithmMethod *chooser[] = {&AM_MAC, nullptr};
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, chooser, nullptr), 0);
  ASSERT_EQ(VK_DigestUpdate(alg_, reinterpret_cast<const unsigned char *>("abc"), 3, nullptr), 0);
  EXPECT_EQ(VK_DigestFinal(alg_, out_, &len_, 4, nullptr), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_DigestFinal(alg_, out_, &len_, 5, nullptr), 0);
  Bytes mac(out_, out_ + len_);
  EXPECT_EQ(mac, (Digester{AI_MAC, &kMACLen5, &AM_MAC}.Run(Ascii("abc"))));
  unsigned int one = 1;
  VK_ALGORITHM_OBJ bad = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&bad), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(bad, AI_MAC, &one), VK_ERR_ALG_INFO_FORMAT);
  VK_DestroyAlgorithmObject(&bad);
}

TEST_F(DigestCalls, OrderChooserAndInputAreChecked) {
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5, nullptr), 0);
  EXPECT_EQ(VK_DigestUpdate(alg_, out_, 1, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  EXPECT_EQ(VK_DigestFinal(alg_, out_, &len_, 16, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  const AlgorithmMethod *wrong[] = {&AM_SHA, &AM_MD2, nullptr};
  EXPECT_EQ(VK_DigestInit(alg_, nullptr, wrong, nullptr), VK_ERR_NO_METHOD);
  EXPECT_EQ(VK_DigestUpdate(alg_, out_, 1, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  const AlgorithmMethod *right[] = {&AM_SHA, &AM_MD5, nullptr};
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, right, nullptr), 0);
  EXPECT_EQ(VK_DigestUpdate(alg_, nullptr, 0, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptUpdate(alg_, out_, &len_, 16, out_, 1, nullptr, nullptr),
            VK_ERR_ALG_OPERATION);
}

namespace {

// An application's method for the SHA-1 type: a context of the size it is
// told, a fixed digest, its calls counted.
unsigned int gMineSize = 0;
int gMineInits = 0;
int MineQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = gMineSize;
  return 0;
}
int MineInit(void *ctx, const void *, const AlgorithmMethod *, VK_ExtendedError *,
             SurrenderContext *) {
  ++gMineInits;
  std::memset(ctx, 0x5A, gMineSize);
  return 0;
}
int MineUpdate(void *, const unsigned char *, unsigned int, SurrenderContext *) { return 0; }
int MineFinal(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int,
              SurrenderContext *) {
  std::memcpy(out, ctx, 4);
  *outLen = 4;
  return 0;
}
int MineMaxOut(void *, unsigned int *outLen) { return *outLen = 4, 0; }
const AlgaDigestTable kMine = {MineQuery, MineInit, MineUpdate, MineFinal, MineMaxOut};

const KeyInfoType *ItemKeyForm() {
  const KeyInfoType *type = nullptr;
  KI_Item(&type);
  return type;
}

}  // namespace

// A new message on the method bound before takes a shortcut past the walk;
// whatever the chooser says, the result is what the walk gives: its first
// method of the type binds, keyed methods ask the key, another table runs
// its own Query and Init, and only a context of the right size is reused.
TEST_F(DigestCalls, EveryInitBindsWhatTheWalkWould) {
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_SHA1, nullptr), 0);
  const AlgorithmMethod mine = {AM_SHA.infoType, 0, nullptr, &kMine};
  // The SHA-1 table behind a key form: the walk asks the (null) key first.
  const AlgorithmMethod keyed = {AM_SHA.infoType, 0, ItemKeyForm(), AM_SHA.alga};
  ASSERT_NE(keyed.keyInfoType, nullptr);
  const AlgorithmMethod *sha[] = {&AM_MD5, &AM_SHA, &mine, nullptr};
  const AlgorithmMethod *mineFirst[] = {&mine, &AM_SHA, nullptr};
  const AlgorithmMethod *keyedOnly[] = {&keyed, nullptr};
  const AlgorithmMethod *keyedFirst[] = {&keyed, &AM_SHA, nullptr};
  const Bytes abc = FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
  auto digest = [&]() {
    EXPECT_EQ(VK_DigestUpdate(alg_, reinterpret_cast<const unsigned char *>("abc"), 3, nullptr), 0);
    len_ = 0;
    EXPECT_EQ(VK_DigestFinal(alg_, out_, &len_, sizeof out_, nullptr), 0);
    return Bytes(out_, out_ + len_);
  };

  vktest::LogCalls(true);
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, sha, nullptr), 0);
  vktest::LogCalls(false);
  for (const auto &call : vktest::LoggedCalls())  // the context: the one allocation
    if (call.first == 'm' || call.first == 'r') gMineSize = static_cast<unsigned int>(call.second);
  ASSERT_NE(gMineSize, 0u) << "the first Init sizes the context";
  EXPECT_EQ(digest(), abc);

  // Same size, another table: its own Query and Init run.
  gMineInits = 0;
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, mineFirst, nullptr), 0);
  EXPECT_EQ(gMineInits, 1);
  EXPECT_EQ(digest(), FromHex("5a5a5a5a"));

  // Back to SHA-1 on the same context: restarted, nothing allocated.
  vktest::LogCalls(true);
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, sha, nullptr), 0);
  EXPECT_TRUE(vktest::LoggedCalls().empty());
  vktest::LogCalls(false);
  EXPECT_EQ(digest(), abc);
  EXPECT_EQ(gMineInits, 1);

  // A method naming a key form asks the key; a null key has none.
  EXPECT_EQ(VK_DigestInit(alg_, nullptr, keyedOnly, nullptr), VK_ERR_KEY_OBJ);
  EXPECT_EQ(VK_DigestUpdate(alg_, out_, 1, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, keyedFirst, nullptr), 0);
  EXPECT_EQ(digest(), abc);

  // Another size: the walk resizes, and the next SHA-1 Init resizes back.
  gMineSize += 8;
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, mineFirst, nullptr), 0);
  EXPECT_EQ(digest(), FromHex("5a5a5a5a"));
  vktest::LogCalls(true);
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, sha, nullptr), 0);
  EXPECT_FALSE(vktest::LoggedCalls().empty());
  vktest::LogCalls(false);
  EXPECT_EQ(digest(), abc);
}
