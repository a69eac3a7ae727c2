// Binary-field multiplication, squaring and inversion at the NIST degrees
// 163, 233 and 283: veska's field context against OpenSSL's
// BN_GF2m_mod_mul_arr, BN_GF2m_mod_sqr_arr and BN_GF2m_mod_inv_arr on the
// same operands.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstring>
#include <random>
#include <vector>

#include "ec/f2m.h"

using namespace veska;

namespace {

// Times one field product, square or inverse per loop iteration on fixed pseudo-random operands. A
// Field holds the exponents of a reduction polynomial, the same polynomial as bytes, and two
// operands; Get builds the three fields once and shares them read-only. Veska loads the bytes into
// a prepared context and elements, while OpenSSL takes the exponent list and BIGNUMs, so both work
// on identical values. The degree and the operation come from the registrations at the end.
struct Field {
  std::vector<int> exps;  // descending, ending in 0
  std::vector<unsigned char> modulus, a, b;
  explicit Field(std::vector<int> e) : exps(std::move(e)) {
    BIGNUM *p = BN_new();
    // Each exponent becomes one set bit. For 163, 7, 6, 3, 0 the result has 164 bits, or 21 bytes,
    // starting with 08 and ending with C9.
    for (int x : exps) BN_set_bit(p, x);
    modulus.resize(BN_num_bytes(p));
    BN_bn2bin(p, modulus.data());
    BN_free(p);
    // Seeding with the degree gives the same operands in every run.
    std::mt19937 rng((unsigned)exps[0]);
    int m = exps[0];
    a.resize((m + 7) / 8);
    b.resize((m + 7) / 8);
    for (auto &x : a) x = (unsigned char)rng();
    for (auto &x : b) x = (unsigned char)rng();
    // Masks the leading byte so that operands have degree below m. For m = 163, 163 % 8 = 3 leaves
    // the mask 7; for 233 it is 1. A multiple of 8 would keep the whole byte, mask 255, instead of
    // clearing it.
    unsigned char top = (unsigned char)((1u << (m % 8 ? m % 8 : 8)) - 1);
    a[0] &= top;
    b[0] &= top;
  }
};

const Field &Get(int m) {
  static const Field f163({163, 7, 6, 3, 0}), f233({233, 74, 0}), f283({283, 12, 7, 5, 0});
  // Any degree other than 163 or 233 yields the 283 field, so callers must pass one of the three.
  return m == 163 ? f163 : m == 233 ? f233 : f283;
}

enum Op { kMul, kSqr, kInv };

void Veska(benchmark::State &state, int m, Op op) {
  const Field &f = Get(m);
  BI bi;
  BI_Constructor(&bi);
  int got;
  BI_OSToBI(&bi, FT_F2_POLYNOMIAL, f.modulus.data(), (unsigned)f.modulus.size(), &got);
  F2M_CXT *c;
  // On failure the error makes the timed loop run zero times, so c is not dereferenced.
  if (F2M_PrepareContext(&bi, &c) != 0) state.SkipWithError("context");
  F2M a, b, r;
  F2M_Constructor(&a);
  F2M_Constructor(&b);
  F2M_Constructor(&r);
  F2M_Designate(m, &a);
  F2M_Designate(m, &b);
  F2M_Designate(m, &r);
  F2M_OS2FE(f.a.data(), (unsigned)f.a.size(), &a);
  F2M_OS2FE(f.b.data(), (unsigned)f.b.size(), &b);
  for (auto _ : state) {
    // The operation is chosen inside the timed loop, and OpenSSL below does it the same way, so
    // both carry the branch. Only the product reads b.
    if (op == kInv)
      c->invert(c, &a, &r);
    else if (op == kSqr)
      c->square(c, &a, &r);
    else
      c->multiply(c, &a, &b, &r);
    benchmark::DoNotOptimize(r.words);
  }
  F2M_Destructor(&a);
  F2M_Destructor(&b);
  F2M_Destructor(&r);
  BI_Destructor(&bi);
}

void OpenSSL(benchmark::State &state, int m, Op op) {
  const Field &f = Get(m);
  std::vector<int> arr = f.exps;
  // The _arr functions expect the exponents in descending order with -1 as terminator: 233, 74, 0,
  // -1.
  arr.push_back(-1);
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *a = BN_bin2bn(f.a.data(), (int)f.a.size(), nullptr);
  BIGNUM *b = BN_bin2bn(f.b.data(), (int)f.b.size(), nullptr);
  BIGNUM *r = BN_new();
  for (auto _ : state) {
    if (op == kInv)
      BN_GF2m_mod_inv_arr(r, a, arr.data(), ctx);
    else if (op == kSqr)
      BN_GF2m_mod_sqr_arr(r, a, arr.data(), ctx);
    else
      BN_GF2m_mod_mul_arr(r, a, b, arr.data(), ctx);
    benchmark::DoNotOptimize(r);
  }
  BN_free(a);
  BN_free(b);
  BN_free(r);
  BN_CTX_free(ctx);
}

}  // namespace

// The trailing arguments reach the function as m and op. Name replaces the default row name, so
// the degree in it must be kept in step with m by hand.
BENCHMARK_CAPTURE(Veska, F2mMul163, 163, kMul)->Name("Field/F(2^163) product/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mMul163, 163, kMul)->Name("Field/F(2^163) product/openssl");
BENCHMARK_CAPTURE(Veska, F2mMul233, 233, kMul)->Name("Field/F(2^233) product/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mMul233, 233, kMul)->Name("Field/F(2^233) product/openssl");
BENCHMARK_CAPTURE(Veska, F2mMul283, 283, kMul)->Name("Field/F(2^283) product/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mMul283, 283, kMul)->Name("Field/F(2^283) product/openssl");
BENCHMARK_CAPTURE(Veska, F2mSqr163, 163, kSqr)->Name("Field/F(2^163) square/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mSqr163, 163, kSqr)->Name("Field/F(2^163) square/openssl");
BENCHMARK_CAPTURE(Veska, F2mSqr233, 233, kSqr)->Name("Field/F(2^233) square/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mSqr233, 233, kSqr)->Name("Field/F(2^233) square/openssl");
BENCHMARK_CAPTURE(Veska, F2mSqr283, 283, kSqr)->Name("Field/F(2^283) square/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mSqr283, 283, kSqr)->Name("Field/F(2^283) square/openssl");
BENCHMARK_CAPTURE(Veska, F2mInv163, 163, kInv)->Name("Field/F(2^163) inverse/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mInv163, 163, kInv)->Name("Field/F(2^163) inverse/openssl");
BENCHMARK_CAPTURE(Veska, F2mInv233, 233, kInv)->Name("Field/F(2^233) inverse/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mInv233, 233, kInv)->Name("Field/F(2^233) inverse/openssl");
BENCHMARK_CAPTURE(Veska, F2mInv283, 283, kInv)->Name("Field/F(2^283) inverse/veska");
BENCHMARK_CAPTURE(OpenSSL, F2mInv283, 283, kInv)->Name("Field/F(2^283) inverse/openssl");
