// Prime-field helpers against GMP: word addition and subtraction, negation,
// square roots modulo primes of every residue class the method distinguishes
// and modulo powers of two, and the Lucas sequence.
#include <gmp.h>
#include <gtest/gtest.h>

#include "ec/fp.h"
#include "ecfp_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace ecfptest;

namespace {

// A random prime of the given size in the residue class c mod m.
void PrimeInClass(gmp_randstate_t st, unsigned long bits, unsigned long m, unsigned long c,
                  mpz_ptr p) {
  // The top bit is set before the class is forced. With m = 4 or 8 dividing 2^(bits-1), clearing
  // the remainder cannot drop below 2^(bits-1), and adding c < m cannot reach 2^bits, so the size
  // stays exact. For bits = 5, m = 8, c = 1 a draw of 29 becomes 24, then 25, which is composite
  // and is drawn again. c must be coprime to m, or the loop finds no prime to stop at.
  do {
    mpz_urandomb(p, st, bits);
    mpz_setbit(p, bits - 1);
    mpz_sub_ui(p, p, mpz_fdiv_ui(p, m));
    mpz_add_ui(p, p, c);
  } while (mpz_probab_prime_p(p, 30) == 0);
}

// V_k(P, Q) mod p by the plain recurrence V_0 = 2, V_1 = P, V_j+1 = P V_j - Q V_j-1.
void LucasReference(unsigned long P, unsigned long Q, unsigned long k, mpz_srcptr p, mpz_ptr v) {
  // v0 and v1 hold V_j-1 and V_j. P may exceed p, so v1 is reduced before the loop uses it.
  Mpz v0(2), v1(P), t;
  mpz_mod(v1, v1, p);
  if (k == 0) {
    mpz_mod(v, v0, p);
    return;
  }
  // Each pass moves the pair one index on, so k - 1 passes leave V_k in v1 and k = 1 needs none. P
  // = 3, Q = 1 gives 2, 3, 7, 18.
  for (unsigned long j = 1; j < k; ++j) {
    mpz_mul_ui(t, v1, P);
    // The difference can be negative; mpz_mod then brings it back into 0..p-1.
    mpz_submul_ui(t, v0, Q);
    mpz_mod(t, t, p);
    mpz_set(v0, v1);
    mpz_set(v1, t);
  }
  mpz_set(v, v1);
}

// x is updated in place and carried from one check to the next, so the steps depend on their
// order: p-5, p-1, 0, 0xffffffff, then 3, p-7, p-12.
TEST(FpHelpers, WordAddSubtractMinus) {
  Int p, x, r;
  Mpz pz("fffffffffffffffffffffffffffffffeffffffffffffffff"), e;
  FromMpz(&p, pz);
  // Add reduces only when the sum reaches p.
  mpz_sub_ui(e, pz, 5);
  FromMpz(&x, e);
  ASSERT_EQ(0, FpAddCMPWord(4, &p, &x));
  mpz_sub_ui(e, pz, 1);
  EXPECT_TRUE(Same(e, &x));
  // The sum is exactly p here, the boundary where the result must be 0 and not p.
  ASSERT_EQ(0, FpAddCMPWord(1, &p, &x));
  EXPECT_TRUE(Same(Mpz(0ul), &x));
  ASSERT_EQ(0, FpAddCMPWord(0xffffffffu, &p, &x));
  EXPECT_TRUE(Same(Mpz(0xfffffffful), &x));
  // Subtract wraps when x < w.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(3, &x));
  // 3 - 10 = -7, so one p is added back and p - 7 is expected.
  ASSERT_EQ(0, FpSubtractCMPWord(10, &p, &x));
  mpz_sub_ui(e, pz, 7);
  EXPECT_TRUE(Same(e, &x));
  // x is now p - 7, far above 5, so this subtraction must not wrap.
  ASSERT_EQ(0, FpSubtractCMPWord(5, &p, &x));
  mpz_sub_ui(e, pz, 12);
  EXPECT_TRUE(Same(e, &x));
  // Minus.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0, &x));
  // Zero is its own negative: a plain p - x would return p, which is outside 0..p-1.
  ASSERT_EQ(0, FpMinus(&x, &p, &r));
  EXPECT_TRUE(Same(Mpz(0ul), &r));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, &x));
  ASSERT_EQ(0, FpMinus(&x, &p, &r));
  mpz_sub_ui(e, pz, 1);
  EXPECT_TRUE(Same(e, &r));
}

TEST(FpHelpers, SubtractWordWrapsToZeroOnMultipleOfP) {
  // With a small p, w - x can be a multiple of p: the result is 0, not p.
  Int p, x;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(7, &p));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, &x));
  // 2 - 16 = -14 = -2 * 7. The word is larger than p, so adding p once would still leave a
  // negative value.
  ASSERT_EQ(0, FpSubtractCMPWord(16, &p, &x));
  EXPECT_TRUE(Same(Mpz(0ul), &x));
  // The call above overwrote x, so it is set again.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, &x));
  ASSERT_EQ(0, FpSubtractCMPWord(20, &p, &x));  // -18 = 3 mod 7
  EXPECT_TRUE(Same(Mpz(3ul), &x));
}

