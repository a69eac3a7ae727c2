// The symmetric-cipher samples end to end: exact texts and dumps through a
// pipe, ciphertexts checked against OpenSSL (RC4, triple DES in 8-bit CFB,
// RC2 in ECB) and against the RC5 model the engine tests hold to the
// published vectors, the RC4 file pair in a temporary directory, missing
// and unwritable files, and exit statuses.
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "dump_text.h"
#include "openssl_peer.h"
#include "run_program.h"
#include "sample_keys.h"
#include "support/rc5_model.h"
#include "support/test_bytes.h"
#include "temp_dir_test.h"
#include "tstdlib.h"

namespace {

using vktest::Bytes;
using vktest::Dump;

// Runs the cipher samples in a temporary directory and compares exit status and whole output with
// transcripts built from fixed texts and computed values. Each transcript recomputes its
// ciphertext from the shared sample keys or from the seed line, so no expected value is read back
// out of a sample's output. For the file samples the test writes the input first, then checks the
// output file and the directory's names as well as the text. Tables of cases let one transcript
// function serve both directions of the file pair, and another the three feedback samples.
Bytes BytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The key must hold kRC4KeyLen bytes, as only a pointer is passed. Encrypting and decrypting are
// the same operation in RC4.
Bytes PeerRC4(const unsigned char *key, const Bytes &in) {
  RC4_KEY rc4;
  RC4_set_key(&rc4, static_cast<int>(samples::kRC4KeyLen), key);
  Bytes out(in.size());
  // The file tests include an empty input, for which data() may be null.
  if (!in.empty()) RC4(&rc4, in.size(), in.data(), out.data());
  return out;
}

class Samples : public vktest::TempDirTest {
 protected:
  void SetUp() override {
    // OpenSSL 3 keeps RC2 in its legacy provider, which is not loaded by default, so the peers
    // need this before they run. The base SetUp must still be called, because this override
    // replaces it.
    vktest::LoadOpenSSLProviders();
    TempDirTest::SetUp();
  }
  vktest::ProgramRun Run(const std::string &program, const std::string &input = "") const {
    return vktest::RunProgram((std::string(SAMPLES_DIR) + "/" + program).c_str(), dir_, input);
  }
};

// ---- The RC4 sentence samples ---------------------------------------------

const Bytes kSentence = BytesOf(std::string("Encrypt this sentence.", 23));  // with its zero byte

// Shared by both sentence tests: the whole output of the one-way sample is also the first part of
// the two-way sample's.
std::string SentenceEncryption() {
  return "RC4 algorithm:  Encryption phase \n"
         "================================ \n"
         "Input data: Encrypt this sentence. \n"
         "Input data in hex (23 bytes):\n" +
         Dump(kSentence) + "Encrypted data (23 bytes):\n" +
         Dump(PeerRC4(samples::kRC4SentenceKey, kSentence));
}

TEST_F(Samples, RC4IntroEncryptsTheSentence) {
  vktest::ProgramRun run = Run("sample_rc4_intro");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, SentenceEncryption());
}

TEST_F(Samples, RC4TwowayDecryptsWhatItEncrypted) {
  vktest::ProgramRun run = Run("sample_rc4_twoway");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, SentenceEncryption() +
                         "RC4 algorithm:  Decryption phase \n"
                         "================================ \n"
                         "Decrypted data in hex (23 bytes):\n" +
                         Dump(kSentence) + "Decrypted data: Encrypt this sentence. \n");
}

// ---- The RC4 file pair ------------------------------------------------------

struct FileSample {
  // These are the parts in which the two programs' texts differ; the rest is fixed in FileHeader
  // and FileTranscript.
  const char *program, *rule, *phase, *chunkLabel, *totalLabel;
};
const FileSample kFileEnc = {"sample_rc4_fileenc",
                             "============================================== \n",
                             "... Encryption phase (calling Update multiple times) \n",
                             "dataToEncryptLen = ", "  Total length of encrypted data = "};
