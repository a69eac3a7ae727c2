// Polynomials over Fp against a schoolbook reference on 64-bit words with a
// 61-bit prime, and by identities (division reconstructs the dividend, the
// gcd divides both operands, powering matches repeated multiplication,
// factors divide their product).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ec/ec_random.h"
#include "ec/fp.h"
#include "ecfp_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace ecfptest;

namespace {

// Coefficients run from the constant term up, so index i belongs to x^i and back() is the lead.
// The zero polynomial is {0}; the helpers below expect at least one entry.
typedef std::vector<uint64_t> Coeffs;
// Below 2^61 two reduced values can be added in 64 bits without overflow, which RefMul and the sum
// check rely on.
const uint64_t kP61 = (1ull << 61) - 1;

// The product of two 61-bit values needs up to 122 bits, so it is formed in 128 bits before the
// reduction.
uint64_t MulMod(uint64_t a, uint64_t b, uint64_t p) {
  return (uint64_t)((unsigned __int128)a * b % p);
}

// Both inputs must be non-empty and reduced. {1, 2} times {3, 4} collects 3, 4 + 6 and 8, giving
// {3, 10, 8}.
Coeffs RefMul(const Coeffs &a, const Coeffs &b, uint64_t p) {
  Coeffs r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) r[i + j] = (r[i + j] + MulMod(a[i], b[j], p)) % p;
  return r;
}

// Stops at one entry, so zero stays {0} and never becomes an empty vector: {5, 0, 0} gives {5}.
Coeffs Trim(Coeffs c) {
  while (c.size() > 1 && c.back() == 0) c.pop_back();
  return c;
}

// A lead drawn as 0 is replaced by 1, so the degree is exactly the one asked for and the result is
// never the zero polynomial.
Coeffs RandomCoeffs(std::mt19937_64 &g, int degree, uint64_t p, bool monic = false) {
  Coeffs c((size_t)degree + 1);
  for (auto &x : c) x = g() % p;
  if (monic)
    c.back() = 1;
  else if (c.back() == 0)
    c.back() = 1;
  return c;
}

// Keeps one modulus in two forms: p for the functions under test and pv for the 64-bit reference.
struct Field {
  Int p;
  uint64_t pv;
  explicit Field(uint64_t v) : pv(v) { SetU64(&p.v, v); }
};

TEST(FpPolynomial, ReallocKeepsRoomAndRenews) {
  Poly f;
  // Degree 3 needs four coefficients. The record still starts as the zero polynomial, with degree
  // 0 and every slot cleared.
  ASSERT_EQ(0, FpPN_ReallocNoCopy(3, &f));
  EXPECT_EQ(4, f.f.capacity);
  EXPECT_EQ(0, f.f.degree);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0u, GetU64(&f.f.coefficients[i]));
  CMPInt *array = f.f.coefficients;
  ASSERT_EQ(0, FpPN_ReallocNoCopy(2, &f));  // room already there: reused
  EXPECT_EQ(array, f.f.coefficients);
  ASSERT_EQ(0, FpPN_ReallocNoCopy(4, &f));  // degree reaches capacity: renewed
  EXPECT_EQ(5, f.f.capacity);
  FpPN_Destructor(&f.f);
  EXPECT_EQ(0, f.f.capacity);
  EXPECT_EQ(0, f.f.degree);
}

TEST(FpPolynomial, AddMulAgainstReference) {
  Field F(kP61);
  std::mt19937_64 g(1);
  for (int round = 0; round < 60; ++round) {
    Coeffs a = RandomCoeffs(g, (int)(g() % 9), kP61), b = RandomCoeffs(g, (int)(g() % 9), kP61);
    Poly pa, pb, r;
    pa.Set(a);
    pb.Set(b);
    ASSERT_EQ(0, FpPolynomialMul(&pa, &pb, &F.p, &r));
    // Compared without trimming: both leads are non-zero and a field has no zero divisors, so the
    // product has exactly the sum of the degrees.
    EXPECT_EQ(RefMul(a, b, kP61), r.Get());
    ASSERT_EQ(0, FpPolynomialAdd(&pa, &pb, &F.p, &r));
    // The shorter operand is padded with zeros up to the longer one.
    Coeffs sum(std::max(a.size(), b.size()), 0);
    for (size_t i = 0; i < sum.size(); ++i)
      sum[i] = ((i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0)) % kP61;
    EXPECT_EQ(sum, r.Get());  // degree stays the larger even if the top cancels
  }
  // Results must be distinct records.
  Poly a;
  a.Set({1, 2});
  EXPECT_NE(0, FpPolynomialMul(&a, &a, &F.p, &a));
}

