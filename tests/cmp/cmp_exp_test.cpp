// Exponentiation, CRT, the power table, surrender polling, the Jacobi
// symbol and the Lucas test.
#include <gmp.h>
#include <gtest/gtest.h>

#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp_test_util.h"
#include "support/t_counting.h"

using namespace cmptest;

namespace {

// The fixed-window method spelled out with the table routines, as a second
// path to compare the exponentiation kernels with.
int TableModExp(const CMPInt *base, const CMPInt *e, const CMPInt *n, CMPInt *result) {
  CMPWord c;
  int status = CMP_ComputeMontCoeff(n, &c);
  if (status != 0) return status;
  int bits = CMP_BitLengthOfCMPInt(e);
  int w = CMP_ComputeLogOfTableSize(bits);
  int *flags = nullptr;
  CMPInt *table = nullptr;
  Int acc, tmp;
  status = CMP_InitExponentTable(w, n, c, base, &flags, &table, nullptr);
  int first = bits < w ? bits : w;
  int pos = bits - first;
  int j = (int)CMP_GetBitsFromCMPInt(e, pos, first);
  if (status == 0) status = CMP_GenerateNewExponent(n, c, j, flags, table);
  if (status == 0) status = CMP_Move(&table[j], &acc);
  while (status == 0 && pos > 0) {
    int g = pos < w ? pos : w;
    for (int i = 0; i < g && status == 0; ++i) {
      status = CMP_MontSquare(&acc, n, c, &tmp);
      if (status == 0) status = CMP_Move(&tmp, &acc);
    }
    pos -= g;
    j = (int)CMP_GetBitsFromCMPInt(e, pos, g);
    if (status == 0 && j != 0) {
      status = CMP_GenerateNewExponent(n, c, j, flags, table);
      if (status == 0) status = CMP_MontProduct(&acc, &table[j], n, c, &tmp);
      if (status == 0) status = CMP_Move(&tmp, &acc);
    }
  }
  if (status == 0) status = CMP_ConvertFromMont(&acc, n, c, result);
  CMP_DestructExponentTable(w, &flags, &table);
  return status;
}

TEST(CmpModExp, MatchesGmpFrom1To130Words) {
  Random rnd(11);
  for (int round = 0; round < 300 / kScale; ++round) {
    Mpz n, b, e, expect;
    int nw = rnd.Words(130);
    rnd.Operand(n, nw);
    mpz_setbit(n, 0);
    if (mpz_cmp_ui(n.v, 1) == 0) mpz_set_ui(n, 3);
    mpz_urandomm(b, rnd.state, n);
    if (rnd.Below(8) == 0) mpz_sub_ui(b, n, 1);
    // Mostly short exponents to keep the run fast; full length now and then.
    int ew = rnd.Below(6) == 0 ? nw : 1 + (int)rnd.Below(3);
    rnd.Operand(e, ew);
    Int x, y, m, r;
    FromMpz(&x, b);
    FromMpz(&y, e);
    FromMpz(&m, n);
    mpz_powm(expect, b, e, n);
    ASSERT_EQ(0, CMP_ModExp(&x, &y, &m, &r, nullptr)) << nw << " words";
    ASSERT_TRUE(Equals(expect, &r)) << nw << " words";
    if (nw <= 40) {
      ASSERT_EQ(0, TableModExp(&x, &y, &m, &r));
      ASSERT_TRUE(Equals(expect, &r));
    }
  }
}

TEST(CmpModExp, FullLengthExponentsAtKernelSizes) {
  // The fixed-size kernels (64-bit limbs of 4..64) and their neighbours.
  Random rnd(12);
  for (int words : {7, 8, 9, 16, 24, 31, 32, 33, 48, 64, 96, 128}) {
    Mpz n, b, e, expect;
    mpz_urandomb(n, rnd.state, 32 * (unsigned long)words);
    mpz_setbit(n, 32 * (unsigned long)words - 1);
    mpz_setbit(n, 0);
    mpz_urandomm(b, rnd.state, n);
    mpz_urandomb(e, rnd.state, 32 * (unsigned long)words);
    Int x, y, m, r;
    FromMpz(&x, b);
    FromMpz(&y, e);
    FromMpz(&m, n);
    mpz_powm(expect, b, e, n);
    ASSERT_EQ(0, CMP_ModExp(&x, &y, &m, &r, nullptr));
    ASSERT_TRUE(Equals(expect, &r)) << words;
    // Modulus of all ones: the largest intermediate values.
    mpz_ui_pow_ui(n, 2, 32 * (unsigned long)words);
    mpz_sub_ui(n, n, 1);
    mpz_sub_ui(b, n, 1);
    FromMpz(&x, b);
    FromMpz(&m, n);
    mpz_powm(expect, b, e, n);
    ASSERT_EQ(0, CMP_ModExp(&x, &y, &m, &r, nullptr));
    ASSERT_TRUE(Equals(expect, &r)) << words;
  }
}

TEST(CmpModExp, EdgeValuesAndCodes) {
  Int n({0x9d}), base({5}), r;  // n = 157
  struct Case {
    std::vector<CMPWord> e;
    CMPWord expect;
  } cases[] = {{{0}, 1}, {{1}, 5}, {{2}, 25}, {{156}, 1}, {{0xffffffffu, 0xffffffffu}, 0}};
  Mpz expect, b, e, m;
  mpz_set_ui(b, 5);
  mpz_set_ui(m, 157);
  for (auto &c : cases) {
    Int x;
    x.Set(c.e);
    ToMpz(e, &x.v);
    mpz_powm(expect, b, e, m);
    ASSERT_EQ(0, CMP_ModExp(&base, &x, &n, &r, nullptr));
    EXPECT_TRUE(Equals(expect, &r));
  }
  Int three({3}), even({100}), zero({0}), one({1}), zeroBase({0});
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_ModExp(&n, &three, &n, &r, nullptr));
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModExp(&base, &three, &even, &r, nullptr));
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModExp(&base, &three, &zero, &r, nullptr));
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_ModExp(&zeroBase, &three, &one, &r, nullptr));
  // Even modulus is found before the base is compared.
  Int big({1000});
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModExp(&big, &three, &even, &r, nullptr));
  ASSERT_EQ(0, CMP_ModExp(&zeroBase, &three, &n, &r, nullptr));
  EXPECT_EQ(std::vector<CMPWord>{0}, r.Words());
}

