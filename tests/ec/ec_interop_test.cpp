// Curves over F2^m loaded the way the engines load parameters (basis from
// the field info, a and b through the coefficient reader, the base point
// through the point reader), against OpenSSL's GF(2^m) groups: c2pnb163v1,
// the trinomial x^239 + x^158 + 1 and the pentanomial x^163 + x^82 + x^6 +
// x + 1, random curves over random trinomials and pentanomials, and the
// normal basis through a change of basis from c2tnb191v1 and c2tnb239v1.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <random>
#include <vector>

#include "ec/ec_coefficient.h"
#include "ec/ecf2m.h"
#include "veska/t_routines.h"
#include "f2m_test_util.h"

using namespace veska;

namespace {

using f2mtest::Bn;
using f2mtest::BnCtx;
using f2mtest::Bytes;

#ifdef VESKA_SANITIZE_BUILD
constexpr int kScalars = 2, kRandomCurves = 2;
#else
constexpr int kScalars = 5, kRandomCurves = 8;
#endif

// Octets of a BIGNUM in exactly len octets.
Bytes Fixed(const BIGNUM *b, unsigned int len) {
  Bytes o(len);
  EXPECT_GE(BN_bn2binpad(b, o.data(), (int)len), 0);
  return o;
}

// k P by doubling and adding with OpenSSL's group operations alone.
void OracleMul(const EC_GROUP *g, const EC_POINT *P, const BIGNUM *k, EC_POINT *R, BN_CTX *ctx) {
  EC_POINT_set_to_infinity(g, R);
  for (int i = BN_num_bits(k) - 1; i >= 0; --i) {
    EC_POINT_dbl(g, R, R, ctx);
    if (BN_is_bit_set(k, i)) EC_POINT_add(g, R, R, P, ctx);
  }
}

// One curve in both libraries. veska's side is loaded from octets: the
// field info into the basis, a and b through the coefficient reader.
struct Pair {
  BnCtx ctx;
  Bn poly, a, b;
  EC_GROUP *group = nullptr;
  int m = 0;
  BI basis;
  F2M fa, fb;
  ECF2mCXT c;

  Pair(const BIGNUM *polynomial, const BIGNUM *coeffA, const BIGNUM *coeffB) {
    BN_copy(poly, polynomial);
    BN_copy(a, coeffA);
    BN_copy(b, coeffB);
    group = EC_GROUP_new_curve_GF2m(poly, a, b, ctx);
    BI_Constructor(&basis);
    F2M_Constructor(&fa);
    F2M_Constructor(&fb);
    ECF2mCXTConstructor(&c);
    const Bytes po = f2mtest::BnBytes(poly);
    EXPECT_EQ(BI_OSToBI(&basis, FT_F2_POLYNOMIAL, po.data(), (unsigned)po.size(), &m), 0);
    EXPECT_EQ(F2M_Designate(m, &fa), 0);
    EXPECT_EQ(F2M_Designate(m, &fb), 0);
    // A leading zero octet, as parameters may carry it.
    Bytes ao = Fixed(a, L() + 1), bo = Fixed(b, L());
    EXPECT_EQ(veska::ECF2mReadCoefficient(ao.data(), (unsigned)ao.size(), &fa), 0);
    EXPECT_EQ(veska::ECF2mReadCoefficient(bo.data(), (unsigned)bo.size(), &fb), 0);
    EXPECT_EQ(ECF2mPrepareContext(&fa, &fb, &basis, &c), 0);
  }
  ~Pair() {
    ECF2mCXTDestructor(&c);
    F2M_Destructor(&fa);
    F2M_Destructor(&fb);
    BI_Destructor(&basis);
    EC_GROUP_free(group);
  }
  unsigned L() const { return ((unsigned)m + 7) / 8; }

  // The uncompressed octet string of an OpenSSL point.
  Bytes Oct(const EC_POINT *q) {
    Bytes o(2 * L() + 1);
    o.resize(EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, o.data(), o.size(), ctx));
    return o;
  }
  // Read through the point reader: only points of the curve pass.
  int Read(const Bytes &o, ECF2mPoint *P) {
    P->infinity = 0;
    return ECF2mOS2EC(nullptr, o.data(), (unsigned)o.size(), &fa, &fb, &basis, 0, P);
  }
  Bytes Write(const ECF2mPoint *P) {
    Bytes o(2 * L() + 1);
    unsigned int len = 0;
    if (P->infinity) return {0x00};
    EXPECT_EQ(ECF2mEC2OS(P, &basis, (unsigned)o.size(), 0, &len, o.data()), 0);
    o.resize(len);
    return o;
  }
  Bytes OctOrInfinity(const EC_POINT *q) {
    return EC_POINT_is_at_infinity(group, q) ? Bytes{0x00} : Oct(q);
  }
};

