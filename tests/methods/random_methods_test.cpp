// Random methods end to end: the public calls give the engines' streams,
// the digest-counter streams do not depend on how requests are split, and
// the random calls answer their codes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engines/md2_random.h"
#include "engines/md5_random.h"
#include "engines/sha_random.h"
#include "methods/random_methods.h"
#include "support/t_counting.h"
#include "veska.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// A script: seed, draw in the given pieces, seed again, draw again.
const Bytes kSeed1 = {'v', 'e', 's', 'k', 'a'}, kSeed2 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// The first pieces add up to 37 bytes, so a single draw of 37 covers the same stretch of stream.
// They cut across the 16-byte digests of MD2 and MD5, which tests what is carried from one request
// to the next.
const std::vector<unsigned int> kDraws1 = {1, 16, 20}, kDraws2 = {50};

// Returns all drawn bytes joined, 87 for the usual script. The steps must match RunEngine exactly,
// because the two results are compared byte for byte.
Bytes RunPublic(VK_ALGORITHM_INFO_SELECTOR selector, const void *info,
                const AlgorithmMethod *method, const std::vector<unsigned int> &draws1) {
  VK_ALGORITHM_OBJ r = nullptr;
  EXPECT_EQ(VK_CreateAlgorithmObject(&r), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(r, selector, info), 0);
  // The plain digest stands first and does not fit a random selector, so Init has to go on to the
  // given method.
  const AlgorithmMethod *chooser[] = {&AM_SHA, method, nullptr};
  EXPECT_EQ(VK_RandomInit(r, chooser, nullptr), 0);
  Bytes out;
  auto draw = [&](const std::vector<unsigned int> &pieces) {
    for (unsigned int n : pieces) {
      Bytes chunk(n);
      EXPECT_EQ(VK_GenerateRandomBytes(r, chunk.data(), n, nullptr), 0);
      out.insert(out.end(), chunk.begin(), chunk.end());
    }
  };
  EXPECT_EQ(VK_RandomUpdate(r, kSeed1.data(), static_cast<unsigned int>(kSeed1.size()), nullptr),
            0);
  draw(draws1);
  // Seeding again in mid-stream shows that new seed is mixed in the same way once output has been
  // drawn.
  EXPECT_EQ(VK_RandomUpdate(r, kSeed2.data(), static_cast<unsigned int>(kSeed2.size()), nullptr),
            0);
  draw(kDraws2);
  VK_DestroyAlgorithmObject(&r);
  return out;
}

// The same script straight on an engine.
template <typename Ctx>
Bytes RunEngine(std::function<void(Ctx *)> init,
                std::function<void(Ctx *, const unsigned char *, unsigned int)> update,
                std::function<void(Ctx *, unsigned char *, unsigned int)> generate,
                std::function<void(Ctx *)> destroy = nullptr) {
  // The engines work on memory supplied by the caller, so a raw aligned block stands in for the
  // context. It works for Ctx = void too, which has no size of its own, but a context must fit in
  // 1024 bytes.
  alignas(16) unsigned char storage[1024];
  Ctx *ctx = reinterpret_cast<Ctx *>(storage);
  init(ctx);
  Bytes out;
  auto draw = [&](const std::vector<unsigned int> &pieces) {
    for (unsigned int n : pieces) {
      Bytes chunk(n);
      generate(ctx, chunk.data(), n);
      out.insert(out.end(), chunk.begin(), chunk.end());
    }
  };
  update(ctx, kSeed1.data(), static_cast<unsigned int>(kSeed1.size()));
  draw(kDraws1);
  update(ctx, kSeed2.data(), static_cast<unsigned int>(kSeed2.size()));
  draw(kDraws2);
  // Only an engine that holds memory of its own needs this step; the others pass nothing and the
  // empty function is skipped.
  if (destroy) destroy(ctx);
  return out;
}

unsigned char kQ[20] = {0xc7, 0x73, 0x21, 0x8c, 0x73, 0x7e, 0xc8, 0xee, 0x99, 0x3b,
                        0x4f, 0x2d, 0xed, 0x30, 0xf4, 0x8e, 0xda, 0xce, 0x91, 0x5f};
unsigned char kXSeed[24] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4};

// A null params selects the engine's defaults. The lambda keeps the pointer and not a copy, which
// is enough because the engine runs to its end before this returns.
Bytes SHAEngine(const SHARandomParams *params) {
  return RunEngine<SHARandomContext>(
      [params](SHARandomContext *c) { EXPECT_EQ(A_SHARandomInit(c, params), 0); },
      A_SHARandomUpdate,
      [](SHARandomContext *c, unsigned char *o, unsigned int n) {
        EXPECT_EQ(A_SHARandomGenerateBytes(c, o, n), 0);
      },
      A_SHARandomContextDestroy);
}

