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

// GMP has no negative zero, so Mpz("-0") loses its sign and the flag is set from the text
// afterwards. For the other negative values this only repeats the sign they already have.
void SetSignedHex(CMPSignedInt *s, const char *hex) {
  Mpz z(hex);
  SetSigned(s, z);
  if (hex[0] == '-') s->sign = 1;  // keeps -0
}

// Runs all 144 ordered pairs of the table, so each value also meets itself and its place on either
// side. r is reused for sum, difference and product, so each call must fully replace the previous
// result, including when the new one is shorter.
TEST(CMPSignedInt, ArithmeticMatchesGmp) {
  for (const char *ha : kSignedValues) {
    for (const char *hb : kSignedValues) {
      SCOPED_TRACE(std::string(ha) + " op " + hb);
      Signed a, b, r;
      SetSignedHex(a.get(), ha);
      SetSignedHex(b.get(), hb);
      Mpz za(ha), zb(hb), want, got;
      mpz_add(want, za, zb);
      ASSERT_EQ(0, CMPSI_Add(a.get(), b.get(), r.get()));
      SignedToMpz(got, r.get());
      EXPECT_EQ(0, mpz_cmp(want, got));
      EXPECT_TRUE(Normalised(&r->magnitude));
      mpz_sub(want, za, zb);
      ASSERT_EQ(0, CMPSI_Subtract(a.get(), b.get(), r.get()));
      SignedToMpz(got, r.get());
      EXPECT_EQ(0, mpz_cmp(want, got));
      mpz_mul(want, za, zb);
      ASSERT_EQ(0, CMPSI_Multiply(a.get(), b.get(), r.get()));
      SignedToMpz(got, r.get());
      EXPECT_EQ(0, mpz_cmp(want, got));
      // Compare orders by value, and +0 above -0.
      int c = mpz_cmp(za, zb);
      // mpz_cmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before the
      // exact comparison with CMPSI_Compare.
      c = c > 0 ? 1 : c < 0 ? -1 : 0;
      // Equal values with different sign flags can only be the two zeros: "0" against "-0" expects
      // 1, and the reverse expects -1.
      if (c == 0 && a->sign != b->sign) c = a->sign == 0 ? 1 : -1;
      EXPECT_EQ(c, CMPSI_Compare(a.get(), b.get()));
      // Floor division with 0 <= r < b for b > 0.
      if (mpz_sgn(zb.z) > 0) {
        Signed q, rem;
        Mpz wq, wr, gq, gr;
        // mpz_fdiv_qr rounds the quotient down and gives the remainder the divisor's sign, so with
        // b > 0 it yields the wanted range: -7 by 2 is -4 remainder 1. Negative divisors follow
        // another rule and are left to DivideSignRules.
        mpz_fdiv_qr(wq, wr, za, zb);
        ASSERT_EQ(0, CMPSI_Divide(a.get(), b.get(), q.get(), rem.get()));
        SignedToMpz(gq, q.get());
        SignedToMpz(gr, rem.get());
        EXPECT_EQ(0, mpz_cmp(wq, gq));
        EXPECT_EQ(0, mpz_cmp(wr, gr));
        // Covers exact division of a negative value too: -7 by 7 must leave +0, not -0, which the
        // comparison through GMP above could not tell apart.
        EXPECT_EQ(0, rem->sign);
      }
    }
  }
}

// Computes (a - b) * b with a as both first operand and result of each call. The second call
// depends on the first having stored a correct a and left b untouched.
TEST(CMPSignedInt, ResultMayBeAnOperand) {
  Signed a, b;
  SetSignedHex(a.get(), "-fedcba9876543210fedcba98765");
  SetSignedHex(b.get(), "123456789abcdef0123");
  Mpz want, got;
  Mpz za("-fedcba9876543210fedcba98765"), zb("123456789abcdef0123");
  mpz_sub(want, za, zb);
  mpz_mul(want, want, zb);
  ASSERT_EQ(0, CMPSI_Subtract(a.get(), b.get(), a.get()));
  ASSERT_EQ(0, CMPSI_Multiply(a.get(), b.get(), a.get()));
  SignedToMpz(got, a.get());
  EXPECT_EQ(0, mpz_cmp(want, got));
}

