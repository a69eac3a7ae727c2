// The prime-field generation engine: its Init checks, the result layout, a
// second Generate on one context, and the release of the result blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "ecgen/ec_param_gen.h"
#include "ecgen_test_util.h"
#include "param_gen_checks.h"
#include "engines/status.h"
#include "support/ec_curve_check.h"
#include "support/t_counting.h"

namespace {

using namespace veska;
using Bytes = std::vector<unsigned char>;

using ecgentest::Random;

Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }

ECParamGenEngineParams Request(uint32_t bits, uint32_t orderBits, uint32_t cofactorBound = 255) {
  return {.version = 0,
          .fieldType = FT_FP,
          .fieldBits = bits,
          .orderBits = orderBits,
          .cofactorBound = cofactorBound,
          .compressIndicator = 0,
          .useTable = 0};
}

// A context initialised for a 64-bit request, destroyed with the holder.
struct Context {
  ECParamGenContext ctx;
  Context() {
    ALG_ECParamGenCtxConstructor(&ctx);
    ECParamGenEngineParams params = Request(64, 57);
    EXPECT_EQ(ALG_OK, ALG_ECFpParamGenInit(&ctx, &params));
  }
  ~Context() { ALG_ECFpParamGenCtxDestroy(&ctx); }
  ECParamGenContext *operator&() { return &ctx; }
};

TEST(ECFpParamGenInit, SizesAndFieldType) {
  const struct {
    uint32_t fieldType, bits, orderBits, cofactorBound;
    int expect;
  } cases[] = {
      {FT_FP, 64, 57, 255, ALG_OK},
      {FT_FP, 384, 384, 1, ALG_OK},
      {FT_FP, 63, 56, 255, ALG_ERR_MODULUS_LEN},
      {FT_FP, 385, 300, 255, ALG_ERR_MODULUS_LEN},
      {FT_FP, 128, 0, 255, ALG_ERR_MODULUS_LEN},
      {FT_FP, 128, 129, 255, ALG_ERR_MODULUS_LEN},
      {FT_FP, 128, 120, 0, ALG_ERR_MODULUS_LEN},
      {FT_FP, 128, 120, 256, ALG_ERR_MODULUS_LEN},
      {FT_F2_ONB, 128, 120, 255, ALG_ERR_INFO},
      {FT_F2_POLYNOMIAL, 128, 120, 255, ALG_ERR_INFO},
  };
  for (const auto &c : cases) {
    ECParamGenContext ctx;
    ALG_ECParamGenCtxConstructor(&ctx);
    ECParamGenEngineParams params = Request(c.bits, c.orderBits, c.cofactorBound);
    params.fieldType = c.fieldType;
    EXPECT_EQ(c.expect, ALG_ECFpParamGenInit(&ctx, &params))
        << c.fieldType << " " << c.bits << " " << c.orderBits << " " << c.cofactorBound;
    EXPECT_EQ(c.expect == ALG_OK ? 1u : 0u, ctx.state);
    ALG_ECFpParamGenCtxDestroy(&ctx);
  }
}

TEST(ECFpParamGen, GenerateBeforeInitAllocatesNothing) {
  ECParamGenContext ctx;
  ALG_ECParamGenCtxConstructor(&ctx);
  ECParamGenEngineParams params = Request(63, 56);
  EXPECT_EQ(ALG_ERR_MODULUS_LEN, ALG_ECFpParamGenInit(&ctx, &params));
  Random random("not initialised");
  long before = vktest::LiveBlocks();
  ECParameterRecord *result = nullptr;
  EXPECT_EQ(ALG_ERR_NOT_INITIALIZED, ALG_ECFpParamGen(&ctx, &result, &random, nullptr));
  EXPECT_EQ(nullptr, result);
  EXPECT_EQ(before, vktest::LiveBlocks());
  ALG_ECFpParamGenCtxDestroy(&ctx);
}

// The layout of a result: p in ceil(bits/8) octets with its top bit set, a
// as p - 3 (or the single octet 00), an uncompressed base point whatever the
// compress indicator, the request's words copied; a prime-order request gives
// cofactor 1.
TEST(ECFpParamGen, ResultLayout) {
  const struct {
    uint32_t bits, orderBits, cofactorBound, compress;
  } cases[] = {{64, 64, 1, 1}, {100, 90, 255, 0}, {160, 150, 255, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bits);
    ECParamGenContext ctx;
    ALG_ECParamGenCtxConstructor(&ctx);
    ECParamGenEngineParams params = Request(c.bits, c.orderBits, c.cofactorBound);
    params.version = 7;
    params.compressIndicator = c.compress;
    ASSERT_EQ(ALG_OK, ALG_ECFpParamGenInit(&ctx, &params));
    Random random("layout");
    ECParameterRecord *r = nullptr;
    ASSERT_EQ(ALG_OK, ALG_ECFpParamGen(&ctx, &r, &random, nullptr));
    ASSERT_EQ(&ctx.result, r);
    unsigned int L = (c.bits + 7) / 8;
    EXPECT_EQ(7u, r->version);
    EXPECT_EQ((unsigned)FT_FP, r->fieldType);
    EXPECT_EQ(c.compress, r->compressIndicator);
    ASSERT_EQ(L, r->fieldInfo.len);
    EXPECT_NE(0, r->fieldInfo.data[0] >> ((c.bits - 1) % 8));
    EXPECT_EQ(0, r->fieldInfo.data[0] >> ((c.bits - 1) % 8) >> 1);
    ASSERT_EQ(2 * L + 1, r->base.len);
    EXPECT_EQ(0x04, r->base.data[0]);
    if (!(r->coeffA.len == 1 && r->coeffA.data[0] == 0)) {
      Bytes pMinus3 = Of(r->fieldInfo);
      pMinus3.back() -= 3;  // p is odd and above 2^63: no borrow past the last octet
      EXPECT_EQ(pMinus3, Of(r->coeffA));
    }
    if (c.cofactorBound == 1) {
      EXPECT_EQ(Bytes{1}, Of(r->cofactor));
    }
    ectest::GeneratedCurve curve{Of(r->fieldInfo), Of(r->coeffA), Of(r->coeffB),
                                 Of(r->base),      Of(r->order),  Of(r->cofactor)};
    ectest::CheckPrimeFieldCurve(curve);
    EXPECT_GE(ectest::Bits(curve.order), (int)c.orderBits) << "n has at least orderBits bits";
    ALG_ECFpParamGenCtxDestroy(&ctx);
  }
}

// A second Generate on one context replaces the first result: the earlier
// blocks (p among them) are cleared and freed, and the destructor leaves
// nothing behind.
TEST(ECFpParamGen, SecondGenerateReleasesTheFirstResult) {
  ecgentest::ExpectSecondGenerateReleasesTheFirst<Context>(ALG_ECFpParamGen,
                                                           &ECParameterRecord::fieldInfo, 8);
}

// The result blocks come last: failing each of the final allocations of a
// run ends the call with 16 and leaks nothing.
TEST(ECFpParamGen, FailedResultBlocksLeakNothing) {
  ecgentest::ExpectFailedAllocationsLeakNothing<Context>(ALG_ECFpParamGen, 0, 8, 0);
}

}  // namespace
