// Digest throughput on 16 KiB messages: veska's engines beside OpenSSL's
// (MD5, SHA-1) and Nettle's (MD2; Debian's OpenSSL has none).
#include <benchmark/benchmark.h>
#include <nettle/md2.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <vector>

#include "engines/md.h"
#include "engines/md2.h"
#include "engines/md5.h"
#include "engines/sha1.h"

using namespace veska;

namespace {

constexpr std::size_t kLen = 16 * 1024;

const std::vector<unsigned char> &Message() {
  static const std::vector<unsigned char> msg = [] {
    std::vector<unsigned char> m(kLen);
    for (std::size_t i = 0; i < kLen; i++) m[i] = (unsigned char)(i * 131 + 7);
    return m;
  }();
  return msg;
}

void Done(benchmark::State &state) { state.SetBytesProcessed((int64_t)state.iterations() * kLen); }

void MD5_veska(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    A_MD5_CTX ctx;
    A_MD5Init(&ctx);
    A_MD5Update(&ctx, m.data(), kLen);
    A_MD5Final(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

void MD5_openssl(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, m.data(), kLen);
    MD5_Final(d, &ctx);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

template <bool Portable>
void SHA1_veska(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[20];
  for (auto _ : state) {
    A_SHA_CTX ctx;
    A_SHAInitWith(&ctx, Portable ? kPortableOnly : CpuFeaturesOfProcessor());
    A_SHAUpdate(&ctx, m.data(), kLen);
    A_SHAFinal(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

void SHA1_openssl(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[20];
  for (auto _ : state) {
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, m.data(), kLen);
    SHA1_Final(d, &ctx);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

void MD2_veska(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    A_MD2_CTX ctx;
    A_MD2Init(&ctx);
    A_MD2Update(&ctx, m.data(), kLen);
    A_MD2Final(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

void MD2_nettle(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    md2_ctx ctx;
    md2_init(&ctx);
    md2_update(&ctx, kLen, m.data());
    md2_digest(&ctx, 16, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

void MD_veska(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    A_MD_CTX ctx;
    A_MDInit(&ctx);
    A_MDUpdate(&ctx, m.data(), kLen);
    A_MDFinal(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state);
}

}  // namespace

BENCHMARK(MD5_veska)->Name("MD5_16KiB/veska");
BENCHMARK(MD5_openssl)->Name("MD5_16KiB/openssl");
BENCHMARK(SHA1_veska<false>)->Name("SHA1_16KiB/veska");
BENCHMARK(SHA1_openssl)->Name("SHA1_16KiB/openssl");
// The portable compression alone, for machines without SHA instructions.
BENCHMARK(SHA1_veska<true>)->Name("SHA1Portable_16KiB/veska");
BENCHMARK(MD2_veska)->Name("MD2_16KiB/veska");
BENCHMARK(MD2_nettle)->Name("MD2_16KiB/nettle");
BENCHMARK(MD_veska)->Name("MD_16KiB/veska");
