// Feedback modes and the padding CBC handler through the public calls, on
// 16 KiB messages, beside OpenSSL's low-level DES modes. The object is
// initialised once; each iteration runs one message (Final restarts the
// chain from the IV).
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <vector>

#include "veska.h"

namespace {

// 16384 bytes are exactly 2048 DES blocks of 8, so the OpenSSL block-mode calls never see a
// partial last block.
constexpr unsigned int kLen = 16 * 1024;
// Three different 8-byte DES keys in a row. Single-DES rows use the first 8 bytes and the EDE rows
// use all 24, so those do real three-key work.
unsigned char kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                          0x76, 0x54, 0x32, 0x10, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
unsigned char kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};

// One null-terminated list serves every veska row, so it has to cover both ciphers, all three
// feedback modes and the padding CBC handler.
const AlgorithmMethod *const kChooser[] = {
    &AM_DES_ENCRYPT, &AM_DES_EDE_ENCRYPT, &AM_CFB_ENCRYPT, &AM_OFB_ENCRYPT,
    &AM_CBC_ENCRYPT, &AM_DES_CBC_ENCRYPT, nullptr};

// Built on the first call and shared by both sides of each comparison. Byte i is (i * 131 + 7) mod
// 256, giving 7, 138, 13 and so on.
std::vector<unsigned char> &In() {
  static std::vector<unsigned char> m = [] {
    std::vector<unsigned char> v(kLen);
    for (unsigned int i = 0; i < kLen; i++) v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
  }();
  return m;
}
std::vector<unsigned char> &Out() {
  // The spare 16 bytes leave room for padding: a message of whole blocks grows by one 8-byte
  // block, from 16384 to 16392 bytes, within the 16400 here.
  static std::vector<unsigned char> out(kLen + 16);
  return out;
}
// Call it after the timing loop, when the iteration count is final. 1000 iterations report
// 16,384,000 bytes.
void Done(benchmark::State &state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLen);
}

// Runs one veska object over the message per iteration.
void RunVeska(benchmark::State &state, VK_ALGORITHM_INFO_SELECTOR selector, const void *info,
              VK_KEY_INFO_SELECTOR keyInfo = KI_8Byte) {
  VK_ALGORITHM_OBJ alg = nullptr;
  VK_KEY_OBJ key = nullptr;
  VK_CreateAlgorithmObject(&alg);
  VK_CreateKeyObject(&key);
  // kKey is passed whatever the key size; keyInfo decides how much of it counts, 8 bytes by
  // default or 24 for the EDE rows.
  VK_SetKeyInfo(key, keyInfo, kKey);
  // The algorithm info has to be set before Init binds the key and picks a method from kChooser.
  // What info points to lives in the caller's frame until this function returns, so it outlasts
  // every call made on the object.
  if (VK_SetAlgorithmInfo(alg, selector, info) != 0 ||
      VK_EncryptInit(alg, key, kChooser, nullptr) != 0) {
    state.SkipWithError("veska init failed");
  } else {
    unsigned int n = 0, m = 0;
    for (auto _ : state) {
      VK_EncryptUpdate(alg, Out().data(), &n, kLen + 16, In().data(), kLen, nullptr, nullptr);
      // Final appends after the n bytes Update wrote and is told the room that remains. If Update
      // returned all 16384, Final would have 16.
      VK_EncryptFinal(alg, Out().data() + n, &m, kLen + 16 - n, nullptr, nullptr);
      benchmark::DoNotOptimize(Out().data());
    }
    Done(state);
  }
  // Reached after a failed set-up as well as after a full run, so neither object outlives the row.
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&alg);
}

// The type behind modeInfo depends on the mode: FeedbackIVParams for "cfb", a plain ITEM holding
// the IV for "ofb" and "cbc". Only its address is stored, so the caller's variable must stay alive
// while the result is in use.
FeedbackCipherParams Feedback(const char *mode, const char *padding, const void *modeInfo,
                              const char *cipher = "des") {
  return FeedbackCipherParams{cipher, nullptr, mode, modeInfo, padding, nullptr};
}

// The three schedules are computed once, before the timing loop, just as RunVeska binds its key
// once. Neither side's figures include key set-up.
struct Ede3Keys {
  DES_key_schedule k1, k2, k3;
  Ede3Keys() {
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock *>(kKey), &k1);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock *>(kKey + 8), &k2);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock *>(kKey + 16), &k3);
  }
};

