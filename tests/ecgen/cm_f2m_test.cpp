// The binary-field CM construction: the square-free test and the class-number
// sieve against plain recomputation, the discriminant search's results
// checked with GMP, and whole constructions checked with OpenSSL's GF(2^m)
// curve arithmetic.
#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "cmp/cmp_words.h"
#include "ec/ecf2m.h"
#include "ecgen/class_poly.h"
#include "ecgen/cm_f2m.h"
#include "ecgen_test_util.h"
#include "support/onb_map.h"
#include "support/ec_gen_oracle.h"
#include "support/t_counting.h"
#include "../ec/f2m_test_util.h"

namespace {

using namespace veska;
using ecgentest::Mpz;
using ecgentest::ToMpz;
using f2mtest::ScriptRandom;
using Bytes = std::vector<unsigned char>;

uint32_t EnumeratedClassNumber(uint32_t D) {
  ECS_ClassGroup group;
  ECS_ClassGroupConstructor(&group);
  EXPECT_EQ(0, ECS_GetClassGroup(D, &group));
  uint32_t h = group.h;
  ECS_ClassGroupDestructor(&group);
  return h;
}

// Holders for the records the construction fills.
struct Element {
  F2M e;
  Element() { F2M_Constructor(&e); }
  ~Element() { F2M_Destructor(&e); }
  F2M *operator&() { return &e; }
};
struct Point {
  ECF2mPoint p;
  Point() { ECF2mConstructor(&p); }
  ~Point() { ECF2mDestructor(&p); }
  ECF2mPoint *operator&() { return &p; }
};
struct Basis {
  BI bi;
  Basis() { BI_Constructor(&bi); }
  ~Basis() { BI_Destructor(&bi); }
  BI *operator&() { return &bi; }
};

Bytes Octets(F2M *e) {
  Bytes o(((unsigned)e->m + 7) / 8);
  unsigned len = 0;
  EXPECT_EQ(0, F2M_FE2OS(e, (unsigned)o.size(), &len, o.data()));
  return o;
}
Bytes Octets(const CMPInt *x) {
  Bytes o(4 * (size_t)x->length + 1);
  unsigned len = 0;
  EXPECT_EQ(0, CMP_CMPIntToOctetString(x, (unsigned)o.size(), &len, o.data()));
  o.resize(len);
  return o;
}
Bytes Octets(const ECF2mPoint *P, BI *basis, int m) {
  Bytes o(2 * (((size_t)m + 7) / 8) + 1);
  unsigned len = 0;
  EXPECT_EQ(0, ECF2mEC2OS(P, basis, (unsigned)o.size(), 0, &len, o.data()));
  return o;
}
Bytes PolyOctets(BI *basis) {
  Bytes o(64);
  unsigned len = 0;
  EXPECT_EQ(0, F2PN_F2PNToOS(basis->value.polynomial, (unsigned)o.size(), &len, o.data()));
  o.resize(len);
  return o;
}

int CountingSurrender(void *handle) {
  auto *calls = static_cast<long *>(handle);
  return ++calls[0] >= calls[1] ? 1 : 0;
}

// What the search promises about D, h and n, recomputed with GMP: D = 7
// mod 8, square-free, at or past 3m^2/4, m dividing its class number;
// t = 2^m + 1 - h n odd with 2^(m+2) - t^2 = D v^2; n prime and at least
// minOrder; t = 1 mod 4.
void CheckSearchResult(int m, uint32_t D, const CMPInt *cofactor, const CMPInt *order,
                       int minOrderBits) {
  SCOPED_TRACE(testing::Message() << "m = " << m << ", D = " << D);
  EXPECT_EQ(7u, D % 8);
  EXPECT_GE(D, 3u * (uint32_t)m * (uint32_t)m / 4);
  for (uint32_t l = 2; l * l <= D; ++l) EXPECT_NE(0u, D % (l * l)) << l;
  EXPECT_EQ(0u, EnumeratedClassNumber(D) % (uint32_t)m);
  Mpz h, n, t, r, v;
  ToMpz(h, cofactor);
  ToMpz(n, order);
  EXPECT_GT(mpz_probab_prime_p(n, 40), 0);
  EXPECT_GE((int)mpz_sizeinbase(n, 2), minOrderBits + 1);
  EXPECT_EQ(0, mpz_fdiv_ui(h, 4));
  mpz_ui_pow_ui(t, 2, (unsigned long)m);
  mpz_add_ui(t, t, 1);
  mpz_submul(t, h, n);  // t = 2^m + 1 - h n
  // |t| = 1 mod 4 for t > 0, 3 mod 4 for t < 0: t = 1 mod 4 either way.
  EXPECT_EQ(1u, mpz_fdiv_ui(t, 4));
  mpz_mul(r, t, t);
  mpz_set_ui(v, 0);
  mpz_setbit(v, (mp_bitcnt_t)m + 2);
  mpz_sub(r, v, r);
  ASSERT_EQ(0u, mpz_fdiv_q_ui(v, r, D));
  EXPECT_NE(0, mpz_perfect_square_p(v));
}

TEST(SquareFree, AgreesWithTrialDivisionAndTheSearchBounds) {
  for (uint32_t D = 1; D < 20000; ++D) {
    int expected = 1;
    for (uint32_t l = 2; l * l <= D; ++l)
      if (D % (l * l) == 0) expected = 0;
    ASSERT_EQ(expected, ECS_IsSquareFree(D)) << D;
  }
  // 3087 = 3^2 7^3, the second D of m = 64; squares of the largest table
  // primes near the end of the range.
  const struct {
    uint32_t D;
    int squareFree;
  } cases[] = {{3079, 1},
               {3087, 0},
               {2999u * 2999u, 0},
               {2999u * 2999u + 2, 1},
               {2 * 2999u * 2999u / 2, 0},
               {2957u * 2957u, 0},
               {9000007, 1}};
  for (const auto &c : cases) EXPECT_EQ(c.squareFree, ECS_IsSquareFree(c.D)) << c.D;
}

TEST(ClassNumbers, SieveEqualsTheEnumerationOfForms) {
  ClassNumbers numbers;
  ASSERT_EQ(0, numbers.Reserve(512));
  // Every determinant below 3000 in windows that start anywhere.
  for (uint32_t first = 1; first < 3000; first += 257) {
    ASSERT_EQ(0, numbers.Fill(first, 1, 257));
    for (uint32_t D = first; D < first + 257; ++D)
      ASSERT_EQ(EnumeratedClassNumber(D), numbers.At(D)) << D;
  }
  // The search's progression, far out.
  for (uint32_t first : {53463u, 1000007u}) {
    ASSERT_EQ(0, numbers.Fill(first, 8, 64));
    for (uint32_t k = 0; k < 64; ++k)
      ASSERT_EQ(EnumeratedClassNumber(first + 8 * k), numbers.At(first + 8 * k)) << first + 8 * k;
  }
  uint32_t h = 0;
  ASSERT_EQ(0, ECS_GetClassGroupNumber(8495, &h));
  EXPECT_EQ(EnumeratedClassNumber(8495), h);
  EXPECT_EQ(0u, h % 64);
}

TEST(NextDiscriminantF2m, StartStepAndEnd) {
  uint32_t next = 0;
  ASSERT_EQ(0, ECS_GetNextDForF2m(64, 0, &next));
  EXPECT_EQ(3079u, next);
  ASSERT_EQ(0, ECS_GetNextDForF2m(163, 0, &next));
  EXPECT_EQ(3u * 163 * 163 / 4 + 1, next);  // t = 6 mod 8
  ASSERT_EQ(0, ECS_GetNextDForF2m(64, 3079, &next));
  EXPECT_EQ(3087u, next);
  ASSERT_EQ(0, ECS_GetNextDForF2m(64, 8999999, &next));
  EXPECT_EQ(9000007u, next);  // still tried
  EXPECT_EQ(ECS_RANGE_EXHAUSTED, ECS_GetNextDForF2m(64, 9000007, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForF2m(64, 3080, &next));
}

TEST(FindOrderOverF2m, FirstAcceptedDiscriminants) {
  // m = 64 ends at D 8495 with cofactor 76 and a 58-bit order; m = 90 at a
  // multiple of 3.
  const struct {
    int m;
    uint32_t D;
  } cases[] = {{64, 8495}, {65, 5807}, {90, 11031}, {113, 30871}, {163, 0}};
  for (const auto &c : cases) {
    cmpw::Scratch q, minOrder, cofactor, order;
    ASSERT_EQ(0, CMP_PowerOfTwo(c.m, q.get()));
    ASSERT_EQ(0, CMP_PowerOfTwo(c.m / 2 + 3, minOrder.get()));
    uint32_t D = 0;
    ASSERT_EQ(
        0, ECS_FindOrderOverF2m(c.m, 255, q.get(), minOrder.get(), GetMOVThreshold((uint32_t)c.m),
                                &D, cofactor.get(), order.get(), nullptr))
        << c.m;
    if (c.D != 0) {
      EXPECT_EQ(c.D, D) << c.m;
    }
    CheckSearchResult(c.m, D, cofactor.get(), order.get(), c.m / 2 + 3);
    if (c.m == 64) {
      EXPECT_EQ(Bytes{76}, Octets(cofactor.get()));
      EXPECT_EQ(58, CMP_BitLengthOfCMPInt(order.get()));
    }
  }
}

TEST(FindOrderOverF2m, RangeEndsAfterTheFirstDAtOrPastNineMillion) {
  // Cofactor bound 1 never succeeds (every order is a multiple of 4): the
  // search runs to the end, trying 9,000,007 last and polling once per D.
  cmpw::Scratch q, minOrder, cofactor, order;
  ASSERT_EQ(0, CMP_PowerOfTwo(64, q.get()));
  ASSERT_EQ(0, CMP_PowerOfTwo(35, minOrder.get()));
  long calls[2] = {0, 1L << 40};
  SurrenderContext surrender = {CountingSurrender, calls, nullptr};
  uint32_t D = 8990007;
  EXPECT_EQ(ECS_RANGE_EXHAUSTED,
            ECS_ContinueFindOrderOverF2m(64, 1, q.get(), minOrder.get(), 5, &D, cofactor.get(),
                                         order.get(), &surrender));
  EXPECT_EQ(9000007u, D);
  EXPECT_EQ(1 + 1250 + 1, calls[0]);  // the start, 1250 determinants, the exhausted step
}

TEST(FindOrderOverF2m, SurrenderCancelsAtTheStartAndBetweenDeterminants) {
  cmpw::Scratch q, minOrder, cofactor, order;
  ASSERT_EQ(0, CMP_PowerOfTwo(64, q.get()));
  ASSERT_EQ(0, CMP_PowerOfTwo(35, minOrder.get()));
  for (long stopAt : {1L, 2L, 5L}) {
    long calls[2] = {0, stopAt};
    SurrenderContext surrender = {CountingSurrender, calls, nullptr};
    long live = vktest::LiveBlocks();
    uint32_t D = 0;
    EXPECT_EQ(CMP_CANCELLED, ECS_FindOrderOverF2m(64, 255, q.get(), minOrder.get(), 5, &D,
                                                  cofactor.get(), order.get(), &surrender));
    EXPECT_EQ(stopAt, calls[0]);
    // Poll k (k >= 2) comes before the (k - 1)-th determinant.
    EXPECT_EQ(stopAt <= 2 ? 0u : 3079u + 8 * (uint32_t)(stopAt - 3), D);
    EXPECT_EQ(live, vktest::LiveBlocks());
  }
}

// The whole construction in polynomial basis, checked by OpenSSL.
TEST(SetupOverF2m, PolynomialBasisCurvesPassOpenSSL) {
  const struct {
    int m;
    unsigned info;  // the field polynomial as 16 k + j
  } cases[] = {{64, 16 * 11 + 2}, {90, 16 * 27}, {113, 16 * 9}};
  for (const auto &c : cases) {
    const long live = vktest::LiveBlocks();
    {
      Basis basis;
      ASSERT_EQ(0, BI_IrreducPolyInfoToGenPolyBI(&basis, c.m, c.info));
      ScriptRandom random(3);
      cmpw::Scratch minOrder, cofactor, order;
      ASSERT_EQ(0, CMP_PowerOfTwo(c.m / 2 + 3, minOrder.get()));
      Element a, b;
      Point G;
      ASSERT_EQ(0, ECS_SetupOverF2m(random.get(), &basis, c.m, 255, minOrder.get(), &a, &b, &G,
                                    cofactor.get(), order.get(), nullptr))
          << c.m;
      EXPECT_EQ(Bytes(((size_t)c.m + 7) / 8, 0), Octets(&a));  // 4 divides every cofactor
      EXPECT_TRUE(ecgenoracle::ValidBinaryCurve(c.m, PolyOctets(&basis), Octets(&a), Octets(&b),
                                                Octets(&G, &basis, c.m), Octets(order.get()),
                                                Octets(cofactor.get())));
    }
    EXPECT_EQ(live, vktest::LiveBlocks());
  }
}

TEST(SetupOverF2m, NormalBasisCurvePassesOpenSSLThroughTheFieldIsomorphism) {
  const int m = 65;
  Basis basis;
  (&basis)->kind = BI_NORMAL;
  (&basis)->value.m = m;
  ScriptRandom random(4);
  cmpw::Scratch minOrder, cofactor, order;
  ASSERT_EQ(0, CMP_PowerOfTwo(m / 2 + 3, minOrder.get()));
  Element a, b;
  Point G;
  ASSERT_EQ(0, ECS_SetupOverF2m(random.get(), &basis, m, 255, minOrder.get(), &a, &b, &G,
                                cofactor.get(), order.get(), nullptr));
  onbmap::OnbMap map(m, 16 * 18);  // x^65 + x^18 + 1
  EXPECT_TRUE(ecgenoracle::ValidBinaryCurve(
      m, map.poly, map.Element(Octets(&a)), map.Element(Octets(&b)),
      map.Point(Octets(&G, &basis, m)), Octets(order.get()), Octets(cofactor.get())));
}

TEST(ConstructCurveOverF2m, CoefficientAFollowsTheCofactor) {
  // 4 | h: a = 0; otherwise odd m takes the one of the basis, even m a
  // random element of trace 1. b does not depend on the cofactor.
  const struct {
    int m;
    unsigned info;
    uint32_t D;
  } cases[] = {{64, 16 * 11 + 2, 8495}, {65, 16 * 18, 5807}};
  for (const auto &c : cases) {
    Basis basis;
    ASSERT_EQ(0, BI_IrreducPolyInfoToGenPolyBI(&basis, c.m, c.info));
    F2M_CXT *context = nullptr;
    ASSERT_EQ(0, F2M_PrepareContext(&basis, &context));
    cmpw::Scratch four, six, order;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(76, four.get()));
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(6, six.get()));
    Element a0, b0, a1, b1;
    ScriptRandom r0(9), r1(9);
    ASSERT_EQ(0, ECS_ConstructCurveOverF2m(r0.get(), &basis, c.D, four.get(), order.get(), &a0, &b0,
                                           nullptr));
    ASSERT_EQ(0, ECS_ConstructCurveOverF2m(r1.get(), &basis, c.D, six.get(), order.get(), &a1, &b1,
                                           nullptr));
    EXPECT_EQ(0, F2M_IsZero(&a0));
    EXPECT_EQ(Octets(&b0), Octets(&b1));
    int trace = 0;
    ASSERT_EQ(0, F2M_Trace(context, &a1, &trace));
    EXPECT_EQ(1, trace);
    if (c.m % 2 == 1) {
      EXPECT_EQ(0, F2M_IsUnit(&a1));  // 0: it is the one
    }
  }
}