TEST(CMPSignedInt, DivideSignRules) {
  // {a, b, q, r}: the remainder is never negative.
  const long cases[][4] = {{-7, 2, -4, 1}, {7, 2, 3, 1},   {-8, 2, -4, 0},
                           {7, -2, -4, 1}, {-7, -2, 3, 1}, {0, 5, 0, 0}};
  // The quotient is floored for either sign of b, and the remainder is the magnitude of a - q*b.
  // With a negative divisor a = q*b + r therefore need not hold: for 7 and -2 the quotient is -4,
  // 7 - 8 is -1, and the remainder given is 1.
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    Signed a, b, q, r;
    Mpz za(c[0]), zb(c[1]), gq, gr;
    SetSigned(a.get(), za);
    SetSigned(b.get(), zb);
    ASSERT_EQ(0, CMPSI_Divide(a.get(), b.get(), q.get(), r.get()));
    SignedToMpz(gq, q.get());
    SignedToMpz(gr, r.get());
    EXPECT_EQ(0, mpz_cmp_si(gq.z, c[2]));
    EXPECT_EQ(0, mpz_cmp_si(gr.z, c[3]));
  }
  Signed a, zero, q, r;
  SetSignedHex(a.get(), "5");
  SetSignedHex(zero.get(), "0");
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMPSI_Divide(a.get(), zero.get(), q.get(), r.get()));
}

// ---- Reals: the rounding rule ----

// The exact value sign * m * 2^(-32 point) rounded to P words the way every
// real operation rounds: whole words dropped, half away from zero.
void Round(mpz_ptr m, int *point, int P) {
  // A value that already fits keeps its smaller point; it is not padded with zero words up to P.
  // The callers compare points exactly, so this is part of the rule.
  if (*point <= P) return;
  int drop = 32 * (*point - P);
  int negative = mpz_sgn(m) < 0;
  // Rounding works on the magnitude, because mpz_tstbit reads a negative number as two's
  // complement and mpz_fdiv_q_2exp rounds towards minus infinity. Either would break the symmetry
  // between x and -x.
  mpz_abs(m, m);
  // The highest dropped bit is worth half a unit of the last kept word, so it alone decides. For m
  // = 0x180000000 at point 1 and P = 0, drop is 32, bit 31 is set, and the quotient 1 becomes 2;
  // the negated input gives -2.
  int bit = mpz_tstbit(m, (mp_bitcnt_t)(drop - 1));
  mpz_fdiv_q_2exp(m, m, (mp_bitcnt_t)drop);
  if (bit) mpz_add_ui(m, m, 1);
  if (negative) mpz_neg(m, m);
  *point = P;
}

// Stricter than comparing values: the same number held at another point fails. The sign of a zero
// is not checked, since negating a GMP zero changes nothing; tests that care about -0 look at the
// sign field themselves.
void ExpectReal(const CMPReal *x, mpz_srcptr m, int point) {
  Mpz got;
  ToMpz(got, &x->mantissa);
  if (x->sign != 0) mpz_neg(got, got);
  EXPECT_EQ(point, x->point);
  EXPECT_EQ(0, mpz_cmp(got, m)) << mpz_get_str(nullptr, 16, m) << " got "
                                << mpz_get_str(nullptr, 16, got);
  EXPECT_TRUE(Normalised(&x->mantissa));
}

// Stands for m * 2^(-32 point), with the sign carried by m.
struct RandomReal {
  Mpz m;
  int point = 0;
};

// Builds m from the top word down, one to four words long. The point is drawn independently of the
// length, so both pure fractions and numbers with several integer words occur.
void Draw(std::mt19937 &rng, RandomReal *x) {
  int words = 1 + (int)(rng() % 4);
  mpz_set_ui(x->m, 0);
  for (int i = 0; i < words; ++i) {
    mpz_mul_2exp(x->m, x->m, 32);
    // Edge words: all ones, a lone top bit, zero.
    unsigned pick = rng() % 8;
    // All ones provokes long carries, a lone top bit is exactly one half when it is the first
    // dropped word, and a zero word in front makes m shorter than the drawn length.
    unsigned long w = pick == 0 ? 0xffffffffu : pick == 1 ? 0x80000000u : pick == 2 ? 0 : rng();
    mpz_add_ui(x->m, x->m, w);
  }
  if (rng() % 2) mpz_neg(x->m, x->m);
  x->point = (int)(rng() % 5);
}