void DES_CFB8_16KiB_veska(benchmark::State &state) {
  // The last 8 is the feedback width in bits, the same value the OpenSSL row passes. CFB8 runs the
  // cipher once per byte, so a message costs 16384 block operations against 2048 in OFB or CBC.
  FeedbackIVParams cfb = {{kIv, 8}, 8};
  FeedbackCipherParams p = Feedback("cfb", "stream", &cfb);
  RunVeska(state, AI_FeedbackCipher, &p);
}
void DES_CFB8_16KiB_openssl(benchmark::State &state) {
  DES_key_schedule ks;
  DES_set_key_unchecked(reinterpret_cast<const_DES_cblock *>(kKey), &ks);
  for (auto _ : state) {
    DES_cblock iv;
    // OpenSSL overwrites iv with the chaining value, so each iteration needs a fresh copy. Without
    // it the messages would run on as one long stream, while Final restarts the veska side from
    // the IV.
    std::copy(kIv, kIv + 8, iv);
    DES_cfb_encrypt(In().data(), Out().data(), 8, kLen, &ks, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DES_OFB_16KiB_veska(benchmark::State &state) {
  ITEM iv = {kIv, 8};
  FeedbackCipherParams p = Feedback("ofb", "nopad", &iv);
  RunVeska(state, AI_FeedbackCipher, &p);
}
void DES_OFB_16KiB_openssl(benchmark::State &state) {
  DES_key_schedule ks;
  DES_set_key_unchecked(reinterpret_cast<const_DES_cblock *>(kKey), &ks);
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    // num is the position inside the current keystream block and belongs with iv, so both are
    // reset for each message.
    int num = 0;
    DES_ofb64_encrypt(In().data(), Out().data(), kLen, &ks, &iv, &num);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

// Three-key EDE through the feedback cipher, beside OpenSSL's EDE3 modes.
void DES_EDE3_CFB8_16KiB_veska(benchmark::State &state) {
  // Same mode parameters as the single-DES row; only the cipher name and the 24-byte key selector
  // change, and the two must change together.
  FeedbackIVParams cfb = {{kIv, 8}, 8};
  FeedbackCipherParams p = Feedback("cfb", "stream", &cfb, "des_ede");
  RunVeska(state, AI_FeedbackCipher, &p, KI_24Byte);
}
void DES_EDE3_CFB8_16KiB_openssl(benchmark::State &state) {
  Ede3Keys ks;
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    DES_ede3_cfb_encrypt(In().data(), Out().data(), 8, kLen, &ks.k1, &ks.k2, &ks.k3, &iv,
                         DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DES_EDE3_OFB_16KiB_veska(benchmark::State &state) {
  ITEM iv = {kIv, 8};
  FeedbackCipherParams p = Feedback("ofb", "nopad", &iv, "des_ede");
  RunVeska(state, AI_FeedbackCipher, &p, KI_24Byte);
}
void DES_EDE3_OFB_16KiB_openssl(benchmark::State &state) {
  Ede3Keys ks;
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    int num = 0;
    DES_ede3_ofb64_encrypt(In().data(), Out().data(), kLen, &ks.k1, &ks.k2, &ks.k3, &iv, &num);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

void DES_EDE3_CBC_MODE_16KiB_veska(benchmark::State &state) {
  ITEM iv = {kIv, 8};
  FeedbackCipherParams p = Feedback("cbc", "pad", &iv, "des_ede");
  RunVeska(state, AI_FeedbackCipher, &p, KI_24Byte);
}
void DES_EDE3_CBC_MODE_16KiB_openssl(benchmark::State &state) {
  Ede3Keys ks;
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    // This call adds no padding and writes exactly kLen bytes, whereas the veska row asks for
    // "pad".
    DES_ede3_cbc_encrypt(In().data(), Out().data(), kLen, &ks.k1, &ks.k2, &ks.k3, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

// The feedback cipher's CBC (block method and mode) and the padding CBC
// handler over the DES-CBC engine, both beside OpenSSL's DES-CBC.
void DES_CBC_MODE_16KiB_veska(benchmark::State &state) {
  ITEM iv = {kIv, 8};
  FeedbackCipherParams p = Feedback("cbc", "pad", &iv);
  RunVeska(state, AI_FeedbackCipher, &p);
}
// This selector takes the bare 8 IV bytes as its info, not an ITEM or a feedback parameter block.
void DES_CBC_PAD_16KiB_veska(benchmark::State &state) { RunVeska(state, AI_DES_CBCPadIV8, kIv); }
void DES_CBC_openssl(benchmark::State &state) {
  DES_key_schedule ks;
  DES_set_key_unchecked(reinterpret_cast<const_DES_cblock *>(kKey), &ks);
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    // The ncbc variant writes the last ciphertext block back to iv, which is why iv is copied anew
    // above.
    DES_ncbc_encrypt(In().data(), Out().data(), kLen, &ks, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state);
}

}  // namespace

BENCHMARK(DES_CFB8_16KiB_veska)->Name("Mode/DES-CFB8 16 KiB, public calls/veska");
BENCHMARK(DES_CFB8_16KiB_openssl)->Name("Mode/DES-CFB8 16 KiB, public calls/openssl");
BENCHMARK(DES_OFB_16KiB_veska)->Name("Mode/DES-OFB 16 KiB, public calls/veska");
BENCHMARK(DES_OFB_16KiB_openssl)->Name("Mode/DES-OFB 16 KiB, public calls/openssl");
BENCHMARK(DES_CBC_MODE_16KiB_veska)
    ->Name("Mode/DES-CBC 16 KiB, public calls, feedback cipher/veska");
// DES_CBC_openssl is registered twice, here and for the padded row, so each veska CBC row has a
// peer whose name differs only after the last slash.
BENCHMARK(DES_CBC_openssl)->Name("Mode/DES-CBC 16 KiB, public calls, feedback cipher/openssl");
BENCHMARK(DES_CBC_PAD_16KiB_veska)->Name("Mode/DES-CBC 16 KiB, public calls, padded/veska");
BENCHMARK(DES_CBC_openssl)->Name("Mode/DES-CBC 16 KiB, public calls, padded/openssl");
BENCHMARK(DES_EDE3_CFB8_16KiB_veska)->Name("Mode/3DES-CFB8 16 KiB, public calls/veska");
BENCHMARK(DES_EDE3_CFB8_16KiB_openssl)->Name("Mode/3DES-CFB8 16 KiB, public calls/openssl");
BENCHMARK(DES_EDE3_OFB_16KiB_veska)->Name("Mode/3DES-OFB 16 KiB, public calls/veska");
BENCHMARK(DES_EDE3_OFB_16KiB_openssl)->Name("Mode/3DES-OFB 16 KiB, public calls/openssl");
BENCHMARK(DES_EDE3_CBC_MODE_16KiB_veska)
    ->Name("Mode/3DES-CBC 16 KiB, public calls, feedback cipher/veska");
BENCHMARK(DES_EDE3_CBC_MODE_16KiB_openssl)
    ->Name("Mode/3DES-CBC 16 KiB, public calls, feedback cipher/openssl");
