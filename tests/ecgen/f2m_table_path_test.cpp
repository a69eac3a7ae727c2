// The table path: its random index and Frobenius power (four octets a
// draw, with the rejection of the incomplete last block), the record's
// curve in both bases, and its failures.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include "ec/f2m_test_util.h"
#include "ecgen/f2m_table.h"

namespace {

using namespace f2mtest;

TEST(RandInt, FourOctetsLeastSignificantFirst) {
  const struct {
    Bytes script;
    uint32_t n, want;
    long octets;
  } cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 10, 0x04030201u % 10, 4},
      // 2^32 - 1 = 0 mod 3 starts a block of which only one value fits:
      // four more octets are added (0xffffffff + 1 = 0).
      {{0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00}, 3, 0, 8},
      // The last complete block: 0xfffffffc .. 0xfffffffe.
      {{0xfd, 0xff, 0xff, 0xff}, 3, 1, 4},
      // A power of two fills 2^32 with whole blocks.
      {{0xff, 0xff, 0xff, 0xff}, 256, 255, 4},
      {{0xff, 0xff, 0xff, 0xff}, 1, 0, 4},
      // Rejected twice: 0xffffffff, + 0 (same), + 5.
      {{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 5, 0, 0, 0}, 3, 4 % 3, 12},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    ScriptRandom random(1, c.script);
    EXPECT_EQ(c.want, ECS_RandInt(random.get(), c.n));
    EXPECT_EQ(c.octets, random.Drawn());
  }
  ScriptRandom random;
  EXPECT_EQ(0u, ECS_RandInt(random.get(), 0));
  EXPECT_EQ(0, random.Drawn());
}

struct Outputs {
  BI basis;
  F2M a, b;
  ECF2mPoint G;
  CMPInt cofactor, order;
  Outputs() {
    BI_Constructor(&basis);
    F2M_Constructor(&a);
    F2M_Constructor(&b);
    ECF2mConstructor(&G);
    CMP_Constructor(&cofactor);
    CMP_Constructor(&order);
  }
  ~Outputs() {
    BI_Destructor(&basis);
    F2M_Destructor(&a);
    F2M_Destructor(&b);
    ECF2mDestructor(&G);
    CMP_Destructor(&cofactor);
    CMP_Destructor(&order);
  }
  int Run(ScriptRandom &random, int m, int fieldType, SurrenderContext *surrender = nullptr) {
    return ECS_SetupOverF2mWithTable(random.get(), m, fieldType, &basis, &a, &b, &G, &cofactor,
                                     &order, surrender);
  }
};

Bytes Le(uint32_t v) {
  return {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
          (unsigned char)(v >> 24)};
}

Bytes IntOctets(const CMPInt *x) {
  Bn b;
  for (int i = x->length - 1; i >= 0; --i) {
    BN_lshift(b, b, 32);
    BN_add_word(b, x->value[i]);
  }
  return BnBytes(b);
}

TEST(SetupOverF2mWithTable, DegreesOutsideTheTable) {
  for (int m : {0, 63, 385, 1000}) {
    ScriptRandom random;
    Outputs out;
    EXPECT_EQ(F2M_ERR_DEGREE, out.Run(random, m, FT_F2_POLYNOMIAL)) << m;
    EXPECT_EQ(0, random.Drawn());
  }
}

