// The discriminant search, the norm equation and the order tests of the
// prime-field curve construction, checked against GMP where a value can be
// recomputed from scratch.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cmp/cmp_words.h"
#include "ec/fp.h"
#include "ecgen/cm_fp.h"
#include "ecgen/cmpr_util.h"
#include "ecgen_test_util.h"

namespace {

using namespace veska;
using ecgentest::FromMpz;
using ecgentest::Mpz;

TEST(PrimeTable, IsEveryPrimeBelow3000) {
  std::vector<bool> composite(3000, false);
  std::vector<uint32_t> primes;
  for (uint32_t i = 2; i < 3000; ++i) {
    if (composite[i]) continue;
    primes.push_back(i);
    // Starting at i * i is enough, since a smaller multiple of i has a smaller prime factor and is
    // already marked. The largest square taken is 2999 * 2999 = 8994001, so the product fits
    // uint32_t.
    for (uint32_t j = i * i; j < 3000; j += i) composite[j] = true;
  }
  // A wrong count has to stop the test here, because the loop below indexes primes by the table's
  // size and would otherwise run past the vector's end.
  ASSERT_EQ((size_t)PRIME_TABLE_SIZE, primes.size());
  for (int i = 0; i < PRIME_TABLE_SIZE; ++i) EXPECT_EQ(primes[i], PRIME_TABLE[i]) << i;
}

// The cases come in pairs: the last width that still has one threshold, then the first width with
// the next, so a row shifted by a single bit shows. Past 512 bits the expected values equal bits *
// bits / 8 rounded down: 513 * 513 / 8 = 32896 and 600 * 600 / 8 = 45000.
TEST(MOVThreshold, RowBoundariesAndTheQuadraticTail) {
  const struct {
    uint32_t bits, threshold;
  } cases[] = {{0, 5},    {127, 5},     {128, 6},    {142, 6},  {143, 7},  {165, 7},  {166, 8},
               {186, 8},  {187, 9},     {206, 9},    {207, 10}, {226, 10}, {227, 11}, {244, 11},
               {245, 12}, {262, 12},    {263, 13},   {280, 13}, {281, 14}, {297, 14}, {298, 15},
               {313, 15}, {314, 16},    {330, 16},   {331, 17}, {346, 17}, {347, 18}, {361, 18},
               {362, 19}, {376, 19},    {377, 20},   {391, 20}, {392, 21}, {406, 21}, {407, 22},
               {420, 22}, {421, 23},    {434, 23},   {435, 24}, {448, 24}, {449, 25}, {462, 25},
               {463, 26}, {475, 26},    {476, 27},   {488, 27}, {489, 28}, {501, 28}, {502, 29},
               {512, 29}, {513, 32896}, {600, 45000}};
  for (const auto &c : cases) EXPECT_EQ(c.threshold, GetMOVThreshold(c.bits)) << c.bits;
}

// The first admissible discriminants from the start of the search.
std::vector<uint32_t> Walk(uint32_t pWord, int K, uint32_t upTo) {
  cmpw::Scratch p;
  EXPECT_EQ(0, CMP_CMPWordToCMPInt(pWord, p.get()));
  std::vector<uint32_t> out;
  // Zero asks for the first discriminant of the sequence; after that each result is passed back in
  // as the starting point for the next.
  uint32_t D = 0;
  while (true) {
    uint32_t next = 0;
    int status = ECS_GetNextDForFp(p.get(), K, D, &next);
    EXPECT_EQ(0, status) << "after " << D;
    // The status check is needed beside the EXPECT, which only records a failure: without the
    // break a failing call would leave next at 0 and the loop would not end. The first value above
    // upTo is dropped.
    if (status != 0 || next > upTo) break;
    out.push_back(next);
    D = next;
  }
  return out;
}

TEST(NextDiscriminant, AdmissibleResiduesForEachOrderCountAndPrime) {
  const struct {
    int K;
    uint32_t p;  // a prime of the residue class mod 8
    std::vector<uint32_t> first;
  } cases[] = {
      {1, 17, {3, 11, 19, 27}},
      {1, 23, {3, 11, 19, 27}},
      {2, 17, {1, 2, 3, 5, 6, 9, 10, 11, 13, 14}},
      {3, 11, {2, 3, 10, 11, 18, 19}},
      {2, 13, {1, 3, 5, 9, 11, 13, 17}},
      {3, 23, {3, 6, 11, 14, 19, 22}},
      {4, 17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {4, 11, {2, 3, 7, 10, 11, 15, 18, 19}},
      {4, 13, {1, 3, 5, 7, 9, 11, 13, 15}},
      {4, 23, {3, 6, 7, 11, 14, 15, 19, 22, 23}},
  };
  for (const auto &c : cases) {
    // Walking up to the last listed value makes the comparison exact in both directions: a skipped
    // discriminant and an extra one between two listed values both change the vector.
    EXPECT_EQ(c.first, Walk(c.p, c.K, c.first.back())) << "K " << c.K << " p " << c.p;
  }
}

TEST(NextDiscriminant, RangeEndAndRefusals) {
  cmpw::Scratch p, even;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(23, p.get()));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(24, even.get()));
  uint32_t next = 0;
  // 2999 is still followed by the first admissible value above 3000.
  ASSERT_EQ(0, ECS_GetNextDForFp(p.get(), 4, 2999, &next));
  EXPECT_EQ(3003u, next);
  // 3003 is itself admissible here, so this is the range end and not a residue refusal: one value
  // past 3000 is handed out, and nothing follows it.
  EXPECT_EQ(ECS_RANGE_EXHAUSTED, ECS_GetNextDForFp(p.get(), 4, 3003, &next));
  ASSERT_EQ(0, ECS_GetNextDForFp(p.get(), 1, 2995, &next));
  EXPECT_EQ(3003u, next);
  // 3001 is 1 mod 8, while the sequence for K = 1 runs through 3 mod 8. The expected status
  // therefore also fixes the order of the checks: the range end is reported before the residue
  // class is looked at.
  EXPECT_EQ(ECS_RANGE_EXHAUSTED, ECS_GetNextDForFp(p.get(), 1, 3001, &next));
  // Outside the classes, an even p, an unknown K.
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(p.get(), 4, 5, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(p.get(), 1, 6, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(even.get(), 4, 0, &next));
  // An even p is refused for K = 4 but accepted for K = 1, where the admissible residues do not
  // depend on p: the walks for 17 and 23 above are the same.
  EXPECT_EQ(0, ECS_GetNextDForFp(even.get(), 1, 0, &next));
  EXPECT_EQ(3u, next);
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(p.get(), 0, 0, &next));
  EXPECT_EQ(ECS_BAD_DISCRIMINANT, ECS_GetNextDForFp(p.get(), 5, 0, &next));
}

