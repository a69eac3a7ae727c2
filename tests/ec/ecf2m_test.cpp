// Curves over F2^m against OpenSSL's GF(2^m) group arithmetic (explicit
// parameters of the SEC 2 binary curves), the octet strings and their
// refusals, decompression, the normal basis against the polynomial basis of
// its normal polynomial, and allocation failures.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ec/ec_mult.h"
#include "ec/ecf2m.h"
#include "f2m_test_util.h"
#include "support/t_counting.h"
#include "veska/t_routines.h"

using namespace veska;

namespace {

using f2mtest::Bn;
using f2mtest::BnCtx;
using f2mtest::Bytes;

struct Point {
  ECF2mPoint p;
  explicit Point(int m) {
    ECF2mConstructor(&p);
    EXPECT_EQ(ECF2mDesignate(m, &p), 0);
    T_memset(p.x.words, 0, 4 * ((m + 31) / 32));
    T_memset(p.y.words, 0, 4 * ((m + 31) / 32));
  }
  ~Point() { ECF2mDestructor(&p); }
  ECF2mPoint *operator&() { return &p; }
  ECF2mPoint *operator->() { return &p; }
};

struct Elem {
  F2M e;
  explicit Elem(int m) {
    F2M_Constructor(&e);
    EXPECT_EQ(F2M_Designate(m, &e), 0);
    T_memset(e.words, 0, 4 * ((m + 31) / 32));
  }
  ~Elem() { F2M_Destructor(&e); }
  F2M *operator&() { return &e; }
  F2M *operator->() { return &e; }
};

struct Int {
  CMPInt v;
  Int() { CMP_Constructor(&v); }
  ~Int() { CMP_Destructor(&v); }
  CMPInt *operator&() { return &v; }
};

void IntFromBn(const BIGNUM *b, CMPInt *v) {
  Bytes o(BN_num_bytes(b) + 1, 0);
  BN_bn2binpad(b, o.data(), (int)o.size());
  ASSERT_EQ(CMP_OctetStringToCMPInt(o.data(), (unsigned)o.size(), v), 0);
}

// A SEC 2 curve rebuilt from explicit parameters in both libraries.
struct Curve {
  int nid, m = 0;
  EC_GROUP *group = nullptr;
  BnCtx ctx;
  Bn poly, a, b, n;
  BI basis;
  F2M fa, fb;
  ECF2mCXT c;
  explicit Curve(int id) : nid(id) {
    BI_Constructor(&basis);
    F2M_Constructor(&fa);
    F2M_Constructor(&fb);
    ECF2mCXTConstructor(&c);
    EC_GROUP *named = EC_GROUP_new_by_curve_name(nid);
    EC_GROUP_get_curve(named, poly, a, b, ctx);
    EC_GROUP_get_order(named, n, ctx);
    group = EC_GROUP_new_curve_GF2m(poly, a, b, ctx);
    EC_GROUP_set_generator(group, EC_GROUP_get0_generator(named), n, BN_value_one());
    EC_GROUP_free(named);
    Bytes po = f2mtest::BnBytes(poly);
    EXPECT_EQ(BI_OSToBI(&basis, FT_F2_POLYNOMIAL, po.data(), (unsigned)po.size(), &m), 0);
    EXPECT_EQ(F2M_Designate(m, &fa), 0);
    EXPECT_EQ(F2M_Designate(m, &fb), 0);
    f2mtest::FromBn(a, &fa);
    f2mtest::FromBn(b, &fb);
    EXPECT_EQ(ECF2mPrepareContext(&fa, &fb, &basis, &c), 0);
  }
  ~Curve() {
    ECF2mCXTDestructor(&c);
    F2M_Destructor(&fa);
    F2M_Destructor(&fb);
    BI_Destructor(&basis);
    EC_GROUP_free(group);
  }
  unsigned L() const { return ((unsigned)m + 7) / 8; }
  void FromOssl(const EC_POINT *q, ECF2mPoint *P) {
    if (EC_POINT_is_at_infinity(group, q)) {
      P->infinity = 1;
      return;
    }
    Bn x, y;
    ASSERT_EQ(EC_POINT_get_affine_coordinates(group, q, x, y, ctx), 1);
    f2mtest::FromBn(x, &P->x);
    f2mtest::FromBn(y, &P->y);
    P->infinity = 0;
  }
  void Expect(const EC_POINT *q, const ECF2mPoint *P, const char *what) {
    Point want(m);
    FromOssl(q, &want);
    EXPECT_EQ(ECF2mCompare(&want, P), 0) << OBJ_nid2sn(nid) << " " << what;
  }
  Bytes Oct(const EC_POINT *q, point_conversion_form_t form) {
    Bytes o(2 * L() + 1);
    size_t len = EC_POINT_point2oct(group, q, form, o.data(), o.size(), ctx);
    o.resize(len);
    return o;
  }
};

const int kCurves[] = {NID_sect163k1, NID_sect163r2, NID_sect233k1, NID_sect233r1,
                       NID_sect283k1, NID_sect409k1, NID_sect571r1};

#ifdef VESKA_SANITIZE_BUILD
const int kRandomScalars = 2;
#else
const int kRandomScalars = 6;
#endif

// The portable field kernels (1) and the processor's (0) on the same scalars.
class ECF2mKernels : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Kernels, ECF2mKernels, ::testing::Values(1, 0));

