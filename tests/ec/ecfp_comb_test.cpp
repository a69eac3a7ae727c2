// The built-in fixed-base tables of P-192, P-224, P-256 and P-384 against
// OpenSSL: every stored point, the records that recognise each curve, and
// k G, k P and u1 G + u2 Q through the group with the built-in table and
// without it (the general paths), for edge and random scalars.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <vector>

#include "ec/ec_group.h"
#include "ec/ecfp_comb.h"
#include "support/ec_oracle.h"
#include "support/t_counting.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace veska;
using ectest::Bn;
using ectest::BnBytes;
using ectest::Curve;

const int kCurves[] = {NID_X9_62_prime192v1, NID_secp224r1, NID_X9_62_prime256v1, NID_secp384r1};

// n limbs as a BIGNUM.
void FromLimbs(const FpLimb *v, int n, BIGNUM *r) {
  Bytes o(8 * (std::size_t)n);
  for (int i = 0; i < 8 * n; ++i) o[o.size() - 1 - i] = (unsigned char)(v[i / 8] >> (8 * (i % 8)));
  BN_bin2bn(o.data(), (int)o.size(), r);
}

// A curve's group loaded, with its built-in table, and the curve prepared
// again on the portable kernels beside the processor's.
struct Loaded {
  ECGroup g;
  FpCurve native, portable;
  bool ok;
  explicit Loaded(Curve &cv) {
    ECGroupConstructor(&g);
    ok = ECGroupLoad(&g, &cv.info.key.params) == 0 && g.comb != nullptr &&
         FpCurveInit(&g.a, &g.p, true, &portable) == 0;
    native = g.curve;
  }
  ~Loaded() { ECGroupDestructor(&g); }
};

// Each table holds i 2^(w j) G in Montgomery form (R = 2^(64 n)).
TEST(ECFpComb, TablesHoldTheMultiplesOfG) {
  for (int nid : kCurves) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Loaded l(cv);
    ASSERT_TRUE(l.ok);
    const FpCombTable *t = l.g.comb;
    EXPECT_EQ(t->orderBits, cv.orderBits);
    EXPECT_EQ(t->rows, (cv.orderBits + t->w) / t->w);
    Bn p, rInv, x, y, ex, ey;
    EC_GROUP_get_curve(cv.group, p, nullptr, nullptr, cv.ctx);
    BN_one(rInv);
    BN_lshift(rInv, rInv, 64 * t->n);
    BN_mod_inverse(rInv, rInv, p, cv.ctx);
    // P runs through the row's multiples of B = 2^(w j) G.
    EC_POINT *P = EC_POINT_new(cv.group),
             *B = EC_POINT_dup(EC_GROUP_get0_generator(cv.group), cv.group);
    const int half = 1 << (t->w - 1);
    for (int j = 0; j < t->rows; ++j) {
      EC_POINT_copy(P, B);
      for (int i = 1; i <= half; ++i) {
        const FpLimb *e = t->points + ((std::size_t)j * half + (i - 1)) * 2 * t->n;
        FromLimbs(e, t->n, x);
        FromLimbs(e + t->n, t->n, y);
        BN_mod_mul(x, x, rInv, p, cv.ctx);
        BN_mod_mul(y, y, rInv, p, cv.ctx);
        EC_POINT_get_affine_coordinates(cv.group, P, ex, ey, cv.ctx);
        ASSERT_EQ(BN_cmp(x, ex), 0) << j << " " << i;
        ASSERT_EQ(BN_cmp(y, ey), 0) << j << " " << i;
        EC_POINT_add(cv.group, P, P, B, cv.ctx);
      }
      for (int d = 0; d < t->w; ++d) EC_POINT_dbl(cv.group, B, B, cv.ctx);
    }
    EC_POINT_free(P);
    EC_POINT_free(B);
  }
}

// A change to any one parameter (a point of another order, another b)
// takes the general paths.
TEST(ECFpComb, OnlyTheStandardParametersSelectATable) {
  Curve cv(NID_X9_62_prime256v1);
  ECGroup g;
  ECGroupConstructor(&g);
  ASSERT_EQ(ECGroupLoad(&g, &cv.info.key.params), 0);
  ASSERT_NE(g.comb, nullptr);
  // 2 G as the base point, the order unchanged.
  Bn two;
  BN_set_word(two, 2);
  Bytes twiceG = cv.Multiple(two);
  ECParameterRecord r = cv.info.key.params;
  r.base = ectest::Item(twiceG);
  ECGroup h;
  ECGroupConstructor(&h);
  ASSERT_EQ(ECGroupLoad(&h, &r), 0);
  EXPECT_EQ(h.comb, nullptr);
  ECGroupDestructor(&h);
  // The same curve with the order's last octet changed.
  Bytes order = cv.order;
  order.back() ^= 2;
  r = cv.info.key.params;
  r.order = ectest::Item(order);
  ECGroupConstructor(&h);
  ASSERT_EQ(ECGroupLoad(&h, &r), 0);
  EXPECT_EQ(h.comb, nullptr);
  ECGroupDestructor(&h);
  ECGroupDestructor(&g);
}