const FileSample kFileDec = {"sample_rc4_filedec", "================================ \n",
                             "... Decryption phase (calling Update multiple times) \n",
                             "dataToDecryptLen = ", "  Total length of decrypted data = "};

// Also stands alone in the failure tests, where a run stops before its first chunk is printed.
std::string FileHeader(const FileSample &s) {
  return std::string("RC4 algorithm - Multiple Updates \n") + s.rule + "\n" + s.phase +
         "================================================== \n";
}

// The header, then each 64-byte chunk's length and dump (one empty chunk
// for an empty file), then the total.
std::string FileTranscript(const FileSample &s, const Bytes &input) {
  std::string out = FileHeader(s);
  size_t at = 0;
  // The body runs once even for an empty input, which gives the single chunk of length 0. At 128
  // bytes it runs twice and stops with at = 128, so no empty third chunk is expected; 130 bytes
  // give 64, 64 and 2.
  do {
    size_t n = std::min<size_t>(64, input.size() - at);
    out += s.chunkLabel + std::to_string(n) + " \n" +
           Dump(Bytes(input.begin() + at, input.begin() + at + n));
    at += n;
  } while (at < input.size());
  return out + s.totalLabel + std::to_string(input.size()) + " ";
}

TEST_F(Samples, RC4FilePairRoundTrips) {
  // 128 bytes are two chunks: the look-ahead finds the end on the second.
  std::mt19937 rng(7);
  // The lengths sit on both sides of the 64-byte chunk size and include whole multiples of it,
  // where an end-of-file test is easiest to get wrong.
  for (size_t len : {0, 1, 63, 64, 65, 128, 130, 300}) {
    SCOPED_TRACE(len);
    Bytes plain = vktest::RandomBytes(rng, len);
    Put("infile", plain);
    vktest::ProgramRun enc = Run("sample_rc4_fileenc");
    EXPECT_EQ(enc.exitCode, 0);
    EXPECT_EQ(enc.out, FileTranscript(kFileEnc, plain));
    Bytes encrypted = Get("encrfile");
    EXPECT_EQ(encrypted, PeerRC4(samples::kRC4FileKey, plain));

    vktest::ProgramRun dec = Run("sample_rc4_filedec");
    EXPECT_EQ(dec.exitCode, 0);
    // Each program dumps the chunks it reads, not those it writes, so the decryption transcript is
    // built from the encrypted bytes left by the first run.
    EXPECT_EQ(dec.out, FileTranscript(kFileDec, encrypted));
    EXPECT_EQ(Get("decrfile"), plain);
  }
}

TEST_F(Samples, RC4FileSamplesWithoutTheirInput) {
  vktest::ProgramRun run = Run("sample_rc4_fileenc");
  // A missing input file counts as a usage question, not an error: the status is 0 and no output
  // file appears.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "\n Usage:  sample_rc4_fileenc < infile \n"
            "\n (\"infile\" is a hard-coded input file.  Please create one as needed.)\n");
  run = Run("sample_rc4_filedec");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(
      run.out,
      "\n Usage: sample_rc4_filedec < encrfile\n"
      "\n(\"encrfile\" is the output file created by running \"sample_rc4_fileenc.exe\" first.)\n");
  EXPECT_FALSE(Exists("encrfile"));
  EXPECT_FALSE(Exists("decrfile"));
}

