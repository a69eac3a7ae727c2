// The limb field against GMP: products, squares, sums and inverses under
// every kernel set (each modulus's own and the portable generic one) on the
// same random and edge elements, for the primes and orders of the standard
// curves and odd moduli of other sizes the library meets.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ec/fp_field.h"
#include "ec/fp_point.h"
#include "support/gmp.h"

using namespace veska;
using vktest::Mpz;

namespace {

struct Modulus {
  const char *name;
  const char *hex;
};

const Modulus kModuli[] = {
    {"P-192 p", "fffffffffffffffffffffffffffffffeffffffffffffffff"},
    {"P-192 n", "ffffffffffffffffffffffff99def836146bc9b1b4d22831"},
    {"P-224 p", "ffffffffffffffffffffffffffffffff000000000000000000000001"},
    {"P-224 n", "ffffffffffffffffffffffffffff16a2e0b8f03e13dd29455c5c2a3d"},
    {"P-256 p", "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"},
    {"P-256 n", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
    {"P-384 p",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000"
     "ffffffff"},
    {"P-384 n",
     "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196a"
     "ccc52973"},
    {"P-521 p",
     "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffffffffffffffffffffffffffffffffffffffffffffffffff"},
    {"P-521 n",
     "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f"
     "966b7fcc0148f709a5d03bb5c9b8899c47aebb6fb71e91386409"},
    {"secp160r1 p", "ffffffffffffffffffffffffffffffff7fffffff"},
    {"secp160r1 n", "0100000000000000000001f4c8f927aed3ca752257"},
    {"64-bit prime", "ffffffffffffffc5"},
    {"65-bit prime", "1000000000000000d"},
    {"odd composite", "c5b7e2d3a1f09e8b7c6d5e4f30211f0e3d2c1b0a99887766554433221"},
};

// Every kernel set; a field runs those that serve its p on this processor.
const int kKernels[] = {FP_KERNEL_GENERIC,  FP_KERNEL_3,        FP_KERNEL_4,
                        FP_KERNEL_6,        FP_KERNEL_P192,     FP_KERNEL_P224,
                        FP_KERNEL_P256,     FP_KERNEL_P384,     FP_KERNEL_ADX_3,
                        FP_KERNEL_ADX_4,    FP_KERNEL_ADX_6,    FP_KERNEL_ADX_P192,
                        FP_KERNEL_ADX_P224, FP_KERNEL_ADX_P256, FP_KERNEL_ADX_P384};

struct Field {
  FpField f;
  int n = 0;
  Mpz p, R, Rinv;
  Field(const char *hex, bool portable) : p(hex) {
    std::vector<CMPWord> words((mpz_sizeinbase(p, 2) + 31) / 32 + 1, 0);
    size_t count = 0;
    mpz_export(words.data(), &count, -1, sizeof(CMPWord), 0, 0, p);
    CMPInt pi = {(int)words.size(), (int)count, words.data()};
    EXPECT_EQ(0, FpFieldInit(&pi, portable, &f));
    n = f.n;
    mpz_setbit(R, 64 * n);
    mpz_mod(R, R, p);
    EXPECT_NE(0, mpz_invert(Rinv, R, p));
  }
  void ToLimbs(mpz_srcptr x, FpLimb *r) const {
    for (int i = 0; i < kFpMaxLimbs; i++) r[i] = 0;
    size_t count = 0;
    mpz_export(r, &count, -1, sizeof(FpLimb), 0, 0, x);
  }
  void FromLimbs(const FpLimb *a, mpz_ptr x) const {
    mpz_import(x, (size_t)n, -1, sizeof(FpLimb), 0, 0, a);
  }
  // x R mod p, and back.
  void ToMont(mpz_srcptr x, FpLimb *r) const {
    Mpz t;
    mpz_mul(t, x, R);
    mpz_mod(t, t, p);
    ToLimbs(t, r);
  }
  void FromMont(const FpLimb *a, mpz_ptr x) const {
    FromLimbs(a, x);
    mpz_mul(x, x, Rinv);
    mpz_mod(x, x, p);
  }
};

// 0, 1, 2, p - 1, p - 2, (p - 1) / 2, values next to 2^k inside the field
// (k a multiple of 32, and one bit below p's top) and random ones.
std::vector<Mpz> Elements(mpz_srcptr p, gmp_randstate_t st, int randomCount) {
  std::vector<Mpz> v;
  for (unsigned long small : {0ul, 1ul, 2ul}) v.push_back(Mpz(small));
  Mpz t;
  for (unsigned long d : {1ul, 2ul}) {
    mpz_sub_ui(t, p, d);
    v.push_back(t);
  }
  mpz_fdiv_q_2exp(t, p, 1);
  v.push_back(t);
  const size_t bits = mpz_sizeinbase(p, 2);
  std::vector<size_t> powers;
  for (size_t k = 32; k < bits; k += 32) powers.push_back(k);
  if ((bits - 1) % 32 != 0) powers.push_back(bits - 1);
  for (size_t k : powers) {
    for (int d : {-1, 0, 1}) {
      mpz_set_ui(t, 0);
      mpz_setbit(t, k);
      if (d < 0) mpz_sub_ui(t, t, 1);
      if (d > 0) mpz_add_ui(t, t, 1);
      if (mpz_cmp(t, p) < 0) v.push_back(t);
    }
  }
  for (int i = 0; i < randomCount; i++) {
    mpz_urandomm(t, st, p);
    v.push_back(t);
  }
  return v;
}

TEST(FpField, ProductsSquaresAndSumsAgainstGmp) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 29);
  for (const Modulus &m : kModuli) {
    Field portable(m.hex, true);
    EXPECT_EQ(FP_KERNEL_GENERIC, portable.f.kernel);
    for (int kernel : kKernels) {
      SCOPED_TRACE(std::string(m.name) + " kernel " + std::to_string(kernel));
      Field F(m.hex, false);
      if (!FpFieldUseKernel(&F.f, kernel)) continue;
      std::vector<Mpz> xs = Elements(F.p, st, 40);
      Mpz want, got;
      for (size_t i = 0; i < xs.size(); i++) {
        const Mpz &x = xs[i], &y = xs[(i * 7 + 3) % xs.size()];
        FpLimb a[kFpMaxLimbs], b[kFpMaxLimbs], r[kFpMaxLimbs];
        F.ToMont(x, a);
        F.ToMont(y, b);
        FpMul(&F.f, r, a, b);
        F.FromMont(r, got);
        mpz_mul(want, x, y);
        mpz_mod(want, want, F.p);
        ASSERT_EQ(0, mpz_cmp(want, got)) << "product " << i;
        FpSqr(&F.f, r, a);
        F.FromMont(r, got);
        mpz_mul(want, x, x);
        mpz_mod(want, want, F.p);
        ASSERT_EQ(0, mpz_cmp(want, got)) << "square " << i;
        // In place, as the point formulas use them.
        FpLimb c[kFpMaxLimbs];
        for (int j = 0; j < kFpMaxLimbs; j++) c[j] = a[j];
        FpMul(&F.f, c, c, c);
        ASSERT_TRUE(std::equal(c, c + F.n, r)) << "in place " << i;
        FpAdd(&F.f, r, a, b);
        F.FromMont(r, got);
        mpz_add(want, x, y);
        mpz_mod(want, want, F.p);
        ASSERT_EQ(0, mpz_cmp(want, got)) << "sum " << i;
        FpSub(&F.f, r, a, b);
        F.FromMont(r, got);
        mpz_sub(want, x, y);
        mpz_mod(want, want, F.p);
        ASSERT_EQ(0, mpz_cmp(want, got)) << "difference " << i;
        // The sums in place on either side.
        FpLimb s[kFpMaxLimbs], d[kFpMaxLimbs];
        FpAdd(&F.f, s, a, b);
        for (int j = 0; j < kFpMaxLimbs; j++) c[j] = a[j];
        FpAdd(&F.f, c, c, b);
        ASSERT_TRUE(std::equal(c, c + F.n, s)) << "sum in place " << i;
        for (int j = 0; j < kFpMaxLimbs; j++) c[j] = b[j];
        FpSub(&F.f, c, a, c);
        ASSERT_TRUE(std::equal(c, c + F.n, r)) << "difference in place " << i;
        for (int j = 0; j < kFpMaxLimbs; j++) d[j] = a[j];
        FpAdd(&F.f, d, d, d);
        FpAdd(&F.f, s, a, a);
        ASSERT_TRUE(std::equal(d, d + F.n, s)) << "twice in place " << i;
      }
    }
  }
  gmp_randclear(st);
}

