// Symmetric-cipher throughput on 16 KiB messages (and 64- and 128-byte RC4
// calls, where the per-call cost shows): veska's engines, and the public calls for
// RC2, RC4 and RC5, beside OpenSSL's low-level routines (RC5 has no peer).
// Keys are set up once; each iteration encrypts one message from the IV.
#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <openssl/rc2.h>
#include <openssl/rc4.h>

#include <vector>

#include "engines/des_cbc.h"
#include "engines/rc2.h"
#include "engines/rc4.h"
#include "engines/rc5.h"
#include "veska.h"

using namespace veska;

namespace {

constexpr std::size_t kLen = 16 * 1024;

std::vector<unsigned char> &Buffer() {
  static std::vector<unsigned char> buf = [] {
    std::vector<unsigned char> m(kLen);
    for (std::size_t i = 0; i < kLen; i++) m[i] = (unsigned char)(i * 131 + 7);
    return m;
  }();
  return buf;
}

unsigned char kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                          0x76, 0x54, 0x32, 0x10, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
unsigned char kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};

void Done(benchmark::State &state) { state.SetBytesProcessed((int64_t)state.iterations() * kLen); }

std::vector<unsigned char> &Out() {
  static std::vector<unsigned char> out(kLen);
  return out;
}

void DES_CBC_16KiB_veska(benchmark::State &state) {
  DES_CBC_CTX ctx;
  A_DES_CBCEncryptInit(&ctx, kKey, kIv, 0);
  unsigned int n;
  for (auto _ : state) {
    A_DES_CBCEncryptUpdate(&ctx, Out().data(), &n, kLen, Buffer().data(), kLen);
    A_DES_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DES_CBC_16KiB_openssl(benchmark::State &state) {
  DES_key_schedule ks;
  DES_set_key_unchecked((const_DES_cblock *)kKey, &ks);
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    DES_ncbc_encrypt(Buffer().data(), Out().data(), kLen, &ks, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DES_EDE3_CBC_16KiB_veska(benchmark::State &state) {
  DES_EDE3_CBC_CTX ctx;
  A_DES_EDE3_CBCEncryptInit(&ctx, kKey, kIv, 0);
  unsigned int n;
  for (auto _ : state) {
    A_DES_EDE3_CBCEncryptUpdate(&ctx, Out().data(), &n, kLen, Buffer().data(), kLen);
    A_DES_EDE3_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DES_EDE3_CBC_16KiB_openssl(benchmark::State &state) {
  DES_key_schedule k1, k2, k3;
  DES_set_key_unchecked((const_DES_cblock *)kKey, &k1);
  DES_set_key_unchecked((const_DES_cblock *)(kKey + 8), &k2);
  DES_set_key_unchecked((const_DES_cblock *)(kKey + 16), &k3);
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    DES_ede3_cbc_encrypt(Buffer().data(), Out().data(), kLen, &k1, &k2, &k3, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DESX_CBC_16KiB_veska(benchmark::State &state) {
  DESX_CBC_CTX ctx;
  A_DESX_CBCEncryptInit(&ctx, kKey, kIv, 0);
  unsigned int n;
  for (auto _ : state) {
    A_DESX_CBCEncryptUpdate(&ctx, Out().data(), &n, kLen, Buffer().data(), kLen);
    A_DESX_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

// OpenSSL's DESX-CBC takes the same key layout: K, input whitening, output
// whitening.
void DESX_CBC_16KiB_openssl(benchmark::State &state) {
  DES_key_schedule ks;
  DES_set_key_unchecked((const_DES_cblock *)kKey, &ks);
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    DES_xcbc_encrypt(Buffer().data(), Out().data(), kLen, &ks, &iv, (const_DES_cblock *)(kKey + 8),
                     (const_DES_cblock *)(kKey + 16), DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void RC2_CBC_16KiB_veska(benchmark::State &state) {
  RC2_CBC_CTX ctx;
  ITEM key{kKey, 16};
  RC2CBCParams params{128, kIv};
  A_RC2_CBCEncryptInit(&ctx, &key, &params, 0);
  unsigned int n;
  for (auto _ : state) {
    A_RC2_CBCEncryptUpdate(&ctx, Out().data(), &n, kLen, Buffer().data(), kLen);
    A_RC2_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void RC2_CBC_16KiB_openssl(benchmark::State &state) {
  RC2_KEY key;
  RC2_set_key(&key, 16, kKey, 128);
  for (auto _ : state) {
    unsigned char iv[8];
    std::copy(kIv, kIv + 8, iv);
    RC2_cbc_encrypt(Buffer().data(), Out().data(), kLen, &key, iv, RC2_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void RC4_16KiB_veska(benchmark::State &state) {
  A_RC4_CTX ctx;
  ITEM key{kKey, 16};
  A_RC4Init(&ctx, &key);
  unsigned int n;
  for (auto _ : state) {
    A_RC4Update(&ctx, Out().data(), &n, kLen, Buffer().data(), kLen);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void RC4_16KiB_openssl(benchmark::State &state) {
  RC4_KEY key;
  RC4_set_key(&key, 16, kKey);
  for (auto _ : state) {
    RC4(&key, kLen, Buffer().data(), Out().data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void RC5_CBC_16KiB_veska(benchmark::State &state) {
  std::vector<std::uint32_t> ctx(A_RC5_CBCContextLen(12) / 4);
  ITEM key{kKey, 16};
  RC5CBCParams params{16, 12, 32, kIv};
  A_RC5_CBCEncryptInit(ctx.data(), &key, &params, 0);
  unsigned int n;
  for (auto _ : state) {
    A_RC5_CBCEncryptUpdate(ctx.data(), Out().data(), &n, kLen, Buffer().data(), kLen);
    A_RC5_CBCEncryptFinal(ctx.data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

// The same messages through the public calls: the object's handler and
// method on top of the engine. Each iteration is one Update, and for CBC one
// Final, which starts the next message from the IV.
class PublicCipher {
 public:
  PublicCipher(VK_ALGORITHM_INFO_SELECTOR selector, const void *info, unsigned int keyLen) {
    static const AlgorithmMethod *const chooser[] = {&AM_RC2_CBC_ENCRYPT, &AM_RC5_CBC_ENCRYPT,
                                                     &AM_RC4_ENCRYPT, nullptr};
    ITEM key{kKey, keyLen};
    ok_ = VK_CreateAlgorithmObject(&alg_) == 0 && VK_SetAlgorithmInfo(alg_, selector, info) == 0 &&
          VK_CreateKeyObject(&key_) == 0 && VK_SetKeyInfo(key_, KI_Item, &key) == 0 &&
          VK_EncryptInit(alg_, key_, chooser, nullptr) == 0;
  }
  ~PublicCipher() {
    VK_DestroyKeyObject(&key_);
    VK_DestroyAlgorithmObject(&alg_);
  }
  void Run(benchmark::State &state, std::size_t len, bool final) {
    if (!ok_) {
      state.SkipWithError("cipher set-up failed");
      return;
    }
    unsigned int n, tail;
    for (auto _ : state) {
      VK_EncryptUpdate(alg_, Out().data(), &n, (unsigned int)len, Buffer().data(),
                       (unsigned int)len, nullptr, nullptr);
      if (final) VK_EncryptFinal(alg_, Out().data() + n, &tail, 0, nullptr, nullptr);
      benchmark::DoNotOptimize(Out().data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)len);
  }

 private:
  VK_ALGORITHM_OBJ alg_ = nullptr;
  VK_KEY_OBJ key_ = nullptr;
  bool ok_ = false;
};

void RC2_CBC_Public_veska(benchmark::State &state) {
  RC2CBCParams params{128, kIv};
  PublicCipher(AI_RC2_CBC, &params, 16).Run(state, kLen, true);
}

void RC5_CBC_Public_veska(benchmark::State &state) {
  RC5CBCParams params{16, 12, 32, kIv};
  PublicCipher(AI_RC5_CBC, &params, 16).Run(state, kLen, true);
}

// RC4 runs one stream on: Final would end it.
void RC4_Public_veska(benchmark::State &state) {
  PublicCipher(AI_RC4, nullptr, 16).Run(state, (std::size_t)state.range(0), false);
}

void RC4_Short_veska(benchmark::State &state) {
  const std::size_t len = (std::size_t)state.range(0);
  A_RC4_CTX ctx;
  ITEM key{kKey, 16};
  A_RC4Init(&ctx, &key);
  unsigned int n;
  for (auto _ : state) {
    A_RC4Update(&ctx, Out().data(), &n, (unsigned int)len, Buffer().data(), (unsigned int)len);
    benchmark::DoNotOptimize(Out().data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)len);
}

void RC4_Short_openssl(benchmark::State &state) {
  const std::size_t len = (std::size_t)state.range(0);
  RC4_KEY key;
  RC4_set_key(&key, 16, kKey);
  for (auto _ : state) {
    RC4(&key, len, Buffer().data(), Out().data());
    benchmark::DoNotOptimize(Out().data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)len);
}

}  // namespace

BENCHMARK(DES_CBC_16KiB_veska)->Name("DES_CBC_16KiB/veska");
BENCHMARK(DES_CBC_16KiB_openssl)->Name("DES_CBC_16KiB/openssl");
BENCHMARK(DES_EDE3_CBC_16KiB_veska)->Name("DES_EDE3_CBC_16KiB/veska");
BENCHMARK(DES_EDE3_CBC_16KiB_openssl)->Name("DES_EDE3_CBC_16KiB/openssl");
BENCHMARK(DESX_CBC_16KiB_veska)->Name("DESX_CBC_16KiB/veska");
BENCHMARK(DESX_CBC_16KiB_openssl)->Name("DESX_CBC_16KiB/openssl");
BENCHMARK(RC2_CBC_16KiB_veska)->Name("RC2_CBC_16KiB/veska");
BENCHMARK(RC2_CBC_16KiB_openssl)->Name("RC2_CBC_16KiB/openssl");
BENCHMARK(RC4_16KiB_veska)->Name("RC4_16KiB/veska");
BENCHMARK(RC4_16KiB_openssl)->Name("RC4_16KiB/openssl");
BENCHMARK(RC5_CBC_16KiB_veska)->Name("RC5_CBC_16KiB/veska");
BENCHMARK(RC2_CBC_Public_veska)->Name("RC2_CBC_Public_16KiB/veska");
BENCHMARK(RC2_CBC_16KiB_openssl)->Name("RC2_CBC_Public_16KiB/openssl");
BENCHMARK(RC4_Public_veska)->Arg(kLen)->Name("RC4_Public_16KiB/veska");
BENCHMARK(RC4_16KiB_openssl)->Name("RC4_Public_16KiB/openssl");
BENCHMARK(RC5_CBC_Public_veska)->Name("RC5_CBC_Public_16KiB/veska");
BENCHMARK(RC4_Short_veska)->Arg(64)->Name("RC4_64B/veska");
BENCHMARK(RC4_Short_openssl)->Arg(64)->Name("RC4_64B/openssl");
BENCHMARK(RC4_Short_veska)->Arg(128)->Name("RC4_128B/veska");
BENCHMARK(RC4_Short_openssl)->Arg(128)->Name("RC4_128B/openssl");
BENCHMARK(RC4_Public_veska)->Arg(64)->Name("RC4_Public_64B/veska");
BENCHMARK(RC4_Short_openssl)->Arg(64)->Name("RC4_Public_64B/openssl");
