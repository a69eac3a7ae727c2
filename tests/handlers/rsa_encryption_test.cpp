// PKCS #1 v1.5 and SET OAEP RSA encryption through the public calls, with
// OpenSSL's RSA as the other side.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rsa_test_key.h"
#include "support/scripted_random.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The ITEM points into the vector's own storage, so the vector must stay alive and must not be
// resized while the ITEM is in use.
ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }

// The list ends with a null pointer. It names both the plain and the CRT methods, for both
// directions, so one table serves every Init call in these tests.
const AlgorithmMethod *const kChooser[] = {&AM_RSA_ENCRYPT, &AM_RSA_DECRYPT, &AM_RSA_CRT_ENCRYPT,
                                           &AM_RSA_CRT_DECRYPT, nullptr};

// Each test gets a fresh 512-bit key, so k, the modulus length in bytes, is 64 throughout the
// fixture. TearDown compares the number of live blocks with the count from before the setup, so an
// object that a test forgets to destroy makes that test fail.
class RSAEncryption : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count has to be taken before the key and the random object exist, because TearDown
    // compares after both are gone.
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
    // The key goes before the comparison below. Its blocks were created after the baseline and
    // would otherwise count as a leak.
    key_.reset();
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Takes one message through Init, Update and Final on a fresh object and returns the first
  // status that is not 0. Later steps are skipped after a failure, so a caller sees the code but
  // not which step gave it. The default maxOut of 64 is exactly one block of the fixture's key.
  int Run(VK_ALGORITHM_INFO_SELECTOR s, bool encrypt, VK_KEY_OBJ key, const Bytes &in, Bytes *out,
          unsigned int maxOut = 64) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(a, s, nullptr), 0);
    int status = encrypt ? VK_EncryptInit(a, key, kChooser, nullptr)
                         : VK_DecryptInit(a, key, kChooser, nullptr);
    out->assign(maxOut, 0);
    unsigned int len = 0;
    // Both directions have the same signatures, so a pair of function pointers is enough to share
    // the calls below.
    auto update = encrypt ? VK_EncryptUpdate : VK_DecryptUpdate;
    auto final = encrypt ? VK_EncryptFinal : VK_DecryptFinal;
    if (status == 0)
      status = update(a, out->data(), &len, maxOut, in.data(), static_cast<unsigned int>(in.size()),
                      random_, nullptr);
    // Final writes from the start of out again and reuses len. That fits because Update delivers
    // nothing here: AShortOutputChangesNothing calls it with a null buffer and room for 0 bytes.
    if (status == 0) status = final(a, out->data(), &len, maxOut, random_, nullptr);
    // On failure out becomes empty, so bytes left from a refused call cannot pass for a result.
    out->resize(status == 0 ? len : 0);
    VK_DestroyAlgorithmObject(&a);
    return status;
  }
  // Applies the bare RSA operation, which exposes the padded block inside a ciphertext or seals a
  // hand-made block. Without padding the input must be exactly 64 bytes and numerically below the
  // modulus. A 512-bit modulus has its top bit set, so a first byte of at most 0x7F is enough to
  // guarantee that.
  Bytes Raw(const Bytes &block, bool privateOp) {  // OpenSSL without padding
    Bytes out(64);
    int n = privateOp ? RSA_private_decrypt(64, block.data(), out.data(), rsa_, RSA_NO_PADDING)
                      : RSA_public_encrypt(64, block.data(), out.data(), rsa_, RSA_NO_PADDING);
    EXPECT_EQ(n, 64);
    return out;
  }
  long baseline_ = 0;
  std::unique_ptr<vktest::RSATestKey> key_;
  // rsa_, priv_ and pub_ are borrowed from key_, which owns them. They must not be freed here and
  // are dead once key_ is reset.
  RSA *rsa_ = nullptr;
  VK_KEY_OBJ priv_ = nullptr, pub_ = nullptr;
  VK_ALGORITHM_OBJ random_ = nullptr;
};

}  // namespace

