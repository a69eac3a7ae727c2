// Class groups and reduced class polynomials: the forms and class numbers,
// the known polynomials over the integers, modulo p and modulo 2, the
// precision limit, cancellation and the table of pi.
#include <string>
#include <vector>

#include "ecgen/class_poly.h"
#include "ecgen_test_util.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

using namespace ecgentest;

struct Group {
  ECS_ClassGroup g;
  Group() { ECS_ClassGroupConstructor(&g); }
  ~Group() { ECS_ClassGroupDestructor(&g); }
  ECS_ClassGroup *operator&() { return &g; }
};

struct FpPoly {
  FpPN f;
  FpPoly() { FpPN_Constructor(&f); }
  ~FpPoly() { FpPN_Destructor(&f); }
  FpPN *operator&() { return &f; }
};

struct F2Poly {
  F2PN f;
  F2Poly() { F2PN_Constructor(&f); }
  ~F2Poly() { F2PN_Destructor(&f); }
  F2PN *operator&() { return &f; }
};

struct ComplexPoly {
  CMPComplexPolynomial p;
  ComplexPoly() { CMPCP_Constructor(&p); }
  ~ComplexPoly() { CMPCP_Destructor(&p); }
  CMPComplexPolynomial *operator&() { return &p; }
};

struct Form {
  uint32_t A, B, C, pairFlag;
};

std::vector<Form> Forms(const ECS_ClassGroup *g) {
  std::vector<Form> forms;
  for (const ReducedForm *f = g->head; f != nullptr; f = f->next)
    forms.push_back({f->A, f->B, f->C, f->pairFlag});
  return forms;
}

TEST(ClassGroup, FormsInReverseOrderOfDiscovery) {
  Group one, five, fourteen;
  ASSERT_EQ(0, ECS_GetClassGroup(1, &one));
  ASSERT_EQ(1u, one.g.h);
  std::vector<Form> f = Forms(&one.g);
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(1u, f[0].A);
  EXPECT_EQ(1u, f[0].C);

  ASSERT_EQ(0, ECS_GetClassGroup(5, &five));
  EXPECT_EQ(2u, five.g.h);
  f = Forms(&five.g);
  ASSERT_EQ(2u, f.size());
  EXPECT_TRUE(f[0].A == 2 && f[0].B == 1 && f[0].C == 3 && f[0].pairFlag == 0);
  EXPECT_TRUE(f[1].A == 1 && f[1].B == 0 && f[1].C == 5 && f[1].pairFlag == 0);

  // (3, 1, 5) stands for (3, -1, 5) too.
  ASSERT_EQ(0, ECS_GetClassGroup(14, &fourteen));
  EXPECT_EQ(4u, fourteen.g.h);
  f = Forms(&fourteen.g);
  ASSERT_EQ(3u, f.size());
  EXPECT_TRUE(f[0].A == 3 && f[0].B == 1 && f[0].C == 5 && f[0].pairFlag == 1);
}

TEST(ClassGroup, ClassNumbers) {
  // h(-4D), counted with the usual reduction conditions by an independent
  // script (reduced primitive forms b^2 - 4ac = -4D, |b| <= a <= c).
  const uint32_t cases[][2] = {{1, 1},  {2, 1},  {3, 1},  {5, 2},   {6, 2},    {7, 1},    {11, 3},
                               {14, 4}, {23, 3}, {71, 7}, {89, 12}, {101, 14}, {1155, 24}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    Group g;
    ASSERT_EQ(0, ECS_GetClassGroup(c[0], &g));
    EXPECT_EQ(c[1], g.g.h);
    for (const Form &f : Forms(&g.g)) {
      EXPECT_EQ(c[0], f.A * f.C - f.B * f.B);
      EXPECT_TRUE(2 * f.B <= f.A && f.A <= f.C);
      EXPECT_EQ(1u, ECS_CMPWordGCD(f.A, 2 * f.B, f.C));
    }
  }
  EXPECT_EQ(6u, ECS_CMPWordGCD(0, 12, 18));
  EXPECT_EQ(7u, ECS_CMPWordGCD(0, 0, 7));
}

TEST(ClassGroup, FailedAllocationKeepsTheFormsForTheDestructor) {
  long live = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    Group g;
    int status = ECS_GetClassGroup(71, &g);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY);
    return status == 0;
  });
  EXPECT_EQ(4, runs);  // one node per form
  EXPECT_EQ(live, vktest::LiveBlocks());
}

TEST(ClassGroup, GIK) {
  // {D, G, I, K}
  const int cases[][4] = {{3, 3, 2, 1}, {11, 1, 0, 1}, {5, 1, 6, 4},  {6, 3, 3, 2},
                          {7, 1, 3, 1}, {8, 1, 3, 2},  {21, 3, 6, 4}, {15, 3, 3, 1}};
  for (const auto &c : cases) {
    int G = 0, I = 0, K = 0;
    EXPECT_EQ(0, ECS_ComputeGIK((uint32_t)c[0], &G, &I, &K));
    EXPECT_EQ(c[1], G) << c[0];
    EXPECT_EQ(c[2], I) << c[0];
    EXPECT_EQ(c[3], K) << c[0];
  }
}

