// Generation handlers: retries on degenerate draws, the several-seed draw,
// result placement, and DSA key pairs end to end.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/scripted_random.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---- A random method that counts its requests --------------------------------------

std::vector<unsigned int> requests;
// Asks for a one-byte context, which holds the counter.
int RQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  return *size = 1, 0;
}
// Starting the counter at zero makes the output predictable from the first byte after Init.
int RInit(void *c, const void *, const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  return *static_cast<unsigned char *>(c) = 0, 0;
}
int RUpdate(void *, const unsigned char *, unsigned int, SurrenderContext *) { return 0; }
// Logs the size of the request and then writes 1, 2, 3 and so on. The counter lives in the context
// and runs on between requests, so a second draw of 8 bytes gives 9 to 16. After 255 it wraps to
// 0.
int RBytes(void *c, unsigned char *out, unsigned int n, SurrenderContext *) {
  requests.push_back(n);
  for (unsigned int i = 0; i < n; ++i) out[i] = ++*static_cast<unsigned char *>(c);
  return 0;
}
const AlgaRandomTable kCounting = {
    .Query = RQuery,
    .Init = RInit,
    .Update = RUpdate,
    .GenerateBytes = RBytes,
    .SetContextDestructor = nullptr,
};
// Carries the type AIT_SHARandom, so it can stand in for the real generator behind AI_SHA1Random.
const AlgorithmMethod AM_Counting = {&AIT_SHARandom, 0, nullptr, &kCounting};

// ---- A key-pair method over AI_RSAKeyGen: answers 8 on its first attempt
// and for eight zero bytes, and returns the random bytes as an item. With strongSeeds it uses the
// several-seed list {2, 3, 5}.
int attempts = 0;
const unsigned char *lastRandom = nullptr;  // the handler's buffer, as Generate saw it
// The item points at the bytes beside it, so the result is valid for as long as the context is.
struct GenCtx {
  ITEM item;
  unsigned char bytes[8];
};
// Asks for 8 random bytes and a second block of three 32-bit words for the seed list. Both results
// are described as items, so one result can fill the public and the private key.
int GQuery(unsigned int *size, unsigned int *second, unsigned int *randomLen, VK_ResultType *r1,
           VK_ResultType *r2, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = sizeof(GenCtx), *second = 3 * sizeof(std::uint32_t), *randomLen = 8;
  *r1 = {nullptr, &KITItem};
  *r2 = {nullptr, &KITItem};
  return 0;
}
int GInit(void *, void *second, const void *, const AlgorithmMethod *, VK_ExtendedError *,
          SurrenderContext *) {
  // The first word is the number of seeds and the other two are their lengths. 3 + 5 gives the 8
  // bytes that GQuery asks for.
  const std::uint32_t list[] = {2, 3, 5};
  std::memcpy(second, list, sizeof list);
  // Each Init starts the count again, so the first attempt after it is refused.
  attempts = 0;
  return 0;
}
int GGenerate(void *c, void **result, const unsigned char *random, SurrenderContext *) {
  lastRandom = random;
  // The handler takes 8 as a request for another draw. The counter goes up on success too, so
  // after one Init just the first call is refused for this reason.
  if (attempts++ == 0) return 8;
  // Collects the bits of all eight bytes, so any stays 0 when the whole draw is zero.
  unsigned char any = 0;
  for (int i = 0; i < 8; ++i) any |= random[i];
  if (any == 0) return 8;
  auto *ctx = static_cast<GenCtx *>(c);
  // The bytes are copied because the handler wipes its buffer afterwards; a result pointing into
  // random would read as zeros.
  std::memcpy(ctx->bytes, random, 8);
  ctx->item = {ctx->bytes, 8};
  *result = &ctx->item;
  return 0;
}
const AlgaGenerateTable kGen = {
    .Query = GQuery,
    .Init = GInit,
    .Generate = GGenerate,
    .SetContextDestructor = nullptr,
};
// Both methods share one table and differ in their type, which decides whether the 8 bytes are
// drawn at once or seed by seed.
const AlgorithmMethod AM_TestKeyGen = {&AIT_RSAKeyGen, 0, nullptr, &kGen};
const AlgorithmMethod AM_TestStrongKeyGen = {&AIT_RSAStrongKeyGen, 0, nullptr, &kGen};