struct Point {
  ECF2mPoint p;
  explicit Point(int m) {
    ECF2mConstructor(&p);
    EXPECT_EQ(ECF2mDesignate(m, &p), 0);
  }
  ~Point() { ECF2mDestructor(&p); }
  ECF2mPoint *operator&() { return &p; }
};

// k P for each k in both libraries, and P + Q.
void CompareMultiples(Pair &pair, const EC_POINT *P, const std::vector<BIGNUM *> &ks,
                      const char *what) {
  Point vp(pair.m), vr(pair.m);
  ASSERT_EQ(pair.Read(pair.Oct(P), &vp), 0) << what;
  EC_POINT *r = EC_POINT_new(pair.group);
  for (const BIGNUM *k : ks) {
    OracleMul(pair.group, P, k, r, pair.ctx);
    Bytes kb(BN_num_bytes(k) + 1, 0);
    BN_bn2binpad(k, kb.data(), (int)kb.size());
    CMPInt vk;
    CMP_Constructor(&vk);
    ASSERT_EQ(CMP_OctetStringToCMPInt(kb.data(), (unsigned)kb.size(), &vk), 0);
    ASSERT_EQ(ECF2mKTimes(&pair.c, &vp, &vk, &vr, nullptr), 0);
    EXPECT_EQ(pair.Write(&vr), pair.OctOrInfinity(r)) << what << " k = " << BN_get_word(k);
    CMP_Destructor(&vk);
  }
  // P + 2P.
  Point twice(pair.m), sum(pair.m);
  ASSERT_EQ(ECF2mDoubleAffine(&pair.c, &vp, &twice), 0);
  ASSERT_EQ(ECF2mAdd(&pair.c, &vp, &twice, &sum), 0);
  EC_POINT_dbl(pair.group, r, P, pair.ctx);
  EC_POINT_add(pair.group, r, r, P, pair.ctx);
  EXPECT_EQ(pair.Write(&sum), pair.OctOrInfinity(r)) << what << " P + 2P";
  EC_POINT_free(r);
}

std::vector<BIGNUM *> Scalars(const BIGNUM *n, int m, std::mt19937 &rng) {
  std::vector<BIGNUM *> ks;
  for (unsigned long w : {1UL, 2UL, 3UL, 0xFFUL}) {
    ks.push_back(BN_new());
    BN_set_word(ks.back(), w);
  }
  if (n != nullptr) {
    ks.push_back(BN_dup(n));
    ks.push_back(BN_dup(n));
    BN_sub_word(ks.back(), 1);
  }
  for (int i = 0; i < kScalars; i++) {
    BIGNUM *k = BN_new();
    Bytes o((m + 7) / 8);
    for (auto &x : o) x = (unsigned char)rng();
    BN_bin2bn(o.data(), (int)o.size(), k);
    ks.push_back(k);
  }
  return ks;
}

void Free(std::vector<BIGNUM *> &ks) {
  for (BIGNUM *k : ks) BN_free(k);
  ks.clear();
}

// A random point of veska's curve, as an OpenSSL point (which must agree it
// is on the curve).
EC_POINT *RandomPoint(Pair &pair, f2mtest::ScriptRandom &random) {
  Point p(pair.m);
  EXPECT_EQ(ECF2mRandomElement(random.get(), &pair.fa, &pair.fb, &pair.basis, &p), 0);
  const Bytes o = pair.Write(&p);
  EC_POINT *q = EC_POINT_new(pair.group);
  EXPECT_EQ(EC_POINT_oct2point(pair.group, q, o.data(), o.size(), pair.ctx), 1);
  EXPECT_EQ(EC_POINT_is_on_curve(pair.group, q, pair.ctx), 1);
  return q;
}

void RandomElement(BIGNUM *e, int m, std::mt19937 &rng) {
  BN_zero(e);
  for (int i = 0; i < m; i++)
    if (rng() & 1) BN_set_bit(e, i);
}