TEST(FpPolynomial, DivisionReconstructs) {
  Field F(kP61);
  std::mt19937_64 g(2);
  for (int round = 0; round < 60; ++round) {
    // da is never below db, so the quotient always has degree da - db.
    int db = (int)(g() % 6), da = db + (int)(g() % 6);
    Coeffs a = RandomCoeffs(g, da, kP61), b = RandomCoeffs(g, db, kP61);
    Poly pa, pb, q, r, m, back, qb;
    pa.Set(a);
    pb.Set(b);
    ASSERT_EQ(0, FpPolynomialDiv(&pa, &pb, &F.p, &q, &r));
    EXPECT_EQ(da - db, q.f.degree);
    // A constant divisor leaves remainder 0, whose degree 0 is not below db = 0, so that case is
    // accepted separately.
    EXPECT_TRUE(r.f.degree < db || (db == 0 && r.Get() == Coeffs{0}));
    ASSERT_EQ(0, FpPolynomialMul(&q, &pb, &F.p, &qb));
    ASSERT_EQ(0, FpPolynomialAdd(&qb, &r, &F.p, &back));
    EXPECT_EQ(a, Trim(back.Get()));
    // Mod has to give the same remainder as Div, including its degree.
    ASSERT_EQ(0, FpPolynomialMod(&pa, &pb, &F.p, &m));
    EXPECT_EQ(r.Get(), m.Get());
  }
  // deg a < deg b: the remainder is a; an exact division leaves 0 of degree 0.
  Poly a, b, r, prod;
  a.Set({5, 7});
  b.Set({1, 2, 3});
  ASSERT_EQ(0, FpPolynomialMod(&a, &b, &F.p, &r));
  EXPECT_EQ((Coeffs{5, 7}), r.Get());
  ASSERT_EQ(0, FpPolynomialMul(&a, &b, &F.p, &prod));
  ASSERT_EQ(0, FpPolynomialMod(&prod, &b, &F.p, &r));
  EXPECT_EQ((Coeffs{0}), r.Get());
  // Division by the zero polynomial has no inverse of the lead.
  Poly zero, q;
  zero.Set({0});
  EXPECT_EQ(CMP_NO_INVERSE, FpPolynomialDiv(&b, &zero, &F.p, &q, &r));
}

TEST(FpPolynomial, GcdIsMonicCommonFactor) {
  Field F(kP61);
  std::mt19937_64 g(3);
  for (int round = 0; round < 30; ++round) {
    // c is planted in both operands. The cofactors u and v may share a factor too, so the degree
    // of c is only a lower bound for the degree of the gcd.
    Coeffs c = RandomCoeffs(g, 1 + (int)(g() % 3), kP61, true);
    Coeffs u = RandomCoeffs(g, (int)(g() % 4), kP61), v = RandomCoeffs(g, (int)(g() % 4), kP61);
    Poly pa, pb, gg, rem;
    pa.Set(RefMul(c, u, kP61));
    pb.Set(RefMul(c, v, kP61));
    ASSERT_EQ(0, FpPolynomialGCD(&pa, &pb, &F.p, &gg));
    // A gcd is unique only up to a constant factor; a lead of 1 fixes which one is returned.
    EXPECT_EQ(1u, gg.f.coefficients[gg.f.degree].value[0]);
    EXPECT_GE(gg.f.degree, (int)c.size() - 1);
    ASSERT_EQ(0, FpPolynomialMod(&pa, &gg, &F.p, &rem));
    EXPECT_EQ((Coeffs{0}), rem.Get());
    ASSERT_EQ(0, FpPolynomialMod(&pb, &gg, &F.p, &rem));
    EXPECT_EQ((Coeffs{0}), rem.Get());
    // c divides the gcd.
    Poly pc;
    pc.Set(c);
    ASSERT_EQ(0, FpPolynomialMod(&gg, &pc, &F.p, &rem));
    EXPECT_EQ((Coeffs{0}), rem.Get());
  }
  // Coprime: (x - 1) and (x - 2) give 1.
  Poly a, b, gg;
  // p - 1 stands for -1, so this is x - 1.
  a.Set({kP61 - 1, 1});
  b.Set({kP61 - 2, 1});
  ASSERT_EQ(0, FpPolynomialGCD(&a, &b, &F.p, &gg));
  EXPECT_EQ((Coeffs{1}), gg.Get());
}

