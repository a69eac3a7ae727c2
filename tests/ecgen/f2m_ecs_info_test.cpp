// Every record of the table path's curve table, checked with OpenSSL in
// polynomial basis: for each b the curve y^2 + xy = x^3 + b has a point
// G = h P != O with n G = O, n is prime above 2^(m/2 + 2) and h n lies in
// the Hasse interval, which together force the group order h n. The x
// image is a root of the field polynomial in the normal basis.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <random>
#include <vector>

#include "ec/f2m_test_util.h"
#include "ecgen/f2m_table.h"

namespace {

using namespace f2mtest;

struct Group {
  EC_GROUP *g = nullptr;
  ~Group() { EC_GROUP_free(g); }
};
struct Point {
  EC_POINT *p;
  explicit Point(const EC_GROUP *g) : p(EC_POINT_new(g)) {}
  ~Point() { EC_POINT_free(p); }
};

bool HasNormalBasis(int m) {
  BI bi;
  BI_Constructor(&bi);
  const unsigned char o[2] = {(unsigned char)(m >> 8), (unsigned char)m};
  int ignored = 0;
  F2M_CXT *cx = nullptr;
  bool has = BI_OSToBI(&bi, FT_F2_ONB, o, 2, &ignored) == 0 && F2M_PrepareContext(&bi, &cx) == 0;
  BI_Destructor(&bi);
  return has;
}

// f(xi) for the table polynomial f of degree m, in the normal basis.
bool IsRootInNormalBasis(int m, const unsigned char *image, unsigned int n) {
  BI bi;
  BI_Constructor(&bi);
  const unsigned char o[2] = {(unsigned char)(m >> 8), (unsigned char)m};
  int ignored = 0;
  F2M_CXT *cx = nullptr;
  EXPECT_EQ(0, BI_OSToBI(&bi, FT_F2_ONB, o, 2, &ignored));
  EXPECT_EQ(0, F2M_PrepareContext(&bi, &cx));
  F2M xi, power, sum, one;
  for (F2M *e : {&xi, &power, &sum, &one}) {
    F2M_Constructor(e);
    F2M_Designate(m, e);
  }
  EXPECT_EQ(0, F2M_OS2FE(image, n, &xi));
  // sum = 1 (all bits set), then each term xi^e by square and multiply.
  for (int k = 0; k < (m + 31) / 32; ++k) one.words[k] = 0xffffffffu;
  if (m % 32 != 0) one.words[(m - 1) / 32] &= (1u << (m % 32)) - 1;
  F2M_Move(&one, &sum);
  const PolynomialInfo &p = POLYNOMIAL_TABLE[m];
  std::vector<int> exps = {m, (int)p.k};
  if (p.j != 0) exps.insert(exps.end(), {(int)p.j, 1});
  for (int e : exps) {
    F2M_Move(&one, &power);
    for (int bit = 31 - __builtin_clz((unsigned)e); bit >= 0; --bit) {
      cx->square(cx, &power, &power);
      if ((e >> bit) & 1) cx->multiply(cx, &power, &xi, &power);
    }
    F2M_Add(&sum, &power, &sum);
  }
  bool zero = F2M_IsZero(&sum) == 0 && F2M_IsZero(&xi) != 0;
  for (F2M *e : {&xi, &power, &sum, &one}) F2M_Destructor(e);
  BI_Destructor(&bi);
  return zero;
}

TEST(F2mEcsInfo, EveryRecordHoldsItsCurves) {
  std::mt19937 rng(2026);
  BnCtx ctx;
  int normalBases = 0;
  for (int i = 0; i < kF2mEcsInfoRecords; ++i) {
    const int m = kF2mEcsInfoFirstDegree + i;
    SCOPED_TRACE(m);
    const bool hasNormalBasis = HasNormalBasis(m);
    normalBases += hasNormalBasis ? 1 : 0;
    const unsigned char *R = F2M_ECS_INFO[i];
    const unsigned int n = ((unsigned)m + 7) / 8, l = R[256], h = 4u * R[257];
    ASSERT_GE(l, 1u);  // every degree has curves
    ASSERT_LE(l, 16u);
    ASSERT_LE((l + 1) * n, 256u);
    ASSERT_GE(R[257], 1);
    EXPECT_EQ(PolynomialInfoFor(m), (unsigned)R[258] << 8 | R[259]);
    const bool image = (l + 2) * n <= 256;
    for (unsigned int k = (l + (image ? 2 : 1)) * n; k < 256; ++k) ASSERT_EQ(0, R[k]) << k;

    // n prime, n > 2^(m/2 + 2), (h n - 2^m - 1)^2 <= 4 * 2^m.
    Bn order, q, t, N;
    BN_bin2bn(R + l * n, (int)n, order);
    EXPECT_EQ(1, BN_check_prime(order, ctx, nullptr));
    BN_sqr(t, order, ctx);
    EXPECT_GT(BN_num_bits(t), m + 4);
    BN_set_word(t, h);
    BN_mul(N, order, t, ctx);
    BN_zero(q);
    BN_set_bit(q, m);
    BN_sub(t, N, q);
    BN_sub_word(t, 1);
    BN_sqr(t, t, ctx);
    BN_lshift(q, q, 2);
    EXPECT_LE(BN_cmp(t, q), 0);

    Bn field, a, b, x, cofactor;
    const PolynomialInfo &p = POLYNOMIAL_TABLE[m];
    SetExps(field, p.j == 0 ? std::vector<int>{m, (int)p.k, 0}
                            : std::vector<int>{m, (int)p.k, (int)p.j, 1, 0});
    BN_zero(a);
    BN_set_word(cofactor, h);
    std::vector<Bytes> seen;
    for (unsigned int o = 0; o < l; ++o) {
      SCOPED_TRACE(o);
      Bytes bo(R + o * n, R + (o + 1) * n);
      BN_bin2bn(bo.data(), (int)n, b);
      ASSERT_FALSE(BN_is_zero(b));
      ASSERT_LT(BN_num_bits(b), m + 1);
      for (const auto &s : seen) EXPECT_NE(s, bo);
      seen.push_back(bo);
      Group curve;
      curve.g = EC_GROUP_new_curve_GF2m(field, a, b, ctx);
      ASSERT_NE(nullptr, curve.g);
      Point P(curve.g), G(curve.g), O(curve.g);
      // A random point: x until the equation has a solution.
      Bytes xo(n);
      int tries = 0;
      do {
        for (auto &c : xo) c = (unsigned char)rng();
        if (m % 8 != 0) xo[0] &= (unsigned char)((1u << (m % 8)) - 1);
        BN_bin2bn(xo.data(), (int)n, x);
        ASSERT_LT(++tries, 200);
      } while (EC_POINT_set_compressed_coordinates(curve.g, P.p, x, 0, ctx) != 1);
      ASSERT_EQ(1, EC_POINT_mul(curve.g, G.p, nullptr, P.p, cofactor, ctx));
      EXPECT_EQ(0, EC_POINT_is_at_infinity(curve.g, G.p));
      ASSERT_EQ(1, EC_POINT_mul(curve.g, O.p, nullptr, G.p, order, ctx));
      EXPECT_EQ(1, EC_POINT_is_at_infinity(curve.g, O.p));
    }

    if (hasNormalBasis) {
      ASSERT_TRUE(image);
      EXPECT_TRUE(IsRootInNormalBasis(m, R + (l + 1) * n, n));
    } else if (image) {
      for (unsigned int k = (l + 1) * n; k < (l + 2) * n; ++k) EXPECT_EQ(0, R[k]) << k;
    }
  }
  EXPECT_EQ(79, normalBases);
}

TEST(F2mEcsInfo, TellingRows) {
  // m, count, cofactor, order bits (0: not checked).
  const struct {
    int m;
    unsigned l, h;
    int bits;
  } rows[] = {{64, 1, 76, 58},   {163, 4, 12, 160}, {233, 2, 4, 0},   {267, 5, 12, 264},
              {347, 4, 12, 344}, {376, 3, 4, 374},  {381, 0, 724, 0}, {384, 1, 44, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.m);
    const unsigned char *R = F2M_ECS_INFO[r.m - kF2mEcsInfoFirstDegree];
    const unsigned int n = ((unsigned)r.m + 7) / 8;
    if (r.l != 0) {
      EXPECT_EQ(r.l, R[256]);
    }
    EXPECT_EQ(r.h, 4u * R[257]);
    Bn order;
    BN_bin2bn(R + R[256] * n, (int)n, order);
    if (r.bits != 0) {
      EXPECT_EQ(r.bits, BN_num_bits(order));
    }
  }
}

}  // namespace
