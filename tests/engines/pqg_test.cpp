// DSA (FIPS 186) and Diffie-Hellman parameter generation.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>

#include <random>
#include <string>
#include <vector>

#include "engines/pqg.h"
#include "support/t_counting.h"
#include "support/test_bytes.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;

// Copies the bytes out, so the value stays usable after the item's owner is reused or destroyed.
Bytes Of(const ITEM &i) { return Bytes(i.data, i.data + i.len); }
// The caller owns the returned BIGNUM and must free it.
BIGNUM *BN(const ITEM &i) { return BN_bin2bn(i.data, static_cast<int>(i.len), nullptr); }

// p - 1 divisible by 2q, g^q = 1 mod p, p and q prime, sizes as asked.
void ExpectValid(const DSAParams &params, unsigned int L, unsigned int N) {
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *p = BN(params.p), *q = BN(params.q), *g = BN(params.g), *t = BN_new(), *r = BN_new();
  EXPECT_EQ(BN_num_bits(p), static_cast<int>(L));
  EXPECT_EQ(BN_num_bits(q), static_cast<int>(N));
  EXPECT_EQ(BN_check_prime(p, ctx, nullptr), 1);
  EXPECT_EQ(BN_check_prime(q, ctx, nullptr), 1);
  // p - 1 must leave no remainder modulo 2q.
  BN_sub(t, p, BN_value_one());
  BN_lshift1(r, q);
  BN_mod(t, t, r, ctx);
  EXPECT_TRUE(BN_is_zero(t)) << "p = 1 mod 2q";
  BN_mod_exp(t, g, q, p, ctx);
  EXPECT_TRUE(BN_is_one(t)) << "g has order q";
  // Since q is prime, g^q = 1 leaves only 1 or q as the order of g. Requiring more than one bit
  // rules out g = 1, so the order is q.
  EXPECT_GT(BN_num_bits(g), 1);
  // The checks above are EXPECTs, not ASSERTs, so a failed one still reaches this cleanup.
  for (BIGNUM *b : {p, q, g, t, r}) BN_free(b);
  BN_CTX_free(ctx);
}

}  // namespace