TEST(FpPolynomial, ModExpMatchesRepeatedMultiplication) {
  Field F(kP61);
  std::mt19937_64 g(4);
  Counter counter;
  for (int round = 0; round < 10; ++round) {
    // The modulus has degree 2 to 5 and the base 0 to 6, so some bases are not reduced when ModExp
    // receives them.
    Coeffs f = RandomCoeffs(g, 2 + (int)(g() % 4), kP61, true);
    Coeffs b = RandomCoeffs(g, (int)(g() % 7), kP61);
    Poly pf, pb, r, acc, t, m;
    pf.Set(f);
    pb.Set(b);
    acc.Set({1});
    // acc holds b^e mod f and grows by one multiplication per pass, so every exponent from 1 to 20
    // is compared.
    for (unsigned e = 1; e <= 20; ++e) {
      // The product goes through t because FpPolynomialMul refuses a result record that is also an
      // operand.
      ASSERT_EQ(0, FpPolynomialMul(&acc, &pb, &F.p, &t));
      ASSERT_EQ(0, FpPolynomialMod(&t, &pf, &F.p, &acc));
      Int ei;
      ASSERT_EQ(0, CMP_CMPWordToCMPInt(e, &ei));
      ASSERT_EQ(0, FpPolynomialModExp(&pb, &ei, &pf, &F.p, &r, &counter.context));
      ASSERT_EQ(acc.Get(), r.Get()) << e;
    }
    Int zero;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(0, &zero));
    // Exponent 0 gives the constant 1, and a null context is accepted.
    ASSERT_EQ(0, FpPolynomialModExp(&pb, &zero, &pf, &F.p, &r, nullptr));
    EXPECT_EQ((Coeffs{1}), r.Get());
  }
  // One poll per set bit below the top; a non-zero answer cancels with 1.
  Poly pf, pb, r;
  pf.Set({3, 0, 1});
  pb.Set({0, 1});
  Int e;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0x2d, &e));  // 101101: three set bits below the top
  Counter c2;
  ASSERT_EQ(0, FpPolynomialModExp(&pb, &e, &pf, &F.p, &r, &c2.context));
  EXPECT_EQ(3, c2.calls);
  Counter c3;
  // This exponent polls three times, so a stop at the second poll falls in the middle of the
  // computation.
  c3.stopAt = 2;
  EXPECT_EQ(CMP_CANCELLED, FpPolynomialModExp(&pb, &e, &pf, &F.p, &r, &c3.context));
}

// Monic product of (x - roots[i]).
Coeffs FromRoots(const std::vector<uint64_t> &roots, uint64_t p) {
  Coeffs c{1};
  // The constant term is -r in reduced form: p = 7, r = 3 gives 4. The outer reduction turns p
  // into 0 when r is a multiple of p. An empty list leaves the constant 1.
  for (uint64_t r : roots) c = RefMul(c, Coeffs{(p - r % p) % p, 1}, p);
  return c;
}

