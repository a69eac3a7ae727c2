// Block ciphers in feedback modes through AI_FeedbackCipher and the public
// calls: OpenSSL's legacy ciphers as the oracle for DES, triple DES, DESX
// and RC2 (the three-stream modes as three OpenSSL chains over alternate
// blocks), the RC5 engines through a plain mode reference, the padding and
// length codes, IV replacement and allocation failures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <utility>

#include "engines/rc5.h"
#include "methods/cipher_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace ciphertest;

namespace {

// One list serves both directions of the ciphers and modes under test, so Init has to pick the
// entry that fits the object's info and the direction asked for. The nullptr at the end marks
// where the list stops.
const AlgorithmMethod *const kChooser[] = {&AM_DES_ENCRYPT,
                                           &AM_DES_DECRYPT,
                                           &AM_DESX_ENCRYPT,
                                           &AM_DESX_DECRYPT,
                                           &AM_DES_EDE_ENCRYPT,
                                           &AM_DES_EDE_DECRYPT,
                                           &AM_RC2_ENCRYPT,
                                           &AM_RC2_DECRYPT,
                                           &AM_RC5_ENCRYPT,
                                           &AM_RC5_DECRYPT,
                                           &AM_RC5_64ENCRYPT,
                                           &AM_RC5_64DECRYPT,
                                           &AM_CBC_ENCRYPT,
                                           &AM_CBC_DECRYPT,
                                           &AM_CFB_ENCRYPT,
                                           &AM_CFB_DECRYPT,
                                           &AM_ECB_ENCRYPT,
                                           &AM_ECB_DECRYPT,
                                           &AM_OFB_ENCRYPT,
                                           &AM_OFB_DECRYPT,
                                           &AM_CBC_INTER_LEAVED_ENCRYPT,
                                           &AM_CBC_INTER_LEAVED_DECRYPT,
                                           &AM_CFB_PIPELINED_ENCRYPT,
                                           &AM_CFB_PIPELINED_DECRYPT,
                                           &AM_OFB_PIPELINED_ENCRYPT,
                                           &AM_OFB_PIPELINED_DECRYPT,
                                           nullptr};

// The records a feedback cipher is set with, kept alive for the set call.
struct CipherSetup {
  CipherSetup(std::string c, std::string m, std::string p)
      : cipher(std::move(c)), mode(std::move(m)), padding(std::move(p)) {}
  std::string cipher, mode, padding;
  // Effective key bits, handed over as the cipher's info when the cipher is "rc2".
  unsigned int rc2Bits = 0;
  RC5Params rc5 = {16, 12, 32};
  // Doubles as the source of the ECB block length: Params() passes the size of this vector when
  // the mode is "ecb", so ECB setups need an iv of the right length although its bytes go unused.
  Bytes iv;
  // CFB transfer size in bits. It reaches the library through the cfb record, so its value makes
  // no difference for the other modes.
  unsigned int transfer = 64;
  ITEM ivItem{};
  FeedbackIVParams cfb{};
  unsigned int ecbWord = 0;
  FeedbackCipherParams params{};

  // Rebuilds the records from the current fields, so set the fields first and call this last. The
  // result points into this object and into its strings and iv; the setup must stay alive, with iv
  // not resized, while the pointer is in use.
  const FeedbackCipherParams *Params() {
    ivItem = {iv.data(), static_cast<unsigned int>(iv.size())};
    cfb = {ivItem, transfer};
    ecbWord = static_cast<unsigned int>(iv.size());
    // The lower-case copy serves the choice of record below, so "CFB" gets the CFB record as "cfb"
    // does. The library still receives the name as spelled in mode.
    std::string lower = mode;
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The cipher name is compared as spelled, unlike the mode. "DES" in capitals works because DES
    // takes no info, but "RC2" would end up with a null pointer here.
    const void *cipherInfo = cipher == "rc2"               ? static_cast<const void *>(&rc2Bits)
                             : cipher.rfind("rc5", 0) == 0 ? static_cast<const void *>(&rc5)
                                                           : nullptr;
    // The prefix match gives "cfb" and "cfb_pipelined" the record with IV and transfer size. ECB
    // gets a block length word, and the CBC and OFB families get the bare IV item.
    const void *modeInfo = lower.rfind("cfb", 0) == 0 ? static_cast<const void *>(&cfb)
                           : lower == "ecb"           ? static_cast<const void *>(&ecbWord)
                                                      : static_cast<const void *>(&ivItem);
    params = {cipher.c_str(), cipherInfo, mode.c_str(), modeInfo, padding.c_str(), nullptr};
    return &params;
  }
};

// Owns one algorithm object for the length of a scope. The result of setting the info is kept in
// status rather than checked, because some tests expect it to fail.
struct Obj {
  VK_ALGORITHM_OBJ alg = nullptr;
  int status = -1;
  explicit Obj(CipherSetup &setup) {
    // EXPECT rather than ASSERT, since a fatal assertion returns from the function and gtest does
    // not allow that in a constructor.
    EXPECT_EQ(VK_CreateAlgorithmObject(&alg), 0);
    status = VK_SetAlgorithmInfo(alg, AI_FeedbackCipher, setup.Params());
  }
  ~Obj() { VK_DestroyAlgorithmObject(&alg); }
};

// Makes a key object that the caller must destroy. KI_Item takes a pointer to an ITEM with data
// and length, while the fixed-size selectors take the raw bytes, whose count must then match the
// selector.
VK_KEY_OBJ Key(VK_KEY_INFO_SELECTOR selector, Bytes &bytes) {
  VK_KEY_OBJ key = nullptr;
  EXPECT_EQ(VK_CreateKeyObject(&key), 0);
  ITEM item = {bytes.data(), static_cast<unsigned int>(bytes.size())};
  EXPECT_EQ(VK_SetKeyInfo(key, selector,
                          selector == KI_Item ? static_cast<const void *>(&item) : bytes.data()),
            0);
  return key;
}

Bytes Pad(Bytes msg, size_t b) {
  // Between 1 and b bytes are added, so a message that already fills its blocks gains a whole one.
  // With b = 8, five bytes get 03 03 03 and eight bytes get eight 08s.
  size_t p = b - msg.size() % b;
  msg.insert(msg.end(), p, static_cast<unsigned char>(p));
  return msg;
}

// Stream i's IV for the three-stream modes (bits 0-9, then 10-19 inverted,
// counted from the last byte's least significant bit).
Bytes StreamIV(Bytes iv, int i) {
  size_t b = iv.size();
  // FF flips bits 0-7 in the last byte and 03 flips bits 8-9 in the one before. An IV ending in 00
  // 00 00 ends in 00 03 FF for stream 1.
  if (i == 1) iv[b - 1] ^= 0xFF, iv[b - 2] ^= 0x03;
  // FC flips bits 10-15 and 0F flips bits 16-19, so the same IV ends in 0F FC 00 for stream 2.
  // This needs an IV of at least three bytes.
  if (i == 2) iv[b - 2] ^= 0xFC, iv[b - 3] ^= 0x0F;
  return iv;
}

// Three OpenSSL chains over blocks i, i + 3, i + 6, ...
Bytes ThreeChains(const char *evp, const Bytes &key, const Bytes &iv, const Bytes &msg) {
  size_t b = iv.size();
  Bytes out(msg.size());
  // With five blocks, stream 0 takes blocks 0 and 3, stream 1 takes 1 and 4, and stream 2 takes
  // block 2. The message must be whole blocks, because b bytes are copied at a time.
  for (int i = 0; i < 3; ++i) {
    Bytes part;
    for (size_t at = i * b; at < msg.size(); at += 3 * b)
      part.insert(part.end(), msg.begin() + at, msg.begin() + at + b);
    Bytes enc = OpenSsl(evp, key, StreamIV(iv, i), part, true);
    // k runs through the chain's output without gaps while at jumps three blocks. For stream 1
    // with 8-byte blocks, bytes 0-7 go to offset 8 and bytes 8-15 to offset 32.
    for (size_t k = 0, at = i * b; at < msg.size(); at += 3 * b, k += b)
      std::copy(enc.begin() + k, enc.begin() + k + b, out.begin() + at);
  }
  return out;
}

}  // namespace