TEST(SmallPrime, AgreesWithGMPBelowNineMillion) {
  Mpz z;
  // The range starts at 0 so that 0 and 1 are covered too; GMP reports neither as prime.
  for (uint32_t n = 0; n < 20000; ++n) {
    mpz_set_ui(z, n);
    EXPECT_EQ(mpz_probab_prime_p(z, 30) != 0, ECS_IsSmallPrime(n)) << n;
  }
  // These lie just under 3000^2, where trial division needs the whole table. 8999999 = 2999 * 3001
  // and 2999^2 have no factor below 2999, so a loop that stops one prime early would call them
  // prime.
  for (uint32_t n : {8999981u, 8999993u, 8994001u /* 2999^2 */, 8999999u}) {
    mpz_set_ui(z, n);
    EXPECT_EQ(mpz_probab_prime_p(z, 30) != 0, ECS_IsSmallPrime(n)) << n;
  }
}

TEST(EstimateK, MultiplesOfMinOrderInTheHasseInterval) {
  // p = 10007: the orders p + 1 - t with |t| <= 200 run from 9808 to 10208.
  cmpw::Scratch p, minOrder;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(10007, p.get()));
  // K is the multiplier 1, 2 or 3 that brings minOrder into the interval, and 4 when none does.
  // For example 2 * 4904 = 9808 and 2 * 5104 = 10208 are the two ends, while 2 * 4903 = 9806 and 2
  // * 5105 = 10210 fall just outside. A minOrder above the interval also gives 4.
  const struct {
    uint32_t minOrder;
    int K;
  } cases[] = {{9808, 1}, {10008, 1}, {10208, 1}, {10209, 4}, {9807, 4},      {4904, 2},
               {5104, 2}, {4903, 4},  {5105, 4},  {3270, 3},  {3402, 3},      {3403, 4},
               {3269, 4}, {2, 4},     {1, 4},     {20000, 4}, {0x7fffffff, 4}};
  for (const auto &c : cases) {
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(c.minOrder, minOrder.get()));
    int K = 0;
    ASSERT_EQ(0, ECS_EstimateK(p.get(), minOrder.get(), &K));
    EXPECT_EQ(c.K, K) << c.minOrder;
  }
}

