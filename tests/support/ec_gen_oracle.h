// OpenSSL's verdict on generated binary curves in polynomial basis: the
// group is rebuilt from the octets and every property that forces the
// order is checked outside veska.
#ifndef VESKA_TESTS_SUPPORT_EC_GEN_ORACLE_H
#define VESKA_TESTS_SUPPORT_EC_GEN_ORACLE_H

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <vector>

namespace ecgenoracle {

using Bytes = std::vector<unsigned char>;

struct Bn {
  BIGNUM *b = BN_new();
  Bn() = default;
  Bn(const Bn &) = delete;
  explicit Bn(const Bytes &o) { BN_bin2bn(o.data(), (int)o.size(), b); }
  ~Bn() { BN_free(b); }
  operator BIGNUM *() const { return b; }
};

// y^2 + xy = x^3 + a x^2 + b over F2[x]/(poly), base = 04 || x || y: G is
// a point other than O, n G = O, n is prime and n > 2^(m/2 + 2), h n lies
// in the Hasse interval |2^m + 1 - h n| <= 2 sqrt(2^m) (together these make
// h n the group order), a random point times h n is O, and OpenSSL's own
// EC_GROUP_check accepts the group with its generator.
inline ::testing::AssertionResult ValidBinaryCurve(int m, const Bytes &poly, const Bytes &a,
                                                   const Bytes &b, const Bytes &base,
                                                   const Bytes &order, const Bytes &cofactor) {
  BN_CTX *ctx = BN_CTX_new();
  Bn p(poly), ca(a), cb(b), n(order), h(cofactor);
  const unsigned L = ((unsigned)m + 7) / 8;
  const char *failure = nullptr;
  EC_GROUP *group = nullptr;
  EC_POINT *G = nullptr, *R = nullptr;
  if (BN_num_bits(p) != m + 1) failure = "field polynomial of the wrong degree";
  if (failure == nullptr && (base.size() != 2 * L + 1 || base[0] != 4))
    failure = "base point not 04 || x || y";
  if (failure == nullptr) {
    group = EC_GROUP_new_curve_GF2m(p, ca, cb, ctx);
    if (group == nullptr) failure = "OpenSSL refuses the curve";
  }
  if (failure == nullptr) {
    G = EC_POINT_new(group);
    R = EC_POINT_new(group);
    if (EC_POINT_oct2point(group, G, base.data(), base.size(), ctx) != 1)
      failure = "G is not a point of the curve";
  }
  if (failure == nullptr && EC_POINT_is_at_infinity(group, G)) failure = "G is O";
  if (failure == nullptr) {
    EC_POINT_mul(group, R, nullptr, G, n, ctx);
    if (!EC_POINT_is_at_infinity(group, R)) failure = "n G is not O";
  }
  if (failure == nullptr && BN_check_prime(n, ctx, nullptr) != 1) failure = "n is not prime";
  Bn bound, hn, q1, diff;
  if (failure == nullptr) {
    BN_set_bit(bound, m / 2 + 2);
    if (BN_cmp(n, bound) <= 0) failure = "n <= 2^(m/2 + 2)";
  }
  if (failure == nullptr) {
    BN_mul(hn, h, n, ctx);
    BN_set_bit(q1, m);
    BN_add_word(q1, 1);
    BN_sub(diff, q1, hn);
    // |diff| <= 2 sqrt(2^m) exactly when diff^2 <= 2^(m + 2), odd m included.
    BN_sqr(diff, diff, ctx);
    BN_zero(bound);
    BN_set_bit(bound, m + 2);
    if (BN_cmp(diff, bound) > 0) failure = "h n outside the Hasse interval";
  }
  if (failure == nullptr) {
    // A point from a pseudo-random x: the group order kills it.
    Bn x;
    for (int tries = 0; tries < 64; ++tries) {
      BN_pseudo_rand(x, m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
      if (EC_POINT_set_compressed_coordinates(group, R, x, tries & 1, ctx) == 1) break;
    }
    EC_POINT_mul(group, R, nullptr, R, hn, ctx);
    if (!EC_POINT_is_at_infinity(group, R)) failure = "h n P is not O";
  }
  if (failure == nullptr) {
    if (EC_GROUP_set_generator(group, G, n, h) != 1 || EC_GROUP_check(group, ctx) != 1)
      failure = "EC_GROUP_check refuses the group";
  }
  EC_POINT_free(G);
  EC_POINT_free(R);
  EC_GROUP_free(group);
  BN_CTX_free(ctx);
  if (failure != nullptr) return ::testing::AssertionFailure() << "m = " << m << ": " << failure;
  return ::testing::AssertionSuccess();
}

}  // namespace ecgenoracle

#endif