// Does the monic polynomial have a root in the small field?
bool HasRoot(const Coeffs &c, uint64_t p) {
  // Tries each field element, so it suits p = 1009 but not the 61-bit prime, where v * x would
  // also overflow 64 bits.
  for (uint64_t x = 0; x < p; ++x) {
    uint64_t v = 0;
    // Horner's rule from the lead down: {11, 0, 1} at x = 2 goes 1, 2, 15. Testing i before the
    // decrement lets the unsigned index reach 0 without wrapping.
    for (size_t i = c.size(); i-- > 0;) v = (v * x + c[i]) % p;
    if (v == 0) return true;
  }
  return false;
}

TEST(FpPolynomial, FactorOfDegreeOne) {
  for (uint64_t pv : {(uint64_t)1009, kP61}) {
    Field F(pv);
    // All roots are below 1009, so they stay distinct in both fields.
    std::vector<uint64_t> roots{3, 5, 77, 1000, 12};
    Poly f, gg, rem;
    f.Set(FromRoots(roots, pv));
    Random random("factor one");
    ASSERT_EQ(0, FpPolynomialFactor(&random, &f, 1, &F.p, &gg, nullptr));
    ASSERT_EQ(1, gg.f.degree);
    Coeffs c = gg.Get();
    EXPECT_EQ(1u, c[1]);
    // The factor is x + c0, so its root is -c0: with p = 1009, c0 = 1004 gives 5.
    uint64_t root = (pv - c[0]) % pv;
    // Which factor turns up depends on the random choices, so any of the roots is accepted.
    EXPECT_NE(roots.end(), std::find(roots.begin(), roots.end(), root));
  }
}

TEST(FpPolynomial, FactorOfDegreeTwoAndThree) {
  const uint64_t pv = 1009;
  Field F(pv);
  std::mt19937_64 g(7);
  for (int d : {2, 3}) {
    // Three distinct irreducible monic factors of degree d.
    std::vector<Coeffs> factors;
    while (factors.size() < 3) {
      Coeffs c = RandomCoeffs(g, d, pv, true);
      if (HasRoot(c, pv)) continue;  // degree 2 or 3 without a root is irreducible
      // Duplicates are skipped so that the product, of degree 6 or 9, has no repeated factor.
      if (std::find(factors.begin(), factors.end(), c) != factors.end()) continue;
      factors.push_back(c);
    }
    Coeffs prod{1};
    for (const auto &c : factors) prod = RefMul(prod, c, pv);
    Poly f, gg;
    f.Set(prod);
    Random random("factor d");
    Counter counter;
    ASSERT_EQ(0, FpPolynomialFactor(&random, &f, d, &F.p, &gg, &counter.context));
    EXPECT_NE(factors.end(), std::find(factors.begin(), factors.end(), gg.Get())) << d;
    EXPECT_GT(counter.calls, 0);
  }
}

TEST(FpPolynomial, FactorGivesUpAndCancels) {
  const uint64_t pv = 1009;
  Field F(pv);
  // x^2 + 11 has no root mod 1009 (-11 is a non-residue): no linear factor.
  Coeffs c{11, 0, 1};
  // Confirms the premise first: with a root, f would have a linear factor and the result expected
  // below would be wrong.
  ASSERT_FALSE(HasRoot(c, pv));
  Poly f, gg;
  f.Set(c);
  Random random("no factor");
  EXPECT_EQ(FP_FACTOR_NOT_FOUND, FpPolynomialFactor(&random, &f, 1, &F.p, &gg, nullptr));
  // A degree below d cannot hold a factor of degree d.
  EXPECT_EQ(FP_FACTOR_NOT_FOUND, FpPolynomialFactor(&random, &f, 3, &F.p, &gg, nullptr));
  // Cancellation ends the search with 1.
  Poly f2;
  // This polynomial splits completely into linear factors, so a missing factor cannot be the
  // reason the search ends.
  f2.Set(FromRoots({1, 2, 3, 4}, pv));
  Counter counter;
  counter.stopAt = 1;
  EXPECT_EQ(CMP_CANCELLED, FpPolynomialFactor(&random, &f2, 1, &F.p, &gg, &counter.context));
}

