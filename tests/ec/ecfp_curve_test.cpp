// Curve arithmetic over Fp against OpenSSL's EC_GROUP/EC_POINT on explicit
// prime curves (EC_GROUP_new_curve_GFp with the parameters of named curves,
// and generated curves for the p = 5 mod 8 square root and a 2-torsion
// point): sums, doublings, scalar multiples, encodings and decompression.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ec/ec_mult.h"
#include "ec/ecfp.h"
#include "ec/ecfp_comb.h"
#include "ec/fp_field.h"
#include "ecfp_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace ecfptest;

namespace {

struct Point {
  ECFpPoint v;
  Point() { ECFpPointConstructor(&v); }
  ~Point() { ECFpPointDestructor(&v); }
  Point(const Point &) = delete;
  Point &operator=(const Point &) = delete;
  ECFpPoint *operator&() { return &v; }
};

void BnToInt(CMPInt *x, const BIGNUM *b) {
  Mpz z;
  BnToMpz(z, b);
  FromMpz(x, z);
}

void IntToBn(BIGNUM *b, const CMPInt *x) {
  Mpz z;
  ToMpz(z, x);
  MpzToBn(b, z);
}

// An explicit curve over Fp in OpenSSL and as veska's integers.
struct Curve {
  BN_CTX *ctx = BN_CTX_new();
  EC_GROUP *group = nullptr;
  EC_POINT *G = nullptr;
  BIGNUM *order = BN_new();
  Int p, a, b;
  Mpz pz;
  bool hasOrder = false;

  // The parameters of a named curve rebuilt explicitly.
  explicit Curve(int nid) {
    EC_GROUP *named = EC_GROUP_new_by_curve_name(nid);
    BIGNUM *bp = BN_new(), *ba = BN_new(), *bb = BN_new(), *x = BN_new(), *y = BN_new();
    EC_GROUP_get_curve(named, bp, ba, bb, ctx);
    Build(bp, ba, bb);
    EC_POINT_get_affine_coordinates(named, EC_GROUP_get0_generator(named), x, y, ctx);
    G = EC_POINT_new(group);
    EC_POINT_set_affine_coordinates(group, G, x, y, ctx);
    BN_copy(order, EC_GROUP_get0_order(named));
    EC_GROUP_set_generator(group, G, order, EC_GROUP_get0_cofactor(named));
    hasOrder = true;
    BN_free(bp), BN_free(ba), BN_free(bb), BN_free(x), BN_free(y);
    EC_GROUP_free(named);
  }
  // y^2 = x^3 + a x + b over the given p.
  Curve(mpz_srcptr pv, mpz_srcptr av, mpz_srcptr bv) {
    BIGNUM *bp = BN_new(), *ba = BN_new(), *bb = BN_new();
    MpzToBn(bp, pv), MpzToBn(ba, av), MpzToBn(bb, bv);
    Build(bp, ba, bb);
    BN_free(bp), BN_free(ba), BN_free(bb);
  }
  void Build(BIGNUM *bp, BIGNUM *ba, BIGNUM *bb) {
    group = EC_GROUP_new_curve_GFp(bp, ba, bb, ctx);
    BnToInt(&p.v, bp);
    BnToInt(&a.v, ba);
    BnToInt(&b.v, bb);
    BnToMpz(pz, bp);
  }
  ~Curve() {
    EC_POINT_free(G);
    EC_GROUP_free(group);
    BN_free(order);
    BN_CTX_free(ctx);
  }
  unsigned int L() const { return (unsigned int)(mpz_sizeinbase(pz, 2) + 7) / 8; }

