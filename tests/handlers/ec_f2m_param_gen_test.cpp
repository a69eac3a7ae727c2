// EC parameter generation over binary fields through the public calls: by
// complex multiplication in polynomial and normal basis and from the
// built-in table. Every curve is checked by OpenSSL (normal-basis curves
// through the field isomorphism) and serves EC-DSA and EC Diffie-Hellman.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/ec_gen_oracle.h"
#include "support/ec_param_gen_fixture.h"
#include "support/onb_map.h"
#include "support/t_counting.h"
#include "support/vk_objects.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

const AlgorithmMethod *const kChooser[] = {&AM_SHA,
                                           &AM_SHA_RANDOM,
                                           &AM_MD5_RANDOM,
                                           &AM_ECF2POLY_PARAM_GEN,
                                           &AM_ECF2POLY_KEY_GEN,
                                           &AM_ECF2POLY_DSA_SIGN,
                                           &AM_ECF2POLY_DSA_VERIFY,
                                           &AM_ECF2POLY_DH_KEY_AGREE,
                                           nullptr};

ECParamGenInfo Request(unsigned int fieldType, unsigned int m, unsigned int orderBits,
                       unsigned int maxCofactor = 255, unsigned int useTable = 0) {
  return {.version = 0,
          .fieldType = fieldType,
          .fieldElementBits = m,
          .compressIndicator = 0,
          .orderBits = orderBits,
          .maxCofactor = maxCofactor,
          .useTable = useTable};
}

class ECF2ParamGen : public ectest::ParamGenFixture {
 protected:
  ECF2ParamGen() : ParamGenFixture(kChooser) {}
  VK_ALGORITHM_OBJ Random(const char *seed = "binary curves") { return ShaRandom(seed); }
  // OpenSSL's checks, in polynomial basis directly and in normal basis
  // through the isomorphism onto the field of `polyInfo` (16 k + j).
  static ::testing::AssertionResult Valid(const ECParameterRecord &r, unsigned polyInfo) {
    const int m = (int)r.fieldElementBits;
    if (r.fieldType == FT_F2_POLYNOMIAL)
      return ecgenoracle::ValidBinaryCurve(m, Of(r.fieldInfo), Of(r.coeffA), Of(r.coeffB),
                                           Of(r.base), Of(r.order), Of(r.cofactor));
    onbmap::OnbMap map(m, polyInfo);
    return ecgenoracle::ValidBinaryCurve(m, map.poly, map.Element(Of(r.coeffA)),
                                         map.Element(Of(r.coeffB)), map.Point(Of(r.base)),
                                         Of(r.order), Of(r.cofactor));
  }
};

// x^64 + x^11 + x^2 + x + 1: the modulus's octets, most significant first.
Bytes Modulus64() {
  Bytes o(9, 0);
  o[0] = 1;
  o[8 - 11 / 8] |= 1 << (11 % 8);
  o[8] |= 0x07;
  return o;
}

TEST_F(ECF2ParamGen, ComplexMultiplicationInBothBases) {
  const struct {
    unsigned fieldType, m, orderBits, polyInfo;
  } cases[] = {
      {FT_F2_POLYNOMIAL, 64, 40, 0}, {FT_F2_POLYNOMIAL, 113, 80, 0}, {FT_F2_ONB, 65, 40, 16 * 18}};
  VK_ALGORITHM_OBJ random = Random();
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "m = " << c.m << ", field type " << c.fieldType);
    VK_ALGORITHM_OBJ result = nullptr;
    ASSERT_EQ(Generate(Request(c.fieldType, c.m, c.orderBits), random, &result), 0);
    ECParameterRecord *params = Params(result);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->fieldType, c.fieldType);
    EXPECT_EQ(params->fieldElementBits, c.m);
    const size_t L = (c.m + 7) / 8;
    if (c.fieldType == FT_F2_ONB) {
      EXPECT_EQ(Of(params->fieldInfo), Bytes{(unsigned char)c.m});
    } else if (c.m == 64) {
      EXPECT_EQ(Of(params->fieldInfo), Modulus64());
    }
    EXPECT_EQ(Of(params->coeffA), Bytes(L, 0)) << "every cofactor is a multiple of 4";
    EXPECT_EQ(params->coeffB.len, L);
    ASSERT_EQ(params->base.len, 2 * L + 1);
    EXPECT_EQ(params->base.data[0], 4);
    ecgenoracle::Bn n(Of(params->order)), h(Of(params->cofactor));
    EXPECT_GT(BN_num_bits(n), (int)c.orderBits) << "n >= 2^orderBits";
    EXPECT_EQ(BN_mod_word(h, 4), 0u);
    EXPECT_TRUE(Valid(*params, c.polyInfo));
    SignAndAgree(params, random);
  }
}

