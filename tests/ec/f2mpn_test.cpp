// Polynomials over F2^m and the root search: division, remainder, gcd and
// squaring identities in polynomial-basis fields (products checked with
// OpenSSL's BN_GF2m_mod_mul_arr) and a normal basis, roots of known
// polynomials, the no-root bound, surrender polling and allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ec/f2mpn.h"
#include "f2m_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace f2mtest;

namespace {

struct Basis {
  BI bi;
  Basis() { BI_Constructor(&bi); }
  ~Basis() { BI_Destructor(&bi); }
};

struct Poly {
  F2mPN p;
  Poly() { F2mPN_Constructor(&p); }
  ~Poly() { F2mPN_Destructor(&p); }
  F2mPN *operator&() { return &p; }
  F2M &operator[](int i) { return p.coefficients[i]; }
};

struct Elem {
  F2M e;
  explicit Elem(int m) {
    F2M_Constructor(&e);
    EXPECT_EQ(F2M_Designate(m, &e), 0);
    std::memset(e.words, 0, 4 * ((m + 31) / 32));
  }
  ~Elem() { F2M_Destructor(&e); }
  F2M *operator&() { return &e; }
};

struct BinPoly {
  F2PN p;
  BinPoly() { F2PN_Constructor(&p); }
  explicit BinPoly(const std::vector<int> &exps) {
    F2PN_Constructor(&p);
    Bn b;
    SetExps(b, exps);
    PolyFromBn(b, &p);
  }
  ~BinPoly() { F2PN_Destructor(&p); }
  F2PN *operator&() { return &p; }
};

// A field under test: polynomial basis (with the exponents of its modulus
// for OpenSSL) or normal basis.
struct Field {
  std::string name;
  std::vector<int> exps;  // empty for the normal basis
  int onbM = 0;
};

const std::vector<Field> &Fields() {
  static const std::vector<Field> f = {{"pb3", {3, 1, 0}},
                                       {"pb7", {7, 1, 0}},
                                       {"pb113", {113, 9, 0}},
                                       {"pb163", {163, 7, 6, 3, 0}},
                                       {"onb10", {}, 10}};
  return f;
}

struct Ctx {
  Basis b;
  F2M_CXT *c = nullptr;
  std::vector<int> exps;
  explicit Ctx(const Field &f) : exps(f.exps) {
    int m = 0;
    if (f.exps.empty()) {
      unsigned char o[1] = {(unsigned char)f.onbM};
      EXPECT_EQ(BI_OSToBI(&b.bi, FT_F2_ONB, o, 1, &m), 0);
    } else {
      Bn p;
      SetExps(p, f.exps);
      Bytes o = BnBytes(p);
      EXPECT_EQ(BI_OSToBI(&b.bi, FT_F2_POLYNOMIAL, o.data(), (unsigned)o.size(), &m), 0);
    }
    EXPECT_EQ(F2M_PrepareContext(&b.bi, &c), 0);
  }
  int m() const { return c->m; }
  bool Normal() const { return exps.empty(); }
  // r = a*b: OpenSSL for polynomial bases, the context otherwise.
  void Mul(F2M *a, F2M *b, F2M *r) {
    if (Normal()) {
      ASSERT_EQ(c->multiply(c, a, b, r), 0);
      return;
    }
    std::vector<int> arr = exps;
    arr.push_back(-1);
    BnCtx ctx;
    Bn x, y, z;
    ToBn(a, x);
    ToBn(b, y);
    ASSERT_EQ(BN_GF2m_mod_mul_arr(z, x, y, arr.data(), ctx), 1);
    FromBn(z, r);
  }
};

void RandomElem(std::mt19937 &rng, F2M *e) {
  unsigned int W = ((unsigned)e->m + 31) / 32;
  for (unsigned int i = 0; i < W; i++) e->words[i] = rng();
  if (e->m % 32) e->words[W - 1] &= (1u << (e->m % 32)) - 1;
}

bool Zero(F2M *e) { return F2M_IsZero(e) == 0; }

// Random polynomial of degree d (leading coefficient non-zero).
void RandomPoly(std::mt19937 &rng, int m, int d, F2mPN *p) {
  ASSERT_EQ(F2mPN_realloc(d, m, p), 0);
  for (int i = 0; i <= d; i++) RandomElem(rng, &p->coefficients[i]);
  while (Zero(&p->coefficients[d])) RandomElem(rng, &p->coefficients[d]);
  p->degree = d;
}

// r = a*b with test-side arithmetic.
void PolyMul(Ctx &c, F2mPN *a, F2mPN *b, F2mPN *r) {
  int m = c.m();
  ASSERT_EQ(F2mPN_realloc(a->degree + b->degree, m, r), 0);
  for (int i = 0; i <= a->degree + b->degree; i++)
    std::memset(r->coefficients[i].words, 0, 4 * ((m + 31) / 32));
  Elem t(m);
  for (int i = 0; i <= a->degree; i++)
    for (int j = 0; j <= b->degree; j++) {
      c.Mul(&a->coefficients[i], &b->coefficients[j], &t);
      F2M_Add(&r->coefficients[i + j], &t, &r->coefficients[i + j]);
    }
  F2mPN_RecomputeDegree(a->degree + b->degree, r);
}

bool PolyEq(F2mPN *a, F2mPN *b) {
  if (a->degree != b->degree) return false;
  for (int i = 0; i <= a->degree; i++)
    if (F2M_Compare(&a->coefficients[i], &b->coefficients[i]) != 0) return false;
  return true;
}

bool IsZeroPoly(F2mPN *p) { return p->degree == 0 && Zero(&p->coefficients[0]); }

void One(const Ctx &c, F2M *e) {
  unsigned W = ((unsigned)e->m + 31) / 32;
  std::memset(e->words, 0, 4 * W);
  if (c.Normal()) {
    for (int i = 0; i < e->m; i++) e->words[i / 32] |= 1u << (i % 32);
  } else {
    e->words[0] = 1;
  }
}

// f(x) for a binary polynomial f, by Horner.
void EvalBinary(Ctx &c, F2PN *f, F2M *x, F2M *r) {
  Elem one(c.m()), t(c.m());
  One(c, &one);
  std::memset(r->words, 0, 4 * ((r->m + 31) / 32));
  for (int i = f->degree; i >= 0; i--) {
    c.Mul(r, x, &t);
    F2M_Move(&t, r);
    if ((f->words[i / 32] >> (i % 32)) & 1) F2M_Add(r, &one, r);
  }
}

struct Counter {
  SurrenderContext s;
  long calls = 0;
  long stopAt = -1;  // 1-based call that answers stop
  Counter() {
    s.Surrender = [](void *h) {
      auto *c = static_cast<Counter *>(h);
      return ++c->calls == c->stopAt ? 1 : 0;
    };
    s.handle = this;
    s.reserved = nullptr;
  }
};

TEST(F2mPN, DivideReconstructsAndLeavesDivisor) {
  std::mt19937 rng(7);
  for (const Field &f : Fields()) {
    Ctx c(f);
    const int m = c.m();
    const int shapes[][2] = {{0, 0}, {5, 0}, {3, 5}, {6, 1}, {9, 4}, {12, 12}, {20, 7}};
    for (auto &s : shapes) {
      Poly a, b, bCopy, q, r, qb, back;
      RandomPoly(rng, m, s[0], &a);
      RandomPoly(rng, m, s[1], &b);  // leading coefficient generally not one
      ASSERT_EQ(F2mPN_Move(&b, &bCopy), 0);
      ASSERT_EQ(F2mPN_Divide(c.c, &a, &b, &q, &r), 0) << f.name;
      EXPECT_TRUE(PolyEq(&b, &bCopy)) << f.name;
      EXPECT_TRUE(r.p.degree < b.p.degree || (b.p.degree == 0 && IsZeroPoly(&r))) << f.name;
      if (s[0] < s[1]) {
        EXPECT_TRUE(IsZeroPoly(&q));
      }
      PolyMul(c, &q, &b, &qb);
      ASSERT_EQ(F2mPN_Add(&qb, &r, &back), 0);
      EXPECT_TRUE(PolyEq(&back, &a)) << f.name << " " << s[0] << "/" << s[1];
      // The quotient may overwrite the dividend, the remainder the divisor.
      ASSERT_EQ(F2mPN_Divide(c.c, &a, &b, &a, &b), 0);
      EXPECT_TRUE(PolyEq(&a, &q));
      EXPECT_TRUE(PolyEq(&b, &r));
    }
    Poly a, zero;
    RandomPoly(rng, m, 3, &a);
    ASSERT_EQ(F2mPN_realloc(0, m, &zero), 0);
    Poly q, r;
    Elem t(m);
    EXPECT_EQ(F2mPN_Divide(c.c, &a, &zero, &q, &r), F2MPN_ERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(F2mPN_Mod(c.c, &t, &a, &zero, &r, nullptr), F2MPN_ERR_DIVIDE_BY_ZERO);
  }
}

TEST(F2mPN, ModByMonicAndPolling) {
  std::mt19937 rng(8);
  for (const Field &f : Fields()) {
    Ctx c(f);
    const int m = c.m();
    Poly a, b, q, r, r2, small;
    Elem t(m);
    RandomPoly(rng, m, 15, &a);
    RandomPoly(rng, m, 6, &b);
    ASSERT_EQ(F2mPN_ChangeToMonic(c.c, &b), 0);
    Elem one(m);
    One(c, &one);
    EXPECT_EQ(F2M_Compare(&b[6], &one), 0) << f.name;
    ASSERT_EQ(F2mPN_Divide(c.c, &a, &b, &q, &r), 0);
    Counter cnt;
    ASSERT_EQ(F2mPN_Mod(c.c, &t, &a, &b, &r2, &cnt.s), 0);
    EXPECT_EQ(cnt.calls, 1);
    EXPECT_TRUE(PolyEq(&r, &r2)) << f.name;
    // In place.
    ASSERT_EQ(F2mPN_Mod(c.c, &t, &a, &b, &a, nullptr), 0);
    EXPECT_TRUE(PolyEq(&a, &r));
    // A dividend of lower degree is copied without a poll.
    RandomPoly(rng, m, 4, &small);
    ASSERT_EQ(F2mPN_Mod(c.c, &t, &small, &b, &r2, &cnt.s), 0);
    EXPECT_EQ(cnt.calls, 1);
    EXPECT_TRUE(PolyEq(&small, &r2));
    cnt.stopAt = 2;
    EXPECT_EQ(F2mPN_Mod(c.c, &t, &q, &b, &r2, &cnt.s), CMP_CANCELLED);
  }
}

TEST(F2mPN, GcdDividesBothAndPoweringMatches) {
  std::mt19937 rng(9);
  for (const Field &f : Fields()) {
    Ctx c(f);
    const int m = c.m();
    Poly L, A, B, a, b, g, q, r, zero, gm;
    RandomPoly(rng, m, 3, &L);
    RandomPoly(rng, m, 5, &A);
    RandomPoly(rng, m, 4, &B);
    PolyMul(c, &L, &A, &a);
    PolyMul(c, &L, &B, &b);
    ASSERT_EQ(F2mPN_GCD(c.c, &a, &b, &g), 0) << f.name;
    EXPECT_GE(g.p.degree, 3);
    Elem one(m);
    One(c, &one);
    EXPECT_EQ(F2M_Compare(&g[g.p.degree], &one), 0);
    for (F2mPN *x : {&a, &b, &L}) {
      ASSERT_EQ(F2mPN_Divide(c.c, x, &g, &q, &r), 0);
      if (x != &L) {
        EXPECT_TRUE(IsZeroPoly(&r)) << f.name;
      }
    }
    ASSERT_EQ(F2mPN_Divide(c.c, &L, &g, &q, &r), 0);
    EXPECT_TRUE(g.p.degree > 3 || IsZeroPoly(&r));  // L divides g
    // gcd(0, b) = b made monic.
    ASSERT_EQ(F2mPN_realloc(0, m, &zero), 0);
    ASSERT_EQ(F2mPN_GCD(c.c, &zero, &b, &g), 0);
    ASSERT_EQ(F2mPN_Move(&b, &gm), 0);
    ASSERT_EQ(F2mPN_ChangeToMonic(c.c, &gm), 0);
    EXPECT_TRUE(PolyEq(&g, &gm));
    // Repeated squaring modulo a monic H (the root search's powering) equals
    // repeated multiplication.
    Poly H, s, sq, prod, red;
    Elem t(m);
    RandomPoly(rng, m, 7, &H);
    ASSERT_EQ(F2mPN_ChangeToMonic(c.c, &H), 0);
    RandomPoly(rng, m, 6, &s);
    for (int i = 0; i < 4; i++) {
      PolyMul(c, &s, &s, &prod);
      ASSERT_EQ(F2mPN_Mod(c.c, &t, &prod, &H, &red, nullptr), 0);
      ASSERT_EQ(F2mPN_Square(c.c, &s, &sq), 0);
      EXPECT_EQ(sq.p.degree, 2 * s.p.degree);
      ASSERT_EQ(F2mPN_Square(c.c, &s, &s), 0);  // in place
      EXPECT_TRUE(PolyEq(&s, &sq));
      ASSERT_EQ(F2mPN_Mod(c.c, &t, &sq, &H, &s, nullptr), 0);
      EXPECT_TRUE(PolyEq(&s, &red)) << f.name << " " << i;
    }
  }
}

TEST(F2mPN, MonicInNormalBasis) {
  // In a normal basis the element with only bit 0 set is not the one: a
  // polynomial led by it is still divided through.
  Ctx c(Fields()[4]);
  const int m = c.m();
  std::mt19937 rng(12);
  Poly p, before;
  RandomPoly(rng, m, 3, &p);
  std::memset(p[3].words, 0, 4 * ((m + 31) / 32));
  p[3].words[0] = 1;
  ASSERT_EQ(F2mPN_Move(&p, &before), 0);
  ASSERT_EQ(F2mPN_ChangeToMonic(c.c, &p), 0);
  Elem one(m), t(m);
  One(c, &one);
  EXPECT_EQ(F2M_Compare(&p[3], &one), 0);
  for (int i = 0; i < 3; i++) {  // p[i] * lead = before[i]
    c.Mul(&p[i], &before[3], &t);
    EXPECT_EQ(F2M_Compare(&t, &before[i]), 0) << i;
  }
  ASSERT_EQ(F2mPN_ChangeToMonic(c.c, &p), 0);  // already monic: unchanged
  Poly again;
  ASSERT_EQ(F2mPN_Move(&p, &again), 0);
  ASSERT_EQ(F2mPN_ChangeToMonic(c.c, &again), 0);
  EXPECT_TRUE(PolyEq(&p, &again));
}

TEST(F2mPN, LiftAndRecomputeDegree) {
  for (const Field &f : Fields()) {
    Ctx c(f);
    Poly r;
    BinPoly bp({9, 4, 0});
    ASSERT_EQ(F2mPN_F2PNToF2mPN(c.c->kind, &bp, c.m(), &r), 0);
    EXPECT_EQ(r.p.degree, 9);
    Elem one(c.m());
    One(c, &one);
    for (int i = 0; i <= 9; i++) {
      if (i == 9 || i == 4 || i == 0)
        EXPECT_EQ(F2M_Compare(&r[i], &one), 0) << f.name << i;
      else
        EXPECT_TRUE(Zero(&r[i]));
    }
    std::memset(r[9].words, 0, 4 * ((c.m() + 31) / 32));
    EXPECT_EQ(F2mPN_RecomputeDegree(9, &r), 0);
    EXPECT_EQ(r.p.degree, 4);
    EXPECT_EQ(F2mPN_RecomputeDegree(100, &r), 0);  // bound past the array
    EXPECT_EQ(r.p.degree, 4);
  }
  // A compact-form polynomial has no coefficient words to read.
  F2PN tri;
  F2PN_Constructor(&tri);
  tri.form = F2PN_TRINOMIAL;
  tri.degree = 7;
  tri.k = 1;
  Poly r;
  EXPECT_EQ(F2mPN_F2PNToF2mPN(F2M_KIND_GENERAL, &tri, 7, &r), F2PN_ERR_COMPACT);
}

// Finds a root of f with seeds 1.. and checks it; answers the roots found.
std::set<std::vector<std::uint32_t>> Roots(Ctx &c, F2PN *f, int seeds) {
  std::set<std::vector<std::uint32_t>> found;
  const int m = c.m();
  for (int seed = 1; seed <= seeds; seed++) {
    ScriptRandom rnd(seed);
    Elem root(m), v(m);
    EXPECT_EQ(F2mPN_FindRoot(rnd.get(), c.c, f, &root, nullptr), 0) << seed;
    EvalBinary(c, f, &root, &v);
    EXPECT_TRUE(Zero(&v)) << "seed " << seed;
    found.insert(std::vector<std::uint32_t>(root.e.words, root.e.words + (m + 31) / 32));
  }
  return found;
}

TEST(F2mPN, FindRootFindsEveryRoot) {
  // x^(2^m - 1) + 1 is the product of x + a over every non-zero a in F2^m.
  // (0 is never split off from a root set holding it: its trace class is
  // always the gcd side, kept on a tie.)
  {
    Ctx c(Fields()[0]);  // m = 3
    BinPoly f({7, 0});
    EXPECT_EQ(Roots(c, &f, 80).size(), 7u);
  }
  {
    Ctx c(Fields()[4]);  // normal basis, m = 10: x^3 + 1 has the roots of F4*
    BinPoly f({3, 0});
    EXPECT_EQ(Roots(c, &f, 40).size(), 3u);
    BinPoly g({2, 1, 0});  // elements of order 3
    EXPECT_EQ(Roots(c, &g, 10).size(), 2u);
  }
  {
    Ctx c(Fields()[1]);  // m = 7: an irreducible of degree 7 splits fully
    BinPoly f({7, 3, 0});
    EXPECT_EQ(Roots(c, &f, 40).size(), 7u);
  }
  // The modulus of a polynomial basis has the conjugates of x as roots.
  for (int i : {2, 3}) {
    Ctx c(Fields()[i]);
    BinPoly f(Fields()[i].exps), g({2, 1});
    EXPECT_EQ(Roots(c, &f, 1).size(), 1u);
    auto zero = Roots(c, &g, 6);  // x(x + 1): always 0, as above
    ASSERT_EQ(zero.size(), 1u);
    for (std::uint32_t w : *zero.begin()) EXPECT_EQ(w, 0u);
  }
}

TEST(F2mPN, FindRootEdges) {
  Ctx c(Fields()[1]);
  const int m = c.m();
  Elem root(m), one(m);
  One(c, &one);
  {
    ScriptRandom rnd(3);
    BinPoly f({1, 0});
    ASSERT_EQ(F2mPN_FindRoot(rnd.get(), c.c, &f, &root, nullptr), 0);
    EXPECT_EQ(F2M_Compare(&root, &one), 0);
    EXPECT_EQ(rnd.Drawn(), 0);
    BinPoly x({1});
    ASSERT_EQ(F2mPN_FindRoot(rnd.get(), c.c, &x, &root, nullptr), 0);
    EXPECT_TRUE(Zero(&root));
  }
  {
    // No root in F2^7: a non-zero constant at once, x^2 + x + 1 (roots in
    // F4 only) after the bounded number of attempts, each attempt polled.
    ScriptRandom rnd(4);
    BinPoly k({0}), g({2, 1, 0});
    Counter cnt;
    root.e.words[0] = 0x55;
    EXPECT_EQ(F2mPN_FindRoot(rnd.get(), c.c, &k, &root, &cnt.s), F2MPN_ERR_NO_ROOT);
    EXPECT_EQ(cnt.calls, 0);
    EXPECT_EQ(F2mPN_FindRoot(rnd.get(), c.c, &g, &root, &cnt.s), F2MPN_ERR_NO_ROOT);
    EXPECT_GE(cnt.calls, F2MPN_ROOT_ATTEMPTS + 1);
    EXPECT_LE(cnt.calls, (long)(F2MPN_ROOT_ATTEMPTS + 1) * m);
    EXPECT_EQ(root.e.words[0], 0x55u);
  }
  {
    // Polls: one per attempt plus one per reduction; stopping at any of them
    // returns 1 and leaves root alone.
    BinPoly f({8, 1});
    Ctx c3(Fields()[0]);
    Elem r3(3);
    ScriptRandom rnd(5);
    Counter all;
    ASSERT_EQ(F2mPN_FindRoot(rnd.get(), c3.c, &f, &r3, &all.s), 0);
    ASSERT_GE(all.calls, 3);
    for (long k = 1; k <= all.calls; k++) {
      ScriptRandom again(5);
      Counter stop;
      stop.stopAt = k;
      r3.e.words[0] = 0x5;
      EXPECT_EQ(F2mPN_FindRoot(again.get(), c3.c, &f, &r3, &stop.s), CMP_CANCELLED) << k;
      EXPECT_EQ(stop.calls, k);
      EXPECT_EQ(r3.e.words[0], 0x5u);
    }
  }
}

TEST(F2mPN, AllocationFailuresLeakNothing) {
  for (int i : {1, 4}) {
    Ctx c(Fields()[i]);
    const int m = c.m();
    BinPoly f(i == 1 ? std::vector<int>{7, 3, 0} : std::vector<int>{4, 1});
    std::mt19937 rng(11);
    Poly a, b;
    RandomPoly(rng, m, 9, &a);
    RandomPoly(rng, m, 4, &b);
    Elem root(m);
    long before = vktest::LiveBlocks();
    long runs = vktest::ForEachFailingAllocation([&](long) {
      ScriptRandom rnd(2);
      Poly q, r, g, s;
      long live = vktest::LiveBlocks();
      int s1 = F2mPN_FindRoot(rnd.get(), c.c, &f, &root, nullptr);
      EXPECT_TRUE(s1 == 0 || s1 == F2M_ERR_MEMORY) << s1;
      EXPECT_EQ(vktest::LiveBlocks(), live);
      int s2 = F2mPN_Divide(c.c, &a, &b, &q, &r);
      int s3 = s2 == 0 ? F2mPN_GCD(c.c, &a, &b, &g) : s2;
      int s4 = s3 == 0 ? F2mPN_Square(c.c, &a, &s) : s3;
      EXPECT_TRUE(s4 == 0 || s4 == F2M_ERR_MEMORY) << s4;
      return s1 == 0 && s4 == 0;
    });
    EXPECT_GT(runs, 10);
    EXPECT_EQ(vktest::LiveBlocks(), before);
  }
}

}  // namespace