  EC_POINT *New() const { return EC_POINT_new(group); }
  // A point on the curve: a random x with a y, or k G on named curves.
  EC_POINT *RandomPoint(gmp_randstate_t st) const {
    EC_POINT *P = New();
    BIGNUM *x = BN_new();
    Mpz xz;
    for (;;) {
      mpz_urandomm(xz, st, pz);
      MpzToBn(x, xz);
      if (EC_POINT_set_compressed_coordinates(group, P, x, (int)mpz_tstbit(xz, 0), ctx) == 1) break;
    }
    BN_free(x);
    return P;
  }
  void ToVeska(const EC_POINT *P, ECFpPoint *out) const {
    if (EC_POINT_is_at_infinity(group, P)) {
      out->infinity = 1;
      return;
    }
    BIGNUM *x = BN_new(), *y = BN_new();
    EC_POINT_get_affine_coordinates(group, P, x, y, ctx);
    BnToInt(&out->x, x);
    BnToInt(&out->y, y);
    out->infinity = 0;
    BN_free(x), BN_free(y);
  }
  ::testing::AssertionResult Same(const EC_POINT *expected, const ECFpPoint *got) const {
    bool inf = EC_POINT_is_at_infinity(group, expected) == 1;
    if (inf || got->infinity)
      return inf == (got->infinity == 1) ? ::testing::AssertionSuccess()
                                         : ::testing::AssertionFailure() << "infinity differs";
    BIGNUM *x = BN_new(), *y = BN_new();
    EC_POINT_get_affine_coordinates(group, expected, x, y, ctx);
    Mpz xz, yz;
    BnToMpz(xz, x), BnToMpz(yz, y);
    BN_free(x), BN_free(y);
    if (ecfptest::Same(xz, &got->x) && ecfptest::Same(yz, &got->y))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "coordinates differ";
  }
  // Q = k P through OpenSSL.
  EC_POINT *Mul(const EC_POINT *P, const CMPInt *k) const {
    EC_POINT *Q = New();
    BIGNUM *bk = BN_new();
    IntToBn(bk, k);
    EXPECT_EQ(1, EC_POINT_mul(group, Q, nullptr, P, bk, ctx));
    BN_free(bk);
    return Q;
  }
};

struct PointGuard {
  EC_POINT *p;
  ~PointGuard() { EC_POINT_free(p); }
};

const int kNamed[] = {NID_X9_62_prime192v1, NID_secp224r1, NID_X9_62_prime256v1,
                      NID_secp160r1,        NID_secp256k1, NID_brainpoolP256r1,
                      NID_secp384r1,        NID_secp521r1};

// A curve over a random prime p = 5 mod 8 with random coefficients.
std::unique_ptr<Curve> FiveModEightCurve(gmp_randstate_t st) {
  Mpz p, a, b;
  do {
    mpz_urandomb(p, st, 192);
    mpz_setbit(p, 191);
    mpz_sub_ui(p, p, mpz_fdiv_ui(p, 8));
    mpz_add_ui(p, p, 5);
  } while (mpz_probab_prime_p(p, 30) == 0);
  mpz_urandomm(a, st, p);
  mpz_urandomm(b, st, p);
  return std::make_unique<Curve>(p, a, b);
}

TEST(ECFpCurve, AddAndDoubleAgainstOpenSSL) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 21);
  for (int nid : kNamed) {
    Curve c(nid);
    for (int round = 0; round < 12 / kScale + 2; ++round) {
      PointGuard P{c.RandomPoint(st)}, Q{c.RandomPoint(st)}, S{c.New()}, D{c.New()}, N{c.New()};
      EC_POINT_add(c.group, S.p, P.p, Q.p, c.ctx);
      EC_POINT_dbl(c.group, D.p, P.p, c.ctx);
      Point vp, vq, vr;
      c.ToVeska(P.p, &vp);
      c.ToVeska(Q.p, &vq);
      ASSERT_EQ(0, ECFpAdd(&vp, &vq, &c.a, &c.b, &c.p, &vr));
      ASSERT_TRUE(c.Same(S.p, &vr.v)) << nid;
      ASSERT_EQ(0, ECFpAdd(&vp, &vp, &c.a, &c.b, &c.p, &vr));
      ASSERT_TRUE(c.Same(D.p, &vr.v)) << nid;
      // In place over either operand.
      ASSERT_EQ(0, ECFpAdd(&vp, &vq, &c.a, &c.b, &c.p, &vq));
      ASSERT_TRUE(c.Same(S.p, &vq.v));
      c.ToVeska(Q.p, &vq);
      ASSERT_EQ(0, ECFpAdd(&vp, &vq, &c.a, &c.b, &c.p, &vp));
      ASSERT_TRUE(c.Same(S.p, &vp.v));
      // P + (-P) and the point at infinity on either side.
      c.ToVeska(P.p, &vp);
      EC_POINT_copy(N.p, P.p);
      EC_POINT_invert(c.group, N.p, c.ctx);
      c.ToVeska(N.p, &vq);
      ASSERT_EQ(0, ECFpAdd(&vp, &vq, &c.a, &c.b, &c.p, &vr));
      EXPECT_EQ(1, vr.v.infinity);
      Point inf;
      inf.v.infinity = 1;
      ASSERT_EQ(0, ECFpAdd(&inf, &vp, &c.a, &c.b, &c.p, &vr));
      ASSERT_TRUE(c.Same(P.p, &vr.v));
      ASSERT_EQ(0, ECFpAdd(&vp, &inf, &c.a, &c.b, &c.p, &vr));
      ASSERT_TRUE(c.Same(P.p, &vr.v));
      ASSERT_EQ(0, ECFpAdd(&inf, &inf, &c.a, &c.b, &c.p, &vr));
      EXPECT_EQ(1, vr.v.infinity);
    }
  }
  gmp_randclear(st);
}

TEST(ECFpCurve, ScalarMultipleAgainstOpenSSL) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 22);
  for (int nid : kNamed) {
    Curve c(nid);
    Point G, R;
    c.ToVeska(c.G, &G);
    Int k, n;
    BnToInt(&n.v, c.order);
    Mpz nz, kz;
    ToMpz(nz, &n.v);
    // k = 0, 1, 2, 3, n - 1, n, n + 1 and random ones of every size.
    std::vector<long> small{0, 1, 2, 3, -1, -2, -3};
    for (long s : small) {
      if (s >= 0)
        mpz_set_ui(kz, (unsigned long)s);
      else
        mpz_add_ui(kz, nz, (unsigned long)(s + 2));  // n - 1, n, n + 1
      FromMpz(&k.v, kz);
      ASSERT_EQ(0, ECFpKTimes(&G, &k, &c.a, &c.b, &c.p, &R, nullptr));
      PointGuard E{c.Mul(c.G, &k.v)};
      ASSERT_TRUE(c.Same(E.p, &R.v)) << nid << " k " << s;
    }
    for (int round = 0; round < 16 / kScale; ++round) {
      mpz_urandomb(kz, st, 1 + gmp_urandomm_ui(st, mpz_sizeinbase(nz, 2) + 8));
      FromMpz(&k.v, kz);
      PointGuard P{c.RandomPoint(st)};
      Point vp;
      c.ToVeska(P.p, &vp);
      ASSERT_EQ(0, ECFpKTimes(&vp, &k, &c.a, &c.b, &c.p, &R, nullptr));
      PointGuard E{c.Mul(P.p, &k.v)};
      ASSERT_TRUE(c.Same(E.p, &R.v)) << nid;
      // A sub-table built for P gives the same point; the result may be P itself.
      int kBits = CMP_BitLengthOfCMPInt(&k.v);
      unsigned int L = ((unsigned int)CMP_BitLengthOfCMPInt(&c.p) + 7) / 8, len = 0;
      int radix = veska::ECBaseRadix(L);
      std::vector<unsigned char> table(veska::ECSubTableSize(kBits, L, radix));
      ASSERT_EQ(0, veska::ECFpPrecomp(&c.p, &c.a, &c.b, kBits, &vp, table.data(), &len,
                                      (unsigned)table.size(), radix));
      ASSERT_EQ(0, ECFpKTimes(&vp, &k, &c.a, &c.b, &c.p, &vp, table.data()));
      ASSERT_TRUE(c.Same(E.p, &vp.v)) << nid;
    }
    // 2 P from the multiplication equals P + P from the affine sum.
    Int two;
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, &two));
    Point sum;
    ASSERT_EQ(0, ECFpKTimes(&G, &two, &c.a, &c.b, &c.p, &R, nullptr));
    ASSERT_EQ(0, ECFpAdd(&G, &G, &c.a, &c.b, &c.p, &sum));
    EXPECT_EQ(0, CMP_Compare(&R.v.x, &sum.v.x));
    EXPECT_EQ(0, CMP_Compare(&R.v.y, &sum.v.y));
  }
  gmp_randclear(st);
}

