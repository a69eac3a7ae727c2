// Helpers for the CBC engine tests: drive an engine through its Update and
// Final routines in any split, with output buffers sized exactly to what
// each call promises, and an OpenSSL EVP reference for the ciphers it has.
#ifndef VESKA_TESTS_ENGINES_CBC_UTIL_H
#define VESKA_TESTS_ENGINES_CBC_UTIL_H

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <functional>

#include "engines/secret_cbc.h"
#include "kat.h"

using namespace veska;

namespace engtest {

// Bytes an Update may write: the whole blocks of what it has, less the
// held-back bytes when decrypting.
inline unsigned int PredictUpdate(unsigned int held, unsigned int inLen, bool decrypt,
                                  unsigned int holdMode) {
  const unsigned int hold = decrypt ? (holdMode == 0 ? 0 : holdMode == 1 ? 1 : 9) : 0;
  const unsigned int total = held + inLen;
  return total < hold ? 0 : (total - hold) & ~7u;
}

using UpdateFn = std::function<AlgaeStatus(unsigned char *, unsigned int *, unsigned int,
                                           const unsigned char *, unsigned int)>;
using FinalFn = std::function<AlgaeStatus(unsigned char *, unsigned int *, unsigned int)>;

// Runs a whole message through update/final, checking every reported length
// against the prediction; each output buffer is exactly that long, so the
// sanitizer build catches a write past it. With inPlace each piece is copied
// into a buffer that also receives the output (as long as the larger of the
// two). finalStatus receives Final's code.
inline Bytes RunCbc(const Bytes &msg, Split how, std::mt19937 &rng, bool decrypt,
                    unsigned int holdMode, SecretCbcContext *cbc, const UpdateFn &update,
                    const FinalFn &final, AlgaeStatus *finalStatus, bool inPlace = false) {
  Bytes out;
  Feed(msg, how, rng, [&](const unsigned char *p, unsigned int n) {
    const unsigned int want = PredictUpdate(cbc->pendingLen, n, decrypt, holdMode);
    unsigned int got = 12345;
    Bytes piece;
    if (inPlace) {
      piece.assign(p, p + n);
      piece.resize(std::max(n, want));
      ASSERT_EQ(update(piece.data(), &got, want, piece.data(), n), ALG_OK);
      piece.resize(want);
    } else {
      piece.resize(want);
      ASSERT_EQ(update(piece.data(), &got, want, p, n), ALG_OK);
    }
    ASSERT_EQ(got, want);
    out.insert(out.end(), piece.begin(), piece.end());
  });
  const unsigned int held = cbc->pendingLen;
  Bytes tail(held);
  unsigned int got = 12345;
  *finalStatus = final(tail.data(), &got, held);
  if (*finalStatus == ALG_OK) out.insert(out.end(), tail.begin(), tail.begin() + got);
  return out;
}

// Loads OpenSSL's legacy and default providers once (DES and DESX live in
// the legacy one) and unloads them at exit, so the leak check stays quiet.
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

// One-shot EVP cipher without padding; an empty result when OpenSSL fails.
inline Bytes OpenSslCipher(const char *name, const Bytes &key, const Bytes &iv, const Bytes &in,
                           bool encrypt, int rc2Bits = 0) {
  LoadOpenSslProviders();
  EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (cipher == nullptr) return {};
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 32);
  int n1 = 0, n2 = 0;
  bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx, (int)key.size()) == 1;
  if (ok && rc2Bits != 0)
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr) == 1;
  ok = ok &&
       EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), -1) ==
           1 &&
       EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
       EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), (int)in.size()) == 1 &&
       EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  if (!ok) return {};
  out.resize((std::size_t)(n1 + n2));
  return out;
}

#ifdef VESKA_SANITIZE_BUILD
constexpr int kDiffRounds = 40;
#else
constexpr int kDiffRounds = 200;
#endif

}  // namespace engtest

#endif
