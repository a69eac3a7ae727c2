// Prime search, primality tests and strong primes, with GMP as the oracle:
// the search is deterministic given its random octets, so its result must be
// the first candidate of the window (or lattice) that GMP calls prime and
// that meets the gcd condition; a secret prime's search and tests give the
// same results and polls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "bignum.h"
#include "engines/primes.h"
#include "engines/status.h"
#include "support/t_counting.h"

using namespace veska;

using namespace engtest;

namespace {

#ifdef VESKA_SANITIZE_BUILD
constexpr int kRuns = 4;
#else
constexpr int kRuns = 16;
#endif

bool HasSmallFactor(mpz_srcptr c) {
  for (unsigned long p = 3; p < kSmallPrimeBound; p += 2)
    if (mpz_divisible_ui_p(c, p) && mpz_cmp_ui(c, p) != 0) return true;
  return false;
}

// The first surviving candidate of the window as the search defines it.
bool ModelPrimeFind(int subtractOne, int secondBit, mpz_srcptr start0, unsigned bits, mpz_srcptr e,
                    Mpz *out) {
  Mpz P(start0);
  if (secondBit) mpz_setbit(P, bits - 2);
  mpz_setbit(P, bits - 1);
  mpz_fdiv_r_2exp(P, P, bits);
  mpz_setbit(P, 0);
  for (unsigned k = 0; k < kPrimeWindow; ++k) {
    Mpz c, t, g;
    mpz_add_ui(c, P, 2 * k);
    if (HasSmallFactor(c)) continue;
    mpz_set(t, c);
    if (subtractOne) mpz_sub_ui(t, t, 1);
    mpz_gcd(g, e, t);
    if (mpz_cmp_ui(g, 1) != 0) continue;
    if (mpz_probab_prime_p(c, 30) > 0) {
      *out = c;
      return true;
    }
  }
  return false;
}

// The byte-vector form read by a model: unit i from octets 2i (high), 2i+1.
Mpz ModelByteVector(const Bytes &octets, unsigned bits) {
  unsigned units = (bits + 15) / 16;
  bool halfTop = bits % 16 >= 1 && bits % 16 <= 8;
  Mpz z;
  for (unsigned i = units; i-- > 0;) {
    unsigned long unit = (unsigned long)octets[2 * i] << 8;
    if (!(i == units - 1 && halfTop)) unit |= octets[2 * i + 1];
    mpz_mul_2exp(z, z, 16);
    mpz_add_ui(z, z, unit);
  }
  return z;
}

constexpr PrimeSecrecy kBoth[] = {PrimeSecrecy::kPublic, PrimeSecrecy::kSecret};

// Counts the surrender polls: a secret prime is found with the polls of a
// public one.
struct Polls {
  int count = 0;
  SurrenderContext context{&Polls::Call, this, nullptr};
  static int Call(void *self) {
    ++static_cast<Polls *>(self)->count;
    return 0;
  }
};

}  // namespace