// The odd prime factors of D by trial division.
std::vector<uint32_t> OddPrimeFactors(uint32_t D) {
  std::vector<uint32_t> out;
  while (D % 2 == 0) D /= 2;
  // The product is widened because l * l could wrap for a D near 2^32 and keep the loop going.
  for (uint32_t l = 3; (uint64_t)l * l <= D; l += 2) {
    // No primality test of l is needed: the smaller factors have been divided out by now, so an l
    // that still divides D is prime.
    if (D % l != 0) continue;
    out.push_back(l);
    while (D % l == 0) D /= l;
  }
  // What remains above 1 has no divisor up to its square root and is therefore a prime. For 9003
  // the loop takes out 3 and leaves 3001, which is added here; for 4999 * 4999 the loop removes
  // both factors and nothing is left.
  if (D > 1) out.push_back(D);
  return out;
}

TEST(TestCMFactor, PIsASquareModEveryOddPrimeOfD) {
  const char *primes[] = {"2717", "fffffffffffffffffffffffffffffffeffffffffffffffff"};
  std::vector<uint32_t> Ds;
  for (uint32_t D = 1; D <= 3010; ++D) Ds.push_back(D);
  // Factors past the table: 3001, 3011 and 4999.
  for (uint32_t D : {9003u, 3001u * 3011u, 2u * 3001u * 3011u, 3u * 5u * 4999u, 4999u * 4999u})
    Ds.push_back(D);
  for (const char *hex : primes) {
    Mpz pz(hex), lz;
    cmpw::Scratch p;
    FromMpz(p.get(), pz);
    int passes = 0;
    for (uint32_t D : Ds) {
      bool expected = true;
      // D up to 3 is expected to pass for any p. This matters for D = 3: both primes here are 2
      // mod 3, so p is not a square mod 3 and the general rule would predict a refusal.
      if (D > 3) {
        for (uint32_t l : OddPrimeFactors(D)) {
          mpz_set_ui(lz, l);
          if (mpz_legendre(pz, lz) != 1) expected = false;
        }
      }
      int status = ECS_TestCMFactor(D, p.get());
      EXPECT_EQ(expected ? 0 : FP_NO_SQUARE_ROOT, status) << hex << " D " << D;
      passes += expected;
    }
    // Guards against an empty agreement in which nearly every D is refused on both sides.
    EXPECT_GT(passes, 100);
  }
}

// (u, v, k, w) from ECS_TestCM as GMP integers.
struct NormSolution {
  // The meaning of u and v depends on k. For k = 1 they satisfy p = u^2 + D v^2; for k = 4 they
  // satisfy 4p = (4u + w v)^2 + D v^2, and w matters only there.
  Mpz u, v, w;
  int k = 0;
};

int SolveNorm(uint32_t D, int m, const CMPInt *p, NormSolution *out) {
  cmpr::Signed u, v, w;
  // m = 0 asks for the norm equation of the prime p; a positive m asks for the one of the binary
  // field of degree m. The numbers are copied out only on success, so after a failure u, v and w
  // in out keep their old values.
  int status = ECS_TestCM(D, m, p, u.get(), v.get(), &out->k, w.get());
  if (status == 0) {
    ecgentest::SignedToMpz(out->u, u.get());
    ecgentest::SignedToMpz(out->v, v.get());
    ecgentest::SignedToMpz(out->w, w.get());
  }
  return status;
}

TEST(TestCM, KnownAnswersFor10007) {
  cmpw::Scratch p;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(10007, p.get()));
  NormSolution s7;
  ASSERT_EQ(0, SolveNorm(7, 0, p.get(), &s7));
  EXPECT_EQ(1, s7.k);
  // 100^2 + 7 * 1^2 = 10007. The equation leaves the signs of u and v open, so the -1 below pins
  // the sign the function returns.
  EXPECT_EQ(0, mpz_cmp_si(s7.u.z, 100));
  EXPECT_EQ(0, mpz_cmp_si(s7.v.z, -1));
  NormSolution s43;
  ASSERT_EQ(0, SolveNorm(43, 0, p.get(), &s43));
  EXPECT_EQ(4, s43.k);
  EXPECT_EQ(0, mpz_cmp_si(s43.w.z, -1));
  EXPECT_EQ(0, mpz_cmp_si(s43.u.z, -42));
  EXPECT_EQ(0, mpz_cmp_si(s43.v.z, 13));
  Mpz t;
  // The k = 4 answer is checked through 4u + w v = -168 - 13 = -181: 181^2 + 43 * 13^2 = 32761 +
  // 7267 = 40028 = 4 * 10007.
  mpz_mul_si(t, s43.u, 4);
  mpz_addmul(t, s43.w, s43.v);
  EXPECT_EQ(0, mpz_cmp_si(t.z, -181));
}

