// Signed integers, reals, complex numbers and complex polynomials: the
// arithmetic against GMP, the rounding rule, the stated edge values, and the
// functions against high-precision known answers.
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ecgen_test_util.h"
#include "support/t_counting.h"

namespace {

using namespace ecgentest;
using cmpr::Complex;
using cmpr::Real;
using cmpr::Signed;

// ---- Signed integers ----

const char *const kSignedValues[] = {"0",
                                     "-0",
                                     "1",
                                     "-1",
                                     "7",
                                     "-7",
                                     "2",
                                     "-2",
                                     "ffffffff",
                                     "-100000000",
                                     "123456789abcdef0123",
                                     "-fedcba9876543210fedcba98765"};

void SetSignedHex(CMPSignedInt *s, const char *hex) {
  Mpz z(hex);
  SetSigned(s, z);
  if (hex[0] == '-') s->sign = 1;  // keeps -0
}

TEST(CMPSignedInt, ArithmeticMatchesGmp) {
  for (const char *ha : kSignedValues) {
    for (const char *hb : kSignedValues) {
      SCOPED_TRACE(std::string(ha) + " op " + hb);
      Signed a, b, r;
      SetSignedHex(&a, ha);
      SetSignedHex(&b, hb);
      Mpz za(ha), zb(hb), want, got;
      mpz_add(want, za, zb);
      ASSERT_EQ(0, CMPSI_Add(&a, &b, &r));
      SignedToMpz(got, &r);
      EXPECT_EQ(0, mpz_cmp(want, got));
      EXPECT_TRUE(Normalised(&r.v.magnitude));
      mpz_sub(want, za, zb);
      ASSERT_EQ(0, CMPSI_Subtract(&a, &b, &r));
      SignedToMpz(got, &r);
      EXPECT_EQ(0, mpz_cmp(want, got));
      mpz_mul(want, za, zb);
      ASSERT_EQ(0, CMPSI_Multiply(&a, &b, &r));
      SignedToMpz(got, &r);
      EXPECT_EQ(0, mpz_cmp(want, got));
      // Compare orders by value, and +0 above -0.
      int c = mpz_cmp(za, zb);
      c = c > 0 ? 1 : c < 0 ? -1 : 0;
      if (c == 0 && a.v.sign != b.v.sign) c = a.v.sign == 0 ? 1 : -1;
      EXPECT_EQ(c, CMPSI_Compare(&a, &b));
      // Floor division with 0 <= r < b for b > 0.
      if (mpz_sgn(zb.z) > 0) {
        Signed q, rem;
        Mpz wq, wr, gq, gr;
        mpz_fdiv_qr(wq, wr, za, zb);
        ASSERT_EQ(0, CMPSI_Divide(&a, &b, &q, &rem));
        SignedToMpz(gq, &q);
        SignedToMpz(gr, &rem);
        EXPECT_EQ(0, mpz_cmp(wq, gq));
        EXPECT_EQ(0, mpz_cmp(wr, gr));
        EXPECT_EQ(0, rem.v.sign);
      }
    }
  }
}

TEST(CMPSignedInt, ResultMayBeAnOperand) {
  Signed a, b;
  SetSignedHex(&a, "-fedcba9876543210fedcba98765");
  SetSignedHex(&b, "123456789abcdef0123");
  Mpz want, got;
  Mpz za("-fedcba9876543210fedcba98765"), zb("123456789abcdef0123");
  mpz_sub(want, za, zb);
  mpz_mul(want, want, zb);
  ASSERT_EQ(0, CMPSI_Subtract(&a, &b, &a));
  ASSERT_EQ(0, CMPSI_Multiply(&a, &b, &a));
  SignedToMpz(got, &a);
  EXPECT_EQ(0, mpz_cmp(want, got));
}

TEST(CMPSignedInt, DivideSignRules) {
  // {a, b, q, r}: the remainder is never negative.
  const long cases[][4] = {{-7, 2, -4, 1}, {7, 2, 3, 1},   {-8, 2, -4, 0},
                           {7, -2, -4, 1}, {-7, -2, 3, 1}, {0, 5, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    Signed a, b, q, r;
    Mpz za(c[0]), zb(c[1]), gq, gr;
    SetSigned(&a, za);
    SetSigned(&b, zb);
    ASSERT_EQ(0, CMPSI_Divide(&a, &b, &q, &r));
    SignedToMpz(gq, &q);
    SignedToMpz(gr, &r);
    EXPECT_EQ(0, mpz_cmp_si(gq.z, c[2]));
    EXPECT_EQ(0, mpz_cmp_si(gr.z, c[3]));
  }
  Signed a, zero, q, r;
  SetSignedHex(&a, "5");
  SetSignedHex(&zero, "0");
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMPSI_Divide(&a, &zero, &q, &r));
}

// ---- Reals: the rounding rule ----

// The exact value sign * m * 2^(-32 point) rounded to P words the way every
// real operation rounds: whole words dropped, half away from zero.
void Round(mpz_ptr m, int *point, int P) {
  if (*point <= P) return;
  int drop = 32 * (*point - P);
  int negative = mpz_sgn(m) < 0;
  mpz_abs(m, m);
  int bit = mpz_tstbit(m, (mp_bitcnt_t)(drop - 1));
  mpz_fdiv_q_2exp(m, m, (mp_bitcnt_t)drop);
  if (bit) mpz_add_ui(m, m, 1);
  if (negative) mpz_neg(m, m);
  *point = P;
}

void ExpectReal(const CMPReal *x, mpz_srcptr m, int point) {
  Mpz got;
  ToMpz(got, &x->mantissa);
  if (x->sign != 0) mpz_neg(got, got);
  EXPECT_EQ(point, x->point);
  EXPECT_EQ(0, mpz_cmp(got, m)) << mpz_get_str(nullptr, 16, m) << " got "
                                << mpz_get_str(nullptr, 16, got);
  EXPECT_TRUE(Normalised(&x->mantissa));
}

struct RandomReal {
  Mpz m;
  int point = 0;
};

void Draw(std::mt19937 &rng, RandomReal *x) {
  int words = 1 + (int)(rng() % 4);
  mpz_set_ui(x->m, 0);
  for (int i = 0; i < words; ++i) {
    mpz_mul_2exp(x->m, x->m, 32);
    // Edge words: all ones, a lone top bit, zero.
    unsigned pick = rng() % 8;
    unsigned long w = pick == 0 ? 0xffffffffu : pick == 1 ? 0x80000000u : pick == 2 ? 0 : rng();
    mpz_add_ui(x->m, x->m, w);
  }
  if (rng() % 2) mpz_neg(x->m, x->m);
  x->point = (int)(rng() % 5);
}

TEST(CMPReal, ArithmeticRoundsToWholeWords) {
  std::mt19937 rng(16);
  for (int iter = 0; iter < 3000; ++iter) {
    RandomReal a, b;
    Draw(rng, &a);
    Draw(rng, &b);
    int P = (int)(rng() % 5);
    Real ra, rb, r;
    SetReal(&ra, a.m, a.point);
    SetReal(&rb, b.m, b.point);
    int top = a.point > b.point ? a.point : b.point;
    Mpz aa, bb, want;
    mpz_mul_2exp(aa, a.m, (mp_bitcnt_t)(32 * (top - a.point)));
    mpz_mul_2exp(bb, b.m, (mp_bitcnt_t)(32 * (top - b.point)));

    mpz_add(want, aa, bb);
    int point = top;
    Round(want, &point, P);
    ASSERT_EQ(0, CMPR_Add(&ra, &rb, P, &r));
    ExpectReal(&r.v, want, point);

    mpz_sub(want, aa, bb);
    point = top;
    Round(want, &point, P);
    ASSERT_EQ(0, CMPR_Subtract(&ra, &rb, P, &r));
    ExpectReal(&r.v, want, point);

    mpz_mul(want, a.m, b.m);
    point = a.point + b.point;
    Round(want, &point, P);
    ASSERT_EQ(0, CMPR_Multiply(&ra, &rb, P, &r));
    ExpectReal(&r.v, want, point);

    // Quotient: |a| 2^(32 (P + 1)) / |b| truncated, then its extra word
    // rounded away.
    if (mpz_sgn(b.m.z) != 0) {
      Mpz num, den;
      mpz_abs(num, a.m);
      mpz_abs(den, b.m);
      int k = P + b.point - a.point + 1;
      if (k >= 0)
        mpz_mul_2exp(num, num, (mp_bitcnt_t)(32 * k));
      else
        mpz_fdiv_q_2exp(num, num, (mp_bitcnt_t)(-32 * k));
      mpz_fdiv_q(want, num, den);
      int bit = mpz_tstbit(want, 31);
      mpz_fdiv_q_2exp(want, want, 32);
      if (bit) mpz_add_ui(want, want, 1);
      if (mpz_sgn(a.m.z) * mpz_sgn(b.m.z) < 0) mpz_neg(want, want);
      ASSERT_EQ(0, CMPR_Divide(&ra, &rb, P, &r));
      ExpectReal(&r.v, want, P);
    }

    int c = mpz_cmp(aa, bb);
    if (mpz_sgn(aa.z) == 0 && mpz_sgn(bb.z) == 0) c = 0;
    EXPECT_EQ(c > 0 ? 1 : c < 0 ? -1 : 0, CMPR_Compare(&ra, &rb));
  }
}

TEST(CMPReal, OperandsMayBeTheResult) {
  Real a, b;
  SetReal(&a, "-1234567890abcdef1234", 2);
  SetReal(&b, "fedcba987654321", 1);
  Real sum, product;
  ASSERT_EQ(0, CMPR_Add(&a, &b, 3, &sum));
  ASSERT_EQ(0, CMPR_Multiply(&sum, &b, 2, &product));
  ASSERT_EQ(0, CMPR_Add(&a, &b, 3, &a));
  ASSERT_EQ(0, CMPR_Multiply(&a, &b, 2, &a));
  EXPECT_EQ(0, CMPR_Compare(&a, &product));
  EXPECT_EQ(product.v.point, a.v.point);
  ASSERT_EQ(0, CMPR_Divide(&a, &a, 2, &a));
  Real one;
  ASSERT_EQ(0, CMPR_CMPWordToCMPReal(1, &one));
  EXPECT_EQ(0, CMPR_Compare(&a, &one));
}

TEST(CMPReal, EdgeValues) {
  // 1.5 * 2 at P = 4 keeps its exact point 1.
  Real x, two, r;
  SetReal(&x, "180000000", 1);
  ASSERT_EQ(0, CMPR_CMPWordToCMPReal(2, &two));
  ASSERT_EQ(0, CMPR_Multiply(&x, &two, 4, &r));
  EXPECT_EQ(1, r.v.point);
  ASSERT_EQ(2, r.v.mantissa.length);
  EXPECT_EQ(3u, r.v.mantissa.value[1]);

  // {e, point, mantissa hex} of 2^e.
  struct {
    int e, point;
    const char *mantissa;
  } powers[] = {{-1, 1, "80000000"},
                {-32, 1, "1"},
                {-33, 2, "80000000"},
                {0, 0, "1"},
                {40, 0, "10000000000"}};
  for (const auto &p : powers) {
    SCOPED_TRACE(p.e);
    ASSERT_EQ(0, CMPR_PowerOfTwo(p.e, &r));
    Mpz want(p.mantissa);
    ExpectReal(&r.v, want, p.point);
  }

  // Rounding to an integer: half up on the magnitude, sign kept.
  struct {
    const char *x;
    int point;
    long want;
  } toInt[] = {{"280000000", 1, 3},    {"-280000000", 1, -3}, {"27fffffff", 1, 2},
               {"-7fffffff", 1, 0},    {"5", 0, 5},           {"-80000000", 1, -1},
               {"3", -1, 0x300000000L}};
  for (const auto &t : toInt) {
    SCOPED_TRACE(t.x);
    Real v;
    Signed s;
    SetReal(&v, t.x, t.point);
    ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(&v, &s));
    Mpz got;
    ToMpz(got, &s.v.magnitude);
    EXPECT_EQ(0, mpz_cmp_si(got.z, t.want < 0 ? -t.want : t.want));
    EXPECT_EQ(t.x[0] == '-' ? 1 : 0, s.v.sign);
  }