// Gives each test a ready random object and empty algorithm and key objects. The tests set the
// info on gen_ themselves, as they use different kinds.
class Generate : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    // The log is a global and would otherwise still hold the requests of the test before.
    requests.clear();
    ASSERT_EQ(VK_CreateAlgorithmObject(&random_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(random_, AI_SHA1Random, nullptr), 0);
    const AlgorithmMethod *chooser[] = {&AM_Counting, nullptr};
    ASSERT_EQ(VK_RandomInit(random_, chooser, nullptr), 0);
    ASSERT_EQ(VK_CreateAlgorithmObject(&gen_), 0);
    ASSERT_EQ(VK_CreateKeyObject(&pub_), 0);
    ASSERT_EQ(VK_CreateKeyObject(&priv_), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&random_);
    VK_DestroyAlgorithmObject(&gen_);
    VK_DestroyKeyObject(&pub_);
    VK_DestroyKeyObject(&priv_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Copies the key's item out; a key without one gives empty bytes after the failed check.
  Bytes ItemOf(VK_KEY_OBJ key) {
    void *out = nullptr;
    EXPECT_EQ(VK_GetKeyInfo(&out, key, KI_Item), 0);
    auto *item = static_cast<ITEM *>(out);
    return item ? Bytes(item->data, item->data + item->len) : Bytes{};
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ random_ = nullptr, gen_ = nullptr;
  VK_KEY_OBJ pub_ = nullptr, priv_ = nullptr;
};

unsigned char kExponent[] = {1, 0, 1};

}  // namespace

TEST_F(Generate, ADegenerateDrawIsRetriedWithFreshBytes) {
  RSAKeyGenParams params = {512, {kExponent, 3}};
  ASSERT_EQ(VK_SetAlgorithmInfo(gen_, AI_RSAKeyGen, &params), 0);
  const AlgorithmMethod *chooser[] = {&AM_TestKeyGen, nullptr};
  EXPECT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, random_, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  ASSERT_EQ(VK_GenerateInit(gen_, chooser, nullptr), 0);
  EXPECT_EQ(VK_GenerateParameters(gen_, random_, random_, nullptr), VK_ERR_ALG_OPERATION)
      << "a key-pair method";
  EXPECT_TRUE(requests.empty()) << "refused before anything is drawn";
  ASSERT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, random_, nullptr), 0);
  // Two draws of 8 bytes: the refused one and the one that was accepted.
  EXPECT_EQ(requests, (std::vector<unsigned int>{8, 8}));
  // lastRandom points into the handler's buffer, so this has to be read while gen_ still exists.
  EXPECT_EQ(Bytes(lastRandom, lastRandom + 8), Bytes(8, 0)) << "the draw is wiped";
  // The refused attempt used up 1 to 8, so a key that starts at 9 proves that the second attempt
  // had new bytes.
  EXPECT_EQ(ItemOf(priv_), (Bytes{9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(ItemOf(pub_), ItemOf(priv_));
  // The keys hold info now: a second pair cannot be set on them.
  ASSERT_EQ(VK_GenerateInit(gen_, chooser, nullptr), 0);
  EXPECT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, random_, nullptr), VK_ERR_KEY_INFO_SET);
  // Random-object failures come back unchanged.
  VK_ALGORITHM_OBJ fresh = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&fresh), 0);
  EXPECT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, fresh, nullptr), VK_ERR_ALG_NO_INFO);
  EXPECT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
  VK_DestroyAlgorithmObject(&fresh);
}