TEST(Primes, SieveBlocksMatchASimpleSieve) {
  std::vector<bool> composite(kSmallPrimeBound, false);
  for (unsigned i = 2; i * i < kSmallPrimeBound; ++i)
    if (!composite[i])
      for (unsigned j = i * i; j < kSmallPrimeBound; j += i) composite[j] = true;
  std::vector<unsigned> want, got;
  for (unsigned n = 3; n < kSmallPrimeBound; n += 2)
    if (!composite[n]) want.push_back(n);
  ForEachSmallPrime([&](unsigned p) {
    got.push_back(p);
    return true;
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.size(), 6453u);
  // The first block alone: the small primes themselves are not flagged.
  unsigned offsets[kSmallPrimeCount];
  unsigned char flags[kPrimeBlockFlags];
  ALG_GeneratePrimeArray(kSmallPrimeCount, 3, 515, offsets, flags);
  for (unsigned i = 0; i < kPrimeBlockFlags; ++i)
    EXPECT_EQ(flags[i] != 0, composite[3 + 2 * i]) << 3 + 2 * i;
}

TEST(Primes, ByteVectorForm) {
  // 24 bits: the first two octets are the low unit (first octet high); the
  // third is placed above them.
  Bytes three = {0x12, 0x34, 0x56};
  Int x;
  ASSERT_EQ(ALG_ByteVectorToCMPInt(three.data(), 24, &x), 0);
  EXPECT_EQ(mpz_get_ui(x.Z()), 0x56001234ul);  // the third octet is the high octet of unit 1
  std::mt19937 rng(7);
  for (unsigned bits = 1; bits <= 200; ++bits) {
    unsigned units = (bits + 15) / 16;
    bool halfTop = bits % 16 >= 1 && bits % 16 <= 8;
    // Exactly the octets the form reads: the sanitizer sees any overread.
    Bytes octets = RandomBytes(rng, 2 * units - (halfTop ? 1 : 0));
    Int v;
    ASSERT_EQ(ALG_ByteVectorToCMPInt(octets.data(), bits, &v), 0);
    EXPECT_EQ(mpz_cmp(v.Z(), ModelByteVector(octets, bits)), 0) << bits;
  }
}

TEST(Primes, PrimeFindIsTheFirstSurvivorOfTheWindow) {
  std::mt19937 rng(2024);
  struct Case {
    unsigned bits;
    int subtractOne, secondBit, byteVector;
    unsigned long e;
  } cases[] = {{64, 0, 0, 0, 3},      {64, 0, 1, 0, 3},   {64, 1, 0, 0, 3},
               {101, 0, 0, 0, 65537}, {101, 0, 0, 0, 1},  {250, 1, 1, 1, 65537},
               {256, 1, 1, 0, 3},     {504, 1, 1, 1, 17}, {512, 1, 1, 0, 65537}};
  for (const Case &c : cases) {
    for (int run = 0; run < kRuns / 4 + 1; ++run) {
      unsigned len = c.byteVector ? 2 * ((c.bits + 15) / 16) : (c.bits + 7) / 8;
      Bytes random = RandomBytes(rng, len);
      Mpz start = c.byteVector ? ModelByteVector(random, c.bits) : MpzFromOctets(random);
      Mpz e(c.e), want;
      bool found = ModelPrimeFind(c.subtractOne, c.secondBit, start, c.bits, e, &want);
      Int ev(e);
      int publicPolls = -1;
      for (PrimeSecrecy secrecy : kBoth) {
        Int prime;
        Polls polls;
        int status = ALG_PrimeFind(c.subtractOne, c.secondBit, c.byteVector, random.data(), c.bits,
                                   &ev, &prime, &polls.context, secrecy);
        if (secrecy == PrimeSecrecy::kPublic) publicPolls = polls.count;
        EXPECT_EQ(polls.count, publicPolls) << c.bits << " bits, run " << run;
        if (!found) {
          EXPECT_EQ(status, ALG_ERR_RETRY);
          continue;
        }
        ASSERT_EQ(status, 0) << c.bits;
        Mpz p = prime.Z();
        EXPECT_EQ(mpz_cmp(p, want), 0) << c.bits << " bits, run " << run;
        EXPECT_EQ(mpz_sizeinbase(p, 2), c.bits);
        if (c.secondBit) {
          EXPECT_TRUE(mpz_tstbit(p, c.bits - 2));
        }
        if (c.subtractOne && c.e == 3) {
          EXPECT_NE(mpz_fdiv_ui(p, 3), 1u);
        }
      }
    }
  }
}

// A start at the top of the range: every candidate past the first has
// b + 1 bits, so the draw fails (8) rather than return a longer prime.
TEST(Primes, TheWindowNeverRunsPastTheBitLength) {
  for (unsigned bits : {16u, 32u, 64u, 65u}) {
    Bytes random((bits + 7) / 8, 0xFF);
    Int e(3ul), prime;
    EXPECT_EQ(ALG_PrimeFind(0, 0, 0, random.data(), bits, &e, &prime, nullptr), ALG_ERR_RETRY)
        << bits;
  }
  // The largest 16-bit prime is 65521: a start on it finds it, a start one
  // odd number above runs out of 16-bit candidates.
  Int one(1ul), prime;
  Bytes at = {0xFF, 0xF1}, above = {0xFF, 0xF3};
  ASSERT_EQ(ALG_PrimeFind(0, 0, 0, at.data(), 16, &one, &prime, nullptr), 0);
  EXPECT_EQ(mpz_cmp_ui(prime.Z(), 65521), 0);
  EXPECT_EQ(ALG_PrimeFind(0, 0, 0, above.data(), 16, &one, &prime, nullptr), ALG_ERR_RETRY);
}

TEST(Primes, CompositesAreRejectedAndPrimesAccepted) {
  // Carmichael numbers, strong pseudoprimes to base 2, small composites.
  const char *composites[] = {"561",
                              "1105",
                              "1729",
                              "2465",
                              "2821",
                              "6601",
                              "8911",
                              "41041",
                              "825265",
                              "321197185",
                              "2047",
                              "3277",
                              "4033",
                              "4681",
                              "323",
                              "253",
                              "9",
                              "25",
                              "3215031751",
                              "3825123056546413051",
                              "318665857834031151167461"};
  for (const char *text : composites) {
    Int n{MpzFromDecimal(text)};
    int flag = -1;
    for (PrimeSecrecy secrecy : kBoth) {
      ASSERT_EQ(ALG_PseudoPrime(&n, &flag, nullptr, secrecy), 0) << text;
      EXPECT_EQ(flag, 0) << text;
      ASSERT_EQ(RabinTest(1, 8, &n, &flag, nullptr, secrecy), 0);
      EXPECT_EQ(flag, 0) << text;
    }
  }
  // A product of two 256-bit primes.
  Mpz a, b, ab;
  mpz_ui_pow_ui(a, 2, 255);
  mpz_nextprime(a, a);
  mpz_ui_pow_ui(b, 3, 160);
  mpz_nextprime(b, b);
  mpz_mul(ab, a, b);
  Int product(ab);
  int flag = -1;
  ASSERT_EQ(ALG_PseudoPrime(&product, &flag, nullptr), 0);
  EXPECT_EQ(flag, 0);
  // Primes: small with and without trial division, and large ones.
  for (PrimeSecrecy secrecy : kBoth) {
    for (unsigned long p : {3ul, 5ul, 7ul, 251ul, 257ul, 65537ul, 4294967291ul}) {
      Int n(p);
      ASSERT_EQ(ALG_PseudoPrime(&n, &flag, nullptr, secrecy), 0);
      EXPECT_EQ(flag, 1) << p;
      ASSERT_EQ(RabinTest(1, 8, &n, &flag, nullptr, secrecy), 0);
      EXPECT_EQ(flag, 1) << p;
    }
    for (mpz_srcptr p : {(mpz_srcptr)a, (mpz_srcptr)b}) {
      Int n(p);
      ASSERT_EQ(ALG_PseudoPrime(&n, &flag, nullptr, secrecy), 0);
      EXPECT_EQ(flag, 1);
    }
  }
  // Trial division ends the test early: 251 prime, 253 = 11 x 23 composite,
  // even numbers and 1 never prime.
  for (auto [value, expected] :
       {std::pair{251ul, 1}, {253ul, 0}, {2ul, 0}, {1ul, 0}, {1000ul, 0}}) {
    Int n(value);
    ASSERT_EQ(RabinTest(1, 8, &n, &flag, nullptr), 0);
    EXPECT_EQ(flag, expected) << value;
  }
  // One round declares the Carmichael number 561 composite for base 2.
  Int n561(561ul), m, two(2ul);
  int s = 0;
  ASSERT_EQ(OddFactor(&n561, &m, &s), 0);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(mpz_get_ui(m.Z()), 35ul);
  ASSERT_EQ(RabinTestStep(s, &two, &m, &n561, &flag, nullptr), 0);
  EXPECT_EQ(flag, 0);
  Int even(1000ul);
  EXPECT_EQ(OddFactor(&even, &m, &s), 259);
}

TEST(Primes, BasesAreDrawnBelowTheCandidate) {
  MD5RandomContext generator;
  A_MD5RandomInit(&generator);
  A_MD5RandomUpdate(&generator, (const unsigned char *)"seed", 4);
  for (unsigned long value : {3ul, 5ul, 97ul, 65537ul}) {
    Int n(value), a;
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(GenUnifMD5Random(&generator, &n, &a), 0);
      unsigned long got = mpz_get_ui(a.Z());
      EXPECT_GE(got, 2u);
      EXPECT_LT(got, value);
    }
  }
  Mpz big;
  mpz_ui_pow_ui(big, 7, 100);
  Int n(big), a;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(GenUnifMD5Random(&generator, &n, &a), 0);
    EXPECT_LT(mpz_cmp(a.Z(), big), 0);
    EXPECT_EQ(a.v.value[a.v.length - 1] != 0 || a.v.length == 1, true) << "normalised";
  }
}

