// Binary fields: arithmetic in every context kind (trinomial, pentanomial,
// general modulus) against OpenSSL's BN_GF2m routines, octet strings, the
// basis record, trace, z^2 + z = beta and random elements, allocation
// failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "f2m_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace f2mtest;

namespace {

#ifdef VESKA_SANITIZE_BUILD
constexpr int kVectors = 8;
#else
constexpr int kVectors = 40;
#endif

struct Elem {
  F2M e;
  explicit Elem(int m) {
    F2M_Constructor(&e);
    EXPECT_EQ(F2M_Designate(m, &e), 0);
  }
  ~Elem() { F2M_Destructor(&e); }
  F2M *operator&() { return &e; }
  F2M *operator->() { return &e; }
};

struct Basis {
  BI bi;
  Basis() { BI_Constructor(&bi); }
  ~Basis() { BI_Destructor(&bi); }
  BI *operator&() { return &bi; }
};

struct FieldCase {
  std::string name;
  Bytes modulus;  // field-info octets
  int kind;       // expected context kind
};

void RandomElem(std::mt19937 &rng, F2M *e) {
  unsigned int W = ((unsigned)e->m + 31) / 32;
  for (unsigned int i = 0; i < W; i++) e->words[i] = rng();
  if (e->m % 32) e->words[W - 1] &= (1u << (e->m % 32)) - 1;
}

Bytes Octets(const std::vector<int> &exps) {
  Bn b;
  SetExps(b, exps);
  return BnBytes(b);
}

// Irreducible x^m + x^k + 1 with the smallest k >= from (0 when none).
int FindTrinomial(int m, int from) {
  for (int k = from; k < m; k++) {
    Bn b;
    SetExps(b, {m, k, 0});
    if (OracleIrreducible(b)) return k;
  }
  return 0;
}

// Irreducible x^m + x^k3 + x^k2 + x + 1 with k3 >= from.
bool FindPentanomial(int m, int from, int *k3, int *k2) {
  for (int a = from; a < m; a++)
    for (int b = 2; b < a; b++) {
      Bn p;
      SetExps(p, {m, a, b, 1, 0});
      if (OracleIrreducible(p)) {
        *k3 = a;
        *k2 = b;
        return true;
      }
    }
  return false;
}

std::vector<FieldCase> Fields() {
  std::vector<FieldCase> out;
  const std::vector<int> nist[] = {{113, 9, 0},        {131, 8, 3, 2, 0}, {163, 7, 6, 3, 0},
                                   {193, 15, 0},       {233, 74, 0},      {239, 158, 0},
                                   {283, 12, 7, 5, 0}, {409, 87, 0},      {571, 10, 5, 2, 0}};
  for (const auto &e : nist)
    out.push_back({"nist" + std::to_string(e[0]), Octets(e),
                   e.size() == 3 ? F2M_KIND_TRINOMIAL : F2M_KIND_PENTANOMIAL});
  for (int m : {3, 5, 7, 15, 17, 31, 33, 63, 65, 127, 161, 191}) {
    int k = FindTrinomial(m, 1);
    if (k != 0) out.push_back({"tri" + std::to_string(m), Octets({m, k, 0}), F2M_KIND_TRINOMIAL});
    int kh = FindTrinomial(m, m / 2 + 1);  // the chunked reduction's shape
    if (kh != 0)
      out.push_back({"trihi" + std::to_string(m), Octets({m, kh, 0}), F2M_KIND_TRINOMIAL});
  }
  for (int m : {8, 17, 64, 96, 160, 163, 192, 200}) {
    int k3, k2;
    if (FindPentanomial(m, 3, &k3, &k2))
      out.push_back({"penta" + std::to_string(m), Octets({m, k3, k2, 1, 0}), F2M_KIND_PENTANOMIAL});
    if (FindPentanomial(m, m / 2 + 1, &k3, &k2))
      out.push_back(
          {"pentahi" + std::to_string(m), Octets({m, k3, k2, 1, 0}), F2M_KIND_PENTANOMIAL});
  }
  // Dense random irreducible moduli, checked by the oracle.
  ScriptRandom rnd(77);
  for (int m : {2, 3, 32, 96, 160, 161, 192, 200, 331}) {
    F2PN p;
    F2PN_Constructor(&p);
    EXPECT_EQ(F2PN_RandomIrreducPN(rnd.get(), m, &p), 0);
    Bn b;
    PolyToBn(&p, b);
    EXPECT_TRUE(OracleIrreducible(b));
    F2PN_Destructor(&p);
    Bytes o = BnBytes(b);
    F2PN q;
    F2PN_Constructor(&q);
    EXPECT_EQ(F2PN_OSToF2PN(o.data(), (unsigned)o.size(), &q), 0);
    out.push_back(
        {"dense" + std::to_string(m), o, q.form == F2PN_GENERAL ? F2M_KIND_GENERAL : q.form});
    F2PN_Destructor(&q);
  }
  return out;
}

void CheckField(BI *bi, const Bn &f, int kind, const std::string &name, std::mt19937 &rng,
                bool portable = false) {
  F2M_CXT *c = nullptr;
  ASSERT_EQ(F2M_PrepareContext(bi, &c), 0) << name;
  ASSERT_EQ(c->kind, kind) << name;
  if (portable) {
    ASSERT_EQ(F2M_SelectKernels(c, 1), 0);
  }
  const int m = c->m;
  ASSERT_EQ(m, BN_num_bits(f) - 1);
  BnCtx ctx;
  Elem a(m), b(m), r(m), r2(m), z(m);
  Bn ba, bb, br, want, t;
  ScriptRandom rnd(5);
  for (int v = 0; v < kVectors; v++) {
    RandomElem(rng, &a);
    RandomElem(rng, &b);
    if (v == 0) {  // all m bits set
      std::memset(a->words, 0xFF, 4 * ((m + 31) / 32));
      if (m % 32) a->words[(m - 1) / 32] &= (1u << (m % 32)) - 1;
    }
    ToBn(&a, ba);
    ToBn(&b, bb);

    ASSERT_EQ(c->multiply(c, &a, &b, &r), 0);
    BN_GF2m_mod_mul(want, ba, bb, f, ctx);
    ToBn(&r, br);
    ASSERT_EQ(BN_cmp(br, want), 0) << name << " mul " << v;
    // Both schoolbook routines on the same vectors.
    ASSERT_EQ(F2M_MulOverF2(c, &a, &b, &r2), 0);
    ASSERT_EQ(F2M_Compare(&r, &r2), 0) << name;
    if ((m + 31) / 32 == 6) {
      ASSERT_EQ(F2M_Mul6WordOverF2(c, &a, &b, &r2), 0);
      ASSERT_EQ(F2M_Compare(&r, &r2), 0) << name;
    }
    ASSERT_EQ(F2M_Move(&a, &r2), 0);
    ASSERT_EQ(c->multiply(c, &r2, &b, &r2), 0);  // result over an operand
    ASSERT_EQ(F2M_Compare(&r, &r2), 0) << name;

    ASSERT_EQ(c->square(c, &a, &r), 0);
    BN_GF2m_mod_sqr(want, ba, f, ctx);
    ToBn(&r, br);
    ASSERT_EQ(BN_cmp(br, want), 0) << name << " sqr " << v;

    ASSERT_EQ(F2M_Add(&a, &b, &r), 0);
    BN_GF2m_add(want, ba, bb);
    ToBn(&r, br);
    ASSERT_EQ(BN_cmp(br, want), 0);

    // Inverse: a * a^-1 = 1, the slot and Itoh-Tsujii agree.
    ASSERT_EQ(c->invert(c, &a, &r), 0) << name;
    ASSERT_EQ(F2M_Invert(c, &a, &r2), 0);
    ASSERT_EQ(F2M_Compare(&r, &r2), 0) << name << " inv " << v;
    if (F2M_IsZero(&a) != 0) {
      ToBn(&r, br);
      BN_GF2m_mod_mul(want, ba, br, f, ctx);
      ASSERT_TRUE(BN_is_one(want)) << name << " inv " << v;
    }
    // Square root as m - 1 squarings, against OpenSSL.
    if (v < 3) {
      ASSERT_EQ(F2M_Move(&a, &r), 0);
      for (int i = 1; i < m; i++) ASSERT_EQ(c->square(c, &r, &r), 0);
      ASSERT_EQ(BN_GF2m_mod_sqrt(want, ba, f, ctx), 1);
      ToBn(&r, br);
      ASSERT_EQ(BN_cmp(br, want), 0) << name << " sqrt";
    }
    // z^2 + z = beta: solvable exactly when OpenSSL finds a solution, and
    // exactly when the trace is 0.
    int tr = -1;
    ASSERT_EQ(F2M_Trace(c, &a, &tr), 0);
    int solvable = BN_GF2m_mod_solve_quad(want, ba, f, ctx);
    ERR_clear_error();
    int s = F2M_QuadraticEquation(rnd.get(), c, &a, &z);
    ASSERT_EQ(s == 0, solvable == 1) << name << " quad " << v;
    ASSERT_EQ(tr == 0, solvable == 1) << name;
    if (s == 0) {
      ASSERT_EQ(c->square(c, &z, &r), 0);
      ASSERT_EQ(F2M_Add(&r, &z, &r), 0);
      ASSERT_EQ(F2M_Compare(&r, &a), 0) << name;
    } else {
      ASSERT_EQ(s, F2M_ERR_NO_SOLUTION);
    }
  }
  // Zero inverts to zero; Tr(1) = m mod 2.
  std::memset(a->words, 0, 4 * ((m + 31) / 32));
  RandomElem(rng, &r);
  ASSERT_EQ(c->invert(c, &a, &r), 0);
  EXPECT_EQ(F2M_IsZero(&r), 0) << name;
  ASSERT_EQ(F2M_Invert(c, &a, &r), 0);
  EXPECT_EQ(F2M_IsZero(&r), 0);
  a->words[0] = 1;
  int tr = -1;
  ASSERT_EQ(F2M_Trace(c, &a, &tr), 0);
  EXPECT_EQ(tr, m % 2);
}

// The portable kernels and the processor's (PCLMULQDQ where present) on the
// same vectors: 1 asks each context for its portable kernels.
class F2MPaths : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Kernels, F2MPaths, ::testing::Values(1, 0));

