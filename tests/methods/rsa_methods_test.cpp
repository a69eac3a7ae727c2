// RSA methods through the public calls: generated keys, raw public and CRT
// private operations against OpenSSL, and the size limits.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <vector>

#include "engines/rsa.h"
#include "engines/status.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Shared by the tests for generating, encrypting and decrypting; each Init takes the entry that
// fits its algorithm and key. The null entry ends the list and must stay last.
const AlgorithmMethod *const kChooser[] = {
    &AM_SHA_RANDOM,         &AM_TOKEN_RSA_CRT_DECRYPT, &AM_RSA_KEY_GEN,
    &AM_RSA_STRONG_KEY_GEN, &AM_RSA_ENCRYPT,           &AM_RSA_DECRYPT,
    &AM_RSA_CRT_ENCRYPT,    &AM_RSA_CRT_DECRYPT,       nullptr};

class RSAMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before Make creates the first object; otherwise the random object would be counted as
    // part of the baseline.
    baseline_ = vktest::LiveBlocks();
    random_ = Make(AI_SHA1Random, nullptr);
    ASSERT_EQ(VK_RandomInit(random_, kChooser, nullptr), 0);
    const unsigned char seed[] = "rsa methods";
    // sizeof counts the terminating zero, so 12 bytes of seed go in. The seed is fixed, so the
    // generated keys are the same in each run.
    ASSERT_EQ(VK_RandomUpdate(random_, seed, sizeof seed, nullptr), 0);
  }
  void TearDown() override {
    // The loop variable is a copy of the handle, so the vector keeps its old values after the
    // objects are gone. Nothing may use them after this point.
    for (auto *a : algs_) VK_DestroyAlgorithmObject(&a);
    for (auto *k : keys_) VK_DestroyKeyObject(&k);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  VK_ALGORITHM_OBJ Make(VK_ALGORITHM_INFO_SELECTOR s, const void *info) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(a, s, info), 0);
    // Each object is recorded here, random_ included, so TearDown frees it even when an ASSERT
    // leaves the test early.
    algs_.push_back(a);
    return a;
  }
  VK_KEY_OBJ Key() {
    VK_KEY_OBJ k = nullptr;
    EXPECT_EQ(VK_CreateKeyObject(&k), 0);
    keys_.push_back(k);
    return k;
  }
  // One whole-block operation through the public calls.
  int Run(VK_ALGORITHM_INFO_SELECTOR s, bool encrypt, VK_KEY_OBJ key, const Bytes &in, Bytes *out,
          const AlgorithmMethod *const *chooser = kChooser) {
    // Each call uses a new object, so a failed Init or Final in one case cannot affect the next.
    VK_ALGORITHM_OBJ a = Make(s, nullptr);
    int status = encrypt ? VK_EncryptInit(a, key, chooser, nullptr)
                         : VK_DecryptInit(a, key, chooser, nullptr);
    // On this path out is left untouched and still holds the result of an earlier call.
    if (status != 0) return status;
    // The 256 spare bytes leave room for one more block of the largest modulus, 2048 bits.
    out->assign(in.size() + 256, 0);
    unsigned int len = 0, tail = 0;
    auto update = encrypt ? VK_EncryptUpdate : VK_DecryptUpdate;
    auto final = encrypt ? VK_EncryptFinal : VK_DecryptFinal;
    status = update(a, out->data(), &len, static_cast<unsigned int>(out->size()), in.data(),
                    static_cast<unsigned int>(in.size()), nullptr, nullptr);
    // Final gets a maximum of 0 bytes, so for whole blocks all the output must have come from
    // Update. Input left over from a partial block is reported here.
    if (status == 0) status = final(a, out->data() + len, &tail, 0, nullptr, nullptr);
    out->resize(len + tail);
    return status;
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ random_ = nullptr;
  std::vector<VK_ALGORITHM_OBJ> algs_;
  std::vector<VK_KEY_OBJ> keys_;
};

// Reads the item as a big-endian number and allocates a new BIGNUM, which the caller must free or
// hand over.
BIGNUM *BN(const ITEM &i) { return BN_bin2bn(i.data, static_cast<int>(i.len), nullptr); }

// The public exponent 65537, which is 0x010001, in big-endian order.
unsigned char kF4[] = {1, 0, 1};

}  // namespace