TEST_F(RSAEncryption, PKCS1InteroperatesWithOpenSSL) {
  // 53 is 64 - 11, the longest message that fits. It leaves the minimum of 8 padding bytes, at
  // offsets 2 to 9, with the zero separator at 10 and the message from 11.
  Bytes message(53, 0x42), out, plain(64);
  // Block type 2 by our public handler, opened by OpenSSL.
  ASSERT_EQ(Run(AI_PKCS_RSAPublic, true, pub_, message, &out), 0);
  ASSERT_EQ(out.size(), 64u);
  Bytes block = Raw(out, true);
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x02);
  // A zero among the padding bytes would be taken for the separator, and the opened message would
  // start too early.
  for (int i = 2; i < 10; ++i) EXPECT_NE(block[i], 0x00) << i;
  EXPECT_EQ(RSA_private_decrypt(64, out.data(), plain.data(), rsa_, RSA_PKCS1_PADDING), 53);
  // And the other way: OpenSSL's type 2, opened by our private handler.
  Bytes theirs(64);
  // With 20 message bytes the padding grows to 64 - 3 - 20 = 41 bytes, so the handler has to
  // search for the separator instead of expecting it at offset 10.
  ASSERT_EQ(RSA_public_encrypt(20, message.data(), theirs.data(), rsa_, RSA_PKCS1_PADDING), 64);
  ASSERT_EQ(Run(AI_PKCS_RSAPrivate, false, priv_, theirs, &out), 0);
  EXPECT_EQ(out, Bytes(20, 0x42));
  // Block type 1 (signing) by our private handler, checked by OpenSSL.
  ASSERT_EQ(Run(AI_PKCS_RSAPrivate, true, priv_, Bytes(36, 7), &out), 0);
  // The return value is the length of the recovered message, so 36 shows that OpenSSL accepted the
  // padding and found the separator in the right place.
  EXPECT_EQ(RSA_public_decrypt(64, out.data(), plain.data(), rsa_, RSA_PKCS1_PADDING), 36);
  // OpenSSL's type 1, opened by our public handler.
  ASSERT_EQ(RSA_private_encrypt(36, message.data(), theirs.data(), rsa_, RSA_PKCS1_PADDING), 64);
  ASSERT_EQ(Run(AI_PKCS_RSAPublic, false, pub_, theirs, &out), 0);
  EXPECT_EQ(out, Bytes(36, 0x42));
}

