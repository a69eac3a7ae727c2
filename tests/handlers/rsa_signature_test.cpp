// MD5-with-RSA signatures through the public calls, against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/md5.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include <string>
#include <memory>
#include <vector>

#include "rsa_test_key.h"
#include "support/t_counting.h"
#include "veska.h"
#include "support/test_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;

// Computes the digest with OpenSSL, so the expected values do not depend on the MD5 under test.
Bytes MD5Of(const Bytes &m) {
  Bytes d(16);
  MD5(m.data(), m.size(), d.data());
  return d;
}

// A signature needs a digest as well as RSA, so the list holds AM_MD5 beside the plain and CRT
// methods. The null pointer ends it.
const AlgorithmMethod *const kChooser[] = {
    &AM_MD5, &AM_RSA_ENCRYPT, &AM_RSA_DECRYPT, &AM_RSA_CRT_ENCRYPT, &AM_RSA_CRT_DECRYPT, nullptr};

// One algorithm object serves both signing and verifying. Sign and Verify begin with their own
// Init, so a test can go on using alg_ after a call that failed.
class RSASignature : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the key and the algorithm object exist, so that TearDown can expect the same
    // number once both are destroyed.
    baseline_ = vktest::LiveBlocks();
    key_ = std::make_unique<vktest::RSATestKey>(512, 3ul);
    rsa_ = key_->rsa;
    priv_ = key_->priv;
    pub_ = key_->pub;
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5WithRSAEncryption, nullptr), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    key_.reset();
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Runs Init, Update and Final, stopping at the first failure. sig is cut or grown to the
  // reported length whatever the status, so after a failure its size and content are no signature.
  int Sign(const Bytes &msg, Bytes *sig, unsigned int maxOut = 64) {
    int status = VK_SignInit(alg_, priv_, kChooser, nullptr);
    if (status == 0)
      status = VK_SignUpdate(alg_, msg.data(), static_cast<unsigned int>(msg.size()), nullptr);
    sig->assign(maxOut, 0);
    unsigned int len = 0;
    if (status == 0) status = VK_SignFinal(alg_, sig->data(), &len, maxOut, nullptr, nullptr);
    sig->resize(len);
    return status;
  }
  int Verify(const Bytes &msg, const Bytes &sig) {
    int status = VK_VerifyInit(alg_, pub_, kChooser, nullptr);
    if (status == 0)
      status = VK_VerifyUpdate(alg_, msg.data(), static_cast<unsigned int>(msg.size()), nullptr);
    if (status == 0)
      status =
          VK_VerifyFinal(alg_, sig.data(), static_cast<unsigned int>(sig.size()), nullptr, nullptr);
    return status;
  }
  // A type 1 block over arbitrary DigestInfo bytes, signed by OpenSSL.
  Bytes SignRaw(const Bytes &digestInfo) {
    // Type 1 padding at 64 bytes leaves room for at most 53 bytes of DigestInfo. The regular MD5
    // one takes 34, and the longest variant used below takes 38.
    Bytes sig(64);
    EXPECT_EQ(RSA_private_encrypt(static_cast<int>(digestInfo.size()), digestInfo.data(),
                                  sig.data(), rsa_, RSA_PKCS1_PADDING),
              64);
    return sig;
  }
  long baseline_ = 0;
  std::unique_ptr<vktest::RSATestKey> key_;
  RSA *rsa_ = nullptr;
  VK_KEY_OBJ priv_ = nullptr, pub_ = nullptr;
  VK_ALGORITHM_OBJ alg_ = nullptr;
};

const Bytes kMessage = {'a', 'b', 'c'};

}  // namespace

TEST_F(RSASignature, InteroperatesWithOpenSSL) {
  // The empty message covers the case where Update receives no data and the digest is that of zero
  // bytes.
  for (const Bytes &msg : {kMessage, Bytes{}}) {
    Bytes sig;
    ASSERT_EQ(Sign(msg, &sig), 0);
    ASSERT_EQ(sig.size(), 64u);
    Bytes digest = MD5Of(msg), theirs(64);
    unsigned int len = 0;
    EXPECT_EQ(RSA_verify(NID_md5, digest.data(), 16, sig.data(), 64, rsa_), 1);
    ASSERT_EQ(RSA_sign(NID_md5, digest.data(), 16, theirs.data(), &len, rsa_), 1);
    EXPECT_EQ(theirs, sig) << "block type 1 is deterministic";
    EXPECT_EQ(Verify(msg, theirs), 0);
  }
}

