// EC parameter generation over prime fields through the public calls alone:
// the curves are checked with OpenSSL on the explicit group and serve EC-DSA
// and EC Diffie-Hellman here; the random object's rules and the request's
// errors.
#include <gtest/gtest.h>
#include <openssl/ecdsa.h>
#include <openssl/sha.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/ec_curve_check.h"
#include "support/ec_param_gen_fixture.h"
#include "support/t_counting.h"
#include "support/vk_objects.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

const AlgorithmMethod *const kChooser[] = {&AM_SHA,
                                           &AM_MD2_RANDOM,
                                           &AM_MD5_RANDOM,
                                           &AM_SHA_RANDOM,
                                           &AM_MD5_RANDOM_2X,
                                           &AM_ECFP_PARAM_GEN,
                                           &AM_ECFP_KEY_GEN,
                                           &AM_ECFP_DSA_SIGN,
                                           &AM_ECFP_DSA_VERIFY,
                                           &AM_ECFP_DH_KEY_AGREE,
                                           nullptr};

// The fixture with this file's chooser.
class ECParamGen : public ectest::ParamGenFixture {
 protected:
  ECParamGen() : ParamGenFixture(kChooser) {}
};

ECParamGenInfo Request(unsigned int bits, unsigned int orderBits, unsigned int maxCofactor = 0) {
  return {.version = 0,
          .fieldType = FT_FP,
          .fieldElementBits = bits,
          .compressIndicator = 0,
          .orderBits = orderBits,
          .maxCofactor = maxCofactor,
          .useTable = 0};
}

// Curves of several sizes and order bounds: OpenSSL accepts the group and
// checks n; key pairs made on them sign (OpenSSL verifies) and agree.
TEST_F(ECParamGen, CurvesServeSignaturesAndKeyAgreement) {
  const struct {
    unsigned int bits, orderBits, maxCofactor;
  } cases[] = {{64, 0, 0}, {160, 160, 1}, {192, 100, 255}, {256, 0, 0}};
  VK_ALGORITHM_OBJ random = ShaRandom();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bits);
    VK_ALGORITHM_OBJ result = nullptr;
    ASSERT_EQ(Generate(Request(c.bits, c.orderBits, c.maxCofactor), random, &result), 0);
    ECParameterRecord *params = Params(result);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->fieldType, (unsigned)FT_FP);
    EXPECT_EQ(params->fieldElementBits, c.bits);
    ectest::GeneratedCurve curve{Of(params->fieldInfo), Of(params->coeffA), Of(params->coeffB),
                                 Of(params->base),      Of(params->order),  Of(params->cofactor)};
    ectest::CheckPrimeFieldCurve(curve);
    EXPECT_EQ(ectest::Bits(curve.p), (int)c.bits);
    unsigned int orderBits = c.orderBits != 0 ? c.orderBits : c.bits - 7;
    EXPECT_GE(ectest::Bits(curve.order), (int)orderBits);
    if (orderBits > c.bits / 2 + 2) {
      EXPECT_TRUE(ectest::OrderAboveFourRootP(curve));
    }
    if (c.maxCofactor == 1) {
      EXPECT_EQ(curve.cofactor, Bytes{1});
    }

    // Key pairs, an EC-DSA signature with SHA-1 (OpenSSL verifies it too),
    // and key agreement.
    VK_KEY_OBJ pub = nullptr;
    Bytes sig;
    SignAndAgree(params, random, &pub, &sig);
    ASSERT_NE(pub, nullptr);
    const std::string message = kMessage;
    auto *m = reinterpret_cast<const unsigned char *>(message.data());
    void *pubInfo = nullptr;
    ASSERT_EQ(VK_GetKeyInfo(&pubInfo, pub, KI_ECPublic), 0);
    const ITEM &q = static_cast<ECKeyRecord *>(pubInfo)->component;
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *p = ectest::ToBn(curve.p), *a = ectest::ToBn(curve.a), *b = ectest::ToBn(curve.b);
    EC_GROUP *group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
    EC_POINT *G = EC_POINT_new(group), *Q = EC_POINT_new(group);
    BIGNUM *n = ectest::ToBn(curve.order), *h = ectest::ToBn(curve.cofactor);
    ASSERT_EQ(EC_POINT_oct2point(group, G, curve.base.data(), curve.base.size(), ctx), 1);
    ASSERT_EQ(EC_GROUP_set_generator(group, G, n, h), 1);
    ASSERT_EQ(EC_POINT_oct2point(group, Q, q.data, q.len, ctx), 1);
    EC_KEY *key = EC_KEY_new();
    EC_KEY_set_group(key, group);
    EC_KEY_set_public_key(key, Q);
    unsigned char digest[20];
    SHA1(m, message.size(), digest);
    // The digest is used whole, OpenSSL cuts it to n's bits: they agree
    // when n has at least 160 bits.
    if (ectest::Bits(curve.order) >= 160) {
      EXPECT_EQ(ECDSA_verify(0, digest, 20, sig.data(), (int)sig.size(), key), 1);
    }
    EC_KEY_free(key);
    EC_POINT_free(G);
    EC_POINT_free(Q);
    EC_GROUP_free(group);
    for (BIGNUM *x : {p, a, b, n, h}) BN_free(x);
    BN_CTX_free(ctx);
  }
}