// Every schedule with every kernel choice: the portable kernels, the 64-bit
// limb ones, the fastest this processor has (for 2048 bits the radix-2^52
// kernel where there is IFMA), sliding and fixed windows, at the fixed-size kernel
// sizes, their neighbours and the run-time-length fallback; the all-ones
// modulus gives the largest intermediate values.
TEST(CmpModExp, EveryScheduleAndKernelMatchesGmp) {
  using veska::ExpSchedule;
  using veska::KernelChoice;
  Random rnd(16);
  for (int words : {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 32, 33, 48, 63, 64, 65, 128}) {
    for (bool allOnes : {false, true}) {
      Mpz n, b, e, expect;
      if (allOnes) {
        mpz_ui_pow_ui(n, 2, 32 * (unsigned long)words);
        mpz_sub_ui(n, n, 1);
        mpz_sub_ui(b, n, 1);
      } else {
        mpz_urandomb(n, rnd.state, 32 * (unsigned long)words);
        mpz_setbit(n, 32 * (unsigned long)words - 1);
        mpz_setbit(n, 0);
        mpz_urandomm(b, rnd.state, n);
      }
      // Full length, and short enough for the narrow fixed windows.
      unsigned long ebits = words > 32 ? 160 : 32 * (unsigned long)words + rnd.Below(2);
      mpz_urandomb(e, rnd.state, ebits);
      Int x, y, m;
      FromMpz(&x, b);
      FromMpz(&y, e);
      FromMpz(&m, n);
      mpz_powm(expect, b, e, n);
      // The constants a key keeps (up to 64 words), and none.
      veska::MontModulus known;
      veska::MontModulusSet(&known, &m);
      ASSERT_EQ(words <= 64, known.m != 0);
      for (ExpSchedule schedule : {ExpSchedule::Sliding, ExpSchedule::Fixed}) {
        for (KernelChoice choice :
             {KernelChoice::PortableOnly, KernelChoice::Limb64, KernelChoice::Best}) {
          for (const veska::MontModulus *kept :
               {(const veska::MontModulus *)nullptr, (const veska::MontModulus *)&known}) {
            Int r;
            ASSERT_EQ(0, veska::ModExpWith(&x, &y, &m, &r, nullptr, schedule, choice, kept));
            ASSERT_TRUE(Equals(expect, &r))
                << words << " words, fixed " << (schedule == ExpSchedule::Fixed) << ", portable "
                << (choice == KernelChoice::PortableOnly) << ", kept " << (kept != nullptr);
          }
        }
      }
      if (known.m != 0) {
        Mpz product;
        mpz_mul(product, b, b);
        mpz_mod(product, product, n);
        Int r;
        ASSERT_EQ(0, veska::MontModMultiply(&known, &x, &x, &r));
        ASSERT_TRUE(Equals(product, &r)) << words;
      }
    }
  }
}

// Public exponents walked a bit at a time (few ones): the last product by
// the base itself leaves Montgomery form for an odd exponent, an even one
// converts at the end.
TEST(CmpModExp, SingleBitWindowExponents) {
  Random rnd(18);
  for (int words : {1, 16, 33, 64}) {
    Mpz n, b, expect, e;
    mpz_urandomb(n, rnd.state, 32 * (unsigned long)words);
    mpz_setbit(n, 32 * (unsigned long)words - 1);
    mpz_setbit(n, 0);
    mpz_urandomm(b, rnd.state, n);
    Int x, m;
    FromMpz(&x, b);
    FromMpz(&m, n);
    veska::MontModulus known;
    veska::MontModulusSet(&known, &m);
    for (CMPWord exponent : {1u, 2u, 3u, 4u, 5u, 17u, 65536u, 65537u, 0x80000001u}) {
      mpz_set_ui(e, exponent);
      mpz_powm(expect, b, e, n);
      Int y({exponent});
      for (veska::KernelChoice choice : {veska::KernelChoice::PortableOnly,
                                         veska::KernelChoice::Limb64, veska::KernelChoice::Best}) {
        for (const veska::MontModulus *kept :
             {(const veska::MontModulus *)nullptr, (const veska::MontModulus *)&known}) {
          Int r;
          ASSERT_EQ(0, veska::ModExpWith(&x, &y, &m, &r, nullptr, veska::ExpSchedule::Sliding,
                                         choice, kept));
          ASSERT_TRUE(Equals(expect, &r)) << words << " words, e " << exponent;
        }
      }
    }
  }
}

TEST(CmpModExp, SecretExponentEdgeValuesAndCodes) {
  Int n({0x9d}), base({5}), r;  // n = 157
  Mpz expect, b, e, m;
  mpz_set_ui(b, 5);
  mpz_set_ui(m, 157);
  for (std::vector<CMPWord> words : std::vector<std::vector<CMPWord>>{
           {0}, {1}, {2}, {3}, {156}, {0x80000000u}, {0xffffffffu, 0xffffffffu}}) {
    Int x;
    x.Set(words);
    ToMpz(e, &x.v);
    mpz_powm(expect, b, e, m);
    ASSERT_EQ(0, CMP_ModExpSecret(&base, &x, &n, &r, nullptr));
    EXPECT_TRUE(Equals(expect, &r)) << words[0];
  }
  Int three({3}), even({100}), one({1}), zeroBase({0});
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_ModExpSecret(&n, &three, &n, &r, nullptr));
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModExpSecret(&base, &three, &even, &r, nullptr));
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_ModExpSecret(&zeroBase, &three, &one, &r, nullptr));
  ASSERT_EQ(0, CMP_ModExpSecret(&zeroBase, &three, &n, &r, nullptr));
  EXPECT_EQ(std::vector<CMPWord>{0}, r.Words());
  // An exponent of no words is 0 too: x^0 = 1 under a modulus of several
  // limbs, whose R^2 mod n the workspace held.
  Int empty, wide({0x12345679u, 0x9abcdef0u, 0x5u});
  for (veska::KernelChoice choice :
       {veska::KernelChoice::Best, veska::KernelChoice::PortableOnly}) {
    ASSERT_EQ(
        0, veska::ModExpWith(&base, &empty, &wide, &r, nullptr, veska::ExpSchedule::Fixed, choice));
    EXPECT_EQ(std::vector<CMPWord>{1}, r.Words());
  }
}

// Polls of an exponentiation: one at the start, one in the table seeding,
// one before every fixed window after the first.
int ExpectedPolls(int bits) {
  int w = bits < 4 ? 1 : bits < 16 ? 2 : bits < 64 ? 3 : 4;
  int first = bits < w ? bits : w;
  return 2 + (bits - first + w - 1) / w;
}