TEST_F(Samples, RC4FileEncryptionReportsFileFailures) {
  const Bytes plain = BytesOf("ten bytes.");
  const std::string failed = "Status = 1 \nMultiple Updating failed";
  const std::string chunk = std::string(kFileEnc.chunkLabel) + "10 \n" + Dump(plain);
  const struct {
    const char *what;
    bool inputIsDirectory;
    const char *outputLink;  // encrfile made a link to this, or a directory when null
    // Tells how far the run got. Opening /dev/full succeeds and writing to it fails for lack of
    // space, so the chunk is already printed by then; in the other cases nothing follows the
    // header.
    std::string printedBeforeFailure;
  } cases[] = {
      {"output cannot be opened", false, nullptr, ""},
      {"output disk full", false, "/dev/full", chunk},
      {"input cannot be read", true, "/dev/null", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The last case may have left a file, a directory or a link under these names. remove_all
    // takes them all, and for a link it removes the link, not the device behind it.
    std::filesystem::remove_all(Path("infile"));
    std::filesystem::remove_all(Path("encrfile"));
    if (c.inputIsDirectory)
      ASSERT_EQ(mkdir(Path("infile").c_str(), 0700), 0);
    else
      Put("infile", plain);
    if (c.outputLink != nullptr)
      ASSERT_EQ(symlink(c.outputLink, Path("encrfile").c_str()), 0);
    else
      ASSERT_EQ(mkdir(Path("encrfile").c_str(), 0700), 0);
    vktest::ProgramRun run = Run("sample_rc4_fileenc");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, FileHeader(kFileEnc) + c.printedBeforeFailure + failed);
  }
}

// A pass that fails after the output was opened (the input is a directory,
// so its first read fails) leaves an existing output byte for byte and
// makes no new name, temporary files included.
TEST_F(Samples, RC4FileFailureLeavesTheOutputAsItWas) {
  const std::string failed = "Status = 1 \nMultiple Updating failed";
  ASSERT_EQ(mkdir(Path("infile").c_str(), 0700), 0);
  vktest::ProgramRun run = Run("sample_rc4_fileenc");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, FileHeader(kFileEnc) + failed);
  // The list of names is compared, not just encrfile, so a leftover temporary file fails the test
  // too.
  EXPECT_EQ(Names(), std::vector<std::string>{"infile"});

  const Bytes earlier = BytesOf("an earlier encrfile");
  // The second run starts with an output already present; an implementation that truncated it on
  // opening would lose these bytes when the read fails.
  Put("encrfile", earlier);
  run = Run("sample_rc4_fileenc");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, FileHeader(kFileEnc) + failed);
  EXPECT_EQ(Get("encrfile"), earlier);
  EXPECT_EQ(Names(), (std::vector<std::string>{"encrfile", "infile"}));
}

// An output that is the input (a symbolic or a hard link to it) is refused
// before anything is written: the sample's failure lines, the input intact.
TEST_F(Samples, RC4FileOutputThatIsTheInputIsRefused) {
  const Bytes data = BytesOf("the only copy");
  const std::string failed = "Status = 1 \nMultiple Updating failed";
  const struct {
    const FileSample *sample;
    const char *input, *output;
    bool hardLink;
  } cases[] = {
      {&kFileEnc, "infile", "encrfile", false},
      {&kFileEnc, "infile", "encrfile", true},
      {&kFileDec, "encrfile", "decrfile", false},
      {&kFileDec, "encrfile", "decrfile", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.sample->program) + (c.hardLink ? " hard link" : " symlink"));
    // Clears the links of the last case, since link and symlink both fail when the new name
    // already exists.
    for (const std::string &name : Names()) std::filesystem::remove(Path(name));
    Put(c.input, data);
    // A symbolic link's target is resolved from the link's own directory, so the bare name is
    // enough. A hard link needs the full path, because a relative one would be resolved from the
    // test's working directory.
    ASSERT_EQ(c.hardLink ? link(Path(c.input).c_str(), Path(c.output).c_str())
                         : symlink(c.input, Path(c.output).c_str()),
              0);
    vktest::ProgramRun run = Run(c.sample->program);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, FileHeader(*c.sample) + failed);
    // The reason goes to standard error, while standard output carries only the sample's usual
    // failure lines.
    EXPECT_NE(run.err.find("are the same file"), std::string::npos) << run.err;
    EXPECT_EQ(Get(c.input), data);
    EXPECT_EQ(Names(), (std::vector<std::string>{c.output, c.input}));  // sorted
  }
}

// ---- The feedback-cipher samples ------------------------------------------

const std::string kText = "Encrypt this sentence!  Encrypt this sentence! ";
const Bytes kData = BytesOf(std::string(kText.c_str(), kText.size() + 1));  // 48 bytes