TEST(CMPReal, ArithmeticRoundsToWholeWords) {
  // The fixed seed gives the same sequence on each run, so a failing iteration can be reproduced.
  std::mt19937 rng(16);
  for (int iter = 0; iter < 3000; ++iter) {
    RandomReal a, b;
    Draw(rng, &a);
    Draw(rng, &b);
    int P = (int)(rng() % 5);
    Real ra, rb, r;
    SetReal(ra.get(), a.m, a.point);
    SetReal(rb.get(), b.m, b.point);
    // Sums and comparisons need both integers at one scale, so the operand with the smaller point
    // is shifted up by whole words to the larger one. This is exact, and only Round loses digits
    // afterwards.
    int top = a.point > b.point ? a.point : b.point;
    Mpz aa, bb, want;
    mpz_mul_2exp(aa, a.m, (mp_bitcnt_t)(32 * (top - a.point)));
    mpz_mul_2exp(bb, b.m, (mp_bitcnt_t)(32 * (top - b.point)));

    mpz_add(want, aa, bb);
    int point = top;
    Round(want, &point, P);
    ASSERT_EQ(0, CMPR_Add(ra.get(), rb.get(), P, r.get()));
    ExpectReal(r.get(), want, point);

    mpz_sub(want, aa, bb);
    point = top;
    Round(want, &point, P);
    ASSERT_EQ(0, CMPR_Subtract(ra.get(), rb.get(), P, r.get()));
    ExpectReal(r.get(), want, point);

    mpz_mul(want, a.m, b.m);
    // The scales multiply, so the points add and no alignment is needed. With points 2 and 3 the
    // exact product has point 5 before it is rounded to P.
    point = a.point + b.point;
    Round(want, &point, P);
    ASSERT_EQ(0, CMPR_Multiply(ra.get(), rb.get(), P, r.get()));
    ExpectReal(r.get(), want, point);

    // Quotient: |a| 2^(32 (P + 1)) / |b| truncated, then its extra word
    // rounded away.
    if (mpz_sgn(b.m.z) != 0) {
      Mpz num, den;
      mpz_abs(num, a.m);
      mpz_abs(den, b.m);
      // The quotient of the mantissas is off by 2^(32 (b.point - a.point)), which is folded into
      // the shift together with the P + 1 wanted words. With P = 0, a.point = 4 and b.point = 0, k
      // is -3.
      int k = P + b.point - a.point + 1;
      // Dropping low words of the numerator first does no harm for negative k: flooring twice
      // gives the same integer as one floored division by the divisor times 2^(-32 k).
      if (k >= 0)
        mpz_mul_2exp(num, num, (mp_bitcnt_t)(32 * k));
      else
        mpz_fdiv_q_2exp(num, num, (mp_bitcnt_t)(-32 * k));
      mpz_fdiv_q(want, num, den);
      int bit = mpz_tstbit(want, 31);
      mpz_fdiv_q_2exp(want, want, 32);
      if (bit) mpz_add_ui(want, want, 1);
      if (mpz_sgn(a.m.z) * mpz_sgn(b.m.z) < 0) mpz_neg(want, want);
      ASSERT_EQ(0, CMPR_Divide(ra.get(), rb.get(), P, r.get()));
      // Unlike a sum or product, a quotient is expected at point P even if it is exact with fewer
      // words.
      ExpectReal(r.get(), want, P);
    }

    int c = mpz_cmp(aa, bb);
    if (mpz_sgn(aa.z) == 0 && mpz_sgn(bb.z) == 0) c = 0;
    EXPECT_EQ(c > 0 ? 1 : c < 0 ? -1 : 0, CMPR_Compare(ra.get(), rb.get()));
  }
}