// p = x^2 + D y^2 has a solution.
bool PrincipalRepresents(uint32_t p, uint32_t D) {
  for (uint64_t y = 0; (uint64_t)D * y * y <= p; ++y) {
    uint64_t rest = p - (uint64_t)D * y * y;
    // The floating-point root is only a first guess. The two integer loops move x to the exact
    // floor of the root, so the square test does not depend on rounding.
    uint64_t x = (uint64_t)std::sqrt((double)rest);
    while (x * x > rest) --x;
    while ((x + 1) * (x + 1) <= rest) ++x;
    if (x * x == rest) return true;
  }
  return false;
}

TEST(TestCM, SolutionsSatisfyTheNormEquationAndNoneIsMissed) {
  // Small primes: k = 1 exactly when the principal form represents p.
  Mpz pz, lhs, t;
  int seen[5] = {0, 0, 0, 0, 0};
  bool d11Swapped = false;
  for (uint32_t pw = 10007; pw < 10300; pw += 2) {
    mpz_set_ui(pz, pw);
    if (!mpz_probab_prime_p(pz, 30)) continue;
    cmpw::Scratch p;
    FromMpz(p.get(), pz);
    for (uint32_t D = 1; D <= 300; ++D) {
      Mpz minusD;
      mpz_set_si(minusD, -(long)D);
      // A solution of either equation makes -D a square mod p, so the other discriminants cannot
      // have one and are skipped.
      if (mpz_legendre(minusD, pz) != 1) continue;
      NormSolution s;
      int status = SolveNorm(D, 0, p.get(), &s);
      bool principal = PrincipalRepresents(pw, D);
      if (status != 0) {
        EXPECT_EQ(ECS_NO_NORM_SOLUTION, status) << pw << " " << D;
        EXPECT_FALSE(principal) << pw << " " << D;
        continue;
      }
      ++seen[s.k];
      mpz_mul(lhs, s.v, s.v);
      mpz_mul_ui(lhs, lhs, D);
      if (s.k == 1) {
        EXPECT_TRUE(principal) << pw << " " << D;
        mpz_addmul(lhs, s.u, s.u);
        EXPECT_EQ(0, mpz_cmp(lhs, pz)) << pw << " " << D;
      } else {
        ASSERT_EQ(4, s.k) << pw << " " << D;
        // k = 4 is allowed only when p itself is not represented. If p = x^2 + D y^2, then 4p =
        // (2x)^2 + D (2y)^2 holds as well, and such a case has to be reported as k = 1.
        EXPECT_FALSE(principal) << pw << " " << D;
        mpz_mul_si(t, s.u, 4);
        mpz_addmul(t, s.w, s.v);
        mpz_addmul(lhs, t, t);
        mpz_mul_ui(t, pz, 4);
        EXPECT_EQ(0, mpz_cmp(lhs, t)) << pw << " " << D;
        // Records that D = 11 came back with k = 4 at least once, so the final check fails if the
        // chosen primes stop reaching that case.
        if (D == 11) d11Swapped = true;
      }
    }
  }
  EXPECT_GT(seen[1], 100);
  EXPECT_GT(seen[4], 100);
  EXPECT_TRUE(d11Swapped);
}

