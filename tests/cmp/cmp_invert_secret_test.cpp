// The constant-time routines on secret values against GMP: the division
// and the gcd (mpz_tdiv_qr, mpz_gcd) on tables of edge values, with the
// products and differences around them, sums modulo values whose top word
// is all ones (which carry out of it), and the
// inverses against mpz_invert and against the variable-time routines they
// replace (same results, same codes): odd and even moduli, values below,
// equal to and above the modulus, shared factors, 0 and 1, and RSA's
// d = e^-1 mod phi for small, large and over-long e.
#include <gmp.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp_test_util.h"

using namespace veska;
using namespace cmptest;

namespace {

// The replaced routines, as they were: CMP_ModInvert on the value reduced
// first, and the generalised form that refuses x = n.
int OldReduced(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  Int reduced;
  int status = CMP_ModularReduce(x, n, &reduced);
  if (status == 0) status = CMP_ModInvert(&reduced, n, result);
  return status;
}

int OldGeneralized(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  const int order = CMP_Compare(x, n);
  if (order == 0) return CMP_NOT_BELOW_MODULUS;
  if (order < 0) return CMP_ModInvert(x, n, result);
  return OldReduced(x, n, result);
}

struct Routine {
  const char *name;
  int (*secret)(const CMPInt *, const CMPInt *, CMPInt *);
  int (*old)(const CMPInt *, const CMPInt *, CMPInt *);
};
const Routine kRoutines[] = {
    {"ModInvertSecret", ModInvertSecret, CMP_ModInvert},
    {"ModInvertReducedSecret", ModInvertReducedSecret, OldReduced},
    {"GeneralizedModInvertSecret", GeneralizedModInvertSecret, OldGeneralized}};

// Both routines on (x, n): the same code, and on success the same value,
// which is GMP's inverse of x mod n.
void Agree(mpz_srcptr xz, mpz_srcptr nz) {
  Int x, n;
  FromMpz(&x, xz);
  FromMpz(&n, nz);
  for (const Routine &r : kRoutines) {
    SCOPED_TRACE(r.name);
    Int got, want;
    const int expect = r.old(&x, &n, &want);
    ASSERT_EQ(expect, r.secret(&x, &n, &got));
    if (expect != 0) continue;
    Mpz old;
    ToMpz(old, &want);
    ASSERT_TRUE(Equals(old, &got));
    Mpz inverse;
    ASSERT_NE(0, mpz_invert(inverse, xz, nz));
    ASSERT_TRUE(Equals(inverse, &got));
  }
}

TEST(CmpInvertSecret, MatchesTheOldRoutinesAndGmp) {
  Random rnd(2028);
  for (int limbs = 1; limbs <= 33; limbs += limbs < 6 ? 1 : 9) {
    for (int parity = 0; parity < 2; ++parity) {
      Mpz n, x, f;
      const unsigned long bits = 64 * (unsigned long)limbs - rnd.Below(20);
      mpz_urandomb(n, rnd.state, bits);
      mpz_setbit(n, bits - 1);
      if (parity == 0)
        mpz_clrbit(n, 0);
      else
        mpz_setbit(n, 0);
      SCOPED_TRACE(::testing::Message() << limbs << " limbs, n " << (parity ? "odd" : "even"));
      // Below n: random, 0, 1, n - 1, few bits, a shared factor.
      mpz_urandomm(x, rnd.state, n);
      Agree(x, n);
      mpz_setbit(x, 0);
      Agree(x, n);
      for (unsigned long small : {0ul, 1ul, 2ul, 3ul, 65537ul}) {
        mpz_set_ui(x, small);
        mpz_mod(x, x, n);
        Agree(x, n);
      }
      mpz_sub_ui(x, n, 1);
      Agree(x, n);
      mpz_set_ui(f, 3);
      mpz_urandomm(x, rnd.state, n);
      mpz_mul_ui(x, x, 3);
      mpz_mod(x, x, n);
      if (mpz_divisible_p(n, f)) Agree(x, n);
      // Equal and above: n itself, n + 1, an odd and an even value of
      // twice n's bits.
      Agree(n, n);
      mpz_add_ui(x, n, 1);
      Agree(x, n);
      mpz_urandomb(x, rnd.state, 2 * bits);
      mpz_setbit(x, 2 * bits - 1);
      mpz_setbit(x, 0);
      Agree(x, n);
      mpz_clrbit(x, 0);
      Agree(x, n);
    }
  }
  // The smallest moduli: 1, 2, 8 (the strong primes' q^-1 mod 8), 0.
  for (unsigned long nv : {1ul, 2ul, 8ul, 0ul}) {
    for (unsigned long xv : {0ul, 1ul, 3ul, 5ul, 7ul, 8ul, 12345ul}) {
      Mpz n, x;
      mpz_set_ui(n, nv);
      mpz_set_ui(x, xv);
      SCOPED_TRACE(::testing::Message() << xv << " mod " << nv);
      Agree(x, n);
    }
  }
}

// d = e^-1 mod phi for phi = (p - 1)(q - 1) of two primes: e = 3 (often no
// inverse), 65537, a random odd e of half phi's bits and one longer than
// phi (reduced first); an even e never has one.
TEST(CmpInvertSecret, PrivateExponentsMatchGmp) {
  Random rnd(65537);
  for (unsigned long bits : {256ul, 1024ul, 2048ul}) {
    for (int round = 0; round < 4; ++round) {
      Mpz p, q, phi, t;
      mpz_urandomb(p, rnd.state, bits / 2);
      mpz_setbit(p, bits / 2 - 1);
      mpz_nextprime(p, p);
      mpz_urandomb(q, rnd.state, bits / 2);
      mpz_setbit(q, bits / 2 - 1);
      mpz_nextprime(q, q);
      mpz_sub_ui(p, p, 1);
      mpz_sub_ui(q, q, 1);
      mpz_mul(phi, p, q);
      SCOPED_TRACE(::testing::Message() << bits << " bits, round " << round);
      for (unsigned long e : {3ul, 65537ul, 65538ul}) {
        mpz_set_ui(t, e);
        Agree(t, phi);
      }
      mpz_urandomb(t, rnd.state, bits / 2);
      mpz_setbit(t, 0);
      Agree(t, phi);
      mpz_urandomb(t, rnd.state, bits + 40);
      mpz_setbit(t, bits + 39);
      mpz_setbit(t, 0);
      Agree(t, phi);
    }
  }
}

// x with `extra` zero words above its top word: a value kept at a fixed
// word count.
void Pad(Int &x, int extra) {
  const int len = x.v.length;
  ASSERT_EQ(0, CMP_realloc(len + extra + 1, &x));
  for (int i = len; i < len + extra; ++i) x.v.value[i] = 0;
  x.v.length = len + extra;
}

// Pairs that reach the edges of both routines: equal values, 0, 1 and 2,
// powers of two (up to the top bit of the limbs), one a multiple of the
// other, a large common power of two, all-ones words, and random values of
// 1 to 40 words, each also with zero words above the top.
std::vector<std::pair<Mpz, Mpz>> EdgePairs() {
  std::vector<std::pair<Mpz, Mpz>> pairs;
  auto add = [&](mpz_srcptr a, mpz_srcptr b) {
    pairs.emplace_back();
    mpz_set(pairs.back().first, a);
    mpz_set(pairs.back().second, b);
  };
  Random rnd(1009);
  Mpz a, b, c;
  for (int words : {1, 2, 3, 16, 33}) {
    const unsigned long bits = 32ul * (unsigned long)words;
    mpz_urandomb(a, rnd.state, bits);
    mpz_setbit(a, bits - 1);
    add(a, a);
    for (unsigned long small : {0ul, 1ul, 2ul}) {
      mpz_set_ui(b, small);
      add(a, b);
      add(b, a);
    }
    mpz_urandomb(b, rnd.state, bits / 2 + 1);
    mpz_mul(c, a, b);
    add(c, a);  // a divides c: gcd = a, remainder 0
    add(a, c);
    mpz_set_ui(b, 0);
    mpz_setbit(b, bits - 1);
    add(b, b);  // 2^(bits - 1) twice: the gcd's whole power of two
    mpz_set_ui(c, 0);
    mpz_setbit(c, bits / 3);
    add(b, c);
    add(c, b);
    mpz_ui_pow_ui(b, 2, bits);
    mpz_sub_ui(b, b, 1);
    add(b, a);
    add(a, b);
    // A common factor 2^k 3 and odd parts of their own.
    mpz_urandomb(b, rnd.state, bits / 2);
    mpz_setbit(b, 0);
    mpz_urandomb(c, rnd.state, bits / 3 + 1);
    mpz_setbit(c, 0);
    mpz_mul_2exp(b, b, bits / 4);
    mpz_mul_2exp(c, c, bits / 4 + 3);
    mpz_mul_ui(b, b, 3);
    mpz_mul_ui(c, c, 3);
    add(b, c);
    add(c, b);
  }
  for (int i = 0; i < 40; ++i) {
    rnd.Operand(a, rnd.Words(40));
    rnd.Operand(b, rnd.Words(40));
    add(a, b);
  }
  // p - 1 and q - 1 of two 512-bit primes, and (p - 1)(q - 1) over them.
  mpz_urandomb(a, rnd.state, 512);
  mpz_setbit(a, 511);
  mpz_nextprime(a, a);
  mpz_sub_ui(a, a, 1);
  mpz_urandomb(b, rnd.state, 512);
  mpz_setbit(b, 511);
  mpz_nextprime(b, b);
  mpz_sub_ui(b, b, 1);
  add(a, b);
  mpz_mul(c, a, b);
  add(c, a);
  return pairs;
}

TEST(CmpDivideSecret, MatchesGmp) {
  for (const auto &[xz, dz] : EdgePairs()) {
    for (int extra : {0, 3}) {
      SCOPED_TRACE(::testing::Message() << mpz_sizeinbase(xz, 16) << " / " << mpz_sizeinbase(dz, 16)
                                        << " hex digits, " << extra << " zero words above");
      Int x, d, q, r;
      FromMpz(&x, xz);
      FromMpz(&d, dz);
      Pad(x, extra);
      Pad(d, extra);
      if (mpz_sgn(dz) == 0) {
        EXPECT_EQ(CMP_DIVIDE_BY_ZERO, DivideSecret(&x, &d, &q, &r));
        continue;
      }
      Mpz wq, wr;
      mpz_tdiv_qr(wq, wr, xz, dz);
      ASSERT_EQ(0, DivideSecret(&x, &d, &q, &r));
      EXPECT_TRUE(Equals(wq, &q));
      EXPECT_TRUE(Equals(wr, &r));
      Int r2;
      ASSERT_EQ(0, DivideSecret(&x, &d, nullptr, &r2));
      EXPECT_TRUE(Equals(wr, &r2));
      // The arithmetic around them: q d + r gives x back, q d alone, and
      // r - (x mod 7) modulo d (which borrows about half the time).
      Int back, sm, diff;
      ASSERT_EQ(0, MultiplyAddSecret(&q, &d, &r, &back));
      EXPECT_TRUE(Equals(xz, &back));
      Mpz want;
      mpz_mul(want, wq, dz);
      ASSERT_EQ(0, MultiplyAddSecret(&q, &d, nullptr, &back));
      EXPECT_TRUE(Equals(want, &back));
      mpz_mod_ui(want, xz, 7);
      mpz_mod(want, want, dz);
      FromMpz(&sm, want);
      ASSERT_EQ(0, ModSubtractSecret(&r, &sm, &d, &diff));
      mpz_sub(want, wr, want);
      mpz_mod(want, want, dz);
      EXPECT_TRUE(Equals(want, &diff));
      EXPECT_EQ(PublishedBitLength(&x), (int)(mpz_sgn(xz) == 0 ? 0 : mpz_sizeinbase(xz, 2)));
      // The masked comparison (padded words included), r + (x mod 7)
      // modulo d, x + d under either mask, x - r = q d (and r - x, refused
      // where x > r), x / 2, and x + 2^32 - 1.
      CMPWord less, equal;
      CompareSecret(&x, &d, &less, &equal);
      EXPECT_EQ(less != 0, mpz_cmp(xz, dz) < 0);
      EXPECT_EQ(equal != 0, mpz_cmp(xz, dz) == 0);
      ASSERT_EQ(0, ModAddSecret(&r, &sm, &d, &diff));
      mpz_mod_ui(want, xz, 7);
      mpz_add(want, wr, want);
      mpz_mod(want, want, dz);
      EXPECT_TRUE(Equals(want, &diff));
      for (CMPWord mask : {(CMPWord)0, ~(CMPWord)0}) {
        Int sum;
        FromMpz(&sum, xz);
        Pad(sum, extra);
        ASSERT_EQ(0, AddIfSecret(mask, &d, &sum));
        mpz_add(want, xz, dz);
        EXPECT_TRUE(Equals(mask ? want : xz, &sum));
      }
      mpz_mul(want, wq, dz);
      ASSERT_EQ(0, SubtractSecret(&x, &r, &diff));
      EXPECT_TRUE(Equals(want, &diff));
      EXPECT_EQ(mpz_cmp(xz, wr) > 0 ? CMP_NEGATIVE : 0, SubtractSecret(&r, &x, &diff));
      Int half, plus;
      FromMpz(&half, xz);
      HalveSecret(&half);
      mpz_fdiv_q_2exp(want, xz, 1);
      EXPECT_TRUE(Equals(want, &half));
      FromMpz(&plus, xz);
      Pad(plus, extra);
      ASSERT_EQ(0, CMP_AddCMPWord(0xFFFFFFFFu, &plus));
      mpz_add_ui(want, xz, 0xFFFFFFFFul);
      if (extra == 0) {
        EXPECT_TRUE(Equals(want, &plus));
      }
    }
  }
}

// Sums and differences modulo n of every pair of 0, 1, n - 1, n - 2, the
// halves of n, 5n / 7 and 2^(32 w) - n for w words of n: where n's top word
// is all ones or its top bit alone is set, the larger sums carry out of the
// top word and the subtraction of n must take that carry; just above a
// word boundary none can.
TEST(CmpModSumSecret, CarriesOutOfTheTopWord) {
  const char *moduli[] = {"ffffffff",
                          "fffffffb",
                          "ffffffffffffffff",
                          "ffffffff00000001",
                          "ffffffff0123456789abcdef0f1e2d3c4b5a69788796a5b4c3d2e1f0fedcba98",
                          "80000000",
                          "8000000000000001",
                          "100000001",
                          "1000000000000000000000001"};
  for (const char *hex : moduli) {
    SCOPED_TRACE(hex);
    const Mpz nz(hex);
    const unsigned long words = (mpz_sizeinbase(nz, 2) + 31) / 32;
    std::vector<Mpz> values(8);
    mpz_set_ui(values[1], 1);
    mpz_sub_ui(values[2], nz, 1);
    mpz_sub_ui(values[3], nz, 2);
    mpz_fdiv_q_2exp(values[4], nz, 1);
    mpz_add_ui(values[5], values[4], 1);
    mpz_mul_ui(values[6], nz, 5);
    mpz_fdiv_q_ui(values[6], values[6], 7);
    mpz_ui_pow_ui(values[7], 2, 32 * words);
    mpz_sub(values[7], values[7], nz);
    for (Mpz &v : values) mpz_mod(v, v, nz);
    Int n;
    FromMpz(&n, nz);
    for (const Mpz &az : values) {
      for (const Mpz &bz : values) {
        Int a, b, sum, diff;
        FromMpz(&a, az);
        FromMpz(&b, bz);
        Mpz want;
        mpz_add(want, az, bz);
        mpz_mod(want, want, nz);
        ASSERT_EQ(0, ModAddSecret(&a, &b, &n, &sum));
        EXPECT_TRUE(Equals(want, &sum));
        mpz_sub(want, az, bz);
        mpz_mod(want, want, nz);
        ASSERT_EQ(0, ModSubtractSecret(&a, &b, &n, &diff));
        EXPECT_TRUE(Equals(want, &diff));
      }
    }
  }
}

TEST(CmpGcdSecret, MatchesGmp) {
  for (const auto &[az, bz] : EdgePairs()) {
    for (int extra : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << mpz_sizeinbase(az, 16) << ", " << mpz_sizeinbase(bz, 16)
                                        << " hex digits, " << extra << " zero words above");
      Int a, b, g;
      FromMpz(&a, az);
      FromMpz(&b, bz);
      Pad(a, extra);
      Pad(b, extra);
      if (mpz_sgn(az) == 0 && mpz_sgn(bz) == 0) {
        EXPECT_EQ(CMP_GCD_OF_ZEROS, GcdSecret(&a, &b, &g));
        continue;
      }
      Mpz want;
      mpz_gcd(want, az, bz);
      ASSERT_EQ(0, GcdSecret(&a, &b, &g));
      EXPECT_TRUE(Equals(want, &g));
    }
  }
}

}  // namespace
