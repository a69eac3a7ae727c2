// DSA-1024 signing and verification and Diffie-Hellman phase 2 over the same
// 1024-bit prime, veska's engines beside OpenSSL's DSA_do_sign,
// DSA_do_verify and DH_compute_key and Nettle's dsa_sign and dsa_verify.
// Parameters come from OpenSSL once; the veska signature and the DH private
// value are handed to the peers so every side works on the same numbers.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/dsa.h>
#ifdef VESKA_BENCH_NETTLE
#include <nettle/dsa.h>
#include <nettle/knuth-lfib.h>
#endif

#include <vector>

#include "engines/dh.h"
#include "engines/dsa.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// Gives the shortest big-endian form: a value with a zero top byte comes out one byte shorter than
// the modulus, and zero comes out empty.
Bytes FromBN(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}
// Returns a new BIGNUM that the caller must free or hand to an OpenSSL set0 call.
BIGNUM *ToBN(const Bytes &b) { return BN_bin2bn(b.data(), (int)b.size(), nullptr); }
// A view, not a copy: b must outlive the ITEM and must not be resized while it is in use.
ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

// One DSA key with 1024-bit p; x and y from veska's key generation.
struct Fixture {
  DSA *dsa = DSA_new();
  Bytes p, q, g, x, y;
  Bytes hash = Bytes(20, 0x5a);
  Fixture() {
    // For 1024 bits OpenSSL picks a 160-bit q, which is why hashes and seeds here have 20 bytes
    // and signatures 40. No seed is given, so each run of the program gets new parameters.
    DSA_generate_parameters_ex(dsa, 1024, nullptr, 0, nullptr, nullptr, nullptr);
    const BIGNUM *P, *Q, *G;
    // The three pointers still belong to dsa; FromBN copies the values out.
    DSA_get0_pqg(dsa, &P, &Q, &G);
    p = FromBN(P);
    q = FromBN(Q);
    g = FromBN(G);
    ALG_DSAKeyGenContext ctx;
    // modOps is filled in before Init, as for each context in these benchmarks.
    A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    DSAParams params = {Item(p), Item(q), Item(g)};
    DSAKeyInfo *pub = nullptr, *priv = nullptr;
    Bytes xkey(20, 0x3c);
    // Should either step fail, x and y stay empty.
    if (ALG_DSAKeyGenInit(&ctx, &params) == 0 &&
        ALG_DSAKeyGen(&ctx, &pub, &priv, xkey.data(), nullptr) == 0) {
      // Copied before the context is destroyed, so that the fixture's key does not depend on it.
      x.assign(priv->value.data, priv->value.data + priv->value.len);
      y.assign(pub->value.data, pub->value.data + pub->value.len);
    }
    ALG_DSAKeyGenContextDestroy(&ctx);
    // Public value first, then private. dsa takes over both BIGNUMs, so they are not freed here.
    DSA_set0_key(dsa, ToBN(y), ToBN(x));
  }
};

// Generating the parameters is slow, so it happens once, on the first call. The benchmarks call
// this before their loops to keep it out of the timing.
Fixture &TheFixture() {
  static Fixture f;
  return f;
}

// The 20-byte k seed changes every signature, as it would in use.
void DSA_Sign_veska(benchmark::State &state) {
  Fixture &f = TheFixture();
  ALG_DSASignContext ctx;
  A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The first field is the key value: x for signing here, y in the verify benchmark; p, q and g
  // follow in both.
  DSAKeyInfo key = {Item(f.x), Item(f.p), Item(f.q), Item(f.g)};
  if (ALG_DSASignInit(&ctx, &key) != 0) state.SkipWithError("init failed");
  unsigned char kkey[20] = {0x11, 0x22, 0x33};
  unsigned char sig[40];
  for (auto _ : state) {
    // Only the last byte moves, and it wraps from 255 to 0, so the seeds repeat after 256
    // iterations.
    ++kkey[19];
    // Presign prepares the per-signature values from the seed and Sign applies them to the hash,
    // so the order is fixed. Both are timed because DSA_do_sign does both parts in one call.
    if (ALG_DSAPresign(&ctx, kkey, nullptr) != 0 || ALG_DSASign(&ctx, sig, f.hash.data()) != 0)
      state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(sig);
  }
  ALG_DSASignContextDestroy(&ctx);
}

void DSA_Sign_openssl(benchmark::State &state) {
  Fixture &f = TheFixture();
  for (auto _ : state) {
    // Allocates the result, so each iteration includes an allocation and the matching free.
    DSA_SIG *sig = DSA_do_sign(f.hash.data(), 20, f.dsa);
    if (sig == nullptr) state.SkipWithError("sign failed");
    DSA_SIG_free(sig);
  }
}