TEST_P(ECF2mKernels, ScalarMultiplesMatchOpenSSL) {
  std::mt19937 rng(7);
  for (int nid : kCurves) {
    Curve cv(nid);
    if (GetParam() == 1) {
      ASSERT_EQ(F2M_SelectKernels(cv.c.field, 1), 0);
    }
    ASSERT_TRUE(cv.m == 163 || cv.m == 233 || cv.m == 283 || cv.m == 409 || cv.m == 571);
    Point G(cv.m), R(cv.m), R2(cv.m);
    cv.FromOssl(EC_GROUP_get0_generator(cv.group), &G);
    std::vector<BIGNUM *> ks;
    for (long w : {0L, 1L, 2L, 3L, -1L, 0L, 1L}) {
      BIGNUM *k = BN_new();
      BN_set_word(k, w < 0 ? 0 : (BN_ULONG)w);
      ks.push_back(k);
    }
    BN_sub(ks[4], cv.n, BN_value_one());  // n - 1
    BN_copy(ks[5], cv.n);                 // n
    BN_add(ks[6], cv.n, BN_value_one());  // n + 1
    for (int i = 0; i < kRandomScalars; i++) {
      BIGNUM *k = BN_new();
      BN_rand_range(k, cv.n);
      ks.push_back(k);
    }
    BIGNUM *big = BN_new();  // well past the order
    BN_lshift(big, cv.n, 5);
    BN_add_word(big, 12345);
    ks.push_back(big);
    EC_POINT *q = EC_POINT_new(cv.group);
    for (size_t i = 0; i < ks.size(); i++) {
      Int k;
      IntFromBn(ks[i], &k);
      ASSERT_EQ(
          EC_POINT_mul(cv.group, q, nullptr, EC_GROUP_get0_generator(cv.group), ks[i], cv.ctx), 1);
      ASSERT_EQ(ECF2mKTimes(&cv.c, &G, &k, &R, nullptr), 0);
      cv.Expect(q, &R, "k G");
      if (BN_cmp(ks[i], cv.n) < 0) {  // the secret-scalar method takes k below n
        Int n;
        IntFromBn(cv.n, &n);
        ASSERT_EQ(ECF2mRegularMultiply(&cv.c, &G, &k, &n, &R2), 0);
        cv.Expect(q, &R2, "regular k G");
      }
      if (i < 8) {
        ASSERT_EQ(ECF2mKTimes2(&cv.c, &G, &k, &R2), 0);
        EXPECT_EQ(ECF2mCompare(&R, &R2), 0) << "window " << i;
        ASSERT_EQ(ECF2mAffineScalarMultNoTable(&cv.c, &G, &k, &R2), 0);
        EXPECT_EQ(ECF2mCompare(&R, &R2), 0) << "affine " << i;
      }
    }
    // k = 0, n: infinity; k = 1: G.
    Int k;
    IntFromBn(ks[5], &k);
    ASSERT_EQ(ECF2mKTimes(&cv.c, &G, &k, &R, nullptr), 0);
    EXPECT_EQ(R->infinity, 1);
    IntFromBn(ks[1], &k);
    ASSERT_EQ(ECF2mKTimes(&cv.c, &G, &k, &R, nullptr), 0);
    EXPECT_EQ(ECF2mCompare(&R, &G), 0);
    // The point at infinity times anything.
    Point O(cv.m);
    O->infinity = 1;
    ASSERT_EQ(ECF2mKTimes(&cv.c, &O, &k, &R, nullptr), 0);
    EXPECT_EQ(R->infinity, 1);
    EC_POINT_free(q);
    for (BIGNUM *x : ks) BN_free(x);
  }
}

// Points with a component of order 2 (G + T, T = (0, sqrt b)) on the
// curves with an even cofactor: the ladder's points meet T and O inside the
// chain (n (G + T) = T, 2n (G + T) = O).
TEST_P(ECF2mKernels, MultiplesOfPointsOutsideTheSubgroup) {
  for (int nid : {NID_sect163k1, NID_sect233k1, NID_sect283k1, NID_sect233r1}) {
    Curve cv(nid);
    if (GetParam() == 1) {
      ASSERT_EQ(F2M_SelectKernels(cv.c.field, 1), 0);
    }
    EC_POINT *t = EC_POINT_new(cv.group), *p = EC_POINT_new(cv.group), *q = EC_POINT_new(cv.group);
    Bn zero;
    BN_zero(zero);
    ASSERT_EQ(EC_POINT_set_compressed_coordinates(cv.group, t, zero, 0, cv.ctx), 1);
    ASSERT_EQ(EC_POINT_add(cv.group, p, EC_GROUP_get0_generator(cv.group), t, cv.ctx), 1);
    Point P(cv.m), R(cv.m);
    cv.FromOssl(p, &P);
    Bn k;
    for (int c = 0; c < 6; c++) {
      if (c < 3) {
        BN_copy(k, cv.n);
        BN_mul_word(k, (BN_ULONG)(c + 1));  // n, 2n, 3n
      } else if (c == 3) {
        BN_add(k, cv.n, BN_value_one());
      } else {
        BN_rand_range(k, cv.n);
        BN_lshift1(k, k);
      }
      Int ki;
      IntFromBn(k, &ki);
      // k (G + T) = k G + (k mod 2) T (the group was built with cofactor 1,
      // so OpenSSL's own multiple of G + T would reduce k mod n).
      ASSERT_EQ(EC_POINT_mul(cv.group, q, nullptr, EC_GROUP_get0_generator(cv.group), k, cv.ctx),
                1);
      if (BN_is_odd(k)) {
        ASSERT_EQ(EC_POINT_add(cv.group, q, q, t, cv.ctx), 1);
      }
      ASSERT_EQ(ECF2mKTimes(&cv.c, &P, &ki, &R, nullptr), 0);
      cv.Expect(q, &R, "k (G + T)");
    }
    EC_POINT_free(t);
    EC_POINT_free(p);
    EC_POINT_free(q);
  }
}

// The calls in short form: letter and size, "m24 c24 ...".
std::string Calls(const vktest::CallLog &calls) {
  std::string out;
  for (const auto &c : calls) out += c.first + std::to_string(c.second) + " ";
  return out;
}