TEST(StrongPrimes, CongruencesOfR) {
  Int p1(7ul), p2(11ul), M, R;
  ASSERT_EQ(ALG_ComputeRForOdd(&M, &p1, &p2, &R), 0);
  EXPECT_EQ(mpz_get_ui(R.Z()), 43ul);
  EXPECT_EQ(mpz_get_ui(M.Z()), 77ul);
  EXPECT_EQ(ALG_ComputeRForOdd(&M, &p1, &p1, &R), CMP_NOT_BELOW_MODULUS);

  Mpz a, b;
  mpz_ui_pow_ui(a, 2, 100);
  mpz_nextprime(a, a);
  mpz_nextprime(b, a);
  for (int order = 0; order < 2; ++order) {
    Int q1(order ? b : a), q2(order ? a : b);
    for (unsigned r8 : {3u, 7u}) {
      ASSERT_EQ(ALG_ComputeRForEven(&M, r8, &q1, &q2, &R), 0);
      Mpz r = R.Z(), m = M.Z(), t;
      EXPECT_LT(mpz_cmp(r, m), 0);
      EXPECT_EQ(mpz_fdiv_ui(r, 8), r8);
      mpz_mod(t, r, q1.Z());
      EXPECT_EQ(mpz_cmp_ui(t, 1), 0);
      mpz_add_ui(t, r, 1);
      EXPECT_TRUE(mpz_divisible_p(t, q2.Z()));
      mpz_mul(t, q1.Z(), q2.Z());
      mpz_mul_ui(t, t, 8);
      EXPECT_EQ(mpz_cmp(t, m), 0);
    }
    ASSERT_EQ(ALG_ComputeRForOdd(&M, &q1, &q2, &R), 0);
    Mpz r = R.Z(), t;
    mpz_mod(t, r, q1.Z());
    EXPECT_EQ(mpz_cmp_ui(t, 1), 0);
    mpz_add_ui(t, r, 1);
    EXPECT_TRUE(mpz_divisible_p(t, q2.Z()));
  }
}