TEST_P(F2MPaths, ArithmeticAgainstOpenSSL) {
  std::mt19937 rng(2026);
  const std::vector<FieldCase> fields = Fields();
  EXPECT_GT(fields.size(), 40u);
  for (const FieldCase &fc : fields) {
    Basis bi;
    int m = 0;
    ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, fc.modulus.data(), (unsigned)fc.modulus.size(), &m),
              0);
    Bn f;
    BN_bin2bn(fc.modulus.data(), (int)fc.modulus.size(), f);
    EXPECT_EQ(m, BN_num_bits(f) - 1);
    CheckField(&bi, f, fc.kind, fc.name, rng, GetParam() == 1);
  }
}

TEST(F2M, CompactInfoGivesSparseContext) {
  // The tables' compact descriptions build general-form moduli; being
  // trinomials they take the word fold like the trinomial form.
  std::mt19937 rng(5);
  const struct {
    int m;
    unsigned int info;
    std::vector<int> exps;
  } cases[] = {{233, 74u << 4, {233, 74, 0}}, {409, 87u << 4, {409, 87, 0}}};
  for (const auto &c : cases) {
    Basis bi;
    ASSERT_EQ(BI_IrreducPolyInfoToGenPolyBI(&bi, c.m, c.info), 0);
    Bn f;
    SetExps(f, c.exps);
    CheckField(&bi, f, F2M_KIND_TRINOMIAL, "info" + std::to_string(c.m), rng);
  }
  // A pentanomial record holding its middle exponents in ascending order is
  // prepared as the descending one.
  Basis bi;
  int m;
  Bytes o = Octets({163, 7, 6, 1, 0});
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, o.data(), (unsigned)o.size(), &m), 0);
  bi.bi.value.polynomial->k = 6;
  bi.bi.value.polynomial->k2 = 7;
  F2M_CXT *c;
  ASSERT_EQ(F2M_PrepareContext(&bi, &c), 0);
  EXPECT_EQ(c->k, 7);
  EXPECT_EQ(c->k2, 6);
  F2M_CXT *again;
  ASSERT_EQ(F2M_PrepareContext(&bi, &again), 0);
  EXPECT_EQ(again, c);
}