// The fixed kernels' product behind a slot of its own: the context then has
// no fixed ladder and the secret multiplication takes the window method.
F2M_MultiplyOp gFixedMultiply;
int WrappedMultiply(F2M_CXT *c, const F2M *a, const F2M *b, F2M *r) {
  return gFixedMultiply(c, a, b, r);
}

// The secret multiplication by the ladder gives the window method's point,
// status and T_ calls (allocations, copies, clears, frees: an application's
// T_ routines see them), also where the window method's last addition meets
// equal points (k = 2 d mod n for its last digit d: among the small even k
// and n minus them) and where an allocation fails.
TEST_P(ECF2mKernels, SecretMultiplicationKeepsTheWindowMethodsTCalls) {
  std::mt19937 rng(11);
  for (int nid : {NID_sect163k1, NID_sect163r2, NID_sect233k1, NID_sect283k1}) {
    Curve cv(nid);
    if (GetParam() == 1) {
      ASSERT_EQ(F2M_SelectKernels(cv.c.field, 1), 0);
    }
    Point G(cv.m), R1(cv.m), R2(cv.m);
    cv.FromOssl(EC_GROUP_get0_generator(cv.group), &G);
    Int n;
    IntFromBn(cv.n, &n);
    std::vector<Bn> ks(68);
    for (int j = 0; j < 32; j++) {
      BN_set_word(ks[j], (BN_ULONG)j);
      BN_sub(ks[32 + j], cv.n, ks[j]);  // n - j
    }
    BN_sub(ks[32], cv.n, BN_value_one());  // no n - 0: n - 1 instead
    for (int j = 64; j < 68; j++) BN_rand_range(ks[j], cv.n);
    auto run = [&](const CMPInt *k, ECF2mPoint *R, bool window, int *status) {
      F2M_CXT *f = cv.c.field;
      gFixedMultiply = f->multiply;
      if (window) f->multiply = WrappedMultiply;
      vktest::LogCalls(true);
      *status = ECF2mRegularMultiply(&cv.c, &G, k, &n, R);
      vktest::LogCalls(false);
      f->multiply = gFixedMultiply;
      return vktest::LoggedCalls();
    };
    for (size_t i = 0; i < ks.size(); i++) {
      Int k;
      IntFromBn(ks[i], &k);
      int s1 = -1, s2 = -1;
      auto ladderCalls = run(&k, &R1, false, &s1);
      auto windowCalls = run(&k, &R2, true, &s2);
      ASSERT_EQ(s1, 0);
      ASSERT_EQ(s2, 0);
      EXPECT_EQ(ECF2mCompare(&R1, &R2), 0) << OBJ_nid2sn(nid) << " k " << i;
      EXPECT_EQ(Calls(ladderCalls), Calls(windowCalls)) << OBJ_nid2sn(nid) << " k " << i;
    }
    // The third allocation fails: the same status and calls.
    Int k;
    IntFromBn(ks[64], &k);
    int s1 = -1, s2 = -1;
    vktest::FailAllocation(2);
    auto ladderCalls = run(&k, &R1, false, &s1);
    vktest::FailAllocation(2);
    auto windowCalls = run(&k, &R2, true, &s2);
    vktest::FailAllocation(-1);
    EXPECT_EQ(s1, F2M_ERR_MEMORY);
    EXPECT_EQ(s2, F2M_ERR_MEMORY);
    EXPECT_EQ(Calls(ladderCalls), Calls(windowCalls)) << OBJ_nid2sn(nid) << " failing allocation";
  }
}

// The public multiplication on the fixed kernels' limbs against the same
// method in F2M form: the same point and T_ calls (its chain's moves among
// them, 4 where an addition takes the doubling) for G and G + T, T of order
// 2, with scalars around n and 2n (where those additions meet equal points).
TEST_P(ECF2mKernels, PublicMultiplicationKeepsItsTCalls) {
  for (int nid : {NID_sect163k1, NID_sect163r2, NID_sect233k1, NID_sect283k1}) {
    Curve cv(nid);
    if (GetParam() == 1) {
      ASSERT_EQ(F2M_SelectKernels(cv.c.field, 1), 0);
    }
    EC_POINT *t = EC_POINT_new(cv.group), *p = EC_POINT_new(cv.group);
    Bn zero;
    BN_zero(zero);
    ASSERT_EQ(EC_POINT_set_compressed_coordinates(cv.group, t, zero, 0, cv.ctx), 1);
    ASSERT_EQ(EC_POINT_add(cv.group, p, EC_GROUP_get0_generator(cv.group), t, cv.ctx), 1);
    Point G(cv.m), GT(cv.m), R1(cv.m), R2(cv.m);
    cv.FromOssl(EC_GROUP_get0_generator(cv.group), &G);
    cv.FromOssl(p, &GT);
    EC_POINT_free(t);
    EC_POINT_free(p);
    // c n + d for (c, d); n - 2, n + 2, 2n - 4 and 2n + 4 take the doubling.
    const int cases[][2] = {{0, 1}, {0, 2},  {0, 3},  {1, -2}, {1, -1}, {1, 0}, {1, 1},
                            {1, 2}, {2, -4}, {2, -1}, {2, 0},  {2, 1},  {2, 4}, {8, 0}};
    std::vector<Bn> ks(sizeof cases / sizeof cases[0] + 1);
    for (size_t i = 0; i + 1 < ks.size(); i++) {
      BN_copy(ks[i], cv.n);
      BN_mul_word(ks[i], (BN_ULONG)cases[i][0]);
      if (cases[i][1] < 0)
        BN_sub_word(ks[i], (BN_ULONG)-cases[i][1]);
      else
        BN_add_word(ks[i], (BN_ULONG)cases[i][1]);
    }
    BN_rand_range(ks.back(), cv.n);
    for (const ECF2mPoint *P : {(const ECF2mPoint *)&G, (const ECF2mPoint *)&GT})
      for (size_t i = 0; i < ks.size(); i++) {
        Int k;
        IntFromBn(ks[i], &k);
        F2M_CXT *f = cv.c.field;
        gFixedMultiply = f->multiply;
        vktest::LogCalls(true);
        ASSERT_EQ(ECF2mKTimes(&cv.c, P, &k, &R1, nullptr), 0);
        std::string limbs = Calls(vktest::LoggedCalls());
        f->multiply = WrappedMultiply;
        vktest::LogCalls(true);
        ASSERT_EQ(ECF2mKTimes(&cv.c, P, &k, &R2, nullptr), 0);
        std::string form = Calls(vktest::LoggedCalls());
        vktest::LogCalls(false);
        f->multiply = gFixedMultiply;
        EXPECT_EQ(ECF2mCompare(&R1, &R2), 0) << OBJ_nid2sn(nid) << " k " << i;
        EXPECT_EQ(limbs, form) << OBJ_nid2sn(nid) << " k " << i;
      }
  }
}