TEST_F(RSASignature, BadSignaturesAreRefused) {
  Bytes sig;
  ASSERT_EQ(Sign(kMessage, &sig), 0);
  EXPECT_EQ(Verify(Bytes{'a', 'b', 'd'}, sig), VK_ERR_SIGNATURE) << "other data";
  EXPECT_EQ(Sign(kMessage, &sig, 63), VK_ERR_OUTPUT_LEN);
  // One byte longer than the modulus, so it is refused for its length and not as a wrong
  // signature.
  Bytes longSig(65, 1);
  EXPECT_EQ(Verify(kMessage, longSig), VK_ERR_INPUT_LEN);

  Bytes digest = MD5Of(kMessage);
  // Puts the MD5 digest of kMessage behind any algorithm identifier. extra is appended after the
  // SEQUENCE and is not counted in its length.
  auto digestInfo = [&](const std::string &algorithmId, const Bytes &extra) {
    Bytes alg = FromHex(algorithmId);
    Bytes di;
    di.reserve(2 + alg.size() + 18 + extra.size());
    di.push_back(0x30);
    // 18 is the OCTET STRING: 2 header bytes and 16 of digest. The regular identifier has 14
    // bytes, which gives 32, or 0x20. The sum has to stay below 128 for this one-byte length form.
    di.push_back(static_cast<unsigned char>(alg.size() + 18));
    di.insert(di.end(), alg.begin(), alg.end());
    di.push_back(0x04);
    di.push_back(16);
    di.insert(di.end(), digest.begin(), digest.end());
    di.insert(di.end(), extra.begin(), extra.end());
    return di;
  };
  // MD5 identifier with parameters other than NULL: 524, not 540.
  EXPECT_EQ(Verify(kMessage, SignRaw(digestInfo("300D06082A864886F70D0205050100", {}))),
            VK_ERR_INPUT_FORMAT);
  // The SHA-1 identifier around the MD5 digest: 540.
  EXPECT_EQ(Verify(kMessage, SignRaw(digestInfo("300906052B0E03021A0500", {}))), VK_ERR_SIGNATURE);
  // Bytes after the DigestInfo: refused.
  EXPECT_EQ(Verify(kMessage, SignRaw(digestInfo("300C06082A864886F70D02050500", {0xDE, 0xAD}))),
            VK_ERR_SIGNATURE);
  // The genuine one passes.
  EXPECT_EQ(Verify(kMessage, SignRaw(digestInfo("300C06082A864886F70D02050500", {}))), 0);
}

// A short signature buffer changes nothing: the retry signs the same
// message. A failure past that point leaves the object wanting SignInit.
TEST_F(RSASignature, AShortBufferChangesNothing) {
  ASSERT_EQ(VK_SignInit(alg_, priv_, kChooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(alg_, kMessage.data(), 3, nullptr), 0);
  unsigned char sig[64];
  unsigned int len = 0;
  // A missing length pointer is refused, yet the operation stays open, as the later calls on the
  // same object show.
  EXPECT_EQ(VK_SignFinal(alg_, sig, nullptr, 64, nullptr, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_SignFinal(alg_, sig, &len, 63, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(len, 64u);
  // No new SignInit or SignUpdate comes before this call, so a match with OpenSSL's signature
  // proves that the refused calls left the digest state alone.
  ASSERT_EQ(VK_SignFinal(alg_, sig, &len, 64, nullptr, nullptr), 0);
  Bytes digest = MD5Of(kMessage), theirs(64);
  ASSERT_EQ(RSA_sign(NID_md5, digest.data(), 16, theirs.data(), &len, rsa_), 1);
  EXPECT_EQ(Bytes(sig, sig + 64), theirs);
}

// Only the DER DigestInfo verifies: the same digest under long-form or
// indefinite lengths is another block and another signature.
TEST_F(RSASignature, OnlyTheDEREncodingVerifies) {
  const std::string md5Id = "300C06082A864886F70D02050500";
  // The lambda runs at once so that the string can be const. two holds two hex digits and the
  // terminating zero.
  const std::string digestHex = [&] {
    std::string h;
    char two[3];
    for (unsigned char b : MD5Of(kMessage)) snprintf(two, sizeof two, "%02X", b), h += two;
    return h;
  }();
  struct Case {
    const char *what;
    std::string hex;
    int status;
  };
  // The variants carry the same values in other length forms. 308120 still says 32, but in two
  // octets. A longer form inside the SEQUENCE adds one byte to its content, so the outer length
  // becomes 0x21, or 33. The indefinite form is closed by 0000.
  const Case cases[] = {
      {"DER", "3020" + md5Id + "0410" + digestHex, 0},
      {"long-form SEQUENCE length", "308120" + md5Id + "0410" + digestHex, VK_ERR_SIGNATURE},
      {"four-octet SEQUENCE length", "308400000020" + md5Id + "0410" + digestHex, VK_ERR_SIGNATURE},
      {"long-form OCTET STRING length", "3021" + md5Id + "048110" + digestHex, VK_ERR_SIGNATURE},
      {"long-form identifier length",
       "3021" + std::string("30810C06082A864886F70D02050500") + "0410" + digestHex,
       VK_ERR_SIGNATURE},
      {"indefinite SEQUENCE length", "3080" + md5Id + "0410" + digestHex + "0000",
       VK_ERR_SIGNATURE},
  };
  // Verify starts with a new Init, so a refused case has no effect on the one after it.
  for (const Case &c : cases)
    EXPECT_EQ(Verify(kMessage, SignRaw(FromHex(c.hex))), c.status) << c.what;
}