TEST(TestCM, LargePrimeAndBinaryFieldNorms) {
  Mpz pz("fffffffffffffffffffffffffffffffeffffffffffffffff"), lhs, t, minusD;
  cmpw::Scratch p;
  FromMpz(p.get(), pz);
  int solved = 0;
  for (uint32_t D = 1; D <= 3000; ++D) {
    mpz_set_si(minusD, -(long)D);
    if (mpz_legendre(minusD, pz) != 1) continue;
    NormSolution s;
    int status = SolveNorm(D, 0, p.get(), &s);
    // No solution is a valid outcome even when -D is a square mod p, because another form of the
    // same discriminant may represent p. Any other failure stops the test.
    if (status == ECS_NO_NORM_SOLUTION) continue;
    ASSERT_EQ(0, status) << D;
    ++solved;
    mpz_mul(lhs, s.v, s.v);
    mpz_mul_ui(lhs, lhs, D);
    mpz_set(t, s.u);
    if (s.k == 4) {
      mpz_mul_si(t, s.u, 4);
      mpz_addmul(t, s.w, s.v);
    }
    mpz_addmul(lhs, t, t);
    // One formula serves both cases: t is u for k = 1 and 4u + w v for k = 4, and t^2 + D v^2 must
    // equal k * p.
    mpz_mul_ui(t, pz, s.k);
    EXPECT_EQ(0, mpz_cmp(lhs, t)) << D;
  }
  EXPECT_GT(solved, 10);

  // 2^(m+2) = u^2 + D v^2 for D = 7 mod 8, or 203.
  int binarySolved = 0;
  for (int m : {64, 113, 163}) {
    Mpz two;
    mpz_ui_pow_ui(two, 2, (unsigned long)m + 2);
    for (uint32_t D = 7; D <= 3000; D += 8) {
      NormSolution s;
      // p is still passed, but the result is compared with 2^(m+2) alone.
      int status = SolveNorm(D, m, p.get(), &s);
      if (status == ECS_NO_NORM_SOLUTION) continue;
      ASSERT_EQ(0, status) << m << " " << D;
      EXPECT_EQ(1, s.k);
      ++binarySolved;
      mpz_mul(lhs, s.v, s.v);
      mpz_mul_ui(lhs, lhs, D);
      mpz_addmul(lhs, s.u, s.u);
      EXPECT_EQ(0, mpz_cmp(lhs, two)) << m << " " << D;
    }
  }
  EXPECT_GT(binarySolved, 10);
}

// N = cofactor * order with the order prime, in [minOrder, bound], and the
// cofactor made only of primes up to the bound, computed with GMP.
int ExpectedNearPrime(mpz_srcptr N, unsigned long cofactorBound, mpz_srcptr bound,
                      mpz_srcptr minOrder, mpz_ptr h, mpz_ptr n) {
  // The search for factors works on n in place, with h * n = N after each step. Only quotients are
  // compared with minOrder, so N itself must start at or above it, as it does in the calls here.
  // After a refusal h and n hold partial values.
  mpz_set(n, N);
  mpz_set_ui(h, 1);
  Mpz q;
  for (unsigned long l = 2; l <= cofactorBound; ++l) {
    if (!ECS_IsSmallPrime((uint32_t)l)) continue;
    // The loop takes a prime with its full multiplicity: 10012 goes to 5006 and then 2503 with h =
    // 4. With minOrder 2504 the second quotient is too small and the whole order is refused,
    // rather than keeping h = 2.
    while (mpz_divisible_ui_p(n, l)) {
      mpz_divexact_ui(q, n, l);
      if (mpz_cmp(q, minOrder) < 0) return ECS_NOT_NEAR_PRIME;
      mpz_set(n, q);
      mpz_mul_ui(h, h, l);
    }
  }
  // An N made only of small primes ends at n = 1, as 2310 does with minOrder 1, and is refused
  // here because 1 is not prime.
  if (mpz_cmp(n, bound) > 0 || mpz_probab_prime_p(n, 40) == 0) return ECS_NOT_NEAR_PRIME;
  return 0;
}

