// Helpers for the cipher tests through the public calls: a runner that
// feeds a message in given pieces through VK_Encrypt/VK_Decrypt with output
// buffers sized exactly to what each call may write, and OpenSSL's EVP
// ciphers (legacy provider loaded in-process) as the oracle.
#ifndef VESKA_TESTS_METHODS_CIPHER_UTIL_H
#define VESKA_TESTS_METHODS_CIPHER_UTIL_H

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "veska.h"
#include "support/test_bytes.h"

namespace ciphertest {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;
using vktest::RandomBytes;

// Piece lengths summing to len: one piece, byte by byte, or random (with
// empty pieces now and then).
enum class Split { kOneShot, kBytes, kRandom };
inline std::vector<size_t> Pieces(std::mt19937 &rng, size_t len, Split how) {
  std::vector<size_t> pieces;
  if (how == Split::kOneShot) return {len};
  while (len > 0) {
    size_t piece = how == Split::kBytes
                       ? 1
                       : std::uniform_int_distribution<size_t>(0, std::min<size_t>(len, 40))(rng);
    pieces.push_back(piece);
    len -= piece;
  }
  return pieces;
}

// Statuses of a run: Init, the first failing Update (0 if none), Final.
struct RunStatus {
  int init = -1, update = 0, final = -1;
};

// Runs msg through alg (info already set) in the given pieces. Each Update
// gets room for pieceLen + slack bytes, Final for finalRoom bytes; an Update
// that writes more than it promised would be caught by the sanitizer build
// (the buffer is a vector of exactly that size).
inline Bytes RunCipher(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, const AlgorithmMethod *const *chooser,
                       bool encrypt, const Bytes &msg, const std::vector<size_t> &pieces,
                       RunStatus *st, unsigned int slack = 16, unsigned int finalRoom = 32,
                       bool init = true) {
  Bytes out;
  RunStatus local;
  if (st == nullptr) st = &local;
  if (init) {
    st->init = encrypt ? VK_EncryptInit(alg, key, chooser, nullptr)
                       : VK_DecryptInit(alg, key, chooser, nullptr);
    if (st->init != 0) return out;
  }
  size_t at = 0;
  for (size_t piece : pieces) {
    Bytes buf(piece + slack);
    Bytes in(msg.begin() + static_cast<long>(at), msg.begin() + static_cast<long>(at + piece));
    unsigned int got = 0;
    int s = encrypt
                ? VK_EncryptUpdate(alg, buf.data(), &got, static_cast<unsigned int>(buf.size()),
                                   in.data(), static_cast<unsigned int>(piece), nullptr, nullptr)
                : VK_DecryptUpdate(alg, buf.data(), &got, static_cast<unsigned int>(buf.size()),
                                   in.data(), static_cast<unsigned int>(piece), nullptr, nullptr);
    if (s != 0) {
      st->update = s;
      return out;
    }
    EXPECT_LE(got, buf.size());
    out.insert(out.end(), buf.begin(), buf.begin() + got);
    at += piece;
  }
  Bytes tail(finalRoom);
  unsigned int got = 0;
  st->final = encrypt ? VK_EncryptFinal(alg, tail.data(), &got, finalRoom, nullptr, nullptr)
                      : VK_DecryptFinal(alg, tail.data(), &got, finalRoom, nullptr, nullptr);
  if (st->final == 0) out.insert(out.end(), tail.begin(), tail.begin() + got);
  return out;
}

// Loads OpenSSL's legacy and default providers once and unloads them at
// exit, so the leak check stays quiet.
inline void LoadOpenSslProviders() {
  struct Providers {
    OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER *deflt = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers() {
      if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
      if (deflt != nullptr) OSSL_PROVIDER_unload(deflt);
    }
  };
  static Providers providers;
  (void)providers;
}

// One-shot EVP cipher (PKCS #5 padding when pad); an empty result with ok
// false when OpenSSL refuses (bad padding on decryption, for one).
inline Bytes OpenSsl(const char *name, const Bytes &key, const Bytes &iv, const Bytes &in,
                     bool encrypt, bool pad = false, int rc2Bits = 0, bool *okOut = nullptr) {
  LoadOpenSslProviders();
  EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EXPECT_NE(cipher, nullptr) << name;
  if (cipher == nullptr) return {};
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 64);
  int n1 = 0, n2 = 0;
  bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1;
  if (ok && rc2Bits != 0)
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr) == 1;
  ok = ok &&
       EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), -1) ==
           1 &&
       EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0) == 1 &&
       EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())) == 1 &&
       EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  if (okOut != nullptr) *okOut = ok;
  if (!ok) return {};
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

#ifdef VESKA_SANITIZE_BUILD
constexpr int kRounds = 12;
#else
constexpr int kRounds = 60;
#endif

}  // namespace ciphertest

#endif