// The generator behind the random object serves: MD2, MD5 and SHA-1
// counter generators, each advancing its own state (the next bytes drawn
// through the object differ from those of a twin that generated nothing);
// one seed gives one curve. The _2X generators and objects without a bound
// generator are refused.
TEST_F(ECParamGen, RandomObjectRules) {
  const struct {
    VK_ALGORITHM_INFO_SELECTOR type;
    const AlgorithmMethod *method;
  } generators[] = {{AI_MD2Random, &AM_MD2_RANDOM},
                    {AI_MD5Random, &AM_MD5_RANDOM},
                    {AI_SHA1Random, &AM_SHA_RANDOM}};
  Bytes firstP;
  for (const auto &g : generators) {
    VK_ALGORITHM_OBJ used = Random(g.type, "one seed", g.method);
    VK_ALGORITHM_OBJ twin = Random(g.type, "one seed", g.method);
    VK_ALGORITHM_OBJ result = nullptr;
    ASSERT_EQ(Generate(Request(64, 0), used, &result), 0);
    Bytes p = Of(Params(result)->fieldInfo);
    unsigned char after[16], fresh[16];
    ASSERT_EQ(VK_GenerateRandomBytes(used, after, sizeof after, nullptr), 0);
    ASSERT_EQ(VK_GenerateRandomBytes(twin, fresh, sizeof fresh, nullptr), 0);
    EXPECT_NE(Bytes(after, after + 16), Bytes(fresh, fresh + 16)) << "the object's own state moved";
    VK_ALGORITHM_OBJ again = Random(g.type, "one seed", g.method);
    ASSERT_EQ(Generate(Request(64, 0), again, &result), 0);
    EXPECT_EQ(p, Of(Params(result)->fieldInfo)) << "one seed, one curve";
    EXPECT_NE(p, firstP) << "each generator draws its own primes";
    firstP = p;
  }

  VK_ALGORITHM_OBJ result = nullptr;
  EXPECT_EQ(Generate(Request(64, 0), Random(AI_MD5Random, "older", &AM_MD5_RANDOM_2X), &result),
            VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(Generate(Request(64, 0), objects_.Alg(AI_MD5Random, nullptr), &result),
            VK_ERR_RANDOM_NOT_INITIALIZED);
  EXPECT_EQ(Generate(Request(64, 0), nullptr, &result), VK_ERR_RANDOM_OBJ);
  VK_ALGORITHM_OBJ notRandom = objects_.Alg(AI_SHA1, nullptr);
  EXPECT_EQ(Generate(Request(64, 0), notRandom, &result), VK_ERR_ALG_OPERATION)
      << "not a random object";
}

// Requests outside the method's ranges fail at Init; the operation suits
// parameters only; results go to an object without info; one object
// generates again with fresh parameters.
TEST_F(ECParamGen, RequestsAndResults) {
  VK_ALGORITHM_OBJ random = ShaRandom();
  VK_ALGORITHM_OBJ result = nullptr;
  EXPECT_EQ(Generate(Request(63, 56), random, &result), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(Generate(Request(385, 300), random, &result), VK_ERR_INPUT_FORMAT);
  ECParamGenInfo versioned = Request(64, 0);
  versioned.version = 1;
  EXPECT_EQ(Generate(versioned, random, &result), VK_ERR_INPUT_FORMAT);
  ECParamGenInfo unknownField = Request(64, 0);
  unknownField.fieldType = 7;
  EXPECT_EQ(Generate(unknownField, random, &result), VK_ERR_NO_METHOD);
  // Order bounds beyond the field fail in the engine's own checks.
  EXPECT_EQ(Generate(Request(64, 65), random, &result), VK_ERR_MODULUS_LEN);

  ECParamGenInfo request = Request(64, 0);
  VK_ALGORITHM_OBJ gen = objects_.Alg(AI_ECParamGen, &request);
  VK_ALGORITHM_OBJ out = objects_.Alg(nullptr, nullptr);
  EXPECT_EQ(VK_GenerateParameters(gen, out, random, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  VK_KEY_OBJ pub = objects_.Key(), priv = objects_.Key();
  EXPECT_EQ(VK_GenerateKeypair(gen, pub, priv, random, nullptr), VK_ERR_ALG_OPERATION);
  ASSERT_EQ(VK_GenerateParameters(gen, out, random, nullptr), 0);
  EXPECT_EQ(VK_GenerateParameters(gen, out, random, nullptr), VK_ERR_ALG_INFO_SET);
  VK_ALGORITHM_OBJ second = objects_.Alg(nullptr, nullptr);
  ASSERT_EQ(VK_GenerateParameters(gen, second, random, nullptr), 0);
  EXPECT_NE(Of(Params(out)->fieldInfo), Of(Params(second)->fieldInfo));
}

int CancelAlways(void *) { return 1; }

TEST_F(ECParamGen, CancelledBySurrender) {
  ECParamGenInfo request = Request(128, 0);
  VK_ALGORITHM_OBJ gen = objects_.Alg(AI_ECParamGen, &request);
  ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  SurrenderContext cancel = {CancelAlways, nullptr, nullptr};
  VK_ALGORITHM_OBJ out = objects_.Alg(nullptr, nullptr);
  EXPECT_EQ(VK_GenerateParameters(gen, out, ShaRandom(), &cancel), VK_ERR_CANCELLED);
}

}  // namespace
