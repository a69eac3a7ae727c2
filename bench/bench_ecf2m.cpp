// Binary-field curve arithmetic: a full-length scalar multiple of the
// sect163r2, sect233k1 and sect283k1 generators, veska's ECF2mKTimes against OpenSSL's
// EC_POINT_mul on its named group and on the same curve built explicitly
// (EC_GROUP_new_curve_GF2m: openssl-explicit).
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <vector>

#include "cmp/cmp.h"
#include "ec/ecf2m.h"

using namespace veska;

namespace {

// Times one scalar multiplication per loop iteration on binary curves, with all number conversion
// done before the loop. Setup reads the curve from OpenSSL and derives the scalar k from the group
// order, so both libraries work on the same k, curve and generator. MulVeska carries these values
// into veska's types as octet strings and prepares a context, while MulOpenSSL uses Setup's
// objects directly and picks the named or the explicit group by a flag. The registrations at the
// end bind these functions to curves.
struct Setup {
  BN_CTX *ctx = BN_CTX_new();
  EC_GROUP *group = nullptr, *named = nullptr;
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *k = BN_new();
  explicit Setup(int nid) {
    named = EC_GROUP_new_by_curve_name(nid);
    EC_GROUP_get_curve(named, p, a, b, ctx);
    group = EC_GROUP_new_curve_GF2m(p, a, b, ctx);
    EC_GROUP_set_generator(group, EC_GROUP_get0_generator(named), EC_GROUP_get0_order(named),
                           EC_GROUP_get0_cofactor(named));
    BN_sub(k, EC_GROUP_get0_order(named), BN_value_one());
    // Bit 3 weighs 8: where order - 1 has it set, k becomes order - 9, otherwise k stays order -
    // 1. Either way k keeps the full length of the order.
    BN_clear_bit(k, 3);
  }
  ~Setup() {
    EC_GROUP_free(group);
    EC_GROUP_free(named);
    BN_free(p), BN_free(a), BN_free(b), BN_free(k);
    BN_CTX_free(ctx);
  }
};

void ToElement(const BIGNUM *v, F2M *e) {
  // The width comes from e->m, so e must be designated first. For m = 163 it is (163 + 7) / 8 = 21
  // bytes, and BN_bn2binpad fills short values with leading zeros: 1 becomes twenty zero bytes and
  // then 01.
  std::vector<unsigned char> o(((unsigned)e->m + 7) / 8);
  BN_bn2binpad(v, o.data(), (int)o.size());
  F2M_OS2FE(o.data(), (unsigned)o.size(), e);
}

void MulVeska(benchmark::State &state, int nid) {
  Setup s(nid);
  std::vector<unsigned char> po((size_t)BN_num_bytes(s.p));
  BN_bn2bin(s.p, po.data());
  BI basis;
  BI_Constructor(&basis);
  int m = 0;
  // p holds the reduction polynomial as a bit string, 164 bits or 21 bytes for degree 163. The
  // conversion hands back the degree in m, which sizes the elements and points below.
  BI_OSToBI(&basis, FT_F2_POLYNOMIAL, po.data(), (unsigned)po.size(), &m);
  F2M a, b;
  F2M_Constructor(&a), F2M_Constructor(&b);
  F2M_Designate(m, &a), F2M_Designate(m, &b);
  ToElement(s.a, &a), ToElement(s.b, &b);
  ECF2mCXT c;
  ECF2mCXTConstructor(&c);
  ECF2mPoint G, R;
  ECF2mConstructor(&G), ECF2mConstructor(&R);
  ECF2mDesignate(m, &G), ECF2mDesignate(m, &R);
  BIGNUM *x = BN_new(), *y = BN_new();
  EC_POINT_get_affine_coordinates(s.group, EC_GROUP_get0_generator(s.group), x, y, s.ctx);
  ToElement(x, &G.x), ToElement(y, &G.y);
  BN_free(x), BN_free(y);
  CMPInt k;
  CMP_Constructor(&k);
  std::vector<unsigned char> ko((size_t)BN_num_bytes(s.k));
  BN_bn2bin(s.k, ko.data());
  CMP_OctetStringToCMPInt(ko.data(), (unsigned)ko.size(), &k);
  // Preparation stays outside the timed loop. An error set here makes the loop run zero times, so
  // ECF2mKTimes never meets an unprepared context, and the cleanup below still runs.
  if (ECF2mPrepareContext(&a, &b, &basis, &c) != 0) state.SkipWithError("prepare");
  for (auto _ : state) {
    if (ECF2mKTimes(&c, &G, &k, &R, nullptr) != 0) state.SkipWithError("ECF2mKTimes");
    benchmark::DoNotOptimize(R.x.words);
  }
  CMP_Destructor(&k);
  ECF2mDestructor(&G), ECF2mDestructor(&R);
  ECF2mCXTDestructor(&c);
  F2M_Destructor(&a), F2M_Destructor(&b);
  BI_Destructor(&basis);
}

void MulOpenSSL(benchmark::State &state, int nid, bool named) {
  Setup s(nid);
  EC_GROUP *group = named ? s.named : s.group;
  EC_POINT *R = EC_POINT_new(group);
  for (auto _ : state) {
    // The null argument is the scalar for the group's own generator; passing the generator as the
    // point instead makes this a variable-base multiple.
    if (EC_POINT_mul(group, R, nullptr, EC_GROUP_get0_generator(group), s.k, s.ctx) != 1)
      state.SkipWithError("EC_POINT_mul");
    benchmark::DoNotOptimize(R);
  }
  EC_POINT_free(R);
}

BENCHMARK_CAPTURE(MulVeska, B163, NID_sect163r2)->Name("EC point/sect163r2 k*P/veska");
BENCHMARK_CAPTURE(MulOpenSSL, B163, NID_sect163r2, true)->Name("EC point/sect163r2 k*P/openssl");
BENCHMARK_CAPTURE(MulOpenSSL, B163x, NID_sect163r2, false)
    ->Name("EC point/sect163r2 k*P/openssl-explicit");
BENCHMARK_CAPTURE(MulVeska, K233, NID_sect233k1)->Name("EC point/sect233k1 k*P/veska");
BENCHMARK_CAPTURE(MulOpenSSL, K233, NID_sect233k1, true)->Name("EC point/sect233k1 k*P/openssl");
BENCHMARK_CAPTURE(MulOpenSSL, K233x, NID_sect233k1, false)
    ->Name("EC point/sect233k1 k*P/openssl-explicit");
BENCHMARK_CAPTURE(MulVeska, K283, NID_sect283k1)->Name("EC point/sect283k1 k*P/veska");
BENCHMARK_CAPTURE(MulOpenSSL, K283, NID_sect283k1, true)->Name("EC point/sect283k1 k*P/openssl");
BENCHMARK_CAPTURE(MulOpenSSL, K283x, NID_sect283k1, false)
    ->Name("EC point/sect283k1 k*P/openssl-explicit");

}  // namespace