  // Truncation: integer part of |x| and the sign apart.
  Real v;
  SetReal(&v, "-2ffffffff", 1);
  cmpw::Scratch integer;
  int sign = 0;
  ASSERT_EQ(0, CMPR_CMPRealTruncate(&v, &integer, &sign));
  EXPECT_EQ(1, sign);
  EXPECT_EQ(2u, (&integer)->value[0]);

  // +0 is above -0; equal values at different points compare equal.
  Real pz, nz, a, b;
  SetReal(&pz, "0", 0);
  SetReal(&nz, "0", 2);
  nz.v.sign = 1;
  EXPECT_EQ(1, CMPR_Compare(&pz, &nz));
  EXPECT_EQ(-1, CMPR_Compare(&nz, &pz));
  SetReal(&a, "180000000", 1);
  SetReal(&b, "1800000000000000000000000", 3);
  EXPECT_EQ(0, CMPR_Compare(&a, &b));
}

TEST(CMPReal, MagnitudeSubtractionReportsTheSign) {
  Real a, b, r;
  SetReal(&a, "3", 0);
  SetReal(&b, "-500000000", 1);  // -5 at one word
  EXPECT_EQ(CMP_NEGATIVE, CMPR_NonNegSub(&a, &b, 2, &r));
  Mpz want("200000000");
  ExpectReal(&r.v, want, 1);
  EXPECT_EQ(0, CMPR_NonNegSub(&b, &a, 2, &r));
  ExpectReal(&r.v, want, 1);
  Real zero;
  SetReal(&zero, "0", 1);
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMPR_Divide(&a, &zero, 2, &r));
}