// One signature over the fixture's hash, made once and checked by each verify benchmark: r in
// bytes 0-19, s in bytes 20-39. A failed step leaves it empty.
Bytes &Signature() {
  static Bytes sig = [] {
    Fixture &f = TheFixture();
    ALG_DSASignContext ctx;
    A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    DSAKeyInfo key = {Item(f.x), Item(f.p), Item(f.q), Item(f.g)};
    unsigned char kkey[20] = {0x77};
    Bytes s(40);
    if (ALG_DSASignInit(&ctx, &key) != 0 || ALG_DSAPresign(&ctx, kkey, nullptr) != 0 ||
        ALG_DSASign(&ctx, s.data(), f.hash.data()) != 0)
      s.clear();
    ALG_DSASignContextDestroy(&ctx);
    return s;
  }();
  return sig;
}

void DSA_Verify_veska(benchmark::State &state) {
  Fixture &f = TheFixture();
  Bytes &sig = Signature();
  ALG_DSAVerifyContext ctx;
  A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  DSAKeyInfo key = {Item(f.y), Item(f.p), Item(f.q), Item(f.g)};
  // The empty test comes first, so a failed signature skips the run without setting up the
  // context.
  if (sig.empty() || ALG_DSAVerifyInit(&ctx, &key) != 0) state.SkipWithError("init failed");
  int valid = 0;
  for (auto _ : state) {
    // Two separate results: the status says whether the call ran, valid whether the signature
    // matched. Both have to be right for the timing to mean a full verification.
    if (ALG_DSAVerify(&ctx, &valid, f.hash.data(), sig.data(), nullptr) != 0 || valid != 1)
      state.SkipWithError("verify failed");
  }
  ALG_DSAVerifyContextDestroy(&ctx);
}

void DSA_Verify_openssl(benchmark::State &state) {
  Fixture &f = TheFixture();
  Bytes &s = Signature();
  DSA_SIG *sig = DSA_SIG_new();
  // sig takes over the two BIGNUMs, and DSA_SIG_free releases them with it.
  DSA_SIG_set0(sig, BN_bin2bn(s.data(), 20, nullptr), BN_bin2bn(s.data() + 20, 20, nullptr));
  for (auto _ : state) {
    // The call returns 1 for a good signature, 0 for a bad one and -1 for an error, so the test
    // has to be against 1.
    if (DSA_do_verify(f.hash.data(), 20, sig, f.dsa) != 1) state.SkipWithError("verify failed");
  }
  DSA_SIG_free(sig);
}

#ifdef VESKA_BENCH_NETTLE
// The fixture's key in Nettle's types.
struct NettleDSA {
  dsa_params params;
  mpz_t x, y;
  NettleDSA() {
    Fixture &f = TheFixture();
    dsa_params_init(&params);
    mpz_inits(x, y, nullptr);
    // Reads big-endian bytes, one a word, the form FromBN wrote. The length comes from the vector,
    // so a shortened value is read correctly.
    mpz_import(params.p, f.p.size(), 1, 1, 1, 0, f.p.data());
    mpz_import(params.q, f.q.size(), 1, 1, 1, 0, f.q.data());
    mpz_import(params.g, f.g.size(), 1, 1, 1, 0, f.g.data());
    mpz_import(x, f.x.size(), 1, 1, 1, 0, f.x.data());
    mpz_import(y, f.y.size(), 1, 1, 1, 0, f.y.data());
  }
  ~NettleDSA() {
    dsa_params_clear(&params);
    mpz_clears(x, y, nullptr);
  }
};

void DSA_Sign_nettle(benchmark::State &state) {
  Fixture &f = TheFixture();
  NettleDSA n;
  knuth_lfib_ctx rnd;
  // A fast, repeatable generator started from a fixed number: it adds little to the signing time
  // and yields the same series in each run.
  knuth_lfib_init(&rnd, 11);
  dsa_signature sig;
  dsa_signature_init(&sig);
  for (auto _ : state)
    if (!dsa_sign(&n.params, n.x, &rnd, (nettle_random_func *)knuth_lfib_random, f.hash.size(),
                  f.hash.data(), &sig))
      state.SkipWithError("sign failed");
  dsa_signature_clear(&sig);
}