// The roster's flags against the definition, each prime's class of k
// found by GMP's inverse: a step with small factors (some primes divide
// every candidate or none), a start sharing one of them, and counts that
// cross the flags' segments.
TEST(StrongPrimes, RosterFlagsCandidatesWithSmallFactors) {
  Mpz big, step;
  mpz_ui_pow_ui(big, 3, 400);
  mpz_set_ui(step, 2ul * 3 * 5 * 7 * 11 * 65521);  // 65521 is above the bound
  struct Case {
    unsigned long yOffset;  // Y = 3^400 + offset
    bool bigStep;           // d = 2 * 3 * 5 * 7 * 11 * 65521, else d = 2^101 + 2
    unsigned count;
  } cases[] = {{0, true, 500}, {2, true, 4096 + 70}, {1, false, 4096}, {5, false, 64 * 64 + 1}};
  for (const Case &c : cases) {
    Mpz Y, d;
    mpz_add_ui(Y, big, c.yOffset);
    if (c.bigStep) {
      mpz_set(d, step);
    } else {
      mpz_ui_pow_ui(d, 2, 101);
      mpz_add_ui(d, d, 2);
    }
    std::vector<unsigned char> want(c.count, 0);
    ForEachSmallPrime([&](unsigned p) {
      unsigned long r = mpz_fdiv_ui(Y, p), dp = mpz_fdiv_ui(d, p);
      if (dp == 0) {
        if (r == 0) std::fill(want.begin(), want.end(), 1);
        return true;
      }
      Mpz inv, P(p), D(dp);
      mpz_invert(inv, D, P);
      unsigned long first = (p - r) % p * mpz_get_ui(inv) % p;
      for (unsigned long k = first; k < c.count; k += p) want[k] = 1;
      return true;
    });
    Int yi(Y), di(d);
    std::vector<unsigned char> flags(c.count, 7);
    ALG_GeneratePrimeRoster(&yi, &di, c.count, flags.data());
    EXPECT_EQ(flags, want) << c.yOffset << " " << c.count;
  }
}