TEST(CmpModExp, SurrenderPolls) {
  Random rnd(13);
  Mpz n, b, e;
  mpz_urandomb(n, rnd.state, 1024);
  mpz_setbit(n, 1023);
  mpz_setbit(n, 0);
  mpz_urandomm(b, rnd.state, n);
  Int m, x, r;
  FromMpz(&m, n);
  FromMpz(&x, b);
  for (int bits : {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 100, 1024}) {
    mpz_urandomb(e, rnd.state, (unsigned long)bits);
    mpz_setbit(e, (unsigned long)bits - 1);
    Int y;
    FromMpz(&y, e);
    for (auto exp : {&CMP_ModExp, &CMP_ModExpSecret}) {
      Counter counter;
      ASSERT_EQ(0, exp(&x, &y, &m, &r, &counter.context));
      EXPECT_EQ(ExpectedPolls(bits), counter.calls) << bits << " bits";
    }
  }
  Int zeroExp({0});
  Counter counter;
  ASSERT_EQ(0, CMP_ModExp(&x, &zeroExp, &m, &r, &counter.context));
  EXPECT_EQ(2, counter.calls);

  // Cancelled at each poll in turn: 1, nothing leaked, cleared blocks freed.
  mpz_urandomb(e, rnd.state, 70);
  mpz_setbit(e, 69);
  Int y;
  FromMpz(&y, e);
  for (int stop = 1; stop <= 2 * ExpectedPolls(70); ++stop) {
    auto exp = stop <= ExpectedPolls(70) ? &CMP_ModExp : &CMP_ModExpSecret;
    Counter c;
    c.stopAt = stop <= ExpectedPolls(70) ? stop : stop - ExpectedPolls(70);
    long live = vktest::LiveBlocks();
    vktest::ResetCounts();
    ASSERT_EQ(CMP_CANCELLED, exp(&x, &y, &m, &r, &c.context));
    EXPECT_EQ(c.stopAt, c.calls);
    EXPECT_EQ(live, vktest::LiveBlocks());
    if (c.stopAt == 1) {
      EXPECT_EQ(0, vktest::Allocations());  // before any table
    }
    for (auto &f : vktest::Freed()) EXPECT_TRUE(f.cleared);
  }
  // A context without a function means go on.
  SurrenderContext empty{nullptr, nullptr, nullptr};
  EXPECT_EQ(0, CheckSurrender(&empty));
  EXPECT_EQ(0, CMP_ModExp(&x, &y, &m, &r, &empty));
  EXPECT_EQ(0, CheckSurrender(nullptr));
  Counter five;
  five.stopAt = 1;
  EXPECT_EQ(1, CheckSurrender(&five.context));
}

// x1^e1 x2^e2 in one chain (public values) against GMP, on both kernel
// sets: moduli of every kept size, exponents of differing lengths, zero and
// one; it polls as the two exponentiations would, and a stop at any poll is
// CMP_CANCELLED.
TEST(CmpModExp, SimultaneousPublicPowerMatchesGmpAndPollsLikeTwoPowers) {
  using veska::KernelChoice;
  using veska::Limb;
  Random rnd(21);
  for (int words : {1, 2, 7, 16, 17, 32, 48, 64}) {
    Mpz n;
    mpz_urandomb(n, rnd.state, 32 * (unsigned long)words);
    mpz_setbit(n, 32 * (unsigned long)words - 1);
    mpz_setbit(n, 0);
    if (mpz_cmp_ui(n.v, 1) == 0) mpz_set_ui(n, 3);
    Int m;
    FromMpz(&m, n);
    veska::MontModulus known;
    veska::MontModulusSet(&known, &m);
    ASSERT_NE(0, known.m);
    for (int round = 0; round < 8; ++round) {
      Mpz b1, b2, e1, e2, expect, part;
      mpz_urandomm(b1, rnd.state, n);
      mpz_urandomm(b2, rnd.state, n);
      const unsigned long lengths[] = {0, 1, 5, 31, 80, 160, 161, 256, 32 * (unsigned long)words};
      mpz_urandomb(e1, rnd.state, lengths[rnd.Below(9)]);
      mpz_urandomb(e2, rnd.state, lengths[rnd.Below(9)]);
      if (round == 0) mpz_set_ui(e1, 0), mpz_set_ui(e2, 0);
      if (round == 1) mpz_set_ui(e1, 1), mpz_sub_ui(b2, n, 1);
      mpz_powm(expect, b1, e1, n);
      mpz_powm(part, b2, e2, n);
      mpz_mul(expect, expect, part);
      mpz_mod(expect, expect, n);
      Int x1, x2, y1, y2;
      FromMpz(&x1, b1), FromMpz(&x2, b2), FromMpz(&y1, e1), FromMpz(&y2, e2);
      Limb l1[veska::MontModulus::kMaxLimbs], l2[veska::MontModulus::kMaxLimbs];
      veska::ToLimbs(&x1, l1, known.m);
      veska::ToLimbs(&x2, l2, known.m);
      const int polls =
          ExpectedPolls(CMP_BitLengthOfCMPInt(&y1)) + ExpectedPolls(CMP_BitLengthOfCMPInt(&y2));
      for (KernelChoice choice : {KernelChoice::PortableOnly, KernelChoice::Best}) {
        Limb out[veska::MontModulus::kMaxLimbs];
        Counter counter;
        ASSERT_EQ(0,
                  veska::MontPowPublic2(&known, l1, &y1, l2, &y2, out, &counter.context, choice));
        EXPECT_EQ(polls, counter.calls) << words << " words";
        Int r;
        ASSERT_EQ(0, veska::FromLimbs(out, known.m, &r));
        ASSERT_TRUE(Equals(expect, &r))
            << words << " words, portable " << (choice == KernelChoice::PortableOnly);
        ASSERT_EQ(0, veska::MontPowPublic2(&known, l1, &y1, l2, &y2, out, nullptr, choice));
        ASSERT_EQ(0, veska::FromLimbs(out, known.m, &r));
        ASSERT_TRUE(Equals(expect, &r));
      }
      if (round == 2)
        for (int stop = 1; stop <= polls; ++stop) {
          Limb out[veska::MontModulus::kMaxLimbs];
          Counter c;
          c.stopAt = stop;
          EXPECT_EQ(CMP_CANCELLED,
                    veska::MontPowPublic2(&known, l1, &y1, l2, &y2, out, &c.context));
          EXPECT_EQ(stop, c.calls);
        }
    }
  }
}