TEST(FpPolynomial, RandomPolynomialAndEquality) {
  Field F(kP61);
  // Equal seeds give equal streams, so the first polynomial from each generator must match.
  Random r1("same"), r2("same");
  Poly a, b;
  ASSERT_EQ(0, FpRandomPolynomial(&r1, 5, &F.p, &a));
  ASSERT_EQ(0, FpRandomPolynomial(&r2, 5, &F.p, &b));
  EXPECT_EQ(5, a.f.degree);
  EXPECT_EQ(1u, GetU64(&a.f.coefficients[5]));
  // Equality is reported as 0 and a difference as 1, not as a truth value.
  EXPECT_EQ(0, FpPolynomialEqual(&a, &b));
  for (uint64_t c : a.Get()) EXPECT_LT(c, kP61);
  // r1 has already moved past its first polynomial, so this draw must differ from a.
  ASSERT_EQ(0, FpRandomPolynomial(&r1, 5, &F.p, &b));
  EXPECT_EQ(1, FpPolynomialEqual(&a, &b));
}

TEST(CmpGenRandomNumber, RangeAndZeroModulus) {
  Random random("numbers");
  Int n, r;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0, &n));
  EXPECT_EQ(CMP_RANDOM_ZERO_MODULUS, CMP_GenRandomNumber(&random, &r, &n));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, &n));
  // Modulus 1 leaves 0 as the only value in range.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(0, CMP_GenRandomNumber(&random, &r, &n));
    EXPECT_EQ(0u, r.v.value[0]);
  }
  // Octets 4i..4i+3 make word i little-endian, before reduction.
  Random a("words"), b("words");
  SetU64(&n.v, ~0ull);
  n.v.value[1] = 0xffffffffu;  // 2^64 - 1
  ASSERT_EQ(0, CMP_GenRandomNumber(&a, &r, &n));
  unsigned char o[8];
  // b has the same seed as a, so it replays the eight octets that the number above was built from.
  A_DigestRandomGenerateBytes(&b, o, 8);
  uint64_t expect = 0;
  // Goes from the last octet down, so o[0] ends lowest: octets 1, 2 and then zeros give 0x0201.
  for (int i = 7; i >= 0; --i) expect = expect << 8 | o[i];
  // The reduction matters only when all eight octets are 0xff, where the result is 0.
  EXPECT_EQ(expect % ~0ull, GetU64(&r.v));
}

TEST(FpPolynomial, AllocationFailuresLeakNothing) {
  const uint64_t pv = 1009;
  Field F(pv);
  Poly f;
  f.Set(FromRoots({1, 2, 3, 4, 5, 6}, pv));
  long base = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    // Seeding anew in each run repeats the same random choices, so the runs differ only in where
    // an allocation fails.
    Random random("alloc");
    Poly gg;
    int status = FpPolynomialFactor(&random, &f, 1, &F.p, &gg, nullptr);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY) << status;
    return status == 0;
  });
  EXPECT_GT(runs, 10);
  EXPECT_EQ(base, vktest::LiveBlocks());
  // Deterministic paths clear every integer they free; coefficient arrays
  // are freed holding only emptied records, which are zero too.
  vktest::ResetCounts();
  {
    Poly a, b, gg, r;
    // The operands share the roots 3 and 4, so the gcd has to work its way down to a factor of
    // degree 2.
    a.Set(FromRoots({1, 2, 3, 4}, pv));
    b.Set(FromRoots({3, 4, 5}, pv));
    ASSERT_EQ(0, FpPolynomialGCD(&a, &b, &F.p, &gg));
    Int e;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(1000, &e));
    // The base has degree 4 and the modulus degree 3, so the base is not reduced when it is passed
    // in.
    ASSERT_EQ(0, FpPolynomialModExp(&a, &e, &b, &F.p, &r, nullptr));
  }
  for (const auto &b : vktest::Freed()) EXPECT_TRUE(b.cleared) << b.size;
}

}  // namespace