TEST(StrongPrimes, StartBelowTheSquareRootOfTwoIsRefused) {
  Int e(3ul), R(43ul), M(77ul), result;
  Bytes x(32, 0xFF);
  x[0] = 0x35, x[1] = 0x04, x[2] = 0xF3, x[3] = 0x32;  // B5 04 F3 32 once the top bit is set
  EXPECT_EQ(ALG_ConstructPrime(&e, x.data(), 32, &R, &M, &result, nullptr), ALG_ERR_RETRY);
  EXPECT_EQ(x[0], 0xB5) << "the top bit is set in the caller's buffer";
  // B5 04 F3 33 goes on to the square: with zeros after it X^2 < 2^(16n - 1).
  Bytes low(32, 0);
  low[0] = 0x35, low[1] = 0x04, low[2] = 0xF3, low[3] = 0x33;
  EXPECT_EQ(ALG_ConstructPrime(&e, low.data(), 32, &R, &M, &result, nullptr), ALG_ERR_RETRY);
  Bytes high(32, 0xFF);
  high[0] = 0x35, high[1] = 0x04, high[2] = 0xF3, high[3] = 0x33;
  ASSERT_EQ(ALG_ConstructPrime(&e, high.data(), 32, &R, &M, &result, nullptr), 0);
  EXPECT_GT(mpz_probab_prime_p(result.Z(), 30), 0);
  EXPECT_EQ(mpz_fdiv_ui(result.Z(), 77), 43u);
  EXPECT_EQ(ALG_CreateFIPS_XValue(x.data(), 32), ALG_ERR_RETRY);
  EXPECT_EQ(ALG_CreateFIPS_XValue(high.data(), 32), 0);
}

// The word inverse stays offered with no caller: GMP's inverse, 0 where none
// exists, an argument above the modulus reduced first.
TEST(StrongPrimes, WordInverseMatchesGmp) {
  const std::pair<CMPWord, CMPWord> cases[] = {{3, 7},
                                               {10, 7},
                                               {1, 2},
                                               {0, 7},
                                               {6, 9},
                                               {7, 7},
                                               {2, 0xFFFFFFFF},
                                               {0xFFFFFFFE, 0xFFFFFFFF},
                                               {0xFFFFFFFF, 0xFFFFFFFB},
                                               {65537, 4294967291u},
                                               {12345, 64514}};
  for (auto [a, m] : cases) {
    mpz_t inv, za, zm;
    mpz_inits(inv, za, zm, nullptr);
    mpz_set_ui(za, a), mpz_set_ui(zm, m);
    CMPWord want = mpz_invert(inv, za, zm) ? (CMPWord)mpz_get_ui(inv) : 0;
    EXPECT_EQ(ALG_ComputeInverse(a, m), want) << a << " mod " << m;
    mpz_clears(inv, za, zm, nullptr);
  }
  EXPECT_EQ(ALG_ComputeInverse(5, 0), 0u);
}

