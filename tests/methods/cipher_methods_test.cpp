// The CBC ciphers (with and without padding), RC4 and password-based DES
// end to end through the public calls: OpenSSL as the oracle (RC5-CBC
// against the RC5 block engine), IV replacement, the codes of the padding
// and length checks, and allocation failures.
#include <gtest/gtest.h>
#include <nettle/md2.h>
#include <openssl/rc4.h>

#include <cstring>

#include "engines/rc5.h"
#include "methods/cipher_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace ciphertest;

namespace {

// Every CBC and RC4 method, device stubs first: they answer 535 and the
// walk moves on.
const AlgorithmMethod *const kChooser[] = {&AM_TOKEN_DES_CBC_ENCRYPT,
                                           &AM_TOKEN_DES_CBC_DECRYPT,
                                           &AM_TOKEN_DES_EDE3_CBC_ENCRYPT,
                                           &AM_TOKEN_DES_EDE3_CBC_DECRYPT,
                                           &AM_DES_CBC_ENCRYPT,
                                           &AM_DES_CBC_DECRYPT,
                                           &AM_DES_EDE3_CBC_ENCRYPT,
                                           &AM_DES_EDE3_CBC_DECRYPT,
                                           &AM_DESX_CBC_ENCRYPT,
                                           &AM_DESX_CBC_DECRYPT,
                                           &AM_RC2_CBC_ENCRYPT,
                                           &AM_RC2_CBC_DECRYPT,
                                           &AM_RC5_CBC_ENCRYPT,
                                           &AM_RC5_CBC_DECRYPT,
                                           &AM_RC4_ENCRYPT,
                                           &AM_RC4_DECRYPT,
                                           &AM_MD2,
                                           &AM_MD5,
                                           &AM_SHA,
                                           nullptr};

// One row pairs an algorithm selector with the OpenSSL cipher that must agree with it. The rc2
// flag also decides the form of the info: an RC2CBCParams record when set, the bare IV bytes
// otherwise.
struct CBCCase {
  const char *name;
  VK_ALGORITHM_INFO_SELECTOR selector;
  const char *evp;
  VK_KEY_INFO_SELECTOR keySelector;  // KI_Item for RC2
  unsigned int keyLen;               // 0: random 1..128 (RC2)
  bool pad;
  bool rc2;
};

const CBCCase kCBCCases[] = {
    {"DES-CBC", AI_DES_CBC_IV8, "DES-CBC", KI_8Byte, 8, false, false},
    {"EDE3-CBC", AI_DES_EDE3_CBC_IV8, "DES-EDE3-CBC", KI_24Byte, 24, false, false},
    {"DESX-CBC", AI_DESX_CBC_IV8, "DESX-CBC", KI_24Byte, 24, false, false},
    {"DES-CBC pad", AI_DES_CBCPadIV8, "DES-CBC", KI_8Byte, 8, true, false},
    {"RC2-CBC", AI_RC2_CBC, "RC2-CBC", KI_Item, 0, false, true},
    {"RC2-CBC pad", AI_RC2_CBCPad, "RC2-CBC", KI_Item, 0, true, true},
};

// An algorithm object with info; destroyed with the test.
struct Alg {
  // The constructor uses EXPECT because the ASSERT macros contain a return, which a constructor
  // does not allow. After a failed creation the test therefore runs on with what obj holds.
  VK_ALGORITHM_OBJ obj = nullptr;
  Alg(VK_ALGORITHM_INFO_SELECTOR selector, const void *info) {
    EXPECT_EQ(VK_CreateAlgorithmObject(&obj), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(obj, selector, info), 0);
  }
  ~Alg() { VK_DestroyAlgorithmObject(&obj); }
};

// KI_Item gets an ITEM that carries its length. The other selectors get a bare pointer and imply
// the length, so the caller must supply 8 bytes for KI_8Byte and 24 for KI_24Byte. The caller also
// destroys the key.
VK_KEY_OBJ MakeKey(VK_KEY_INFO_SELECTOR selector, Bytes &bytes) {
  VK_KEY_OBJ key = nullptr;
  EXPECT_EQ(VK_CreateKeyObject(&key), 0);
  ITEM item = {bytes.data(), static_cast<unsigned int>(bytes.size())};
  EXPECT_EQ(VK_SetKeyInfo(key, selector,
                          selector == KI_Item ? static_cast<const void *>(&item) : bytes.data()),
            0);
  return key;
}

}  // namespace