// b putting (x0, 0) on y^2 = x^3 + a x + b: -(x0^3 + a x0) mod p.
void TwoTorsionB(mpz_ptr b, mpz_srcptr p, mpz_srcptr a, mpz_srcptr x0) {
  Mpz t;
  mpz_powm_ui(t, x0, 3, p);
  mpz_addmul(t, a, x0);
  mpz_neg(b, t);
  mpz_mod(b, b, p);
}

TEST(ECFpCurve, GeneratedCurvesAndTwoTorsion) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 23);
  // p = 5 mod 8 with a general a: multiples, and decompression through that root.
  for (int round = 0; round < 3; ++round) {
    auto c = FiveModEightCurve(st);
    for (int i = 0; i < 6; ++i) {
      PointGuard P{c->RandomPoint(st)};
      Point vp, R;
      c->ToVeska(P.p, &vp);
      Mpz kz;
      mpz_urandomb(kz, st, 200);
      Int k, y;
      FromMpz(&k.v, kz);
      ASSERT_EQ(0, ECFpKTimes(&vp, &k, &c->a, &c->b, &c->p, &R, nullptr));
      PointGuard E{c->Mul(P.p, &k.v)};
      ASSERT_TRUE(c->Same(E.p, &R.v));
      for (int bit = 0; bit < 2; ++bit) {
        ASSERT_EQ(0, ECFpPointDecompress(&vp.v.x, bit, &c->a, &c->b, &c->p, &y));
        EXPECT_EQ((CMPWord)bit, y.v.value[0] & 1u);
        Point check;
        ASSERT_EQ(0, CMP_Move(&vp.v.x, &check.v.x));
        ASSERT_EQ(0, CMP_Move(&y.v, &check.v.y));
        if ((vp.v.y.value[0] & 1u) == (CMPWord)bit) {
          EXPECT_TRUE(c->Same(P.p, &check.v));
        }
      }
    }
  }
  // A point (x0, 0): b = -(x0^3 + a x0). It doubles to infinity, its x
  // decompresses to y = 0 whatever the bit, and 3 (x0, 0) = (x0, 0).
  Mpz p("fffffffffffffffffffffffffffffffeffffffffffffffff"), a, b, x0(12345ul);
  mpz_sub_ui(a, p, 3);
  TwoTorsionB(b, p, a, x0);
  Curve c(p, a, b);
  Point T, R;
  FromMpz(&T.v.x, x0);
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0, &T.v.y));
  ASSERT_EQ(0, ECFpAdd(&T, &T, &c.a, &c.b, &c.p, &R));
  EXPECT_EQ(1, R.v.infinity);
  Int k, y;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, &k));
  ASSERT_EQ(0, ECFpKTimes(&T, &k, &c.a, &c.b, &c.p, &R, nullptr));
  EXPECT_EQ(1, R.v.infinity);
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(3, &k));
  ASSERT_EQ(0, ECFpKTimes(&T, &k, &c.a, &c.b, &c.p, &R, nullptr));
  ASSERT_EQ(0, R.v.infinity);
  EXPECT_EQ(0, CMP_Compare(&R.v.x, &T.v.x));
  for (int bit = 0; bit < 2; ++bit) {
    ASSERT_EQ(0, ECFpPointDecompress(&T.v.x, bit, &c.a, &c.b, &c.p, &y));
    EXPECT_TRUE(ecfptest::Same(Mpz(0ul), &y.v));
  }
  gmp_randclear(st);
}

// The regular window multiplication against OpenSSL on points of order 2
// ((x0, 0) with a = -3) and 3 ((0, c) on y^2 = x^3 + c^2), whose odd
// multiples meet equal x (the table then takes full sums), and on a random
// point of the same curves, with the processor's kernels and the portable
// ones (the same T_ calls). k is odd, so the multiple is k P whatever n.
TEST(ECFpCurve, RegularMultipleOfSmallOrderPoints) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 31);
  for (const char *hex : {"fffffffffffffffffffffffffffffffeffffffffffffffff",
                          "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"}) {
    const Mpz p(hex), x0(12345ul), c(777ul);
    Mpz a, b;
    mpz_sub_ui(a, p, 3);
    TwoTorsionB(b, p, a, x0);
    Curve minus3(p, a, b);
    mpz_set_ui(a, 0);
    mpz_mul(b, c, c);
    Curve zero(p, a, b);
    for (const Curve *cv : {&minus3, &zero}) {
      const bool order2 = cv == &minus3;
      // (x0, 0) or (0, c).
      PointGuard small{cv->New()};
      BIGNUM *x = BN_new(), *y = BN_new();
      MpzToBn(x, order2 ? x0.v : Mpz(0ul).v);
      MpzToBn(y, order2 ? Mpz(0ul).v : c.v);
      ASSERT_EQ(1, EC_POINT_set_affine_coordinates(cv->group, small.p, x, y, cv->ctx));
      BN_free(x), BN_free(y);
      PointGuard large{cv->RandomPoint(st)};
      for (const EC_POINT *P : {(const EC_POINT *)small.p, (const EC_POINT *)large.p}) {
        Point vp;
        cv->ToVeska(P, &vp);
        std::map<unsigned long, vktest::CallLog> calls;
        for (bool portable : {false, true}) {
          SCOPED_TRACE(std::string(order2 ? "a = -3" : "a = 0") + (P == small.p ? ", small" : "") +
                       (portable ? ", portable" : ""));
          FpCurve fc;
          ASSERT_EQ(0, FpCurveInit(&cv->a.v, &cv->p.v, portable, &fc));
          FpJacobian J, R;
          ASSERT_EQ(0, FpJacobianFromAffine(&fc, &vp.v.x, &vp.v.y, &J));
          for (unsigned long kv : {1ul, 3ul, 5ul, 31ul, 33ul, 0x9d3f1f5ul}) {
            Int k;
            SetU64(&k.v, kv);
            vktest::LogCalls(true);
            ASSERT_EQ(0, FpRegularMultiply(&fc, &J, &k.v, &cv->p.v, &R));
            vktest::LogCalls(false);
            if (!portable)
              calls[kv] = vktest::LoggedCalls();
            else
              EXPECT_EQ(calls[kv], vktest::LoggedCalls()) << kv;
            Point got;
            ASSERT_EQ(0, FpJacobianToAffine(&fc, &R, &got.v.x, &got.v.y, &got.v.infinity));
            PointGuard want{cv->Mul(P, &k.v)};
            EXPECT_TRUE(cv->Same(want.p, &got.v)) << kv;
          }
        }
      }
    }
  }
  gmp_randclear(st);
}