TEST(CmpModExp, AllocationFailuresLeakNothing) {
  Random rnd(14);
  Mpz n, b, e, expect;
  mpz_urandomb(n, rnd.state, 512);
  mpz_setbit(n, 511);
  mpz_setbit(n, 0);
  mpz_urandomm(b, rnd.state, n);
  mpz_urandomb(e, rnd.state, 512);
  mpz_powm(expect, b, e, n);
  Int m, x, y;
  FromMpz(&m, n);
  FromMpz(&x, b);
  FromMpz(&y, e);
  long failures = vktest::ForEachFailingAllocation([&](long) {
    Int r;
    long live = vktest::LiveBlocks();
    int status = CMP_ModExp(&x, &y, &m, &r, nullptr);
    CMP_Destructor(&r);
    EXPECT_EQ(live - 0, vktest::LiveBlocks());
    if (status == 0) return true;
    EXPECT_EQ(CMP_MEMORY, status);
    return false;
  });
  EXPECT_GT(failures, 0);
  // CRT as well.
  Mpz p, q;
  mpz_set_str(p, "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffd97", 16);  // prime
  mpz_nextprime(p, p);
  mpz_set_str(q, "c000000000000000000000000000000000000000000000000000000000000000", 16);
  mpz_nextprime(q, q);
  Int pi, qi, dp, dq, qinv, in;
  FromMpz(&pi, p);
  FromMpz(&qi, q);
  FromMpz(&dp, e);
  FromMpz(&dq, e);
  FromMpz(&in, b);
  Mpz inv;
  mpz_invert(inv, q, p);
  FromMpz(&qinv, inv);
  failures = vktest::ForEachFailingAllocation([&](long) {
    Int r;
    long live = vktest::LiveBlocks();
    int status = CMP_ModExpCRT(&in, &pi, &qi, &dp, &dq, &qinv, &r, nullptr);
    CMP_Destructor(&r);
    EXPECT_EQ(live, vktest::LiveBlocks());
    if (status == 0) return true;
    EXPECT_EQ(CMP_MEMORY, status);
    return false;
  });
  EXPECT_GT(failures, 5);
}

TEST(CmpModExp, CrtMatchesPlainExponentiation) {
  Random rnd(15);
  for (int round = 0; round < 12 / (kScale > 1 ? 2 : 1); ++round) {
    unsigned long bits = 64 + 32 * rnd.Below(30);
    Mpz p, q, n, d, pm1, qm1, dp, dq, qinv, x, expect;
    mpz_urandomb(p, rnd.state, bits);
    mpz_setbit(p, bits - 1);
    mpz_nextprime(p, p);
    // q below p, and now and then well above it (more limbs than p, or more
    // than twice as many).
    unsigned long qBits = round % 3 == 2 ? bits + 70 : round % 4 == 3 ? 2 * bits + 100 : bits - 3;
    mpz_urandomb(q, rnd.state, qBits);
    mpz_setbit(q, qBits - 1);
    mpz_nextprime(q, q);
    mpz_mul(n, p, q);
    mpz_urandomm(d, rnd.state, n);
    mpz_urandomm(x, rnd.state, n);
    mpz_sub_ui(pm1, p, 1);
    mpz_sub_ui(qm1, q, 1);
    mpz_mod(dp, d, pm1);
    mpz_mod(dq, d, qm1);
    mpz_invert(qinv, q, p);
    // Every other key keeps qInv unreduced, with more limbs than p.
    if (round % 2 == 1) mpz_addmul_ui(qinv, p, 0x123456789ul);
    mpz_powm(expect, x, d, n);
    Int P, Q, DP, DQ, QI, X, R;
    FromMpz(&P, p);
    FromMpz(&Q, q);
    FromMpz(&DP, dp);
    FromMpz(&DQ, dq);
    FromMpz(&QI, qinv);
    FromMpz(&X, x);
    Counter counter;
    ASSERT_EQ(0, CMP_ModExpCRT(&X, &P, &Q, &DP, &DQ, &QI, &R, &counter.context));
    ASSERT_TRUE(Equals(expect, &R));
    ASSERT_EQ(0, veska::ModExpCRTWith(&X, &P, &Q, &DP, &DQ, &QI, &R, nullptr,
                                      veska::KernelChoice::PortableOnly));
    ASSERT_TRUE(Equals(expect, &R));
    veska::MontModulus knownP, knownQ;
    veska::MontModulusSet(&knownP, &P);
    veska::MontModulusSet(&knownQ, &Q);
    for (veska::KernelChoice choice :
         {veska::KernelChoice::PortableOnly, veska::KernelChoice::Best}) {
      ASSERT_EQ(0, veska::ModExpCRTWith(&X, &P, &Q, &DP, &DQ, &QI, &R, nullptr, choice, &knownP,
                                        &knownQ));
      ASSERT_TRUE(Equals(expect, &R)) << bits;
    }
    // Start, each exponentiation's polls, before the recombination.
    int expected = 2 + ExpectedPolls(CMP_BitLengthOfCMPInt(&DP.v)) +
                   ExpectedPolls(CMP_BitLengthOfCMPInt(&DQ.v));
    EXPECT_EQ(expected, counter.calls);
    Counter last;
    last.stopAt = expected;
    EXPECT_EQ(CMP_CANCELLED, CMP_ModExpCRT(&X, &P, &Q, &DP, &DQ, &QI, &R, &last.context));
  }
}