TEST(CipherMethods, CBCAgreesWithOpenSSLInEverySplit) {
  // A fixed seed makes a failing round come back on the next run. Adding or moving a random draw
  // changes the data of every later round.
  std::mt19937 rng(0xC0FFEE);
  for (const CBCCase &c : kCBCCases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < kRounds; ++round) {
      size_t keyLen = c.keyLen != 0 ? c.keyLen : std::uniform_int_distribution<size_t>(1, 128)(rng);
      Bytes key = RandomBytes(rng, keyLen), iv = RandomBytes(rng, 8);
      size_t len = std::uniform_int_distribution<size_t>(0, 200)(rng);
      // Without padding only whole blocks can be finished, so the length is rounded down to a
      // multiple of 8: 197 becomes 192.
      if (!c.pad) len &= ~size_t{7};
      Bytes msg = RandomBytes(rng, len);
      // The ends of the effective-bits range first, then any in between.
      unsigned int bits = round == 0   ? 1024
                          : round == 1 ? 1
                                       : std::uniform_int_distribution<unsigned int>(1, 1024)(rng);
      RC2CBCParams rc2 = {bits, iv.data()};
      // Either form points into iv, which lives until the end of the round, longer than the
      // algorithm object made from it.
      const void *info = c.rc2 ? static_cast<const void *>(&rc2) : iv.data();
      Bytes expected =
          OpenSsl(c.evp, key, iv, msg, true, c.pad, c.rc2 ? static_cast<int>(bits) : 0);
      // Checks the reference itself. Padding adds 1 to 8 bytes, so 13 bytes give 16, and 16 bytes
      // give 24 because a full block still gets a block of padding.
      ASSERT_EQ(expected.size(), c.pad ? (len / 8 + 1) * 8 : len);

      Alg alg(c.selector, info);
      VK_KEY_OBJ k = MakeKey(c.keySelector, key);
      // Consecutive rounds cycle through the split values 0, 1 and 2, so both the whole-block and
      // the padded cases meet each way of cutting the input.
      Split how = static_cast<Split>(round % 3);
      RunStatus st;
      EXPECT_EQ(RunCipher(alg.obj, k, kChooser, true, msg, Pieces(rng, len, how), &st), expected)
          << len;
      EXPECT_EQ(st.init, 0);
      EXPECT_EQ(st.final, 0);
      // The same object decrypts after a new Init.
      EXPECT_EQ(
          RunCipher(alg.obj, k, kChooser, false, expected, Pieces(rng, expected.size(), how), &st),
          msg);
      // The encrypted text was cut into pieces of its own, so the block boundaries seen by
      // decryption need not match those of encryption.
      EXPECT_EQ(st.final, 0);
      VK_DestroyKeyObject(&k);
    }
  }
}

TEST(CipherMethods, RC4AgreesWithOpenSSL) {
  std::mt19937 rng(4);
  for (int round = 0; round < kRounds; ++round) {
    // The shortest and longest accepted keys go first, so both are covered whatever the random
    // draws give. KeyAndParameterLimitsOfTheMethods tries 0 and 257, just outside this range.
    size_t keyLen = round == 0   ? 1
                    : round == 1 ? 256
                                 : std::uniform_int_distribution<size_t>(1, 256)(rng);
    Bytes key = RandomBytes(rng, keyLen),
          msg = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 700)(rng));
    RC4_KEY ref;
    RC4_set_key(&ref, static_cast<int>(keyLen), key.data());
    // A stream cipher adds no padding, so the output is exactly as long as the message, and an
    // empty message gives an empty result.
    Bytes expected(msg.size());
    RC4(&ref, msg.size(), msg.data(), expected.data());
    Alg alg(AI_RC4, nullptr);
    VK_KEY_OBJ k = MakeKey(KI_Item, key);
    Split how = static_cast<Split>(round % 3);
    RunStatus st;
    EXPECT_EQ(RunCipher(alg.obj, k, kChooser, true, msg, Pieces(rng, msg.size(), how), &st, 0, 0),
              expected);
    EXPECT_EQ(st.final, 0);
    EXPECT_EQ(
        RunCipher(alg.obj, k, kChooser, false, expected, Pieces(rng, msg.size(), how), &st, 0, 0),
        msg);
    VK_DestroyKeyObject(&k);
  }
  // Null buffers are refused, never followed.
  Bytes key(5, 1);
  Alg alg(AI_RC4, nullptr);
  VK_KEY_OBJ k = MakeKey(KI_Item, key);
  ASSERT_EQ(VK_EncryptInit(alg.obj, k, kChooser, nullptr), 0);
  unsigned char buf[4] = {};
  unsigned int len = 0;
  // Null buffers are refused before the method sees them.
  EXPECT_EQ(VK_EncryptUpdate(alg.obj, buf, &len, 4, nullptr, 4, nullptr, nullptr),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptUpdate(alg.obj, buf, nullptr, 4, buf, 4, nullptr, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptUpdate(alg.obj, nullptr, &len, 4, buf, 4, nullptr, nullptr),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptFinal(alg.obj, buf, nullptr, 4, nullptr, nullptr), VK_ERR_NULL_DATA);
  // The refused calls above must not have ended or damaged the operation: Final still succeeds on
  // the same Init.
  EXPECT_EQ(VK_EncryptFinal(alg.obj, buf, &len, 4, nullptr, nullptr), 0);
  VK_DestroyKeyObject(&k);
}

// RC5-CBC has no oracle: CBC is built here over the RC5 block engine.
TEST(CipherMethods, RC5CBCChainsTheBlockEngine) {
  std::mt19937 rng(5);
  for (int round = 0; round < kRounds / 2; ++round) {
    // The extremes 0 and 255 are forced in the first two rounds, and the later ones stay at 20 or
    // below.
    unsigned int rounds = round == 0   ? 0
                          : round == 1 ? 255
                                       : std::uniform_int_distribution<unsigned int>(0, 20)(rng);
    // An empty key is allowed here and 255 bytes is the longest; 256 is refused in
    // KeyAndParameterLimitsOfTheMethods.
    Bytes key = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 255)(rng)),
          iv = RandomBytes(rng, 8);
    Bytes msg = RandomBytes(rng, 8 * std::uniform_int_distribution<size_t>(0, 20)(rng));
    std::vector<unsigned char> table(A_RC5KeyTableLen(rounds) + 8);
    ITEM keyItem = {key.data(), static_cast<unsigned int>(key.size())};
    ASSERT_EQ(A_RC5Init(table.data(), &keyItem, rounds), 0);
    Bytes expected(msg.size()), chain = iv;
    // chain holds the IV at first and the last ciphertext block after that. Each step XORs the
    // next 8 message bytes into it and encrypts it in place, so the result is both the output
    // block and the input to the next step.
    for (size_t i = 0; i < msg.size(); i += 8) {
      for (int j = 0; j < 8; ++j) chain[j] ^= msg[i + j];
      A_RC5Encrypt(table.data(), chain.data(), chain.data());
      std::copy(chain.begin(), chain.end(), expected.begin() + static_cast<long>(i));
    }
    // The fields go by position: version 16, the round count, a word size of 32 bits and the IV.
    // The rounds must be those used for the table above, or the two results differ.
    RC5CBCParams params = {16, rounds, 32, iv.data()};
    Alg alg(AI_RC5_CBC, &params);
    VK_KEY_OBJ k = MakeKey(KI_Item, key);
    RunStatus st;
    EXPECT_EQ(
        RunCipher(alg.obj, k, kChooser, true, msg, Pieces(rng, msg.size(), Split::kRandom), &st),
        expected);
    EXPECT_EQ(RunCipher(alg.obj, k, kChooser, false, expected,
                        Pieces(rng, msg.size(), Split::kRandom), &st),
              msg);
    VK_DestroyKeyObject(&k);
  }
}