TEST(ECInterop, C2pnb163v1) {
  std::mt19937 rng(163);
  EC_GROUP *named = EC_GROUP_new_by_curve_name(NID_X9_62_c2pnb163v1);
  ASSERT_NE(named, nullptr);
  Bn poly, a, b, n;
  BnCtx ctx;
  ASSERT_EQ(EC_GROUP_get_curve(named, poly, a, b, ctx), 1);
  ASSERT_EQ(EC_GROUP_get_order(named, n, ctx), 1);
  Pair pair(poly, a, b);
  ASSERT_EQ(pair.m, 163);
  std::vector<BIGNUM *> ks = Scalars(n, pair.m, rng);
  CompareMultiples(pair, EC_GROUP_get0_generator(named), ks, "c2pnb163v1");
  Free(ks);
  EC_GROUP_free(named);
}

// Curves over fixed moduli with random coefficients and points.
TEST(ECInterop, FixedTrinomialAndPentanomial) {
  std::mt19937 rng(239);
  f2mtest::ScriptRandom random(239);
  const std::vector<std::vector<int>> moduli = {{239, 158, 0}, {163, 82, 6, 1, 0}};
  for (const auto &exps : moduli) {
    Bn poly, a, b;
    f2mtest::SetExps(poly, exps);
    ASSERT_TRUE(f2mtest::OracleIrreducible(poly)) << exps[0];
    RandomElement(a, exps[0], rng);
    RandomElement(b, exps[0], rng);
    Pair pair(poly, a, b);
    EC_POINT *P = RandomPoint(pair, random);
    std::vector<BIGNUM *> ks = Scalars(nullptr, pair.m, rng);
    CompareMultiples(pair, P, ks, exps.size() == 3 ? "trinomial" : "pentanomial");
    Free(ks);
    EC_POINT_free(P);
  }
  // sect239k1 is the Koblitz curve over the trinomial.
  EC_GROUP *named = EC_GROUP_new_by_curve_name(NID_sect239k1);
  Bn poly, a, b, n;
  ASSERT_EQ(EC_GROUP_get_curve(named, poly, a, b, nullptr), 1);
  ASSERT_EQ(EC_GROUP_get_order(named, n, nullptr), 1);
  Pair pair(poly, a, b);
  std::vector<BIGNUM *> ks = Scalars(n, pair.m, rng);
  CompareMultiples(pair, EC_GROUP_get0_generator(named), ks, "sect239k1");
  Free(ks);
  EC_GROUP_free(named);
}

// Random irreducible trinomials x^m + x^k + 1 and pentanomials
// x^m + x^k3 + x^k2 + x^k1 + 1, random curves, random points.
TEST(ECInterop, RandomCurvesOverTrinomialsAndPentanomials) {
  std::mt19937 rng(2024);
  f2mtest::ScriptRandom random(77);
  for (int five = 0; five < 2; ++five) {
    for (int found = 0; found < kRandomCurves;) {
      const int m = 64 + (int)(rng() % 321);
      std::vector<int> exps = {m, 0};
      if (five) {
        int k1 = 1 + (int)(rng() % (m - 3)), k2 = 1 + (int)(rng() % (m - 3)),
            k3 = 1 + (int)(rng() % (m - 3));
        if (k1 == k2 || k2 == k3 || k1 == k3) continue;
        exps.insert(exps.end(), {k1, k2, k3});
      } else {
        exps.push_back(1 + (int)(rng() % (m - 1)));
      }
      Bn poly, a, b;
      f2mtest::SetExps(poly, exps);
      if (!f2mtest::OracleIrreducible(poly)) continue;
      ++found;
      RandomElement(a, m, rng);
      RandomElement(b, m, rng);
      if (BN_is_zero(b)) BN_one(b);
      Pair pair(poly, a, b);
      ASSERT_EQ(pair.m, m);
      EC_POINT *P = RandomPoint(pair, random);
      std::vector<BIGNUM *> ks = Scalars(nullptr, m, rng);
      CompareMultiples(pair, P, ks, five ? "random pentanomial" : "random trinomial");
      Free(ks);
      EC_POINT_free(P);
    }
  }
}

// The change of basis between a polynomial basis (OpenSSL's field F2[x]/f)
// and the optimal normal basis of type II of the same degree m (p = 2m + 1
// prime, 2 of order m mod p). In F2[x]/f, gamma = theta^((2^m - 1)/p) is a
// primitive p-th root of unity and beta = gamma + 1/gamma generates the
// normal basis beta^(2^i); beta and the element of veska's basis with bit
// m - 1 set are roots of the same irreducible polynomial, so sending one to
// the other is a field isomorphism. Mapping into the normal basis solves a
// linear system over F2; mapping back sums the beta^(2^i).
struct BasisChange {
  int m;
  F2M_CXT *normal;
  std::vector<Bn> beta;  // beta^(2^i) in F2[x]/f
  std::vector<int> bit;  // the bit of veska's element that stands for beta^(2^i)