// ---- Against OpenSSL ---------------------------------------------------------------

TEST(FeedbackCipher, AgreesWithOpenSSLInEverySplit) {
  struct Case {
    const char *cipher;
    const char *mode;
    // Zero in the rows whose mode does not read it.
    unsigned int transfer;
    const char *evp;
    size_t keyLen;  // 0: RC2, random length with random effective bits
    VK_KEY_INFO_SELECTOR keySelector;
  };
  const Case cases[] = {
      {"des", "cbc", 0, "DES-CBC", 8, KI_8Byte},
      {"des", "ecb", 0, "DES-ECB", 8, KI_8Byte},
      {"des", "ofb", 0, "DES-OFB", 8, KI_8Byte},
      {"des", "cfb", 64, "DES-CFB", 8, KI_8Byte},
      {"DES", "CFB", 8, "DES-CFB8", 8, KI_8Byte},
      {"des", "cfb", 1, "DES-CFB1", 8, KI_8Byte},
      {"des_ede", "cbc", 0, "DES-EDE3-CBC", 24, KI_24Byte},
      {"des_ede", "ecb", 0, "DES-EDE3-ECB", 24, KI_24Byte},
      {"des_ede", "ofb", 0, "DES-EDE3-OFB", 24, KI_24Byte},
      {"des_ede", "cfb", 8, "DES-EDE3-CFB8", 24, KI_24Byte},
      {"des_ede", "cfb", 1, "DES-EDE3-CFB1", 24, KI_24Byte},
      {"desx", "cbc", 0, "DESX-CBC", 24, KI_24Byte},
      {"rc2", "cbc", 0, "RC2-CBC", 0, KI_Item},
      {"rc2", "ecb", 0, "RC2-ECB", 0, KI_Item},
      {"rc2", "ofb", 0, "RC2-OFB", 0, KI_Item},
      {"rc2", "cfb", 64, "RC2-CFB", 0, KI_Item},
  };
  // A fixed seed makes keys, lengths and splits the same on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(0xFEED);
  for (const Case &c : cases) {
    for (const char *padding : {"nopad", "pad", "stream"}) {
      // Both spellings are tested because one row writes the mode as "CFB" to exercise the name
      // lookup.
      bool cfbBits = std::string(c.mode) == "cfb" || std::string(c.mode) == "CFB";
      cfbBits = cfbBits && (c.transfer == 1 || c.transfer == 8);
      // Stream padding is accepted here for one-bit and one-byte CFB alone. The other rows would
      // fail in SetAlgorithmInfo, which NamesAreLookedUpInLowerCase covers.
      if (std::string(padding) == "stream" && !cfbBits) continue;
      SCOPED_TRACE(std::string(c.evp) + " " + padding);
      for (int round = 0; round < kRounds / 4; ++round) {
        size_t keyLen =
            c.keyLen != 0 ? c.keyLen : std::uniform_int_distribution<size_t>(1, 128)(rng);
        Bytes key = RandomBytes(rng, keyLen);
        CipherSetup setup{c.cipher, c.mode, padding};
        setup.iv = RandomBytes(rng, 8);
        setup.transfer = c.transfer;
        // Drawn for all rows to keep the code simple, but used by RC2 alone, both in the setup and
        // in the OpenSSL call.
        setup.rc2Bits = std::uniform_int_distribution<unsigned int>(1, 1024)(rng);
        size_t len = std::uniform_int_distribution<size_t>(0, 150)(rng);
        // Rounds down to whole 8-byte blocks, 150 to 144 for example, because without padding a
        // partial block makes Final fail.
        if (std::string(padding) == "nopad") len &= ~size_t{7};
        Bytes msg = RandomBytes(rng, len);
        // The padded copy is input for OpenSSL alone. The library gets msg itself and has to add
        // the same bytes on its own.
        Bytes padded = std::string(padding) == "pad" ? Pad(msg, 8) : msg;
        // OpenSSL gets no IV for ECB, while setup.iv keeps its 8 bytes because their count becomes
        // the ECB block length.
        Bytes iv = std::string(c.mode) == "ecb" ? Bytes() : setup.iv;
        // The false switches off OpenSSL's own padding, as Pad has already been applied. The last
        // argument carries RC2's effective key bits and is 0 for the other ciphers.
        Bytes expected = OpenSsl(c.evp, key, iv, padded, true, false,
                                 c.keyLen == 0 ? static_cast<int>(setup.rc2Bits) : 0);
        ASSERT_EQ(expected.size(), padded.size());
        Obj obj(setup);
        ASSERT_EQ(obj.status, 0);
        VK_KEY_OBJ k = Key(c.keySelector, key);
        // Casts 0, 1 and 2 in turn, so successive rounds cut the input in different ways. The
        // ciphertext below is cut by the same rule as the plaintext.
        Split how = static_cast<Split>(round % 3);
        RunStatus st;
        EXPECT_EQ(RunCipher(obj.alg, k, kChooser, true, msg, Pieces(rng, len, how), &st), expected)
            << len;
        EXPECT_EQ(st.final, 0);
        // Decryption reuses the object and key, so it also shows that an encryption leaves nothing
        // behind that disturbs the next Init. The pieces cover expected.size(), which is longer
        // than len when padding was added.
        EXPECT_EQ(RunCipher(obj.alg, k, kChooser, false, expected,
                            Pieces(rng, expected.size(), how), &st),
                  msg);
        EXPECT_EQ(st.final, 0);
        VK_DestroyKeyObject(&k);
      }
    }
  }
}