// ---- Codes -------------------------------------------------------------------------

namespace {

const unsigned char kKey8[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const unsigned char kIV[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};

// Holds one DES key and one replaceable algorithm object for tests that check exact status codes.
// out_ and len_ are shared by all calls of a test, so a result must be copied out before the next
// call writes over it.
class CipherCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before the key is made, and compared once both objects are destroyed, so the refused
    // calls are checked for leaks as well.
    baseline_ = vktest::LiveBlocks();
    key_ = Bytes(kKey8, kKey8 + 8);
    iv_ = Bytes(kIV, kIV + 8);
    k_ = MakeKey(KI_8Byte, key_);
  }
  void TearDown() override {
    VK_DestroyKeyObject(&k_);
    VK_DestroyAlgorithmObject(&alg_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  void Make(VK_ALGORITHM_INFO_SELECTOR selector, const void *info) {
    // Lets a test switch algorithms midway. The first call finds alg_ still null, so destroying
    // must accept that. A failed ASSERT below leaves only this function, not the test that called
    // it.
    VK_DestroyAlgorithmObject(&alg_);
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, selector, info), 0);
  }
  // Raw DES-CBC of chosen blocks, no padding (for forged padding).
  Bytes RawDES(const Bytes &plain) { return OpenSsl("DES-CBC", key_, iv_, plain, true); }

  long baseline_ = 0;
  Bytes key_, iv_;
  VK_KEY_OBJ k_ = nullptr;
  VK_ALGORITHM_OBJ alg_ = nullptr;
  unsigned char out_[64] = {};
  unsigned int len_ = 0;
};

}  // namespace

TEST_F(CipherCodes, APartialBlockWithoutPaddingIsRefusedAtFinal) {
  Make(AI_DES_CBC_IV8, kIV);
  ASSERT_EQ(VK_EncryptInit(alg_, k_, kChooser, nullptr), 0);
  unsigned char msg[10] = {};
  ASSERT_EQ(VK_EncryptUpdate(alg_, out_, &len_, sizeof out_, msg, 10, nullptr, nullptr), 0);
  // Of the 10 bytes one block of 8 comes out and 2 are held back, which Final cannot complete
  // without padding.
  EXPECT_EQ(len_, 8u);
  EXPECT_EQ(VK_EncryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), VK_ERR_INPUT_LEN);
  // Decryption of 12 bytes likewise.
  ASSERT_EQ(VK_DecryptInit(alg_, k_, kChooser, nullptr), 0);
  // The content is of no interest, only the length: 12 bytes are one block and 4 left over. Input
  // and output are the same buffer, so this also decrypts in place.
  ASSERT_EQ(VK_DecryptUpdate(alg_, out_, &len_, sizeof out_, out_, 12, nullptr, nullptr), 0);
  EXPECT_EQ(VK_DecryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), VK_ERR_INPUT_LEN);
}