// FIPS 186-2 Appendix 5: the example's SEED gives its q and p at counter 105.
TEST(FipsPQG, Fips186KnownAnswer) {
  long baseline = vktest::LiveBlocks();
  ALG_FIPS_PQGParamGenCtx ctx;
  // The fields are the bits of p, the bits of q and the SEED length in octets.
  ALG_FIPS_PQGParamGenParams params = {512, 160, 20};
  ASSERT_EQ(ALG_FIPS_PQGParamGenInit(&ctx, &params), ALG_OK);
  Bytes seed = FromHex("d5014e4b60ef2ba8b6211b4062ba3224e0427dd3");
  DSAParams *result = nullptr;
  ASSERT_EQ(ALG_FIPS_PQGParamGen(&ctx, &result, seed.data(), nullptr), ALG_OK);
  EXPECT_EQ(ctx.counter, 105u);
  EXPECT_EQ(Of(result->q), FromHex("c773218c737ec8ee993b4f2ded30f48edace915f"));
  EXPECT_EQ(Of(result->p),
            FromHex("8df2a494492276aa3d25759bb06869cbeac0d83afb8d0cf7cbb8324f0d7882e5"
                    "d0762fc5b7210eafc2e9adac32ab7aac49693dfbf83724c2ec0736ee31c80291"));
  ExpectValid(*result, 512, 160);
  // The result is read before this call and never freed by the test: destroying the context must
  // bring the live block count back to the baseline.
  ALG_FIPS_PQGParamGenCtxDestroy(&ctx);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

TEST(FipsPQG, AgreesWithOpenSSLOnTheSameSeed) {
  std::mt19937 rng(1862);
  int compared = 0;
  // At that rate 1000 seeds give about 18 usable ones, far more than the two compared. The
  // generator's seed is fixed, so each run tries the same SEEDs.
  for (int i = 0; i < 1000 && compared < 2; ++i) {  // about one SEED in 55 gives a prime q
    Bytes seed(20);
    for (auto &b : seed) b = static_cast<unsigned char>(rng());
    ALG_FIPS_PQGParamGenCtx ctx;
    ALG_FIPS_PQGParamGenParams params = {512, 160, 20};
    ASSERT_EQ(ALG_FIPS_PQGParamGenInit(&ctx, &params), ALG_OK);
    DSAParams *ours = nullptr;
    int status = ALG_FIPS_PQGParamGen(&ctx, &ours, seed.data(), nullptr);
    if (status == ALG_ERR_RETRY) {  // q composite for this seed: another seed
      // Each attempt has its own context, so it must be destroyed on this path too.
      ALG_FIPS_PQGParamGenCtxDestroy(&ctx);
      continue;
    }
    ASSERT_EQ(status, ALG_OK);
    ExpectValid(*ours, 512, 160);
    DSAParams *again = nullptr;
    ASSERT_EQ(ALG_FIPS_PQGParamGen(&ctx, &again, seed.data(), nullptr), ALG_OK);
    EXPECT_EQ(Of(again->p), Of(ours->p)) << "the same SEED, the same parameters";

    DSA *dsa = DSA_new();
    int counter = -1;
    unsigned long h = 0;
    ASSERT_EQ(DSA_generate_parameters_ex(dsa, 512, seed.data(), 20, &counter, &h, nullptr), 1);
    const BIGNUM *p, *q, *g;
    // These pointers are borrowed from dsa, so they are compared before DSA_free and not freed
    // themselves; only the three converted copies are.
    DSA_get0_pqg(dsa, &p, &q, &g);
    BIGNUM *op = BN(ours->p), *oq = BN(ours->q), *og = BN(ours->g);
    EXPECT_EQ(BN_cmp(p, op), 0);
    EXPECT_EQ(BN_cmp(q, oq), 0);
    EXPECT_EQ(BN_cmp(g, og), 0);
    // Equal counters show that both searches stopped at the same candidate for p, not merely that
    // the results agree.
    EXPECT_EQ(counter, static_cast<int>(ctx.counter));
    BN_free(op), BN_free(oq), BN_free(og);
    DSA_free(dsa);
    ALG_FIPS_PQGParamGenCtxDestroy(&ctx);
    ++compared;
  }
  // Without this the test would pass even if every seed had been answered with a retry.
  EXPECT_EQ(compared, 2);
}

TEST(FipsPQG, SizesAndState) {
  struct Case {
    unsigned int L, N, seed;
    int expect;
  } cases[] = {{255, 160, 20, ALG_ERR_MODULUS_LEN},
               {2049, 160, 20, ALG_ERR_MODULUS_LEN},
               {512, 161, 20, ALG_ERR_MODULUS_LEN},
               {512, 160, 19, ALG_ERR_MODULUS_LEN},
               {2048, 160, 20, ALG_OK}};
  for (const Case &c : cases) {
    ALG_FIPS_PQGParamGenCtx ctx;
    ALG_FIPS_PQGParamGenParams params = {c.L, c.N, c.seed};
    EXPECT_EQ(ALG_FIPS_PQGParamGenInit(&ctx, &params), c.expect) << c.L << " " << c.N;
    // After a refused Init the context must still be in a defined state: generation reports that
    // it is not initialised, and Destroy can be called as usual.
    if (c.expect != ALG_OK) {
      DSAParams *r;
      unsigned char seed[20] = {0};
      EXPECT_EQ(ALG_FIPS_PQGParamGen(&ctx, &r, seed, nullptr), ALG_ERR_NOT_INITIALIZED);
    }
    ALG_FIPS_PQGParamGenCtxDestroy(&ctx);
  }
}

TEST(DHPQG, ParametersAreValidAndRepeatable) {
  long baseline = vktest::LiveBlocks();
  std::mt19937 rng(2631);
  // The 256/250 pair leaves little choice: p has 256 bits and 2q has 251, so (p - 1) / 2q lies
  // between about 16 and 64. Few candidates for p exist per q, which makes retries likelier.
  struct Size {
    unsigned int L, N;
  } sizes[] = {{512, 160}, {256, 250}, {1024, 128}};
  for (const Size &size : sizes) {
    ALG_PQGParamGenCtx ctx;
    ALG_PQGParamGenParams params = {size.L, size.N};
    ASSERT_EQ(ALG_PQGParamGenInit(&ctx, &params), ALG_OK);
    // The random block is twice the octet length of p: 128 octets for 512 bits.
    Bytes random(2 * ((size.L + 7) / 8));
    DSAParams *result = nullptr;
    // Starting at the retry code lets the loop run. Each retry draws a fresh block, and any other
    // error ends the loop and fails the ASSERT below.
    int status = ALG_ERR_RETRY;
    for (int attempt = 0; attempt < 20 && status == ALG_ERR_RETRY; ++attempt) {
      for (auto &b : random) b = static_cast<unsigned char>(rng());
      status = ALG_PQGParamGen(&ctx, &result, random.data(), nullptr);
    }
    ASSERT_EQ(status, ALG_OK) << size.L;
    ExpectValid(*result, size.L, size.N);
    // Copied before the second call, which writes to result again. The block in random is still
    // the one that succeeded, so the call must repeat the same p.
    Bytes p = Of(result->p);
    ASSERT_EQ(ALG_PQGParamGen(&ctx, &result, random.data(), nullptr), ALG_OK);
    EXPECT_EQ(Of(result->p), p) << "the same random block, the same parameters";
    ALG_PQGParamGenCtxDestroy(&ctx);
  }
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}