// Known reduced class polynomials, constant term first.
struct Known {
  uint32_t D;
  std::vector<long> coefficients;
};

const Known kKnown[] = {
    {5, {-1, -1, 1}},     {6, {-1, -2, 1}},        {11, {-2, 2, -2, 1}},
    {23, {-1, -1, 0, 1}}, {14, {1, -2, 1, -2, 1}}, {71, {-1, -1, 1, 1, 1, -1, -2, 1}},
};

TEST(ReducedClassPolynomial, KnownPolynomialsModuloALargePrime) {
  Mpz p("7fffffffffffffffffffffffffffffff");  // 2^127 - 1
  for (const Known &k : kKnown) {
    SCOPED_TRACE(k.D);
    Group g;
    ASSERT_EQ(0, ECS_GetClassGroup(k.D, &g));
    cmpw::Scratch prime;
    FromMpz(prime.get(), p);
    FpPoly out;
    ASSERT_EQ(0, ECS_ReducedClassPNForFp(k.D, &g, prime.get(), &out, nullptr));
    ASSERT_EQ((int)k.coefficients.size() - 1, out.f.degree);
    for (size_t i = 0; i < k.coefficients.size(); ++i) {
      Mpz want(k.coefficients[i]), got;
      mpz_mod(want, want, p);
      ToMpz(got, &out.f.coefficients[i]);
      EXPECT_EQ(0, mpz_cmp(want, got)) << "coefficient " << i;
    }
  }
}

TEST(ReducedClassPolynomial, ComplexCoefficientsRoundToIntegers) {
  // D = 23: the t^2 coefficient is a tiny real that rounds to magnitude 0.
  Group g;
  ASSERT_EQ(0, ECS_GetClassGroup(23, &g));
  ComplexPoly out;
  ASSERT_EQ(0, ECS_ReducedClassPolynomial(23, &g, &out, 1, nullptr));
  ASSERT_EQ(3, out.p.degree);
  const long want[] = {-1, -1, 0, 1};
  for (int i = 0; i <= 3; ++i) {
    cmpr::Signed re, im;
    ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&out.p.coefficients[i].re, re.get()));
    ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&out.p.coefficients[i].im, im.get()));
    Mpz got;
    SignedToMpz(got, re.get());
    EXPECT_EQ(0, mpz_cmp_si(got.z, want[i])) << i;
    EXPECT_TRUE(cmpr::IsZero(&im->magnitude)) << i;
    if (i < 3) {
      EXPECT_GT(out.p.coefficients[i].re.point, 0) << i;  // not exact integers
    }
  }
  // The t^2 coefficient is a tiny negative number: magnitude 0 with sign 1,
  // which reduction modulo p turns into 0 (D = 23 among the known answers).
  cmpr::Signed t2;
  ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&out.p.coefficients[2].re, t2.get()));
  EXPECT_EQ(1, t2->sign);
}

TEST(ReducedClassPolynomial, SmallPrimes) {
  // D = 5 mod 7: t^2 - t - 1 -> t^2 + 6t + 6. D = 11 mod 2: every lower
  // coefficient is a multiple of p.
  struct {
    uint32_t D;
    unsigned long p;
    std::vector<unsigned long> want;
  } cases[] = {{5, 7, {6, 6, 1}}, {11, 2, {0, 0, 0, 1}}, {71, 3, {2, 2, 1, 1, 1, 2, 1, 1}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.D);
    Group g;
    ASSERT_EQ(0, ECS_GetClassGroup(c.D, &g));
    cmpw::Scratch prime;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)c.p, prime.get()));
    FpPoly out;
    ASSERT_EQ(0, ECS_ReducedClassPNForFp(c.D, &g, prime.get(), &out, nullptr));
    ASSERT_EQ((int)c.want.size() - 1, out.f.degree);
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(1, out.f.coefficients[i].length) << i;
      EXPECT_EQ(c.want[i], out.f.coefficients[i].value[0]) << i;
    }
  }
}

TEST(ReducedClassPolynomial, ModuloTwoAtTheBinaryFieldPrecision) {
  // Bits of the polynomials above modulo 2, constant term in bit 0.
  const struct {
    uint32_t D;
    uint32_t bits;
  } cases[] = {{5, 0x7}, {6, 0x5}, {11, 0x8}, {23, 0xb}, {14, 0x15}, {71, 0xbf}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.D);
    Group g;
    ASSERT_EQ(0, ECS_GetClassGroup(c.D, &g));
    F2Poly out;
    ASSERT_EQ(0, ECS_ReducedClassPNForF2m(c.D, &g, &out, nullptr));
    EXPECT_EQ((int)g.g.h, out.f.degree);
    EXPECT_EQ(F2PN_GENERAL, out.f.form);
    EXPECT_EQ(c.bits, out.f.words[0]);
  }
}

