// RSA with 1024- and 2048-bit OpenSSL keys, one modulus-length block without
// padding: the CRT private operation (without and with blinding) and the
// public operation (e = 65537), veska's engines against OpenSSL's
// RSA_private_decrypt / RSA_public_encrypt with RSA_NO_PADDING; and 2048-bit
// key generation against RSA_generate_key_ex.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <vector>

#include "engines/rsa.h"
#include "engines/status.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

struct Key {
  RSA *rsa = RSA_new();
  Bytes parts[8];
  ITEM items[8];
  Bytes block;
  explicit Key(int bits) {
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, 65537);
    RSA_generate_key_ex(rsa, bits, f4, nullptr);
    BN_free(f4);
    const BIGNUM *b[8];
    RSA_get0_key(rsa, &b[0], &b[1], &b[2]);
    RSA_get0_factors(rsa, &b[3], &b[4]);
    RSA_get0_crt_params(rsa, &b[5], &b[6], &b[7]);
    for (int i = 0; i < 8; ++i) {
      parts[i].resize(BN_num_bytes(b[i]));
      BN_bn2bin(b[i], parts[i].data());
      items[i] = {parts[i].data(), (unsigned)parts[i].size()};
    }
    block.resize(parts[0].size());
    for (size_t i = 0; i < block.size(); ++i) block[i] = (unsigned char)(i * 37 + 11);
    block[0] = parts[0][0] - 1;  // below n
  }
};

Key &TheKey(int bits = 2048) {
  static Key key2048(2048), key1024(1024);
  return bits == 1024 ? key1024 : key2048;
}

void VeskaPrivate(benchmark::State &state, unsigned blinding, int bits = 2048) {
  Key &key = TheKey(bits);
  A_RSA_CRT_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (ALG_RSA_CRTInit(&ctx, key.items, blinding) != 0) state.SkipWithError("init failed");
  Bytes out(key.block.size());
  unsigned len;
  for (auto _ : state) {
    if (ALG_RSA_CRTUpdate(&ctx, out.data(), &len, (unsigned)out.size(), key.block.data(),
                          (unsigned)key.block.size(), nullptr) != 0)
      state.SkipWithError("update failed");
    benchmark::DoNotOptimize(out.data());
  }
  ALG_RSA_CRTContextDestroy(&ctx);
}

void OpenSSLPrivate(benchmark::State &state, bool blinding, int bits = 2048) {
  Key &key = TheKey(bits);
  if (blinding)
    RSA_blinding_on(key.rsa, nullptr);
  else
    RSA_blinding_off(key.rsa);
  Bytes out(key.block.size());
  for (auto _ : state) {
    if (RSA_private_decrypt((int)key.block.size(), key.block.data(), out.data(), key.rsa,
                            RSA_NO_PADDING) < 0)
      state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void VeskaPublic(benchmark::State &state) {
  Key &key = TheKey();
  A_RSA_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (ALG_RSAInit(&ctx, key.items) != 0) state.SkipWithError("init failed");
  Bytes out(key.block.size());
  unsigned len;
  for (auto _ : state) {
    if (ALG_RSAUpdate(&ctx, out.data(), &len, (unsigned)out.size(), key.block.data(),
                      (unsigned)key.block.size(), nullptr) != 0)
      state.SkipWithError("update failed");
    benchmark::DoNotOptimize(out.data());
  }
  ALG_RSAContextDestroy(&ctx);
}

void OpenSSLPublic(benchmark::State &state) {
  Key &key = TheKey();
  Bytes out(key.block.size());
  for (auto _ : state) {
    if (RSA_public_encrypt((int)key.block.size(), key.block.data(), out.data(), key.rsa,
                           RSA_NO_PADDING) < 0)
      state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
}

// Key generation draws a fresh random block each time from one seeded
// sequence, so every run times the same keys.
void VeskaKeyGen(benchmark::State &state) {
  unsigned char e[3] = {0x01, 0x00, 0x01};
  RSAKeyGenParams params = {2048, {e, 3}};
  Bytes random(ALG_RSAKeyGenRandomLen(2048));
  std::uint64_t seed = 0x9e3779b97f4a7c15u;
  for (auto _ : state) {
    int status;
    do {
      for (auto &b : random) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        b = (unsigned char)(seed >> 56);
      }
      A_RSA_KEYGEN_CTX ctx;
      if (ALG_RSAKeyGenInit(&ctx, 0, &params) != 0) state.SkipWithError("init failed");
      RSAPrivateKeyInfo *result = nullptr;
      status = ALG_RSAKeyGen(&ctx, &result, random.data(), nullptr);
      ALG_RSAKeyGenContextDestroy(&ctx);
    } while (status == ALG_ERR_RETRY);
    if (status != 0) state.SkipWithError("key generation failed");
  }
}

void OpenSSLKeyGen(benchmark::State &state) {
  BIGNUM *f4 = BN_new();
  BN_set_word(f4, 65537);
  for (auto _ : state) {
    RSA *rsa = RSA_new();
    if (RSA_generate_key_ex(rsa, 2048, f4, nullptr) != 1) state.SkipWithError("generation failed");
    RSA_free(rsa);
  }
  BN_free(f4);
}

}  // namespace

BENCHMARK_CAPTURE(VeskaPrivate, plain, 0u)
    ->Name("RSA_2048_Private/veska")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSLPrivate, plain, false)
    ->Name("RSA_2048_Private/openssl")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VeskaPrivate, blinded, 1u)
    ->Name("RSA_2048_PrivateBlinded/veska")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSLPrivate, blinded, true)
    ->Name("RSA_2048_PrivateBlinded/openssl")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(VeskaPublic)->Name("RSA_2048_Public/veska")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSLPublic)->Name("RSA_2048_Public/openssl")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VeskaPrivate, plain1024, 0u, 1024)
    ->Name("RSA_1024_Private/veska")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSLPrivate, plain1024, false, 1024)
    ->Name("RSA_1024_Private/openssl")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(VeskaKeyGen)->Name("RSA_2048_KeyGen/veska")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSLKeyGen)->Name("RSA_2048_KeyGen/openssl")->Unit(benchmark::kMillisecond);