TEST_F(RSAMethods, GeneratedKeysWorkBothWaysAndMatchOpenSSL) {
  RSAKeyGenParams params = {768, {kF4, 3}};
  VK_ALGORITHM_OBJ gen = Make(AI_RSAKeyGen, &params);
  ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  VK_KEY_OBJ pub = Key(), priv = Key();
  ASSERT_EQ(VK_GenerateKeypair(gen, pub, priv, random_, nullptr), 0);
  void *out = nullptr;
  // This form of the key holds the primes, the CRT exponents and the coefficient as well, and all
  // of them are needed to build the OpenSSL key.
  ASSERT_EQ(VK_GetKeyInfo(&out, priv, KI_PKCS_RSAPrivate), 0);
  auto *key = static_cast<RSAPrivateKeyInfo *>(out);
  EXPECT_EQ(key->modulus.len, 96u);

  RSA *rsa = RSA_new();
  // The set0 calls take ownership of the numbers passed to them, so the single RSA_free at the end
  // releases all eight.
  RSA_set0_key(rsa, BN(key->modulus), BN(key->publicExponent), BN(key->privateExponent));
  RSA_set0_factors(rsa, BN(key->prime1), BN(key->prime2));
  RSA_set0_crt_params(rsa, BN(key->exponent1), BN(key->exponent2), BN(key->coefficient));
  // OpenSSL checks that p and q are prime, that n is their product and that e and d belong
  // together, independently of the library's own arithmetic.
  EXPECT_EQ(RSA_check_key(rsa), 1);

  Bytes message(96, 0x5A);
  message[0] = 0x01;  // below n
  Bytes cipher, plain, theirs(96);
  ASSERT_EQ(Run(AI_RSAPublic, true, pub, message, &cipher), 0);
  // Without padding, RSA is deterministic, so the two ciphertexts can be compared directly. It
  // also requires input exactly as long as the modulus, 96 bytes.
  ASSERT_EQ(RSA_public_encrypt(96, message.data(), theirs.data(), rsa, RSA_NO_PADDING), 96);
  EXPECT_EQ(cipher, theirs);
  // The token method comes first in the chooser and is skipped: a software key.
  ASSERT_EQ(Run(AI_RSAPrivate, false, priv, cipher, &plain), 0);
  EXPECT_EQ(plain, message);
  // A chooser with just the blinding method makes sure that this method does the work. Blinding
  // must not alter the result, so the plaintext is the same.
  const AlgorithmMethod *blind[] = {&AM_RSA_CRT_DECRYPT_BLIND, nullptr};
  ASSERT_EQ(Run(AI_RSAPrivate, false, priv, cipher, &plain, blind), 0);
  EXPECT_EQ(plain, message);
  // A partial block at Final: 525.
  Bytes partial(95, 1);
  EXPECT_EQ(Run(AI_RSAPublic, true, pub, partial, &cipher), VK_ERR_INPUT_LEN);
  // A public key cannot do the private operation (no full private form).
  EXPECT_EQ(Run(AI_RSAPrivate, false, pub, cipher, &plain), VK_ERR_WRONG_KEY_INFO);
  RSA_free(rsa);
}

TEST_F(RSAMethods, SizeLimits) {
  // A 2049-bit modulus is refused by every RSA method at Init.
  Bytes modulus(257, 0xFF);
  // A top byte of 0x01 counts for one bit: 256 * 8 + 1 = 2049, one more than the limit.
  modulus[0] = 0x01;
  RSAPublicKeyInfo big = {{modulus.data(), 257}, {kF4, 3}};
  VK_KEY_OBJ pub = Key();
  ASSERT_EQ(VK_SetKeyInfo(pub, KI_RSAPublic, &big), 0);
  Bytes out;
  EXPECT_EQ(Run(AI_RSAPublic, true, pub, Bytes(257, 0), &out), VK_ERR_MODULUS_LEN);
  // The decrypt direction gets the same public key, which also shows that the size is reported and
  // not some complaint about the kind of key.
  EXPECT_EQ(Run(AI_RSAPublic, false, pub, Bytes(257, 0), &out), VK_ERR_MODULUS_LEN);

  // The plain generator is tried on both sides of its limits: 255 and 2049 fail, 256 passes. For
  // the strong one, 1000 is refused for its form while 1008, a multiple of 16, passes; 496 is also
  // a multiple of 16 but too short, hence the other code.
  struct Case {
    VK_ALGORITHM_INFO_SELECTOR selector;
    unsigned int bits;
    int expect;
  } cases[] = {{AI_RSAKeyGen, 255, VK_ERR_MODULUS_LEN},
               {AI_RSAKeyGen, 2049, VK_ERR_MODULUS_LEN},
               {AI_RSAKeyGen, 256, 0},
               {AI_RSAStrongKeyGen, 1000, VK_ERR_ALG_INFO_FORMAT},
               {AI_RSAStrongKeyGen, 1008, 0},
               {AI_RSAStrongKeyGen, 496, VK_ERR_MODULUS_LEN}};
  for (const Case &c : cases) {
    RSAKeyGenParams params = {c.bits, {kF4, 3}};
    // Make expects the setter to succeed for all six sizes, so each refusal has to come from
    // GenerateInit.
    VK_ALGORITHM_OBJ gen = Make(c.selector, &params);
    EXPECT_EQ(VK_GenerateInit(gen, kChooser, nullptr), c.expect) << c.bits;
  }
}