// The regular window at the ends of the scalar: k = n - 1 and n - 2 make
// k' = k or k + n as long as it gets, and k = 2^(32 w) - 1 for one or two
// words more than n has (P-224's limbs hold a word more than its order) makes
// the digit count follow k's length; every last digit must land in the table.
// And the last sum's edges: with d the last digit of k', k' = n + 2d meets
// its own entry (the doubling), k = 0 its negative (infinity), and k = 32 n
// + 1 (where the limbs hold it) brings the point at infinity to it. Both
// kernel sets, with the same T_ calls (the processor's kernels include the
// AVX2 scan of the odd multiples where it has it).
TEST(ECFpCurve, RegularMultipleAtTheScalarsEnds) {
  for (int nid : kNamed) {
    Curve c(nid);
    Point G;
    c.ToVeska(c.G, &G);
    Int n;
    BnToInt(&n.v, c.order);
    Mpz nz, kz;
    ToMpz(nz, &n.v);
    const int words = n.v.length, limbWords = 2 * ((words + 1) / 2);
    std::vector<Mpz> ks(8);
    mpz_sub_ui(ks[0], nz, 1);
    mpz_sub_ui(ks[1], nz, 2);
    mpz_set_ui(ks[2], 2);
    mpz_ui_pow_ui(ks[3], 2, 32 * words);
    mpz_sub_ui(ks[3], ks[3], 1);
    mpz_ui_pow_ui(ks[4], 2, 32 * limbWords);
    mpz_sub_ui(ks[4], ks[4], 2);
    mpz_ui_pow_ui(ks[5], 2, 32 * limbWords - 1);
    // d = 32 - n mod 64 in -31 .. 31 is the last digit of n + 2d.
    long d = (long)((32 - mpz_fdiv_ui(nz, 64)) & 63);
    if (d > 31) d -= 64;
    mpz_set_si(ks[6], 2 * d);
    if (d < 0) mpz_add(ks[6], ks[6], nz);
    mpz_set_ui(ks[7], 0);
    Mpz limit;
    mpz_ui_pow_ui(limit, 2, 32 * limbWords);
    mpz_mul_ui(kz, nz, 32);
    mpz_add_ui(kz, kz, 1);
    if (mpz_cmp(kz, limit) < 0) ks.push_back(kz);
    std::vector<vktest::CallLog> calls(ks.size());
    for (bool portable : {false, true}) {
      FpCurve fc;
      ASSERT_EQ(0, FpCurveInit(&c.a.v, &c.p.v, portable, &fc));
      FpJacobian J, R;
      ASSERT_EQ(0, FpJacobianFromAffine(&fc, &G.v.x, &G.v.y, &J));
      for (std::size_t i = 0; i < ks.size(); i++) {
        const Mpz &k = ks[i];
        Int ki;
        FromMpz(&ki.v, k);
        vktest::LogCalls(true);
        ASSERT_EQ(0, FpRegularMultiply(&fc, &J, &ki.v, &n.v, &R));
        vktest::LogCalls(false);
        if (!portable)
          calls[i] = vktest::LoggedCalls();
        else
          EXPECT_EQ(calls[i], vktest::LoggedCalls()) << nid << " T_ calls, k " << i;
        Point got;
        ASSERT_EQ(0, FpJacobianToAffine(&fc, &R, &got.v.x, &got.v.y, &got.v.infinity));
        PointGuard want{c.Mul(c.G, &ki.v)};
        EXPECT_TRUE(c.Same(want.p, &got.v))
            << nid << (portable ? " portable" : "") << " k bits " << mpz_sizeinbase(k, 2);
      }
    }
  }
}

// Jacobian point in Montgomery form for (x, y) with the given Z (ordinary),
// and back to affine.
struct Jacobian {
  ECFpProjPoint v;
  explicit Jacobian(const CMPInt *p) { EXPECT_EQ(0, ECFpProjPointInit(p, &v)); }
  ~Jacobian() { ECFpProjPointDestructor(&v); }
  void Set(const Curve &c, const ECFpPoint *P, mpz_srcptr z) {
    Mpz x, y, zz, t;
    ToMpz(x, &P->x);
    ToMpz(y, &P->y);
    mpz_powm_ui(t, z, 2, c.pz);
    mpz_mul(x, x, t);
    mpz_mod(x, x, c.pz);
    mpz_mul(t, t, z);
    mpz_mul(y, y, t);
    mpz_mod(y, y, c.pz);
    Set(c, x, y, z);
  }
  void Set(const Curve &c, mpz_srcptr X, mpz_srcptr Y, mpz_srcptr Z) {
    Int t;
    FromMpz(&t.v, X);
    ASSERT_EQ(0, CMP_ConvertToMont(&t.v, &c.p.v, &v.X));
    FromMpz(&t.v, Y);
    ASSERT_EQ(0, CMP_ConvertToMont(&t.v, &c.p.v, &v.Y));
    FromMpz(&t.v, Z);
    ASSERT_EQ(0, CMP_ConvertToMont(&t.v, &c.p.v, &v.Z));
  }
  void Get(const Curve &c, CMPWord coefficient, ECFpPoint *out) {
    Int t;
    Mpz X, Y, Z, zi;
    ASSERT_EQ(0, CMP_ConvertFromMont(&v.X, &c.p.v, coefficient, &t.v));
    ToMpz(X, &t.v);
    ASSERT_EQ(0, CMP_ConvertFromMont(&v.Y, &c.p.v, coefficient, &t.v));
    ToMpz(Y, &t.v);
    ASSERT_EQ(0, CMP_ConvertFromMont(&v.Z, &c.p.v, coefficient, &t.v));
    ToMpz(Z, &t.v);
    if (mpz_cmp_ui(Z.v, 0) == 0) {
      out->infinity = 1;
      return;
    }
    mpz_invert(zi, Z, c.pz);
    Mpz z2, z3;
    mpz_powm_ui(z2, zi, 2, c.pz);
    mpz_powm_ui(z3, zi, 3, c.pz);
    mpz_mul(X, X, z2);
    mpz_mod(X, X, c.pz);
    mpz_mul(Y, Y, z3);
    mpz_mod(Y, Y, c.pz);
    FromMpz(&out->x, X);
    FromMpz(&out->y, Y);
    out->infinity = 0;
  }
};