TEST(F2M, ReducibleTrinomialInversionStops) {
  // x^4 + x^2 + 1 = (x^2 + x + 1)^2: no inverse of x^2 + x + 1 exists.
  Basis bi;
  int m;
  const unsigned char o[] = {0x15};
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, o, 1, &m), 0);
  F2M_CXT *c;
  ASSERT_EQ(F2M_PrepareContext(&bi, &c), 0);
  ASSERT_EQ(c->kind, F2M_KIND_TRINOMIAL);
  Elem a(4), r(4);
  a->words[0] = 7;
  EXPECT_EQ(c->invert(c, &a, &r), F2M_ERR_UNSUPPORTED);
}

TEST(F2M, ElementEdges) {
  // m = 192: full top word, all four octets of it written.
  Elem a(192), b(192);
  for (int i = 0; i < 6; i++) a->words[i] = 0x01020304u * (i + 1) | 0x80000000u;
  unsigned char out[30];
  unsigned int len = 77;
  EXPECT_EQ(F2M_FE2OS(&a, 23, &len, out), F2M_ERR_OUTPUT_LEN);
  EXPECT_EQ(len, 77u);
  ASSERT_EQ(F2M_FE2OS(&a, 24, &len, out), 0);
  EXPECT_EQ(len, 24u);
  EXPECT_EQ(out[0], 0x86);
  EXPECT_EQ(F2M_OS2FE(out, 23, &b), F2M_ERR_INPUT);
  // Longer input: only the last 4W octets count.
  unsigned char longer[30] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::memcpy(longer + 6, out, 24);
  ASSERT_EQ(F2M_OS2FE(longer, 30, &b), 0);
  EXPECT_EQ(F2M_Compare(&a, &b), 0);

  // m = 163: a set bit at or above m in the read octets is refused.
  Elem c(163), d(163);
  unsigned char o163[21] = {0};
  o163[20] = 1;
  ASSERT_EQ(F2M_OS2FE(o163, 21, &c), 0);
  o163[0] = 0x08;  // bit 163
  EXPECT_EQ(F2M_OS2FE(o163, 21, &c), F2M_ERR_INPUT);
  EXPECT_EQ(F2M_IsUnit(&c), 0);
  // Junk above m only: IsZero answers zero and clears it.
  std::memset(d->words, 0, 24);
  d->words[5] = 0xFFFFFFF8u;
  EXPECT_EQ(F2M_IsZero(&d), 0);
  EXPECT_EQ(d->words[5], 0u);
  d->words[2] = 1;
  EXPECT_EQ(F2M_IsZero(&d), F2M_ERR_NOT_ZERO);
  // The all-ones element (normal-basis one) is not the unit.
  Elem ones(5);
  ones->words[0] = 31;
  EXPECT_EQ(F2M_IsUnit(&ones), 1);
  // Compare by word count; Move by degree.
  Elem e164(164), e160(160), e161(161);
  std::memset(e164->words, 0, 24);
  std::memset(d->words, 0, 24);
  EXPECT_EQ(F2M_Compare(&d, &e164), 0);
  EXPECT_EQ(F2M_Compare(&e160, &e161), F2M_ERR_DEGREE);
  EXPECT_EQ(F2M_Move(&d, &e164), F2M_ERR_DEGREE);
  // Designate refuses a degree of zero (it would clear word -1).
  F2M z;
  F2M_Constructor(&z);
  EXPECT_NE(F2M_Designate(0, &z), 0);
  EXPECT_EQ(z.words, nullptr);
  // Shifts.
  std::uint32_t w[2] = {0x80000001u, 0x40000000u}, s[2];
  EXPECT_EQ(F2M_ShiftLeft(w, 2, 2, s), 1u);
  EXPECT_EQ(s[0], 4u);
  EXPECT_EQ(s[1], 2u);
  EXPECT_EQ(F2M_ShiftRight(w, 2, 1, s), 0x80000000u);
  EXPECT_EQ(s[0], 0x40000000u);
  EXPECT_EQ(s[1], 0x20000000u);
}