TEST_F(CipherCodes, KeyAndParameterLimitsOfTheMethods) {
  // RC4 with 257 or 0 key bytes: every method refuses it.
  Make(AI_RC4, nullptr);
  // RC4 keys of 1 and 256 bytes work in RC4AgreesWithOpenSSL, so these are the nearest lengths on
  // either side of the accepted range.
  for (size_t n : {size_t{257}, size_t{0}}) {
    Bytes bytes(n, 0x11);
    VK_KEY_OBJ rc4 = MakeKey(KI_Item, bytes);
    EXPECT_EQ(VK_EncryptInit(alg_, rc4, kChooser, nullptr), VK_ERR_KEY_LEN) << n;
    VK_DestroyKeyObject(&rc4);
  }
  // RC2 with 0 effective bits passes the info type, not the method.
  Bytes rc2Key(16, 0x22);
  VK_KEY_OBJ rc2 = MakeKey(KI_Item, rc2Key);
  // The accepted range starts at 1 effective bit, so 0 is the first value below it. The key itself
  // has an ordinary length, which leaves the parameter as the reason for the refusal.
  RC2CBCParams params = {0, const_cast<unsigned char *>(kIV)};
  Make(AI_RC2_CBC, &params);
  EXPECT_EQ(VK_EncryptInit(alg_, rc2, kChooser, nullptr), VK_ERR_NOT_SUPPORTED);
  // RC5-CBC with a key of 256 bytes.
  Bytes rc5Key(256, 0x33);
  // One byte more than the longest key in RC5CBCChainsTheBlockEngine. The code differs from that
  // of a bad RC4 key length, so callers cannot rely on one status for all ciphers.
  VK_KEY_OBJ rc5 = MakeKey(KI_Item, rc5Key);
  RC5CBCParams rc5Params = {16, 12, 32, const_cast<unsigned char *>(kIV)};
  Make(AI_RC5_CBC, &rc5Params);
  EXPECT_EQ(VK_EncryptInit(alg_, rc5, kChooser, nullptr), VK_ERR_NOT_SUPPORTED);
  VK_DestroyKeyObject(&rc2);
  VK_DestroyKeyObject(&rc5);
  // Nothing bound: 514.
  EXPECT_EQ(VK_EncryptUpdate(alg_, out_, &len_, sizeof out_, out_, 8, nullptr, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
}

TEST_F(CipherCodes, EmptyMessageWithPaddingIsOneBlockOfEights) {
  Make(AI_DES_CBCPadIV8, kIV);
  ASSERT_EQ(VK_EncryptInit(alg_, k_, kChooser, nullptr), 0);
  ASSERT_EQ(VK_EncryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), 0);
  Bytes block(out_, out_ + len_);
  // Bytes(8, 8) is eight bytes of value 8. RawDES adds no padding of its own, so it shows exactly
  // the block that the padded method must produce for an empty message.
  EXPECT_EQ(block, RawDES(Bytes(8, 8)));
  ASSERT_EQ(VK_DecryptInit(alg_, k_, kChooser, nullptr), 0);
  // Decrypting in two halves: the first writes nothing, Final checks the pad.
  ASSERT_EQ(VK_DecryptUpdate(alg_, out_, &len_, sizeof out_, block.data(), 4, nullptr, nullptr), 0);
  EXPECT_EQ(len_, 0u);
  ASSERT_EQ(VK_DecryptUpdate(alg_, out_, &len_, sizeof out_, block.data() + 4, 4, nullptr, nullptr),
            0);
  // The block is complete now, but it may be the last one and hold the padding, so it stays back
  // until Final.
  EXPECT_EQ(len_, 0u);
  // A value that Final must overwrite: without it the 0 left by the Update above would pass for a
  // result.
  len_ = 99;
  ASSERT_EQ(VK_DecryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), 0);
  EXPECT_EQ(len_, 0u);
}

TEST_F(CipherCodes, InvalidPaddingIsRefusedAndNothingIsWritten) {
  Make(AI_DES_CBCPadIV8, kIV);
  const struct {
    Bytes plain;
    int status;
  } cases[] = {
      {FromHex("0102030405060709"), VK_ERR_INPUT_FORMAT},  // pad value 9
      {FromHex("0102030405060000"), VK_ERR_INPUT_FORMAT},  // pad value 0
      {FromHex("0102030405060203"), VK_ERR_INPUT_FORMAT},  // 03 over 02
      {FromHex("0102030405030203"), VK_ERR_INPUT_FORMAT},  // 03 03 03 broken
      {FromHex("0102030405040404"), VK_ERR_INPUT_FORMAT},  // the farthest of four 04s wrong
      {FromHex("0708080808080808"), VK_ERR_INPUT_FORMAT},  // the farthest of eight 08s wrong
      {FromHex("0808080808080808"
               "0102030405060708"),
       VK_ERR_INPUT_FORMAT},  // eight pad bytes short of 8 values
      {FromHex("0102030405060701"), 0},
      {FromHex("0102030405030303"), 0},
  };
  for (const auto &c : cases) {
    // Encrypting without padding puts the chosen bytes, valid padding or not, exactly where
    // decryption expects to find it.
    Bytes ct = RawDES(c.plain);
    ASSERT_EQ(VK_DecryptInit(alg_, k_, kChooser, nullptr), 0);
    ASSERT_EQ(VK_DecryptUpdate(alg_, out_, &len_, sizeof out_, ct.data(),
                               static_cast<unsigned int>(ct.size()), nullptr, nullptr),
              0);
    // Saves what Update released before the buffer is refilled. A single block is held back
    // entirely and gives nothing here; the two-block case gives its first 8 bytes.
    Bytes got(out_, out_ + len_);
    // Marks the buffer so that a write by a refusing Final shows up, and 99 in len_ does the same
    // for the length.
    std::memset(out_, 0xEE, sizeof out_);
    len_ = 99;
    EXPECT_EQ(VK_DecryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), c.status);
    if (c.status != 0) {
      EXPECT_EQ(len_, 0u);
      EXPECT_EQ(out_[0], 0xEE) << "nothing written";
    } else {
      got.insert(got.end(), out_, out_ + len_);
      // The last plaintext byte is the pad count, so 8 bytes ending in 01 leave 7, and those
      // ending in 03 03 03 leave 5.
      EXPECT_EQ(got.size(), ct.size() - c.plain.back());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), c.plain.begin()));
    }
  }
  // A missing held block (ciphertext shorter than one block) is 525.
  ASSERT_EQ(VK_DecryptInit(alg_, k_, kChooser, nullptr), 0);
  // No Update came before, so there is no block whose padding could be checked.
  EXPECT_EQ(VK_DecryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), VK_ERR_INPUT_LEN);
}