// The 2X functions take an untyped context, hence RunEngine<void>. The lambdas drop the pointers
// they return.
Bytes Engine2X(void *(*init)(void *), void *(*update)(void *, const unsigned char *, unsigned int),
               void *(*generate)(void *, unsigned char *, unsigned int)) {
  return RunEngine<void>(
      [init](void *c) { init(c); },
      [update](void *c, const unsigned char *s, unsigned int n) { update(c, s, n); },
      [generate](void *c, unsigned char *o, unsigned int n) { generate(c, o, n); });
}

}  // namespace

TEST(RandomMethods, PublicStreamsAreTheEngines) {
  long baseline = vktest::LiveBlocks();
  // The first member is the modulus q and the second the XSEED. An item of length 0 leaves that
  // part out.
  SHARandomParams withQ = {{kQ, 20}, {nullptr, 0}}, withSeed = {{nullptr, 0}, {kXSeed, 24}},
                  both = {{kQ, 20}, {kXSeed, 24}};
  // The engine stream is computed while the table is built. MD5 and MD5 2X share one selector, as
  // do the MD2 pair, so the method in the chooser alone decides which stream comes out.
  struct Case {
    const char *name;
    VK_ALGORITHM_INFO_SELECTOR selector;
    const void *info;
    const AlgorithmMethod *method;
    Bytes engine;
  } cases[] = {
      {"MD5", AI_MD5Random, nullptr, &AM_MD5_RANDOM,
       RunEngine<MD5RandomContext>(A_MD5RandomInit, A_MD5RandomUpdate, A_MD5RandomGenerateBytes)},
      {"MD2", AI_MD2Random, nullptr, &AM_MD2_RANDOM,
       RunEngine<MD2RandomContext>(A_MD2RandomInit, A_MD2RandomUpdate, A_MD2RandomGenerateBytes)},
      {"MD5 2X", AI_MD5Random, nullptr, &AM_MD5_RANDOM_2X,
       Engine2X(A_MD5RandomInit_2X, A_MD5RandomUpdate_2X, A_MD5RandomGenerateBytes_2X)},
      {"MD2 2X", AI_MD2Random, nullptr, &AM_MD2_RANDOM_2X,
       Engine2X(A_MD2RandomInit_2X, A_MD2RandomUpdate_2X, A_MD2RandomGenerateBytes_2X)},
      {"SHA-1", AI_SHA1Random, nullptr, &AM_SHA_RANDOM, SHAEngine(nullptr)},
      {"SHA-1 with q", AI_SHA1Random, &withQ, &AM_SHA_RANDOM, SHAEngine(&withQ)},
      {"SHA-1 with XSEED", AI_X962Random_V0, &withSeed, &AM_SHA_RANDOM, SHAEngine(&withSeed)},
      {"SHA-1 with both", AI_SHA1Random, &both, &AM_SHA_RANDOM, SHAEngine(&both)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunPublic(c.selector, c.info, c.method, kDraws1), c.engine);
    // For the MD2 and MD5 generators, draws of 1, 16 and 20 bytes give the same stream as one draw
    // of 37. For SHA-1 the split changes the bytes, and the next line demands that difference
    // rather than merely allowing it.
    bool splitMatters = c.method == &AM_SHA_RANDOM;
    EXPECT_EQ(RunPublic(c.selector, c.info, c.method, {37}) == c.engine, !splitMatters);
  }
  // Entries 2 and 0 are MD5 2X and MD5; putting a case in front of them would shift these indices.
  EXPECT_NE(cases[2].engine, cases[0].engine) << "the older generator is another stream";
  EXPECT_EQ(vktest::LiveBlocks(), baseline) << "the SHA-1 generator's copies are released";
}

class RandomCalls : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may rely on r_ being a
  // real object.
  void SetUp() override { ASSERT_EQ(VK_CreateAlgorithmObject(&r_), 0); }
  void TearDown() override { VK_DestroyAlgorithmObject(&r_); }
  VK_ALGORITHM_OBJ r_ = nullptr;
  unsigned char out_[8];
};