TEST(FeedbackCipher, ThreeStreamModesAreThreeChainsOverAlternateBlocks) {
  std::mt19937 rng(3);
  const struct {
    const char *mode;
    const char *evp;
  } cases[] = {
      {"cbc_interleaved", "DES-CBC"}, {"ofb_pipelined", "DES-OFB"}, {"cfb_pipelined", "DES-CFB"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    for (int round = 0; round < kRounds / 4; ++round) {
      Bytes key = RandomBytes(rng, 8);
      CipherSetup setup{"des", c.mode, "nopad"};
      setup.iv = RandomBytes(rng, 8);
      // From 0 to 14 blocks, so the count is often no multiple of three and the streams end up
      // with unequal lengths or with nothing at all.
      Bytes msg = RandomBytes(rng, 8 * std::uniform_int_distribution<size_t>(0, 14)(rng));
      Bytes expected = ThreeChains(c.evp, key, setup.iv, msg);
      Obj obj(setup);
      VK_KEY_OBJ k = Key(KI_8Byte, key);
      RunStatus st;
      EXPECT_EQ(
          RunCipher(obj.alg, k, kChooser, true, msg, Pieces(rng, msg.size(), Split::kRandom), &st),
          expected);
      // Without padding the ciphertext is as long as the message, so msg.size() is the right total
      // for the pieces here too.
      EXPECT_EQ(RunCipher(obj.alg, k, kChooser, false, expected,
                          Pieces(rng, msg.size(), Split::kRandom), &st),
                msg);
      VK_DestroyKeyObject(&k);
    }
  }
}

// ---- RC5: no oracle; the modes are rebuilt here over the block engines -------------------

namespace {

using BlockFn = std::function<void(unsigned char *, const unsigned char *)>;

// Encryption in each single-stream mode, and pipelined CFB byte/bit-wise,
// written straight from the modes' definitions.
Bytes ReferenceEncrypt(const std::string &mode, unsigned int transfer, const BlockFn &E, Bytes iv,
                       const Bytes &msg) {
  // The block length is taken from the IV. The chain holds the feedback register and work receives
  // a cipher block that must not overwrite it.
  size_t b = iv.size();
  Bytes out(msg.size()), chain = iv, work(b);
  // Shifts the register left by one bit across byte borders and feeds the new bit in at the right.
  // For example 80 01 with bit 1 becomes 00 03: the top bit of the first byte drops out.
  auto shiftBit = [&](Bytes &r, unsigned bit) {
    for (size_t i = 0; i + 1 < b; ++i)
      r[i] = static_cast<unsigned char>((r[i] << 1) | (r[i + 1] >> 7));
    r[b - 1] = static_cast<unsigned char>((r[b - 1] << 1) | bit);
  };
  // The byte version of the same shift: the first byte leaves and x joins at the end, so the
  // register keeps its b bytes.
  auto shiftByte = [&](Bytes &r, unsigned char x) {
    r.erase(r.begin());
    r.push_back(x);
  };
  if (mode == "cfb_pipelined") {
    // One register is shared by all three streams and starts as stream 2's IV. It has to be copied
    // here, before the loop below encrypts the three IVs in place and turns them into the first
    // three keystream blocks.
    Bytes streams[3] = {StreamIV(iv, 0), StreamIV(iv, 1), StreamIV(iv, 2)}, reg = streams[2];
    for (auto &s : streams) E(s.data(), s.data());
    size_t next = 0;
    for (size_t i = 0; i < msg.size(); ++i) {
      unsigned char y = 0;
      // Runs once for byte transfers, with bit 7 alone, and eight times for bit transfers, from
      // the most significant bit down.
      for (int bit = 7; bit >= (transfer == 8 ? 7 : 0); --bit) {
        // The reference keeps naming the stream in use after next has moved on, which the
        // encryption at the end of this step depends on.
        Bytes &s = streams[next];
        next = (next + 1) % 3;
        if (transfer == 8) {
          y = static_cast<unsigned char>(msg[i] ^ s[0]);
          shiftByte(reg, y);
        } else {
          // The keystream bit is the top bit of the stream's block. With message bit 1 and s[0] =
          // 80 the output is 0, and that ciphertext bit goes both into y and into the register.
          unsigned o = ((msg[i] >> bit) & 1u) ^ (s[0] >> 7);
          y = static_cast<unsigned char>(y | (o << bit));
          shiftBit(reg, o);
        }
        // Refills this stream from the register after the new ciphertext has entered it. The block
        // is used three steps later, so unit 3 is masked with a keystream that has seen ciphertext
        // unit 0 but not units 1 and 2.
        E(s.data(), reg.data());
      }
      out[i] = y;
    }
    return out;
  }
  if (mode == "cfb" && (transfer == 1 || transfer == 8)) {
    for (size_t i = 0; i < msg.size(); ++i) {
      unsigned char y = 0;
      for (int bit = 7; bit >= (transfer == 8 ? 7 : 0); --bit) {
        // Plain CFB runs the cipher once per transferred unit, eight times for a byte in one-bit
        // mode. Just the first byte or top bit of work is used, and chain is then shifted by the
        // ciphertext.
        E(work.data(), chain.data());
        if (transfer == 8) {
          y = static_cast<unsigned char>(msg[i] ^ work[0]);
          shiftByte(chain, y);
        } else {
          unsigned o = ((msg[i] >> bit) & 1u) ^ (work[0] >> 7);
          y = static_cast<unsigned char>(y | (o << bit));
          shiftBit(chain, o);
        }
      }
      out[i] = y;
    }
    return out;
  }
  // Whole-block modes from here on. The message length must be a multiple of b, as p and c are
  // indexed over a full block.
  for (size_t at = 0; at < msg.size(); at += b) {
    const unsigned char *p = msg.data() + at;
    unsigned char *c = out.data() + at;
    if (mode == "ecb") {
      E(c, p);
    } else if (mode == "cbc") {
      // The plaintext is mixed into the chain and encrypted in place, so chain is at once this
      // block's ciphertext and the feedback for the next. The block function must therefore accept
      // equal input and output.
      for (size_t j = 0; j < b; ++j) chain[j] ^= p[j];
      E(chain.data(), chain.data());
      std::copy(chain.begin(), chain.end(), c);
    } else if (mode == "ofb") {
      // The chain is encrypted over and over without taking in message bytes, so the keystream
      // depends on the key and IV alone.
      E(chain.data(), chain.data());
      for (size_t j = 0; j < b; ++j) c[j] = p[j] ^ chain[j];
    } else {  // whole-block CFB
      E(work.data(), chain.data());
      // The ciphertext is stored in chain as well as in the output, because it is the next block's
      // cipher input.
      for (size_t j = 0; j < b; ++j) c[j] = chain[j] = p[j] ^ work[j];
    }
  }
  return out;
}

}  // namespace

TEST(FeedbackCipher, RC5ModesFollowTheBlockEngines) {
  std::mt19937 rng(55);
  const struct {
    const char *mode;
    unsigned int transfer;
  } modes[] = {{"cbc", 0}, {"ecb", 0}, {"ofb", 0},           {"cfb", 64},
               {"cfb", 8}, {"cfb", 1}, {"cfb_pipelined", 8}, {"cfb_pipelined", 1}};
  for (bool wide : {false, true}) {
    // Whole-block pipelined CFB is absent here because the ThreeChains test compares it with
    // OpenSSL. ReferenceEncrypt handles the one-bit and one-byte forms of that mode.
    for (const auto &m : modes) {
      SCOPED_TRACE(std::string(wide ? "rc5_64 " : "rc5 ") + m.mode + " " +
                   std::to_string(m.transfer));
      for (int round = 0; round < 4; ++round) {
        // Zero rounds and, on the next line, an empty key are part of the range.
        unsigned int rounds = std::uniform_int_distribution<unsigned int>(0, 24)(rng);
        Bytes key = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 64)(rng));
        size_t b = wide ? 16 : 8;
        std::vector<std::uint32_t> table(64 * 256 / 4 + 16);
        ITEM keyItem = {key.data(), static_cast<unsigned int>(key.size())};
        // The engine's init fills the key table that E reads below. The table is built straight
        // from the raw key, apart from the key object the library gets.
        ASSERT_EQ((wide ? A_RC5Init64 : A_RC5Init)(table.data(), &keyItem, rounds), 0);
        // Captures table and wide by reference, so E must not be kept beyond this round. The first
        // parameter is the output and the second the input.
        BlockFn E = [&](unsigned char *o, const unsigned char *i) {
          (wide ? A_RC5Encrypt64 : A_RC5Encrypt)(table.data(), o, i);
        };
        // True for one-bit transfers too. These rows use stream padding and may have any length
        // from 0 to 50 bytes, while the others need whole blocks.
        bool bytewise = m.transfer == 1 || m.transfer == 8;
        CipherSetup setup{wide ? "rc5_64" : "rc5", m.mode, bytewise ? "stream" : "nopad"};
        // The word size must fit the IV: an RC5 block is two words, so 64-bit words go with the
        // 16-byte IV and 32-bit words with the 8-byte one.
        setup.rc5 = {16, rounds, wide ? 64u : 32u};
        setup.iv = RandomBytes(rng, b);
        setup.transfer = m.transfer;
        Bytes msg =
            RandomBytes(rng, bytewise ? std::uniform_int_distribution<size_t>(0, 50)(rng)
                                      : b * std::uniform_int_distribution<size_t>(0, 6)(rng));
        Bytes expected = ReferenceEncrypt(m.mode, m.transfer, E, setup.iv, msg);
        Obj obj(setup);
        ASSERT_EQ(obj.status, 0);
        VK_KEY_OBJ k = Key(KI_Item, key);
        RunStatus st;
        EXPECT_EQ(RunCipher(obj.alg, k, kChooser, true, msg,
                            Pieces(rng, msg.size(), Split::kRandom), &st),
                  expected);
        EXPECT_EQ(RunCipher(obj.alg, k, kChooser, false, expected,
                            Pieces(rng, msg.size(), Split::kRandom), &st),
                  msg);
        VK_DestroyKeyObject(&k);
      }
    }
  }
}

