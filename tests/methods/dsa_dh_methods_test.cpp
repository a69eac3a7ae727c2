// Diffie-Hellman through the public calls, and the DSA method adapters'
// own checks.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>

#include <vector>

#include "engines/dsa.h"
#include "support/scripted_random.h"
#include "support/t_counting.h"
#include "veska.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// The bytes come out big-endian with no leading zeros, so the length follows the value: a 160-bit
// number whose top byte is 0 gives 19 bytes, and zero gives an empty vector.
Bytes FromBN(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}

// The calls must run in this order: the selector fixes the algorithm, Init picks the method from
// the chooser, and Update then feeds one byte of seed. Equal seeds give equal streams, which keeps
// the tests repeatable. The caller owns the object and must destroy it. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
VK_ALGORITHM_OBJ SeededRandom(unsigned char seed) {
  VK_ALGORITHM_OBJ r = nullptr;
  EXPECT_EQ(VK_CreateAlgorithmObject(&r), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(r, AI_SHA1Random, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA_RANDOM, nullptr};
  EXPECT_EQ(VK_RandomInit(r, chooser, nullptr), 0);
  EXPECT_EQ(VK_RandomUpdate(r, &seed, 1, nullptr), 0);
  return r;
}

}  // namespace

TEST(DHMethod, TwoPartiesAgreeThroughThePublicCalls) {
  // Taken before the first library object exists, so that the comparison at the end covers all of
  // them.
  long baseline = vktest::LiveBlocks();
  BIGNUM *p = BN_get_rfc2409_prime_1024(nullptr);
  Bytes prime = FromBN(p);
  BN_free(p);
  unsigned char two = 2;
  // The items point into prime and two without copying, so both must outlive the calls that read
  // them. The prime is 1024 bits, hence the 128-byte values below, and the private exponent is 160
  // bits.
  DHKeyAgreeParams params = {
      {prime.data(), static_cast<unsigned int>(prime.size())}, {&two, 1}, 160};
  // A signing method stands first, so Init has to pass over an entry that does not fit key
  // agreement.
  const AlgorithmMethod *chooser[] = {&AM_DSA_SIGN, &AM_DH_KEY_AGREE, nullptr};
  VK_ALGORITHM_OBJ party[2], random[2];
  Bytes pub[2], secret[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(VK_CreateAlgorithmObject(&party[i]), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(party[i], AI_DHKeyAgree, &params), 0);
    ASSERT_EQ(VK_KeyAgreeInit(party[i], nullptr, chooser, nullptr), 0);
    // The parties get seeds 1 and 2. With one seed they would draw the same private value and the
    // agreement would prove nothing.
    random[i] = SeededRandom(static_cast<unsigned char>(i + 1));
    unsigned char out[128];
    unsigned int len = 0;
    EXPECT_EQ(VK_KeyAgreePhase1(party[i], out, nullptr, 128, random[i], nullptr), VK_ERR_NULL_DATA);
    // A short buffer is refused before anything moves: the retry needs no new Init.
    EXPECT_EQ(VK_KeyAgreePhase1(party[i], out, &len, 127, random[i], nullptr), VK_ERR_OUTPUT_LEN);
    // The refused call still reports the length it needs, so a caller can size the buffer from it.
    EXPECT_EQ(len, 128u);
    ASSERT_EQ(VK_KeyAgreePhase1(party[i], out, &len, 128, random[i], nullptr), 0);
    pub[i].assign(out, out + len);
  }
  // This needs a second loop: each party's Phase 2 takes the other's public value, pub[1 - i], and
  // both exist only when the first loop has ended.
  for (int i = 0; i < 2; ++i) {
    unsigned char out[128];
    unsigned int len = 0;
    EXPECT_EQ(VK_KeyAgreePhase2(party[i], out, nullptr, 128, pub[1 - i].data(), 128, nullptr),
              VK_ERR_NULL_DATA);
    EXPECT_EQ(VK_KeyAgreePhase2(party[i], out, &len, 127, pub[1 - i].data(), 128, nullptr),
              VK_ERR_OUTPUT_LEN);
    ASSERT_EQ(VK_KeyAgreePhase2(party[i], out, &len, 128, pub[1 - i].data(), 128, nullptr), 0);
    secret[i].assign(out, out + len);
    // A peer value of 1 is refused (engine code 5).
    const unsigned char one = 1;
    // This call follows a successful Phase 2 on the same object with no new Init, so the code
    // comes from the peer value and not from the object's state. One raised to any exponent is 1,
    // so the secret would be known in advance.
    EXPECT_EQ(VK_KeyAgreePhase2(party[i], out, &len, 128, &one, 1, nullptr), VK_ERR_INPUT_FORMAT);
  }
  // Both sides hold 2^(ab) mod p, reached as (2^b)^a by one and (2^a)^b by the other. The next
  // check shows that a and b were not simply the same number.
  EXPECT_EQ(secret[0], secret[1]);
  EXPECT_NE(pub[0], pub[1]);
  for (int i = 0; i < 2; ++i) {
    VK_DestroyAlgorithmObject(&party[i]);
    VK_DestroyAlgorithmObject(&random[i]);
  }
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

// A private value of no bits would publish 1 and agree on 1: an exponent
// length of 0 is refused when it is set, and a drawn value of 0 is drawn
// again, a bounded number of times.
TEST(DHMethod, ZeroPrivateValuesAreRefusedAndRedrawn) {
  long baseline = vktest::LiveBlocks();
  BIGNUM *bp = BN_get_rfc2409_prime_1024(nullptr);
  Bytes prime = FromBN(bp);
  unsigned char two = 2;
  VK_ALGORITHM_OBJ a = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
  DHKeyAgreeParams none = {{prime.data(), static_cast<unsigned int>(prime.size())}, {&two, 1}, 0};
  // The refusal comes from the setter itself, before any method is chosen. The object stays
  // usable: the same handle takes good parameters below.
  EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_DHKeyAgree, &none), VK_ERR_INPUT_FORMAT);
  // The same in the encoded form: DHParameter with privateValueLength 0.
  Bytes der = {0x30, 0x81, 0x8A, 0x02, 0x81, 0x81, 0x00};
  // The prime's top bit is set, so the 0x00 before it keeps the INTEGER positive and makes it 129
  // bytes (0x81). The SEQUENCE holds 3 + 129 + 3 + 3 = 138 bytes (0x8A).
  der.insert(der.end(), prime.begin(), prime.end());
  der.insert(der.end(), {0x02, 0x01, 0x02, 0x02, 0x01, 0x00});
  Bytes algId = {0x30, 0x81, 0x98, 0x06, 0x09, 0x2A, 0x86,
                 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x03, 0x01};
  // The outer SEQUENCE holds the 11-byte object identifier and the 141 bytes of der, 152 in all
  // (0x98). With its own 3-byte header that makes the 155 (0x9B) checked next.
  algId.insert(algId.end(), der.begin(), der.end());
  ASSERT_EQ(algId.size(), 0x9Bu);
  ITEM encoded = {algId.data(), static_cast<unsigned int>(algId.size())};
  EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_DHKeyAgreeBER, &encoded), VK_ERR_INPUT_FORMAT);
  // The last byte of the encoding is the value of privateValueLength. It is changed in place, so
  // the pointer in encoded stays valid.
  algId.back() = 0x08;  // privateValueLength 8 is fine
  ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_DHKeyAgreeBER, &encoded), 0);

  const AlgorithmMethod *chooser[] = {&AM_DH_KEY_AGREE, nullptr};
  ASSERT_EQ(VK_KeyAgreeInit(a, nullptr, chooser, nullptr), 0);
  unsigned char out[128];
  unsigned int len = 0;
  {
    // Each draw gives 0, so Phase 1 can end only by giving up. It answers a data error after 1000
    // calls instead of looping forever.
    vktest::ScriptedRandom zeros({0x00});
    EXPECT_EQ(VK_KeyAgreePhase1(a, out, &len, 128, zeros.obj(), nullptr), VK_ERR_DATA);
    EXPECT_EQ(zeros.calls(), 1000u) << "the redraws are bounded";
  }
  // The failed Phase 1 is followed by a new Init, so the next case starts from a fresh agreement.
  ASSERT_EQ(VK_KeyAgreeInit(a, nullptr, chooser, nullptr), 0);
  {
    vktest::ScriptedRandom laterFive({0x00, 0x00, 0x05});
    // Two zeros are thrown away and the third draw, 5, is taken as the private value, which
    // accounts for exactly three calls to the random source.
    ASSERT_EQ(VK_KeyAgreePhase1(a, out, &len, 128, laterFive.obj(), nullptr), 0);
    EXPECT_EQ(laterFive.calls(), 3u);
  }
  // y = 2^5 mod p
  ASSERT_EQ(len, 128u);
  // 32 is far below p, so no reduction takes place. The result is still written at the full length
  // of the prime: 127 zero bytes, then 32.
  Bytes expected(128, 0);
  expected[127] = 32;
  EXPECT_EQ(Bytes(out, out + len), expected);
  BN_free(bp);
  VK_DestroyAlgorithmObject(&a);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