// The product and square on Montgomery forms chosen as limbs, so that the
// reduction meets its own edges: the edge values themselves (all-ones limbs,
// small high halves), and pairs with a b = p + k 2^(64n) for small k, whose
// rows all take m = 2^64 - 1 and whose sum lands on p + k, at or past p. The
// result is a b / 2^(64n) mod p, fully reduced.
TEST(FpField, ProductsOnEdgeLimbsAgainstGmp) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 35);
  for (const Modulus &m : kModuli) {
    for (int kernel : kKernels) {
      SCOPED_TRACE(std::string(m.name) + " kernel " + std::to_string(kernel));
      Field F(m.hex, false);
      if (!FpFieldUseKernel(&F.f, kernel)) continue;
      std::vector<std::pair<Mpz, Mpz>> pairs;
      std::vector<Mpz> xs = Elements(F.p, st, 4);
      for (size_t i = 0; i < xs.size(); i++)
        for (size_t j = i; j < xs.size(); j++) pairs.push_back({xs[i], xs[j]});
      Mpz b, k, top;
      mpz_setbit(top, 64 * F.n);
      for (unsigned long a = 3; a < 200; a += 2) {
        // k = -p / 2^(64n) mod a, then b = (p + k 2^(64n)) / a where below p.
        mpz_invert(k, top, Mpz(a));
        mpz_mul(k, k, F.p);
        mpz_neg(k, k);
        mpz_mod_ui(k, k, a);
        mpz_mul(b, k, top);
        mpz_add(b, b, F.p);
        mpz_divexact_ui(b, b, a);
        if (mpz_sgn(k) != 0 && mpz_cmp(b, F.p) < 0) pairs.push_back({Mpz(a), b});
      }
      Mpz want, got;
      for (const auto &[x, y] : pairs) {
        FpLimb a[kFpMaxLimbs], b[kFpMaxLimbs], r[kFpMaxLimbs];
        F.ToLimbs(x, a);
        F.ToLimbs(y, b);
        FpMul(&F.f, r, a, b);
        F.FromLimbs(r, got);
        mpz_mul(want, x, y);
        mpz_mul(want, want, F.Rinv);
        mpz_mod(want, want, F.p);
        ASSERT_EQ(0, mpz_cmp(want, got)) << "product " << mpz_get_ui(x) << " " << mpz_get_ui(y);
        FpSqr(&F.f, r, a);
        F.FromLimbs(r, got);
        mpz_mul(want, x, x);
        mpz_mul(want, want, F.Rinv);
        mpz_mod(want, want, F.p);
        ASSERT_EQ(0, mpz_cmp(want, got)) << "square " << mpz_get_ui(x);
      }
    }
  }
  gmp_randclear(st);
}