TEST(F2M, DegreeMismatchAndSmallFields) {
  Basis bi;
  int m;
  Bytes o = Octets({163, 7, 6, 3, 0});
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, o.data(), (unsigned)o.size(), &m), 0);
  F2M_CXT *c;
  ASSERT_EQ(F2M_PrepareContext(&bi, &c), 0);
  Elem a(163), b(164), r(163);
  std::memset(a->words, 0, 24);
  std::memset(b->words, 0, 24);
  EXPECT_EQ(c->multiply(c, &a, &b, &r), F2M_ERR_DEGREE);
  EXPECT_EQ(c->square(c, &b, &r), F2M_ERR_DEGREE);
  EXPECT_EQ(c->invert(c, &b, &r), F2M_ERR_DEGREE);
  // m = 2 (x^2 + x + 1, general form): inversion is a^2.
  Basis b2;
  F2PN *p;
  const unsigned char o2[] = {0x07};
  ASSERT_EQ(BI_OSToBI(&b2, FT_F2_POLYNOMIAL, o2, 1, &m), 0);
  p = b2.bi.value.polynomial;
  ASSERT_EQ(p->form, F2PN_TRINOMIAL);
  // x^8 + 1 held in general form has no middle term: the general
  // reduction, whose products match the oracle's.
  Basis b8;
  const unsigned char o8[] = {0x01, 0x01};
  ASSERT_EQ(BI_OSToBI(&b8, FT_F2_POLYNOMIAL, o8, 2, &m), 0);
  ASSERT_EQ(b8.bi.value.polynomial->form, F2PN_GENERAL);
  ASSERT_EQ(F2M_PrepareContext(&b8, &c), 0);
  EXPECT_EQ(c->kind, F2M_KIND_GENERAL);
  {
    BnCtx ctx;
    Bn f, ba, bb, want, got;
    BN_set_bit(f, 8);
    BN_set_bit(f, 0);
    Elem x(8), y(8), z(8);
    for (unsigned int u : {0x00u, 0x01u, 0x80u, 0xC3u, 0xFFu}) {
      x->words[0] = u;
      y->words[0] = 0xB5;
      ToBn(&x, ba);
      ToBn(&y, bb);
      ASSERT_EQ(c->multiply(c, &x, &y, &z), 0);
      BN_GF2m_mod_mul(want, ba, bb, f, ctx);
      ToBn(&z, got);
      EXPECT_EQ(BN_cmp(got, want), 0) << u;
    }
  }
  // Degree 0 or 1 has no field context.
  Basis b1;
  const unsigned char o1[] = {0x03};
  ASSERT_EQ(BI_OSToBI(&b1, FT_F2_POLYNOMIAL, o1, 1, &m), 0);
  EXPECT_EQ(F2M_PrepareContext(&b1, &c), F2M_ERR_UNSUPPORTED);
  EXPECT_EQ(b1.bi.context, nullptr);
}