TEST_F(RandomCalls, OrderChooserAndArgumentsAreChecked) {
  ASSERT_EQ(VK_SetAlgorithmInfo(r_, AI_SHA1Random, nullptr), 0);
  // Choosing the algorithm is not enough: until Init has succeeded, both drawing and seeding are
  // refused with the same code.
  EXPECT_EQ(VK_GenerateRandomBytes(r_, out_, 8, nullptr), VK_ERR_RANDOM_NOT_INITIALIZED);
  EXPECT_EQ(VK_RandomUpdate(r_, out_, 8, nullptr), VK_ERR_RANDOM_NOT_INITIALIZED);
  // One entry is a random method of another digest and the other a plain digest, so neither fits
  // AI_SHA1Random. The failed Init leaves the object usable, as the next one shows.
  const AlgorithmMethod *wrong[] = {&AM_MD5_RANDOM, &AM_MD5, nullptr};
  EXPECT_EQ(VK_RandomInit(r_, wrong, nullptr), VK_ERR_NO_METHOD);
  const AlgorithmMethod *right[] = {&AM_MD5_RANDOM, &AM_SHA_RANDOM, nullptr};
  ASSERT_EQ(VK_RandomInit(r_, right, nullptr), 0);
  EXPECT_EQ(VK_GenerateRandomBytes(r_, nullptr, 8, nullptr), VK_ERR_NULL_DATA);
  // Null is accepted when the length is 0, since nothing is written. With a length of 8 it is an
  // error, and Update treats null with 3 bytes of seed likewise.
  EXPECT_EQ(VK_GenerateRandomBytes(r_, nullptr, 0, nullptr), 0);
  EXPECT_EQ(VK_RandomUpdate(r_, nullptr, 3, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_GenerateRandomBytes(r_, out_, 8, nullptr), 0);
  // The chooser holds SHA and MD5 random methods, but the refusal is about the object: one set up
  // for random generation cannot be started as a digest.
  EXPECT_EQ(VK_DigestInit(r_, nullptr, right, nullptr), VK_ERR_ALG_OPERATION);
}

TEST_F(RandomCalls, BadGeneratorParametersAreRefused) {
  // One byte short of 20. The setter refuses this, unlike the modulus below, which passes the
  // setter and fails at Init.
  unsigned char seed19[19] = {0};
  SHARandomParams shortSeed = {{nullptr, 0}, {seed19, 19}};
  EXPECT_EQ(VK_SetAlgorithmInfo(r_, AI_SHA1Random, &shortSeed), VK_ERR_ALG_INFO_FORMAT);

  // A modulus of 1 leaves nothing to reduce into: the engine refuses it (7).
  VK_ALGORITHM_OBJ one = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&one), 0);
  // The value 1 is written in two bytes, so the check has to go by the number and not by the
  // length of the item.
  unsigned char q1[] = {0, 1};
  SHARandomParams qOne = {{q1, 2}, {nullptr, 0}};
  ASSERT_EQ(VK_SetAlgorithmInfo(one, AI_SHA1Random, &qOne), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA_RANDOM, nullptr};
  EXPECT_EQ(VK_RandomInit(one, chooser, nullptr), VK_ERR_MODULUS_LEN);
  // A failed Init leaves the object uninitialised, so no bytes can be drawn from a half-built
  // generator.
  EXPECT_EQ(VK_GenerateRandomBytes(one, out_, 1, nullptr), VK_ERR_RANDOM_NOT_INITIALIZED);
  VK_DestroyAlgorithmObject(&one);
}

TEST(RandomMemory, EveryAllocationFailureIsReportedAndLeaksNothing) {
  long baseline = vktest::LiveBlocks();
  SHARandomParams both = {{kQ, 20}, {kXSeed, 24}};
  // The callback returns true when the whole script has succeeded, and false when an allocation
  // failed on the way.
  long runs = vktest::ForEachFailingAllocation([&](long) {
    VK_ALGORITHM_OBJ r = nullptr;
    int status = VK_CreateAlgorithmObject(&r);
    // The first error skips the remaining steps and is kept in status, while control still reaches
    // the destroy call. The cleanup is thus tested from each point of failure.
    if (status == 0) status = VK_SetAlgorithmInfo(r, AI_SHA1Random, &both);
    const AlgorithmMethod *chooser[] = {&AM_SHA_RANDOM, nullptr};
    if (status == 0) status = VK_RandomInit(r, chooser, nullptr);
    unsigned char out[20];
    if (status == 0) status = VK_RandomUpdate(r, kXSeed, 5, nullptr);
    if (status == 0) status = VK_GenerateRandomBytes(r, out, 20, nullptr);
    EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
    VK_DestroyAlgorithmObject(&r);
    // Compared inside the callback, so a leak shows up in the very run that caused it and not just
    // in the sum.
    EXPECT_EQ(vktest::LiveBlocks(), baseline);
    return status == 0;
  });
  // Guards against an empty test: without several runs, hardly any allocation would have been made
  // to fail.
  EXPECT_GT(runs, 4);
}