TEST(ECF2m, SumsMatchOpenSSL) {
  for (int nid : kCurves) {
    Curve cv(nid);
    EC_POINT *p = EC_POINT_new(cv.group), *q = EC_POINT_new(cv.group), *s = EC_POINT_new(cv.group);
    Point P(cv.m), Q(cv.m), R(cv.m), R2(cv.m), O(cv.m);
    O->infinity = 1;
    for (int round = 0; round < 3; round++) {
      Bn u, v;
      BN_rand_range(u, cv.n);
      BN_rand_range(v, cv.n);
      EC_POINT_mul(cv.group, p, u, nullptr, nullptr, cv.ctx);
      EC_POINT_mul(cv.group, q, v, nullptr, nullptr, cv.ctx);
      cv.FromOssl(p, &P);
      cv.FromOssl(q, &Q);
      EC_POINT_add(cv.group, s, p, q, cv.ctx);
      ASSERT_EQ(ECF2mAdd(&cv.c, &P, &Q, &R), 0);
      cv.Expect(s, &R, "P + Q");
      // Sum written over an operand.
      ASSERT_EQ(ECF2mMove(&P, &R2), 0);
      ASSERT_EQ(ECF2mAdd(&cv.c, &R2, &Q, &R2), 0);
      EXPECT_EQ(ECF2mCompare(&R, &R2), 0);
      // P + P = 2P (OpenSSL and KTimes); P + (-P) = O; O + P = P.
      EC_POINT_dbl(cv.group, s, p, cv.ctx);
      ASSERT_EQ(ECF2mAdd(&cv.c, &P, &P, &R), 0);
      cv.Expect(s, &R, "P + P");
      Int two;
      ASSERT_EQ(CMP_CMPWordToCMPInt(2, &two), 0);
      ASSERT_EQ(ECF2mKTimes(&cv.c, &P, &two, &R2, nullptr), 0);
      EXPECT_EQ(ECF2mCompare(&R, &R2), 0);
      ASSERT_EQ(ECF2mDoubleAffine(&cv.c, &P, &R2), 0);
      EXPECT_EQ(ECF2mCompare(&R, &R2), 0);
      ASSERT_EQ(ECF2mMove(&P, &Q), 0);
      F2M_Add(&P->x, &P->y, &Q->y);
      ASSERT_EQ(ECF2mAdd(&cv.c, &P, &Q, &R), 0);
      EXPECT_EQ(R->infinity, 1);
      ASSERT_EQ(ECF2mAdd(&cv.c, &O, &P, &R), 0);
      EXPECT_EQ(ECF2mCompare(&R, &P), 0);
      ASSERT_EQ(ECF2mAdd(&cv.c, &P, &O, &R), 0);
      EXPECT_EQ(ECF2mCompare(&R, &P), 0);
    }
    // The point of order 2, (0, sqrt b), doubles to O in both forms.
    Elem zero(cv.m);
    ASSERT_EQ(ECF2mPointDecompress(nullptr, &zero, 0, &cv.fa, &cv.fb, &cv.basis, &P), 0);
    ASSERT_EQ(ECF2mDoubleAffine(&cv.c, &P, &R), 0);
    EXPECT_EQ(R->infinity, 1);
    ASSERT_EQ(ECF2mAdd(&cv.c, &P, &P, &R), 0);
    EXPECT_EQ(R->infinity, 1);
    Int two;
    ASSERT_EQ(CMP_CMPWordToCMPInt(2, &two), 0);
    ASSERT_EQ(ECF2mKTimes(&cv.c, &P, &two, &R, nullptr), 0);
    EXPECT_EQ(R->infinity, 1);
    EXPECT_EQ(ECF2mCompare(&O, &R), 0);
    EXPECT_EQ(ECF2mCompare(&O, &P), 1);
    EC_POINT_free(p);
    EC_POINT_free(q);
    EC_POINT_free(s);
  }
}