TEST(CheckNearPrime, FixturesAndRandomOrdersAgainstGMP) {
  Mpz N, bound, minOrder, h, n, gotH, gotN;
  cmpw::Scratch Ni, boundi, minOrderi, cofactor, order;
  auto check = [&](const char *what, unsigned long cofactorBound) {
    FromMpz(Ni.get(), N);
    FromMpz(boundi.get(), bound);
    FromMpz(minOrderi.get(), minOrder);
    int expected = ExpectedNearPrime(N, cofactorBound, bound, minOrder, h, n);
    int status = ECS_CheckNearPrime(Ni.get(), (CMPWord)cofactorBound, boundi.get(), minOrderi.get(),
                                    cofactor.get(), order.get());
    // A fatal failure inside the lambda returns from the lambda only, which is why the callers
    // test HasFatalFailure after each call.
    ASSERT_EQ(expected, status) << what << " bound " << cofactorBound;
    if (status != 0) return;
    ecgentest::ToMpz(gotH, cofactor.get());
    ecgentest::ToMpz(gotN, order.get());
    EXPECT_EQ(0, mpz_cmp(gotH, h)) << what;
    EXPECT_EQ(0, mpz_cmp(gotN, n)) << what;
  };
  const struct {
    const char *what;
    unsigned long N, cofactorBound, bound, minOrder;
    int status;  // the known answer, checked beside GMP
  } fixtures[] = {
      {"prime order", 10009, 255, 20014, 2, 0},
      {"cofactor 4 * 2503", 10012, 255, 20014, 2, 0},
      {"cofactor above the bound stays in n", 10012, 1, 20014, 2, ECS_NOT_NEAR_PRIME},
      {"all small primes", 2 * 3 * 5 * 7 * 11, 255, 1000, 1, ECS_NOT_NEAR_PRIME},
      {"quotient below minOrder", 4 * 2503, 255, 20014, 2504, ECS_NOT_NEAR_PRIME},
      {"n above the bound", 10009, 255, 10008, 2, ECS_NOT_NEAR_PRIME},
      {"n composite of large primes", 257ul * 263, 255, 1000000, 2, ECS_NOT_NEAR_PRIME},
      {"n prime above the table", 2ul * 8999993, 2, 1ul << 40, 2, 0},
      {"n composite above the table", 3001ul * 2999, 2, 1ul << 40, 2, ECS_NOT_NEAR_PRIME},
      {"n = 2999^2 at the table's edge", 2999ul * 2999, 255, 1ul << 40, 2, ECS_NOT_NEAR_PRIME},
      {"n = 3001", 4 * 3001, 2, 1ul << 40, 2, 0},
      {"two-word prime", 0xffffffffffffffc5ul /* 2^64 - 59 */, 255, ~0ul, 2, 0},
  };
  for (const auto &f : fixtures) {
    mpz_set_ui(N, f.N);
    mpz_set_ui(bound, f.bound);
    mpz_set_ui(minOrder, f.minOrder);
    check(f.what, f.cofactorBound);
    if (::testing::Test::HasFatalFailure()) return;
    // Holds the GMP recomputation itself to a known answer, so an error shared by it and the
    // library cannot pass unnoticed on these inputs.
    EXPECT_EQ(f.status, ExpectedNearPrime(N, f.cofactorBound, bound, minOrder, h, n)) << f.what;
  }

  // Orders around a 128-bit prime, with the bounds the search uses.
  gmp_randstate_t rs;
  gmp_randinit_default(rs);
  gmp_randseed_ui(rs, 17);
  Mpz p;
  mpz_ui_pow_ui(p, 2, 127);
  mpz_sub_ui(p, p, 1);
  mpz_mul_ui(bound, p, 2);
  int passed = 0;
  for (int i = 0; i < 400; ++i) {
    mpz_urandomb(N, rs, 20);
    mpz_add(N, N, p);
    const unsigned long bounds[] = {1, 2, 4, 255};
    unsigned long cofactorBound = bounds[i % 4];
    // i % 4 picks the cofactor bound and i / 4 the minimum order, so each bound meets both
    // minimums. With p / 2 a cofactor of 3 or more is already too large; with p / 256 there is
    // room for larger ones.
    mpz_fdiv_q_2exp(minOrder, p, (i / 4) % 3 == 0 ? 1 : 8);
    check("random", cofactorBound);
    if (::testing::Test::HasFatalFailure()) return;
    passed += ExpectedNearPrime(N, cofactorBound, bound, minOrder, h, n) == 0;
  }
  gmp_randclear(rs);
  EXPECT_GT(passed, 5);
}