Bytes Encode(ECGroup *g, const ECPoint *P) {
  if (ECPointIsInfinity(g, P)) return Bytes{0};
  Bytes o(2 * g->L + 1);
  unsigned int len = 0;
  EXPECT_EQ(ECGroupWritePoint(g, P, o.data(), (unsigned)o.size(), &len), 0);
  o.resize(len);
  return o;
}

Bytes OracleEncode(Curve &cv, const EC_POINT *P) {
  if (EC_POINT_is_at_infinity(cv.group, P)) return Bytes{0};
  return cv.Oct(P);
}

// k G (secret and public), k Q (secret) and k G + k' Q (public) with the
// built-in table and without, against OpenSSL: 0, small values, n - 1, n,
// the largest value the digits take (2^bits(n) - 1 where it lies above n),
// powers of the digit radix, and random scalars.
TEST(ECFpComb, MultiplesMatchOpenSSLWithAndWithoutTheTable) {
  for (int nid : kCurves) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Loaded l(cv);
    ASSERT_TRUE(l.ok);
    ECGroup &g = l.g;
    const FpCombTable *comb = g.comb;
    const BIGNUM *n = EC_GROUP_get0_order(cv.group);
    std::vector<Bytes> scalars;
    for (unsigned v : {0u, 1u, 2u, 3u, 31u, 32u, 33u, 63u, 64u, 65u}) {
      Bn k;
      BN_set_word(k, v);
      scalars.push_back(BnBytes(k, (int)cv.Ln));
    }
    Bn k, top;
    BN_sub(k, n, BN_value_one());
    scalars.push_back(BnBytes(k, (int)cv.Ln));
    scalars.push_back(BnBytes(n, (int)cv.Ln));
    BN_one(top);
    BN_lshift(top, top, cv.orderBits);
    BN_sub_word(top, 1);
    if (BN_cmp(top, n) > 0) scalars.push_back(BnBytes(top, (int)cv.Ln));
    for (int j : {1, 7, comb->rows - 1}) {
      BN_set_word(k, 33);
      BN_lshift(k, k, comb->w * j - 1);
      if (BN_num_bits(k) <= cv.orderBits) scalars.push_back(BnBytes(k, (int)cv.Ln));
    }
    for (int i = 0; i < 6; ++i) {
      cv.RandomScalar(k);
      scalars.push_back(BnBytes(k, (int)cv.Ln));
    }
    // Q: a random multiple of G.
    Bn d;
    cv.RandomScalar(d);
    Bytes qOctets = cv.Multiple(d);
    ECPoint Q;
    ECPointConstructor(&Q);
    ASSERT_EQ(ECGroupReadPoint(&g, qOctets.data(), (unsigned)qOctets.size(), &Q), 0);
    EC_POINT *oq = EC_POINT_new(cv.group), *R = EC_POINT_new(cv.group);
    ASSERT_EQ(EC_POINT_oct2point(cv.group, oq, qOctets.data(), qOctets.size(), cv.ctx), 1);
    for (std::size_t s = 0; s < scalars.size(); ++s) {
      const Bytes &ks = scalars[s], &ks2 = scalars[(s * 7 + 3) % scalars.size()];
      SCOPED_TRACE(s);
      Bn kb, kb2;
      BN_bin2bn(ks.data(), (int)ks.size(), kb);
      BN_bin2bn(ks2.data(), (int)ks2.size(), kb2);
      CMPInt ki, ki2;
      CMP_Constructor(&ki);
      CMP_Constructor(&ki2);
      ASSERT_EQ(CMP_OctetStringToCMPInt(ks.data(), (unsigned)ks.size(), &ki), 0);
      ASSERT_EQ(CMP_OctetStringToCMPInt(ks2.data(), (unsigned)ks2.size(), &ki2), 0);
      EC_POINT_mul(cv.group, R, kb, nullptr, nullptr, cv.ctx);
      const Bytes wantG = OracleEncode(cv, R);
      EC_POINT_mul(cv.group, R, nullptr, oq, kb, cv.ctx);
      const Bytes wantQ = OracleEncode(cv, R);
      EC_POINT_mul(cv.group, R, kb, oq, kb2, cv.ctx);
      const Bytes wantTwin = OracleEncode(cv, R);
      // The built-in table on the processor's kernels and row scan (ADX,
      // AVX2 where it has them) and on the portable ones (the same T_ calls
      // on both), then the general paths.
      vktest::CallLog calls;
      for (int road = 0; road < 3; ++road) {
        g.comb = road < 2 ? comb : nullptr;
        g.curve = road == 1 ? l.portable : l.native;
        SCOPED_TRACE(road == 0   ? "built-in table, the processor's kernels"
                     : road == 1 ? "built-in table, portable kernels"
                                 : "general paths");
        ECPoint P;
        ECPointConstructor(&P);
        vktest::LogCalls(road < 2);
        for (int secret : {1, 0}) {
          ASSERT_EQ(ECGroupMultiply(&g, &g.G, &ki, &P, nullptr, secret), 0);
          EXPECT_EQ(Encode(&g, &P), wantG) << "k G, secret " << secret;
        }
        if (BN_cmp(kb, n) < 0) {
          ASSERT_EQ(ECGroupMultiply(&g, &Q, &ki, &P, nullptr, 1), 0);
          EXPECT_EQ(Encode(&g, &P), wantQ) << "k Q";
        }
        ASSERT_EQ(ECGroupTwinMultiply(&g, &g.G, &ki, &Q, &ki2, &P), 0);
        EXPECT_EQ(Encode(&g, &P), wantTwin) << "k G + k' Q";
        vktest::LogCalls(false);
        if (road == 0) calls = vktest::LoggedCalls();
        if (road == 1) {
          EXPECT_EQ(calls, vktest::LoggedCalls()) << "T_ calls";
        }
        ECPointDestructor(&P);
      }
      g.comb = comb;
      g.curve = l.native;
      CMP_Destructor(&ki);
      CMP_Destructor(&ki2);
    }
    EC_POINT_free(oq);
    EC_POINT_free(R);
    ECPointDestructor(&Q);
  }
}