TEST(StrongPrimes, TheFirstPrimeOfTheLatticeWithX931Structure) {
  std::mt19937 rng(99);
  const unsigned byteLen = 32, auxLen = 13;
  int made = 0;
  for (int run = 0; run < kRuns && made < kRuns / 2 + 2; ++run) {
    for (unsigned long eValue : {65537ul, 2ul}) {
      for (unsigned residue : eValue % 2 ? std::vector<unsigned>{0} : std::vector<unsigned>{3, 7}) {
        Bytes random = RandomBytes(rng, 2 * auxLen + byteLen);
        random[2 * auxLen] |= 0xC0;
        Int e(eValue), p1, p2, prime;
        ASSERT_EQ(ALG_ComputeTwoLargeFactors(&e, random.data(), 101, &p1, &p2, nullptr), 0);
        Bytes copy = random;
        int status =
            ALG_GenerateStrongPrime(&e, residue, copy.data(), 101, byteLen, &prime, nullptr);
        if (status == ALG_ERR_RETRY) continue;
        ASSERT_EQ(status, 0);
        ++made;
        Mpz p = prime.Z(), a = p1.Z(), b = p2.Z(), t,
            X = MpzFromOctets(copy.data() + 2 * auxLen, byteLen);
        EXPECT_EQ(mpz_sizeinbase(a, 2), 101u);
        EXPECT_EQ(mpz_sizeinbase(b, 2), 101u);
        EXPECT_GT(mpz_probab_prime_p(a, 30), 0);
        EXPECT_GT(mpz_probab_prime_p(b, 30), 0);
        EXPECT_GT(mpz_probab_prime_p(p, 30), 0);
        EXPECT_EQ(mpz_sizeinbase(p, 2), 8 * byteLen);
        EXPECT_GE(mpz_cmp(p, X), 0);
        mpz_sub_ui(t, p, 1);
        EXPECT_TRUE(mpz_divisible_p(t, a));
        mpz_add_ui(t, p, 1);
        EXPECT_TRUE(mpz_divisible_p(t, b));
        if (residue) {
          EXPECT_EQ(mpz_fdiv_ui(p, 8), residue);
        }
        // No smaller lattice point at or above X is a prime meeting the gcd condition.
        Mpz step, c, g;
        mpz_mul(step, a, b);
        if (residue) mpz_mul_ui(step, step, 8);
        mpz_mod(c, p, step);  // walk down from p
        if (!residue) mpz_mul_ui(step, step, 2);
        for (mpz_sub(c, p, step); mpz_cmp(c, X) >= 0; mpz_sub(c, c, step)) {
          if (mpz_probab_prime_p(c, 30) == 0) continue;
          mpz_sub_ui(t, c, 1);
          if (residue) mpz_fdiv_q_2exp(t, t, 1);
          mpz_gcd(g, t, e.Z());
          EXPECT_NE(mpz_cmp_ui(g, 1), 0) << "an earlier prime was skipped";
        }
        mpz_sub_ui(t, p, 1);
        if (residue) mpz_fdiv_q_2exp(t, t, 1);
        mpz_gcd(g, t, e.Z());
        EXPECT_EQ(mpz_cmp_ui(g, 1), 0);
      }
    }
  }
  EXPECT_GT(made, 0);
}

TEST(Primes, CancelAndMemoryFailuresLeakNothing) {
  std::mt19937 rng(5);
  Bytes random = RandomBytes(rng, 32);
  Int e(65537ul);
  for (long cancelAt : {1l, 2l, 5l, 40l}) {
    vktest::ResetCounts();
    long live = vktest::LiveBlocks();
    Surrender s;
    s.cancelAt = cancelAt;
    {
      Int prime;
      EXPECT_EQ(ALG_PrimeFind(1, 1, 0, random.data(), 256, &e, &prime, &s.context), ALG_ERR_CANCEL);
    }
    EXPECT_EQ(vktest::LiveBlocks(), live);
  }
  vktest::ForEachFailingAllocation([&](long) {
    long live = vktest::LiveBlocks();
    int status;
    {
      Int prime;
      status = ALG_PrimeFind(1, 1, 1, random.data(), 256, &e, &prime, nullptr);
    }
    EXPECT_EQ(vktest::LiveBlocks(), live);
    if (status != 0) {
      EXPECT_EQ(status, ALG_ERR_MEMORY);
    }
    return status == 0;
  });
  // Every block the search freed had been cleared.
  vktest::ResetCounts();
  {
    Int prime;
    ASSERT_EQ(ALG_PrimeFind(1, 1, 1, random.data(), 256, &e, &prime, nullptr), 0);
  }
  for (const auto &block : vktest::Freed()) EXPECT_TRUE(block.cleared) << block.size;
}

TEST(StrongPrimes, LatticeMemoryFailureAndCancel) {
  std::mt19937 rng(11);
  Bytes random = RandomBytes(rng, 26 + 32);
  random[26] |= 0xC0;
  Int e(3ul);
  vktest::ForEachFailingAllocation([&](long) {
    long live = vktest::LiveBlocks();
    Bytes copy = random;
    int status;
    {
      Int prime;
      status = ALG_ErrorCode(ALG_GenerateStrongPrime(&e, 0, copy.data(), 101, 32, &prime, nullptr));
    }
    EXPECT_EQ(vktest::LiveBlocks(), live);
    if (status != 0) {
      EXPECT_EQ(status, ALG_ERR_MEMORY);
    }
    return status == 0;
  });
  Surrender s;
  s.cancelAt = 3;
  Int prime;
  EXPECT_EQ(ALG_GenerateStrongPrime(&e, 0, random.data(), 101, 32, &prime, &s.context), 1);
}
