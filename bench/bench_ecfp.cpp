// Prime-field curve arithmetic: a full-length scalar multiple of the P-192,
// P-256, P-384 and secp160r1 generators taken as a variable base, veska's
// ECFpKTimes against OpenSSL's EC_POINT_mul on its named group (its dedicated
// code where it has one) and on the same curve built explicitly
// (EC_GROUP_new_curve_GFp, generic Montgomery method: openssl-explicit), and
// Nettle's ecc_point_mul (variable base), and
// the square root modulo the P-224 prime (p = 1 mod 8, Lucas road) against
// BN_mod_sqrt.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#ifdef VESKA_BENCH_NETTLE
#include <nettle/bignum.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#endif

#include <string>
#include <vector>

#include "cmp/cmp.h"
#include "ec/ecfp.h"
#include "ec/fp.h"

using namespace veska;

namespace {

// Times variable-base scalar multiples on prime curves and square roots modulo one prime, each
// implementation fed from the same OpenSSL numbers. Setup builds a named group, an explicit twin
// with its own generator point, and the scalar k; BnToInt moves such numbers into veska's
// integers, and MulNettle moves them into GMP's through hex. The multiplication rows are
// registered by a loop that runs during static initialization, the square root rows by macros.
// Conversions happen before each timed loop.
void BnToInt(const BIGNUM *b, CMPInt *x) {
  std::vector<unsigned char> buf((size_t)BN_num_bytes(b) + 1);
  int n = BN_bn2bin(b, buf.data());
  // BN_bn2bin writes no bytes for zero, so zero is passed on as a single 00 byte instead of an
  // empty string. The extra byte in buf makes room for it.
  if (n == 0) buf[n++] = 0;
  CMP_OctetStringToCMPInt(buf.data(), (unsigned int)n, x);
}

struct Setup {
  BN_CTX *ctx = BN_CTX_new();
  EC_GROUP *group = nullptr, *named = nullptr;
  EC_POINT *G = nullptr;
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *k = BN_new();
  explicit Setup(int nid) {
    named = EC_GROUP_new_by_curve_name(nid);
    EC_GROUP_get_curve(named, p, a, b, ctx);
    group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
    BIGNUM *x = BN_new(), *y = BN_new();
    // The named group may use a different internal point format from the generic one, so the
    // generator crosses over as affine coordinates and is rebuilt as a point of the explicit
    // group.
    EC_POINT_get_affine_coordinates(named, EC_GROUP_get0_generator(named), x, y, ctx);
    G = EC_POINT_new(group);
    EC_POINT_set_affine_coordinates(group, G, x, y, ctx);
    EC_GROUP_set_generator(group, G, EC_GROUP_get0_order(named), EC_GROUP_get0_cofactor(named));
    BN_sub(k, EC_GROUP_get0_order(named), BN_value_one());
    // Clearing bit 3 lowers k by 8 or leaves it at order - 1, so its length stays that of the
    // order. For secp160r1 that is 161 bits, one more than the prime has.
    BN_clear_bit(k, 3);
    BN_free(x);
    BN_free(y);
  }
  ~Setup() {
    EC_POINT_free(G);
    EC_GROUP_free(group);
    EC_GROUP_free(named);
    BN_free(p), BN_free(a), BN_free(b), BN_free(k);
    BN_CTX_free(ctx);
  }
};

void MulVeska(benchmark::State &state, int nid) {
  Setup s(nid);
  CMPInt p, a, b, k;
  ECFpPoint G, R;
  CMP_Constructor(&p), CMP_Constructor(&a), CMP_Constructor(&b), CMP_Constructor(&k);
  ECFpPointConstructor(&G);
  ECFpPointConstructor(&R);
  BnToInt(s.p, &p), BnToInt(s.a, &a), BnToInt(s.b, &b), BnToInt(s.k, &k);
  BIGNUM *x = BN_new(), *y = BN_new();
  EC_POINT_get_affine_coordinates(s.group, s.G, x, y, s.ctx);
  BnToInt(x, &G.x), BnToInt(y, &G.y);
  BN_free(x), BN_free(y);
  for (auto _ : state) {
    // The curve goes in as plain integers on every call; there is no separate preparation step
    // here to keep out of the timing.
    if (ECFpKTimes(&G, &k, &a, &b, &p, &R, nullptr) != 0) state.SkipWithError("ECFpKTimes");
    benchmark::DoNotOptimize(R.x.value);
  }
  ECFpPointDestructor(&G), ECFpPointDestructor(&R);
  CMP_Destructor(&p), CMP_Destructor(&a), CMP_Destructor(&b), CMP_Destructor(&k);
}

void MulOpenSSL(benchmark::State &state, int nid, bool named) {
  Setup s(nid);
  EC_GROUP *group = named ? s.named : s.group;
  // A point must belong to the group it is used with, so the generator is chosen together with the
  // group.
  const EC_POINT *G = named ? EC_GROUP_get0_generator(s.named) : s.G;
  EC_POINT *R = EC_POINT_new(group);
  for (auto _ : state) {
    if (EC_POINT_mul(group, R, nullptr, G, s.k, s.ctx) != 1) state.SkipWithError("EC_POINT_mul");
    benchmark::DoNotOptimize(R);
  }
  EC_POINT_free(R);
}

#ifdef VESKA_BENCH_NETTLE
void MulNettle(benchmark::State &state, int nid, const struct ecc_curve *curve) {
  Setup s(nid);
  BIGNUM *x = BN_new(), *y = BN_new();
  EC_POINT_get_affine_coordinates(s.group, s.G, x, y, s.ctx);
  // BIGNUM and mpz_t share no direct conversion, so the values pass through base 16 strings.
  // BN_bn2hex allocates them, hence OPENSSL_free below.
  char *xs = BN_bn2hex(x), *ys = BN_bn2hex(y), *ks = BN_bn2hex(s.k);
  mpz_t mx, my, mk;
  mpz_init_set_str(mx, xs, 16);
  mpz_init_set_str(my, ys, 16);
  mpz_init_set_str(mk, ks, 16);
  OPENSSL_free(xs), OPENSSL_free(ys), OPENSSL_free(ks);
  BN_free(x), BN_free(y);
  struct ecc_point G, R;
  struct ecc_scalar k;
  ecc_point_init(&G, curve), ecc_point_init(&R, curve), ecc_scalar_init(&k, curve);
  // ecc_point_set returns 0 for a point off the curve and ecc_scalar_set for a scalar outside 1 to
  // order - 1, a range that k meets. An error set here makes the loop below run zero times.
  if (!ecc_point_set(&G, mx, my) || !ecc_scalar_set(&k, mk)) state.SkipWithError("nettle set");
  for (auto _ : state) {
    ecc_point_mul(&R, &k, &G);
    benchmark::DoNotOptimize(&R);
  }
  ecc_point_clear(&G), ecc_point_clear(&R), ecc_scalar_clear(&k);
  mpz_clear(mx), mpz_clear(my), mpz_clear(mk);
}
#endif

// Rows EC point/<curve> k*P/<implementation>.
int RegisterMul() {
  struct Curve {
    const char *name;
    int nid;
#ifdef VESKA_BENCH_NETTLE
    // Null means that no Nettle row is registered for the curve, as for secp160r1.
    const struct ecc_curve *nettle;
#endif
  };
  const Curve curves[] = {
#ifdef VESKA_BENCH_NETTLE
      {"P-192", NID_X9_62_prime192v1, nettle_get_secp_192r1()},
      {"P-256", NID_X9_62_prime256v1, nettle_get_secp_256r1()},
      {"P-384", NID_secp384r1, nettle_get_secp_384r1()},
      {"secp160r1", NID_secp160r1, nullptr},
#else
      {"P-192", NID_X9_62_prime192v1},
      {"P-256", NID_X9_62_prime256v1},
      {"P-384", NID_secp384r1},
      {"secp160r1", NID_secp160r1},
#endif
  };
  for (const Curve &c : curves) {
    std::string row = std::string("EC point/") + c.name + " k*P/";
    // The lambdas run long after this function has returned, so they capture nid, and curve below,
    // by value.
    int nid = c.nid;
    benchmark::RegisterBenchmark((row + "veska").c_str(),
                                 [=](benchmark::State &s) { MulVeska(s, nid); });
    benchmark::RegisterBenchmark((row + "openssl").c_str(),
                                 [=](benchmark::State &s) { MulOpenSSL(s, nid, true); });
    benchmark::RegisterBenchmark((row + "openssl-explicit").c_str(),
                                 [=](benchmark::State &s) { MulOpenSSL(s, nid, false); });
#ifdef VESKA_BENCH_NETTLE
    const struct ecc_curve *curve = c.nettle;
    if (curve)
      benchmark::RegisterBenchmark((row + "nettle").c_str(),
                                   [=](benchmark::State &s) { MulNettle(s, nid, curve); });
#endif
  }
  return 0;
}
// Initializing this constant runs the registration before main, so the rows exist when the
// benchmarks are listed or filtered. The value itself carries nothing.
const int registeredMul = RegisterMul();

// A square modulo the P-224 prime.
void SqrtVeska(benchmark::State &state) {
  Setup s(NID_secp224r1);
  CMPInt p, a, r;
  CMP_Constructor(&p), CMP_Constructor(&a), CMP_Constructor(&r);
  BnToInt(s.p, &p);
  BIGNUM *sq = BN_new();
  // Squaring k modulo p guarantees that a root exists; about half of the nonzero residues have
  // none and would end in the error branch. Either k or p - k, modulo p, is a valid root.
  BN_mod_sqr(sq, s.k, s.p, s.ctx);
  BnToInt(sq, &a);
  BN_free(sq);
  for (auto _ : state) {
    if (FpSqrt(&a, &p, &r) != 0) state.SkipWithError("FpSqrt");
    benchmark::DoNotOptimize(r.value);
  }
  CMP_Destructor(&p), CMP_Destructor(&a), CMP_Destructor(&r);
}

void SqrtOpenSSL(benchmark::State &state) {
  Setup s(NID_secp224r1);
  BIGNUM *sq = BN_new(), *r = BN_new();
  // Setup derives k the same way on each call, so this is the same square that SqrtVeska takes the
  // root of.
  BN_mod_sqr(sq, s.k, s.p, s.ctx);
  for (auto _ : state) {
    if (BN_mod_sqrt(r, sq, s.p, s.ctx) == nullptr) state.SkipWithError("BN_mod_sqrt");
    benchmark::DoNotOptimize(r);
  }
  BN_free(sq), BN_free(r);
}

BENCHMARK(SqrtVeska)->Name("Field/P-224 square root/veska");
BENCHMARK(SqrtOpenSSL)->Name("Field/P-224 square root/openssl");

}  // namespace