TEST(ECFpCurve, FullJacobianAdditionAgainstOpenSSL) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 26);
  for (int nid : {NID_X9_62_prime256v1, NID_secp256k1, NID_brainpoolP256r1, NID_secp224r1}) {
    Curve c(nid);
    ECFpScratch s;
    ECFpMontCurve curve;
    Int aM;
    ASSERT_EQ(0, ECFpScratchInit(&c.a.v, &c.p.v, &s, &aM.v, &curve));
    for (int round = 0; round < 8; ++round) {
      PointGuard P{c.RandomPoint(st)}, Q{c.RandomPoint(st)}, E{c.New()};
      Point vp, vq, got;
      c.ToVeska(P.p, &vp);
      c.ToVeska(Q.p, &vq);
      Mpz z0, z1;
      mpz_urandomm(z0, st, c.pz);
      mpz_urandomm(z1, st, c.pz);
      mpz_add_ui(z0, z0, 1);
      mpz_add_ui(z1, z1, 1);
      mpz_mod(z0, z0, c.pz);
      mpz_mod(z1, z1, c.pz);
      Jacobian J0(&c.p.v), J1(&c.p.v), R(&c.p.v);
      J0.Set(c, &vp.v, z0);
      // P + Q, and the result over the first operand.
      J1.Set(c, &vq.v, z1);
      EC_POINT_add(c.group, E.p, P.p, Q.p, c.ctx);
      ASSERT_EQ(0, ECFpAddProj(&J0.v, &J1.v, &curve, &s, &R.v));
      R.Get(c, curve.coefficient, &got);
      ASSERT_TRUE(c.Same(E.p, &got.v)) << nid;
      ASSERT_EQ(0, ECFpAddProj(&J0.v, &J1.v, &curve, &s, &J0.v));
      J0.Get(c, curve.coefficient, &got);
      ASSERT_TRUE(c.Same(E.p, &got.v)) << nid;
      // P + P with another Z: the doubling; P + (-P): infinity.
      J0.Set(c, &vp.v, z0);
      J1.Set(c, &vp.v, z1);
      EC_POINT_dbl(c.group, E.p, P.p, c.ctx);
      ASSERT_EQ(0, ECFpAddProj(&J0.v, &J1.v, &curve, &s, &R.v));
      R.Get(c, curve.coefficient, &got);
      ASSERT_TRUE(c.Same(E.p, &got.v)) << nid;
      ASSERT_EQ(0, ECFpDoubleProj(&J0.v, &curve, &s, &R.v));
      R.Get(c, curve.coefficient, &got);
      ASSERT_TRUE(c.Same(E.p, &got.v)) << nid;
      Point neg;
      ASSERT_EQ(0, CMP_Move(&vp.v.x, &neg.v.x));
      ASSERT_EQ(0, FpMinus(&vp.v.y, &c.p.v, &neg.v.y));
      J1.Set(c, &neg.v, z1);
      ASSERT_EQ(0, ECFpAddProj(&J0.v, &J1.v, &curve, &s, &R.v));
      R.Get(c, curve.coefficient, &got);
      EXPECT_EQ(1, got.v.infinity);
      // The point at infinity on either side.
      ASSERT_EQ(0, ECFpProjSetInfinity(&s, &J1.v));
      ASSERT_EQ(0, ECFpAddProj(&J0.v, &J1.v, &curve, &s, &R.v));
      R.Get(c, curve.coefficient, &got);
      ASSERT_TRUE(c.Same(P.p, &got.v));
      ASSERT_EQ(0, ECFpAddProj(&J1.v, &J0.v, &curve, &s, &R.v));
      R.Get(c, curve.coefficient, &got);
      ASSERT_TRUE(c.Same(P.p, &got.v));
    }
    ECFpScratchDestructor(&s);
  }
  gmp_randclear(st);
}

TEST(ECFpCurve, InfinityAndBadInputsToMultiplication) {
  Curve c(NID_X9_62_prime256v1);
  Point G, R, inf;
  c.ToVeska(c.G, &G);
  Int k;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(5, &k));
  inf.v.infinity = 1;
  ASSERT_EQ(0, ECFpKTimes(&inf, &k, &c.a, &c.b, &c.p, &R, nullptr));
  EXPECT_EQ(1, R.v.infinity);
  // A coordinate not below p: 264; an even p: 263.
  Point big;
  ASSERT_EQ(0, CMP_Move(&c.p.v, &big.v.x));
  ASSERT_EQ(0, CMP_Move(&G.v.y, &big.v.y));
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, ECFpKTimes(&big, &k, &c.a, &c.b, &c.p, &R, nullptr));
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, ECFpKTimes(&G, &k, &c.p, &c.b, &c.p, &R, nullptr));
  Int even;
  ASSERT_EQ(0, CMP_Move(&c.p.v, &even.v));
  even.v.value[0] ^= 1u;
  EXPECT_EQ(CMP_BAD_MODULUS, ECFpKTimes(&G, &k, &c.a, &c.b, &even, &R, nullptr));
  // Two points with one x but y1 != +-y2 (not both on a curve): 500.
  Point q;
  ASSERT_EQ(0, CMP_Move(&G.v.x, &q.v.x));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(7, &q.v.y));
  EXPECT_EQ(ECFP_INTEGER_FAILURE, ECFpAdd(&G, &q, &c.a, &c.b, &c.p, &R));
}

