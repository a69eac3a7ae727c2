// Normal-basis elements carried into a polynomial basis of the same degree,
// so OpenSSL can check curves generated in normal basis: a root r of the
// normal element's minimal polynomial in the polynomial-basis field gives
// the isomorphism (bit m - 1 - i of a normal-basis element is the
// coefficient of r^(2^i)). Any mistake in the map puts the points off the
// curve, so it cannot make a wrong curve pass.
#ifndef VESKA_TESTS_ECGEN_ONB_MAP_H
#define VESKA_TESTS_ECGEN_ONB_MAP_H

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <vector>

#include "ec/f2m.h"
#include "ec/f2mpn.h"
#include "../ec/f2m_test_util.h"

namespace onbmap {

using namespace veska;
using Bytes = std::vector<unsigned char>;

struct OnbMap {
  int m;
  unsigned L;
  Bytes poly;                    // the polynomial basis's modulus, big-endian
  std::vector<BIGNUM *> powers;  // r^(2^i), i = 0 .. m - 1
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *p = BN_new();
  int arr[8] = {};

  // info: the polynomial basis as 16 k + j.
  OnbMap(int degree, unsigned info) : m(degree), L(((unsigned)degree + 7) / 8) {
    BI basis;
    BI_Constructor(&basis);
    F2PN normal;
    F2PN_Constructor(&normal);
    F2M root;
    F2M_Constructor(&root);
    F2M_CXT *context = nullptr;
    f2mtest::ScriptRandom random(5);
    EXPECT_EQ(0, BI_IrreducPolyInfoToGenPolyBI(&basis, m, info));
    EXPECT_EQ(0, F2M_PrepareContext(&basis, &context));
    EXPECT_EQ(0, ONBBasisPN(m, &normal));
    EXPECT_EQ(0, F2M_Designate(m, &root));
    EXPECT_EQ(0, F2mPN_FindRoot(random.get(), context, &normal, &root, nullptr));
    Bytes o(L);
    unsigned len = 0;
    EXPECT_EQ(0, F2M_FE2OS(&root, L, &len, o.data()));
    poly.resize(L + 1);
    EXPECT_EQ(0, F2PN_F2PNToOS(basis.value.polynomial, (unsigned)poly.size(), &len, poly.data()));
    poly.resize(len);
    BN_bin2bn(poly.data(), (int)poly.size(), p);
    BN_GF2m_poly2arr(p, arr, 8);
    BIGNUM *r = BN_bin2bn(o.data(), (int)o.size(), nullptr);
    for (int i = 0; i < m; ++i) {
      powers.push_back(BN_dup(r));
      BN_GF2m_mod_sqr_arr(r, r, arr, ctx);
    }
    BN_free(r);
    F2M_Destructor(&root);
    F2PN_Destructor(&normal);
    BI_Destructor(&basis);
  }
  ~OnbMap() {
    for (BIGNUM *b : powers) BN_free(b);
    BN_free(p);
    BN_CTX_free(ctx);
  }
  OnbMap(const OnbMap &) = delete;

  Bytes Element(const Bytes &normal) const {
    BIGNUM *in = BN_bin2bn(normal.data(), (int)normal.size(), nullptr);
    BIGNUM *out = BN_new();
    for (int i = 0; i < m; ++i)
      if (BN_is_bit_set(in, m - 1 - i)) BN_GF2m_add(out, out, powers[(size_t)i]);
    Bytes o(L);
    BN_bn2binpad(out, o.data(), (int)L);
    BN_free(in);
    BN_free(out);
    return o;
  }
  // 04 || x || y.
  Bytes Point(const Bytes &normal) const {
    Bytes x(normal.begin() + 1, normal.begin() + 1 + L), y(normal.begin() + 1 + L, normal.end());
    Bytes o{4};
    for (const Bytes &c : {Element(x), Element(y)}) o.insert(o.end(), c.begin(), c.end());
    return o;
  }
};

}  // namespace onbmap

#endif