// The CRT halves on every kernel set: both at once on the radix-2^52 IFMA
// kernel (Best, where the processor has it), one after the other on the
// 64-bit kernels, and the portable ones. Halves of 512 and 1024 bits (the
// sizes that kernel takes) and their edges: moduli with the top bit set or
// all ones below it, halves of different lengths and of different
// exponent spans, exponents 0 and 1, bases 0, 1 and p - 1. Every set gives
// GMP's answer with the same polls, allocations and freed blocks, and the
// same T_ calls in the same order (the application's routines see them).
TEST(CmpModExp, CrtHalvesOnEveryKernelSet) {
  using veska::KernelChoice;
  Random rnd(19);
  for (unsigned long bits : {512ul, 1024ul}) {
    for (int shape = 0; shape < 6; ++shape) {
      Mpz p, q, n, pm1, qm1, dp, dq, qinv, x, m1, m2, h, expect;
      // Shapes: random top-bit halves; p just below 2^bits; q shorter by
      // 50 bits (one limb count still); random again with special x and
      // exponents.
      mpz_urandomb(p, rnd.state, bits);
      mpz_setbit(p, bits - 1);
      if (shape == 1) mpz_ui_pow_ui(p, 2, bits), mpz_sub_ui(p, p, 1000);
      mpz_nextprime(p, p);
      const unsigned long qBits = shape == 2 ? bits - 50 : bits;
      mpz_urandomb(q, rnd.state, qBits);
      mpz_setbit(q, qBits - 1);
      mpz_nextprime(q, q);
      mpz_mul(n, p, q);
      mpz_sub_ui(pm1, p, 1);
      mpz_sub_ui(qm1, q, 1);
      mpz_urandomm(dp, rnd.state, pm1);
      mpz_urandomm(dq, rnd.state, qm1);
      mpz_urandomm(x, rnd.state, n);
      if (shape == 3) mpz_set_ui(dp, 0), mpz_set_ui(dq, 1), mpz_set_ui(x, 0);
      if (shape == 4) mpz_set_ui(dp, 1), mpz_sub_ui(x, n, 1);  // x = -1 mod p and mod q
      if (shape == 5) mpz_set_ui(dq, 0x12345), mpz_set(x, p);  // spans differ; x = 0 mod p
      mpz_invert(qinv, q, p);
      mpz_powm(m1, x, dp, p);
      mpz_powm(m2, x, dq, q);
      mpz_sub(h, m1, m2);
      mpz_mul(h, h, qinv);
      mpz_mod(h, h, p);
      mpz_mul(expect, h, q);
      mpz_add(expect, expect, m2);
      Int P, Q, DP, DQ, QI, X;
      FromMpz(&P, p), FromMpz(&Q, q), FromMpz(&DP, dp), FromMpz(&DQ, dq), FromMpz(&QI, qinv);
      FromMpz(&X, x);
      veska::MontModulus knownP, knownQ;
      veska::MontModulusSet(&knownP, &P);
      veska::MontModulusSet(&knownQ, &Q);
      int polls = -1;
      long allocations = -1;
      std::vector<std::size_t> freed;
      vktest::CallLog calls;
      for (KernelChoice choice :
           {KernelChoice::Best, KernelChoice::Limb64, KernelChoice::PortableOnly}) {
        Int R;
        Counter counter;
        vktest::ResetCounts();
        vktest::LogCalls(true);
        ASSERT_EQ(0, veska::ModExpCRTWith(&X, &P, &Q, &DP, &DQ, &QI, &R, &counter.context, choice,
                                          &knownP, &knownQ));
        vktest::LogCalls(false);
        if (calls.empty()) calls = vktest::LoggedCalls();
        EXPECT_EQ(calls, vktest::LoggedCalls())
            << bits << " bits, shape " << shape << ", choice " << (int)choice;
        ASSERT_TRUE(Equals(expect, &R))
            << bits << " bits, shape " << shape << ", choice " << (int)choice;
        std::vector<std::size_t> sizes;
        for (auto &f : vktest::Freed()) sizes.push_back(f.size);
        if (polls < 0) polls = counter.calls, allocations = vktest::Allocations(), freed = sizes;
        EXPECT_EQ(polls, counter.calls);
        EXPECT_EQ(allocations, vktest::Allocations());
        EXPECT_EQ(freed, sizes);
      }
      // A stop at every poll: cancelled there, on every set alike.
      if (shape == 5 && bits == 512)
        for (int stop = 1; stop <= polls; ++stop)
          for (KernelChoice choice : {KernelChoice::Best, KernelChoice::Limb64}) {
            Int R;
            Counter c;
            c.stopAt = stop;
            vktest::ResetCounts();
            ASSERT_EQ(CMP_CANCELLED, veska::ModExpCRTWith(&X, &P, &Q, &DP, &DQ, &QI, &R, &c.context,
                                                          choice, &knownP, &knownQ));
            EXPECT_EQ(stop, c.calls);
            if (choice == KernelChoice::Best)
              allocations = vktest::Allocations();
            else
              EXPECT_EQ(allocations, vktest::Allocations()) << "stop " << stop;
          }
    }
  }
}

TEST(CmpModExp, PowerTable) {
  Int n({0xfffffffbu, 0x7fffffffu}), base({12345}), big({0, 0x80000000u});
  CMPWord c;
  ASSERT_EQ(0, CMP_ComputeMontCoeff(&n, &c));
  int *flags = nullptr;
  CMPInt *table = nullptr;
  Counter counter;
  ASSERT_EQ(0, CMP_InitExponentTable(4, &n, c, &base, &flags, &table, &counter.context));
  EXPECT_EQ(1, counter.calls);
  // A fresh table holds 0, 1, 2, 4 and 8.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(i == 0 || i == 1 || i == 2 || i == 4 || i == 8, flags[i] != 0) << i;
  EXPECT_EQ(CMP_BAD_ARGUMENT, CMP_InitExponentTable(4, &n, c, &base, &flags, &table, nullptr));
  Mpz nz, bz, rz, expect, r;
  ToMpz(nz, &n.v);
  ToMpz(bz, &base.v);
  mpz_ui_pow_ui(r, 2, 64);
  for (int b : {15, 7, 13, 11, 3, 6, 9, 14, 5, 10, 12}) {
    ASSERT_EQ(0, CMP_GenerateNewExponent(&n, c, b, flags, table));
    mpz_powm_ui(expect, bz, (unsigned long)b, nz);
    mpz_mul(expect, expect, r);
    mpz_mod(expect, expect, nz);
    EXPECT_TRUE(Equals(expect, &table[b])) << b;
  }
  CMP_DestructExponentTable(4, &flags, &table);
  EXPECT_EQ(nullptr, flags);
  EXPECT_EQ(nullptr, table);
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_InitExponentTable(2, &n, c, &big, &flags, &table, nullptr));
  CMP_DestructExponentTable(2, &flags, &table);

  EXPECT_EQ(1, CMP_ComputeLogOfTableSize(1));
  EXPECT_EQ(1, CMP_ComputeLogOfTableSize(3));
  EXPECT_EQ(2, CMP_ComputeLogOfTableSize(4));
  EXPECT_EQ(2, CMP_ComputeLogOfTableSize(15));
  EXPECT_EQ(3, CMP_ComputeLogOfTableSize(16));
  EXPECT_EQ(3, CMP_ComputeLogOfTableSize(63));
  EXPECT_EQ(4, CMP_ComputeLogOfTableSize(64));
  Int x({0x89abcdefu, 0x01234567u});
  EXPECT_EQ(0xeu, CMP_GetBitsFromCMPInt(&x, 30, 4));  // straddles two words
  EXPECT_EQ(0xfu, CMP_GetBitsFromWord(0x89abcdefu, 0, 4));
  EXPECT_EQ(0x80000000u, CMP_GetMSBitFromWord(0x89abcdefu));
  EXPECT_EQ(0u, CMP_GetMSBitFromWord(0));
}