// Degenerate draws are drawn again, a bounded number of times.
TEST_F(Generate, DegenerateDrawsEndAtTheBound) {
  RSAKeyGenParams params = {512, {kExponent, 3}};
  ASSERT_EQ(VK_SetAlgorithmInfo(gen_, AI_RSAKeyGen, &params), 0);
  const AlgorithmMethod *chooser[] = {&AM_TestKeyGen, nullptr};
  ASSERT_EQ(VK_GenerateInit(gen_, chooser, nullptr), 0);
  // A source of nothing but zeros makes GGenerate refuse each attempt, the first by its count and
  // the rest by their content.
  vktest::ScriptedRandom zeros({0x00});
  EXPECT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, zeros.obj(), nullptr), VK_ERR_DATA);
  // One request per attempt, so the handler gives up after 1000 attempts and reports VK_ERR_DATA.
  EXPECT_EQ(zeros.calls(), 1000u);
  EXPECT_EQ(Bytes(lastRandom, lastRandom + 8), Bytes(8, 0)) << "the last draw is wiped";
}

TEST_F(Generate, SeveralSeedsAreDrawnOneByOne) {
  RSAKeyGenParams params = {512, {kExponent, 3}};
  ASSERT_EQ(VK_SetAlgorithmInfo(gen_, AI_RSAStrongKeyGen, &params), 0);
  const AlgorithmMethod *chooser[] = {&AM_TestStrongKeyGen, nullptr};
  ASSERT_EQ(VK_GenerateInit(gen_, chooser, nullptr), 0);
  ASSERT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, random_, nullptr), 0);
  // The first attempt draws 3 and 5 bytes and is refused. The second draws the whole set again
  // rather than part of it.
  EXPECT_EQ(requests, (std::vector<unsigned int>{3, 5, 3, 5}));
}

TEST_F(Generate, DSAKeyPairsEndToEnd) {
  DSA *dsa = DSA_new();
  ASSERT_EQ(DSA_generate_parameters_ex(dsa, 512, nullptr, 0, nullptr, nullptr, nullptr), 1);
  const BIGNUM *bp, *bq, *bg;
  // These pointers still belong to dsa, and bp and bg are used again at the end, so dsa must be
  // freed after that.
  DSA_get0_pqg(dsa, &bp, &bq, &bg);
  auto bytes = [](const BIGNUM *b) {
    Bytes out(BN_num_bytes(b));
    BN_bn2bin(b, out.data());
    return out;
  };
  Bytes p = bytes(bp), q = bytes(bq), g = bytes(bg);
  DSAParams params = {{p.data(), (unsigned int)p.size()},
                      {q.data(), (unsigned int)q.size()},
                      {g.data(), (unsigned int)g.size()}};
  ASSERT_EQ(VK_SetAlgorithmInfo(gen_, AI_DSAKeyGen, &params), 0);
  const AlgorithmMethod *chooser[] = {&AM_DSA_KEY_GEN, nullptr};
  ASSERT_EQ(VK_GenerateInit(gen_, chooser, nullptr), 0);
  EXPECT_EQ(VK_GenerateParameters(gen_, random_, random_, nullptr), VK_ERR_ALG_OPERATION);
  ASSERT_EQ(VK_GenerateKeypair(gen_, pub_, priv_, random_, nullptr), 0);
  // A single request shows that the first 20 bytes were accepted without another draw.
  EXPECT_EQ(requests, (std::vector<unsigned int>{20}));

  void *out = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&out, pub_, KI_DSAPublic), 0);
  auto *pub = static_cast<DSAKeyInfo *>(out);
  ASSERT_EQ(VK_GetKeyInfo(&out, priv_, KI_DSAPrivate), 0);
  auto *priv = static_cast<DSAKeyInfo *>(out);
  EXPECT_EQ(Bytes(pub->p.data, pub->p.data + pub->p.len), p);
  // y = g^x mod p, checked by OpenSSL.
  BN_CTX *bn = BN_CTX_new();
  // The private value is the exponent x. Raising g to it with OpenSSL gives the public value
  // without relying on the library's own arithmetic.
  BIGNUM *x = BN_bin2bn(priv->value.data, (int)priv->value.len, nullptr), *y = BN_new();
  BN_mod_exp(y, bg, x, bp, bn);
  EXPECT_EQ(bytes(y), Bytes(pub->value.data, pub->value.data + pub->value.len));
  BN_free(x), BN_free(y), BN_CTX_free(bn), DSA_free(dsa);
}