// A refused Update (too little room) must not count its bytes toward the
// padding: the retry with room gives OpenSSL's ciphertext.
TEST_F(CipherCodes, ShortOutputIsRefusedAndTheRetryIsExact) {
  Make(AI_DES_CBCPadIV8, kIV);
  Bytes msg = FromHex("00112233445566778899");
  ASSERT_EQ(VK_EncryptInit(alg_, k_, kChooser, nullptr), 0);
  ASSERT_EQ(VK_EncryptUpdate(alg_, out_, &len_, sizeof out_, msg.data(), 5, nullptr, nullptr), 0);
  EXPECT_EQ(len_, 0u);
  // The 5 bytes held and the 5 new ones make one full block, which needs 8 bytes of room, so 7 is
  // refused.
  EXPECT_EQ(VK_EncryptUpdate(alg_, out_, &len_, 7, msg.data() + 5, 5, nullptr, nullptr),
            VK_ERR_OUTPUT_LEN);
  Bytes ct;
  // The same 5 bytes are sent again. Had the refused call kept them, the final ciphertext would
  // differ from OpenSSL's.
  ASSERT_EQ(VK_EncryptUpdate(alg_, out_, &len_, 8, msg.data() + 5, 5, nullptr, nullptr), 0);
  ct.insert(ct.end(), out_, out_ + len_);
  // Two bytes remain and are padded with six bytes of value 6 to one block, so Final too needs
  // room for 8.
  EXPECT_EQ(VK_EncryptFinal(alg_, out_, &len_, 7, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_EncryptFinal(alg_, out_, &len_, 8, nullptr, nullptr), 0);
  ct.insert(ct.end(), out_, out_ + len_);
  EXPECT_EQ(ct, OpenSsl("DES-CBC", key_, iv_, msg, true, true));

  // Decryption: the plaintext behind the padding needs its room.
  ASSERT_EQ(VK_DecryptInit(alg_, k_, kChooser, nullptr), 0);
  // Room for 8 is enough for 16 bytes of input, since the second block is held back for its
  // padding check.
  ASSERT_EQ(VK_DecryptUpdate(alg_, out_, &len_, 8, ct.data(), 16, nullptr, nullptr), 0);
  EXPECT_EQ(len_, 8u);
  EXPECT_EQ(VK_DecryptFinal(alg_, out_, &len_, 1, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  // On this refusal the length reports the room needed: the last block holds 2 message bytes and 6
  // of padding.
  EXPECT_EQ(len_, 2u);
  // With no room at all a null buffer is a matter of length and not of a null pointer, so the
  // status differs from the VK_ERR_NULL_DATA checks below.
  EXPECT_EQ(VK_DecryptFinal(alg_, nullptr, &len_, 0, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(VK_DecryptFinal(alg_, out_, nullptr, 8, nullptr, nullptr), VK_ERR_NULL_DATA);
  // The 536s changed nothing: the held block is still there for the retry.
  ASSERT_EQ(VK_DecryptFinal(alg_, out_, &len_, 2, nullptr, nullptr), 0);
  EXPECT_EQ(Bytes(out_, out_ + len_), Bytes(msg.begin() + 8, msg.end()));
  // Final has ended the message, and this Update starts the next one without a new Init. It would
  // release one block of 8, so room for 7 is refused.
  EXPECT_EQ(VK_DecryptUpdate(alg_, out_, &len_, 7, ct.data(), 16, nullptr, nullptr),
            VK_ERR_OUTPUT_LEN);
  // Null buffers are refused, never followed.
  EXPECT_EQ(VK_DecryptUpdate(alg_, out_, nullptr, 8, ct.data(), 8, nullptr, nullptr),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_DecryptUpdate(alg_, nullptr, &len_, 8, ct.data(), 16, nullptr, nullptr),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptUpdate(alg_, nullptr, &len_, 8, ct.data(), 16, nullptr, nullptr),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_DecryptUpdate(alg_, out_, &len_, 8, nullptr, 8, nullptr, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptFinal(alg_, nullptr, &len_, 8, nullptr, nullptr), VK_ERR_NULL_DATA);
}

// ---- IV replacement ---------------------------------------------------------------

TEST_F(CipherCodes, NewIVTakesEffectFromTheNextMessage) {
  // Differs from kIV, so a message encrypted under the wrong one cannot match the reference.
  Bytes newIV = FromHex("fedcba9876543210");
  Bytes msg = FromHex(
      "4e6f772069732074"
      "68652074696d6520");
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "padding" : "plain");
    Make(pad ? AI_DES_CBCPadIV8 : AI_DES_CBC_IV8, kIV);
    ASSERT_EQ(VK_EncryptInit(alg_, k_, kChooser, nullptr), 0);
    Bytes ct;
    ASSERT_EQ(VK_EncryptUpdate(alg_, out_, &len_, sizeof out_, msg.data(), 16, nullptr, nullptr),
              0);
    ct.insert(ct.end(), out_, out_ + len_);
    // Set between Update and Final on purpose: both blocks of the message have been passed in, and
    // only the closing step is still to come.
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, newIV.data()), 0);
    ASSERT_EQ(VK_EncryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), 0);
    ct.insert(ct.end(), out_, out_ + len_);
    EXPECT_EQ(ct, OpenSsl("DES-CBC", key_, iv_, msg, true, pad))
        << "the current message keeps the old IV";
    // The object's info shows the new IV.
    void *info = nullptr;
    // Read after Final. For these two selectors the info is the 8 IV bytes themselves, so the
    // pointer can be compared directly.
    ASSERT_EQ(VK_GetAlgorithmInfo(&info, alg_, pad ? AI_DES_CBCPadIV8 : AI_DES_CBC_IV8), 0);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(info), static_cast<unsigned char *>(info) + 8),
              newIV);
    // The next message, without Init, runs from the new IV.
    RunStatus st;
    EXPECT_EQ(RunCipher(alg_, k_, kChooser, true, msg, {16}, &st, 16, 32, false),
              OpenSsl("DES-CBC", key_, newIV, msg, true, pad));
    // A new IV set after Final takes effect at the next Init.
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, kIV), 0);
    Bytes old = OpenSsl("DES-CBC", key_, iv_, msg, true, pad);
    // The pieces include an empty Update in the middle, which must change nothing. The last one
    // takes what is left: 8 bytes for the plain run and 16 for the padded one.
    EXPECT_EQ(RunCipher(alg_, k_, kChooser, false, old, {8, 0, old.size() - 8}, &st), msg);
  }
}

