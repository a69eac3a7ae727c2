// The field-polynomial table: rebuilt from its rule with an irreducibility
// test of its own, and expanded by the polynomial and basis routines into
// fields whose products agree with OpenSSL's.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "ec/f2m_test_util.h"
#include "ecgen/f2m_table.h"

namespace {

using namespace f2mtest;

// Polynomials over F2 of degree below 832, bit i the coefficient of x^i.
using Poly = std::array<uint64_t, 13>;

// The zero polynomial has degree -1. GcdIsOne relies on that to end its loop, and Mod to stop once
// nothing is left. Otherwise the top set bit counts: word 1 holding 1 gives 64 + 63 - 63 = 64.
int Degree(const Poly &a) {
  for (int w = (int)a.size() - 1; w >= 0; --w)
    if (a[w] != 0) return 64 * w + 63 - __builtin_clzll(a[w]);
  return -1;
}

// Adds b * x^s to a, since addition over F2 is XOR. For s = 70 each word moves up by one and its
// bits by 6, with the 6 bits shifted out carried in from the word below.
void XorShifted(Poly &a, const Poly &b, int s) {
  int words = s / 64, bits = s % 64;
  for (int w = (int)a.size() - 1; w >= words; --w) {
    uint64_t v = b[w - words] << bits;
    // A shift by 64 is undefined, so a whole-word shift must skip the carry.
    if (bits != 0 && w - words - 1 >= 0) v |= b[w - words - 1] >> (64 - bits);
    a[w] ^= v;
  }
}

// Each pass cancels the leading term of a, so its degree falls until it is below that of f. f must
// not be zero.
void Mod(Poly &a, const Poly &f) {
  int df = Degree(f);
  for (int d = Degree(a); d >= df; d = Degree(a)) XorShifted(a, f, d - df);
}

// Squaring over F2 only doubles the exponents, because the cross terms cancel. The doubled degree
// must stay below 832, so a may reach degree 415 at most.
Poly SquareMod(const Poly &a, const Poly &f) {
  Poly r{};
  for (int i = 0; i <= Degree(a); ++i)
    if ((a[i / 64] >> (i % 64)) & 1) r[2 * i / 64] |= uint64_t{1} << (2 * i % 64);
  Mod(r, f);
  return r;
}

// Euclid's algorithm on copies. If a has the smaller degree, Mod leaves it alone and the swap puts
// the pair in order. Over F2 a gcd of degree 0 can only be 1.
bool GcdIsOne(Poly a, Poly b) {
  while (Degree(b) >= 0) {
    Mod(a, b);
    std::swap(a, b);
  }
  return Degree(a) == 0;
}

// Ben-Or: f of degree n is irreducible iff gcd(x^(2^i) - x, f) = 1 for
// every i up to n/2.
bool Irreducible(const Poly &f) {
  int n = Degree(f);
  Poly x{}, s{};
  // The value 2 is bit 1, the polynomial x.
  x[0] = s[0] = 2;
  for (int i = 1; i <= n / 2; ++i) {
    s = SquareMod(s, f);
    Poly t = s;
    // Subtracts x. When s equals x this leaves zero, the gcd is f itself and f is rejected.
    t[0] ^= 2;
    if (!GcdIsOne(f, t)) return false;
  }
  return true;
}

Poly Candidate(int m, int k, int j) {
  Poly f{};
  for (int e : {m, k, 0}) f[e / 64] |= uint64_t{1} << (e % 64);
  if (j != 0)
    for (int e : {j, 1}) f[e / 64] |= uint64_t{1} << (e % 64);
  return f;
}

// A trinomial with the smallest k wins. Failing that, the smallest j and then the smallest k above
// it: m = 8 gives k = 7, j = 2.
PolynomialInfo ByRule(int m) {
  for (int k = 1; k < m; ++k)
    if (Irreducible(Candidate(m, k, 0))) return {(uint32_t)k, 0};
  for (int j = 2; j < m; ++j)
    for (int k = j + 1; k < m; ++k)
      if (Irreducible(Candidate(m, k, j))) return {(uint32_t)k, (uint32_t)j};
  return {0, 0};
}

TEST(PolynomialTable, FollowsItsRule) {
  int counts[4] = {0, 0, 0, 0};
  EXPECT_EQ(0u, POLYNOMIAL_TABLE[0].k + POLYNOMIAL_TABLE[0].j);
  EXPECT_EQ(0u, POLYNOMIAL_TABLE[1].k + POLYNOMIAL_TABLE[1].j);
  for (int m = 2; m < kPolynomialTableSize; ++m) {
    PolynomialInfo want = ByRule(m);
    // Also keeps the index into counts within its four entries.
    ASSERT_LE(want.j, 3u) << m;
    EXPECT_EQ(want.k, POLYNOMIAL_TABLE[m].k) << m;
    EXPECT_EQ(want.j, POLYNOMIAL_TABLE[m].j) << m;
    counts[want.j]++;
  }
  // The three counts add up to 399, one for each degree from 2 to 400.
  EXPECT_EQ(227, counts[0]);
  EXPECT_EQ(158, counts[2]);
  EXPECT_EQ(14, counts[3]);
  const struct {
    int m;
    uint32_t k, j;
  } rows[] = {{8, 7, 2},   {64, 11, 2},  {72, 60, 3},   {113, 9, 0},
              {163, 8, 2}, {233, 74, 0}, {283, 200, 2}, {384, 299, 2}};
  for (const auto &r : rows) {
    EXPECT_EQ(r.k, POLYNOMIAL_TABLE[r.m].k) << r.m;
    EXPECT_EQ(r.j, POLYNOMIAL_TABLE[r.m].j) << r.m;
    // The compact form keeps j in the low four bits: k = 11, j = 2 gives 178.
    EXPECT_EQ(16 * r.k + r.j, PolynomialInfoFor(r.m)) << r.m;
  }
}

TEST(PolynomialTable, ExpandsIntoWorkingFields) {
  std::mt19937 rng(18);
  BnCtx ctx;
  for (int m = 2; m < kPolynomialTableSize; ++m) {
    SCOPED_TRACE(m);
    unsigned int info = PolynomialInfoFor(m);
    const PolynomialInfo &e = POLYNOMIAL_TABLE[m];
    F2PN p;
    F2PN_Constructor(&p);
    ASSERT_EQ(0, F2PN_IrreducPolyInfoToGenPoly(m, info, &p));
    Bn want, got;
    SetExps(want, e.j == 0 ? std::vector<int>{m, (int)e.k, 0}
                           : std::vector<int>{m, (int)e.k, (int)e.j, 1, 0});
    PolyToBn(&p, got);
    EXPECT_EQ(0, BN_cmp(want, got));
    F2PN_Destructor(&p);

    // The basis built from the compact form multiplies as OpenSSL does.
    BI bi;
    BI_Constructor(&bi);
    ASSERT_EQ(0, BI_IrreducPolyInfoToGenPolyBI(&bi, m, info));
    F2M_CXT *cx = nullptr;
    ASSERT_EQ(0, F2M_PrepareContext(&bi, &cx));
    F2M a, b, r;
    F2M_Constructor(&a);
    F2M_Constructor(&b);
    F2M_Constructor(&r);
    ASSERT_EQ(0, F2M_Designate(m, &a));
    ASSERT_EQ(0, F2M_Designate(m, &b));
    ASSERT_EQ(0, F2M_Designate(m, &r));
    Bytes oa((m + 7) / 8), ob((m + 7) / 8);
    for (auto &o : oa) o = (unsigned char)rng();
    for (auto &o : ob) o = (unsigned char)rng();
    // The first octet is the most significant, so its bits at x^m and above are cleared: m = 113
    // keeps one bit of it.
    if (m % 8 != 0)
      oa[0] &= (unsigned char)((1u << (m % 8)) - 1), ob[0] &= (unsigned char)((1u << (m % 8)) - 1);
    ASSERT_EQ(0, F2M_OS2FE(oa.data(), (unsigned)oa.size(), &a));
    ASSERT_EQ(0, F2M_OS2FE(ob.data(), (unsigned)ob.size(), &b));
    ASSERT_EQ(0, cx->multiply(cx, &a, &b, &r));
    Bn ba, bb, br, wantProduct;
    ToBn(&a, ba);
    ToBn(&b, bb);
    ToBn(&r, br);
    ASSERT_EQ(1, BN_GF2m_mod_mul(wantProduct, ba, bb, want, ctx));
    EXPECT_EQ(0, BN_cmp(wantProduct, br));
    F2M_Destructor(&a);
    F2M_Destructor(&b);
    F2M_Destructor(&r);
    BI_Destructor(&bi);
  }
}

}  // namespace