// Results written to separate objects serve as the reference for the same steps done in place. The
// points are compared as well, since CMPR_Compare looks at the value and accepts different points.
TEST(CMPReal, OperandsMayBeTheResult) {
  Real a, b;
  SetReal(a.get(), "-1234567890abcdef1234", 2);
  SetReal(b.get(), "fedcba987654321", 1);
  Real sum, product;
  ASSERT_EQ(0, CMPR_Add(a.get(), b.get(), 3, sum.get()));
  ASSERT_EQ(0, CMPR_Multiply(sum.get(), b.get(), 2, product.get()));
  ASSERT_EQ(0, CMPR_Add(a.get(), b.get(), 3, a.get()));
  ASSERT_EQ(0, CMPR_Multiply(a.get(), b.get(), 2, a.get()));
  EXPECT_EQ(0, CMPR_Compare(a.get(), product.get()));
  EXPECT_EQ(product->point, a->point);
  // All three arguments are one object here, so the divisor must not be overwritten while it is
  // still being read. A nonzero x / x must come out as exactly 1.
  ASSERT_EQ(0, CMPR_Divide(a.get(), a.get(), 2, a.get()));
  Real one;
  ASSERT_EQ(0, CMPR_CMPWordToCMPReal(1, one.get()));
  EXPECT_EQ(0, CMPR_Compare(a.get(), one.get()));
}

TEST(CMPReal, EdgeValues) {
  // 1.5 * 2 at P = 4 keeps its exact point 1.
  Real x, two, r;
  SetReal(x.get(), "180000000", 1);
  ASSERT_EQ(0, CMPR_CMPWordToCMPReal(2, two.get()));
  ASSERT_EQ(0, CMPR_Multiply(x.get(), two.get(), 4, r.get()));
  EXPECT_EQ(1, r->point);
  // The product is 0x300000000: low word 0, high word 3. The zero word after the point is kept,
  // not trimmed, and the length is asserted first because the next line reads the second word.
  ASSERT_EQ(2, r->mantissa.length);
  EXPECT_EQ(3u, r->mantissa.value[1]);

  // {e, point, mantissa hex} of 2^e.
  struct {
    // The expected point is the fewest words that can hold 2^e, and 0 once e is not negative. For
    // e = -33 that is 2, as 2^31 * 2^-64 = 2^-33.
    int e, point;
    const char *mantissa;
  } powers[] = {{-1, 1, "80000000"},
                {-32, 1, "1"},
                {-33, 2, "80000000"},
                {0, 0, "1"},
                {40, 0, "10000000000"}};
  for (const auto &p : powers) {
    SCOPED_TRACE(p.e);
    ASSERT_EQ(0, CMPR_PowerOfTwo(p.e, r.get()));
    Mpz want(p.mantissa);
    ExpectReal(r.get(), want, p.point);
  }

  // Rounding to an integer: half up on the magnitude, sign kept.
  struct {
    const char *x;
    // A negative point means whole zero words below the mantissa: 3 at point -1 is 3 * 2^32. The
    // other rows sit on or just beside one half, such as 0x280000000 at point 1, which is 2.5.
    int point;
    long want;
  } toInt[] = {{"280000000", 1, 3},    {"-280000000", 1, -3}, {"27fffffff", 1, 2},
               {"-7fffffff", 1, 0},    {"5", 0, 5},           {"-80000000", 1, -1},
               {"3", -1, 0x300000000L}};
  for (const auto &t : toInt) {
    SCOPED_TRACE(t.x);
    Real v;
    Signed s;
    SetReal(v.get(), t.x, t.point);
    ASSERT_EQ(0, CMPR_CMPRealToCMPSignedInt(v.get(), s.get()));
    Mpz got;
    ToMpz(got, &s->magnitude);
    // Magnitude and sign are checked apart because a long cannot hold -0: -7fffffff at point 1 is
    // just under one half, rounds to 0 and still has to keep sign 1.
    EXPECT_EQ(0, mpz_cmp_si(got.z, t.want < 0 ? -t.want : t.want));
    EXPECT_EQ(t.x[0] == '-' ? 1 : 0, s->sign);
  }

  // Truncation: integer part of |x| and the sign apart.
  Real v;
  // Just below 3 in magnitude, so truncation gives 2 where rounding would give 3.
  SetReal(v.get(), "-2ffffffff", 1);
  cmpw::Scratch integer;
  int sign = 0;
  ASSERT_EQ(0, CMPR_CMPRealTruncate(v.get(), integer.get(), &sign));
  EXPECT_EQ(1, sign);
  EXPECT_EQ(2u, integer->value[0]);

  // +0 is above -0; equal values at different points compare equal.
  Real pz, nz, a, b;
  SetReal(pz.get(), "0", 0);
  SetReal(nz.get(), "0", 2);
  // The flag is set by hand, since "0" yields a positive zero. The two zeros also have different
  // points, which must not affect their order.
  nz->sign = 1;
  EXPECT_EQ(1, CMPR_Compare(pz.get(), nz.get()));
  EXPECT_EQ(-1, CMPR_Compare(nz.get(), pz.get()));
  SetReal(a.get(), "180000000", 1);
  SetReal(b.get(), "1800000000000000000000000", 3);
  EXPECT_EQ(0, CMPR_Compare(a.get(), b.get()));
}