TEST(ECFpCurve, DecompressAgainstOpenSSL) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 24);
  for (int nid : kNamed) {
    Curve c(nid);
    int misses = 0;
    for (int round = 0; round < 20 / kScale; ++round) {
      Mpz xz;
      mpz_urandomm(xz, st, c.pz);
      Int x, y;
      FromMpz(&x.v, xz);
      int bit = (int)gmp_urandomm_ui(st, 2);
      PointGuard P{c.New()};
      BIGNUM *bx = BN_new();
      MpzToBn(bx, xz);
      int ok = EC_POINT_set_compressed_coordinates(c.group, P.p, bx, bit, c.ctx);
      BN_free(bx);
      int status = ECFpPointDecompress(&x.v, bit, &c.a, &c.b, &c.p, &y);
      if (ok != 1) {
        ASSERT_EQ(ECFP_NO_POINT, status);
        ++misses;
        continue;
      }
      ASSERT_EQ(0, status) << nid;
      Point got;
      ASSERT_EQ(0, CMP_Move(&x.v, &got.v.x));
      ASSERT_EQ(0, CMP_Move(&y.v, &got.v.y));
      ASSERT_TRUE(c.Same(P.p, &got.v)) << nid;
    }
    // An x outside the field names no point.
    Int y;
    EXPECT_EQ(ECFP_NO_POINT, ECFpPointDecompress(&c.p.v, 0, &c.a, &c.b, &c.p, &y));
  }
  gmp_randclear(st);
}

// The reader's curve check on a prepared field's kernels (either set) gives
// the integer path's codes, coordinates and T_ calls: on a point, off the
// curve, and with coordinates short enough that the integer path writes its
// products on fewer limbs than p's.
TEST(ECFpCurve, ReadPointOnTheFieldKernels) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 27);
  for (int nid : kNamed) {
    Curve c(nid);
    const unsigned int L = c.L();
    PointGuard P{c.RandomPoint(st)};
    std::vector<unsigned char> on(2 * L + 1);
    ASSERT_EQ(2 * L + 1, EC_POINT_point2oct(c.group, P.p, POINT_CONVERSION_UNCOMPRESSED, on.data(),
                                            on.size(), c.ctx));
    std::vector<std::vector<unsigned char>> inputs{on, on};
    inputs[1][2 * L] ^= 1;
    for (unsigned char x : {0, 1})
      for (unsigned char y : {0, 1}) {
        std::vector<unsigned char> in(2 * L + 1, 0);
        in[0] = 0x04, in[L] = x, in[2 * L] = y;
        inputs.push_back(in);
      }
    inputs.push_back(on);
    std::fill(inputs.back().begin() + 1 + L, inputs.back().end(), 0);
    inputs.back()[2 * L] = 3;  // a short y on P's x
    FpCurve fast, portable;
    ASSERT_EQ(0, FpCurveInit(&c.a.v, &c.p.v, false, &fast));
    ASSERT_EQ(0, FpCurveInit(&c.a.v, &c.p.v, true, &portable));
    for (size_t i = 0; i < inputs.size(); i++) {
      const std::vector<unsigned char> &in = inputs[i];
      Point want;
      vktest::LogCalls(true);
      const int code = ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &want);
      const auto calls = vktest::LoggedCalls();
      EXPECT_EQ(i == 0 ? 0 : ECFP_NO_POINT, code) << nid << " input " << i;
      for (const FpCurve *fc : {&fast, &portable}) {
        Point got;
        vktest::LogCalls(true);
        EXPECT_EQ(code,
                  ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &got, &fc->f));
        EXPECT_EQ(calls, vktest::LoggedCalls()) << nid << " input " << i;
        EXPECT_EQ(0, CMP_Compare(&want.v.x, &got.v.x));
        EXPECT_EQ(0, CMP_Compare(&want.v.y, &got.v.y));
      }
      vktest::LogCalls(false);
    }
  }
  gmp_randclear(st);
}

