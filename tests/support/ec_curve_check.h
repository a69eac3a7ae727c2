// Checks a generated prime-field curve with OpenSSL's arithmetic on the
// explicit group: G on the curve, n prime, n G = O, and h n inside the
// Hasse interval |p + 1 - h n| <= 2 sqrt(p).
#ifndef VESKA_TESTS_SUPPORT_EC_CURVE_CHECK_H
#define VESKA_TESTS_SUPPORT_EC_CURVE_CHECK_H

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <vector>

namespace ectest {

struct GeneratedCurve {
  std::vector<unsigned char> p, a, b, base, order, cofactor;
};

inline BIGNUM *ToBn(const std::vector<unsigned char> &v) {
  return BN_bin2bn(v.data(), (int)v.size(), nullptr);
}

inline int Bits(const std::vector<unsigned char> &v) {
  BIGNUM *x = ToBn(v);
  int bits = BN_num_bits(x);
  BN_free(x);
  return bits;
}

// Every property above; the caller adds its own size rules.
inline void CheckPrimeFieldCurve(const GeneratedCurve &c) {
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *p = ToBn(c.p), *a = ToBn(c.a), *b = ToBn(c.b), *n = ToBn(c.order), *h = ToBn(c.cofactor);
  EXPECT_EQ(BN_check_prime(p, ctx, nullptr), 1) << "p prime";
  EXPECT_EQ(BN_check_prime(n, ctx, nullptr), 1) << "n prime";
  EXPECT_LT(BN_cmp(a, p), 0);
  EXPECT_LT(BN_cmp(b, p), 0);
  EC_GROUP *group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
  ASSERT_NE(group, nullptr) << "a singular curve";
  EC_POINT *G = EC_POINT_new(group), *R = EC_POINT_new(group);
  ASSERT_EQ(EC_POINT_oct2point(group, G, c.base.data(), c.base.size(), ctx), 1) << "G on the curve";
  EXPECT_EQ(EC_POINT_is_at_infinity(group, G), 0);
  ASSERT_EQ(EC_POINT_mul(group, R, nullptr, G, n, ctx), 1);
  EXPECT_EQ(EC_POINT_is_at_infinity(group, R), 1) << "n G = O";
  // (p + 1 - h n)^2 <= 4 p.
  BIGNUM *hn = BN_new(), *t = BN_new(), *four_p = BN_new();
  BN_mul(hn, h, n, ctx);
  BN_copy(t, p);
  BN_add_word(t, 1);
  BN_sub(t, t, hn);
  BN_sqr(t, t, ctx);
  BN_lshift(four_p, p, 2);
  EXPECT_LE(BN_cmp(t, four_p), 0) << "h n inside the Hasse interval";
  for (BIGNUM *x : {p, a, b, n, h, hn, t, four_p}) BN_free(x);
  EC_POINT_free(G);
  EC_POINT_free(R);
  EC_GROUP_free(group);
  BN_CTX_free(ctx);
}

// n > 4 sqrt(p), i.e. n^2 > 16 p.
inline bool OrderAboveFourRootP(const GeneratedCurve &c) {
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *p = ToBn(c.p), *n = ToBn(c.order), *n2 = BN_new();
  BN_sqr(n2, n, ctx);
  BN_lshift(p, p, 4);
  bool above = BN_cmp(n2, p) > 0;
  BN_free(p);
  BN_free(n);
  BN_free(n2);
  BN_CTX_free(ctx);
  return above;
}

}  // namespace ectest

#endif