TEST(CMPReal, MagnitudeSubtractionReportsTheSign) {
  Real a, b, r;
  SetReal(a.get(), "3", 0);
  SetReal(b.get(), "-500000000", 1);  // -5 at one word
  // Only magnitudes are subtracted, so b's sign is ignored: |3| - |-5| is -2. CMP_NEGATIVE is a
  // report here and not a failure, because r still receives the magnitude 2; swapping the operands
  // gives the same r with status 0.
  EXPECT_EQ(CMP_NEGATIVE, CMPR_NonNegSub(a.get(), b.get(), 2, r.get()));
  Mpz want("200000000");
  ExpectReal(r.get(), want, 1);
  EXPECT_EQ(0, CMPR_NonNegSub(b.get(), a.get(), 2, r.get()));
  ExpectReal(r.get(), want, 1);
  Real zero;
  SetReal(zero.get(), "0", 1);
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMPR_Divide(a.get(), zero.get(), 2, r.get()));
}

// ---- Roots ----

TEST(CMPReal, RootsAgreeWithGmpWithinTwoUnits) {
  // {x hex, point}: integers, fractions, a value with many words. Fixed
  // point keeps P words after the point, so a root far below 1 has fewer
  // significant bits: the inputs stay above 1/4.
  struct {
    // Among these are 27, whose cube root is exact, 1/4 as the smallest value, and 1000000.75.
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
        // With the present inputs nothing is skipped, as k * P is at least 2 and no point exceeds
        // 2. The guard matters when an input with a larger point is added, since the shift count
        // would turn negative.
        if (k * P < in.point) continue;  // the oracle below needs an integer radicand
        SCOPED_TRACE(std::string(in.x) + " k " + std::to_string(k) + " P " + std::to_string(P));
        Real x, r;
        SetReal(x.get(), in.x, in.point);
        int status = k == 2   ? CMPR_Sqrt(x.get(), P, r.get())
                     : k == 3 ? CMPR_CubeRoot(x.get(), P, r.get())
                              : CMPR_QuarticRoot(x.get(), P, r.get());
        ASSERT_EQ(0, status);
        // floor(root(m 2^(32 (kP - point)))) = root(x) 2^(32 P), floored.
        Mpz m(in.x), want, got, diff;
        mpz_mul_2exp(m, m, (mp_bitcnt_t)(32 * (k * P - in.point)));
        mpz_root(want, m, (unsigned long)k);
        RealToMpz(got, r.get(), P);
        mpz_sub(diff, got, want);
        // The oracle is floored, so it can itself lie almost one unit below the true root; the two
        // units allowed include that.
        EXPECT_LE(mpz_cmpabs_ui(diff, 2), 0) << mpz_get_str(nullptr, 10, diff);
      }
    }
  }
}

TEST(CMPReal, RootsOfNegativeNumbers) {
  Real x, r;
  SetReal(x.get(), "-1", 0);
  EXPECT_EQ(CMPR_NEGATIVE_ROOT, CMPR_Sqrt(x.get(), 2, r.get()));
  EXPECT_EQ(CMPR_NEGATIVE_ROOT, CMPR_QuarticRoot(x.get(), 2, r.get()));
  // The cube root keeps the sign: cbrt(-27) = -3.
  SetReal(x.get(), "-1b", 0);
  ASSERT_EQ(0, CMPR_CubeRoot(x.get(), 2, r.get()));
  // -3 in units of 2^-64, the last word at P = 2.
  Mpz got, want("-30000000000000000");
  RealToMpz(got, r.get(), 2);
  mpz_sub(got, got, want);
  EXPECT_LE(mpz_cmpabs_ui(got, 2), 0);
}

// ---- Functions against high-precision values ----