// The method tables are called directly here, so the results are the engines' own small codes, not
// the VK_ERR values of the public calls.
TEST(DSAMethods, AdaptersCheckLengthsAfterThePreSign) {
  DSA *dsa = DSA_new();
  ASSERT_EQ(DSA_generate_parameters_ex(dsa, 512, nullptr, 0, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(DSA_generate_key(dsa), 1);
  const BIGNUM *bp, *bq, *bg, *by, *bx;
  DSA_get0_pqg(dsa, &bp, &bq, &bg);
  // OpenSSL hands out the public value first and the private one second. These are borrowed
  // pointers that DSA_free releases, and FromBN copies their bytes.
  DSA_get0_key(dsa, &by, &bx);
  Bytes p = FromBN(bp), q = FromBN(bq), g = FromBN(bg), x = FromBN(bx), y = FromBN(by);
  // The ITEM borrows the vector's storage, so the vectors must not be resized while a key info
  // points at them.
  auto item = [](Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; };
  // One struct serves both directions: its first member is x for signing and y for verifying.
  DSAKeyInfo priv = {item(x), item(p), item(q), item(g)},
             pub = {item(y), item(p), item(q), item(g)};

  auto *sign = static_cast<const AlgaSignVerifyTable *>(AM_DSA_SIGN.alga);
  auto *verify = static_cast<const AlgaSignVerifyTable *>(AM_DSA_VERIFY.alga);
  unsigned int size = 0;
  // Query comes first because it tells how much memory the context needs. The caller supplies that
  // memory and Init fills it.
  ASSERT_EQ(sign->Query(&size, &priv, nullptr, &AM_DSA_SIGN, nullptr), 0);
  std::vector<unsigned char> signCtx(size), verifyCtx;
  ASSERT_EQ(sign->Init(signCtx.data(), &priv, nullptr, &AM_DSA_SIGN, nullptr, nullptr), 0);
  ASSERT_EQ(verify->Query(&size, &pub, nullptr, &AM_DSA_VERIFY, nullptr), 0);
  verifyCtx.resize(size);
  ASSERT_EQ(verify->Init(verifyCtx.data(), &pub, nullptr, &AM_DSA_VERIFY, nullptr, nullptr), 0);

  Bytes hash(20, 0x42), random(20, 0x17), sig(40);
  unsigned int len = 0;
  // Three calls change one thing at a time: a 16-byte hash is refused with 6, room for 39 bytes
  // with 10, and a 20-byte hash with room for 40 passes. The refusals leave the context fit for
  // the good call.
  EXPECT_EQ(
      sign->Sign(signCtx.data(), sig.data(), &len, 40, hash.data(), 16, random.data(), nullptr), 6);
  EXPECT_EQ(
      sign->Sign(signCtx.data(), sig.data(), &len, 39, hash.data(), 20, random.data(), nullptr),
      10);
  ASSERT_EQ(
      sign->Sign(signCtx.data(), sig.data(), &len, 40, hash.data(), 20, random.data(), nullptr), 0);
  EXPECT_EQ(len, 40u);
  int valid = 0;
  // Verification wants exactly 20 bytes of hash and 40 of signature, so one byte too few or too
  // many gives 6. That is a failed call, distinct from a completed one that reports its verdict
  // through valid.
  EXPECT_EQ(verify->Verify(verifyCtx.data(), &valid, hash.data(), 19, sig.data(), 40, nullptr), 6);
  EXPECT_EQ(verify->Verify(verifyCtx.data(), &valid, hash.data(), 20, sig.data(), 41, nullptr), 6);
  ASSERT_EQ(verify->Verify(verifyCtx.data(), &valid, hash.data(), 20, sig.data(), 40, nullptr), 0);
  EXPECT_EQ(valid, 1);
  // Each table carries both entry points, but the one for the other direction answers 9.
  EXPECT_EQ(sign->Verify(signCtx.data(), &valid, hash.data(), 20, sig.data(), 40, nullptr), 9);
  EXPECT_EQ(
      verify->Sign(verifyCtx.data(), sig.data(), &len, 40, hash.data(), 20, random.data(), nullptr),
      9);
  unsigned int block = 0;
  EXPECT_EQ(sign->GetBlockLen(signCtx.data(), &block), 0);
  EXPECT_EQ(block, 20u);

  // The installed destructors release the engines' integers.
  ResizeContext rc = {signCtx.data(), static_cast<unsigned int>(signCtx.size()), nullptr};
  // The table writes its destructor into rc, and the caller then runs it on the context. This must
  // happen while the vectors still hold the contexts, since the vectors free only their own bytes.
  ASSERT_EQ(sign->SetContextDestructor(&rc), 0);
  rc.destructor(rc.context);
  rc = {verifyCtx.data(), static_cast<unsigned int>(verifyCtx.size()), nullptr};
  ASSERT_EQ(verify->SetContextDestructor(&rc), 0);
  rc.destructor(rc.context);
  DSA_free(dsa);
}

// Parameters, keys, signature and agreement, all made through the public calls.
TEST(ParameterGeneration, DSAAndDHFromParametersToUse) {
  long baseline = vktest::LiveBlocks();
  VK_ALGORITHM_OBJ random = SeededRandom(7), gen = nullptr, params = nullptr, keyGen = nullptr,
                   sign = nullptr;
  const AlgorithmMethod *chooser[] = {
      &AM_DSA_PARAM_GEN, &AM_DSA_KEY_GEN,  &AM_DSA_SIGN, &AM_DSA_VERIFY,
      &AM_DH_PARAM_GEN,  &AM_DH_KEY_AGREE, nullptr};
  // DSA parameters of 512 bits.
  ASSERT_EQ(VK_CreateAlgorithmObject(&gen), 0);
  DSAParamGenParams dsaBits = {512};
  ASSERT_EQ(VK_SetAlgorithmInfo(gen, AI_DSAParamGen, &dsaBits), 0);
  ASSERT_EQ(VK_GenerateInit(gen, chooser, nullptr), 0);
  VK_KEY_OBJ pub = nullptr, priv = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&pub), 0);
  ASSERT_EQ(VK_CreateKeyObject(&priv), 0);
  // An object initialised for parameter generation refuses to make a key pair, and the refusal
  // does not spoil it: the parameters are generated from the same object next.
  EXPECT_EQ(VK_GenerateKeypair(gen, pub, priv, random, nullptr), VK_ERR_ALG_OPERATION);
  ASSERT_EQ(VK_CreateAlgorithmObject(&params), 0);
  ASSERT_EQ(VK_GenerateParameters(gen, params, random, nullptr), 0);
  void *info = nullptr;
  // The result object was created empty and had no selector set. It can be read back as key
  // generation input, which is why params goes straight into GenerateInit below.
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, params, AI_DSAKeyGen), 0);
  auto *pqg = static_cast<DSAParams *>(info);
  EXPECT_EQ(pqg->p.len, 64u);
  EXPECT_EQ(pqg->q.len, 20u);
  // A key pair on them, and a signature that verifies.
  ASSERT_EQ(VK_GenerateInit(params, chooser, nullptr), 0);
  ASSERT_EQ(VK_GenerateKeypair(params, pub, priv, random, nullptr), 0);
  ASSERT_EQ(VK_CreateAlgorithmObject(&sign), 0);
  // AI_DSA takes the 20-byte hash itself as its input; no digest method is in the chooser.
  ASSERT_EQ(VK_SetAlgorithmInfo(sign, AI_DSA, nullptr), 0);
  Bytes hash(20, 0x33), sig(40);
  unsigned int len = 0;
  ASSERT_EQ(VK_SignInit(sign, priv, chooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(sign, hash.data(), 20, nullptr), 0);
  ASSERT_EQ(VK_SignFinal(sign, sig.data(), &len, 40, random, nullptr), 0);
  // The same object turns from signing to verifying by a new Init with the public key. Signing
  // needs the random object, while verifying passes null for it.
  ASSERT_EQ(VK_VerifyInit(sign, pub, chooser, nullptr), 0);
  ASSERT_EQ(VK_VerifyUpdate(sign, hash.data(), 20, nullptr), 0);
  EXPECT_EQ(VK_VerifyFinal(sign, sig.data(), 40, nullptr, nullptr), 0);

  // DH parameters: the result object holds {p, g, exponent bits}.
  VK_ALGORITHM_OBJ dhGen = nullptr, dh = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&dhGen), 0);
  // An exponent of 2048 bits does not fit a 512-bit prime. The setter accepts the pair, and the
  // refusal comes at GenerateInit.
  DHParamGenParams tooLong = {512, 2048};
  ASSERT_EQ(VK_SetAlgorithmInfo(dhGen, AI_DHParamGen, &tooLong), 0);
  EXPECT_EQ(VK_GenerateInit(dhGen, chooser, nullptr), VK_ERR_MODULUS_LEN);
  VK_DestroyAlgorithmObject(&dhGen);
  ASSERT_EQ(VK_CreateAlgorithmObject(&dhGen), 0);
  DHParamGenParams dhBits = {512, 160};
  ASSERT_EQ(VK_SetAlgorithmInfo(dhGen, AI_DHParamGen, &dhBits), 0);
  ASSERT_EQ(VK_GenerateInit(dhGen, chooser, nullptr), 0);
  ASSERT_EQ(VK_CreateAlgorithmObject(&dh), 0);
  ASSERT_EQ(VK_GenerateParameters(dhGen, dh, random, nullptr), 0);
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, dh, AI_DHKeyAgree), 0);
  auto *agree = static_cast<DHKeyAgreeParams *>(info);
  EXPECT_EQ(agree->prime.len, 64u);
  EXPECT_EQ(agree->exponentBits, 160u);
  // The generated object serves directly for key agreement, and its public value is as long as the
  // prime, 64 bytes.
  ASSERT_EQ(VK_KeyAgreeInit(dh, nullptr, chooser, nullptr), 0);
  unsigned char y[64];
  ASSERT_EQ(VK_KeyAgreePhase1(dh, y, &len, 64, random, nullptr), 0);

  for (auto *a : {&random, &gen, &params, &keyGen, &sign, &dhGen, &dh})
    VK_DestroyAlgorithmObject(a);
  VK_DestroyKeyObject(&pub);
  VK_DestroyKeyObject(&priv);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}