// ---- Behaviour and codes ---------------------------------------------------------------------

namespace {

// Gives the tests a DES key object, an output buffer and a leak check around the test body.
class FeedbackCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the key object is made, so that the count in TearDown covers the key as well as
    // what the test body allocates.
    baseline_ = vktest::LiveBlocks();
    key_ = FromHex("0123456789abcdef");
    k_ = Key(KI_8Byte, key_);
  }
  void TearDown() override {
    // The key must go before the comparison or its blocks would count as leaked. Objects local to
    // the test body are already destroyed when TearDown runs.
    VK_DestroyKeyObject(&k_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  long baseline_ = 0;
  Bytes key_;
  VK_KEY_OBJ k_ = nullptr;
  unsigned char out_[64] = {};
  unsigned int len_ = 0;
};

// A DES setup with a fixed 8-byte IV. The transfer size matters for CFB modes alone, and its
// default of 64 is a whole DES block.
CipherSetup DES(const char *mode, const char *padding, unsigned int transfer = 64) {
  CipherSetup s{"des", mode, padding};
  s.iv = FromHex("1234567890abcdef");
  s.transfer = transfer;
  return s;
}

}  // namespace

TEST_F(FeedbackCodes, NamesAreLookedUpInLowerCase) {
  CipherSetup setup = DES("Cbc", "PAD");
  setup.cipher = "DES";
  Obj obj(setup);
  ASSERT_EQ(obj.status, 0);
  void *info = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, obj.alg, AI_CBC), 0);  // the mode's own info is kept too
  EXPECT_EQ(static_cast<ITEM *>(info)->len, 8u);

  // Unknown names of 39 and 40 characters get the same answer as short ones, so an overlong name
  // is just another unsupported one.
  std::string longName(40, 'c'), name39(39, 'c');
  const struct {
    const char *cipher, *mode, *padding;
    int status;
  } bad[] = {{"des3", "cbc", "pad", VK_ERR_NOT_SUPPORTED},
             {"des", "cbc ", "pad", VK_ERR_NOT_SUPPORTED},
             {"des", "cbc", "pkcs", VK_ERR_NOT_SUPPORTED},
             {nullptr, "cbc", "pad", VK_ERR_NOT_SUPPORTED},
             {"des", longName.c_str(), "pad", VK_ERR_NOT_SUPPORTED},
             {"des", name39.c_str(), "pad", VK_ERR_NOT_SUPPORTED},
             {"des", "cbc", "stream", VK_ERR_ALG_INFO_FORMAT},
             {"des", "ofb_pipelined", "stream", VK_ERR_ALG_INFO_FORMAT}};
  for (const auto &b : bad) {
    CipherSetup s = DES("cbc", "pad");
    // The record is copied and its names replaced, but its info pointers still lead into s. So s
    // has to stay alive until SetAlgorithmInfo is done.
    FeedbackCipherParams params = *s.Params();
    params.encryptionMethodName = b.cipher;
    params.feedbackMethodName = b.mode;
    params.paddingMethodName = b.padding;
    VK_ALGORITHM_OBJ alg = nullptr;
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(alg, AI_FeedbackCipher, &params), b.status)
        << (b.mode ? b.mode : "");
    VK_DestroyAlgorithmObject(&alg);
  }
  // Stream padding with a whole-block CFB transfer would leave a trailing
  // partial block untouched: refused like a mode without stream support.
  CipherSetup wholeBlock = DES("cfb", "stream", 64);
  Obj refused(wholeBlock);
  EXPECT_EQ(refused.status, VK_ERR_ALG_INFO_FORMAT);
  // With one-byte transfers there is no partial block to leave over, so stream padding is fine.
  CipherSetup eightBit = DES("cfb", "stream", 8);
  Obj accepted(eightBit);
  EXPECT_EQ(accepted.status, 0);
}