TEST_F(CipherCodes, NewIVKeepsTheRC2AndRC5Parameters) {
  Bytes newIV = FromHex("0001020304050607"), rc2Key = FromHex("88bca90e90875a7f0f79c384627bafb2");
  VK_KEY_OBJ k = MakeKey(KI_Item, rc2Key);
  // 64 effective bits with a 16-byte key: the two differ, so losing the parameter and falling back
  // to the key length would change the ciphertext.
  RC2CBCParams rc2 = {64, const_cast<unsigned char *>(kIV)};
  Make(AI_RC2_CBCPad, &rc2);
  // Here the IV is replaced before the first Init, while the RC5 part below replaces it after
  // Init.
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, newIV.data()), 0);
  Bytes msg = FromHex("0011223344");
  RunStatus st;
  EXPECT_EQ(RunCipher(alg_, k, kChooser, true, msg, {5}, &st),
            OpenSsl("RC2-CBC", rc2Key, newIV, msg, true, true, 64));
  void *info = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, alg_, AI_RC2_CBCPad), 0);
  auto *got = static_cast<RC2CBCParams *>(info);
  EXPECT_EQ(got->effectiveBits, 64u);
  EXPECT_EQ(Bytes(got->iv, got->iv + 8), newIV);

  RC5CBCParams rc5 = {16, 7, 32, const_cast<unsigned char *>(kIV)};
  // The 16-byte RC2 key is used again, as RC5 takes a key of this length in the same KI_Item form.
  Make(AI_RC5_CBC, &rc5);
  ASSERT_EQ(VK_EncryptInit(alg_, k, kChooser, nullptr), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_CBC_IV8, newIV.data()), 0);
  // An empty message needs no padding to end on a block boundary, so this unpadded Final succeeds
  // and completes the message before the info is read.
  ASSERT_EQ(VK_EncryptFinal(alg_, out_, &len_, sizeof out_, nullptr, nullptr), 0);
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, alg_, AI_RC5_CBC), 0);
  auto *got5 = static_cast<RC5CBCParams *>(info);
  EXPECT_EQ(got5->version, 16u);
  // 7 was chosen by the test, so the round count must have been carried over when the IV was
  // replaced.
  EXPECT_EQ(got5->rounds, 7u);
  EXPECT_EQ(got5->wordSizeInBits, 32u);
  EXPECT_EQ(Bytes(got5->iv, got5->iv + 8), newIV);
  VK_DestroyKeyObject(&k);
}

// ---- Password-based encryption ------------------------------------------------------

namespace {

// PBKDF1: D = H(password | salt), then D = H(D) count - 1 times.
Bytes PBKDF1(VK_ALGORITHM_INFO_SELECTOR selector, const Bytes &password, const Bytes &salt,
             unsigned int count) {
  auto hash = [&](const Bytes &in) {
    // Sized for the longest digest, the 20 bytes of SHA-1, and cut down to the real length at the
    // end. MD2 and MD5 fill only 16.
    Bytes out(20);
    unsigned int n = 0;
    // MD2 goes through nettle, because OpenSSL is commonly built without it.
    if (selector == AI_MD2WithDES_CBCPad) {
      md2_ctx ctx;
      md2_init(&ctx);
      md2_update(&ctx, in.size(), in.data());
      md2_digest(&ctx, MD2_DIGEST_SIZE, out.data());
      n = MD2_DIGEST_SIZE;
    } else {
      EVP_Digest(in.data(), in.size(), out.data(), &n,
                 selector == AI_MD5WithDES_CBCPad ? EVP_md5() : EVP_sha1(), nullptr);
    }
    out.resize(n);
    return out;
  };
  Bytes d = password;
  d.insert(d.end(), salt.begin(), salt.end());
  d = hash(d);
  // Starts at 1 because the hash over password and salt is the first iteration: a count of 1 skips
  // this loop and a count of 7 runs it six times.
  for (unsigned int i = 1; i < count; ++i) d = hash(d);
  return d;
}

}  // namespace

TEST(PasswordBasedEncryption, AgreesWithPBKDF1AndDESCBC) {
  std::mt19937 rng(1999);
  for (VK_ALGORITHM_INFO_SELECTOR selector :
       {AI_MD2WithDES_CBCPad, AI_MD5WithDES_CBCPad, AI_SHA1WithDES_CBCPad}) {
    // 1 is the smallest count that Init accepts and 2 the first that hashes a digest again, so an
    // iteration too many or too few shows up at once.
    for (unsigned int count : {1u, 2u, 7u, 1000u}) {
      // The range includes the empty password, for which the first hash covers the salt alone.
      Bytes password = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 30)(rng));
      Bytes salt = RandomBytes(rng, 8),
            msg = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 60)(rng));
      Bytes d = PBKDF1(selector, password, salt, count);
      // The first 8 bytes of the derived value are the DES key and the next 8 the IV. A 16-byte
      // digest is used up by this, and the last 4 bytes of a SHA-1 digest go unused.
      Bytes expected = OpenSsl("DES-CBC", Bytes(d.begin(), d.begin() + 8),
                               Bytes(d.begin() + 8, d.begin() + 16), msg, true, true);
      PBEParams params = {salt.data(), count};
      Alg alg(selector, &params);
      VK_KEY_OBJ k = MakeKey(KI_Item, password);
      RunStatus st;
      EXPECT_EQ(
          RunCipher(alg.obj, k, kChooser, true, msg, Pieces(rng, msg.size(), Split::kRandom), &st),
          expected)
          << count;
      EXPECT_EQ(RunCipher(alg.obj, k, kChooser, false, expected,
                          Pieces(rng, expected.size(), Split::kRandom), &st),
                msg);
      VK_DestroyKeyObject(&k);
    }
  }
}