// 3 a, 4 a, 8 a, a - 2 b, a / 2 and the zero mask, which the point formulas
// take from a kernel set where it has its own (else from its sums), on plain
// limbs, in place too, and the steps of the doubling runs:
// every pair of edge and random values (a = 0 and b next to 2^(bits - 1)
// put a - 2 b just below -p).
TEST(FpField, MultiplesAndTwiceDifferencesAgainstGmp) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 32);
  for (const Modulus &m : kModuli) {
    for (int kernel : kKernels) {
      SCOPED_TRACE(std::string(m.name) + " kernel " + std::to_string(kernel));
      Field F(m.hex, false);
      if (!FpFieldUseKernel(&F.f, kernel)) continue;
      std::vector<Mpz> xs = Elements(F.p, st, 12);
      Mpz want, got;
      for (size_t i = 0; i < xs.size(); i++) {
        for (size_t j = 0; j < xs.size(); j++) {
          const Mpz &x = xs[i], &y = xs[j];
          FpLimb a[kFpMaxLimbs], b[kFpMaxLimbs], r[kFpMaxLimbs], c[kFpMaxLimbs];
          F.ToLimbs(x, a);
          F.ToLimbs(y, b);
          fpm::WithOps(&F.f, [&](auto o) {
            const fpm::Point<decltype(o)> pt{&F.f};
            if (j == 0) {
              const FpLimb zero = mpz_sgn(x) == 0 ? ~(FpLimb)0 : 0;
              ASSERT_EQ(zero, pt.ZeroMask(a)) << i;
              for (unsigned long k : {3ul, 4ul, 8ul}) {
                std::copy(a, a + kFpMaxLimbs, c);
                if (k == 3) pt.template Times<3>(r, a), pt.template Times<3>(c, c);
                if (k == 4) pt.template Times<4>(r, a), pt.template Times<4>(c, c);
                if (k == 8) pt.template Times<8>(r, a), pt.template Times<8>(c, c);
                F.FromLimbs(r, got);
                mpz_mul_ui(want, x, k);
                mpz_mod(want, want, F.p);
                ASSERT_EQ(0, mpz_cmp(want, got)) << k << " a, " << i;
                ASSERT_TRUE(std::equal(c, c + F.n, r)) << k << " a in place, " << i;
              }
              {
                std::copy(a, a + kFpMaxLimbs, c);
                pt.Half(r, a);
                pt.Half(c, c);
                F.FromLimbs(r, got);
                mpz_mul_2exp(want, got, 1);
                mpz_sub(want, want, x);
                ASSERT_TRUE(mpz_divisible_p(want, F.p) && mpz_cmp(got, F.p) < 0) << "a / 2, " << i;
                ASSERT_TRUE(std::equal(c, c + F.n, r)) << "a / 2 in place, " << i;
              }
            }
            {
              // The steps of the doubling runs (fused where the kernel set
              // has them), on Montgomery values with z a third element:
              // 3 x y / 2; x^2 - 2 y and y - (x^2 - 2 y); x y - z; y - x^2
              // and y + x^2.
              const Mpz &z = xs[(i + j) % xs.size()];
              FpLimb am[kFpMaxLimbs], bm[kFpMaxLimbs], zm[kFpMaxLimbs];
              F.ToMont(x, am), F.ToMont(y, bm), F.ToMont(z, zm);
              Mpz xx, xy, w[6];
              mpz_mul(xx, x, x);
              mpz_mul(xy, x, y);
              mpz_mul_ui(w[0], xy, 3);
              if (mpz_odd_p(w[0])) mpz_add(w[0], w[0], F.p);
              mpz_fdiv_q_2exp(w[0], w[0], 1);
              mpz_set(w[1], xx);
              mpz_submul_ui(w[1], y, 2);
              mpz_sub(w[2], y, w[1]);
              mpz_sub(w[3], xy, z);
              mpz_sub(w[4], y, xx);
              mpz_add(w[5], y, xx);
              FpLimb out[6][kFpMaxLimbs];
              pt.MulThreeHalves(out[0], am, bm);
              pt.SqrSubTwiceSub(out[1], out[2], am, bm);
              pt.MulSub(out[3], am, bm, zm);
              pt.SqrSubAdd(out[4], out[5], am, bm);
              for (int k = 0; k < 6; k++) {
                mpz_mod(w[k], w[k], F.p);
                F.FromMont(out[k], got);
                ASSERT_EQ(0, mpz_cmp(w[k], got)) << "doubling step " << k << ", " << i << " " << j;
              }
            }
            pt.SubTwice(r, a, b);
            F.FromLimbs(r, got);
            mpz_set(want, x);
            mpz_submul_ui(want, y, 2);
            mpz_mod(want, want, F.p);
            ASSERT_EQ(0, mpz_cmp(want, got)) << "a - 2 b, " << i << " " << j;
            std::copy(a, a + kFpMaxLimbs, c);
            pt.SubTwice(c, c, b);
            ASSERT_TRUE(std::equal(c, c + F.n, r)) << "in place on a, " << i << " " << j;
            std::copy(b, b + kFpMaxLimbs, c);
            pt.SubTwice(c, a, c);
            ASSERT_TRUE(std::equal(c, c + F.n, r)) << "in place on b, " << i << " " << j;
          });
        }
      }
    }
  }
  gmp_randclear(st);
}