TEST_F(FeedbackCodes, PaddedCBCHoldsTheLastBlockForFinal) {
  CipherSetup setup = DES("cbc", "pad");
  Obj obj(setup);
  Bytes msg = FromHex("4e6f772069732074");
  RunStatus st;
  // Eight bytes of message come back as sixteen, because a full final block gains a whole block of
  // padding.
  Bytes ct = RunCipher(obj.alg, k_, kChooser, true, msg, {8}, &st);
  ASSERT_EQ(ct.size(), 16u);
  EXPECT_EQ(ct, OpenSsl("DES-CBC", key_, setup.iv, Pad(msg, 8), true));
  ASSERT_EQ(VK_DecryptInit(obj.alg, k_, kChooser, nullptr), 0);
  ASSERT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, sizeof out_, ct.data(), 8, nullptr, nullptr), 0);
  // The first block might be the last one and hold the padding, so the decryptor keeps it back
  // instead of writing it.
  EXPECT_EQ(len_, 0u);
  ASSERT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, sizeof out_, ct.data() + 8, 8, nullptr, nullptr),
            0);
  // A second block proves that the first was not the last, so the first is now released and the
  // second held.
  EXPECT_EQ(Bytes(out_, out_ + len_), msg);
  ASSERT_EQ(VK_DecryptFinal(obj.alg, out_, &len_, sizeof out_, nullptr, nullptr), 0);
  // The held block is eight 08s, all padding, so Final succeeds and writes nothing.
  EXPECT_EQ(len_, 0u);
}