TEST(F2M, BasisRecordOctets) {
  Basis bi;
  int m = -1;
  const unsigned char bf[] = {0xBF}, bf4[] = {0, 0, 0, 0xBF}, five[] = {0, 0, 0, 0, 0xBF},
                      a3[] = {0xA3};
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_ONB, bf, 1, &m), 0);
  EXPECT_EQ(m, 191);
  EXPECT_EQ(bi.bi.kind, BI_NORMAL);
  unsigned char out[8];
  unsigned int len = 0;
  int ft = 0;
  ASSERT_EQ(BI_BIToOS(&bi, &ft, sizeof out, &len, out), 0);
  EXPECT_EQ(ft, FT_F2_ONB);
  ASSERT_EQ(len, 1u);
  EXPECT_EQ(out[0], 0xBF);
  EXPECT_EQ(BI_BIToOS(&bi, &ft, 0, &len, out), F2M_ERR_OUTPUT_LEN);
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_ONB, bf4, 4, &m), 0);
  EXPECT_EQ(m, 191);
  EXPECT_EQ(BI_OSToBI(&bi, FT_F2_ONB, five, 5, &m), F2M_ERR_INPUT);
  EXPECT_EQ(bi.bi.kind, BI_EMPTY);
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_ONB, bf, 0, &m), 0);
  EXPECT_EQ(m, 0);
  ASSERT_EQ(BI_BIToOS(&bi, &ft, sizeof out, &len, out), 0);
  EXPECT_EQ(len, 0u);
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_ONB, a3, 1, &m), 0);
  EXPECT_EQ(m, 163);
  F2M_CXT *c = nullptr;
  EXPECT_EQ(F2M_PrepareContext(&bi, &c), F2M_ERR_UNSUPPORTED);  // 163 has no normal basis
  EXPECT_EQ(bi.bi.context, nullptr);
  EXPECT_EQ(BI_OSToBI(&bi, 3, bf, 1, &m), F2M_ERR_UNSUPPORTED);
  EXPECT_EQ(BI_BIToOS(&bi, &ft, sizeof out, &len, out), F2M_ERR_UNSUPPORTED);
  EXPECT_EQ(F2M_PrepareContext(&bi, &c), F2M_ERR_UNSUPPORTED);
  // Polynomial records: compact forms cannot be written; general ones round-trip.
  Bytes tri = Octets({233, 74, 0});
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, tri.data(), (unsigned)tri.size(), &m), 0);
  EXPECT_EQ(m, 233);
  unsigned char big[40];
  EXPECT_EQ(BI_BIToOS(&bi, &ft, sizeof big, &len, big), F2PN_ERR_COMPACT);
  EXPECT_EQ(ft, FT_F2_POLYNOMIAL);
  Bytes gen = Octets({163, 7, 6, 3, 0});
  ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, gen.data(), (unsigned)gen.size(), &m), 0);
  ASSERT_EQ(BI_BIToOS(&bi, &ft, sizeof big, &len, big), 0);
  EXPECT_EQ(Bytes(big, big + len), gen);
  const unsigned char zero1[] = {0x00, 0x01};
  EXPECT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, zero1, 2, &m), F2M_ERR_INPUT);
  EXPECT_EQ(bi.bi.kind, BI_EMPTY);
}