TEST(FpField, InversesAgainstGmp) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 30);
  for (const Modulus &m : kModuli) {
    for (bool portable : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (portable ? " portable" : " own kernels"));
      Field F(m.hex, portable);
      std::vector<Mpz> xs = Elements(F.p, st, 60);
      Mpz want, got;
      for (size_t i = 0; i < xs.size(); i++) {
        const Mpz &x = xs[i];
        FpLimb a[kFpMaxLimbs], r[kFpMaxLimbs];
        const bool invertible = mpz_invert(want, x, F.p) != 0;
        // Plain values.
        F.ToLimbs(x, a);
        FpInvPlain(&F.f, r, a);
        F.FromLimbs(r, got);
        if (invertible) {
          ASSERT_EQ(0, mpz_cmp(want, got)) << "plain " << i;
        } else if (mpz_sgn(x) == 0) {
          ASSERT_EQ(0, mpz_sgn(got)) << "zero gives zero";
        } else {
          // No inverse: whatever comes back is not one, and lies below p.
          Mpz check;
          mpz_mul(check, got, x);
          mpz_mod(check, check, F.p);
          ASSERT_NE(0, mpz_cmp_ui(check, 1)) << i;
          ASSERT_LT(mpz_cmp(got, F.p), 0);
        }
        // Montgomery form in and out.
        F.ToMont(x, a);
        FpInv(&F.f, r, a);
        F.FromMont(r, got);
        if (invertible) {
          ASSERT_EQ(0, mpz_cmp(want, got)) << "Montgomery " << i;
        } else if (mpz_sgn(x) == 0) {
          ASSERT_EQ(0, mpz_sgn(got));
        }
      }
    }
  }
  gmp_randclear(st);
}