// ---- Roots ----

TEST(CMPReal, RootsAgreeWithGmpWithinTwoUnits) {
  // {x hex, point}: integers, fractions, a value with many words. Fixed
  // point keeps P words after the point, so a root far below 1 has fewer
  // significant bits: the inputs stay above 1/4.
  struct {
    const char *x;
    int point;
  } inputs[] = {{"2", 0},
                {"5", 0},
                {"1b", 0},
                {"40000000", 1},
                {"123456789abcdef0fedcba987654321", 2},
                {"f4240c0000000", 1}};
  for (int k = 2; k <= 4; ++k) {
    for (const auto &in : inputs) {
      for (int P : {1, 3, 8}) {
        if (k * P < in.point) continue;  // the oracle below needs an integer radicand
        SCOPED_TRACE(std::string(in.x) + " k " + std::to_string(k) + " P " + std::to_string(P));
        Real x, r;
        SetReal(&x, in.x, in.point);
        int status = k == 2   ? CMPR_Sqrt(&x, P, &r)
                     : k == 3 ? CMPR_CubeRoot(&x, P, &r)
                              : CMPR_QuarticRoot(&x, P, &r);
        ASSERT_EQ(0, status);
        // floor(root(m 2^(32 (kP - point)))) = root(x) 2^(32 P), floored.
        Mpz m(in.x), want, got, diff;
        mpz_mul_2exp(m, m, (mp_bitcnt_t)(32 * (k * P - in.point)));
        mpz_root(want, m, (unsigned long)k);
        RealToMpz(got, &r.v, P);
        mpz_sub(diff, got, want);
        EXPECT_LE(mpz_cmpabs_ui(diff, 2), 0) << mpz_get_str(nullptr, 10, diff);
      }
    }
  }
}

