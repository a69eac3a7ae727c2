// PKCS #1 v1.5 and SET OAEP RSA encryption through the public calls, with
// OpenSSL's RSA as the other side.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

#include "rsa_test_key.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }

const AlgorithmMethod *const kChooser[] = {&AM_RSA_ENCRYPT, &AM_RSA_DECRYPT, &AM_RSA_CRT_ENCRYPT,
                                           &AM_RSA_CRT_DECRYPT, nullptr};

class RSAEncryption : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    key_ = std::make_unique<vktest::RSATestKey>(512, 65537ul);
    rsa_ = key_->rsa;
    priv_ = key_->priv;
    pub_ = key_->pub;
    ASSERT_EQ(VK_CreateAlgorithmObject(&random_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(random_, AI_MD5Random, nullptr), 0);
    const AlgorithmMethod *rc[] = {&AM_MD5_RANDOM, nullptr};
    ASSERT_EQ(VK_RandomInit(random_, rc, nullptr), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&random_);
    key_.reset();
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  int Run(VK_ALGORITHM_INFO_SELECTOR s, bool encrypt, VK_KEY_OBJ key, const Bytes &in, Bytes *out,
          unsigned int maxOut = 64) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(a, s, nullptr), 0);
    int status = encrypt ? VK_EncryptInit(a, key, kChooser, nullptr) : VK_DecryptInit(a, key, kChooser, nullptr);
    out->assign(maxOut, 0);
    unsigned int len = 0;
    auto update = encrypt ? VK_EncryptUpdate : VK_DecryptUpdate;
    auto final = encrypt ? VK_EncryptFinal : VK_DecryptFinal;
    if (status == 0) status = update(a, out->data(), &len, maxOut, in.data(), static_cast<unsigned int>(in.size()), random_, nullptr);
    if (status == 0) status = final(a, out->data(), &len, maxOut, random_, nullptr);
    out->resize(status == 0 ? len : 0);
    VK_DestroyAlgorithmObject(&a);
    return status;
  }
  Bytes Raw(const Bytes &block, bool privateOp) {  // OpenSSL without padding
    Bytes out(64);
    int n = privateOp ? RSA_private_decrypt(64, block.data(), out.data(), rsa_, RSA_NO_PADDING)
                      : RSA_public_encrypt(64, block.data(), out.data(), rsa_, RSA_NO_PADDING);
    EXPECT_EQ(n, 64);
    return out;
  }
  long baseline_ = 0;
  std::unique_ptr<vktest::RSATestKey> key_;
  RSA *rsa_ = nullptr;
  VK_KEY_OBJ priv_ = nullptr, pub_ = nullptr;
  VK_ALGORITHM_OBJ random_ = nullptr;
};

}  // namespace

TEST_F(RSAEncryption, PKCS1InteroperatesWithOpenSSL) {
  Bytes message(53, 0x42), out, plain(64);
  // Block type 2 by our public handler, opened by OpenSSL.
  ASSERT_EQ(Run(AI_PKCS_RSAPublic, true, pub_, message, &out), 0);
  ASSERT_EQ(out.size(), 64u);
  Bytes block = Raw(out, true);
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x02);
  for (int i = 2; i < 10; ++i) EXPECT_NE(block[i], 0x00) << i;
  EXPECT_EQ(RSA_private_decrypt(64, out.data(), plain.data(), rsa_, RSA_PKCS1_PADDING), 53);
  // And the other way: OpenSSL's type 2, opened by our private handler.
  Bytes theirs(64);
  ASSERT_EQ(RSA_public_encrypt(20, message.data(), theirs.data(), rsa_, RSA_PKCS1_PADDING), 64);
  ASSERT_EQ(Run(AI_PKCS_RSAPrivate, false, priv_, theirs, &out), 0);
  EXPECT_EQ(out, Bytes(20, 0x42));
  // Block type 1 (signing) by our private handler, checked by OpenSSL.
  ASSERT_EQ(Run(AI_PKCS_RSAPrivate, true, priv_, Bytes(36, 7), &out), 0);
  EXPECT_EQ(RSA_public_decrypt(64, out.data(), plain.data(), rsa_, RSA_PKCS1_PADDING), 36);
  // OpenSSL's type 1, opened by our public handler.
  ASSERT_EQ(RSA_private_encrypt(36, message.data(), theirs.data(), rsa_, RSA_PKCS1_PADDING), 64);
  ASSERT_EQ(Run(AI_PKCS_RSAPublic, false, pub_, theirs, &out), 0);
  EXPECT_EQ(out, Bytes(36, 0x42));
}

