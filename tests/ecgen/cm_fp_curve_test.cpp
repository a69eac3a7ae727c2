// The prime-field curve construction: curves from a root and from a cubic
// factor of the class polynomial, the D = 3 ending with a = 0, the rescale
// to a = p - 3, and the bounded twist and point loops. Every curve made is
// checked with OpenSSL on the explicit group.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "cmp/cmp_words.h"
#include "ecgen/cm_fp.h"
#include "ecgen_test_util.h"
#include "support/ec_curve_check.h"

namespace {

using namespace veska;
using cmpw::Scratch;
using ecgentest::FromMpz;
using ecgentest::Mpz;
using ecgentest::ToMpz;

using Bytes = std::vector<unsigned char>;

using ecgentest::Random;

using Point = ECFpPointHolder;

Bytes Octets(const CMPInt *x) {
  Bytes out((size_t)(4 * x->length + 1));
  unsigned int len = 0;
  EXPECT_EQ(0, CMP_CMPIntToOctetString(x, (unsigned)out.size(), &len, out.data()));
  out.resize(len);
  return out;
}

ectest::GeneratedCurve CurveOf(const CMPInt *p, const CMPInt *a, const CMPInt *b,
                               const ECFpPoint *G, const CMPInt *order, const CMPInt *cofactor) {
  ectest::GeneratedCurve c{Octets(p), Octets(a),     Octets(b),
                           Bytes(),   Octets(order), Octets(cofactor)};
  c.base.resize(2 * ((CMP_BitLengthOfCMPInt(p) + 7) / 8) + 1);
  unsigned int len = 0;
  EXPECT_EQ(0, ECFpEC2OS(G, p, (unsigned)c.base.size(), 0, &len, c.base.data()));
  return c;
}

// A random prime of the given bits with p = residue mod modulus.
void RandomPrime(std::mt19937_64 &rng, int bits, unsigned long residue, unsigned long modulus,
                 mpz_t out) {
  Mpz r;
  do {
    mpz_set_ui(out, 0);
    for (int i = 0; i < bits; i += 32) {
      mpz_mul_2exp(out, out, 32);
      mpz_add_ui(out, out, rng() & 0xffffffffu);
    }
    mpz_fdiv_r_2exp(out, out, (mp_bitcnt_t)bits);
    mpz_setbit(out, (mp_bitcnt_t)bits - 1);
    mpz_sub_ui(out, out, mpz_fdiv_ui(out, modulus));
    mpz_add_ui(out, out, residue);
    while (mpz_probab_prime_p(out, 30) == 0) mpz_add_ui(out, out, modulus);
  } while (mpz_sizeinbase(out, 2) != (size_t)bits);
}

// The search ends in a = 0 exactly when it ends at D = 3, which only
// primes p = 1 mod 3 can reach; every other curve is rescaled to a = p - 3.
TEST(SetupOverFp, AIsZeroExactlyWhenTheSearchEndsAtThree) {
  std::mt19937_64 rng(3);
  Random random("setup over fp");
  int endedAtThree = 0, rescaled = 0;
  for (int i = 0; i < 24; ++i) {
    Mpz pz;
    // p = 7 mod 8 starts the search at D = 3; half of them are 2 mod 3.
    RandomPrime(rng, 64, 7, 8, pz);
    Scratch p, minOrder, a, b, cofactor, order;
    Point G;
    FromMpz(p.get(), pz);
    ASSERT_EQ(0, CMP_PowerOfTwo(56, minOrder.get()));
    uint32_t D = 0;
    ASSERT_EQ(0, ECS_SetupOverFp(&random, p.get(), 255, minOrder.get(), a.get(), b.get(), G.get(),
                                 cofactor.get(), order.get(), nullptr, &D));
    SCOPED_TRACE(D);
    if (D == 3) {
      ++endedAtThree;
      EXPECT_EQ(1u, mpz_fdiv_ui(pz, 3));
      EXPECT_TRUE(cmpw::IsZero(a.get()));
      EXPECT_FALSE(cmpw::IsZero(b.get()));
    } else {
      ++rescaled;
      Mpz az;
      ToMpz(az, a.get());
      mpz_add_ui(az, az, 3);
      EXPECT_EQ(0, mpz_cmp(az, pz)) << "a = p - 3";
    }
    ectest::CheckPrimeFieldCurve(
        CurveOf(p.get(), a.get(), b.get(), G.get(), order.get(), cofactor.get()));
    EXPECT_GE(CMP_Compare(order.get(), minOrder.get()), 0);
  }
  EXPECT_GT(endedAtThree, 0);
  EXPECT_GT(rescaled, 0);
}

// Discriminants past 3, each with the order the search found: curves from a
// root of the class polynomial (k = 1) and from a cubic factor (k = 4) both
// carry a point of that order.
TEST(GenCurveAndPoint, RootAndCubicFactorConstructions) {
  std::mt19937_64 rng(5);
  Random random("root and cubic");
  int made[5] = {0, 0, 0, 0, 0};
  for (int prime = 0; prime < 6 && (made[1] < 3 || made[4] < 3); ++prime) {
    Mpz pz;
    RandomPrime(rng, 128, 7, 8, pz);
    Scratch p, bound, minOrder, cofactor, order, a, b;
    FromMpz(p.get(), pz);
    ASSERT_EQ(0, CMP_Add(p.get(), p.get(), bound.get()));
    ASSERT_EQ(0, CMP_PowerOfTwo(120, minOrder.get()));
    uint32_t D = 3;  // past the discriminants with fixed curves
    int k = 0;
    while (made[1] < 3 || made[4] < 3) {
      int status = ECS_FindOrderOverFp(p.get(), 255, bound.get(), minOrder.get(),
                                       GetMOVThreshold(128), &D, &k, cofactor.get(), order.get());
      if (status == ECS_RANGE_EXHAUSTED) break;
      ASSERT_EQ(0, status);
      SCOPED_TRACE(testing::Message() << "D " << D << " k " << k);
      Point G;
      ASSERT_EQ(0, ECS_GenCurveAndPointOverFp(&random, p.get(), D, k, cofactor.get(), order.get(),
                                              a.get(), b.get(), G.get(), nullptr));
      ectest::CheckPrimeFieldCurve(
          CurveOf(p.get(), a.get(), b.get(), G.get(), order.get(), cofactor.get()));
      ++made[k];
    }
  }
  EXPECT_GE(made[1], 3);
  EXPECT_GE(made[4], 3);
}

// y^2 = x^3 + r over p = 10009 = u^2 + 3 v^2: its six twists.
struct SmallD3 {
  Scratch p, allOrders, one, a, b;
  SmallD3() {
    const long P = 10009;
    long u = 0, v = 0;
    for (long y = 1; y * y * 3 < P && u == 0; ++y)
      for (long x = 1; x * x + 3 * y * y <= P; ++x)
        if (x * x + 3 * y * y == P) u = x, v = y;
    EXPECT_NE(u, 0);
    // Every twist's order divides the product of all six.
    Mpz product(1L);
    for (long t : {2 * u, u + 3 * v, std::labs(u - 3 * v)})
      for (long s : {-1L, 1L}) mpz_mul_si(product, product, P + 1 + s * t);
    Mpz pz(P);
    FromMpz(p.get(), pz);
    FromMpz(allOrders.get(), product);
    EXPECT_EQ(0, CMP_CMPWordToCMPInt(1, one.get()));
  }
};

// Both randomised loops end: a cofactor that sends every point to O caps
// the point draws, an order no twist has caps the scalings; each answers
// 209.
TEST(GenCurveAndPoint, BoundedLoopsAnswerBadBasePoint) {
  SmallD3 c;
  Random random("bounded loops");
  Scratch farPrime;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(1000003, farPrime.get()));
  Point G;
  EXPECT_EQ(ECS_BAD_BASE_POINT,
            ECS_GenCurveAndPointOverFp(&random, c.p.get(), 3, 1, c.allOrders.get(), farPrime.get(),
                                       c.a.get(), c.b.get(), G.get(), nullptr));
  EXPECT_EQ(ECS_BAD_BASE_POINT,
            ECS_GenCurveAndPointOverFp(&random, c.p.get(), 3, 1, c.one.get(), farPrime.get(),
                                       c.a.get(), c.b.get(), G.get(), nullptr));
}

int CancelAlways(void *) { return 1; }

TEST(GenCurveAndPoint, PollsBeforeTheConstruction) {
  SmallD3 c;
  Random random("cancel");
  SurrenderContext cancel = {CancelAlways, nullptr, nullptr};
  Point G;
  EXPECT_EQ(CMP_CANCELLED,
            ECS_GenCurveAndPointOverFp(&random, c.p.get(), 3, 1, c.one.get(), c.p.get(), c.a.get(),
                                       c.b.get(), G.get(), &cancel));
}

}  // namespace
