// Random generators: 4 KiB of output per iteration from the digest-counter
// generators and the SHA-1 generator, engine and public calls (no peers:
// none of the oracle libraries has these generators), and the G function
// beside one OpenSSL SHA-1 compression.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstring>

#include "engines/fips186_g.h"
#include "engines/md2_random.h"
#include "engines/md5_random.h"
#include "engines/sha_random.h"
#include "veska.h"

using namespace veska;

namespace {

constexpr unsigned kLen = 4096;
const unsigned char kSeed[] = "benchmark seed";

void Done(benchmark::State &state) { state.SetBytesProcessed((int64_t)state.iterations() * kLen); }

template <typename Context, void (*Init)(Context *),
          void (*Update)(Context *, const unsigned char *, unsigned),
          void (*Generate)(Context *, unsigned char *, unsigned)>
void Counter_veska(benchmark::State &state) {
  Context c;
  Init(&c);
  Update(&c, kSeed, sizeof kSeed);
  static unsigned char out[kLen];
  for (auto _ : state) {
    Generate(&c, out, kLen);
    benchmark::DoNotOptimize(out);
  }
  Done(state);
}

void SHARandom_veska(benchmark::State &state) {
  SHARandomContext c;
  A_SHARandomInit(&c, nullptr);
  A_SHARandomUpdate(&c, kSeed, sizeof kSeed);
  static unsigned char out[kLen];
  for (auto _ : state) {
    A_SHARandomGenerateBytes(&c, out, kLen);
    benchmark::DoNotOptimize(out);
  }
  A_SHARandomContextDestroy(&c);
  Done(state);
}

const unsigned char kT[20] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA,
                              0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0xC3, 0xD2, 0xE1, 0xF0};

// G as the generator runs it: the compression chosen once, at Init.
void GFunction_veska(benchmark::State &state) {
  const A_SHA_GCOMPRESS g = A_SHAGCompressFor(CpuFeaturesOfProcessor());
  unsigned char c[20] = {1}, w[20];
  for (auto _ : state) {
    g(kT, c, 20, w);
    benchmark::DoNotOptimize(w);
  }
}

// G as a one-off call: the compression chosen and the SHA-1 context set up
// again on every call.
void GFunctionOneOff_veska(benchmark::State &state) {
  A_SHA_CTX ctx;
  unsigned char c[20] = {1}, w[20];
  for (auto _ : state) {
    Alg_GFunction(&ctx, kT, c, 20, w);
    benchmark::DoNotOptimize(w);
  }
}

// The SHA-1 generator through the public calls (handler and method on top
// of the engine row above).
void SHARandomPublic_veska(benchmark::State &state) {
  static const AlgorithmMethod *const chooser[] = {&AM_SHA_RANDOM, nullptr};
  VK_ALGORITHM_OBJ alg = nullptr;
  if (VK_CreateAlgorithmObject(&alg) != 0 ||
      VK_SetAlgorithmInfo(alg, AI_SHA1Random, nullptr) != 0 ||
      VK_RandomInit(alg, chooser, nullptr) != 0 ||
      VK_RandomUpdate(alg, kSeed, sizeof kSeed, nullptr) != 0) {
    state.SkipWithError("SHA-1 generator set-up failed");
    VK_DestroyAlgorithmObject(&alg);
    return;
  }
  static unsigned char out[kLen];
  for (auto _ : state) {
    VK_GenerateRandomBytes(alg, out, kLen, nullptr);
    benchmark::DoNotOptimize(out);
  }
  VK_DestroyAlgorithmObject(&alg);
  Done(state);
}

void GFunction_openssl(benchmark::State &state) {
  unsigned char block[64] = {1};
  for (auto _ : state) {
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    SHA1_Transform(&ctx, block);
    benchmark::DoNotOptimize(ctx.h0);
  }
}

}  // namespace

BENCHMARK(
    Counter_veska<MD5RandomContext, A_MD5RandomInit, A_MD5RandomUpdate, A_MD5RandomGenerateBytes>)
    ->Name("Random/MD5 generator 4 KiB/veska");
BENCHMARK(
    Counter_veska<MD2RandomContext, A_MD2RandomInit, A_MD2RandomUpdate, A_MD2RandomGenerateBytes>)
    ->Name("Random/MD2 generator 4 KiB/veska");
BENCHMARK(SHARandom_veska)->Name("Random/SHA-1 generator 4 KiB/veska");
BENCHMARK(SHARandomPublic_veska)->Name("Random/SHA-1 generator 4 KiB, public calls/veska");
BENCHMARK(GFunction_veska)->Name("G function/G, compression chosen at Init/veska");
BENCHMARK(GFunction_openssl)->Name("G function/G, compression chosen at Init/openssl");
BENCHMARK(GFunctionOneOff_veska)->Name("G function/G, one-off/veska");
BENCHMARK(GFunction_openssl)->Name("G function/G, one-off/openssl");