TEST(RSAStrongKeyGen, DrawsSixSeeds) {
  auto *t = static_cast<const AlgaGenerateTable *>(AM_RSA_STRONG_KEY_GEN.alga);
  RSAKeyGenParams params = {1024, {kF4, 3}};
  unsigned int size = 0, second = 0, random = 0;
  VK_ResultType r1, r2;
  ASSERT_EQ(t->Query(&size, &second, &random, &r1, &r2, &params, &AM_RSA_STRONG_KEY_GEN, nullptr),
            0);
  // 28 bytes are seven 32-bit words, the size of the list that Init fills below.
  EXPECT_EQ(second, 28u);
  // 180 bytes in all. The 64 is half of the 1024-bit modulus, the length of one prime, and the
  // group 13, 13, 64 occurs once for each prime.
  EXPECT_EQ(random, 13u + 13 + 64 + 13 + 13 + 64);
  EXPECT_EQ(r1.keyInfoType, &KIT_PKCS_RSAPrivate);
  EXPECT_EQ(r2.keyInfoType, &KIT_RSAPublic);
  std::vector<unsigned char> ctx(size);
  std::uint32_t list[7] = {};
  ASSERT_EQ(t->Init(ctx.data(), list, &params, &AM_RSA_STRONG_KEY_GEN, nullptr, nullptr), 0);
  // The first word is the count, 6, and the others are the lengths of the seeds in order. They add
  // up to the 180 bytes that Query asked for.
  EXPECT_EQ(std::vector<std::uint32_t>(list, list + 7),
            (std::vector<std::uint32_t>{6, 13, 13, 64, 13, 13, 64}));
  ResizeContext rc = {ctx.data(), size, nullptr};
  ASSERT_EQ(t->SetContextDestructor(&rc), 0);
  // The context lives in a plain vector, so what the engine allocated inside it has to be released
  // by this call before the vector goes.
  rc.destructor(rc.context);
}

// The maximum output is the input rounded up to whole blocks; one that
// would pass 2^32 - 1 is refused rather than wrapped to a small length.
TEST(RSAMethodTables, MaxOutputLengthDoesNotWrap) {
  // The contexts are zeroed and never initialised: the length calculation gets by with blockLen
  // alone, so no key is needed.
  veska::A_RSA_CTX pub{};
  veska::A_RSA_CRT_CTX crt{};
  pub.blockLen = crt.blockLen = 96;
  const struct {
    const AlgorithmMethod *method;
    void *context;
  } tables[] = {{&AM_RSA_ENCRYPT, &pub}, {&AM_RSA_CRT_DECRYPT, &crt}};
  for (const auto &t : tables) {
    auto *alga = static_cast<const AlgaEncryptDecryptTable *>(t.method->alga);
    unsigned int len = 7;
    EXPECT_EQ(alga->GetMaxOutputLen(t.context, &len, 1), 0);
    EXPECT_EQ(len, 96u);
    // 44739242 * 96 = 4294967232, which is 0xFFFFFFC0, the largest multiple of 96 that fits in 32
    // bits. An exact multiple is not rounded up further.
    EXPECT_EQ(alga->GetMaxOutputLen(t.context, &len, 0xFFFFFFC0u), 0);  // 44739242 blocks
    EXPECT_EQ(len, 0xFFFFFFC0u);
    len = 7;
    // One byte more needs another block, 4294967328 in all, which would wrap to 32. The call fails
    // instead and leaves len at 7.
    EXPECT_EQ(alga->GetMaxOutputLen(t.context, &len, 0xFFFFFFC1u), veska::ALG_ERR_LEN);
    EXPECT_EQ(len, 7u);
    // The largest input also catches a sum that wraps before the division: 0xFFFFFFFF + 95 would
    // become 94, and so 0 blocks.
    EXPECT_EQ(alga->GetMaxOutputLen(t.context, &len, 0xFFFFFFFFu), veska::ALG_ERR_LEN);
  }
}
