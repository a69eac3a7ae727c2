// RSA with a 2048-bit OpenSSL key, one modulus-length block without
// padding: the CRT private operation (without and with blinding) and the
// public operation (e = 65537), veska's engines against OpenSSL's
// RSA_private_decrypt / RSA_public_encrypt with RSA_NO_PADDING.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <vector>

#include "engines/rsa.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Key {
  RSA *rsa = RSA_new();
  Bytes parts[8];
  ITEM items[8];
  Bytes block;
  Key() {
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, 65537);
    RSA_generate_key_ex(rsa, 2048, f4, nullptr);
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

Key &TheKey() {
  static Key key;
  return key;
}

void VeskaPrivate(benchmark::State &state, unsigned blinding) {
  Key &key = TheKey();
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

void OpenSSLPrivate(benchmark::State &state, bool blinding) {
  Key &key = TheKey();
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

}  // namespace

BENCHMARK_CAPTURE(VeskaPrivate, plain, 0u)->Name("RSA_2048_Private/veska")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSLPrivate, plain, false)->Name("RSA_2048_Private/openssl")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VeskaPrivate, blinded, 1u)->Name("RSA_2048_PrivateBlinded/veska")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenSSLPrivate, blinded, true)->Name("RSA_2048_PrivateBlinded/openssl")->Unit(benchmark::kMicrosecond);
BENCHMARK(VeskaPublic)->Name("RSA_2048_Public/veska")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSLPublic)->Name("RSA_2048_Public/openssl")->Unit(benchmark::kMicrosecond);