TEST(CMPReal, RootsOfNegativeNumbers) {
  Real x, r;
  SetReal(&x, "-1", 0);
  EXPECT_EQ(CMPR_NEGATIVE_ROOT, CMPR_Sqrt(&x, 2, &r));
  EXPECT_EQ(CMPR_NEGATIVE_ROOT, CMPR_QuarticRoot(&x, 2, &r));
  // The cube root keeps the sign: cbrt(-27) = -3.
  SetReal(&x, "-1b", 0);
  ASSERT_EQ(0, CMPR_CubeRoot(&x, 2, &r));
  Mpz got, want("-30000000000000000");
  RealToMpz(got, &r.v, 2);
  mpz_sub(got, got, want);
  EXPECT_LE(mpz_cmpabs_ui(got, 2), 0);
}

// ---- Functions against high-precision values ----

struct Kat {
  std::string kind;
  int P = 0, pin = 0;
  std::string inRe, inIm, outRe, outIm;
};

std::vector<Kat> ReadKats() {
  std::ifstream in(std::string(VESKA_TEST_DATA) + "/ecgen/data/real_kat.txt");
  std::vector<Kat> kats;
  Kat k;
  while (in >> k.kind >> k.P >> k.pin >> k.inRe >> k.inIm >> k.outRe >> k.outIm) kats.push_back(k);
  return kats;
}