// Projective sums with general Z on both sides (the table method's case):
// (X, Y, Z) = (x l^2, y l^3, l) for random l.
TEST(ECF2m, ProjectiveSumsWithGeneralZ) {
  std::mt19937 rng(13);
  for (int nid : {NID_sect163r2, NID_sect233k1}) {
    Curve cv(nid);
    F2M_CXT *f = cv.c.field;
    const int m = cv.m;
    auto scale = [&](ECF2mPoint *P, ECF2mProjPoint *Q) {
      Elem l(m), l2(m);
      for (unsigned i = 0; i < (unsigned)(m + 31) / 32; i++) l->words[i] = rng();
      l->words[(m - 1) / 32] &= (1u << (m % 32)) - 1;
      l->words[0] |= 2;
      ASSERT_EQ(f->square(f, &l, &l2), 0);
      ASSERT_EQ(f->multiply(f, &P->x, &l2, &Q->X), 0);
      ASSERT_EQ(f->multiply(f, &l2, &l, &l2), 0);
      ASSERT_EQ(f->multiply(f, &P->y, &l2, &Q->Y), 0);
      ASSERT_EQ(F2M_Move(&l, &Q->Z), 0);
    };
    auto affine = [&](ECF2mProjPoint *Q, ECF2mPoint *P) {
      if (F2M_IsZero(&Q->Z) == 0) {
        P->infinity = 1;
        return;
      }
      Elem r(m), s(m);
      ASSERT_EQ(f->invert(f, &Q->Z, &r), 0);
      ASSERT_EQ(f->square(f, &r, &s), 0);
      ASSERT_EQ(f->multiply(f, &Q->X, &s, &P->x), 0);
      ASSERT_EQ(f->multiply(f, &s, &r, &s), 0);
      ASSERT_EQ(f->multiply(f, &Q->Y, &s, &P->y), 0);
      P->infinity = 0;
    };
    ECF2mProjPoint A, B;
    ECF2mConstructorProj(&A);
    ECF2mConstructorProj(&B);
    ASSERT_EQ(ECF2mDesignateProj(m, &A), 0);
    ASSERT_EQ(ECF2mDesignateProj(m, &B), 0);
    Point P(m), Q(m), R(m), want(m), negP(m);
    f2mtest::ScriptRandom random(21);
    for (int round = 0; round < 4; round++) {
      ASSERT_EQ(ECF2mRandomElement(random.get(), &cv.fa, &cv.fb, &cv.basis, &P), 0);
      ASSERT_EQ(ECF2mRandomElement(random.get(), &cv.fa, &cv.fb, &cv.basis, &Q), 0);
      ASSERT_EQ(ECF2mMove(&P, &negP), 0);
      F2M_Add(&P->x, &P->y, &negP->y);
      // The point at infinity on either side or both keeps the X and Y
      // of its scaled point: only Z = 0 marks it.
      struct Case {
        ECF2mPoint *u, *v;
        bool uInfinity, vInfinity;
      } cases[] = {{&P, &Q, false, false}, {&P, &P, false, false}, {&P, &negP, false, false},
                   {&P, &Q, true, false},  {&P, &Q, false, true},  {&P, &Q, true, true}};
      for (const Case &c : cases) {
        scale(c.u, &A);
        scale(c.v, &B);
        if (c.uInfinity) F2M_Add(&A.Z, &A.Z, &A.Z);
        if (c.vInfinity) F2M_Add(&B.Z, &B.Z, &B.Z);
        const ECF2mPoint *u = c.uInfinity ? c.v : c.u, *v = c.uInfinity ? c.u : c.v;
        if (c.uInfinity && c.vInfinity)
          want->infinity = 1;
        else if (c.uInfinity || c.vInfinity)
          ASSERT_EQ(ECF2mMove(u, &want), 0);
        else
          ASSERT_EQ(ECF2mAdd(&cv.c, u, v, &want), 0);
        ASSERT_EQ(ECF2mAddProj(&cv.c, &A, &B, &A), 0);
        affine(&A, &R);
        EXPECT_EQ(ECF2mCompare(&R, &want), 0) << m << " " << c.uInfinity << c.vInfinity;
      }
      scale(&P, &A);
      ASSERT_EQ(ECF2mDoubleProj(&cv.c, &A, &A), 0);
      affine(&A, &R);
      ASSERT_EQ(ECF2mDoubleAffine(&cv.c, &P, &want), 0);
      EXPECT_EQ(ECF2mCompare(&R, &want), 0) << m << " double";
    }
    ECF2mDestructorProj(&A);
    ECF2mDestructorProj(&B);
  }
}