struct Kat {
  // One line of the data file. The inputs are hexadecimal mantissas sharing the point pin, and the
  // outputs are hexadecimal integers in units of 2^(-32 P).
  std::string kind;
  int P = 0, pin = 0;
  std::string inRe, inIm, outRe, outIm;
};

std::vector<Kat> ReadKats() {
  // Reading stops at the first line that does not parse, and a file that cannot be opened gives an
  // empty list. Neither is reported here; the row count asserted by the caller catches both. Each
  // row needs all seven fields, even for kinds that ignore some.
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
    // At P = 2 the shift is 24 bits, so the bound grows by |want| / 2^24. The relative form needs
    // P of at least 2, because at P = 1 the bit count would be negative before the cast.
    mpz_fdiv_q_2exp(rel, rel, (mp_bitcnt_t)(32 * (P - 1) - 8));
    mpz_add(bound, bound, rel);
  }
  EXPECT_LE(mpz_cmp(diff, bound), 0) << "off by " << mpz_get_str(nullptr, 10, diff);
}

TEST(CMPReal, FunctionsMatchHighPrecisionValues) {
  std::vector<Kat> kats = ReadKats();
  // Must be updated whenever a row is added to or removed from the data file.
  ASSERT_EQ(42u, kats.size());
  for (const Kat &k : kats) {
    SCOPED_TRACE(k.kind + " " + k.inRe + " " + k.inIm + " P " + std::to_string(k.P));
    Real x, r;
    Complex z, out;
    SetReal(x.get(), k.inRe.c_str(), k.pin);
    SetReal(&z->re, k.inRe.c_str(), k.pin);
    SetReal(&z->im, k.inIm.c_str(), k.pin);
    // Set when either part of the argument has a positive binary exponent; only the exponentials
    // then get the relative allowance.
    bool wide = cmpr::BinaryExponent(x.get()) > 0 || cmpr::BinaryExponent(&z->im) > 0;
    if (k.kind == "exp") {
      ASSERT_EQ(0, CMPR_Exp(x.get(), k.P, r.get()));
      ExpectClose(r.get(), k.outRe, k.P, 4, wide);
    } else if (k.kind == "ln") {
      // For this kind inRe is a plain hexadecimal integer n and pin plays no part. The slack grows
      // with it: n = 10 allows 2 * 10 + 8 = 28 units.
      ASSERT_EQ(0, CMPR_NaturalLog((CMPWord)std::stoul(k.inRe, nullptr, 16), k.P, r.get()));
      // One rounding per term of each of the n - 1 series.
      ExpectClose(r.get(), k.outRe, k.P, 2 * (long)std::stoul(k.inRe, nullptr, 16) + 8, false);
    } else if (k.kind == "qroot") {
      ASSERT_EQ(0, CMPR_QuarticRoot(x.get(), k.P, r.get()));
      ExpectClose(r.get(), k.outRe, k.P, 2, false);
    } else if (k.kind == "expimg") {
      ASSERT_EQ(0, CMPC_ExpImg(x.get(), k.P, out.get()));
      ExpectClose(&out->re, k.outRe, k.P, 8, false);
      ExpectClose(&out->im, k.outIm, k.P, 8, false);
    } else {
      // Any kind not named above ends up here, so a misspelt kind in the data is tested as a
      // complex exponential.
      ASSERT_EQ(0, CMPC_Exp(z.get(), k.P, out.get()));
      ExpectClose(&out->re, k.outRe, k.P, 8, wide);
      ExpectClose(&out->im, k.outIm, k.P, 8, wide);
    }
  }
}

TEST(CMPComplex, ExpImgOfZeroIsExactlyOne) {
  Real zero;
  Complex r;
  // The argument is a zero with three words after the point. The results must nevertheless be 1
  // and 0 at point 0, with no slack.
  SetReal(zero.get(), "0", 3);
  ASSERT_EQ(0, CMPC_ExpImg(zero.get(), 3, r.get()));
  Mpz one("1"), nothing("0");
  ExpectReal(&r->re, one, 0);
  ExpectReal(&r->im, nothing, 0);
}

// ---- Complex numbers ----