TEST(MOVCondition, SmallMultiplicativeOrdersAgainstGMP) {
  // A prime n = 1 mod 2520, so q of every order up to 10 exists.
  Mpz n, g, q, x, e;
  // 2520 is the least common multiple of 1 to 10, so n - 1 is divisible by each d used below and
  // the exact division is valid.
  for (unsigned long j = 1;; ++j) {
    mpz_set_ui(n, 2520);
    mpz_mul_ui(n, n, j);
    mpz_mul_2exp(n, n, 64);
    mpz_add_ui(n, n, 1);
    if (mpz_probab_prime_p(n, 40)) break;
  }
  cmpw::Scratch ni, qi;
  FromMpz(ni.get(), n);
  int hits = 0;
  for (unsigned long d : {1ul, 2ul, 3ul, 4ul, 5ul, 6ul, 7ul, 8ul, 9ul, 10ul, 2520ul}) {
    for (unsigned long gw : {3ul, 5ul, 7ul}) {
      mpz_sub_ui(e, n, 1);
      mpz_divexact_ui(e, e, d);
      mpz_set_ui(g, gw);
      // q = g^((n-1)/d) has an order that divides d but may be smaller. The expected answer is
      // therefore found by multiplying out the powers of q, not by comparing d with T.
      mpz_powm(q, g, e, n);
      // Give q above n once, to show it is reduced first.
      if (gw == 7) mpz_add(q, q, n);
      FromMpz(qi.get(), q);
      for (uint32_t T : {1u, 4u, 5u, 9u}) {
        bool expected = false;
        mpz_set_ui(x, 1);
        for (uint32_t k = 1; k <= T; ++k) {
          mpz_mul(x, x, q);
          mpz_mod(x, x, n);
          if (mpz_cmp_ui(x.z, 1) == 0) expected = true;
        }
        hits += expected;
        EXPECT_EQ(expected ? ECS_MOV : 0, ECS_MOVCondition(T, qi.get(), ni.get())) << d << " " << T;
      }
    }
  }
  EXPECT_GT(hits, 20);
}

TEST(TestOrderSub, TraceOneSkipsTheAnomalousOrder) {
  cmpw::Scratch pPlus1, t, bound, minOrder, cofactor, order;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(10008, pPlus1.get()));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(20014, bound.get()));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, minOrder.get()));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, t.get()));
  // 10007 is prime but not taken; 10009 is.
  ASSERT_EQ(0, ECS_TestOrderSubFp(pPlus1.get(), t.get(), 1, bound.get(), minOrder.get(), 5,
                                  cofactor.get(), order.get()));
  // Reading the lowest word is enough because the expected orders and cofactors fit in one word.
  EXPECT_EQ(10009u, order->value[0]);
  EXPECT_EQ(1u, cofactor->value[0]);
  // 10006 = 2 * 5003 splits but p = 1 mod 5003 fails the MOV test;
  // 10011 = 3 * 47 * 71 does not split.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, t.get()));
  EXPECT_EQ(ECS_NO_ORDER, ECS_TestOrderSubFp(pPlus1.get(), t.get(), 2, bound.get(), minOrder.get(),
                                             5, cofactor.get(), order.get()));
  // 10004 = 4 * 41 * 61 does not split; 10012 = 4 * 2503 does.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(4, t.get()));
  ASSERT_EQ(0, ECS_TestOrderSubFp(pPlus1.get(), t.get(), 2, bound.get(), minOrder.get(), 5,
                                  cofactor.get(), order.get()));
  EXPECT_EQ(2503u, order->value[0]);
  EXPECT_EQ(4u, cofactor->value[0]);
  // Neither 10008 - 6 = 10002 = 2 * 3 * 1667 nor 10014 = 2 * 3 * 1669 with
  // no cofactor allowed.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(6, t.get()));
  EXPECT_EQ(ECS_NO_ORDER, ECS_TestOrderSubFp(pPlus1.get(), t.get(), 1, bound.get(), minOrder.get(),
                                             5, cofactor.get(), order.get()));
  // With cofactor 6 both split; p has multiplicative order above 5 but
  // below 1700 modulo 1667 and 1669, so the larger threshold fails both.
  EXPECT_EQ(0, ECS_TestOrderSubFp(pPlus1.get(), t.get(), 3, bound.get(), minOrder.get(), 5,
                                  cofactor.get(), order.get()));
  // Both 10002 and 10014 qualify here, so getting 1667 and not 1669 shows that p + 1 - t is tried
  // before p + 1 + t.
  EXPECT_EQ(1667u, order->value[0]);
  // The status tells two failures apart: ECS_MOV when both orders split and then fail the
  // threshold, ECS_NO_ORDER above, where one failed the threshold and the other did not split.
  EXPECT_EQ(ECS_MOV, ECS_TestOrderSubFp(pPlus1.get(), t.get(), 3, bound.get(), minOrder.get(), 1700,
                                        cofactor.get(), order.get()));
}