TEST_F(FeedbackCodes, PaddingAndLengthCodes) {
  CipherSetup setup = DES("cbc", "pad");
  Obj obj(setup);
  // Bad padding: 524, nothing written; the next message starts clean.
  // Pad value 9, a wrong byte next to the end, pad value 0, and a wrong
  // farthest byte (of four 04s, of eight 08s).
  for (const Bytes &plain :
       {FromHex("0102030405060709"), FromHex("0102030405060203"), FromHex("0102030405060700"),
        FromHex("0102030405040404"), FromHex("0708080808080808")}) {
    // OpenSSL encrypts the block as it is, without padding, so its last bytes are what the library
    // will read as the pad.
    Bytes ct = OpenSsl("DES-CBC", key_, setup.iv, plain, true);
    ASSERT_EQ(VK_DecryptInit(obj.alg, k_, kChooser, nullptr), 0);
    // Update still succeeds because the block is held. The bad pad shows at Final, once it is
    // known to be the last block.
    ASSERT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, sizeof out_, ct.data(), 8, nullptr, nullptr),
              0);
    // The marker bytes show whether a failing Final touched the caller's buffer.
    std::memset(out_, 0xEE, sizeof out_);
    EXPECT_EQ(VK_DecryptFinal(obj.alg, out_, &len_, sizeof out_, nullptr, nullptr),
              VK_ERR_INPUT_FORMAT);
    EXPECT_EQ(len_, 0u);
    EXPECT_EQ(out_[0], 0xEE);
  }
  Bytes good = OpenSsl("DES-CBC", key_, setup.iv, Pad(FromHex("00"), 8), true);
  RunStatus st;
  EXPECT_EQ(RunCipher(obj.alg, k_, kChooser, false, good, {8}, &st, 16, 32, false), FromHex("00"));
  // A held block missing (nothing or a partial block): 525.
  ASSERT_EQ(VK_DecryptInit(obj.alg, k_, kChooser, nullptr), 0);
  EXPECT_EQ(VK_DecryptFinal(obj.alg, out_, &len_, sizeof out_, nullptr, nullptr), VK_ERR_INPUT_LEN);
  // No new Init after the failed Final: the object has gone back to the start of a message and
  // accepts input again. Five bytes are still not a block, so Final fails the same way.
  ASSERT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, sizeof out_, good.data(), 5, nullptr, nullptr),
            0);
  EXPECT_EQ(VK_DecryptFinal(obj.alg, out_, &len_, sizeof out_, nullptr, nullptr), VK_ERR_INPUT_LEN);
  // Short output: 536, and the data is still there for a call with room.
  ASSERT_EQ(VK_EncryptInit(obj.alg, k_, kChooser, nullptr), 0);
  Bytes msg = FromHex("000102030405060708090a");
  // Eleven bytes complete one 8-byte block, which does not fit in 7 bytes of room.
  EXPECT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, 7, msg.data(), 11, nullptr, nullptr),
            VK_ERR_OUTPUT_LEN);
  // All eleven bytes are passed again because the refused call took none of them. Eight come out
  // and three wait for Final.
  ASSERT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, 8, msg.data(), 11, nullptr, nullptr), 0);
  Bytes ct(out_, out_ + len_);
  // The three waiting bytes and five bytes of 05 make one block, so Final needs 8 bytes of room.
  EXPECT_EQ(VK_EncryptFinal(obj.alg, out_, &len_, 7, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_EncryptFinal(obj.alg, out_, &len_, 8, nullptr, nullptr), 0);
  ct.insert(ct.end(), out_, out_ + len_);
  // The message goes in without padding and the last argument turns on OpenSSL's own, which checks
  // the library's pad against a second source.
  EXPECT_EQ(ct, OpenSsl("DES-CBC", key_, setup.iv, msg, true, true));
  ASSERT_EQ(VK_DecryptInit(obj.alg, k_, kChooser, nullptr), 0);
  ASSERT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, 8, ct.data(), 16, nullptr, nullptr), 0);
  // Room is checked for the whole held block, not for what is left of it: just 3 bytes will be
  // written, yet 7 are refused.
  EXPECT_EQ(VK_DecryptFinal(obj.alg, out_, &len_, 7, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_DecryptFinal(obj.alg, out_, &len_, 8, nullptr, nullptr), 0);
  EXPECT_EQ(len_, 3u);
  // An input length near the top of the range is refused, never wrapped.
  ASSERT_EQ(VK_EncryptInit(obj.alg, k_, kChooser, nullptr), 0);
  // Three bytes are now held, so adding 0xFFFFFFFF to them in 32 bits would wrap round to 2 and
  // look like a tiny input.
  ASSERT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, sizeof out_, msg.data(), 3, nullptr, nullptr),
            0);
  // The buffer behind msg has just eleven bytes, so the refusal has to come before the input is
  // read.
  EXPECT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, sizeof out_, msg.data(), 0xFFFFFFFFu, nullptr,
                             nullptr),
            VK_ERR_OUTPUT_LEN);

  // Without padding a partial block at Final is 525.
  CipherSetup plain = DES("ecb", "nopad");
  plain.iv.resize(8);
  Obj ecb(plain);
  ASSERT_EQ(VK_EncryptInit(ecb.alg, k_, kChooser, nullptr), 0);
  // Ten bytes give one block out and two left over, which Final cannot complete without padding.
  ASSERT_EQ(VK_EncryptUpdate(ecb.alg, out_, &len_, sizeof out_, msg.data(), 10, nullptr, nullptr),
            0);
  EXPECT_EQ(len_, 8u);
  EXPECT_EQ(VK_EncryptFinal(ecb.alg, out_, &len_, sizeof out_, nullptr, nullptr), VK_ERR_INPUT_LEN);
}

TEST_F(FeedbackCodes, StreamPaddingPassesBytesStraightThrough) {
  for (unsigned int transfer : {8u, 1u}) {
    CipherSetup setup = DES("cfb", "stream", transfer);
    Obj obj(setup);
    ASSERT_EQ(VK_EncryptInit(obj.alg, k_, kChooser, nullptr), 0);
    Bytes msg = FromHex("0102030405");
    // No blocks are gathered in this mode, so five bytes in need five bytes of room.
    EXPECT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, 4, msg.data(), 5, nullptr, nullptr),
              VK_ERR_OUTPUT_LEN);
    ASSERT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, 5, msg.data(), 5, nullptr, nullptr), 0);
    EXPECT_EQ(len_, 5u);
    EXPECT_EQ(Bytes(out_, out_ + 5),
              OpenSsl(transfer == 8 ? "DES-CFB8" : "DES-CFB1", key_, setup.iv, msg, true));
    // Nothing is held back, so Final passes with no room at all.
    ASSERT_EQ(VK_EncryptFinal(obj.alg, out_, &len_, 0, nullptr, nullptr), 0);
    EXPECT_EQ(len_, 0u);
    // Decryption checks the room as well: the mode never writes past it.
    Bytes ct = OpenSsl(transfer == 8 ? "DES-CFB8" : "DES-CFB1", key_, setup.iv, msg, true);
    ASSERT_EQ(VK_DecryptInit(obj.alg, k_, kChooser, nullptr), 0);
    // Exactly four bytes are allocated, so a fifth byte written by the mode would land outside the
    // buffer.
    std::vector<unsigned char> room(4);
    EXPECT_EQ(VK_DecryptUpdate(obj.alg, room.data(), &len_, 4, ct.data(), 5, nullptr, nullptr),
              VK_ERR_OUTPUT_LEN);
    // The refused call must have left the feedback register alone, or this second try would
    // decrypt to something else.
    ASSERT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, 5, ct.data(), 5, nullptr, nullptr), 0);
    EXPECT_EQ(Bytes(out_, out_ + len_), msg);
  }
}