TEST(F2M, RandomElementsAndQuadraticDraws) {
  ScriptRandom seq(1, {0x01, 0x02, 0x03, 0x04});
  Elem e32(32);
  ASSERT_EQ(F2M_RandomElement(seq.get(), &e32), 0);
  EXPECT_EQ(e32->words[0], 0x04030201u);
  ScriptRandom seq20(1, {0xFF, 0xFF, 0xFF, 0x99});
  Elem e20(20);
  ASSERT_EQ(F2M_RandomElement(seq20.get(), &e20), 0);
  EXPECT_EQ(seq20.Drawn(), 3);
  EXPECT_EQ(e20->words[0], 0xFFFFFu);

  // Odd m draws nothing; even m draws at least ceil(m/8) octets; beta = 0 gives 0.
  for (const std::vector<int> &exps :
       {std::vector<int>{163, 7, 6, 3, 0}, std::vector<int>{192, 7, 2, 1, 0}}) {
    Basis bi;
    int m;
    Bytes o = Octets(exps);
    ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, o.data(), (unsigned)o.size(), &m), 0);
    F2M_CXT *c;
    ASSERT_EQ(F2M_PrepareContext(&bi, &c), 0);
    Elem beta(m), z(m);
    std::memset(beta->words, 0, 4 * ((m + 31) / 32));
    ScriptRandom rnd(3);
    ASSERT_EQ(F2M_QuadraticEquation(rnd.get(), c, &beta, &z), 0);
    EXPECT_EQ(F2M_IsZero(&z), 0);
    if (m % 2) {
      EXPECT_EQ(rnd.Drawn(), 0);
    } else {
      EXPECT_GE(rnd.Drawn(), (m + 7) / 8);
    }
    // A generator stuck at zero never yields Tr(tau) = 1: the search stops.
    if (m % 2 == 0) {
      ScriptRandom stuck(1);
      stuck.zeros = true;
      EXPECT_EQ(F2M_QuadraticEquation(stuck.get(), c, &beta, &z), F2M_ERR_NO_SOLUTION);
    }
    // Half trace solves it for odd m.
    if (m % 2) {
      beta->words[0] = 6;
      int tr;
      ASSERT_EQ(F2M_Trace(c, &beta, &tr), 0);
      if (tr == 0) {
        ASSERT_EQ(F2M_HalfTrace(c, &beta, &z), 0);
        Elem r(m);
        ASSERT_EQ(c->square(c, &z, &r), 0);
        F2M_Add(&r, &z, &r);
        EXPECT_EQ(F2M_Compare(&r, &beta), 0);
      }
    }
  }
}