TEST(CmpModExp, ModularOperationsTable) {
  A_ModularOperations ops;
  A_SetModularOperations(&ops, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(&CMP_ModExp, ops.ModExp);
  EXPECT_EQ(&CMP_ModExpCRT, ops.ModExpCRT);
  EXPECT_EQ(&CMP_ModInvert, ops.ModInvert);
  EXPECT_EQ(&CMP_ModularReduce, ops.ModReduce);
  EXPECT_EQ(&CMP_ComputeGCD, ops.ComputeGCD);
  EXPECT_EQ(&CMP_ModMultiply, ops.ModMultiply);
  EXPECT_EQ(&CMP_ModExpSecret, ops.ModExpSecret);
  A_SetModularOperations(&ops, nullptr, nullptr, nullptr, nullptr, &CMP_ComputeGCD, &CMP_ModAdd);
  EXPECT_EQ(&CMP_ModAdd, ops.ModMultiply);
}

TEST(CmpJacobi, Examples) {
  struct {
    CMPWord a, n;
    int symbol;
  } cases[] = {{2, 7, 1}, {3, 7, -1}, {0, 7, 0},       {0, 1, 1},
               {6, 9, 0}, {5, 21, 1}, {1001, 9907, -1}};
  for (auto &c : cases) {
    Int a({c.a}), n({c.n});
    int symbol = 9;
    ASSERT_EQ(0, CMP_EvaluateJacobiSymbol(&symbol, &a, &n, nullptr));
    EXPECT_EQ(c.symbol, symbol) << c.a << "/" << c.n;
  }
}

// Passes of the binary method for (a/n), counted as the routine counts them.
int JacobiPasses(mpz_srcptr a0, mpz_srcptr n0) {
  Mpz a, n, t;
  mpz_set(a, a0);
  mpz_set(n, n0);
  for (int passes = 1;; ++passes) {
    if (mpz_sgn(a.v) == 0) return passes;
    mpz_fdiv_q_2exp(a, a, mpz_scan1(a, 0));
    mpz_mod(t, n, a);
    mpz_set(n, a);
    mpz_set(a, t);
  }
}

TEST(CmpJacobi, PollsEvery32Passes) {
  // Consecutive Fibonacci numbers make many passes.
  Mpz a, n;
  for (unsigned long k : {20ul, 60ul, 100ul, 300ul}) {
    mpz_fib2_ui(n, a, k);
    if (mpz_even_p(n.v)) mpz_swap(a, n), mpz_fib_ui(n, k + 1);
    if (mpz_even_p(n.v)) continue;
    Int x, m;
    FromMpz(&x, a);
    FromMpz(&m, n);
    Counter counter;
    int symbol = 0;
    ASSERT_EQ(0, CMP_EvaluateJacobiSymbol(&symbol, &x, &m, &counter.context));
    EXPECT_EQ(mpz_jacobi(a, n), symbol);
    int passes = JacobiPasses(a, n);
    EXPECT_EQ(passes / 32, counter.calls) << k;
    if (passes >= 32) {
      Counter stop;
      stop.stopAt = 1;
      EXPECT_EQ(CMP_CANCELLED, CMP_EvaluateJacobiSymbol(&symbol, &x, &m, &stop.context));
    }
  }
}

TEST(CmpLucas, KnownPrimesAndComposites) {
  Int m127;
  Mpz z;
  mpz_ui_pow_ui(z, 2, 127);
  mpz_sub_ui(z, z, 1);
  FromMpz(&m127, z);
  int result = -1;
  ASSERT_EQ(0, CMP_LucasLehmerTest(&m127, &result, nullptr));
  EXPECT_EQ(1, result);
  for (CMPWord p : {3u, 5u, 7u, 11u, 13u, 65537u, 4294967291u}) {
    Int n({p});
    ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &result, nullptr));
    EXPECT_EQ(1, result) << p;
  }
  // 323 = 17 * 19 passes this test (a Lucas pseudoprime for Selfridge's D);
  // the strong form, as GMP's probable-prime test uses, rejects it.
  for (CMPWord c : {1u, 15u, 21u, 25u, 27u, 91u, 1001u}) {
    Int n({c});
    ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &result, nullptr));
    EXPECT_EQ(0, result) << c;
  }
  // n + 1 carries out of every word: 2^32 - 1 and 2^64 - 1 (both composite).
  for (int words : {1, 2}) {
    Int n;
    n.Set(std::vector<CMPWord>(words, 0xFFFFFFFFu));
    ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &result, nullptr));
    EXPECT_EQ(0, result) << words;
  }
  Int n323({323});
  ASSERT_EQ(0, CMP_LucasLehmerTest(&n323, &result, nullptr));
  EXPECT_EQ(1, result);
  Mpz z323;
  mpz_set_ui(z323, 323);
  EXPECT_EQ(0, mpz_probab_prime_p(z323, 25));
}

TEST(CmpLucas, SelfridgeParameter) {
  struct {
    CMPWord n;
    int d;
    CMPWord dModN;
  } cases[] = {{7, 5, 5}, {5, -7, 3}, {3, 5, 2}, {11, 13, 2}, {19, -7, 12}};
  for (auto &c : cases) {
    Int n({c.n}), dm;
    int d = 0;
    ASSERT_EQ(0, CMP_FindDParam(&n, &d, &dm, nullptr));
    EXPECT_EQ(c.d, d) << c.n;
    EXPECT_EQ(std::vector<CMPWord>{c.dModN}, dm.Words()) << c.n;
  }
  // Perfect squares have no such D: the search ends at once, and the test says composite.
  Mpz p, sq;
  mpz_set_str(p, "ffffffffffffffffffffffffffffff61", 16);
  mpz_nextprime(p, p);
  mpz_mul(sq, p, p);
  for (const char *hex : {"9", "31", "e1"}) {
    Mpz v(hex);
    Int n, dm;
    FromMpz(&n, v);
    int d = 1, result = 1;
    ASSERT_EQ(0, CMP_FindDParam(&n, &d, &dm, nullptr));
    EXPECT_EQ(0, d);
    ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &result, nullptr));
    EXPECT_EQ(0, result);
  }
  Int n;
  FromMpz(&n, sq);
  int result = 1;
  ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &result, nullptr));
  EXPECT_EQ(0, result);
}

TEST(CmpLucas, AgreesWithGmpOnRandomOddNumbers) {
  Random rnd(16);
  int primes = 0;
  const int rounds = 200 / kScale;
  for (int round = 0; round < rounds; ++round) {
    Mpz n;
    // Every size the kernels have (1 to 16 limbs and the 2048-bit primes'
    // 16), some at the fixed sizes exactly.
    mpz_urandomb(n, rnd.state, round % 4 == 0 ? 64 * (4 + 4 * rnd.Below(4)) : 32 + rnd.Below(1024));
    mpz_setbit(n, 0);
    if (round % 3 == 0) mpz_nextprime(n, n);
    Int x;
    FromMpz(&x, n);
    int gmp = mpz_probab_prime_p(n, 25) != 0 ? 1 : 0;
    primes += gmp;
    for (veska::KernelChoice choice :
         {veska::KernelChoice::Best, veska::KernelChoice::PortableOnly}) {
      // The secret D's scan is the same on every kernel set.
      for (bool secret : {false, true}) {
        if (secret && choice != veska::KernelChoice::Best) continue;
        int result = -1;
        ASSERT_EQ(0, veska::LucasTestWith(&x, &result, nullptr, choice, secret));
        EXPECT_EQ(gmp, result) << (secret ? "secret" : "public");
      }
    }
  }
  EXPECT_GT(primes * 4, rounds);  // a third are primes by construction
}