TEST(ECFpCurve, WriteAndReadOctetStrings) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 25);
  for (int nid : kNamed) {
    Curve c(nid);
    const unsigned int L = c.L();
    PointGuard P{c.RandomPoint(st)};
    Point vp, back;
    c.ToVeska(P.p, &vp);
    std::vector<unsigned char> expect(2 * L + 1);
    ASSERT_EQ(2 * L + 1, EC_POINT_point2oct(c.group, P.p, POINT_CONVERSION_UNCOMPRESSED,
                                            expect.data(), expect.size(), c.ctx));
    std::vector<unsigned char> out(2 * L + 9, 0xa5);
    unsigned int outLen = 0;
    ASSERT_EQ(0, ECFpEC2OS(&vp, &c.p, 2 * L + 1, 0, &outLen, out.data()));
    ASSERT_EQ(2 * L + 1, outLen);
    EXPECT_EQ(0, memcmp(expect.data(), out.data(), outLen));
    EXPECT_EQ(0xa5, out[2 * L + 1]);
    // Read back from an exact-size heap copy (ASan sees any overread).
    std::vector<unsigned char> in(expect);
    ASSERT_EQ(0, ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &back));
    ASSERT_TRUE(c.Same(P.p, &back.v));
    // Hybrid input: 0x06 and 0x07 both pass, the y bit ignored.
    for (unsigned char ind : {0x06, 0x07}) {
      in[0] = ind;
      ASSERT_EQ(0, ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 2, &back));
      ASSERT_TRUE(c.Same(P.p, &back.v));
    }
    in[0] = 0x04;
    // Wrong indicators.
    for (unsigned char ind : {0x00, 0x02, 0x03, 0x05, 0x06}) {
      in[0] = ind;
      EXPECT_EQ(ECFP_BAD_INDICATOR,
                ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &back));
    }
    in[0] = 0x04;
    EXPECT_EQ(ECFP_BAD_INDICATOR,
              ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 2, &back));
    // Wrong lengths, compressed input, unknown formats.
    for (unsigned int len : {0u, 1u, L, L + 1, 2 * L, 2 * L + 2}) {
      std::vector<unsigned char> cut(expect.begin(),
                                     expect.begin() + std::min<size_t>(len, expect.size()));
      cut.resize(len);
      EXPECT_EQ(ECFP_BAD_LENGTH,
                ECFpOS2EC(len ? cut.data() : nullptr, len, &c.a, &c.b, &c.p, 0, &back));
    }
    std::vector<unsigned char> comp(L + 1);
    ASSERT_EQ(L + 1, EC_POINT_point2oct(c.group, P.p, POINT_CONVERSION_COMPRESSED, comp.data(),
                                        comp.size(), c.ctx));
    EXPECT_EQ(ECFP_FORMAT_UNSUPPORTED,
              ECFpOS2EC(comp.data(), (unsigned int)comp.size(), &c.a, &c.b, &c.p, 1, &back));
    EXPECT_EQ(ECFP_BAD_LENGTH,
              ECFpOS2EC(comp.data(), (unsigned int)comp.size(), &c.a, &c.b, &c.p, 0, &back));
    for (int format : {-1, 3, 7}) {
      EXPECT_EQ(ECFP_FORMAT_UNSUPPORTED,
                ECFpOS2EC(comp.data(), (unsigned int)comp.size(), &c.a, &c.b, &c.p, format, &back));
    }
    // Points off the curve, or with a coordinate not below p, are refused.
    in = expect;
    in[2 * L] ^= 1;
    EXPECT_EQ(ECFP_NO_POINT,
              ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &back));
    in = expect;
    memset(in.data() + 1, 0xff, L);
    EXPECT_EQ(ECFP_NO_POINT,
              ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &back));
    // x + p or y + p names the same residue: a reader that reduced would
    // accept it. Tried wherever the sum still fits L octets (P-521 always).
    for (int coordinate : {0, 1}) {
      Mpz v;
      mpz_import(v, L, 1, 1, 0, 0, expect.data() + 1 + coordinate * L);
      mpz_add(v, v, c.pz);
      if (mpz_sizeinbase(v, 2) > 8 * L) continue;
      in = expect;
      std::fill(in.begin() + 1 + coordinate * L, in.begin() + 1 + (coordinate + 1) * L, 0);
      size_t n = 0;
      std::vector<unsigned char> raised(L);
      mpz_export(raised.data(), &n, 1, 1, 0, 0, v);
      std::copy(raised.begin(), raised.begin() + n, in.begin() + 1 + coordinate * L + (L - n));
      EXPECT_EQ(ECFP_NO_POINT,
                ECFpOS2EC(in.data(), (unsigned int)in.size(), &c.a, &c.b, &c.p, 0, &back))
          << (coordinate == 0 ? "x + p" : "y + p");
    }

    // Writer errors: infinity, other formats, short buffers (nothing past maxLen).
    Point inf;
    inf.v.infinity = 1;
    EXPECT_EQ(ECFP_POINT_AT_INFINITY, ECFpEC2OS(&inf, &c.p, 2 * L + 1, 0, &outLen, out.data()));
    EXPECT_EQ(ECFP_FORMAT_UNSUPPORTED, ECFpEC2OS(&vp, &c.p, 2 * L + 1, 1, &outLen, out.data()));
    EXPECT_EQ(ECFP_FORMAT_UNSUPPORTED, ECFpEC2OS(&vp, &c.p, 2 * L + 1, 2, &outLen, out.data()));
    EXPECT_EQ(ECFP_BAD_FORMAT, ECFpEC2OS(&vp, &c.p, 2 * L + 1, 3, &outLen, out.data()));
    for (unsigned int maxLen : {0u, 1u, L, L + 1, 2 * L}) {
      std::vector<unsigned char> small(maxLen);
      EXPECT_EQ(ECFP_OUTPUT_TOO_SMALL,
                ECFpEC2OS(&vp, &c.p, maxLen, 0, &outLen, maxLen ? small.data() : nullptr));
    }
    // A coordinate longer than L octets does not fit.
    Point wide;
    ASSERT_EQ(0, CMP_PowerOfTwo(8 * (int)L, &wide.v.x));
    ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, &wide.v.y));
    EXPECT_EQ(ECFP_OUTPUT_TOO_SMALL, ECFpEC2OS(&wide, &c.p, 2 * L + 1, 0, &outLen, out.data()));
  }
  gmp_randclear(st);
}

TEST(ECFpCurve, AllocationFailuresLeakNothingAndClear) {
  Curve c(NID_X9_62_prime256v1);
  Point G;
  c.ToVeska(c.G, &G);
  Int k;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0x12345, &k));
  std::vector<unsigned char> enc(2 * c.L() + 1);
  unsigned int len = 0;
  ASSERT_EQ(0, ECFpEC2OS(&G, &c.p, (unsigned int)enc.size(), 0, &len, enc.data()));
  long base = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    Point R, S, T;
    Int y;
    int status = ECFpKTimes(&G, &k, &c.a, &c.b, &c.p, &R, nullptr);
    if (status == 0) status = ECFpAdd(&G, &R, &c.a, &c.b, &c.p, &S);
    if (status == 0) status = ECFpPointDecompress(&G.v.x, 1, &c.a, &c.b, &c.p, &y);
    if (status == 0)
      status = ECFpOS2EC(enc.data(), (unsigned int)enc.size(), &c.a, &c.b, &c.p, 0, &T);
    EXPECT_TRUE(status == 0 || status == CMP_MEMORY) << status;
    return status == 0;
  });
  EXPECT_GT(runs, 10);
  EXPECT_EQ(base, vktest::LiveBlocks());
  vktest::ResetCounts();
  {
    Point R;
    ASSERT_EQ(0, ECFpKTimes(&G, &k, &c.a, &c.b, &c.p, &R, nullptr));
  }
  for (const auto &b : vktest::Freed()) EXPECT_TRUE(b.cleared) << b.size;
}

// Every kernel set; a curve runs those that serve its p on this processor.
const int kKernels[] = {
    veska::FP_KERNEL_GENERIC,  veska::FP_KERNEL_3,        veska::FP_KERNEL_4,
    veska::FP_KERNEL_6,        veska::FP_KERNEL_P192,     veska::FP_KERNEL_P224,
    veska::FP_KERNEL_P256,     veska::FP_KERNEL_P384,     veska::FP_KERNEL_ADX_3,
    veska::FP_KERNEL_ADX_4,    veska::FP_KERNEL_ADX_6,    veska::FP_KERNEL_ADX_P192,
    veska::FP_KERNEL_ADX_P224, veska::FP_KERNEL_ADX_P256, veska::FP_KERNEL_ADX_P384};

