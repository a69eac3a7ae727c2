// An OpenSSL RSA key and the same key as veska key objects (private and
// public), for the RSA handler tests.
#ifndef VESKA_TESTS_HANDLERS_RSA_TEST_KEY_H
#define VESKA_TESTS_HANDLERS_RSA_TEST_KEY_H

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <vector>

#include "veska.h"

namespace vktest {

// Generates one RSA key with OpenSSL and loads the same numbers into two veska key objects, so
// both libraries hold one key pair. The constructor exports the eight numbers as big-endian bytes,
// views them as ITEMs and sets the private and public infos; the destructor releases both key
// objects and the OpenSSL key. Copying is disabled because a copy would release the same handles a
// second time.
class RSATestKey {
 public:
  using Bytes = std::vector<unsigned char>;

  RSATestKey(int bits, unsigned long e) : rsa(RSA_new()) {
    BIGNUM *exponent = BN_new();
    BN_set_word(exponent, e);
    EXPECT_EQ(RSA_generate_key_ex(rsa, bits, exponent, nullptr), 1);
    BN_free(exponent);
    const BIGNUM *n, *pe, *d, *p, *q, *dp, *dq, *qi;
    RSA_get0_key(rsa, &n, &pe, &d);
    RSA_get0_factors(rsa, &p, &q);
    RSA_get0_crt_params(rsa, &dp, &dq, &qi);
    // The order fixes the indices passed to Item below: 0 n, 1 public exponent, 2 d, 3 and 4 the
    // primes, 5 to 7 the CRT values.
    for (const BIGNUM *b : {n, pe, d, p, q, dp, dq, qi}) {
      Bytes part(BN_num_bytes(b));
      BN_bn2bin(b, part.data());
      parts_.push_back(part);
    }
    RSAPrivateKeyInfo privInfo = {Item(0), Item(1), Item(2), Item(3),
                                  Item(4), Item(5), Item(6), Item(7)};
    RSAPublicKeyInfo pubInfo = {Item(0), Item(1)};
    EXPECT_EQ(VK_CreateKeyObject(&priv), 0);
    EXPECT_EQ(VK_SetKeyInfo(priv, KI_PKCS_RSAPrivate, &privInfo), 0);
    EXPECT_EQ(VK_CreateKeyObject(&pub), 0);
    EXPECT_EQ(VK_SetKeyInfo(pub, KI_RSAPublic, &pubInfo), 0);
  }
  ~RSATestKey() {
    VK_DestroyKeyObject(&priv);
    VK_DestroyKeyObject(&pub);
    RSA_free(rsa);
  }
  RSATestKey(const RSATestKey &) = delete;
  RSATestKey &operator=(const RSATestKey &) = delete;

  RSA *rsa;
  VK_KEY_OBJ priv = nullptr, pub = nullptr;

 private:
  // The ITEM borrows the buffer in parts_, so views are taken only after the loop has finished
  // filling the vector.
  ITEM Item(int i) { return ITEM{parts_[i].data(), static_cast<unsigned int>(parts_[i].size())}; }
  std::vector<Bytes> parts_;
};

}  // namespace vktest

#endif