TEST(PasswordBasedEncryption, CountZeroMissingDigestAndNoIVReplacement) {
  Bytes salt(8, 0xA5), password = {'p', 'w'};
  PBEParams params = {salt.data(), 0};
  // Setting the info accepts a count of 0; the refusal comes only at Init, in both directions.
  Alg alg(AI_MD5WithDES_CBCPad, &params);
  VK_KEY_OBJ k = MakeKey(KI_Item, password);
  EXPECT_EQ(VK_EncryptInit(alg.obj, k, kChooser, nullptr), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(VK_DecryptInit(alg.obj, k, kChooser, nullptr), VK_ERR_INPUT_FORMAT);
  unsigned char out[16];
  unsigned int len = 0;
  EXPECT_EQ(VK_EncryptUpdate(alg.obj, out, &len, 16, out, 1, nullptr, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
  // Without the digest in the chooser the walk finds nothing.
  const AlgorithmMethod *noDigest[] = {&AM_DES_CBC_ENCRYPT, nullptr};
  // Set to a valid count first, so that the failure below comes from the missing digest and not
  // from the count.
  params.iterationCount = 1;
  Alg other(AI_MD5WithDES_CBCPad, &params);
  EXPECT_EQ(VK_EncryptInit(other.obj, k, noDigest, nullptr), VK_ERR_NO_METHOD);
  EXPECT_EQ(VK_EncryptInit(other.obj, nullptr, kChooser, nullptr), VK_ERR_KEY_OBJ);
  // The derived IV cannot be replaced.
  EXPECT_EQ(VK_SetAlgorithmInfo(other.obj, AI_CBC_IV8, salt.data()), VK_ERR_ALG_INFO_SET);
  VK_DestroyKeyObject(&k);
}

// The derivation polls the surrender check once per round, so a long count
// can be cancelled; nothing stays bound after it.
TEST(PasswordBasedEncryption, TheIterationsCanBeCancelled) {
  Bytes salt(8, 0xA5), password = {'p', 'w'};
  // The count is far above the 50 polls allowed, so the derivation cannot finish before the
  // callback stops it.
  PBEParams params = {salt.data(), 1000000};
  Alg alg(AI_SHA1WithDES_CBCPad, &params);
  VK_KEY_OBJ k = MakeKey(KI_Item, password);
  int polls = 0;
  // The lambda captures nothing, so it converts to the plain function pointer that the record
  // needs; the counter reaches it through the handle. It returns 0 for the first 49 calls and 1
  // from the 50th on.
  SurrenderContext stopAt50 = {[](void *h) { return ++*static_cast<int *>(h) >= 50 ? 1 : 0; },
                               &polls, nullptr};
  EXPECT_EQ(VK_EncryptInit(alg.obj, k, kChooser, &stopAt50), VK_ERR_CANCELLED);
  // An exact count: a further poll after the cancel, by this derivation or another attempt at it,
  // would make it 51 or more.
  EXPECT_EQ(polls, 50);
  unsigned char out[16];
  unsigned int len = 0;
  EXPECT_EQ(VK_EncryptUpdate(alg.obj, out, &len, 16, out, 1, nullptr, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
  VK_DestroyKeyObject(&k);
}

// ---- Memory ---------------------------------------------------------------------------

TEST(CipherMemory, EveryAllocationFailureIs518AndNothingLeaks) {
  Bytes key(kKey8, kKey8 + 8), salt(8, 3), password = {'s', 'e', 'c', 'r', 'e', 't'};
  // 17 bytes, one more than two blocks, so the pieces of 5 and 12 used below add up to the whole
  // message and padding is needed.
  Bytes msg = FromHex("00112233445566778899aabbccddeeff01");
  PBEParams pbe = {salt.data(), 3};
  struct Flow {
    const char *name;
    VK_ALGORITHM_INFO_SELECTOR selector;
    const void *info;
    VK_KEY_INFO_SELECTOR keySelector;
    const Bytes *key;
  } flows[] = {{"DES-CBC pad", AI_DES_CBCPadIV8, kIV, KI_8Byte, &key},
               {"PBE SHA-1", AI_SHA1WithDES_CBCPad, &pbe, KI_Item, &password}};
  for (const Flow &f : flows) {
    SCOPED_TRACE(f.name);
    long baseline = vktest::LiveBlocks();
    Bytes reference;
    // Each run goes through the whole flow from new objects. It returns true only when every step
    // worked, and a failed step skips the later ones but not the cleanup.
    long runs = vktest::ForEachFailingAllocation([&](long) {
      VK_ALGORITHM_OBJ alg = nullptr;
      VK_KEY_OBJ k = nullptr;
      ITEM item = {const_cast<unsigned char *>(f.key->data()),
                   static_cast<unsigned int>(f.key->size())};
      int status = VK_CreateAlgorithmObject(&alg);
      if (status == 0) status = VK_SetAlgorithmInfo(alg, f.selector, f.info);
      if (status == 0) status = VK_CreateKeyObject(&k);
      if (status == 0)
        status = VK_SetKeyInfo(
            k, f.keySelector,
            f.keySelector == KI_Item ? static_cast<const void *>(&item) : f.key->data());
      Bytes ct;
      if (status == 0) {
        RunStatus st;
        ct = RunCipher(alg, k, kChooser, true, msg, {5, 12}, &st);
        // Takes the first failure in call order, so an Init that ran out of memory is not hidden
        // by what the later steps report.
        status = st.init != 0 ? st.init : st.update != 0 ? st.update : st.final;
      }
      // A replacement IV (the same bytes) makes the next Init rebuild the
      // object's info, which allocates too.
      if (status == 0 && f.selector == AI_DES_CBCPadIV8)
        status = VK_SetAlgorithmInfo(alg, AI_CBC_IV8, kIV);
      // Decryption runs on the same object, so its Init has to replace the method and the context
      // bound for encryption.
      if (status == 0) {
        RunStatus st;
        Bytes back = RunCipher(alg, k, kChooser, false, ct, {ct.size()}, &st);
        status = st.init != 0 ? st.init : st.update != 0 ? st.update : st.final;
        // After a failure back may be incomplete, so it is compared only when each step succeeded.
        if (status == 0) {
          EXPECT_EQ(back, msg);
        }
      }
      EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
      // Either object may still be null here if its creation was the step that failed, so both
      // destroy calls must accept that.
      VK_DestroyKeyObject(&k);
      VK_DestroyAlgorithmObject(&alg);
      // Checked in each run and not only at the end, so a leak is tied to the allocation that
      // failed.
      EXPECT_EQ(vktest::LiveBlocks(), baseline);
      return status == 0;
    });
    // Guards against an empty pass: if failures were not really injected, the first run would
    // succeed and the loop would end at once.
    EXPECT_GT(runs, 4);
  }
}

// ---- DES types set alone --------------------------------------------------------------

namespace {

// An application's whole-message method for AIT_DES: XOR with the key byte.
int XQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
           VK_ExtendedError *) {
  // The context is a single byte, which holds the key byte that XInit copies in.
  return *size = 1, 0;
}
int XInit(void *ctx, const void *key, const void *, unsigned int, const AlgorithmMethod *,
          VK_ExtendedError *, SurrenderContext *) {
  *static_cast<unsigned char *>(ctx) = *static_cast<const unsigned char *>(key);
  return 0;
}
int XUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  // Engine code 10 reports too little room. It is returned before anything is written, so a
  // refused call leaves the output as it was.
  if (maxOut < inLen) return 10;
  for (unsigned int i = 0; i < inLen; ++i) out[i] = in[i] ^ *static_cast<unsigned char *>(ctx);
  return *outLen = inLen, 0;
}
int XFinal(void *, unsigned char *, unsigned int *outLen, unsigned int, SurrenderContext *) {
  return *outLen = 0, 0;
}
int XMax(void *, unsigned int *outLen, unsigned int inLen) { return *outLen = inLen, 0; }
int XBlock(void *, unsigned int *len) { return *len = 1, 0; }
// The slots follow the whole-message order that the handler calls through. No destructor is
// needed, as the context owns nothing.
const AlgaEncryptDecryptTable kXor = {
    .Query = XQuery,
    .Init = XInit,
    .Update = XUpdate,
    .Final = XFinal,
    .GetMaxOutputLen = XMax,
    .GetBlockLen = XBlock,
    .SetContextDestructor = nullptr,
};

}  // namespace

// The block-cipher methods of these types have another slot order: a
// whole-message object passes over them (binding one used to crash).
TEST(CipherMethods, DESTypesAloneNeverBindABlockCipherMethod) {
  const AlgorithmMethod *const blockOnly[] = {
      &AM_DES_ENCRYPT,     &AM_DES_DECRYPT,     &AM_DESX_ENCRYPT, &AM_DESX_DECRYPT,
      &AM_DES_EDE_ENCRYPT, &AM_DES_EDE_DECRYPT, nullptr};
  Bytes key8(8, 0x3C), key24(24, 0x3C);
  for (auto selector : {AI_DES, AI_DESX, AI_DES_EDE}) {
    Alg alg(selector, nullptr);
    // The key has the form that each type wants, so the missing method in the checks below cannot
    // be blamed on the key.
    VK_KEY_OBJ k =
        MakeKey(selector == AI_DES ? KI_8Byte : KI_24Byte, selector == AI_DES ? key8 : key24);
    EXPECT_EQ(VK_EncryptInit(alg.obj, k, blockOnly, nullptr), VK_ERR_NO_METHOD);
    EXPECT_EQ(VK_DecryptInit(alg.obj, k, blockOnly, nullptr), VK_ERR_NO_METHOD);
    unsigned char out[8];
    unsigned int len = 0;
    EXPECT_EQ(VK_EncryptUpdate(alg.obj, out, &len, 8, key8.data(), 8, nullptr, nullptr),
              VK_ERR_ALG_NOT_INITIALIZED);
    VK_DestroyKeyObject(&k);
  }
  // An application's own whole-message method for the type is bound.
  const AlgorithmMethod xorMethod = {&AIT_DES, 1, &KIT_8Byte, &kXor};
  // The block method stands first, so the walk has to pass over it to reach the usable one behind
  // it.
  const AlgorithmMethod *const withOwn[] = {&AM_DES_ENCRYPT, &xorMethod, nullptr};
  Alg alg(AI_DES, nullptr);
  VK_KEY_OBJ k = MakeKey(KI_8Byte, key8);
  RunStatus st;
  // The first key byte is 0x3C, so 00 becomes 3c and ff becomes c3.
  EXPECT_EQ(RunCipher(alg.obj, k, withOwn, true, FromHex("00ff"), {2}, &st), FromHex("3cc3"));
  VK_DestroyKeyObject(&k);
}