// The curve the script picks, checked against the record with OpenSSL: b
// is value o of the record squared e times, the order and cofactor are the
// record's, and G is a point of that order.
TEST(SetupOverF2mWithTable, PolynomialBasisFollowsTheDraws) {
  const struct {
    int m;
    uint32_t index, power;
  } cases[] = {{64, 0, 0},    {163, 3, 1},         {267, 4 + 5 * 40, 100},
               {347, 2, 346}, {376, 1, 375 + 376}, {381, 0, 7}};
  BnCtx ctx;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.m);
    const unsigned char *R = F2M_ECS_INFO[c.m - kF2mEcsInfoFirstDegree];
    const unsigned int n = ((unsigned)c.m + 7) / 8, l = R[256];
    Bytes script = Le(c.index), e = Le(c.power);
    script.insert(script.end(), e.begin(), e.end());
    ScriptRandom random(7, script);
    Outputs out;
    ASSERT_EQ(0, out.Run(random, c.m, FT_F2_POLYNOMIAL));
    EXPECT_EQ(0, F2M_IsZero(&out.a));
    Bytes order = IntOctets(&out.order);
    order.insert(order.begin(), n - order.size(), 0);
    EXPECT_EQ(Bytes(R + l * n, R + (l + 1) * n), order);
    EXPECT_EQ(1, out.cofactor.length);
    EXPECT_EQ(4u * R[257], out.cofactor.value[0]);

    Bn field, zero, want, got, gx, gy, N;
    const PolynomialInfo &p = POLYNOMIAL_TABLE[c.m];
    SetExps(field, p.j == 0 ? std::vector<int>{c.m, (int)p.k, 0}
                            : std::vector<int>{c.m, (int)p.k, (int)p.j, 1, 0});
    BN_bin2bn(R + (c.index % l) * n, (int)n, want);
    for (uint32_t i = 0; i < c.power % (uint32_t)c.m; ++i) BN_GF2m_mod_sqr(want, want, field, ctx);
    ToBn(&out.b, got);
    EXPECT_EQ(0, BN_cmp(want, got));

    ASSERT_EQ(0, out.G.infinity);
    BN_zero(zero);
    EC_GROUP *g = EC_GROUP_new_curve_GF2m(field, zero, want, ctx);
    EC_POINT *G = EC_POINT_new(g), *O = EC_POINT_new(g);
    ToBn(&out.G.x, gx);
    ToBn(&out.G.y, gy);
    BN_bin2bn(order.data(), (int)n, N);
    EXPECT_EQ(1, EC_POINT_set_affine_coordinates(g, G, gx, gy, ctx));  // on the curve
    EXPECT_EQ(1, EC_POINT_mul(g, O, nullptr, G, N, ctx));
    EXPECT_EQ(1, EC_POINT_is_at_infinity(g, O));
    EC_POINT_free(G);
    EC_POINT_free(O);
    EC_GROUP_free(g);
  }
}

TEST(SetupOverF2mWithTable, NormalBasis) {
  // The same draws in both bases give the same curve, mapped by the
  // record's image of x; the routine found a point of the record's order
  // on it.
  const int m = 65;
  const unsigned char *R = F2M_ECS_INFO[m - kF2mEcsInfoFirstDegree];
  const unsigned int n = ((unsigned)m + 7) / 8, l = R[256];
  const Bytes script = {1, 0, 0, 0, 77, 0, 0, 0};
  ScriptRandom r1(3, script), r2(3, script);
  Outputs poly, normal;
  ASSERT_EQ(0, poly.Run(r1, m, FT_F2_POLYNOMIAL));
  ASSERT_EQ(0, normal.Run(r2, m, FT_F2_ONB));
  EXPECT_EQ(BI_NORMAL, normal.basis.kind);
  EXPECT_EQ(0, CMP_Compare(&poly.order, &normal.order));
  F2M image, mapped;
  F2M_Constructor(&image);
  F2M_Constructor(&mapped);
  ASSERT_EQ(0, F2M_Designate(m, &image));
  ASSERT_EQ(0, F2M_Designate(m, &mapped));
  ASSERT_EQ(0, F2M_OS2FE(R + (l + 1) * n, n, &image));
  ASSERT_EQ(0, F2M_ImportFromPolyToNormal(normal.basis.context, &poly.b, &image, &mapped));
  EXPECT_EQ(0, F2M_Compare(&mapped, &normal.b));
  F2M_Destructor(&image);
  F2M_Destructor(&mapped);

  // Degrees without an optimal normal basis (347 has no room for an image
  // either) fail in the field layer.
  for (int d : {64, 347, 376}) {
    ScriptRandom random;
    Outputs out;
    EXPECT_EQ(F2M_ERR_UNSUPPORTED, out.Run(random, d, FT_F2_ONB)) << d;
  }
}

struct Counter {
  int calls = 0, stopAt = 0;
  SurrenderContext context{&Counter::Call, this, nullptr};
  static int Call(void *handle) {
    auto *self = static_cast<Counter *>(handle);
    return ++self->calls == self->stopAt ? 1 : 0;
  }
};

TEST(SetupOverF2mWithTable, Cancelled) {
  // Polled before the draws and before the point search.
  const struct {
    int stopAt;
    long octets;
  } cases[] = {{1, 0}, {2, 8}};
  for (const auto &c : cases) {
    ScriptRandom random;
    Outputs out;
    Counter counter;
    counter.stopAt = c.stopAt;
    EXPECT_EQ(CMP_CANCELLED, out.Run(random, 163, FT_F2_POLYNOMIAL, &counter.context));
    EXPECT_EQ(c.octets, random.Drawn());
  }
}

}  // namespace
