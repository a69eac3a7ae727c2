// Polynomials over F2: octet forms, arithmetic against OpenSSL's BN_GF2m
// routines, irreducibility against a Rabin test built on OpenSSL and against
// the known counts of irreducible polynomials, factor search, allocation
// failures.
#include <gtest/gtest.h>

#include "f2m_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace f2mtest;

namespace {

#ifdef VESKA_SANITIZE_BUILD
// The gcd test runs kRounds / 4 rounds, here 10 against 75 in the plain build, so a value below 4
// would leave it with no rounds.
constexpr int kRounds = 40;
#else
constexpr int kRounds = 300;
#endif

// Owns one F2PN for a scope. The overloaded & answers the record inside, so a Poly can be passed
// straight to the F2PN functions.
struct Poly {
  F2PN p;
  Poly() { F2PN_Constructor(&p); }
  ~Poly() { F2PN_Destructor(&p); }
  F2PN *operator&() { return &p; }
  F2PN *operator->() { return &p; }
};

// Big-endian octets with no leading zero octet, because BN_num_bytes counts only up to the highest
// set bit: {8, 0} gives 01 01.
Bytes ExpOctets(const std::vector<int> &exps) {
  Bn b;
  SetExps(b, exps);
  return BnBytes(b);
}

// The length is drawn first, from 0 to maxBits, so the degree is at most maxBits - 1 and the zero
// polynomial can come up. Callers that need a non-zero value set a bit themselves.
void RandomBn(std::mt19937 &rng, int maxBits, BIGNUM *b) {
  int bits = (int)(rng() % (unsigned)(maxBits + 1));
  BN_zero(b);
  for (int i = 0; i < bits; i++)
    if (rng() & 1) BN_set_bit(b, i);
}

TEST(F2PN, OctetFormsAndCompactShapes) {
  // The highest exponent has to come first, since the test compares exps[0] with the degree. For a
  // trinomial k is the middle exponent; for a pentanomial k and k2 are the two upper middle ones
  // and the third is x itself, so {8, 4, 3, 1, 0} gives 4 and 3.
  struct Case {
    std::vector<int> exps;
    int form, k, k2;
  };
  const Case cases[] = {
      {{163, 7, 6, 3, 0}, F2PN_GENERAL, 0, 0},  // three middle terms, but no x
      {{163, 7, 6, 1, 0}, F2PN_PENTANOMIAL, 7, 6},
      {{233, 74, 0}, F2PN_TRINOMIAL, 74, 0},
      {{233, 74, 1}, F2PN_GENERAL, 0, 0},  // no constant term
      {{8, 4, 3, 1, 0}, F2PN_PENTANOMIAL, 4, 3},
      {{5, 4, 3, 2, 1, 0}, F2PN_GENERAL, 0, 0},  // four middle terms
      {{1, 0}, F2PN_GENERAL, 0, 0},
      {{0}, F2PN_GENERAL, 0, 0},
  };
  for (const Case &c : cases) {
    Bytes in = ExpOctets(c.exps);
    Bytes copy = in;
    Poly p;
    ASSERT_EQ(F2PN_OSToF2PN(in.data(), (unsigned)in.size(), &p), 0);
    EXPECT_EQ(in, copy);
    EXPECT_EQ(p->degree, c.exps[0]);
    EXPECT_EQ(p->form, c.form) << c.exps[0];
    // Three spare octets show that the length comes from len and not from the size of the buffer.
    Bytes out(in.size() + 3);
    unsigned int len = 0;
    if (c.form == F2PN_GENERAL) {
      EXPECT_EQ(p->capacityBits % 32, 0);
      ASSERT_EQ(F2PN_F2PNToOS(&p, (unsigned)out.size(), &len, out.data()), 0);
      out.resize(len);
      EXPECT_EQ(out, in);
    } else {
      EXPECT_EQ(p->capacityBits, 0);
      EXPECT_EQ(p->k, c.k);
      EXPECT_EQ(p->k2, c.k2);
      EXPECT_EQ(F2PN_F2PNToOS(&p, (unsigned)out.size(), &len, out.data()), F2PN_ERR_COMPACT);
      // A compact record refuses the arithmetic instead of reading k as words.
      Poly q;
      EXPECT_EQ(F2PN_Check(&p), F2PN_ERR_COMPACT);
      EXPECT_EQ(F2PN_Add(&p, &p, &q), F2PN_ERR_COMPACT);
    }
  }
  // The octets of the 163-bit example: 08, zeros, C9.
  Bytes o = ExpOctets({163, 7, 6, 3, 0});
  // Exponents 0 to 163 are 164 bits, so 21 octets. The first holds bits 160 to 167, where x^163 is
  // 08; the last is 80 + 40 + 08 + 01 = C9.
  ASSERT_EQ(o.size(), 21u);
  EXPECT_EQ(o.front(), 0x08);
  EXPECT_EQ(o.back(), 0xC9);
  EXPECT_EQ(ExpOctets({233, 74, 0}).size(), 30u);
}

TEST(F2PN, OctetLimits) {
  Poly p;
  const unsigned char x8[] = {0x01, 0x01};
  ASSERT_EQ(F2PN_OSToF2PN(x8, 2, &p), 0);  // x^8 + 1: general (no middle term)
  unsigned char out[4];
  unsigned int len = 0;
  // x^8 + 1 has nine bits and cannot fit one octet. The needed length is still reported on this
  // error, so a caller can retry with a buffer of len octets.
  EXPECT_EQ(F2PN_F2PNToOS(&p, 1, &len, out), F2M_ERR_OUTPUT_LEN);
  EXPECT_EQ(len, 2u);
  ASSERT_EQ(F2PN_F2PNToOS(&p, 2, &len, out), 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 1);
  // Leading zero octet or no octets at all: malformed, record unchanged.
  const unsigned char lead0[] = {0x00, 0x03};
  EXPECT_EQ(F2PN_OSToF2PN(lead0, 2, &p), F2M_ERR_INPUT);
  EXPECT_EQ(F2PN_OSToF2PN(x8, 0, &p), F2M_ERR_INPUT);
  EXPECT_EQ(p->degree, 8);
  EXPECT_EQ(p->words[0], 0x101u);
}

TEST(F2PN, CompactInfo) {
  Poly p, q;
  // The packed word holds the upper middle exponent from bit 4 upwards and the second one in the
  // low four bits. With 7 and 6 the x term is implied, giving x^163 + x^7 + x^6 + x + 1.
  ASSERT_EQ(F2PN_IrreducPolyInfoToGenPoly(163, (7u << 4) | 6, &p), 0);
  Bytes want = ExpOctets({163, 7, 6, 1, 0});
  Bytes out(want.size());
  unsigned int len;
  EXPECT_EQ(p->form, F2PN_GENERAL);
  ASSERT_EQ(F2PN_F2PNToOS(&p, (unsigned)out.size(), &len, out.data()), 0);
  EXPECT_EQ(out, want);
  // Low four bits of zero select a trinomial, and then no x term is added.
  ASSERT_EQ(F2PN_IrreducPolyInfoToGenPoly(233, 74u << 4, &q), 0);
  want = ExpOctets({233, 74, 0});
  out.resize(want.size());
  ASSERT_EQ(F2PN_F2PNToOS(&q, (unsigned)out.size(), &len, out.data()), 0);
  EXPECT_EQ(out, want);
  // A middle exponent at or above m would be written past the buffer.
  EXPECT_EQ(F2PN_IrreducPolyInfoToGenPoly(163, 163u << 4, &p), F2M_ERR_INPUT);
  EXPECT_EQ(F2PN_IrreducPolyInfoToGenPoly(163, 4000u << 4, &p), F2M_ERR_INPUT);
  // Here the upper exponent 2 is below m = 3 but the second one, 5, is not: both have to be
  // range-checked.
  EXPECT_EQ(F2PN_IrreducPolyInfoToGenPoly(3, (2u << 4) | 5, &p), F2M_ERR_INPUT);
  EXPECT_EQ(F2PN_IrreducPolyInfoToGenPoly(0, 0, &p), F2M_ERR_INPUT);
}

TEST(F2PN, ArithmeticAgainstOpenSSL) {
  std::mt19937 rng(7);
  BnCtx ctx;
  for (int round = 0; round < kRounds; round++) {
    Bn a, b, want, big, t;
    // OpenSSL's GF(2^m) routines take moduli of at most 661 bits: products
    // are taken modulo x^660 + 1, far above their degree.
    RandomBn(rng, 330, a);
    // Every third round takes a short b, of degree 39 at most, so that long quotients are covered
    // as well.
    RandomBn(rng, round % 3 == 0 ? 40 : 320, b);
    Poly pa, pb, pr, pq, prem;
    PolyFromBn(a, &pa);
    PolyFromBn(b, &pb);
    // Stale bits above the degree must not leak into any result.
    pa->words[pa->degree / 32] |= pa->degree % 32 == 31 ? 0 : 0x80000000u;

    ASSERT_EQ(F2PN_Add(&pa, &pb, &pr), 0);
    BN_GF2m_add(want, a, b);
    PolyToBn(&pr, t);
    EXPECT_EQ(BN_cmp(t, want), 0);

    ASSERT_EQ(F2PN_Multiply(&pa, &pb, &pr), 0);
    // a has degree at most 329 and b at most 319, so the product reaches at most 648 and the
    // square 658. Both stay under 660, so OpenSSL returns them unreduced; larger bounds in
    // RandomBn would break the comparison.
    SetExps(big, {660, 0});
    BN_GF2m_mod_mul(want, a, b, big, ctx);
    PolyToBn(&pr, t);
    EXPECT_EQ(BN_cmp(t, want), 0) << round;

    ASSERT_EQ(F2PN_Square(&pa, &pr), 0);
    BN_GF2m_mod_sqr(want, a, big, ctx);
    PolyToBn(&pr, t);
    EXPECT_EQ(BN_cmp(t, want), 0);

    // RandomBn can return zero. The rest of the round must then be skipped, because Mod needs a
    // non-zero modulus: with p = 0 its loop condition holds even for a zero remainder.
    if (BN_is_zero(b)) {
      EXPECT_EQ(F2PN_Divide(&pa, &pb, &pq, &prem), F2PN_ERR_DIVIDE_BY_ZERO);
      continue;
    }
    ASSERT_EQ(F2PN_Divide(&pa, &pb, &pq, &prem), 0);
    Mod(want, a, b);
    PolyToBn(&prem, t);
    EXPECT_EQ(BN_cmp(t, want), 0) << round;
    // Zero is stored with degree 0, the same as a constant divisor, so the strict comparison
    // applies only to a non-zero remainder.
    if (!BN_is_zero(t)) {
      EXPECT_LT(prem->degree, pb->degree);
    }
    // q*b + r = a.
    Poly back;
    ASSERT_EQ(F2PN_Multiply(&pq, &pb, &back), 0);
    ASSERT_EQ(F2PN_Add(&back, &prem, &back), 0);
    // The comparison is with the BIGNUM a, which never had the stale bit that was set in pa.
    PolyToBn(&back, t);
    EXPECT_EQ(BN_cmp(t, a), 0);
  }
}

TEST(F2PN, AliasedResults) {
  std::mt19937 rng(3);
  BnCtx ctx;
  Bn a, b, want, t, big;
  SetExps(big, {660, 0});
  for (int round = 0; round < 50; round++) {
    RandomBn(rng, 300, a);
    RandomBn(rng, 300, b);
    // The divisor of the last step is b*b + a*b = b*(a + b); the constant term keeps b itself from
    // making it zero.
    BN_set_bit(b, 0);
    Poly pa, pb;
    PolyFromBn(a, &pa);
    PolyFromBn(b, &pb);
    ASSERT_EQ(F2PN_Multiply(&pa, &pb, &pa), 0);  // r = a
    BN_GF2m_mod_mul(want, a, b, big, ctx);
    PolyToBn(&pa, t);
    EXPECT_EQ(BN_cmp(t, want), 0);
    // pb is overwritten, but the BIGNUM b still holds the operand for the expected value.
    ASSERT_EQ(F2PN_Square(&pb, &pb), 0);
    BN_GF2m_mod_sqr(want, b, big, ctx);
    PolyToBn(&pb, t);
    EXPECT_EQ(BN_cmp(t, want), 0);
    ASSERT_EQ(F2PN_Add(&pb, &pa, &pb), 0);
    Poly q;
    ASSERT_EQ(F2PN_Divide(&pa, &pb, &q, &pa), 0);  // remainder over the dividend
  }
}

TEST(F2PN, DivideShortDividend) {
  Poly a, b, q, r;
  // x^2 + 1 divided by x^8: the quotient is zero and the remainder is the whole dividend.
  const unsigned char av[] = {0x05}, bv[] = {0x01, 0x00};
  ASSERT_EQ(F2PN_OSToF2PN(av, 1, &a), 0);
  ASSERT_EQ(F2PN_OSToF2PN(bv, 2, &b), 0);
  ASSERT_EQ(F2PN_Divide(&a, &b, &q, &r), 0);
  EXPECT_EQ(r->degree, 2);
  EXPECT_EQ(r->words[0], 5u);
  EXPECT_EQ(q->degree, 0);
  EXPECT_EQ(q->words[0], 0u);
}

TEST(F2PN, GcdOfBuiltProducts) {
  std::mt19937 rng(11);
  BnCtx ctx;
  for (int round = 0; round < kRounds / 4; round++) {
    Bn g0, u, v, a, b, big, t, r;
    SetExps(big, {660, 0});
    RandomBn(rng, 100, g0);
    BN_set_bit(g0, 0);
    RandomBn(rng, 200, u);
    RandomBn(rng, 200, v);
    // RandomBn(200) stays below x^200, so u has degree exactly 201 and v between 150 and 199. With
    // g0 of degree 99 at most, the products reach at most 300, well under 660.
    BN_set_bit(u, 201);
    BN_set_bit(v, 150);
    BN_GF2m_mod_mul(a, g0, u, big, ctx);
    BN_GF2m_mod_mul(b, g0, v, big, ctx);
    Poly pa, pb, pg;
    PolyFromBn(a, &pa);
    PolyFromBn(b, &pb);
    // u and v may share a factor of their own, so the result can be a proper multiple of g0 and is
    // not compared with it for equality.
    ASSERT_EQ(F2PN_GCD(&pa, &pb, &pg), 0);
    PolyToBn(&pg, t);
    // g divides both, g0 divides g, and the cofactors are coprime.
    Mod(r, a, t);
    EXPECT_TRUE(BN_is_zero(r));
    Mod(r, b, t);
    EXPECT_TRUE(BN_is_zero(r));
    Mod(r, t, g0);
    EXPECT_TRUE(BN_is_zero(r));
    Poly q1, q2, rem;
    ASSERT_EQ(F2PN_Divide(&pa, &pg, &q1, &rem), 0);
    ASSERT_EQ(F2PN_Divide(&pb, &pg, &q2, &rem), 0);
    Bn c1, c2, c1r;
    PolyToBn(&q1, c1);
    PolyToBn(&q2, c2);
    Gcd(c1r, c1, c2);
    EXPECT_TRUE(BN_is_one(c1r));
  }
  // gcd(0, b) = b.
  Poly z, b, g;
  Bn zb, bb;
  BN_set_word(bb, 0x0B);
  PolyFromBn(zb, &z);
  PolyFromBn(bb, &b);
  ASSERT_EQ(F2PN_GCD(&z, &b, &g), 0);
  EXPECT_EQ(g->degree, 3);
  EXPECT_EQ(g->words[0], 0xBu);
}

// Monic polynomials of degree n over F2 that are irreducible (Gauss's
// necklace count): the test must find exactly these many.
TEST(F2PN, IrreducibleCountsAndKnownModuli) {
  // Indexed by degree, with entry 0 unused. For n = 6 the count is (64 - 8 - 4 + 2) / 6 = 9.
  const int counts[] = {0, 2, 1, 2, 3, 6, 9, 18, 30, 56, 99};
  for (int n = 1; n <= 10; n++) {
    int found = 0;
    for (unsigned int low = 0; low < (1u << n); low++) {
      Poly p;
      ASSERT_EQ(F2PN_realloc(n, &p), 0);
      // Up to degree 10 the whole polynomial fits in one word, and low runs through all 2^n
      // choices of the lower coefficients, so each monic polynomial is tested once.
      p->words[0] = (1u << n) | low;
      p->degree = n;
      int s = F2PN_Check(&p);
      ASSERT_TRUE(s == 0 || s == F2PN_ERR_REDUCIBLE);
      Bn b;
      PolyToBn(&p, b);
      EXPECT_EQ(s == 0, OracleIrreducible(b)) << n << " " << low;
      found += s == 0;
    }
    EXPECT_EQ(found, counts[n]) << n;
  }
  const std::vector<int> moduli[] = {{113, 9, 0},        {131, 8, 3, 2, 0}, {163, 7, 6, 3, 0},
                                     {193, 15, 0},       {233, 74, 0},      {239, 158, 0},
                                     {283, 12, 7, 5, 0}, {409, 87, 0},      {571, 10, 5, 2, 0}};
  for (const auto &e : moduli) {
    Bn b;
    SetExps(b, e);
    Poly p;
    PolyFromBn(b, &p);
    EXPECT_EQ(F2PN_Check(&p), 0) << e[0];
    // Times (x + 1): reducible.
    Bn big, x1, prod;
    BnCtx ctx;
    SetExps(big, {660, 0});
    SetExps(x1, {1, 0});
    BN_GF2m_mod_mul(prod, b, x1, big, ctx);
    PolyFromBn(prod, &p);
    EXPECT_EQ(F2PN_Check(&p), F2PN_ERR_REDUCIBLE) << e[0];
  }
  // x^2 + x + 1 and x are irreducible, while x^2 + 1 = (x + 1)^2. The constants 1 and 0 also get
  // status 0, unlike in OracleIrreducible, so a zero status alone does not prove a degree of at
  // least 1.
  const struct {
    unsigned long bits;
    int status;
  } small[] = {{0x7, 0}, {0x5, F2PN_ERR_REDUCIBLE}, {0x2, 0}, {0x1, 0}, {0x0, 0}};
  for (const auto &c : small) {
    Poly p;
    Bn b;
    BN_set_word(b, c.bits);
    PolyFromBn(b, &p);
    EXPECT_EQ(F2PN_Check(&p), c.status) << c.bits;
  }
}

TEST(F2PN, RandomIrreducibleAndRandomPolynomial) {
  ScriptRandom rnd(5);
  for (int m : {2, 7, 31, 32, 33, 64, 113, 163}) {
    Poly p;
    long before = rnd.Drawn();
    ASSERT_EQ(F2PN_RandomIrreducPN(rnd.get(), m, &p), 0);
    // Each candidate takes m / 32 + 1 whole words, 4 octets for m = 31 but 8 for m = 32, and
    // rejected candidates add further multiples.
    EXPECT_EQ((rnd.Drawn() - before) % (4 * (m / 32 + 1)), 0);
    EXPECT_EQ(p->degree, m);
    Bn b;
    PolyToBn(&p, b);
    // PolyToBn reads no bit above the degree, so this checks that the leading coefficient is
    // really set.
    EXPECT_EQ(BN_num_bits(b), m + 1);
    EXPECT_TRUE(OracleIrreducible(b)) << m;
  }
  // Degree 31 from 01 02 03 04: 01 is the most significant octet.
  ScriptRandom seq(1, {0x01, 0x02, 0x03, 0x04});
  Poly p;
  ASSERT_EQ(F2PN_RandomPolynomial(seq.get(), 31, &p), 0);
  // The drawn word is 01020304; setting the leading coefficient x^31 turns the top octet into 81.
  EXPECT_EQ(p->words[0], 0x81020304u);
  EXPECT_EQ(seq.Drawn(), 4);
  // A generator stuck at zero gives only x^m: the search gives up.
  ScriptRandom stuck(1);
  stuck.zeros = true;
  EXPECT_EQ(F2PN_RandomIrreducPN(stuck.get(), 9, &p), F2PN_ERR_NO_FACTOR);
}

TEST(F2PN, EqualDegreeFactor) {
  ScriptRandom rnd(9);
  BnCtx ctx;
  for (int d : {1, 3, 5, 8, 13}) {
    // f = product of three distinct irreducibles of degree d.
    Bn f, big;
    BN_one(f);
    SetExps(big, {660, 0});
    std::vector<Bytes> seen;
    // The loop ends only if enough distinct irreducibles exist. Degree 2 has just one, so adding
    // it to the list of degrees would need a lower target here.
    while (seen.size() < (d <= 3 ? 2u : 3u)) {  // degrees 1 and 3 have only two
      Poly p;
      ASSERT_EQ(F2PN_RandomIrreducPN(rnd.get(), d, &p), 0);
      Bn b;
      PolyToBn(&p, b);
      Bytes key = BnBytes(b);
      bool dup = false;
      for (auto &s : seen) dup |= s == key;
      // A repeated factor would make f a multiple of a square; equal-degree splitting works on
      // distinct factors.
      if (dup) continue;
      seen.push_back(key);
      BN_GF2m_mod_mul(f, f, b, big, ctx);
    }
    Poly pf, g;
    PolyFromBn(f, &pf);
    ASSERT_EQ(F2PN_Factor(rnd.get(), &pf, d, &g), 0) << d;
    // Any of the factors is a correct answer, so the checks are degree, divisibility and
    // irreducibility, not a fixed value.
    EXPECT_EQ(g->degree, d);
    Bn gb, r;
    PolyToBn(&g, gb);
    Mod(r, f, gb);
    EXPECT_TRUE(BN_is_zero(r));
    EXPECT_TRUE(OracleIrreducible(gb));
    // d = degree(f): f itself; d above it: 208.
    ASSERT_EQ(F2PN_Factor(rnd.get(), &pf, pf->degree, &g), 0);
    EXPECT_EQ(g->degree, pf->degree);
    EXPECT_EQ(F2PN_Factor(rnd.get(), &pf, pf->degree + 1, &g), F2PN_ERR_NO_FACTOR);
  }
}

TEST(F2PN, AllocationFailuresLeakNothing) {
  long base = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    // Plain records instead of Poly, so that the destructors run before the live-block check
    // inside the callback. All three are constructed first, as they are destroyed whichever step
    // fails.
    F2PN f, g, q;
    F2PN_Constructor(&f);
    F2PN_Constructor(&g);
    F2PN_Constructor(&q);
    int s = F2PN_IrreducPolyInfoToGenPoly(17, 3u << 4, &f);
    if (s == 0) s = F2PN_Check(&f);
    if (s == 0) s = F2PN_Square(&f, &g);
    // g is f squared, so the quotient is f and the zero remainder overwrites the dividend; the gcd
    // that follows is then taken of f with itself.
    if (s == 0) s = F2PN_Divide(&g, &f, &q, &g);
    if (s == 0) s = F2PN_GCD(&f, &q, &g);
    EXPECT_TRUE(s == 0 || s == F2M_ERR_MEMORY) << s;
    F2PN_Destructor(&f);
    F2PN_Destructor(&g);
    F2PN_Destructor(&q);
    EXPECT_EQ(vktest::LiveBlocks(), base);
    return s == 0;
  });
  EXPECT_GT(runs, 3);
  vktest::ResetCounts();
  {
    // The inner scope destroys f before the list of freed blocks is read.
    Poly f;
    ASSERT_EQ(F2PN_IrreducPolyInfoToGenPoly(17, 3u << 4, &f), 0);
    ASSERT_EQ(F2PN_Check(&f), 0);
  }
  for (const auto &fb : vktest::Freed()) EXPECT_TRUE(fb.cleared) << fb.size;
}

}  // namespace