TEST(ECF2m, OctetStrings) {
  for (int nid : {NID_sect163k1, NID_sect233r1, NID_sect571r1}) {
    Curve cv(nid);
    const unsigned L = cv.L();
    EC_POINT *q = EC_POINT_new(cv.group);
    Bn k;
    BN_rand_range(k, cv.n);
    EC_POINT_mul(cv.group, q, k, nullptr, nullptr, cv.ctx);
    Point P(cv.m), R(cv.m);
    cv.FromOssl(q, &P);
    const Bytes plain = cv.Oct(q, POINT_CONVERSION_UNCOMPRESSED);
    const Bytes hybrid = cv.Oct(q, POINT_CONVERSION_HYBRID);
    const Bytes packed = cv.Oct(q, POINT_CONVERSION_COMPRESSED);
    ASSERT_EQ(plain.size(), 2 * L + 1);

    // Writer: uncompressed only, never past maxLen.
    Bytes out(2 * L + 1 + 8, 0xA5);
    unsigned outLen = 0;
    ASSERT_EQ(ECF2mEC2OS(&P, &cv.basis, 2 * L + 1, 0, &outLen, out.data()), 0);
    EXPECT_EQ(outLen, 2 * L + 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), plain);
    EXPECT_EQ(out[2 * L + 1], 0xA5);
    for (unsigned room : {0u, 1u, L, 2 * L}) {
      Bytes small(2 * L + 1, 0xA5);
      EXPECT_EQ(ECF2mEC2OS(&P, &cv.basis, room, 0, &outLen, small.data()), F2M_ERR_OUTPUT_LEN)
          << room;
      for (unsigned i = room; i < small.size(); i++) ASSERT_EQ(small[i], 0xA5) << room;
    }
    outLen = 77;
    EXPECT_EQ(ECF2mEC2OS(&P, &cv.basis, 2 * L + 1, 1, &outLen, out.data()), F2M_ERR_POINT_FORMAT);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(ECF2mEC2OS(&P, &cv.basis, 2 * L + 1, 2, &outLen, out.data()), F2M_ERR_POINT_FORMAT);
    EXPECT_EQ(out[0], 0x06);
    EXPECT_EQ(outLen, 77u);
    EXPECT_EQ(ECF2mEC2OS(&P, &cv.basis, 2 * L + 1, 3, &outLen, out.data()), F2M_ERR_UNKNOWN_FORMAT);
    EXPECT_EQ(ECF2mEC2OS(&P, &cv.basis, 2 * L + 1, -1, &outLen, out.data()),
              F2M_ERR_UNKNOWN_FORMAT);
    Point O(cv.m);
    O->infinity = 1;
    EXPECT_EQ(ECF2mEC2OS(&O, &cv.basis, 2 * L + 1, 0, &outLen, out.data()), ECF2M_BAD_ENCODING);

    // Reader.
    auto read = [&](const Bytes &o, int format) {
      R->infinity = 5;
      int s =
          ECF2mOS2EC(nullptr, o.data(), (unsigned)o.size(), &cv.fa, &cv.fb, &cv.basis, format, &R);
      EXPECT_EQ(R->infinity, 5);  // the flag is the caller's
      R->infinity = 0;
      return s;
    };
    ASSERT_EQ(read(plain, 0), 0);
    EXPECT_EQ(ECF2mCompare(&R, &P), 0);
    ASSERT_EQ(hybrid[0] & 0xFE, 0x06);
    ASSERT_EQ(read(hybrid, 2), 0);
    EXPECT_EQ(ECF2mCompare(&R, &P), 0);
    Bytes other = hybrid;
    other[0] ^= 1;  // 0x06 and 0x07 both pass; the y bit is not checked
    EXPECT_EQ(read(other, 2), 0);
    EXPECT_EQ(read(plain, 2), ECF2M_BAD_ENCODING);
    EXPECT_EQ(read(hybrid, 0), ECF2M_BAD_ENCODING);
    EXPECT_EQ(read(packed, 1), F2M_ERR_POINT_FORMAT);
    EXPECT_EQ(read(plain, 1), F2M_ERR_POINT_FORMAT);
    EXPECT_EQ(read(plain, 3), F2M_ERR_POINT_FORMAT);
    EXPECT_EQ(read(Bytes(plain.begin(), plain.end() - 1), 0), ECF2M_BAD_ENCODING);
    Bytes longer = plain;
    longer.push_back(0);
    EXPECT_EQ(read(longer, 0), ECF2M_BAD_ENCODING);
    EXPECT_EQ(read(Bytes{0x04}, 0), ECF2M_BAD_ENCODING);
    EXPECT_EQ(ECF2mOS2EC(nullptr, plain.data(), 0, &cv.fa, &cv.fb, &cv.basis, 0, &R),
              ECF2M_BAD_ENCODING);
    for (unsigned char ind : {0x00, 0x02, 0x03, 0x05, 0x06, 0x07}) {
      Bytes bad = plain;
      bad[0] = ind;
      EXPECT_EQ(read(bad, 0), ECF2M_BAD_ENCODING) << (int)ind;
    }
    // Points off the curve and coordinates with bits at m and above.
    Bytes off = plain;
    off[2 * L] ^= 1;
    EXPECT_EQ(read(off, 0), ECF2M_NO_POINT);
    off = plain;
    off[1 + L / 2] ^= 0x10;
    EXPECT_EQ(read(off, 0), ECF2M_NO_POINT);
    if (cv.m % 8 != 0) {
      off = plain;
      off[1] |= 0x80;
      EXPECT_EQ(read(off, 0), ECF2M_BAD_ENCODING);
      off = plain;
      off[1 + L] |= 0x80;
      EXPECT_EQ(read(off, 0), ECF2M_BAD_ENCODING);
    }

    // Compressed form through decompression: OpenSSL's y bit selects the point.
    Elem x(cv.m);
    std::memcpy(out.data(), packed.data(), packed.size());
    ASSERT_EQ(F2M_OS2FE(packed.data() + 1, L, &x), 0);
    ASSERT_EQ(ECF2mPointDecompress(nullptr, &x, packed[0] & 1, &cv.fa, &cv.fb, &cv.basis, &R), 0);
    EXPECT_EQ(ECF2mCompare(&R, &P), 0);
    Point R2(cv.m);
    ASSERT_EQ(ECF2mPointDecompress(nullptr, &x, !(packed[0] & 1), &cv.fa, &cv.fb, &cv.basis, &R2),
              0);
    // The other point is -P = (x, x + y).
    F2M_Add(&R2->x, &R2->y, &R2->y);
    EXPECT_EQ(ECF2mCompare(&R2, &P), 0);
    EC_POINT_free(q);
  }
}