// k1 G + k2 G with G as the second point, so that a row's sum meets its
// own entry (doubling), the entry's negative (infinity mid-chain, or at the
// last row) or starts again from infinity, on every kernel set.
TEST(ECFpComb, RowsMeetingEqualOrOppositePointsMatchOpenSSL) {
  for (int nid : kCurves) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Loaded l(cv);
    ASSERT_TRUE(l.ok);
    ECGroup &g = l.g;
    const BIGNUM *n = EC_GROUP_get0_order(cv.group);
    const unsigned radix = 1u << g.comb->w;
    Bn nMinus1;
    BN_sub(nMinus1, n, BN_value_one());
    struct Case {
      const char *what;
      unsigned k1;  // 0: n - 1
      unsigned k2;  // 0: n - 1
    } cases[] = {
        {"G + G at the first row", 1, 1},
        {"2^w G + 2^w G at the second row", radix, radix},
        {"G - G at the first row", 1, 0},
        {"infinity after the first row, then 2^w G", radix + 1, 0},
        {"(n - 1) G + G: infinity at the last row", 0, 1},
    };
    EC_POINT *R = EC_POINT_new(cv.group);
    for (const Case &t : cases) {
      SCOPED_TRACE(t.what);
      Bn k1, k2, sum;
      if (t.k1 != 0)
        BN_set_word(k1, t.k1);
      else
        BN_copy(k1, nMinus1);
      if (t.k2 != 0)
        BN_set_word(k2, t.k2);
      else
        BN_copy(k2, nMinus1);
      BN_mod_add(sum, k1, k2, n, cv.ctx);
      ASSERT_EQ(EC_POINT_mul(cv.group, R, sum, nullptr, nullptr, cv.ctx), 1);
      const Bytes want = OracleEncode(cv, R);
      const Bytes o1 = BnBytes(k1, (int)cv.Ln), o2 = BnBytes(k2, (int)cv.Ln);
      CMPInt c1, c2;
      CMP_Constructor(&c1);
      CMP_Constructor(&c2);
      ASSERT_EQ(CMP_OctetStringToCMPInt(o1.data(), (unsigned)o1.size(), &c1), 0);
      ASSERT_EQ(CMP_OctetStringToCMPInt(o2.data(), (unsigned)o2.size(), &c2), 0);
      const FpCurve *curves[] = {&l.native, &l.portable};
      for (const FpCurve *curve : curves) {
        g.curve = *curve;
        ECPoint P;
        ECPointConstructor(&P);
        ASSERT_EQ(ECGroupTwinMultiply(&g, &g.G, &c1, &g.G, &c2, &P), 0);
        EXPECT_EQ(Encode(&g, &P), want) << (curve == &l.native ? "native" : "portable");
        ECPointDestructor(&P);
      }
      g.curve = l.native;
      CMP_Destructor(&c1);
      CMP_Destructor(&c2);
    }
    EC_POINT_free(R);
  }
}

}  // namespace