// What a SHA-1 random object seeded with the whole seed buffer draws first
// for the key, then for the IV.
struct Draws {
  Bytes key, iv;
};
// The key must be drawn before the IV, as both come from one running stream. RC2 in ECB has no use
// for the IV, but drawing it last leaves the key unchanged, so one function serves all three
// samples.
Draws DrawsFrom(const Bytes &seed) {
  static const AlgorithmMethod *const chooser[] = {&AM_SHA_RANDOM, nullptr};
  VK_ALGORITHM_OBJ random = nullptr;
  Draws d{Bytes(24), Bytes(8)};
  EXPECT_EQ(VK_CreateAlgorithmObject(&random), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr), 0);
  EXPECT_EQ(VK_RandomInit(random, chooser, nullptr), 0);
  EXPECT_EQ(VK_RandomUpdate(random, seed.data(), static_cast<unsigned int>(seed.size()), nullptr),
            0);
  EXPECT_EQ(VK_GenerateRandomBytes(random, d.key.data(), 24, nullptr), 0);
  EXPECT_EQ(VK_GenerateRandomBytes(random, d.iv.data(), 8, nullptr), 0);
  VK_DestroyAlgorithmObject(&random);
  return d;
}

Bytes Padded(const Bytes &data) {
  // Adds 1 to 8 bytes, each holding the count added. 45 bytes get three bytes of 03; 48 are
  // already whole blocks and get eight bytes of 08, which makes the 56 bytes the transcripts
  // expect.
  Bytes p = data;
  p.insert(p.end(), 8 - data.size() % 8, static_cast<unsigned char>(8 - data.size() % 8));
  return p;
}

Bytes WithOddParity(Bytes key) {
  // Parity is set per 8-byte DES key and changes only the lowest bit of a byte. The key length
  // must be a multiple of 8; the 24 bytes here are three keys.
  for (size_t i = 0; i < key.size(); i += 8)
    DES_set_odd_parity(reinterpret_cast<DES_cblock *>(&key[i]));
  return key;
}