TEST_F(RSAEncryption, PKCS1LimitsAndMalformedBlocks) {
  Bytes out;
  EXPECT_EQ(Run(AI_PKCS_RSAPublic, true, pub_, Bytes(54, 1), &out), VK_ERR_INPUT_LEN)
      << "k - 11 at most";
  // The message is at the permitted maximum, so the output room, one byte short of a block, is
  // what gets refused.
  EXPECT_EQ(Run(AI_PKCS_RSAPublic, true, pub_, Bytes(53, 1), &out, 63), VK_ERR_OUTPUT_LEN);
  // An empty message under block type 1: 00 01, k - 3 bytes FF, 00.
  ASSERT_EQ(Run(AI_PKCS_RSAPrivate, true, priv_, Bytes{}, &out), 0);
  // The public operation undoes the private one and leaves the padded block in view.
  Bytes block = Raw(out, false);
  Bytes expected(64, 0xFF);
  // With no message the FF run covers offsets 2 to 62, which is 61 bytes, and the separator is the
  // last byte of the block.
  expected[0] = 0x00, expected[1] = 0x01, expected[63] = 0x00;
  EXPECT_EQ(block, expected);
  // Malformed blocks reach the decoders through the other key's operation.
  struct Case {
    const char *what;
    bool type2;
    Bytes block;
    int status;
  };
  // Builds a 64-byte block in which fill serves as both the padding and the message. A separator
  // of 0 means none is placed, which is unambiguous because offset 0 holds b0. With separator 10,
  // offsets 2 to 9 are 8 padding bytes and 53 message bytes follow.
  auto make = [](unsigned char b0, unsigned char b1, unsigned int separator, unsigned char fill) {
    Bytes b(64, fill);
    b[0] = b0, b[1] = b1;
    if (separator != 0) b[separator] = 0x00;
    return b;
  };
  // The pairs sit on either side of a limit: separator 10 leaves 8 padding bytes and passes,
  // separator 9 leaves 7 and is refused. The first bytes used are 0x00 and 0x01, which keeps the
  // blocks below the modulus so that the bare RSA operation takes them.
  const Case cases[] = {
      {"type 2, 8 padding bytes", true, make(0x00, 0x02, 10, 0x11), 0},
      {"type 2, 7 padding bytes", true, make(0x00, 0x02, 9, 0x11), VK_ERR_INPUT_FORMAT},
      {"type 2, no padding", true, make(0x00, 0x02, 2, 0x11), VK_ERR_INPUT_FORMAT},
      {"type 2, wrong type", true, make(0x00, 0x01, 10, 0x11), VK_ERR_INPUT_FORMAT},
      {"type 2, non-zero first byte", true, make(0x01, 0x02, 10, 0x11), VK_ERR_INPUT_FORMAT},
      {"type 2, no separator", true, make(0x00, 0x02, 0, 0x11), VK_ERR_INPUT_FORMAT},
      {"type 1, FF run and separator", false, make(0x00, 0x01, 10, 0xFF), 0},
      {"type 1, empty run: longer than k - 11", false, make(0x00, 0x01, 2, 0x33),
       VK_ERR_INPUT_FORMAT},
      {"type 1, wrong type", false, make(0x00, 0x02, 10, 0xFF), VK_ERR_INPUT_FORMAT},
      {"type 1, no separator", false, make(0x00, 0x01, 0, 0xFF), VK_ERR_INPUT_FORMAT},
      {"type 1, run ended by another byte", false,
       [] {
         Bytes b(64, 0xFF);
         // The FF run stops at offset 9 after 7 bytes, while a zero still follows at offset 20. A
         // decoder that merely looked for the first zero would accept this block.
         b[0] = 0, b[1] = 1, b[9] = 0x11, b[20] = 0;
         return b;
       }(),
       VK_ERR_INPUT_FORMAT},
  };
  for (const Case &c : cases) {
    // The block is sealed with the opposite operation to the one under test, so the handler's own
    // RSA step brings back exactly the bytes in c.block.
    int status = c.type2 ? Run(AI_PKCS_RSAPrivate, false, priv_, Raw(c.block, false), &out)
                         : Run(AI_PKCS_RSAPublic, false, pub_, Raw(c.block, true), &out);
    EXPECT_EQ(status, c.status) << c.what;
    if (status == 0) {
      // The search starts at 2 because byte 0 of an accepted block is itself zero. In both
      // accepted cases it stops at 10, so the expected message is the 53 bytes from offset 11.
      unsigned int separator = 2;
      while (c.block[separator] != 0) ++separator;
      EXPECT_EQ(out, Bytes(c.block.begin() + separator + 1, c.block.end())) << c.what;
    }
  }
  // A short output buffer for the result.
  Bytes theirs(64);
  ASSERT_EQ(RSA_public_encrypt(20, Bytes(20, 3).data(), theirs.data(), rsa_, RSA_PKCS1_PADDING),
            64);
  VK_ALGORITHM_OBJ a = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_PKCS_RSAPrivate, nullptr), 0);
  ASSERT_EQ(VK_DecryptInit(a, priv_, kChooser, nullptr), 0);
  unsigned char buf[64];
  unsigned int len = 0;
  // Opening a block draws no padding, so the random object may be null in both calls.
  ASSERT_EQ(VK_DecryptUpdate(a, buf, &len, 64, theirs.data(), 64, nullptr, nullptr), 0);
  // The message is 20 bytes long, so room for 19 is one too few even though the block itself is 64
  // bytes.
  EXPECT_EQ(VK_DecryptFinal(a, buf, &len, 19, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  // The refused call still reports the length it needs, and this is the length of the message, not
  // of the block.
  EXPECT_EQ(len, 20u);
  VK_DestroyAlgorithmObject(&a);
}

TEST_F(RSAEncryption, SetOaepRoundTripsWithExactLength) {
  // The SET block takes exactly k - 25 bytes, here 64 - 25 = 39. Unlike PKCS #1, a shorter message
  // is refused as well, hence the checks with 38 and 40 below.
  Bytes message(39);
  for (int i = 0; i < 39; ++i) message[i] = static_cast<unsigned char>(i * 5 + 1);
  Bytes out, plain;
  EXPECT_EQ(Run(AI_SET_OAEP_RSAPublic, true, pub_, Bytes(38, 1), &out), VK_ERR_INPUT_LEN);
  EXPECT_EQ(Run(AI_SET_OAEP_RSAPublic, true, pub_, Bytes(40, 1), &out), VK_ERR_INPUT_LEN);
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPublic, true, pub_, message, &out), 0);
  Bytes block = Raw(out, true);
  // The first byte must not be zero, and a value up to 0x7F keeps the block below a modulus whose
  // top bit is set.
  EXPECT_GE(block[0], 0x01);
  EXPECT_LE(block[0], 0x7F);
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPrivate, false, priv_, out, &plain), 0);
  EXPECT_EQ(plain, message);
  // A tampered block: byte 1 or the zero run no longer checks.
  Bytes tampered = block;
  // One bit changes and byte 0 stays as it was, so the block is still below the modulus and the
  // refusal comes from the decoder's checks, not from the RSA step.
  tampered[5] ^= 0x40;
  EXPECT_EQ(Run(AI_SET_OAEP_RSAPrivate, false, priv_, Raw(tampered, false), &plain),
            VK_ERR_INPUT_FORMAT);
  // The private direction works as well (signing with the SET block).
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPrivate, true, priv_, message, &out), 0);
  ASSERT_EQ(Run(AI_SET_OAEP_RSAPublic, false, pub_, out, &plain), 0);
  EXPECT_EQ(plain, message);
}