// The limb arithmetic under every kernel set that serves the curve (fixed 3,
// 4 and 6 limbs, the NIST primes known at compile time, their MULX/ADX
// forms, the generic portable one), on the same points and scalars, against
// OpenSSL. The Jacobian sums' special cases: P + P, P + (-P), the point at
// infinity.
TEST(ECFpCurve, LimbKernelsAgainstOpenSSL) {
  using namespace veska;
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 31);
  for (int nid : kNamed) {
    Curve c(nid);
    Mpz nz;
    BnToMpz(nz, c.order);
    FpCurve portableCurve;
    ASSERT_EQ(0, FpCurveInit(&c.a.v, &c.p.v, true, &portableCurve));
    EXPECT_EQ(FP_KERNEL_GENERIC, portableCurve.f.kernel);
    for (int kernel : kKernels) {
      FpCurve fc;
      ASSERT_EQ(0, FpCurveInit(&c.a.v, &c.p.v, false, &fc));
      if (!FpFieldUseKernel(&fc.f, kernel)) continue;
      auto affine = [&](const FpJacobian *J, ECFpPoint *out) {
        ASSERT_EQ(0, FpJacobianToAffine(&fc, J, &out->x, &out->y, &out->infinity));
      };
      for (int round = 0; round < 4; ++round) {
        PointGuard P{c.RandomPoint(st)};
        Point vp, got;
        c.ToVeska(P.p, &vp);
        FpJacobian J, K, L, R;
        ASSERT_EQ(0, FpJacobianFromAffine(&fc, &vp.v.x, &vp.v.y, &J));
        // k P for k of every length up to past the order, and one far past
        // it (its digits outgrow the stack buffer).
        Mpz kz, k2z;
        if (round == 3) {
          mpz_urandomb(kz, st, 2100);
        } else {
          mpz_urandomb(kz, st, 1 + gmp_urandomm_ui(st, mpz_sizeinbase(nz, 2) + 8));
        }
        mpz_urandomm(k2z, st, nz);
        Int k, k2, sum, one;
        FromMpz(&k.v, kz);
        FromMpz(&k2.v, k2z);
        mpz_add(k2z, kz, k2z);
        FromMpz(&sum.v, k2z);
        ASSERT_EQ(0, FpJacobianMulPublic(&fc, &J, &k.v, &K));
        affine(&K, &got);
        PointGuard E{c.Mul(P.p, &k.v)};
        ASSERT_TRUE(c.Same(E.p, &got.v)) << nid << " kernel " << kernel;
        // Two general Z: k P + k2 P.
        ASSERT_EQ(0, FpJacobianMulPublic(&fc, &J, &k2.v, &L));
        FpJacobianAdd(&fc, &K, &L, &R);
        affine(&R, &got);
        PointGuard S{c.Mul(P.p, &sum.v)};
        ASSERT_TRUE(c.Same(S.p, &got.v)) << nid;
        // k P + P (mixed), and P + P, 2 P by both sums.
        ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, &one.v));
        ASSERT_EQ(0, CMP_Add(&k.v, &one.v, &sum.v));
        FpJacobianAddAffine(&fc, &K, &J, &R);
        affine(&R, &got);
        PointGuard S1{c.Mul(P.p, &sum.v)};
        ASSERT_TRUE(c.Same(S1.p, &got.v)) << nid;
        ASSERT_EQ(0, CMP_CMPWordToCMPInt(2, &sum.v));
        PointGuard D{c.Mul(P.p, &sum.v)};
        FpJacobianDouble(&fc, &J, &R);
        affine(&R, &got);
        ASSERT_TRUE(c.Same(D.p, &got.v));
        FpJacobianAdd(&fc, &J, &J, &R);
        affine(&R, &got);
        ASSERT_TRUE(c.Same(D.p, &got.v));
        FpJacobianAddAffine(&fc, &J, &J, &R);
        affine(&R, &got);
        ASSERT_TRUE(c.Same(D.p, &got.v));
        // P + (-P) and the point at infinity on either side.
        Int negY;
        ASSERT_EQ(0, CMP_Subtract(&c.p.v, &vp.v.y, &negY.v));
        FpJacobian N, O;
        ASSERT_EQ(0, FpJacobianFromAffine(&fc, &vp.v.x, &negY.v, &N));
        FpJacobianAddAffine(&fc, &J, &N, &O);
        EXPECT_TRUE(FpJacobianIsInfinity(&fc, &O));
        FpJacobianAdd(&fc, &K, &O, &R);
        affine(&R, &got);
        ASSERT_TRUE(c.Same(E.p, &got.v));
        FpJacobianAdd(&fc, &O, &K, &R);
        affine(&R, &got);
        ASSERT_TRUE(c.Same(E.p, &got.v));
        FpJacobianAddAffine(&fc, &O, &J, &R);
        affine(&R, &got);
        ASSERT_TRUE(c.Same(P.p, &got.v));
        FpJacobianDouble(&fc, &O, &R);
        EXPECT_TRUE(FpJacobianIsInfinity(&fc, &R));
        FpJacobianAdd(&fc, &O, &O, &R);
        EXPECT_TRUE(FpJacobianIsInfinity(&fc, &R));
      }
    }
  }
  gmp_randclear(st);
}

TEST(ECFpCurve, MultiplicationLoopDoesNotAllocate) {
  // The allocations of a multiplication do not grow with the scalar.
  Curve c(NID_X9_62_prime256v1);
  Point G, R;
  c.ToVeska(c.G, &G);
  Int small, large;
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(5, &small));
  BnToInt(&large.v, c.order);
  ASSERT_EQ(0, CMP_SubtractCMPWord(1, &large.v));
  ASSERT_EQ(0, ECFpKTimes(&G, &small, &c.a, &c.b, &c.p, &R, nullptr));
  vktest::ResetCounts();
  ASSERT_EQ(0, ECFpKTimes(&G, &small, &c.a, &c.b, &c.p, &R, nullptr));
  long fewBits = vktest::Allocations();
  vktest::ResetCounts();
  ASSERT_EQ(0, ECFpKTimes(&G, &large, &c.a, &c.b, &c.p, &R, nullptr));
  EXPECT_EQ(fewBits, vktest::Allocations());
}

}  // namespace