TEST(ECF2m, Decompression) {
  std::mt19937 rng(11);
  for (int nid : {NID_sect163r2, NID_sect283k1}) {
    Curve cv(nid);
    Point R(cv.m);
    Elem x(cv.m), t(cv.m);
    // x = 0: y = sqrt(b), whatever the y bit.
    for (int yBit : {0, 1}) {
      ASSERT_EQ(ECF2mPointDecompress(nullptr, &x, yBit, &cv.fa, &cv.fb, &cv.basis, &R), 0);
      ASSERT_EQ(cv.c.field->square(cv.c.field, &R->y, &t), 0);
      EXPECT_EQ(F2M_Compare(&t, &cv.fb), 0);
      EXPECT_EQ(R->infinity, 0);
    }
    // Random x: a point exactly when OpenSSL finds one, and then the same one.
    int found = 0, missing = 0;
    EC_POINT *q = EC_POINT_new(cv.group);
    for (int i = 0; i < 24; i++) {
      Bn bx;
      BN_rand(bx, cv.m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
      f2mtest::FromBn(bx, &x);
      int yBit = i & 1;
      int ok = EC_POINT_set_compressed_coordinates(cv.group, q, bx, yBit, cv.ctx);
      ERR_clear_error();
      int s = ECF2mPointDecompress(nullptr, &x, yBit, &cv.fa, &cv.fb, &cv.basis, &R);
      if (ok == 1) {
        ASSERT_EQ(s, 0);
        cv.Expect(q, &R, "decompress");
        found++;
      } else {
        EXPECT_EQ(s, ECF2M_NO_POINT);
        missing++;
      }
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(missing, 0);
    EC_POINT_free(q);
    // Random points are curve points (the reader checks the equation).
    f2mtest::ScriptRandom random(3);
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(ECF2mRandomElement(random.get(), &cv.fa, &cv.fb, &cv.basis, &R), 0);
      Bytes o(2 * cv.L() + 1);
      unsigned len;
      ASSERT_EQ(ECF2mEC2OS(&R, &cv.basis, (unsigned)o.size(), 0, &len, o.data()), 0);
      EXPECT_EQ(ECF2mOS2EC(nullptr, o.data(), len, &cv.fa, &cv.fb, &cv.basis, 0, &R), 0);
    }
  }
}

// A generator that only ever yields x values without a point stops after a
// bounded number of draws. On sect163k1 (b = 1) the x = 1 gives beta = a + 2 = 1
// in odd m, whose trace is 1: no point.
TEST(ECF2m, RandomPointLoopIsBounded) {
  Curve cv(NID_sect163k1);
  Point R(cv.m);
  Elem one(cv.m);
  one->words[0] = 1;
  ASSERT_EQ(ECF2mPointDecompress(nullptr, &one, 0, &cv.fa, &cv.fb, &cv.basis, &R), ECF2M_NO_POINT);
  // Octet k of a draw is bits 8k..: a script of (01 00 ... 00) per draw.
  Bytes script;
  for (int d = 0; d < 1100; d++) {
    script.push_back(1);
    script.insert(script.end(), cv.L() - 1, 0);
  }
  f2mtest::ScriptRandom random(1, script);
  EXPECT_EQ(ECF2mRandomElement(random.get(), &cv.fa, &cv.fb, &cv.basis, &R), ECF2M_NO_POINT);
}

// The same curve and point in the polynomial basis of a normal polynomial and
// in the normal basis (x maps to alpha, the element with bit m - 1 set).
TEST(ECF2m, NormalBasisAgreesWithPolynomialBasis) {
  std::mt19937 rng(5);
  for (int m : {191, 233}) {
    BI nb, pb;
    BI_Constructor(&nb);
    BI_Constructor(&pb);
    unsigned char mo[1] = {(unsigned char)m};
    int got = 0;
    ASSERT_EQ(BI_OSToBI(&nb, FT_F2_ONB, mo, 1, &got), 0);
    F2M_CXT *nc = nullptr;
    ASSERT_EQ(F2M_PrepareContext(&nb, &nc), 0);
    F2PN f;
    F2PN_Constructor(&f);
    ASSERT_EQ(GenType2PN(m, &f), 0);
    pb.kind = BI_POLYNOMIAL;
    pb.value.polynomial = (F2PN *)T_malloc(sizeof(F2PN));
    *pb.value.polynomial = f;
    F2M_CXT *pc = nullptr;
    ASSERT_EQ(F2M_PrepareContext(&pb, &pc), 0);
    EXPECT_EQ(pc->kind, F2M_KIND_GENERAL);

    Elem xi(m), pa(m), pbb(m), na(m), nbb(m);
    xi->words[(m - 1) / 32] = 1u << ((m - 1) % 32);
    auto toNormal = [&](F2M *e, F2M *r) {
      ASSERT_EQ(F2M_ImportFromPolyToNormal(nc, e, &xi, r), 0);
    };
    f2mtest::ScriptRandom random(9);
    ASSERT_EQ(F2M_RandomElement(random.get(), &pa), 0);
    ASSERT_EQ(F2M_RandomElement(random.get(), &pbb), 0);
    toNormal(&pa, &na);
    toNormal(&pbb, &nbb);
    ECF2mCXT pcx, ncx;
    ECF2mCXTConstructor(&pcx);
    ECF2mCXTConstructor(&ncx);
    ASSERT_EQ(ECF2mPrepareContext(&pa, &pbb, &pb, &pcx), 0);
    ASSERT_EQ(ECF2mPrepareContext(&na, &nbb, &nb, &ncx), 0);
    Point P(m), NP(m), R(m), NR(m), want(m), Q(m), NQ(m);
    ASSERT_EQ(ECF2mRandomElement(random.get(), &pa, &pbb, &pb, &P), 0);
    ASSERT_EQ(ECF2mRandomElement(random.get(), &pa, &pbb, &pb, &Q), 0);
    auto convert = [&](ECF2mPoint *from, ECF2mPoint *to) {
      toNormal(&from->x, &to->x);
      toNormal(&from->y, &to->y);
      to->infinity = from->infinity;
    };
    convert(&P, &NP);
    convert(&Q, &NQ);
    // The converted point is on the normal-basis curve.
    Bytes o(2 * ((m + 7) / 8) + 1);
    unsigned len;
    ASSERT_EQ(ECF2mEC2OS(&NP, &nb, (unsigned)o.size(), 0, &len, o.data()), 0);
    ASSERT_EQ(ECF2mOS2EC(nullptr, o.data(), len, &na, &nbb, &nb, 0, &NR), 0);
    // Sums, doublings and multiples correspond.
    ASSERT_EQ(ECF2mAdd(&pcx, &P, &Q, &R), 0);
    ASSERT_EQ(ECF2mAdd(&ncx, &NP, &NQ, &NR), 0);
    convert(&R, &want);
    EXPECT_EQ(ECF2mCompare(&want, &NR), 0) << m << " add";
    for (int i = 0; i < 3; i++) {
      Int k;
      std::vector<unsigned char> kb(m / 8);
      for (auto &c : kb) c = (unsigned char)rng();
      ASSERT_EQ(CMP_OctetStringToCMPInt(kb.data(), (unsigned)kb.size(), &k), 0);
      ASSERT_EQ(ECF2mKTimes(&pcx, &P, &k, &R, nullptr), 0);
      ASSERT_EQ(ECF2mKTimes(&ncx, &NP, &k, &NR, nullptr), 0);
      convert(&R, &want);
      EXPECT_EQ(ECF2mCompare(&want, &NR), 0) << m << " k P";
      ASSERT_EQ(ECF2mKTimes2(&ncx, &NP, &k, &R), 0);
      EXPECT_EQ(ECF2mCompare(&R, &NR), 0) << m << " window";
      ASSERT_EQ(ECF2mAffineScalarMultNoTable(&ncx, &NP, &k, &R), 0);
      EXPECT_EQ(ECF2mCompare(&R, &NR), 0) << m << " affine";
    }
    // x = 0 decompresses to (0, sqrt b) of order 2 in the normal basis too.
    Elem zero(m), t(m);
    ASSERT_EQ(ECF2mPointDecompress(random.get(), &zero, 1, &na, &nbb, &nb, &NR), 0);
    ASSERT_EQ(nc->square(nc, &NR->y, &t), 0);
    EXPECT_EQ(F2M_Compare(&t, &nbb), 0);
    ASSERT_EQ(ECF2mDoubleAffine(&ncx, &NR, &R), 0);
    EXPECT_EQ(R->infinity, 1);
    Int two;
    ASSERT_EQ(CMP_CMPWordToCMPInt(2, &two), 0);
    ASSERT_EQ(ECF2mKTimes(&ncx, &NR, &two, &R, nullptr), 0);
    EXPECT_EQ(R->infinity, 1);
    // Both y bits give the two points of an x in the normal basis.
    ASSERT_EQ(ECF2mPointDecompress(random.get(), &NP->x, 0, &na, &nbb, &nb, &R), 0);
    ASSERT_EQ(ECF2mPointDecompress(random.get(), &NP->x, 1, &na, &nbb, &nb, &NR), 0);
    F2M_Add(&R->y, &NR->y, &t);
    EXPECT_EQ(F2M_Compare(&t, &NP->x), 0);
    EXPECT_TRUE(ECF2mCompare(&R, &NP) == 0 || ECF2mCompare(&NR, &NP) == 0);
    ECF2mCXTDestructor(&pcx);
    ECF2mCXTDestructor(&ncx);
    BI_Destructor(&nb);
    BI_Destructor(&pb);
  }
}

TEST(ECF2m, AllocationFailuresLeakNothing) {
  Curve cv(NID_sect163r2);
  const Bytes po = f2mtest::BnBytes(cv.poly);
  Point G(cv.m);
  cv.FromOssl(EC_GROUP_get0_generator(cv.group), &G);
  Bytes enc(2 * cv.L() + 1);
  unsigned len;
  ASSERT_EQ(ECF2mEC2OS(&G, &cv.basis, (unsigned)enc.size(), 0, &len, enc.data()), 0);
  Int k;
  ASSERT_EQ(CMP_CMPWordToCMPInt(0x12345, &k), 0);
  long base = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    int status;
    {
      BI basis;
      BI_Constructor(&basis);
      ECF2mCXT c;
      ECF2mCXTConstructor(&c);
      ECF2mPoint P, R;
      ECF2mConstructor(&P);
      ECF2mConstructor(&R);
      int m = 0;
      status = BI_OSToBI(&basis, FT_F2_POLYNOMIAL, po.data(), (unsigned)po.size(), &m);
      if (status == 0) status = ECF2mDesignate(cv.m, &P);
      if (status == 0) status = ECF2mDesignate(cv.m, &R);
      if (status == 0)
        status =
            ECF2mOS2EC(nullptr, enc.data(), (unsigned)enc.size(), &cv.fa, &cv.fb, &basis, 0, &P);
      if (status == 0) status = ECF2mPrepareContext(&cv.fa, &cv.fb, &basis, &c);
      if (status == 0) status = ECF2mKTimes(&c, &P, &k, &R, nullptr);
      if (status == 0) status = ECF2mKTimes2(&c, &P, &k, &R);
      if (status == 0) status = ECF2mAffineScalarMultNoTable(&c, &P, &k, &R);
      if (status == 0) status = ECF2mPointDecompress(nullptr, &P.x, 1, &cv.fa, &cv.fb, &basis, &R);
      EXPECT_TRUE(status == 0 || status == F2M_ERR_MEMORY) << status;
      ECF2mDestructor(&P);
      ECF2mDestructor(&R);
      ECF2mCXTDestructor(&c);
      BI_Destructor(&basis);
    }
    EXPECT_EQ(vktest::LiveBlocks(), base);
    return status == 0;
  });
  EXPECT_GT(runs, 10);
  // Every freed block was cleared.
  vktest::ResetCounts();
  {
    Point R(cv.m);
    ASSERT_EQ(ECF2mKTimes(&cv.c, &G, &k, &R, nullptr), 0);
  }
  for (const auto &fb : vktest::Freed()) EXPECT_TRUE(fb.cleared) << fb.size;
}

}  // namespace