TEST_F(RSAEncryption, PKCS1LimitsAndMalformedBlocks) {
  Bytes out;
  EXPECT_EQ(Run(AI_PKCS_RSAPublic, true, pub_, Bytes(54, 1), &out), VK_ERR_INPUT_LEN) << "k - 11 at most";
  EXPECT_EQ(Run(AI_PKCS_RSAPublic, true, pub_, Bytes(53, 1), &out, 63), VK_ERR_OUTPUT_LEN);
  // An empty message under block type 1: 00 01, k - 3 bytes FF, 00.
  ASSERT_EQ(Run(AI_PKCS_RSAPrivate, true, priv_, Bytes{}, &out), 0);
  Bytes block = Raw(out, false);
  Bytes expected(64, 0xFF);
  expected[0] = 0x00, expected[1] = 0x01, expected[63] = 0x00;
  EXPECT_EQ(block, expected);
  // A type 2 block with only 7 padding bytes: the result is too long.
  Bytes shortPad(64, 0x11);
  shortPad[0] = 0x00, shortPad[1] = 0x02, shortPad[9] = 0x00;
  EXPECT_EQ(Run(AI_PKCS_RSAPrivate, false, priv_, Raw(shortPad, true), &out), VK_ERR_INPUT_FORMAT);
  // Wrong leading bytes, no separator.
  Bytes wrongType = shortPad;
  wrongType[1] = 0x01;
  EXPECT_EQ(Run(AI_PKCS_RSAPrivate, false, priv_, Raw(wrongType, true), &out), VK_ERR_INPUT_FORMAT);
  Bytes noSeparator(64, 0x11);
  noSeparator[0] = 0x00, noSeparator[1] = 0x02;
  EXPECT_EQ(Run(AI_PKCS_RSAPrivate, false, priv_, Raw(noSeparator, true), &out), VK_ERR_INPUT_FORMAT);
  // A short output buffer for the result.
  Bytes theirs(64);
  ASSERT_EQ(RSA_public_encrypt(20, Bytes(20, 3).data(), theirs.data(), rsa_, RSA_PKCS1_PADDING), 64);
  VK_ALGORITHM_OBJ a = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_PKCS_RSAPrivate, nullptr), 0);
  ASSERT_EQ(VK_DecryptInit(a, priv_, kChooser, nullptr), 0);
  unsigned char buf[64];
  unsigned int len = 0;
  ASSERT_EQ(VK_DecryptUpdate(a, buf, &len, 64, theirs.data(), 64, nullptr, nullptr), 0);
  EXPECT_EQ(VK_DecryptFinal(a, buf, &len, 19, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(len, 20u);
  VK_DestroyAlgorithmObject(&a);
}

TEST_F(RSAEncryption, SetOaepRoundTripsWithExactLength) {
  Bytes message(39);
  for (int i = 0; i < 39; ++i) message[i] = static_cast<unsigned char>(i * 5 + 1);
  Bytes out, plain;
  EXPECT_EQ(Run(AI_SET_OAEP_RSAPublic, true, pub_, Bytes(38, 1), &out), VK_ERR_INPUT_LEN);
  EXPECT_EQ(Run(AI_SET_OAEP_RSAPublic, true, pub_, Bytes(40, 1), &out), VK_ERR_INPUT_LEN);
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPublic, true, pub_, message, &out), 0);
  Bytes block = Raw(out, true);
  EXPECT_GE(block[0], 0x01);
  EXPECT_LE(block[0], 0x7F);
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPrivate, false, priv_, out, &plain), 0);
  EXPECT_EQ(plain, message);
  // A tampered block: byte 1 or the zero run no longer checks.
  Bytes tampered = block;
  tampered[5] ^= 0x40;
  EXPECT_EQ(Run(AI_SET_OAEP_RSAPrivate, false, priv_, Raw(tampered, false), &plain), VK_ERR_INPUT_FORMAT);
  // The private direction works as well (signing with the SET block).
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPrivate, true, priv_, message, &out), 0);
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPublic, false, pub_, out, &plain), 0);
  EXPECT_EQ(plain, message);
}

TEST_F(RSAEncryption, TinyModulusIsRefused) {
  Bytes n = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}, e = {3};
  RSAPublicKeyInfo tiny = {Item(n), Item(e)};
  VK_KEY_OBJ key = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&key), 0);
  ASSERT_EQ(VK_SetKeyInfo(key, KI_RSAPublic, &tiny), 0);
  Bytes out;
  EXPECT_EQ(Run(AI_PKCS_RSAPublic, true, key, Bytes(1, 1), &out), VK_ERR_NOT_SUPPORTED);
  VK_DestroyKeyObject(&key);
}