// |got - want| in units of the last word, against a bound of slack units
// plus |want| 2^(-(32 (P - 1) - 8)) when the argument was scaled down by
// whole words (the powering magnifies the last word's error).
void ExpectClose(const CMPReal *got, const std::string &wantHex, int P, long slack, bool relative) {
  Mpz want, g, diff, bound;
  mpz_set_str(want, wantHex.c_str(), 16);
  RealToMpz(g, got, P);
  mpz_sub(diff, g, want);
  mpz_abs(diff, diff);
  mpz_set_ui(bound, (unsigned long)slack);
  if (relative) {
    Mpz rel;
    mpz_abs(rel, want);
    mpz_fdiv_q_2exp(rel, rel, (mp_bitcnt_t)(32 * (P - 1) - 8));
    mpz_add(bound, bound, rel);
  }
  EXPECT_LE(mpz_cmp(diff, bound), 0) << "off by " << mpz_get_str(nullptr, 10, diff);
}

TEST(CMPReal, FunctionsMatchHighPrecisionValues) {
  std::vector<Kat> kats = ReadKats();
  ASSERT_EQ(42u, kats.size());
  for (const Kat &k : kats) {
    SCOPED_TRACE(k.kind + " " + k.inRe + " " + k.inIm + " P " + std::to_string(k.P));
    Real x, r;
    Complex z, out;
    SetReal(&x, k.inRe.c_str(), k.pin);
    SetReal(&z.v.re, k.inRe.c_str(), k.pin);
    SetReal(&z.v.im, k.inIm.c_str(), k.pin);
    bool wide = cmpr::BinaryExponent(&x) > 0 || cmpr::BinaryExponent(&z.v.im) > 0;
    if (k.kind == "exp") {
      ASSERT_EQ(0, CMPR_Exp(&x, k.P, &r));
      ExpectClose(&r.v, k.outRe, k.P, 4, wide);
    } else if (k.kind == "ln") {
      ASSERT_EQ(0, CMPR_NaturalLog((CMPWord)std::stoul(k.inRe, nullptr, 16), k.P, &r));
      // One rounding per term of each of the n - 1 series.
      ExpectClose(&r.v, k.outRe, k.P, 2 * (long)std::stoul(k.inRe, nullptr, 16) + 8, false);
    } else if (k.kind == "qroot") {
      ASSERT_EQ(0, CMPR_QuarticRoot(&x, k.P, &r));
      ExpectClose(&r.v, k.outRe, k.P, 2, false);
    } else if (k.kind == "expimg") {
      ASSERT_EQ(0, CMPC_ExpImg(&x, k.P, &out));
      ExpectClose(&out.v.re, k.outRe, k.P, 8, false);
      ExpectClose(&out.v.im, k.outIm, k.P, 8, false);
    } else {
      ASSERT_EQ(0, CMPC_Exp(&z, k.P, &out));
      ExpectClose(&out.v.re, k.outRe, k.P, 8, wide);
      ExpectClose(&out.v.im, k.outIm, k.P, 8, wide);
    }
  }
}

TEST(CMPComplex, ExpImgOfZeroIsExactlyOne) {
  Real zero;
  Complex r;
  SetReal(&zero, "0", 3);
  ASSERT_EQ(0, CMPC_ExpImg(&zero, 3, &r));
  Mpz one("1"), nothing("0");
  ExpectReal(&r.v.re, one, 0);
  ExpectReal(&r.v.im, nothing, 0);
}

// ---- Complex numbers ----