TEST_F(FeedbackCodes, ForwardModesDecryptWithTheEncryptionMethod) {
  CipherSetup setup = DES("ofb", "nopad");
  Obj obj(setup);
  // OFB makes its keystream with the cipher's forward direction both ways, so decryption pairs the
  // DES encryption method with the OFB decryption one.
  const AlgorithmMethod *forward[] = {&AM_DES_ENCRYPT, &AM_OFB_DECRYPT, nullptr};
  const AlgorithmMethod *backward[] = {&AM_DES_DECRYPT, &AM_OFB_DECRYPT, nullptr};
  EXPECT_EQ(VK_DecryptInit(obj.alg, k_, forward, nullptr), 0);
  EXPECT_EQ(VK_DecryptInit(obj.alg, k_, backward, nullptr), VK_ERR_NO_METHOD);
  // The Init before the failing one had succeeded, yet the object now counts as not initialized: a
  // failed Init does not leave the earlier state usable.
  EXPECT_EQ(VK_DecryptUpdate(obj.alg, out_, &len_, 8, out_, 8, nullptr, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
  // OFB encryption and decryption are one operation.
  Bytes msg = FromHex("00112233445566778899aabbccddeeff");
  RunStatus st;
  Bytes ct = RunCipher(obj.alg, k_, kChooser, true, msg, {16}, &st);
  EXPECT_EQ(RunCipher(obj.alg, k_, kChooser, true, ct, {16}, &st), msg);
}

TEST_F(FeedbackCodes, BlockLengthsMustAgree) {
  Bytes key16(16, 0x42);
  VK_KEY_OBJ k = Key(KI_Item, key16);
  CipherSetup setup{"rc5_64", "cbc", "nopad"};
  setup.rc5 = {16, 12, 64};
  // The 64-bit-word RC5 has 16-byte blocks, so an 8-byte IV does not fit. The mismatch shows at
  // Init, where cipher and mode meet.
  setup.iv = Bytes(8, 1);
  Obj obj(setup);
  EXPECT_EQ(VK_EncryptInit(obj.alg, k, kChooser, nullptr), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, 16, out_, 16, nullptr, nullptr),
            VK_ERR_ALG_NOT_INITIALIZED);
  CipherSetup ecb{"des", "ecb", "nopad"};
  ecb.iv = Bytes(16, 0);  // an ECB block length word of 16
  Obj wrongEcb(ecb);
  EXPECT_EQ(VK_EncryptInit(wrongEcb.alg, k_, kChooser, nullptr), VK_ERR_INPUT_FORMAT);
  // IVs no block cipher has: refused at Init, never run.
  for (size_t ivLen : {size_t{0}, size_t{300}}) {
    CipherSetup odd{"des", "cbc", "nopad"};
    odd.iv = Bytes(ivLen, 7);
    Obj oddObj(odd);
    // Setting the info accepts these lengths, so the refusal has to come from Init. The code is
    // left open below, as the two lengths may fail for different reasons.
    ASSERT_EQ(oddObj.status, 0);
    EXPECT_NE(VK_EncryptInit(oddObj.alg, k_, kChooser, nullptr), 0) << ivLen;
    EXPECT_EQ(VK_EncryptUpdate(oddObj.alg, out_, &len_, 16, out_, 16, nullptr, nullptr),
              VK_ERR_ALG_NOT_INITIALIZED);
  }
  // "gencrypt" binds only a method the application brings.
  CipherSetup gen{"gencrypt", "cbc", "nopad"};
  gen.iv = Bytes(8, 0);
  ITEM genInfo = {key16.data(), 4};
  // Params() gives no cipher info for "gencrypt", so the copy gets its own. The item uses the
  // first 4 bytes of key16.
  FeedbackCipherParams p = *gen.Params();
  p.encryptionParams = &genInfo;
  VK_ALGORITHM_OBJ g = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&g), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(g, AI_FeedbackCipher, &p), 0);
  // The chooser has no entry for this cipher, so setting the info works while Init finds no
  // method.
  EXPECT_EQ(VK_EncryptInit(g, k_, kChooser, nullptr), VK_ERR_NO_METHOD);
  VK_DestroyAlgorithmObject(&g);
  VK_DestroyKeyObject(&k);
}

TEST_F(FeedbackCodes, InterleavedStreamIndexCarriesOverFinal) {
  CipherSetup setup = DES("cbc_interleaved", "nopad");
  Obj obj(setup);
  // Equal plaintext blocks leave the streams' different IVs as the one thing that can make the
  // ciphertext blocks differ.
  Bytes three(24, 0x5A);
  RunStatus st;
  Bytes ct = RunCipher(obj.alg, k_, kChooser, true, three, {24}, &st);
  // Three equal blocks, three streams: three different blocks.
  EXPECT_NE(Bytes(ct.begin(), ct.begin() + 8), Bytes(ct.begin() + 8, ct.begin() + 16));
  EXPECT_NE(Bytes(ct.begin() + 8, ct.begin() + 16), Bytes(ct.begin() + 16, ct.end()));
  // A multiple of three blocks: the next message starts at stream 0 again.
  EXPECT_EQ(RunCipher(obj.alg, k_, kChooser, true, three, {24}, &st, 16, 32, false), ct);
  // Two blocks: the next message continues with stream 2.
  Bytes two(16, 0x5A);
  // Two blocks use streams 0 and 1 and leave the index at 2. The next message's first block must
  // then equal the third block of ct.
  Bytes first = RunCipher(obj.alg, k_, kChooser, true, two, {16}, &st, 16, 32, false);
  Bytes second = RunCipher(obj.alg, k_, kChooser, true, two, {16}, &st, 16, 32, false);
  EXPECT_NE(first, second);
  // The match also shows that stream 2 starts again from its own IV, although earlier messages had
  // already moved its chain on.
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 8), Bytes(ct.begin() + 16, ct.end()));
}

