// The public-call fixture of the EC parameter-generation tests: objects
// released at the end with every block accounted for, seeded random
// objects, one generation run and the parameters it set.
#ifndef VESKA_TESTS_SUPPORT_EC_PARAM_GEN_FIXTURE_H
#define VESKA_TESTS_SUPPORT_EC_PARAM_GEN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "support/t_counting.h"
#include "support/vk_objects.h"
#include "veska.h"

namespace ectest {

// A test derives from this with its chooser, gets a generator from ShaRandom, passes it to
// Generate, reads the curve through Params and tries it out with SignAndAgree. Every veska object
// comes from objects_, so handles stay valid until TearDown and tests do not destroy them.
class ParamGenFixture : public ::testing::Test {
 protected:
  using Bytes = std::vector<unsigned char>;

  // Only the pointer is kept, so the null-terminated method list must outlive the fixture.
  explicit ParamGenFixture(const AlgorithmMethod *const *chooser) : chooser_(chooser) {}
  // Counted before the test makes its first object, so whatever is still live at the end beyond
  // this number is a leak.
  void SetUp() override { baseline_ = vktest::LiveBlocks(); }
  void TearDown() override {
    // Members are destroyed only after TearDown returns, too late for the count, so the objects
    // are released by hand here. The placement new then puts an empty holder back for the ordinary
    // destructor to run on.
    objects_.~Objects();
    new (&objects_) vktest::Objects();
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // A random object of the given kind, seeded.
  VK_ALGORITHM_OBJ Random(VK_ALGORITHM_INFO_SELECTOR type, const char *seed,
                          const AlgorithmMethod *method) {
    VK_ALGORITHM_OBJ r = objects_.Alg(type, nullptr);
    const AlgorithmMethod *const chooser[] = {method, nullptr};
    EXPECT_EQ(VK_RandomInit(r, chooser, nullptr), 0);
    // The seed goes in without its terminating zero; the same seed and method repeat the same
    // random stream, so a failing run can be reproduced.
    EXPECT_EQ(VK_RandomUpdate(r, reinterpret_cast<const unsigned char *>(seed),
                              (unsigned)std::strlen(seed), nullptr),
              0);
    return r;
  }
  VK_ALGORITHM_OBJ ShaRandom(const char *seed = "ec parameter generation") {
    return Random(AI_SHA1Random, seed, &AM_SHA_RANDOM);
  }
  // New parameters on a fresh result object; the status of the generation.
  int Generate(const ECParamGenInfo &request, VK_ALGORITHM_OBJ random, VK_ALGORITHM_OBJ *result,
               SurrenderContext *surrender = nullptr) {
    VK_ALGORITHM_OBJ gen = objects_.Alg(AI_ECParamGen, &request);
    int status = VK_GenerateInit(gen, chooser_, nullptr);
    // A refusal at this step is returned like one from the generation itself, and *result is left
    // as it was.
    if (status != 0) return status;
    *result = objects_.Alg(nullptr, nullptr);
    return VK_GenerateParameters(gen, *result, random, surrender);
  }
  // Returns null, with a failed expectation, when the object yields no parameters; the caller does
  // not free what it gets.
  static ECParameterRecord *Params(VK_ALGORITHM_OBJ result) {
    void *info = nullptr;
    EXPECT_EQ(VK_GetAlgorithmInfo(&info, result, AI_ECParameters), 0);
    return info != nullptr ? &static_cast<ECParamsInfo *>(info)->key.params : nullptr;
  }
  // Copies the octets, so the result stays valid after the object behind the item is gone.
  static Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }

  static constexpr const char *kMessage = "signed on a generated curve";
  // A key pair on the curve signs kMessage by EC-DSA with SHA-1, the
  // signature verifies and fails once altered, and two parties agree on one
  // secret. The public key and the signature come back for outside checks.
  void SignAndAgree(ECParameterRecord *params, VK_ALGORITHM_OBJ random,
                    VK_KEY_OBJ *pubOut = nullptr, Bytes *sigOut = nullptr) {
    InfoTypeAndInfo named = {AI_ECParameters, params};
    VK_ALGORITHM_OBJ keyGen = objects_.Alg(AI_ECKeyGen, &named);
    ASSERT_EQ(VK_GenerateInit(keyGen, chooser_, nullptr), 0);
    VK_KEY_OBJ pub = objects_.Key(), priv = objects_.Key();
    ASSERT_EQ(VK_GenerateKeypair(keyGen, pub, priv, random, nullptr), 0);
    InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
    VK_ALGORITHM_OBJ signer = objects_.Alg(AI_EC_DSAWithDigest, &sha1);
    VK_ALGORITHM_OBJ verifier = objects_.Alg(AI_EC_DSAWithDigest, &sha1);
    auto *m = reinterpret_cast<const unsigned char *>(kMessage);
    const unsigned mLen = (unsigned)std::strlen(kMessage);
    // Room for two integers as long as the order, plus 16 octets for their encoding: a 21-octet
    // order gives 58.
    Bytes sig(2 * params->order.len + 16);
    unsigned int len = 0;
    ASSERT_EQ(VK_SignInit(signer, priv, chooser_, nullptr), 0);
    ASSERT_EQ(VK_SignUpdate(signer, m, mLen, nullptr), 0);
    ASSERT_EQ(VK_SignFinal(signer, sig.data(), &len, (unsigned)sig.size(), random, nullptr), 0);
    // Cut to the length written, so that the altered copy and sigOut hold the signature alone.
    sig.resize(len);
    ASSERT_EQ(VK_VerifyInit(verifier, pub, chooser_, nullptr), 0);
    ASSERT_EQ(VK_VerifyUpdate(verifier, m, mLen, nullptr), 0);
    EXPECT_EQ(VK_VerifyFinal(verifier, sig.data(), len, nullptr, nullptr), 0);
    Bytes altered = sig;
    // One flipped bit in the middle keeps the length; the verifier is then initialised again and
    // fed the whole message, so only the signature differs between the two runs.
    altered[len / 2] ^= 1;
    ASSERT_EQ(VK_VerifyInit(verifier, pub, chooser_, nullptr), 0);
    ASSERT_EQ(VK_VerifyUpdate(verifier, m, mLen, nullptr), 0);
    EXPECT_NE(VK_VerifyFinal(verifier, altered.data(), len, nullptr, nullptr), 0);
    // The handle still belongs to objects_. A failed ASSERT above leaves only this helper, so the
    // caller then finds both outputs unset.
    if (pubOut != nullptr) *pubOut = pub;
    if (sigOut != nullptr) *sigOut = sig;

    VK_ALGORITHM_OBJ x = objects_.Alg(AI_EC_DHKeyAgree, &named);
    VK_ALGORITHM_OBJ y = objects_.Alg(AI_EC_DHKeyAgree, &named);
    ASSERT_EQ(VK_KeyAgreeInit(x, nullptr, chooser_, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreeInit(y, nullptr, chooser_, nullptr), 0);
    // The base point is 04 || x || y, so 43 octets give L = 21. Public values take 2 L + 1 octets,
    // while the shared secret is one x-coordinate of L.
    const size_t L = (params->base.len - 1) / 2;
    Bytes px(2 * L + 1), py(2 * L + 1), sx(L), sy(L);
    unsigned int lx = 0, ly = 0, ls = 0;
    // Both parties finish phase 1 before either starts phase 2, because each needs the other's
    // public value there.
    ASSERT_EQ(VK_KeyAgreePhase1(x, px.data(), &lx, (unsigned)px.size(), random, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreePhase1(y, py.data(), &ly, (unsigned)py.size(), random, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreePhase2(x, sx.data(), &ls, (unsigned)sx.size(), py.data(), ly, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreePhase2(y, sy.data(), &ls, (unsigned)sy.size(), px.data(), lx, nullptr), 0);
    // Each side multiplies the other's point by its own secret scalar, so both reach the same
    // point and the same x.
    EXPECT_EQ(sx, sy);
  }

  const AlgorithmMethod *const *chooser_;
  long baseline_ = 0;
  vktest::Objects objects_;
};

}  // namespace ectest

#endif