// D and the order satisfy (4p - t^2) / D = v^2 for the trace t.
void CheckFoundOrder(mpz_srcptr p, uint32_t D, unsigned long cofactorBound, mpz_srcptr minOrder,
                     uint32_t threshold, const CMPInt *cofactor, const CMPInt *order) {
  Mpz h, n, N, t, r, x;
  ecgentest::ToMpz(h, cofactor);
  ecgentest::ToMpz(n, order);
  EXPECT_NE(0, mpz_probab_prime_p(n, 40));
  EXPECT_GE(mpz_cmp(n, minOrder), 0);
  mpz_mul(N, h, n);
  // Every prime of h is at most the bound.
  mpz_set(x, h);
  // Composite l are harmless, since their primes are gone from x by then. With a bound of 1 the
  // loop does not run and h must be 1.
  for (unsigned long l = 2; l <= cofactorBound; ++l)
    while (mpz_divisible_ui_p(x, l)) mpz_divexact_ui(x, x, l);
  EXPECT_EQ(0, mpz_cmp_ui(x.z, 1));
  // The trace is recovered from the order as t = p + 1 - h n. For p = 10007, D = 7 and order 9808,
  // t = 200 and 4p - t^2 = 40028 - 40000 = 28 = 7 * 2^2.
  mpz_add_ui(t, p, 1);
  mpz_sub(t, t, N);
  mpz_mul(r, t, t);
  mpz_mul_ui(x, p, 4);
  mpz_sub(r, x, r);
  ASSERT_GE(mpz_sgn(r.z), 0);
  ASSERT_TRUE(mpz_divisible_ui_p(r, D)) << D;
  mpz_divexact_ui(r, r, D);
  EXPECT_NE(0, mpz_perfect_square_p(r)) << D;
  // Repeats the MOV condition by direct multiplication: no power p^k with k up to the threshold
  // may be 1 mod n.
  mpz_set_ui(x, 1);
  for (uint32_t k = 1; k <= threshold; ++k) {
    mpz_mul(x, x, p);
    mpz_mod(x, x, n);
    EXPECT_NE(0, mpz_cmp_ui(x.z, 1)) << k;
  }
}

TEST(FindOrder, OrdersOfTheSearchSatisfyTheNormAndTheSplit) {
  const struct {
    const char *p;
    unsigned long cofactorBound;
    int minOrderShift;  // minOrder = p >> shift
  } cases[] = {
      {"fffffffffffffffffffffffffffffffeffffffffffffffff", 1, 1},
      {"fffffffffffffffffffffffffffffffeffffffffffffffff", 255, 9},
      {"ffffffffffffffc5", 4, 3},
      {"ffffffffffffffffffffffffffffff61", 2, 2},
  };
  for (const auto &c : cases) {
    Mpz pz(c.p), minOrderz, boundz;
    // The cofactor bound limits the primes in the cofactor, not its size; the size is limited by
    // minOrder. With a shift of 9 the cofactor can reach about 512, while a shift of 1 with bound
    // 1 leaves only prime group orders.
    mpz_fdiv_q_2exp(minOrderz, pz, c.minOrderShift);
    // Twice p lies above p + 1 + 2 sqrt(p) for primes of this size, so the upper bound does not
    // turn away an order of the search.
    mpz_mul_ui(boundz, pz, 2);
    cmpw::Scratch p, bound, minOrder, cofactor, order;
    FromMpz(p.get(), pz);
    FromMpz(bound.get(), boundz);
    FromMpz(minOrder.get(), minOrderz);
    uint32_t threshold = GetMOVThreshold((uint32_t)mpz_sizeinbase(pz, 2));
    uint32_t D = 0;
    int found = 0;
    // Continue the search a few times: D moves forward on each call.
    for (int round = 0; round < 2; ++round) {
      uint32_t before = D;
      int k = 0;
      int status =
          ECS_FindOrderOverFp(p.get(), (CMPWord)c.cofactorBound, bound.get(), minOrder.get(),
                              threshold, &D, &k, cofactor.get(), order.get());
      // Running out of discriminants is accepted in either round; the count after the loop still
      // demands at least one order for each case.
      if (status == ECS_RANGE_EXHAUSTED) break;
      ASSERT_EQ(0, status) << c.p;
      EXPECT_GT(D, before);
      EXPECT_TRUE(k == 1 || k == 4);
      CheckFoundOrder(pz, D, c.cofactorBound, minOrderz, threshold, cofactor.get(), order.get());
      ++found;
    }
    EXPECT_GT(found, 0) << c.p;
  }
}

}  // namespace
