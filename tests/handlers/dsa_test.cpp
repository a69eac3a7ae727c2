// The raw DSA handler through the public calls, with OpenSSL's DSA as the
// other side.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/sha.h>

#include <vector>

#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FromBN(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}
ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }

// A signing method that answers 8 on its first Sign and then forwards.
int eights = 0;
int EightSign(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut, const unsigned char *in,
              unsigned int inLen, const unsigned char *random, SurrenderContext *s) {
  if (eights-- > 0) return 8;
  return static_cast<const AlgaSignVerifyTable *>(AM_DSA_SIGN.alga)->Sign(ctx, out, outLen, maxOut, in, inLen, random, s);
}

class DSAHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    dsa_ = DSA_new();
    ASSERT_EQ(DSA_generate_parameters_ex(dsa_, 512, nullptr, 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(DSA_generate_key(dsa_), 1);
    const BIGNUM *p, *q, *g, *y, *x;
    DSA_get0_pqg(dsa_, &p, &q, &g);
    DSA_get0_key(dsa_, &y, &x);
    p_ = FromBN(p), q_ = FromBN(q), g_ = FromBN(g), x_ = FromBN(x), y_ = FromBN(y);
    DSAKeyInfo priv = {Item(x_), Item(p_), Item(q_), Item(g_)}, pub = {Item(y_), Item(p_), Item(q_), Item(g_)};
    ASSERT_EQ(VK_CreateKeyObject(&priv_), 0);
    ASSERT_EQ(VK_SetKeyInfo(priv_, KI_DSAPrivate, &priv), 0);
    ASSERT_EQ(VK_CreateKeyObject(&pub_), 0);
    ASSERT_EQ(VK_SetKeyInfo(pub_, KI_DSAPublic, &pub), 0);
    ASSERT_EQ(VK_CreateAlgorithmObject(&random_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(random_, AI_SHA1Random, nullptr), 0);
    const AlgorithmMethod *rc[] = {&AM_SHA_RANDOM, nullptr};
    ASSERT_EQ(VK_RandomInit(random_, rc, nullptr), 0);
    ASSERT_EQ(VK_RandomUpdate(random_, p_.data(), 8, nullptr), 0);
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DSA, nullptr), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    VK_DestroyAlgorithmObject(&random_);
    VK_DestroyKeyObject(&priv_);
    VK_DestroyKeyObject(&pub_);
    DSA_free(dsa_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  Bytes Sign(const Bytes &hash, const AlgorithmMethod *const *chooser) {
    EXPECT_EQ(VK_SignInit(alg_, priv_, chooser, nullptr), 0);
    EXPECT_EQ(VK_SignUpdate(alg_, hash.data(), static_cast<unsigned int>(hash.size()), nullptr), 0);
    Bytes sig(40);
    unsigned int len = 0;
    EXPECT_EQ(VK_SignFinal(alg_, sig.data(), &len, 40, random_, nullptr), 0);
    sig.resize(len);
    return sig;
  }
  int Verify(const Bytes &hash, const Bytes &sig) {
    EXPECT_EQ(VK_VerifyInit(alg_, pub_, chooser_, nullptr), 0);
    EXPECT_EQ(VK_VerifyUpdate(alg_, hash.data(), static_cast<unsigned int>(hash.size()), nullptr), 0);
    return VK_VerifyFinal(alg_, sig.data(), static_cast<unsigned int>(sig.size()), nullptr, nullptr);
  }
  long baseline_ = 0;
  DSA *dsa_ = nullptr;
  Bytes p_, q_, g_, x_, y_;
  VK_KEY_OBJ priv_ = nullptr, pub_ = nullptr;
  VK_ALGORITHM_OBJ random_ = nullptr, alg_ = nullptr;
  const AlgorithmMethod *chooser_[3] = {&AM_DSA_SIGN, &AM_DSA_VERIFY, nullptr};
};

}  // namespace

TEST_F(DSAHandler, SignsAndVerifiesWithOpenSSL) {
  Bytes hash(20);
  for (int i = 0; i < 20; ++i) hash[i] = static_cast<unsigned char>(i * 7);
  Bytes sig = Sign(hash, chooser_);
  ASSERT_EQ(sig.size(), 40u);
  EXPECT_NE(Sign(hash, chooser_), sig) << "fresh random bytes each time";
  DSA_SIG *s = DSA_SIG_new();
  DSA_SIG_set0(s, BN_bin2bn(sig.data(), 20, nullptr), BN_bin2bn(sig.data() + 20, 20, nullptr));
  EXPECT_EQ(DSA_do_verify(hash.data(), 20, s, dsa_), 1);
  DSA_SIG_free(s);
  EXPECT_EQ(Verify(hash, sig), 0);
  Bytes other = hash;
  other[0] ^= 1;
  EXPECT_EQ(Verify(other, sig), VK_ERR_SIGNATURE);
}

TEST_F(DSAHandler, LengthsAreChecked) {
  ASSERT_EQ(VK_SignInit(alg_, priv_, chooser_, nullptr), 0);
  Bytes hash(21, 1);
  EXPECT_EQ(VK_SignUpdate(alg_, hash.data(), 21, nullptr), VK_ERR_INPUT_LEN) << "more than the block";
  ASSERT_EQ(VK_SignUpdate(alg_, hash.data(), 19, nullptr), 0);
  unsigned char sig[40];
  unsigned int len = 0;
  EXPECT_EQ(VK_SignFinal(alg_, sig, &len, 40, random_, nullptr), VK_ERR_INPUT_LEN) << "a 19-byte hash";
  EXPECT_EQ(VK_SignFinal(alg_, sig, &len, 40, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(VK_SignInit(alg_, pub_, chooser_, nullptr), VK_ERR_WRONG_KEY_INFO) << "a public key cannot sign";
  EXPECT_EQ(VK_SignUpdate(alg_, hash.data(), 1, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
}

TEST_F(DSAHandler, ADegenerateSignatureIsSignedAgain) {
  AlgaSignVerifyTable table = *static_cast<const AlgaSignVerifyTable *>(AM_DSA_SIGN.alga);
  table.Sign = EightSign;
  AlgorithmMethod method = AM_DSA_SIGN;
  method.alga = &table;
  const AlgorithmMethod *chooser[] = {&method, nullptr};
  eights = 1;
  Bytes hash(20, 3);
  Bytes sig = Sign(hash, chooser);
  EXPECT_EQ(eights, -1);
  EXPECT_EQ(Verify(hash, sig), 0);
}

// DSA with SHA-1 and the DER signature, against OpenSSL's DSA_sign/DSA_verify.
TEST_F(DSAHandler, DSAWithSHA1InteroperatesInDER) {
  VK_ALGORITHM_OBJ alg = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&alg), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg, AI_DSAWithSHA1, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA, &AM_DSA_SIGN, &AM_DSA_VERIFY, nullptr};
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  Bytes digest(20);
  SHA1(message.data(), message.size(), digest.data());

  ASSERT_EQ(VK_SignInit(alg, priv_, chooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(alg, message.data(), 5, nullptr), 0);
  unsigned char der[64];
  unsigned int len = 0;
  ASSERT_EQ(VK_SignFinal(alg, der, &len, sizeof der, random_, nullptr), 0);
  EXPECT_EQ(DSA_verify(0, digest.data(), 20, der, static_cast<int>(len), dsa_), 1);

  unsigned char theirs[64];
  unsigned int theirLen = 0;
  ASSERT_EQ(DSA_sign(0, digest.data(), 20, theirs, &theirLen, dsa_), 1);
  auto verify = [&](const unsigned char *sig, unsigned int sigLen) {
    EXPECT_EQ(VK_VerifyInit(alg, pub_, chooser, nullptr), 0);
    EXPECT_EQ(VK_VerifyUpdate(alg, message.data(), 5, nullptr), 0);
    return VK_VerifyFinal(alg, sig, sigLen, nullptr, nullptr);
  };
  EXPECT_EQ(verify(theirs, theirLen), 0);
  EXPECT_EQ(verify(theirs, theirLen - 1), VK_ERR_SIGNATURE) << "truncated DER";
  Bytes flipped(theirs, theirs + theirLen);
  flipped[theirLen - 1] ^= 1;
  EXPECT_EQ(verify(flipped.data(), theirLen), VK_ERR_SIGNATURE);
  EXPECT_EQ(VK_SignFinal(alg, der, &len, sizeof der, random_, nullptr), VK_ERR_NOT_SUPPORTED)
      << "the verification method bound by VerifyInit cannot sign";
  VK_DestroyAlgorithmObject(&alg);
}