TEST(PrimeOrderPointOverF2m, AWrongOrderAndAnEndlessRedrawGive209) {
  const int m = 64;
  const long live = vktest::LiveBlocks();
  {
    Basis basis;
    ASSERT_EQ(0, BI_IrreducPolyInfoToGenPolyBI(&basis, m, 16 * 11 + 2));
    ScriptRandom random(3);
    cmpw::Scratch minOrder, cofactor, order, full, wrong;
    ASSERT_EQ(0, CMP_PowerOfTwo(35, minOrder.get()));
    Element a, b;
    Point G;
    ASSERT_EQ(0, ECS_SetupOverF2m(random.get(), &basis, m, 255, minOrder.get(), &a, &b, &G,
                                  cofactor.get(), order.get(), nullptr));
    // n + 2 does not kill G = h P.
    ASSERT_EQ(0, CMP_Move(order.get(), wrong.get()));
    ASSERT_EQ(0, CMP_AddCMPWord(2, wrong.get()));
    EXPECT_EQ(ECS_BAD_BASE_POINT, ECS_PrimeOrderPointOverF2m(random.get(), &basis, cofactor.get(),
                                                             wrong.get(), &a, &b, &G));
    // With the group order as the cofactor every h P is O: the redraws stop.
    ASSERT_EQ(0, CMP_Multiply(cofactor.get(), order.get(), full.get()));
    long before = random.Drawn();
    EXPECT_EQ(ECS_BAD_BASE_POINT, ECS_PrimeOrderPointOverF2m(random.get(), &basis, full.get(),
                                                             order.get(), &a, &b, &G));
    EXPECT_LT(random.Drawn() - before, 1000L * 64);
    EXPECT_GT(random.Drawn() - before, 900L * 8);
  }
  EXPECT_EQ(live, vktest::LiveBlocks());
}

}  // namespace