// The classes 3 mod 4, 5 mod 8 and 1 mod 8 together cover every odd prime, since 7 mod 8 is part
// of 3 mod 4. The fixed seed makes the primes and operands repeat from run to run.
TEST(FpSqrt, EveryResidueClass) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 11);
  struct Case {
    unsigned long bits, m, c;
  } cases[] = {{192, 4, 3}, {160, 8, 5}, {224, 8, 1}, {64, 8, 5}, {40, 8, 1}, {521, 4, 3}};
  for (const Case &cs : cases) {
    Mpz pz;
    PrimeInClass(st, cs.bits, cs.m, cs.c, pz);
    Int p, a, r;
    FromMpz(&p, pz);
    for (int round = 0; round < 24 / kScale; ++round) {
      Mpz az, sq;
      mpz_urandomm(az, st, pz);
      FromMpz(&a, az);
      // The symbol is 0 for a = 0, which does have a root, so only -1 counts as having none.
      int legendre = mpz_legendre(az, pz);
      int status = FpSqrt(&a, &p, &r);
      // FpSqrtExist answers 0 when a root exists, hence the comparison with 0 on the left.
      ASSERT_EQ(FpSqrtExist(&a, &p) == 0, legendre != -1);
      if (legendre == -1) {
        ASSERT_EQ(FP_NO_SQUARE_ROOT, status);
        continue;
      }
      ASSERT_EQ(0, status) << cs.bits << " " << cs.c;
      ToMpz(sq, &r);
      // Both r and p - r are valid roots. The test accepts either one, as long as it is reduced
      // below p.
      ASSERT_LT(mpz_cmp(sq, pz), 0);
      mpz_powm_ui(sq, sq, 2, pz);
      ASSERT_EQ(0, mpz_cmp(sq, az));
    }
    // A random draw from a large field will hardly ever be 0, so that case gets its own check.
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(0, &a));
    ASSERT_EQ(0, FpSqrt(&a, &p, &r));
    EXPECT_TRUE(Same(Mpz(0ul), &r));
  }
  gmp_randclear(st);
}

TEST(FpSqrt, SmallPrimesExhaustive) {
  // Every element of a few small fields, including p = 17 and 41 (1 mod 8),
  // where the Lucas search must stop inside the field.
  for (unsigned long pv : {3ul, 5ul, 7ul, 13ul, 17ul, 41ul, 73ul, 97ul, 113ul, 257ul}) {
    Int p, a, r;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)pv, &p));
    for (unsigned long av = 0; av < pv; ++av) {
      ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)av, &a));
      bool square = false;
      // Squares every field element to learn whether av is a square, independently of the code
      // under test; y = 0 makes av = 0 one.
      for (unsigned long y = 0; y < pv; ++y) square |= (y * y) % pv == av;
      int status = FpSqrt(&a, &p, &r);
      if (!square) {
        ASSERT_EQ(FP_NO_SQUARE_ROOT, status) << pv << " " << av;
        continue;
      }
      ASSERT_EQ(0, status) << pv << " " << av;
      // Reading the lowest word is enough because the primes here are at most 257.
      unsigned long y = r.v.value[0];
      ASSERT_LT(y, pv);
      ASSERT_EQ(av, (y * y) % pv);
    }
  }
}

TEST(FpSqrt, CompositeModulusNeverGivesAFalseRoot) {
  // 561 = 3 * 11 * 17 and 1105 = 5 * 13 * 17 pass Euler's test for some
  // bases; whatever comes back must square to a, else 101.
  for (unsigned long nv : {561ul, 1105ul, 1729ul, 2465ul, 15841ul}) {
    Int n, a, r;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)nv, &n));
    for (unsigned long av = 1; av < 300; ++av) {
      ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)av, &a));
      int status = FpSqrt(&a, &n, &r);
      // Both outcomes are accepted: a may be refused even if it is a square modulo n. Only a
      // returned value that does not square to a fails the test.
      if (status == 0) {
        unsigned long y = r.v.value[0];
        ASSERT_EQ(av % nv, (y * y) % nv) << nv << " " << av;
      } else {
        ASSERT_EQ(FP_NO_SQUARE_ROOT, status);
      }
    }
  }
}

// 4 is a perfect square, so the error must come from the modulus, first an even one and then 1.
TEST(FpSqrt, BadModulus) {
  Int p, a, r;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(4, &a));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(10, &p));
  EXPECT_EQ(CMP_BAD_MODULUS, FpSqrt(&a, &p, &r));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, &p));
  EXPECT_EQ(CMP_BAD_MODULUS, FpSqrt(&a, &p, &r));
}