// OpenSSL without its own padding; rc2Bits > 0 sets RC2's effective bits.
Bytes PeerEncrypt(const EVP_CIPHER *cipher, const Bytes &key, const Bytes &iv, const Bytes &in,
                  int rc2Bits = 0) {
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 8);
  int len1 = 0, len2 = 0;
  // The first init names only the cipher, because the key length and RC2's effective bits must be
  // set before the second one gives the key and builds its schedule. The chain stops at the first
  // failure, and the context is freed either way.
  bool good =
      EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
      (rc2Bits == 0 ||
       EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr) == 1) &&
      EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data()) ==
          1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_EncryptUpdate(ctx, out.data(), &len1, in.data(), static_cast<int>(in.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, out.data() + len1, &len2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_TRUE(good);
  // A failed peer returns nothing, so it cannot pass for a ciphertext.
  out.resize(good ? len1 + len2 : 0);
  return out;
}

// Gets the key as drawn, without parity adjustment: DES ignores the parity bits, so the ciphertext
// is the same.
Bytes TripleDESCFB8(const Bytes &key, const Bytes &iv, const Bytes &in) {
  return PeerEncrypt(EVP_des_ede3_cfb8(), key, iv, in);
}
// The unnamed IV only keeps the signature that FeedbackCase::peer needs. The key has 24 bytes, but
// its effective strength is set to 80 bits, which changes the key schedule and so the ciphertext.
Bytes RC2ECB80(const Bytes &key, const Bytes &, const Bytes &in) {
  return PeerEncrypt(EVP_rc2_ecb(), key, {}, in, 80);
}
// RC5-32/12 in OFB: the IV encrypted again and again is the key stream.
Bytes RC5OFB(const Bytes &key, const Bytes &iv, const Bytes &in) {
  Bytes out(in.size()), stream = iv;
  for (size_t i = 0; i < in.size(); ++i) {
    // A new stream block is made at i = 0, 8, 16 and so on, each by encrypting the one before. The
    // data never enters the stream, unlike in CFB.
    if (i % 8 == 0) stream = vktest::ModelEncrypt<uint32_t>(key, 12, stream);
    out[i] = in[i] ^ stream[i % 8];
  }
  return out;
}

struct FeedbackCase {
  const char *program;
  std::string title;  // the title and its rule
  const char *mode;
  const char *keyHeader;
  // Each flag adds one dump to the transcript: the parity-adjusted key, and the initialization
  // vector.
  bool desKey, hasIV;
  Bytes (*peer)(const Bytes &key, const Bytes &iv, const Bytes &padded);
};
const FeedbackCase kFeedback[] = {
    {"sample_tdes_cfb", "Triple-DES Feedback Cipher Example\n==================================\n",
     "cfb", "\nRandom bytes supplied for the key:\n", true, true, TripleDESCFB8},
    {"sample_rc5_ofb", "RC5 Feedback Cipher Example\n===========================\n", "ofb",
     "\n24 Random bytes supplied for the key:\n", false, true, RC5OFB},
    {"sample_rc2_ecb", "RC2 Feedback Cipher Example\n===========================\n", "ecb",
     "\n24 Random bytes supplied for the key:\n", false, false, RC2ECB80},
};

std::string FeedbackTranscript(const FeedbackCase &c, const std::string &typed) {
  Bytes seed(88, 0);
  // At most 87 characters are copied into the 88 bytes, so the last byte stays zero. The generator
  // is seeded with all 88.
  std::copy(typed.begin(), typed.begin() + std::min<size_t>(typed.size(), 87), seed.begin());
  Draws d = DrawsFrom(seed);
  std::string out = c.title + "\nFeedback method:  " + c.mode + "\n\n" +
                    "Enter a random seed\nThe random seed in hex (88 bytes):\n" + Dump(seed) +
                    c.keyHeader + Dump(d.key);
  if (c.desKey) out += "Parity-adjusted triple-DES key:\n" + Dump(WithOddParity(d.key));
  out += "Data To Encrypt (48 bytes):\n" + kText + "\nIn hex:\n" + Dump(kData);
  if (c.hasIV) out += "Initialization vector (8 bytes):\n" + Dump(d.iv);
  Bytes encrypted = c.peer(d.key, d.iv, Padded(kData));
  // The transcript names 56 bytes in fixed text, so a peer that failed is reported here and not
  // only as a text mismatch.
  EXPECT_EQ(encrypted.size(), 56u);
  return out + "Encrypted Data (56 bytes):\n" + Dump(encrypted) + "Decrypting...\n\n" +
         "Decrypted Data (48 bytes):\n" + kText + "\nIn hex:\n" + Dump(kData) +
         "The decrypted data matches the original data to encrypt.\n";
}

TEST_F(Samples, FeedbackSamplesMatchThePeers) {
  // A line longer than the seed buffer keeps its first 87 characters.
  const std::string longSeed(120, 'z');
  for (const FeedbackCase &c : kFeedback) {
    for (const std::string &typed : {std::string("a seed line"), longSeed}) {
      SCOPED_TRACE(std::string(c.program) + " " + typed);
      // The second line shows that the sample stops at the first line end: were it read into the
      // seed, every dump would change.
      vktest::ProgramRun run = Run(c.program, typed + "\nnever read\n");
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.out, FeedbackTranscript(c, typed));
    }
  }
}

TEST_F(Samples, FeedbackSamplesFailWithoutASeed) {
  for (const FeedbackCase &c : kFeedback) {
    SCOPED_TRACE(c.program);
    vktest::ProgramRun run = Run(c.program, "");
    EXPECT_EQ(run.exitCode, 1);
    // The failure line repeats the program's title without its rule, so the name is cut at the
    // first line end.
    std::string name = c.title.substr(0, c.title.find('\n'));
    EXPECT_EQ(run.out,
              c.title + "\nFeedback method:  " + c.mode + "\n\n" +
                  "Enter a random seed\nFailed to initialize random algorithm.  Status = 1\n" +
                  name + " failed.  Status = 1\n");
  }
}

}  // namespace