  BasisChange(const BIGNUM *f, F2M_CXT *nc, BN_CTX *ctx)
      : m(BN_num_bits(f) - 1), normal(nc), beta(m), bit(m) {
    Bn exponent, p, theta, gamma, check, inverse;
    BN_set_word(p, 2 * m + 1);
    BN_one(exponent);
    BN_lshift(exponent, exponent, m);
    BN_sub_word(exponent, 1);
    BN_div(exponent, nullptr, exponent, p, ctx);
    for (BN_ULONG t = 2; BN_is_one(gamma) || BN_is_zero(gamma); ++t) {
      BN_set_word(theta, t);
      BN_GF2m_mod_exp(gamma, theta, exponent, f, ctx);
    }
    BN_GF2m_mod_exp(check, gamma, p, f, ctx);
    EXPECT_TRUE(BN_is_one(check)) << "gamma^p = 1";
    BN_GF2m_mod_inv(inverse, gamma, f, ctx);
    BN_GF2m_add(beta[0], gamma, inverse);
    for (int i = 1; i < m; i++) BN_GF2m_mod_sqr(beta[i], beta[i - 1], f, ctx);
    // veska's images of beta^(2^i): one bit each, moved by squaring.
    F2M e;
    F2M_Constructor(&e);
    EXPECT_EQ(F2M_Designate(m, &e), 0);
    T_memset(e.words, 0, 4 * ((m + 31) / 32));
    e.words[(m - 1) / 32] = 1u << ((m - 1) % 32);
    for (int i = 0; i < m; i++) {
      bit[i] = -1;
      for (int b = 0; b < m; b++)
        if ((e.words[b / 32] >> (b % 32)) & 1) {
          EXPECT_EQ(bit[i], -1) << "one bit";
          bit[i] = b;
        }
      EXPECT_EQ(nc->square(nc, &e, &e), 0);
    }
    F2M_Destructor(&e);
  }

  // The octets of e (in F2[x]/f) in the normal basis.
  Bytes ToNormal(const BIGNUM *e) {
    const int words = (m + 1 + 63) / 64;
    std::vector<std::vector<std::uint64_t>> rows(m, std::vector<std::uint64_t>(words, 0));
    for (int j = 0; j < m; j++) {
      for (int i = 0; i < m; i++)
        if (BN_is_bit_set(beta[i], j)) rows[j][i / 64] |= 1ull << (i % 64);
      if (BN_is_bit_set(e, j)) rows[j][m / 64] |= 1ull << (m % 64);
    }
    std::vector<int> pivotRow(m, -1);
    int rank = 0;
    for (int i = 0; i < m; i++) {
      int r = rank;
      while (r < m && !((rows[r][i / 64] >> (i % 64)) & 1)) r++;
      EXPECT_LT(r, m) << "the beta^(2^i) are a basis";
      if (r == m) return {};
      std::swap(rows[r], rows[rank]);
      for (int k = 0; k < m; k++)
        if (k != rank && ((rows[k][i / 64] >> (i % 64)) & 1))
          for (int w = 0; w < words; w++) rows[k][w] ^= rows[rank][w];
      pivotRow[i] = rank++;
    }
    F2M n;
    F2M_Constructor(&n);
    EXPECT_EQ(F2M_Designate(m, &n), 0);
    T_memset(n.words, 0, 4 * ((m + 31) / 32));
    for (int i = 0; i < m; i++)
      if ((rows[pivotRow[i]][m / 64] >> (m % 64)) & 1) n.words[bit[i] / 32] |= 1u << (bit[i] % 32);
    Bytes o(((unsigned)m + 7) / 8);
    unsigned int len = 0;
    EXPECT_EQ(F2M_FE2OS(&n, (unsigned)o.size(), &len, o.data()), 0);
    F2M_Destructor(&n);
    return o;
  }

  // e = sum of the beta^(2^i) whose bits the normal-basis element has.
  void FromNormal(const F2M *n, BIGNUM *e) {
    BN_zero(e);
    for (int i = 0; i < m; i++)
      if ((n->words[bit[i] / 32] >> (bit[i] % 32)) & 1) BN_GF2m_add(e, e, beta[i]);
  }
};