TEST_F(RSAEncryption, TinyModulusIsRefused) {
  // The modulus is 11 bytes long, and 11 is already the overhead of a PKCS #1 block, so not even
  // an empty message leaves spare room.
  Bytes n = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}, e = {3};
  RSAPublicKeyInfo tiny = {Item(n), Item(e)};
  VK_KEY_OBJ key = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&key), 0);
  // The key object accepts this key. The refusal is expected later, from the calls inside Run.
  ASSERT_EQ(VK_SetKeyInfo(key, KI_RSAPublic, &tiny), 0);
  Bytes out;
  EXPECT_EQ(Run(AI_PKCS_RSAPublic, true, key, Bytes(1, 1), &out), VK_ERR_NOT_SUPPORTED);
  VK_DestroyKeyObject(&key);
}

// An exponent longer than the modulus is refused at Init: it could only cost
// time (a multiplication per exponent bit for every block).
TEST_F(RSAEncryption, AnExponentLongerThanTheModulusIsRefused) {
  const BIGNUM *n = nullptr;
  // RSA_get0_key hands out a pointer into rsa_, so n must not be freed. The null arguments skip
  // the two exponents.
  RSA_get0_key(rsa_, &n, nullptr, nullptr);
  // The modulus has 64 bytes, so longE is one byte too long and fitE has just the same length.
  // Made of 0x01 bytes, fitE is also smaller than the modulus, whose first byte is at least 0x80.
  Bytes modulus(BN_num_bytes(n)), longE(65, 0x01), fitE(64, 0x01);
  BN_bn2bin(n, modulus.data());
  Bytes out;
  // The loop runs over pointers so that the comparison with &longE below can tell which exponent
  // is in use.
  for (Bytes *e : {&longE, &fitE}) {
    RSAPublicKeyInfo info = {Item(modulus), Item(*e)};
    VK_KEY_OBJ key = nullptr;
    ASSERT_EQ(VK_CreateKeyObject(&key), 0);
    ASSERT_EQ(VK_SetKeyInfo(key, KI_RSAPublic, &info), 0) << "the key itself is decoded as it is";
    // The status is all that gets checked, since these made-up exponents have no private key to
    // open the output with.
    int status = Run(AI_PKCS_RSAPublic, true, key, Bytes(1, 1), &out);
    if (e == &longE) {
      EXPECT_EQ(status, VK_ERR_EXPONENT_LEN);
    } else {
      EXPECT_EQ(status, 0) << "a long exponent that fits the modulus still works";
    }
    VK_DestroyKeyObject(&key);
  }
}