TEST(CMPComplex, ProductQuotientModulus) {
  // (1 + 2i)(3 - 4i) = 11 + 2i exactly; back by division within a unit.
  Complex a, b, p, q;
  SetReal(&a->re, "1", 0);
  SetReal(&a->im, "2", 0);
  SetReal(&b->re, "3", 0);
  SetReal(&b->im, "-4", 0);
  ASSERT_EQ(0, CMPC_Multiply(a.get(), b.get(), 4, p.get()));
  // The strings are hexadecimal, so five holds 0x19 = 25, the squared modulus of 3 - 4i.
  Mpz eleven("b"), two("2"), five("19");
  ExpectReal(&p->re, eleven, 0);
  ExpectReal(&p->im, two, 0);
  ASSERT_EQ(0, CMPC_Divide(p.get(), b.get(), 4, q.get()));
  Mpz got;
  RealToMpz(got, &q->re, 4);
  mpz_sub(got, got, Mpz("100000000000000000000000000000000"));
  EXPECT_LE(mpz_cmpabs_ui(got, 1), 0);
  RealToMpz(got, &q->im, 4);
  mpz_sub(got, got, Mpz("200000000000000000000000000000000"));
  EXPECT_LE(mpz_cmpabs_ui(got, 1), 0);
  Real m;
  // CMPC_Modulus gives re^2 + im^2 without taking a root: 9 + 16 = 25, which is exact at point 0.
  ASSERT_EQ(0, CMPC_Modulus(b.get(), 4, m.get()));
  ExpectReal(m.get(), five, 0);
  Complex c;
  ASSERT_EQ(0, CMPC_Conjugate(b.get(), c.get()));
  EXPECT_EQ(0, c->im.sign);
  Complex zero;
  SetReal(&zero->re, "0", 0);
  SetReal(&zero->im, "0", 0);
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMPC_Divide(a.get(), zero.get(), 4, q.get()));
  // z^5 = (1 + 2i)^5 = 41 - 38i.
  cmpw::Scratch n;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(5, n.get()));
  // Squaring gives -3 + 4i, squaring again -7 - 24i, and one more factor 1 + 2i gives 41 - 38i, or
  // 0x29 and -0x26. The parts stay integers, so no rounding is allowed at P = 2.
  ASSERT_EQ(0, CMPC_ExpInt(a.get(), n.get(), 2, p.get()));
  Mpz re("29"), im("-26");
  ExpectReal(&p->re, re, 0);
  ExpectReal(&p->im, im, 0);
}

// ---- Polynomials ----

struct Poly {
  // Ties the constructor and destructor calls to scope, so the polynomial is released even when an
  // ASSERT leaves the test early. The overloaded & hands the wrapped struct to the C functions,
  // while fields are reached through p.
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
  // Only the nonzero parts are filled in. The remaining ones must already be zero after the
  // reallocation, or the exact products below would not match.
  SetReal(&a.p.coefficients[0].re, "1", 0);
  SetReal(&a.p.coefficients[1].re, "1", 0);
  SetReal(&b.p.coefficients[0].im, "-1", 0);
  SetReal(&b.p.coefficients[1].re, "1", 0);
  // Reallocation makes room but does not raise the degree, so it is set once the coefficients are
  // in place.
  a.p.degree = b.p.degree = 1;
  // A smaller request keeps everything.
  ASSERT_EQ(0, CMPCP_ReallocNoCopy(0, &a));
  EXPECT_EQ(1, a.p.degree);
  // Capacity counts coefficients, one more than the degree asked for.
  EXPECT_EQ(2, a.p.capacity);
  EXPECT_EQ(1u, a.p.coefficients[1].re.mantissa.value[0]);

  ASSERT_EQ(0, CMPCP_ReallocNoCopy(1, &r));
  // The product has degree 1 + 1 = 2 and needs three slots, while r has two. The multiplication
  // reports this instead of growing r.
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
  // The baseline is taken before the loop. Each Poly lives inside the callback and is destroyed
  // when it returns, so the count must be back at this value whichever allocation failed.
  long live = vktest::LiveBlocks();
  vktest::ForEachFailingAllocation([&](long) {
    Poly a;
    int status = CMPCP_ReallocNoCopy(3, &a);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY);
    // True tells the helper that the request went through, false that an allocation failed and was
    // reported as CMP_MEMORY.
    return status == 0;
  });
  EXPECT_EQ(live, vktest::LiveBlocks());
}

}  // namespace