TEST(CMPComplex, ProductQuotientModulus) {
  // (1 + 2i)(3 - 4i) = 11 + 2i exactly; back by division within a unit.
  Complex a, b, p, q;
  SetReal(&a.v.re, "1", 0);
  SetReal(&a.v.im, "2", 0);
  SetReal(&b.v.re, "3", 0);
  SetReal(&b.v.im, "-4", 0);
  ASSERT_EQ(0, CMPC_Multiply(&a, &b, 4, &p));
  Mpz eleven("b"), two("2"), five("19");
  ExpectReal(&p.v.re, eleven, 0);
  ExpectReal(&p.v.im, two, 0);
  ASSERT_EQ(0, CMPC_Divide(&p, &b, 4, &q));
  Mpz got;
  RealToMpz(got, &q.v.re, 4);
  mpz_sub(got, got, Mpz("100000000000000000000000000000000"));
  EXPECT_LE(mpz_cmpabs_ui(got, 1), 0);
  RealToMpz(got, &q.v.im, 4);
  mpz_sub(got, got, Mpz("200000000000000000000000000000000"));
  EXPECT_LE(mpz_cmpabs_ui(got, 1), 0);
  Real m;
  ASSERT_EQ(0, CMPC_Modulus(&b, 4, &m));
  ExpectReal(&m.v, five, 0);
  Complex c;
  ASSERT_EQ(0, CMPC_Conjugate(&b, &c));
  EXPECT_EQ(0, c.v.im.sign);
  Complex zero;
  SetReal(&zero.v.re, "0", 0);
  SetReal(&zero.v.im, "0", 0);
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMPC_Divide(&a, &zero, 4, &q));
  // z^5 = (1 + 2i)^5 = 41 - 38i.
  cmpw::Scratch n;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(5, &n));
  ASSERT_EQ(0, CMPC_ExpInt(&a, &n, 2, &p));
  Mpz re("29"), im("-26");
  ExpectReal(&p.v.re, re, 0);
  ExpectReal(&p.v.im, im, 0);
}

// ---- Polynomials ----

struct Poly {
  CMPComplexPolynomial p;
  Poly() { CMPCP_Constructor(&p); }
  ~Poly() { CMPCP_Destructor(&p); }
  CMPComplexPolynomial *operator&() { return &p; }
};

TEST(CMPComplexPolynomial, ReallocAndMultiply) {
  Poly a, b, r;
  // a = t + 1, b = t - i.
  ASSERT_EQ(0, CMPCP_ReallocNoCopy(1, &a));
  ASSERT_EQ(0, CMPCP_ReallocNoCopy(1, &b));
  SetReal(&a.p.coefficients[0].re, "1", 0);
  SetReal(&a.p.coefficients[1].re, "1", 0);
  SetReal(&b.p.coefficients[0].im, "-1", 0);
  SetReal(&b.p.coefficients[1].re, "1", 0);
  a.p.degree = b.p.degree = 1;
  // A smaller request keeps everything.
  ASSERT_EQ(0, CMPCP_ReallocNoCopy(0, &a));
  EXPECT_EQ(1, a.p.degree);
  EXPECT_EQ(2, a.p.capacity);
  EXPECT_EQ(1u, a.p.coefficients[1].re.mantissa.value[0]);

  ASSERT_EQ(0, CMPCP_ReallocNoCopy(1, &r));
  EXPECT_EQ(CMPCP_TOO_FEW_SLOTS, CMPCP_Multiply(&a, &b, 2, &r));
  ASSERT_EQ(0, CMPCP_ReallocNoCopy(2, &r));
  EXPECT_EQ(0, r.p.degree);
  ASSERT_EQ(0, CMPCP_Multiply(&a, &b, 2, &r));
  // (t + 1)(t - i) = t^2 + (1 - i) t - i.
  ASSERT_EQ(2, r.p.degree);
  Mpz zero("0"), one("1"), minusOne("-1");
  ExpectReal(&r.p.coefficients[0].re, zero, 0);
  ExpectReal(&r.p.coefficients[0].im, minusOne, 0);
  ExpectReal(&r.p.coefficients[1].re, one, 0);
  ExpectReal(&r.p.coefficients[1].im, minusOne, 0);
  ExpectReal(&r.p.coefficients[2].re, one, 0);
  ExpectReal(&r.p.coefficients[2].im, zero, 0);
}

TEST(CMPComplexPolynomial, FailedAllocationsLeakNothing) {
  long live = vktest::LiveBlocks();
  vktest::ForEachFailingAllocation([&](long) {
    Poly a;
    int status = CMPCP_ReallocNoCopy(3, &a);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY);
    return status == 0;
  });
  EXPECT_EQ(live, vktest::LiveBlocks());
}

}  // namespace