// A Final that finds too little room answers 536 and changes nothing: the
// same call with room gives the output the first would have. Any other
// failure leaves the object answering 514 until the next Init.
TEST_F(RSAEncryption, AShortOutputChangesNothing) {
  // privateEncrypt selects the key for sealing, and the other half of the pair then opens. length
  // must suit the selector: the OAEP rows need exactly 39, the PKCS #1 rows may have anything up
  // to 53.
  struct Case {
    const char *what;
    VK_ALGORITHM_INFO_SELECTOR encrypt, decrypt;
    bool privateEncrypt;
    unsigned int length;
  };
  const Case cases[] = {
      {"block type 2", AI_PKCS_RSAPublic, AI_PKCS_RSAPrivate, false, 20},
      {"block type 1", AI_PKCS_RSAPrivate, AI_PKCS_RSAPublic, true, 20},
      {"SET OAEP, public", AI_SET_OAEP_RSAPublic, AI_SET_OAEP_RSAPrivate, false, 39},
      {"SET OAEP, private", AI_SET_OAEP_RSAPrivate, AI_SET_OAEP_RSAPublic, true, 39}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes message(c.length);
    for (unsigned int i = 0; i < c.length; ++i) message[i] = static_cast<unsigned char>(0xA0 + i);
    VK_ALGORITHM_OBJ a = nullptr;
    ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(a, c.encrypt, nullptr), 0);
    ASSERT_EQ(VK_EncryptInit(a, c.privateEncrypt ? priv_ : pub_, kChooser, nullptr), 0);
    unsigned char sealed[64], plain[64];
    unsigned int len = 0;
    // Update is given no output buffer and still succeeds, because it only collects the message.
    // The block is produced in Final.
    ASSERT_EQ(VK_EncryptUpdate(a, nullptr, &len, 0, message.data(), c.length, random_, nullptr), 0);
    // A null length pointer is refused without ending the operation, just like the short buffer on
    // the next line. The successful Final below runs on the same object with no new Init or
    // Update.
    EXPECT_EQ(VK_EncryptFinal(a, sealed, nullptr, 64, random_, nullptr), VK_ERR_NULL_DATA);
    EXPECT_EQ(VK_EncryptFinal(a, sealed, &len, 63, random_, nullptr), VK_ERR_OUTPUT_LEN);
    EXPECT_EQ(len, 64u);
    ASSERT_EQ(VK_EncryptFinal(a, sealed, &len, 64, random_, nullptr), 0);
    ASSERT_EQ(len, 64u);
    // Block type 1 has constant padding, so it can be compared byte for byte. The other rows draw
    // random bytes and are checked by opening them again.
    if (c.encrypt == AI_PKCS_RSAPrivate) {  // deterministic: OpenSSL's block type 1 of the message
      unsigned char theirs[64];
      ASSERT_EQ(RSA_private_encrypt(20, message.data(), theirs, rsa_, RSA_PKCS1_PADDING), 64);
      EXPECT_EQ(Bytes(sealed, sealed + 64), Bytes(theirs, theirs + 64));
    }

    VK_DestroyAlgorithmObject(&a);
    ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(a, c.decrypt, nullptr), 0);
    ASSERT_EQ(VK_DecryptInit(a, c.privateEncrypt ? pub_ : priv_, kChooser, nullptr), 0);
    ASSERT_EQ(VK_DecryptUpdate(a, nullptr, &len, 0, sealed, 64, random_, nullptr), 0);
    EXPECT_EQ(VK_DecryptFinal(a, plain, nullptr, 64, random_, nullptr), VK_ERR_NULL_DATA);
    // Here the limit is the message length: 19 bytes of room for a message of 20, or 38 for one of
    // 39.
    EXPECT_EQ(VK_DecryptFinal(a, plain, &len, c.length - 1, random_, nullptr), VK_ERR_OUTPUT_LEN);
    EXPECT_EQ(len, c.length);
    ASSERT_EQ(VK_DecryptFinal(a, plain, &len, 64, random_, nullptr), 0);
    EXPECT_EQ(Bytes(plain, plain + len), message);
    VK_DestroyAlgorithmObject(&a);
  }

  // Failures other than 536: the object wants a new Init.
  VK_ALGORITHM_OBJ a = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_SET_OAEP_RSAPublic, nullptr), 0);
  ASSERT_EQ(VK_EncryptInit(a, pub_, kChooser, nullptr), 0);
  unsigned char buf[64];
  unsigned int len = 0;
  // Update accepts 38 bytes although OAEP wants 39. The total is known only at Final, and that is
  // where the length is judged.
  ASSERT_EQ(VK_EncryptUpdate(a, nullptr, &len, 0, buf, 38, random_, nullptr), 0);
  EXPECT_EQ(VK_EncryptFinal(a, buf, &len, 64, random_, nullptr), VK_ERR_INPUT_LEN);
  EXPECT_EQ(VK_EncryptUpdate(a, nullptr, &len, 0, buf, 1, random_, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
  EXPECT_EQ(VK_EncryptFinal(a, buf, &len, 64, random_, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  VK_DestroyAlgorithmObject(&a);
}

// Padding bytes are drawn one by one and zeros drawn again; a source of
// nothing but zeros ends at the bound.
TEST_F(RSAEncryption, Type2PaddingRedrawsZeros) {
  // A message of 50 bytes leaves 64 - 3 - 50 = 11 padding bytes to draw.
  Bytes message(50, 0x5A), out;
  VK_ALGORITHM_OBJ a = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_PKCS_RSAPublic, nullptr), 0);
  unsigned char sealed[64];
  unsigned int len = 0;
  {
    // The script repeats its last byte once it runs out. The draws are 00 and 00, skipped, then
    // 37, kept, then 00, skipped, then 42 ten times, which makes 14 calls for 11 padding bytes.
    vktest::ScriptedRandom r({0x00, 0x00, 0x37, 0x00, 0x42});
    ASSERT_EQ(VK_EncryptInit(a, pub_, kChooser, nullptr), 0);
    ASSERT_EQ(VK_EncryptUpdate(a, nullptr, &len, 0, message.data(), 50, r.obj(), nullptr), 0);
    ASSERT_EQ(VK_EncryptFinal(a, sealed, &len, 64, r.obj(), nullptr), 0);
    EXPECT_EQ(r.calls(), 3u + 1u + 10u) << "11 padding bytes, three zeros drawn again";
  }
  // The parts add up to one block: 3 bytes here, ten of 0x42, the separator and 50 message bytes,
  // 64 in total.
  Bytes expected = {0x00, 0x02, 0x37};
  expected.insert(expected.end(), 10, 0x42);
  expected.push_back(0x00);
  expected.insert(expected.end(), message.begin(), message.end());
  EXPECT_EQ(Raw(Bytes(sealed, sealed + 64), true), expected);
  {
    vktest::ScriptedRandom zeros({0x00});
    // The object is used again after its successful Final, and a new Init is all that it needs.
    ASSERT_EQ(VK_EncryptInit(a, pub_, kChooser, nullptr), 0);
    ASSERT_EQ(VK_EncryptUpdate(a, nullptr, &len, 0, message.data(), 50, zeros.obj(), nullptr), 0);
    EXPECT_EQ(VK_EncryptFinal(a, sealed, &len, 64, zeros.obj(), nullptr), VK_ERR_DATA);
    // The bound is 10000 draws. Without one, a source that yields nothing but zeros would keep
    // Final looping for ever.
    EXPECT_EQ(zeros.calls(), 10000u);
    EXPECT_EQ(VK_EncryptFinal(a, sealed, &len, 64, zeros.obj(), nullptr),
              VK_ERR_ALG_NOT_INITIALIZED);
  }
  VK_DestroyAlgorithmObject(&a);
}

// ---- Oracles at 512, 1024 and 2048 bits ---------------------------------------------

namespace {

// Reads two digits per byte. The condition i + 1 < size drops an odd last digit instead of reading
// past the end.
Bytes FromHex(const std::string &hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Encrypts or decrypts one message with a fresh object; the random object
// supplies the padding or the seed.
int RunOnce(VK_ALGORITHM_INFO_SELECTOR s, bool encrypt, VK_KEY_OBJ key, const Bytes &in, Bytes *out,
            VK_ALGORITHM_OBJ random) {
  VK_ALGORITHM_OBJ a = nullptr;
  EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(a, s, nullptr), 0);
  int status = encrypt ? VK_EncryptInit(a, key, kChooser, nullptr)
                       : VK_DecryptInit(a, key, kChooser, nullptr);
  // 256 bytes is one block at 2048 bits, the largest key used below, so the output room is never
  // what fails here.
  out->assign(256, 0);
  unsigned int len = 0;
  auto update = encrypt ? VK_EncryptUpdate : VK_DecryptUpdate;
  auto final = encrypt ? VK_EncryptFinal : VK_DecryptFinal;
  if (status == 0)
    status = update(a, out->data(), &len, 256, in.data(), static_cast<unsigned int>(in.size()),
                    random, nullptr);
  if (status == 0) status = final(a, out->data(), &len, 256, random, nullptr);
  out->resize(status == 0 ? len : 0);
  VK_DestroyAlgorithmObject(&a);
  return status;
}

}  // namespace

// The SET OAEP blocks of tests/handlers/data/set_oaep.txt were laid out by a
// script over Python's SHA-1: encryption with the same seed gives them (one
// skips a 0x00 candidate for b, one a 0x80), decryption reverses them, and
// the malformed ones are refused whichever check they fail.
TEST(RSAEncryptionOracles, SetOaepMatchesAnOutsideLayout) {
  long baseline = vktest::LiveBlocks();
  std::ifstream file(std::string(VESKA_TEST_DATA) + "/handlers/data/set_oaep.txt");
  ASSERT_TRUE(file) << "set_oaep.txt";
  // Keys are made once per modulus length and kept, because generating an RSA key is slow and
  // several lines can share a size.
  std::map<unsigned int, std::unique_ptr<vktest::RSATestKey>> keys;
  std::string line;
  int cases = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned int k = 0, status = 0;
    std::string fill, hex;
    // A line holds the modulus length in bytes, the fill byte in hex, the expected status in
    // decimal and the block in hex.
    fields >> k >> fill >> status >> hex;
    SCOPED_TRACE(line.substr(0, 16));
    // The message length follows from k: a k of 64 gives 39 bytes, the exact length the SET block
    // requires.
    Bytes block = FromHex(hex), data(k - 25);
    ASSERT_EQ(block.size(), k);
    for (unsigned int i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(5 * i + 1);
    // Indexing the map creates an empty entry on first use, which the next line fills. The
    // reference stays valid because a std::map does not move its elements.
    auto &key = keys[k];
    if (!key) key = std::make_unique<vktest::RSATestKey>(static_cast<int>(8 * k), 65537ul);
    Bytes sealed(k), out;
    if (status == 0) {
      vktest::ScriptedRandom seed({static_cast<unsigned char>(std::stoul(fill, nullptr, 16))});
      ASSERT_EQ(RunOnce(AI_SET_OAEP_RSAPublic, true, key->pub, data, &sealed, seed.obj()), 0);
      Bytes opened(k);
      // Opening without padding exposes the block that the handler laid out, so it can be compared
      // with the file directly instead of through veska's own decoder.
      ASSERT_EQ(RSA_private_decrypt(static_cast<int>(k), sealed.data(), opened.data(), key->rsa,
                                    RSA_NO_PADDING),
                static_cast<int>(k));
      EXPECT_EQ(opened, block);
    } else {
      // A malformed block cannot come from the encryption handler, so OpenSSL seals the bytes as
      // they stand.
      ASSERT_EQ(RSA_public_encrypt(static_cast<int>(k), block.data(), sealed.data(), key->rsa,
                                   RSA_NO_PADDING),
                static_cast<int>(k));
    }
    EXPECT_EQ(RunOnce(AI_SET_OAEP_RSAPrivate, false, key->priv, sealed, &out, nullptr),
              static_cast<int>(status));
    if (status == 0) {
      EXPECT_EQ(out, data);
    }
    ++cases;
  }
  // Without this count an empty or shortened data file would pass, having checked nothing.
  EXPECT_EQ(cases, 7);
  // The cached keys must go before the count, or their blocks would look like a leak.
  keys.clear();
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

// Block type 2 with fixed padding bytes is the block OpenSSL's padding-free
// RSA seals; and both directions interoperate with OpenSSL's PKCS #1.
TEST(RSAEncryptionOracles, PKCS1AgreesWithOpenSSLAt1024And2048Bits) {
  long baseline = vktest::LiveBlocks();
  for (int bits : {1024, 2048}) {
    SCOPED_TRACE(bits);
    vktest::RSATestKey key(bits, 65537ul);
    const unsigned int k = static_cast<unsigned int>(bits / 8);
    // The longest message, 117 bytes at 1024 bits and 245 at 2048, leaves exactly 8 padding bytes.
    Bytes message(k - 11), sealed, out;
    for (unsigned int i = 0; i < message.size(); ++i)
      message[i] = static_cast<unsigned char>(i ^ 0x3C);
    {
      vktest::ScriptedRandom padding({0x5C});
      ASSERT_EQ(RunOnce(AI_PKCS_RSAPublic, true, key.pub, message, &sealed, padding.obj()), 0);
    }
    // At 1024 bits this gives 2 + 8 + 1 + 117 = 128 bytes, a full block.
    Bytes block = {0x00, 0x02};
    block.insert(block.end(), 8, 0x5C);
    block.push_back(0x00);
    block.insert(block.end(), message.begin(), message.end());
    Bytes theirs(k);
    ASSERT_EQ(RSA_public_encrypt(static_cast<int>(k), block.data(), theirs.data(), key.rsa,
                                 RSA_NO_PADDING),
              static_cast<int>(k));
    // Bare RSA is deterministic, so equal blocks give equal ciphertexts, and a single wrong byte
    // in the layout would show here.
    EXPECT_EQ(sealed, theirs);
    Bytes plain(k);
    EXPECT_EQ(RSA_private_decrypt(static_cast<int>(k), sealed.data(), plain.data(), key.rsa,
                                  RSA_PKCS1_PADDING),
              static_cast<int>(k - 11));
    // OpenSSL seals (random padding), veska opens; veska signs, OpenSSL checks.
    ASSERT_EQ(RSA_public_encrypt(40, message.data(), theirs.data(), key.rsa, RSA_PKCS1_PADDING),
              static_cast<int>(k));
    ASSERT_EQ(RunOnce(AI_PKCS_RSAPrivate, false, key.priv, theirs, &out, nullptr), 0);
    EXPECT_EQ(out, Bytes(message.begin(), message.begin() + 40));
    ASSERT_EQ(RunOnce(AI_PKCS_RSAPrivate, true, key.priv,
                      Bytes(message.begin(), message.begin() + 35), &sealed, nullptr),
              0);
    EXPECT_EQ(RSA_public_decrypt(static_cast<int>(k), sealed.data(), plain.data(), key.rsa,
                                 RSA_PKCS1_PADDING),
              35);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 35, message.begin()));
  }
  // The key lives inside the loop body and is gone after each pass, so nothing has to be cleared
  // before this check.
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}