// A secret n takes D from its list by masks: n = 1 mod every odd prime up
// to a bound makes (D / n) = (n / |D|) = 1 for every |D| built of them, so
// the first D of symbol -1 comes late (|D| 71 at the earliest, or 131, the
// list's last entry), or past the list's end, where the public search goes
// on. Primes and composites of each kind, against the public path and GMP.
TEST(CmpLucas, SecretDLateInTheList) {
  struct Case {
    unsigned long bound;  // n = 1 mod every odd prime up to bound
    unsigned long qnr;    // and a non-residue modulo this prime (0: none)
  } cases[] = {{3, 0}, {67, 0}, {127, 131}, {131, 0}};
  Random rnd(29);
  for (const Case &c : cases) {
    Mpz M(1ul), n, q;
    for (unsigned long p = 3; p <= c.bound; p += 2)
      if (mpz_probab_prime_p(Mpz(p), 25)) mpz_mul_ui(M, M, p);
    mpz_mul_2exp(M, M, 1);  // n odd
    for (bool wantPrime : {true, false}) {
      for (;;) {
        mpz_urandomb(q, rnd.state, 300 - mpz_sizeinbase(M, 2));
        mpz_mul(n, M, q);
        mpz_add_ui(n, n, 1);
        if (c.qnr != 0 && mpz_kronecker_ui(n, c.qnr) != -1) continue;
        if ((mpz_probab_prime_p(n, 25) != 0) == wantPrime) break;
      }
      Int x;
      FromMpz(&x, n);
      for (bool secret : {false, true}) {
        int result = -1;
        ASSERT_EQ(0, veska::LucasTestWith(&x, &result, nullptr, veska::KernelChoice::Best, secret));
        EXPECT_EQ(wantPrime ? 1 : 0, result) << c.bound << (secret ? " secret" : " public");
      }
    }
  }
  // Squares have no D at all; small n take the public search.
  Mpz p, sq;
  mpz_set_str(p, "ffffffffffffffffffffffffffffff61", 16);
  mpz_nextprime(p, p);
  mpz_mul(sq, p, p);
  for (const Mpz &v : {Mpz(sq), Mpz(225ul), Mpz(5ul), Mpz(251ul), Mpz(257ul), Mpz(323ul)}) {
    Int x;
    FromMpz(&x, v);
    int want = -1, result = -1;
    ASSERT_EQ(0, veska::LucasTestWith(&x, &want, nullptr, veska::KernelChoice::Best, false));
    ASSERT_EQ(0, veska::LucasTestWith(&x, &result, nullptr, veska::KernelChoice::Best, true));
    EXPECT_EQ(want, result);
  }
}

// One secret Miller-Rabin round against the definition (GMP's powers),
// for n - 1 = 2^s t with s at the ends of the bit-at-a-time tail (1, 31,
// 32) and past it (33, 70), primes and composites, with bases whose chain
// meets -1 first (n - 1), last (a non-residue: at 2^(s - 1) t), not at all
// (1, then a^t = 1), and at random; it polls as CMP_ModExp(a, t, n) does.
TEST(CmpMillerRabin, SecretRoundMatchesTheDefinition) {
  Random rnd(31);
  auto model = [](mpz_srcptr n, mpz_srcptr a) {
    Mpz t, y, nm1;
    mpz_sub_ui(nm1, n, 1);
    unsigned long s = mpz_scan1(nm1, 0);
    mpz_tdiv_q_2exp(t, nm1, s);
    mpz_powm(y, a, t, n);
    if (mpz_cmp_ui(y, 1) == 0) return 1;
    for (unsigned long j = 0; j < s; ++j) {
      if (mpz_cmp(y, nm1) == 0) return 1;
      mpz_powm_ui(y, y, 2, n);
    }
    return 0;
  };
  std::vector<Mpz> ns;
  for (unsigned long s : {1ul, 2ul, 31ul, 32ul, 33ul, 70ul}) {
    for (int prime : {1, 0}) {
      Mpz n, t;
      do {
        // n = 2^s t + 1 with t odd: exactly s trailing zeros in n - 1.
        mpz_urandomb(t, rnd.state, 250);
        mpz_setbit(t, 0);
        mpz_mul_2exp(n, t, s);
        mpz_add_ui(n, n, 1);
      } while ((mpz_probab_prime_p(n, 25) != 0) != (prime == 1));
      ns.emplace_back(n);
    }
  }
  // Small and one-word n: 3, 2^16 + 1, and 2^32 + 1 = 641 x 6700417.
  ns.emplace_back(Mpz(3ul));
  ns.emplace_back(Mpz(65537ul));
  Mpz f5(1ul);
  mpz_mul_2exp(f5, f5, 32);
  mpz_add_ui(f5, f5, 1);
  ns.emplace_back(f5);
  for (const Mpz &n : ns) {
    Mpz nm1, t, qnr(2ul);
    mpz_sub_ui(nm1, n, 1);
    mpz_tdiv_q_2exp(t, nm1, mpz_scan1(nm1, 0));
    while (mpz_cmp(qnr, n) < 0 && mpz_jacobi(qnr, n) != -1) mpz_add_ui(qnr, qnr, 1);
    std::vector<Mpz> bases;
    bases.emplace_back(nm1);
    bases.emplace_back(Mpz(1ul));
    if (mpz_cmp(qnr, n) < 0) bases.emplace_back(qnr);
    for (int i = 0; i < 3; ++i) {
      Mpz a;
      mpz_urandomm(a, rnd.state, n);
      bases.emplace_back(a);
    }
    Int x, ti;
    FromMpz(&x, n);
    FromMpz(&ti, t);
    for (const Mpz &a : bases) {
      Int b, r;
      FromMpz(&b, a);
      Counter polls, expPolls;
      int passed = -1;
      ASSERT_EQ(0, veska::MillerRabinSecret(&b, &x, &passed, &polls.context));
      EXPECT_EQ(model(n, a), passed) << mpz_sizeinbase(n, 2) << " bits, s " << mpz_scan1(nm1, 0);
      ASSERT_EQ(0, CMP_ModExp(&b, &ti, &x, &r, &expPolls.context));
      EXPECT_EQ(expPolls.calls, polls.calls);
      ASSERT_EQ(
          0, veska::MillerRabinSecret(&b, &x, &passed, nullptr, veska::KernelChoice::PortableOnly));
      EXPECT_EQ(model(n, a), passed);
    }
  }
  // Cancelled at each poll in turn; codes of bad operands.
  Int x, b;
  FromMpz(&x, ns[0]);
  FromMpz(&b, Mpz(2ul));
  Counter all;
  int passed = -1;
  ASSERT_EQ(0, veska::MillerRabinSecret(&b, &x, &passed, &all.context));
  for (int stop = 1; stop <= all.calls; ++stop) {
    Counter c;
    c.stopAt = stop;
    long live = vktest::LiveBlocks();
    EXPECT_EQ(CMP_CANCELLED, veska::MillerRabinSecret(&b, &x, &passed, &c.context));
    EXPECT_EQ(stop, c.calls);
    EXPECT_EQ(live, vktest::LiveBlocks());
  }
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, veska::MillerRabinSecret(&x, &x, &passed, nullptr));
  Int even({10}), one({1});
  EXPECT_EQ(CMP_BAD_MODULUS, veska::MillerRabinSecret(&one, &even, &passed, nullptr));
  EXPECT_EQ(CMP_BAD_MODULUS, veska::MillerRabinSecret(&one, &one, &passed, nullptr));
}

}  // namespace

