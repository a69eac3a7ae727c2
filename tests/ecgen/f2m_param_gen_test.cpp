// The binary-field generation engine: its Init checks, the result layout in
// both bases, a second Generate on one context, and failures that leave
// nothing behind.
#include <gtest/gtest.h>

#include "ecgen/f2m_param_gen.h"
#include "ecgen_test_util.h"
#include "param_gen_checks.h"
#include "engines/status.h"
#include "support/ec_gen_oracle.h"
#include "support/t_counting.h"

namespace {

using namespace veska;
using Bytes = std::vector<unsigned char>;
using ecgentest::Random;

Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }

ECParamGenEngineParams Request(uint32_t fieldType, uint32_t m, uint32_t orderBits,
                               uint32_t cofactorBound = 255) {
  return {.version = 0,
          .fieldType = fieldType,
          .fieldBits = m,
          .orderBits = orderBits,
          .cofactorBound = cofactorBound,
          .compressIndicator = 0,
          .useTable = 0};
}

struct Context {
  ECParamGenContext ctx;
  explicit Context(uint32_t fieldType = FT_F2_POLYNOMIAL, uint32_t m = 64,
                   uint32_t orderBits = 40) {
    ALG_ECParamGenCtxConstructor(&ctx);
    ECParamGenEngineParams params = Request(fieldType, m, orderBits);
    EXPECT_EQ(ALG_OK, ALG_ECF2ParamGenInit(&ctx, &params));
  }
  ~Context() { ALG_ECF2ParamGenCtxDestroy(&ctx); }
  ECParamGenContext *operator&() { return &ctx; }
};

TEST(ECF2ParamGenInit, FieldTypesAndSizes) {
  const struct {
    uint32_t fieldType, m, orderBits, cofactorBound;
    int expect;
  } cases[] = {
      {FT_F2_POLYNOMIAL, 64, 64, 1, ALG_OK},
      {FT_F2_ONB, 384, 1, 255, ALG_OK},
      {FT_FP, 128, 120, 255, ALG_ERR_INFO},
      {3, 128, 120, 255, ALG_ERR_INFO},
      {FT_F2_ONB, 63, 40, 255, ALG_ERR_MODULUS_LEN},
      {FT_F2_POLYNOMIAL, 385, 40, 255, ALG_ERR_MODULUS_LEN},
      {FT_F2_POLYNOMIAL, 64, 0, 255, ALG_ERR_MODULUS_LEN},
      {FT_F2_POLYNOMIAL, 64, 40, 256, ALG_ERR_MODULUS_LEN},
  };
  for (const auto &c : cases) {
    ECParamGenContext ctx;
    ALG_ECParamGenCtxConstructor(&ctx);
    ECParamGenEngineParams params = Request(c.fieldType, c.m, c.orderBits, c.cofactorBound);
    params.useTable = 1;
    EXPECT_EQ(c.expect, ALG_ECF2ParamGenInit(&ctx, &params)) << c.fieldType << " " << c.m;
    EXPECT_EQ(c.expect == ALG_OK ? 1u : 0u, ctx.state);
    EXPECT_EQ(1u, ctx.useTable);
    ALG_ECF2ParamGenCtxDestroy(&ctx);
  }
}

TEST(ECF2ParamGen, GenerateBeforeInitAllocatesNothing) {
  ECParamGenContext ctx;
  ALG_ECParamGenCtxConstructor(&ctx);
  ECParamGenEngineParams params = Request(FT_FP, 64, 40);
  EXPECT_EQ(ALG_ERR_INFO, ALG_ECF2ParamGenInit(&ctx, &params));
  Random random("not initialised");
  long before = vktest::LiveBlocks();
  ECParameterRecord *result = nullptr;
  EXPECT_EQ(ALG_ERR_NOT_INITIALIZED, ALG_ECF2ParamGen(&ctx, &result, &random, nullptr));
  EXPECT_EQ(nullptr, result);
  EXPECT_EQ(before, vktest::LiveBlocks());
  ALG_ECF2ParamGenCtxDestroy(&ctx);
}

// The table polynomial's octets, a = 0 and b in ceil(m/8) octets, an
// uncompressed base point whatever the compress indicator, minimal order
// and cofactor; m = 64 ends at cofactor 76. (Normal-basis results: the
// public tests.)
TEST(ECF2ParamGen, ResultLayout) {
  const struct {
    uint32_t fieldType, m, compress;
  } cases[] = {{FT_F2_POLYNOMIAL, 64, 1}, {FT_F2_POLYNOMIAL, 64, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.m);
    ECParamGenContext ctx;
    ALG_ECParamGenCtxConstructor(&ctx);
    ECParamGenEngineParams params = Request(c.fieldType, c.m, 40);
    params.version = 7;
    params.compressIndicator = c.compress;
    ASSERT_EQ(ALG_OK, ALG_ECF2ParamGenInit(&ctx, &params));
    Random random("layout");
    ECParameterRecord *r = nullptr;
    ASSERT_EQ(ALG_OK, ALG_ECF2ParamGen(&ctx, &r, &random, nullptr));
    ASSERT_EQ(&ctx.result, r);
    const unsigned L = (c.m + 7) / 8;
    EXPECT_EQ(7u, r->version);
    EXPECT_EQ(c.fieldType, r->fieldType);
    EXPECT_EQ(c.compress, r->compressIndicator);
    EXPECT_EQ(Bytes(L, 0), Of(r->coeffA));
    EXPECT_EQ(L, r->coeffB.len);
    ASSERT_EQ(2 * L + 1, r->base.len);
    EXPECT_EQ(0x04, r->base.data[0]);
    EXPECT_NE(0, r->order.data[0]);
    EXPECT_NE(0, r->cofactor.data[0]);
    // x^64 + x^11 + x^2 + x + 1.
    EXPECT_EQ((Bytes{0x01, 0, 0, 0, 0, 0, 0, 0x08, 0x07}), Of(r->fieldInfo));
    EXPECT_EQ(Bytes{76}, Of(r->cofactor));
    EXPECT_TRUE(ecgenoracle::ValidBinaryCurve((int)c.m, Of(r->fieldInfo), Of(r->coeffA),
                                              Of(r->coeffB), Of(r->base), Of(r->order),
                                              Of(r->cofactor)));
    ALG_ECF2ParamGenCtxDestroy(&ctx);
  }
}

// A second Generate replaces the first result: the earlier blocks (the
// base point among them) are cleared and freed first, and the destructor
// leaves nothing behind.
TEST(ECF2ParamGen, SecondGenerateReleasesTheFirstResult) {
  ecgentest::ExpectSecondGenerateReleasesTheFirst<Context>(ALG_ECF2ParamGen,
                                                           &ECParameterRecord::base, 17);
}

// Failing allocations across a whole run (the search, the class
// polynomial, the root, the point, the result blocks) end it with 16 and
// leak nothing.
TEST(ECF2ParamGen, FailedAllocationsLeakNothing) {
  ecgentest::ExpectFailedAllocationsLeakNothing<Context>(ALG_ECF2ParamGen, 40, 40, 40);
}

}  // namespace