// The table path: a recorded a = 0 curve whatever the bounds asked (163
// with cofactor bound 3 gives 12, 381 gives 724), in either basis.
TEST_F(ECF2ParamGen, TheTablePath) {
  const struct {
    unsigned fieldType, m, polyInfo, cofactor;
  } cases[] = {{FT_F2_POLYNOMIAL, 163, 0, 12},
               {FT_F2_POLYNOMIAL, 381, 0, 724},
               {FT_F2_ONB, 65, 16 * 18, 0},
               // 210 multiplies in the type I basis of its built-in table
               {FT_F2_ONB, 210, 16 * 7, 0},
               {FT_F2_POLYNOMIAL, 210, 0, 0}};
  VK_ALGORITHM_OBJ random = Random("table curves");
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "m = " << c.m << ", field type " << c.fieldType);
    VK_ALGORITHM_OBJ result = nullptr;
    ASSERT_EQ(Generate(Request(c.fieldType, c.m, 8, 3, 1), random, &result), 0);
    ECParameterRecord *params = Params(result);
    ASSERT_NE(params, nullptr);
    const size_t L = (c.m + 7) / 8;
    EXPECT_EQ(Of(params->coeffA), Bytes(L, 0));
    if (c.cofactor != 0) {
      ecgenoracle::Bn h(Of(params->cofactor));
      EXPECT_EQ(BN_get_word(h), c.cofactor);
    }
    EXPECT_TRUE(Valid(*params, c.polyInfo));
    if (c.m < 200) SignAndAgree(params, random);
  }
  VK_ALGORITHM_OBJ result = nullptr;
  // No optimal normal basis of degree 347.
  EXPECT_NE(Generate(Request(FT_F2_ONB, 347, 8, 3, 1), random, &result), 0);
}

TEST_F(ECF2ParamGen, RequestsOutsideTheRangesAndAGenerateAgain) {
  VK_ALGORITHM_OBJ random = Random();
  VK_ALGORITHM_OBJ result = nullptr;
  EXPECT_EQ(Generate(Request(FT_F2_POLYNOMIAL, 63, 40), random, &result), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(Generate(Request(FT_F2_ONB, 385, 40), random, &result), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(Generate(Request(FT_F2_POLYNOMIAL, 64, 65), random, &result), VK_ERR_MODULUS_LEN);
  EXPECT_EQ(Generate(Request(FT_F2_POLYNOMIAL, 64, 40, 256), random, &result), VK_ERR_MODULUS_LEN);
  // No optimal normal basis of degree 64: the field layer's refusal.
  EXPECT_EQ(Generate(Request(FT_F2_ONB, 64, 40), random, &result), VK_ERR_INPUT_FORMAT);

  // One object generates twice: the first result's blocks are released
  // (the fixture counts every block) and both curves are sound.
  ECParamGenInfo request = Request(FT_F2_POLYNOMIAL, 64, 40);
  VK_ALGORITHM_OBJ gen = objects_.Alg(AI_ECParamGen, &request);
  ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  VK_ALGORITHM_OBJ first = objects_.Alg(nullptr, nullptr), second = objects_.Alg(nullptr, nullptr);
  ASSERT_EQ(VK_GenerateParameters(gen, first, random, nullptr), 0);
  ASSERT_EQ(VK_GenerateParameters(gen, second, random, nullptr), 0);
  EXPECT_TRUE(Valid(*Params(first), 0));
  EXPECT_TRUE(Valid(*Params(second), 0));
  EXPECT_NE(Of(Params(first)->base), Of(Params(second)->base));
}

int CancelAlways(void *) { return 1; }

TEST_F(ECF2ParamGen, CancelledBySurrender) {
  SurrenderContext cancel = {CancelAlways, nullptr, nullptr};
  VK_ALGORITHM_OBJ result = nullptr;
  EXPECT_EQ(Generate(Request(FT_F2_POLYNOMIAL, 64, 40), Random(), &result, &cancel),
            VK_ERR_CANCELLED);
}

}  // namespace