#include "cmp/cmp_mont64.h"

using namespace veska;

namespace {

// Both kernel sets (portable and, where the processor has them, MULX/ADX) on
// the same vectors, against GMP: r = a b / R mod n with R = 2^(64m).
TEST(CmpKernels, PortableAndAcceleratedAgree) {
  Random rnd(17);
  for (int m : {1, 3, 4, 8, 12, 16, 24, 32, 48, 64}) {
    for (int round = 0; round < 20 / kScale + 1; ++round) {
      Mpz n, a, b, r, rinv, expect;
      mpz_urandomb(n, rnd.state, 64 * (unsigned long)m);
      if (round % 2 == 0) {  // all ones: the largest intermediates
        mpz_ui_pow_ui(n, 2, 64 * (unsigned long)m);
        mpz_sub_ui(n, n, 1);
      }
      mpz_setbit(n, 64 * (unsigned long)m - 1);
      mpz_setbit(n, 0);
      mpz_urandomm(a, rnd.state, n);
      mpz_urandomm(b, rnd.state, n);
      if (round % 4 == 1 || round % 8 == 4) mpz_sub_ui(a, n, 1), mpz_sub_ui(b, n, 1);
      // Carries across the halves the 8-limb blocks split: a low half of
      // all ones, and a modulus with only its ends set.
      if (round % 4 == 3 && m > 1) {
        mpz_ui_pow_ui(a, 2, 32 * (unsigned long)m);
        mpz_sub_ui(a, a, 1);
      }
      if (round == 3) {
        mpz_ui_pow_ui(n, 2, 64 * (unsigned long)m - 1);
        mpz_add_ui(n, n, 1);
        mpz_urandomm(b, rnd.state, n);
        if (m == 1) mpz_set_ui(a, 1);
      }
      mpz_ui_pow_ui(r, 2, 64 * (unsigned long)m);
      mpz_invert(rinv, r, n);
      std::vector<cmpm::Limb> nl(m), al(m), bl(m), out(m), scratch(2 * m + 2);
      mpz_export(nl.data(), nullptr, -1, 8, 0, 0, n);
      mpz_export(al.data(), nullptr, -1, 8, 0, 0, a);
      mpz_export(bl.data(), nullptr, -1, 8, 0, 0, b);
      cmpm::Limb n0 = cmpm::NegInverse(nl[0]);
      EXPECT_EQ(0u, (cmpm::Limb)(n0 * nl[0] + 1));
      for (bool portable : {true, false}) {
        cmpm::Kernels k = cmpm::SelectKernels(m, portable);
        Mpz got;
        k.mul(out.data(), al.data(), bl.data(), nl.data(), n0, m, scratch.data());
        mpz_import(got, (size_t)m, -1, 8, 0, 0, out.data());
        mpz_mul(expect, a, b);
        mpz_mul(expect, expect, rinv);
        mpz_mod(expect, expect, n);
        ASSERT_EQ(0, mpz_cmp(expect, got)) << m << (portable ? " portable" : " selected");
        k.sqr(out.data(), al.data(), nl.data(), n0, m, scratch.data());
        mpz_import(got, (size_t)m, -1, 8, 0, 0, out.data());
        mpz_mul(expect, a, a);
        mpz_mul(expect, expect, rinv);
        mpz_mod(expect, expect, n);
        ASSERT_EQ(0, mpz_cmp(expect, got)) << m << (portable ? " portable" : " selected");
        // In place, as the exponentiation calls them.
        std::vector<cmpm::Limb> acc = al;
        k.mul(acc.data(), acc.data(), bl.data(), nl.data(), n0, m, scratch.data());
        mpz_import(got, (size_t)m, -1, 8, 0, 0, acc.data());
        mpz_mul(expect, a, b);
        mpz_mul(expect, expect, rinv);
        mpz_mod(expect, expect, n);
        ASSERT_EQ(0, mpz_cmp(expect, got));
        acc = al;
        k.sqr(acc.data(), acc.data(), nl.data(), n0, m, scratch.data());
        mpz_import(got, (size_t)m, -1, 8, 0, 0, acc.data());
        mpz_mul(expect, a, a);
        mpz_mul(expect, expect, rinv);
        mpz_mod(expect, expect, n);
        ASSERT_EQ(0, mpz_cmp(expect, got));
      }
    }
  }
}

// The 16-limb square reduces in two blocks of eight rows; its top bit
// arises at one of three steps. A search found a square whose sum first
// reaches 2^2048 as the second block's u's go in (n = 2^1024 - c, a = n - d).
TEST(CmpKernels, SquareCarryBetweenReductionBlocks) {
  Mpz n, a, r, rinv, expect, got;
  mpz_ui_pow_ui(n, 2, 1024);
  mpz_sub(n, n, Mpz("eaed8299c7930f2b"));
  mpz_sub(a, n,
          Mpz("677a3d79091e8343a609be1e48cd9495ba3c3d33e8cbfc1aaa1a526d29865ec2455310d5ad97"
              "fdfc25e6b83174de2ceff8ef9b606b1495049c5aaec0d5dd2fb9"));
  mpz_ui_pow_ui(r, 2, 1024);
  mpz_invert(rinv, r, n);
  mpz_mul(expect, a, a);
  mpz_mul(expect, expect, rinv);
  mpz_mod(expect, expect, n);
  std::vector<cmpm::Limb> nl(16), al(16), out(16), scratch(34);
  mpz_export(nl.data(), nullptr, -1, 8, 0, 0, n);
  mpz_export(al.data(), nullptr, -1, 8, 0, 0, a);
  for (bool portable : {true, false}) {
    cmpm::SelectKernels(16, portable)
        .sqr(out.data(), al.data(), nl.data(), cmpm::NegInverse(nl[0]), 16, scratch.data());
    mpz_import(got, 16, -1, 8, 0, 0, out.data());
    EXPECT_EQ(0, mpz_cmp(expect, got)) << (portable ? "portable" : "selected");
  }
}

}  // namespace