void DSA_Verify_nettle(benchmark::State &state) {
  Fixture &f = TheFixture();
  Bytes &s = Signature();
  NettleDSA n;
  dsa_signature sig;
  dsa_signature_init(&sig);
  // Splits the veska signature into its halves, r first.
  mpz_import(sig.r, 20, 1, 1, 1, 0, s.data());
  mpz_import(sig.s, 20, 1, 1, 1, 0, s.data() + 20);
  for (auto _ : state)
    if (!dsa_verify(&n.params, n.y, f.hash.size(), f.hash.data(), &sig))
      state.SkipWithError("verify failed");
  dsa_signature_clear(&sig);
}
#endif

// DH phase 2 with a 1024-bit private value over the DSA prime and base.
struct DHFixture {
  Bytes x, peer;
  DHFixture() {
    Fixture &f = TheFixture();
    x.assign(128, 0);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (unsigned char)(i * 29 + 3);
    // p has exactly 1024 bits, so p[0] is at least 0x80 and half of it is smaller than p[0]: 0xc3
    // gives 0x61. A smaller first byte makes x < p at equal length.
    x[0] = (unsigned char)(f.p[0] >> 1);  // below p
    // y is a power of g modulo p, so it can stand as the other side's public value without another
    // exponentiation.
    peer = f.y;
  }
};

DHFixture &TheDH() {
  static DHFixture d;
  return d;
}

void DH_Phase2_veska(benchmark::State &state) {
  Fixture &f = TheFixture();
  DHFixture &d = TheDH();
  ALG_DHKeyAgreeContext ctx;
  A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The last field is the length of the private value in bits, matching the 128 bytes of d.x.
  DHKeyAgreeParams params = {Item(f.p), Item(f.g), 1024};
  Bytes out(f.p.size());
  unsigned int len = 0;
  // Phase 1 gives the context its private value, taken from d.x, so it has to come before phase 2.
  // It runs once, outside the timing.
  if (ALG_DHKeyAgreeInit(&ctx, &params) != 0 ||
      ALG_DHKeyAgreePhase1(&ctx, out.data(), &len, (unsigned)out.size(), d.x.data(), nullptr) != 0)
    state.SkipWithError("phase 1 failed");
  for (auto _ : state) {
    // Each iteration raises the same peer value to the private value kept from phase 1.
    if (ALG_DHKeyAgreePhase2(&ctx, out.data(), &len, (unsigned)out.size(), d.peer.data(),
                             (unsigned)d.peer.size(), nullptr) != 0)
      state.SkipWithError("phase 2 failed");
    benchmark::DoNotOptimize(out.data());
  }
  ALG_DHKeyAgreeContextDestroy(&ctx);
}

void DH_Phase2_openssl(benchmark::State &state) {
  Fixture &f = TheFixture();
  DHFixture &d = TheDH();
  DH *dh = DH_new();
  // dh takes over the BIGNUMs given here and in the next call; q may be left out. peer is only
  // lent to DH_compute_key, so it is freed separately.
  DH_set0_pqg(dh, ToBN(f.p), nullptr, ToBN(f.g));
  // The private value is enough to compute the shared one, so the public key stays null.
  DH_set0_key(dh, nullptr, ToBN(d.x));
  BIGNUM *peer = ToBN(d.peer);
  Bytes out(f.p.size());
  for (auto _ : state) {
    if (DH_compute_key(out.data(), peer, dh) <= 0) state.SkipWithError("compute failed");
    benchmark::DoNotOptimize(out.data());
  }
  BN_free(peer);
  DH_free(dh);
}

}  // namespace

// Here the macros register the functions during static initialisation. The last part of the name
// is the implementation; what precedes it must be spelled alike for the peers to share a row.
BENCHMARK(DSA_Sign_veska)->Name("DSA and DH/DSA-1024 sign/veska")->Unit(benchmark::kMicrosecond);
BENCHMARK(DSA_Sign_openssl)
    ->Name("DSA and DH/DSA-1024 sign/openssl")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DSA_Verify_veska)
    ->Name("DSA and DH/DSA-1024 verify/veska")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DSA_Verify_openssl)
    ->Name("DSA and DH/DSA-1024 verify/openssl")
    ->Unit(benchmark::kMicrosecond);
#ifdef VESKA_BENCH_NETTLE
BENCHMARK(DSA_Sign_nettle)->Name("DSA and DH/DSA-1024 sign/nettle")->Unit(benchmark::kMicrosecond);
BENCHMARK(DSA_Verify_nettle)
    ->Name("DSA and DH/DSA-1024 verify/nettle")
    ->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(DH_Phase2_veska)->Name("DSA and DH/DH-1024 phase 2/veska")->Unit(benchmark::kMicrosecond);
BENCHMARK(DH_Phase2_openssl)
    ->Name("DSA and DH/DH-1024 phase 2/openssl")
    ->Unit(benchmark::kMicrosecond);