// The number of division steps follows the length of p: every length from
// 3 to 130 bits (random odd moduli and 2^k - 1), each with p - 1, a power
// of two and random values.
TEST(FpField, InversesForEveryShortModulus) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 31);
  Mpz p, x, want, got;
  for (unsigned long bits = 3; bits <= 130; bits++) {
    for (int round = 0; round < 4; round++) {
      mpz_urandomb(p, st, bits);
      mpz_setbit(p, bits - 1);
      mpz_setbit(p, 0);
      if (round == 0) {  // 2^k - 1
        mpz_set_ui(p, 0);
        mpz_setbit(p, bits);
        mpz_sub_ui(p, p, 1);
      }
      std::string hex(mpz_sizeinbase(p, 16) + 2, '\0');
      mpz_get_str(hex.data(), 16, p);
      Field F(hex.c_str(), false);
      for (int i = 0; i < 6; i++) {
        if (i == 0) {
          mpz_sub_ui(x, p, 1);
        } else if (i == 1) {
          mpz_set_ui(x, 0);
          mpz_setbit(x, bits - 2);
        } else {
          mpz_urandomm(x, st, p);
        }
        if (mpz_invert(want, x, p) == 0) continue;
        FpLimb a[kFpMaxLimbs], r[kFpMaxLimbs];
        F.ToLimbs(x, a);
        FpInvPlain(&F.f, r, a);
        F.FromLimbs(r, got);
        ASSERT_EQ(0, mpz_cmp(want, got)) << hex << " " << i;
      }
    }
  }
  gmp_randclear(st);
}

}  // namespace