TEST(FpLucas, AgainstRecurrence) {
  Mpz pz("fffffffffffffffffffffffffffffffeffffffffffffffff"), v;
  Int p, P, Q, k, V;
  FromMpz(&p, pz);
  for (unsigned long Pv : {1ul, 3ul, 10ul}) {
    for (unsigned long Qv : {1ul, 2ul, 7ul}) {
      // FpLucas refuses such a pair with an error, so there would be no V_k to compare.
      if (Pv * Pv == 4 * Qv) continue;
      ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)Pv, &P));
      ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)Qv, &Q));
      // The indices cover both starting values, small steps, a single set bit (64), all bits set
      // (255) and a mixed pattern (1000).
      for (unsigned long kv : {0ul, 1ul, 2ul, 3ul, 4ul, 5ul, 17ul, 64ul, 255ul, 1000ul}) {
        ASSERT_EQ(0, CMP_CMPWordToCMPInt((CMPWord)kv, &k));
        ASSERT_EQ(0, FpLucas(&P, &Q, &k, &p, &V));
        LucasReference(Pv, Qv, kv, pz, v);
        ASSERT_TRUE(Same(v, &V)) << Pv << " " << Qv << " " << kv;
      }
    }
  }
  // P^2 - 4Q = 0: 100.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(4, &P));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(4, &Q));
  EXPECT_EQ(FP_LUCAS_DEGENERATE, FpLucas(&P, &Q, &k, &p, &V));
}

// For k >= 3 an a that is 1 mod 8 has four roots modulo 2^k, namely x, -x and both plus 2^(k-1),
// and exactly one lies below 2^(k-2). For 17 modulo 256 they are 23, 105, 151 and 233, so 23 is
// the one below 64.
TEST(SqrtModPowerOfTwo, RootBelowQuarter) {
  Int a, r;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(17, &a));
  ASSERT_EQ(0, SqrtModPowerOfTwo(&a, 8, &r));
  unsigned long x = r.v.value[0];
  EXPECT_LT(x, 64ul);
  EXPECT_EQ(17ul, (x * x) % 256);

  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 5);
  // The sizes sit on both sides of the 32-bit and 64-bit word boundaries as well as at the small
  // end.
  for (int k : {3, 4, 5, 6, 9, 31, 32, 33, 64, 65, 163, 300}) {
    Mpz m, az, rz, sq, bound;
    mpz_ui_pow_ui(m, 2, (unsigned long)k);
    mpz_ui_pow_ui(bound, 2, (unsigned long)(k - 2));
    for (int round = 0; round < 20; ++round) {
      mpz_urandomm(az, st, m);
      // Builds 8t + 1, the only odd class with square roots modulo 2^k. Since 8 divides m, the
      // reduction below keeps that class.
      mpz_mul_2exp(az, az, 3);
      mpz_add_ui(az, az, 1);
      mpz_mod(az, az, m);
      if (k < 3) continue;
      FromMpz(&a, az);
      ASSERT_EQ(0, SqrtModPowerOfTwo(&a, k, &r));
      ToMpz(rz, &r);
      mpz_powm_ui(sq, rz, 2, m);
      ASSERT_EQ(0, mpz_cmp(sq, az)) << k;
      if (k >= 4) {
        ASSERT_LT(mpz_cmp(rz, bound), 0) << k;
      }
    }
  }
  gmp_randclear(st);
  // 3, 5, 7 and 11 are odd but not 1 mod 8, and 2 is even with a single factor 2, so none has a
  // root modulo 2^10.
  for (CMPWord bad : {3u, 5u, 7u, 2u, 9u + 2u}) {
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(bad, &a));
    EXPECT_EQ(FP_NO_SQUARE_ROOT, SqrtModPowerOfTwo(&a, 10, &r));
  }
}

TEST(FpSqrt, AllocationFailuresLeakNothing) {
  Mpz pz("3b9aca09");  // 10^9 + 9, 1 mod 8: the Lucas road
  Int p, a;
  FromMpz(&p, pz);
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(4, &a));
  // Taken after p and a are set up, so their storage counts on both sides of the final comparison.
  long base = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    // r is local to the callback, so its storage has to be gone after each run for the live count
    // to return to base.
    Int r;
    int status = FpSqrt(&a, &p, &r);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY) << status;
    return status == 0;
  });
  EXPECT_GT(runs, 0);
  EXPECT_EQ(base, vktest::LiveBlocks());
  // Drops the records of the failing runs, so the loop at the end looks only at blocks freed by
  // the one successful call.
  vktest::ResetCounts();
  {
    Int r;
    ASSERT_EQ(0, FpSqrt(&a, &p, &r));
  }
  for (const auto &b : vktest::Freed()) EXPECT_TRUE(b.cleared) << b.size;
}

}  // namespace