TEST_F(FeedbackCodes, ResetIVReachesTheModeAtTheNextFinal) {
  for (const char *mode : {"cbc", "cfb"}) {
    SCOPED_TRACE(mode);
    CipherSetup setup = DES(mode, "nopad", 8);
    Obj obj(setup);
    Bytes newIV = FromHex("fedcba9876543210"), msg = FromHex("00112233445566778899aabbccddeeff");
    const char *evp = std::string(mode) == "cbc" ? "DES-CBC" : "DES-CFB8";
    ITEM item = {newIV.data(), 8};
    FeedbackIVParams cfb = {item, 8};
    // AI_RESET_IV takes the same kind of record as the mode itself: the bare item for CBC, the IV
    // with its transfer size for CFB.
    const void *record = std::string(mode) == "cbc" ? static_cast<const void *>(&item) : &cfb;
    ITEM shortItem = {newIV.data(), 7};
    FeedbackIVParams shortCfb = {shortItem, 8};
    const void *shortRecord =
        std::string(mode) == "cbc" ? static_cast<const void *>(&shortItem) : &shortCfb;

    ASSERT_EQ(VK_EncryptInit(obj.alg, k_, kChooser, nullptr), 0);
    ASSERT_EQ(VK_EncryptUpdate(obj.alg, out_, &len_, sizeof out_, msg.data(), 16, nullptr, nullptr),
              0);
    Bytes ct(out_, out_ + len_);
    // A 7-byte IV does not match the mode's 8 and is refused while a message is open. The checks
    // below show that it did not disturb that message.
    EXPECT_EQ(VK_SetAlgorithmInfo(obj.alg, AI_RESET_IV, shortRecord), VK_ERR_INPUT_LEN);
    // Accepted in the middle of a message, but it takes effect after Final. The ciphertext of the
    // open message must still match the old IV.
    ASSERT_EQ(VK_SetAlgorithmInfo(obj.alg, AI_RESET_IV, record), 0);
    ASSERT_EQ(VK_EncryptFinal(obj.alg, out_, &len_, sizeof out_, nullptr, nullptr), 0);
    EXPECT_EQ(ct, OpenSsl(evp, key_, setup.iv, msg, true)) << "the current message keeps its IV";
    RunStatus st;
    EXPECT_EQ(RunCipher(obj.alg, k_, kChooser, true, msg, {16}, &st, 16, 32, false),
              OpenSsl(evp, key_, newIV, msg, true));
    // The cached IV is the new one, so a new Init starts from it too.
    EXPECT_EQ(
        RunCipher(obj.alg, k_, kChooser, false, OpenSsl(evp, key_, newIV, msg, true), {3, 13}, &st),
        msg);
  }
  // ECB has no IV to replace.
  CipherSetup ecb = DES("ecb", "nopad");
  Obj obj(ecb);
  ITEM item = {key_.data(), 8};
  EXPECT_EQ(VK_SetAlgorithmInfo(obj.alg, AI_RESET_IV, &item), VK_ERR_NOT_SUPPORTED);
}

TEST(FeedbackMemory, EveryAllocationFailureIs518AndNothingLeaks) {
  // Eighteen bytes are padded to 24, which is three blocks, so all three streams of the modes
  // below do some work.
  Bytes key = FromHex("0123456789abcdef"), msg = FromHex("00112233445566778899aabbccddeeff0011");
  for (const char *mode : {"cbc_interleaved", "cfb_pipelined"}) {
    SCOPED_TRACE(mode);
    long baseline = vktest::LiveBlocks();
    long runs = vktest::ForEachFailingAllocation([&](long) {
      CipherSetup setup{"des", mode, "pad"};
      setup.iv = FromHex("1234567890abcdef");
      VK_ALGORITHM_OBJ alg = nullptr;
      VK_KEY_OBJ k = nullptr;
      // Each step runs if the ones before it succeeded. A failed allocation therefore skips to the
      // cleanup with the first error code still in status.
      int status = VK_CreateAlgorithmObject(&alg);
      if (status == 0) status = VK_SetAlgorithmInfo(alg, AI_FeedbackCipher, setup.Params());
      if (status == 0) status = VK_CreateKeyObject(&k);
      if (status == 0) status = VK_SetKeyInfo(k, KI_8Byte, key.data());
      Bytes ct;
      RunStatus st;
      if (status == 0) {
        ct = RunCipher(alg, k, kChooser, true, msg, {5, 13}, &st);
        // Takes the first failure in the order Init, Update, Final, since the later calls may fail
        // just as a result of it.
        status = st.init != 0 ? st.init : st.update != 0 ? st.update : st.final;
      }
      if (status == 0) {
        Bytes back = RunCipher(alg, k, kChooser, false, ct, {ct.size()}, &st);
        status = st.init != 0 ? st.init : st.update != 0 ? st.update : st.final;
        if (status == 0) {
          EXPECT_EQ(back, msg);
        }
      }
      EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
      // Both handles are destroyed on all paths, including those where the object was not created
      // and the handle is still null.
      VK_DestroyKeyObject(&k);
      VK_DestroyAlgorithmObject(&alg);
      EXPECT_EQ(vktest::LiveBlocks(), baseline);
      // True means that this run got through the whole sequence, which tells the helper whether
      // the failing allocation was still in reach.
      return status == 0;
    });
    // At least seven runs are required, so the test cannot pass by failing nothing.
    EXPECT_GT(runs, 6);
  }
}

// The held plaintext (the 2-block buffer) is cleared before it is freed.
TEST(FeedbackMemory, TheHeldBytesAreClearedWhenTheObjectGoes) {
  Bytes key = FromHex("0123456789abcdef"), msg = FromHex("0011223344");
  CipherSetup setup = DES("cbc", "pad");
  // On the heap so that the test decides when the object goes, between resetting the counts and
  // reading the list of freed blocks.
  auto *obj = new Obj(setup);
  ASSERT_EQ(obj->status, 0);
  VK_KEY_OBJ k = Key(KI_8Byte, key);
  ASSERT_EQ(VK_EncryptInit(obj->alg, k, kChooser, nullptr), 0);
  unsigned char out[16];
  unsigned int len = 0;
  ASSERT_EQ(VK_EncryptUpdate(obj->alg, out, &len, sizeof out, msg.data(), 5, nullptr, nullptr), 0);
  EXPECT_EQ(len, 0u) << "the five bytes wait in the buffer";
  // Reset right before the delete, so the list below holds what this one destruction frees and
  // nothing from the setup.
  vktest::ResetCounts();
  delete obj;
  int buffers = 0;
  for (const auto &f : vktest::Freed()) {
    // Two 8-byte DES blocks make the 16-byte buffer. Blocks are picked by size alone, so any other
    // 16-byte block freed here must be cleared too.
    if (f.size != 16) continue;
    ++buffers;
    EXPECT_TRUE(f.cleared);
  }
  // Without this check the loop would pass even if no buffer of that size had been freed.
  EXPECT_GE(buffers, 1);
  VK_DestroyKeyObject(&k);
}