// a, b and G of c2tnb191v1 and c2tnb239v1 are mapped into the normal basis
// and loaded from octets there; d G computed in the normal basis, mapped
// back, must be OpenSSL's d G.
TEST(ECInterop, NormalBasisThroughAChangeOfBasis) {
  std::mt19937 rng(191);
  for (int nid : {NID_X9_62_c2tnb191v1, NID_X9_62_c2tnb239v1}) {
    EC_GROUP *named = EC_GROUP_new_by_curve_name(nid);
    ASSERT_NE(named, nullptr);
    Bn poly, a, b, n, gx, gy;
    BnCtx ctx;
    ASSERT_EQ(EC_GROUP_get_curve(named, poly, a, b, ctx), 1);
    ASSERT_EQ(EC_GROUP_get_order(named, n, ctx), 1);
    ASSERT_EQ(EC_POINT_get_affine_coordinates(named, EC_GROUP_get0_generator(named), gx, gy, ctx),
              1);
    const int m = BN_num_bits(poly) - 1;
    const unsigned L = ((unsigned)m + 7) / 8;

    BI nb;
    BI_Constructor(&nb);
    const unsigned char mo[1] = {(unsigned char)m};
    int got = 0;
    ASSERT_EQ(BI_OSToBI(&nb, FT_F2_ONB, mo, 1, &got), 0);
    F2M_CXT *nc = nullptr;
    ASSERT_EQ(F2M_PrepareContext(&nb, &nc), 0);
    BasisChange change(poly, nc, ctx);

    F2M na, nbcoeff;
    F2M_Constructor(&na);
    F2M_Constructor(&nbcoeff);
    ASSERT_EQ(F2M_Designate(m, &na), 0);
    ASSERT_EQ(F2M_Designate(m, &nbcoeff), 0);
    const Bytes ao = change.ToNormal(a), bo = change.ToNormal(b);
    ASSERT_EQ(veska::ECF2mReadCoefficient(ao.data(), L, &na), 0);
    ASSERT_EQ(veska::ECF2mReadCoefficient(bo.data(), L, &nbcoeff), 0);
    ECF2mCXT c;
    ECF2mCXTConstructor(&c);
    ASSERT_EQ(ECF2mPrepareContext(&na, &nbcoeff, &nb, &c), 0);
    Bytes go = {0x04};
    for (const Bytes &part : {change.ToNormal(gx), change.ToNormal(gy)})
      go.insert(go.end(), part.begin(), part.end());
    Point G(m), R(m);
    ASSERT_EQ(ECF2mOS2EC(nullptr, go.data(), (unsigned)go.size(), &na, &nbcoeff, &nb, 0, &G), 0)
        << "the image of G is on the image curve";

    std::vector<BIGNUM *> ks = Scalars(n, m, rng);
    EC_POINT *q = EC_POINT_new(named);
    for (const BIGNUM *d : ks) {
      ASSERT_EQ(EC_POINT_mul(named, q, nullptr, EC_GROUP_get0_generator(named), d, ctx), 1);
      Bytes db(BN_num_bytes(d) + 1, 0);
      BN_bn2binpad(d, db.data(), (int)db.size());
      CMPInt vd;
      CMP_Constructor(&vd);
      ASSERT_EQ(CMP_OctetStringToCMPInt(db.data(), (unsigned)db.size(), &vd), 0);
      ASSERT_EQ(ECF2mKTimes(&c, &G, &vd, &R, nullptr), 0);
      CMP_Destructor(&vd);
      if (EC_POINT_is_at_infinity(named, q)) {
        EXPECT_EQ(R.p.infinity, 1);
        continue;
      }
      ASSERT_EQ(R.p.infinity, 0);
      Bn qx, qy, rx, ry;
      ASSERT_EQ(EC_POINT_get_affine_coordinates(named, q, qx, qy, ctx), 1);
      change.FromNormal(&R.p.x, rx);
      change.FromNormal(&R.p.y, ry);
      EXPECT_EQ(BN_cmp(rx, qx), 0) << OBJ_nid2sn(nid) << " x of d G, d = " << BN_get_word(d);
      EXPECT_EQ(BN_cmp(ry, qy), 0) << OBJ_nid2sn(nid) << " y of d G, d = " << BN_get_word(d);
    }
    EC_POINT_free(q);
    Free(ks);
    ECF2mCXTDestructor(&c);
    F2M_Destructor(&na);
    F2M_Destructor(&nbcoeff);
    BI_Destructor(&nb);
    EC_GROUP_free(named);
  }
}

}  // namespace