TEST(ReducedClassPolynomial, IntegralForEveryResidueClass) {
  // A wrong invariant (selector, L, M, N, or the constants G, I, K) leaves
  // the factors without a Galois orbit, so their product does not round to
  // integers (208). The squarefree D up to 200 (the recipe's domain) cover
  // every residue it tells apart; the binary-field precision must give the
  // parities of the same integers.
  for (uint32_t D = 1; D <= 200; ++D) {
    bool squarefree = true;
    for (uint32_t q = 2; q * q <= D; ++q) squarefree = squarefree && D % (q * q) != 0;
    if (!squarefree) continue;
    SCOPED_TRACE(D);
    Group g;
    ASSERT_EQ(0, ECS_GetClassGroup(D, &g));
    ComplexPoly full;
    ASSERT_EQ(0, ECS_ReducedClassPolynomial(D, &g, &full, 1, nullptr));
    ASSERT_EQ((int)g.g.h, full.p.degree);
    F2Poly parity;
    ASSERT_EQ(0, ECS_ReducedClassPNForF2m(D, &g, &parity, nullptr));
    for (int i = 0; i <= full.p.degree; ++i) {
      cmpr::Signed re, im;
      ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&full.p.coefficients[i].re, re.get()));
      ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&full.p.coefficients[i].im, im.get()));
      EXPECT_TRUE(cmpr::IsZero(&im->magnitude)) << i;
      uint32_t bit = (parity.f.words[i / 32] >> (i % 32)) & 1u;
      EXPECT_EQ(re->magnitude.value[0] & 1u, bit) << i;
    }
    // Monic.
    cmpr::Signed top;
    ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&full.p.coefficients[full.p.degree].re, top.get()));
    EXPECT_TRUE(top->sign == 0 && top->magnitude.length == 1 && top->magnitude.value[0] == 1);
  }
}

int CountingSurrender(void *handle) {
  auto *calls = static_cast<int *>(handle);
  return ++calls[0] >= calls[1] ? 1 : 0;
}

TEST(ReducedClassPolynomial, PrecisionLimitComesBeforeAnyInvariant) {
  // D = 2000003: the estimate asks for about 1325 words, beyond the table.
  Group g;
  ASSERT_EQ(0, ECS_GetClassGroup(2000003, &g));
  int calls[2] = {0, 1000000};
  SurrenderContext surrender = {CountingSurrender, calls, nullptr};
  ComplexPoly out;
  EXPECT_EQ(ECS_PRECISION_LIMIT, ECS_ReducedClassPolynomial(2000003, &g, &out, 1, &surrender));
  EXPECT_EQ(0, calls[0]);
  EXPECT_EQ(0, out.p.capacity);
}

TEST(ReducedClassPolynomial, SurrenderBetweenFormsCancels) {
  Group g;
  ASSERT_EQ(0, ECS_GetClassGroup(71, &g));
  int calls[2] = {0, 2};  // stop at the second form
  SurrenderContext surrender = {CountingSurrender, calls, nullptr};
  FpPoly out;
  cmpw::Scratch prime;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(101, prime.get()));
  long live = vktest::LiveBlocks();
  EXPECT_EQ(CMP_CANCELLED, ECS_ReducedClassPNForFp(71, &g, prime.get(), &out, &surrender));
  EXPECT_EQ(2, calls[0]);
  EXPECT_EQ(0, out.f.capacity);
  EXPECT_EQ(live, vktest::LiveBlocks());
}

TEST(ReducedClassPolynomial, FailedAllocationsLeakNothing) {
  Group g;
  ASSERT_EQ(0, ECS_GetClassGroup(6, &g));
  cmpw::Scratch prime;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(13, prime.get()));
  long live = vktest::LiveBlocks();
  vktest::ForEachFailingAllocation([&](long) {
    FpPoly out;
    int status = ECS_ReducedClassPNForFp(6, &g, prime.get(), &out, nullptr);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY) << status;
    return status == 0;
  });
  EXPECT_EQ(live, vktest::LiveBlocks());
}

TEST(ReducedClassPolynomial, InvariantSelectorOutOfRange) {
  ECS_CI_CXT cx;
  ECS_CI_CXT_Constructor(&cx);
  cmpr::Complex out;
  EXPECT_EQ(ECS_BAD_SELECTOR, ECS_F_Sub_I(3, 5, 1, 0, 5, &cx, 2, 10, out.get()));
  ECS_CI_CXT_Destructor(&cx);
}

TEST(ConstantPi, FirstAndLastOctets) {
  const unsigned char head[] = {0x03, 0x24, 0x3f, 0x6a, 0x88, 0x85, 0xa3, 0x08, 0xd3};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(head[i], CONSTANT_PI[i]) << i;
  // Rounded, not truncated (which would give 9f).
  EXPECT_EQ(0xa0, CONSTANT_PI[kConstantPiOctets - 1]);
}

}  // namespace
