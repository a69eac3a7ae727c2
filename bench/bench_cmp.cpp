// Modular exponentiation with odd 1024- and 2048-bit moduli and full-length
// exponents: veska against OpenSSL's BN_mod_exp_mont and GMP's mpz_powm.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/bn.h>

#include <vector>

#include "cmp/cmp.h"

using namespace veska;

namespace {

// The same operands for every peer: modulus with top bit set and odd, base
// below it, exponent of the modulus length with its top bit set.
struct Operands {
  // Big-endian octets, bits / 8 long; each peer converts them to its own number type before
  // timing.
  std::vector<unsigned char> n, b, e;
  // Seeding with the bit length makes the operands repeat: each peer, and each run, gets the same
  // numbers for a given size. The draws come from one stream, so changing the order of the take
  // calls changes the values.
  explicit Operands(int bits) {
    gmp_randstate_t st;
    gmp_randinit_default(st);
    gmp_randseed_ui(st, (unsigned long)bits);
    mpz_t z;
    mpz_init(z);
    auto take = [&](std::vector<unsigned char> &out, bool odd) {
      mpz_urandomb(z, st, (unsigned long)bits);
      // mpz_export drops leading zero bytes and writes from the start of out. With the top bit set
      // the value fills all bits / 8 bytes (128 for 1024), so nothing is shifted.
      mpz_setbit(z, (unsigned long)bits - 1);
      // Montgomery multiplication works only for an odd modulus.
      if (odd) mpz_setbit(z, 0);
      out.assign((size_t)bits / 8, 0);
      size_t count = 0;
      mpz_export(out.data(), &count, 1, 1, 1, 0, z);
    };
    take(n, true);
    take(e, false);
    take(b, false);
    // take set the top bit of both: n[0] is at least 0x80 and b[0] is now at most 0x7f, so b < n
    // whatever the other bytes are.
    b[0] &= 0x7f;  // below the modulus
    mpz_clear(z);
    gmp_randclear(st);
  }
};

void Veska(benchmark::State &state, int bits) {
  Operands op(bits);
  CMPInt n, b, e, r;
  CMP_Constructor(&n);
  CMP_Constructor(&b);
  CMP_Constructor(&e);
  CMP_Constructor(&r);
  // Conversion stays outside the loop, so the timing covers the exponentiation alone.
  CMP_OctetStringToCMPInt(op.n.data(), (unsigned int)op.n.size(), &n);
  CMP_OctetStringToCMPInt(op.b.data(), (unsigned int)op.b.size(), &b);
  CMP_OctetStringToCMPInt(op.e.data(), (unsigned int)op.e.size(), &e);
  for (auto _ : state) {
    if (CMP_ModExp(&b, &e, &n, &r, nullptr) != 0) state.SkipWithError("CMP_ModExp failed");
    benchmark::DoNotOptimize(r.value);
  }
  CMP_Destructor(&n);
  CMP_Destructor(&b);
  CMP_Destructor(&e);
  CMP_Destructor(&r);
}

void OpenSSL(benchmark::State &state, int bits) {
  Operands op(bits);
  BIGNUM *n = BN_bin2bn(op.n.data(), (int)op.n.size(), nullptr);
  BIGNUM *b = BN_bin2bn(op.b.data(), (int)op.b.size(), nullptr);
  BIGNUM *e = BN_bin2bn(op.e.data(), (int)op.e.size(), nullptr);
  BIGNUM *r = BN_new();
  BN_CTX *ctx = BN_CTX_new();
  BN_MONT_CTX *mont = BN_MONT_CTX_new();
  // Derives the Montgomery constants of n once. BN_mod_exp_mont would build them on each call if
  // mont were null.
  BN_MONT_CTX_set(mont, n, ctx);
  for (auto _ : state) {
    if (!BN_mod_exp_mont(r, b, e, n, ctx, mont)) state.SkipWithError("BN_mod_exp_mont failed");
    benchmark::DoNotOptimize(r);
  }
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
  BN_free(n);
  BN_free(b);
  BN_free(e);
  BN_free(r);
}

void Gmp(benchmark::State &state, int bits) {
  Operands op(bits);
  mpz_t n, b, e, r;
  mpz_inits(n, b, e, r, nullptr);
  // Most significant byte first, one byte a word, no unused bits: the layout mpz_export produced
  // in Operands.
  mpz_import(n, op.n.size(), 1, 1, 1, 0, op.n.data());
  mpz_import(b, op.b.size(), 1, 1, 1, 0, op.b.data());
  mpz_import(e, op.e.size(), 1, 1, 1, 0, op.e.data());
  for (auto _ : state) {
    mpz_powm(r, b, e, n);
    benchmark::DoNotOptimize(r);
  }
  mpz_clears(n, b, e, r, nullptr);
}

// The first 1024 is only a label for the case, the second is the bits argument; Name replaces the
// generated name.
BENCHMARK_CAPTURE(Veska, 1024, 1024)
    ->Name("Integer/Modular power 1024 bits/veska")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSL, 1024, 1024)
    ->Name("Integer/Modular power 1024 bits/openssl")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Gmp, 1024, 1024)
    ->Name("Integer/Modular power 1024 bits/gmp")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Veska, 2048, 2048)
    ->Name("Integer/Modular power 2048 bits/veska")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSL, 2048, 2048)
    ->Name("Integer/Modular power 2048 bits/openssl")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Gmp, 2048, 2048)
    ->Name("Integer/Modular power 2048 bits/gmp")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