TEST(F2M, AllocationFailuresLeakNothing) {
  const std::vector<int> shapes[] = {{163, 7, 6, 3, 0},  // general
                                     {233, 74, 0},       // trinomial
                                     {64, 4, 3, 1, 0}};  // pentanomial
  for (const auto &exps : shapes) {
    Bytes o = Octets(exps);
    long base = vktest::LiveBlocks();
    long runs = vktest::ForEachFailingAllocation([&](long) {
      BI bi;
      BI_Constructor(&bi);
      int m = 0;
      int s = BI_OSToBI(&bi, FT_F2_POLYNOMIAL, o.data(), (unsigned)o.size(), &m);
      F2M_CXT *c = nullptr;
      if (s == 0) s = F2M_PrepareContext(&bi, &c);
      if (s != 0) {
        EXPECT_EQ(bi.context, nullptr);
      }
      F2M a, r;
      F2M_Constructor(&a);
      F2M_Constructor(&r);
      if (s == 0) s = F2M_Designate(m, &a);
      if (s == 0) s = F2M_Designate(m, &r);
      if (s == 0) {
        std::memset(a.words, 0, 4 * ((m + 31) / 32));
        a.words[0] = 0x1234;
        s = F2M_Invert(c, &a, &r);
      }
      ScriptRandom rnd(1);
      if (s == 0) s = F2M_QuadraticEquation(rnd.get(), c, &a, &r);
      if (s == F2M_ERR_NO_SOLUTION) s = 0;
      EXPECT_TRUE(s == 0 || s == F2M_ERR_MEMORY) << s;
      F2M_Destructor(&a);
      F2M_Destructor(&r);
      BI_Destructor(&bi);
      EXPECT_EQ(vktest::LiveBlocks(), base);
      return s == 0;
    });
    EXPECT_GT(runs, 5);
    // Every block released on the way was cleared first.
    vktest::ResetCounts();
    {
      Basis bi;
      int m;
      ASSERT_EQ(BI_OSToBI(&bi, FT_F2_POLYNOMIAL, o.data(), (unsigned)o.size(), &m), 0);
      F2M_CXT *c;
      ASSERT_EQ(F2M_PrepareContext(&bi, &c), 0);
      Elem a(m), r(m);
      std::mt19937 rng(1);
      RandomElem(rng, &a);
      ASSERT_EQ(F2M_Invert(c, &a, &r), 0);
    }
    for (const auto &fb : vktest::Freed()) EXPECT_TRUE(fb.cleared) << fb.size;
  }
}

}  // namespace
