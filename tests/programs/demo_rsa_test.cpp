// demo_rsa end to end: the program reads a script from its standard input
// and writes to a pipe (not a terminal); its exact output is compared.
// Signatures it writes are verified by OpenSSL, envelopes it seals are
// opened by OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "demo_prompt.h"
#include "demo_rsa_keys.h"
#include "demo_runner.h"
#include "openssl_peer.h"

namespace {

using vktest::Bytes;

const std::string kBanner =
    "Command Line Demo for VESKA version 4.1\n"
    "NOTE: When saving to a file, a filename of \"-\" will output to the screen.\n";
using vktest::kEnvelopeMenu;
using vktest::kOpenKey;
using vktest::kOpenPrompts;
using vktest::kSealKey;
using vktest::kSealPrompts;
using vktest::kSignKey;
using vktest::kSignPrompts;
using vktest::kUnrecognized;
using vktest::kVerifyKey;
using vktest::kVerifyPrompts;
const std::string &kMenu = kEnvelopeMenu;
const std::string kKeySize = "  Enter key size in bits, (360 to 2048) (blank to cancel): \n";
const std::string kKeySeed = "  Enter seed to generate the RSA keypair (blank to cancel): \n";
const std::string kGenerating = "  Generating RSA keypair...\n";
const std::string kBadKeySize =
    "ERROR: Invalid modulus length in public or private key while generating keys\n";

Bytes PublicKey(int n) {
  return n == 1 ? Bytes(PUBLIC_KEY1_DATA, PUBLIC_KEY1_DATA + sizeof PUBLIC_KEY1_DATA)
                : Bytes(PUBLIC_KEY2_DATA, PUBLIC_KEY2_DATA + sizeof PUBLIC_KEY2_DATA);
}
Bytes PrivateKey(int n) {
  return n == 1 ? Bytes(PRIVATE_KEY1_DATA, PRIVATE_KEY1_DATA + sizeof PRIVATE_KEY1_DATA)
                : Bytes(PRIVATE_KEY2_DATA, PRIVATE_KEY2_DATA + sizeof PRIVATE_KEY2_DATA);
}

using Outcome = vktest::ProgramRun;

class DemoRSA : public vktest::DemoTest {
 protected:
  DemoRSA() : DemoTest(DEMO_RSA_PATH) {}
  void SetUp() override {
    vktest::LoadOpenSSLProviders();
    DemoTest::SetUp();
  }
};

std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }

TEST_F(DemoRSA, ScriptedSessionTranscript) {
  PutText("content", "The content to sign.\n");
  const std::string input =
      "s\ncontent\nsig\n3\nx\n1\n"  // key 3 not generated yet, then a wrong answer
      "V\ncontent\nsig\n1\n"
      "Vx\ncontent\nsig\n2\n"  // the other pair cannot decode the signature
      "# a comment\n"
      "\n"
      "z\n"
      "G\n359\n"
      "G\n2048\n\n"  // accepted, then cancelled at the seed
      "S\n\n"        // cancelled at the first prompt
      "q\n"
      "S\n";  // never read
  Outcome run = Demo(input);
  EXPECT_EQ(run.exitCode, 0);
  const std::string expected =
      kBanner + kMenu + kSignPrompts + kSignKey +
      "ERROR: Private key 3 has not been generated yet.  Try Again.\n" + kSignKey +
      "ERROR: Please enter 1 or 2.  Try again.\n" + kSignKey + "File Signed.\n" + kMenu +
      kVerifyPrompts + kVerifyKey + "Signature verified.\n" + kMenu + kVerifyPrompts + kVerifyKey +
      "ERROR: Invalid format for input data while verifying file\n" + kMenu + kMenu +
      kUnrecognized + kMenu + kUnrecognized + kMenu + kKeySize + kBadKeySize + kMenu + kKeySize +
      kKeySeed + kMenu + "  Enter filename of content to sign (blank to cancel): \n" + kMenu;
  EXPECT_EQ(run.out, expected);
  EXPECT_TRUE(vktest::PeerVerifyMD5(PublicKey(1), Get("content"), Get("sig")));
}

TEST_F(DemoRSA, SignaturesVerifyInOpenSSL) {
  PutText("content", std::string(3000, 'q'));
  Outcome run = Silent("S\ncontent\nsig1\n1\nS\ncontent\nsig2\n2\nQ\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  Bytes content = Get("content");
  EXPECT_EQ(Get("sig1").size(), 64u);
  EXPECT_TRUE(vktest::PeerVerifyMD5(PublicKey(1), content, Get("sig1")));
  EXPECT_TRUE(vktest::PeerVerifyMD5(PublicKey(2), content, Get("sig2")));
  EXPECT_FALSE(vktest::PeerVerifyMD5(PublicKey(2), content, Get("sig1")));

  // To standard output: the 64 signature bytes and a newline, exactly.
  run = Silent("S\ncontent\n-\n2\n");
  ASSERT_EQ(run.out.size(), 65u);
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end() - 1), Get("sig2"));

  // A changed file no longer verifies.
  PutText("content", std::string(2999, 'q'));
  run = Silent("v\ncontent\nsig1\n1\n");
  EXPECT_EQ(run.out, "ERROR: Invalid signature while verifying file\n");
}

TEST_F(DemoRSA, EnvelopesOpenInOpenSSL) {
  const std::string content = "Sealed for the holder of private key 2.\n";
  PutText("content", content);
  // Every output on standard output: the content, then the IV and a
  // newline, then the encrypted key and a newline.
  Outcome run = Silent("E\ncontent\n-\n-\n-\nmy seed\n2\n");
  const size_t sealedLen = (content.size() / 8 + 1) * 8;
  ASSERT_EQ(run.out.size(), sealedLen + 8 + 1 + 64 + 1) << run.out;
  Bytes out(run.out.begin(), run.out.end());
  Bytes sealed(out.begin(), out.begin() + sealedLen);
  Bytes iv(out.begin() + sealedLen, out.begin() + sealedLen + 8);
  Bytes encryptedKey(out.begin() + sealedLen + 9, out.end() - 1);
  EXPECT_EQ(out[sealedLen + 8], '\n');
  EXPECT_EQ(out.back(), '\n');
  Bytes desKey = vktest::PeerDecryptPKCS1(PrivateKey(2), encryptedKey);
  ASSERT_EQ(desKey.size(), 8u);
  EXPECT_EQ(Str(vktest::PeerCBC(EVP_des_cbc(), false, desKey, iv, sealed)), content);

  // The same seed seals the same way into files, which the demo opens.
  run = Demo("E\ncontent\nkey\niv\nsealed\nmy seed\n2\nO\nsealed\nkey\niv\nopened\n2\n");
  EXPECT_EQ(run.out, kBanner + kMenu + kSealPrompts + kSealKey + "Envelope Sealed.\n" + kMenu +
                         kOpenPrompts + kOpenKey + "Envelope opened.\n" + kMenu);
  EXPECT_EQ(Get("sealed"), sealed);
  EXPECT_EQ(Get("iv"), iv);
  EXPECT_EQ(Get("key"), encryptedKey);
  EXPECT_EQ(Str(Get("opened")), content);
}

TEST_F(DemoRSA, DamagedEnvelopesAndWrongKeys) {
  PutText("content", "abc");
  Outcome run = Silent("E\ncontent\nkey\niv\nsealed\nseed\n1\nO\nsealed\nkey\niv\nopened\n2\n");
  EXPECT_EQ(run.out.rfind("ERROR: ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(" while opening enveloped file\n"), std::string::npos) << run.out;

  Bytes sealed = Get("sealed");
  PutText("sealed", Str(Bytes(sealed.begin(), sealed.end() - 1)));
  run = Silent("O\nsealed\nkey\niv\nopened\n1\n");
  EXPECT_EQ(run.out, "ERROR: Invalid length for input data while opening enveloped file\n");
  PutText("iv", "1234567");
  run = Silent("O\nsealed\nkey\niv\nopened\n1\n");
  EXPECT_EQ(run.out, "ERROR: Generic data error while opening enveloped file\n");
  run = Silent("V\nmissing\nsig\n1\nE\nmissing\nk\ni\ns\nseed\n1\n");
  EXPECT_EQ(run.out,
            "ERROR: Generic data error while verifying file\n"
            "ERROR: Generic data error while sealing file\n");
}

TEST_F(DemoRSA, GeneratedPairThree) {
  PutText("content", "signed by key 3");
  const std::string input =
      "G\n2049\nG\nabc\nG\n  512 bits\nkeygen seed\n"
      "G\n"
      "S\ncontent\nsig\n4\n3\n"
      "E\ncontent\nkey\niv\nsealed\nseed\n3\nO\nsealed\nkey\niv\nopened\n3\n";
  Outcome run = Silent(input);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBadKeySize + kBadKeySize + kGenerating +
                         "ERROR: Please enter 1, 2 or 3.  Try again.\n");
  EXPECT_EQ(Str(Get("opened")), "signed by key 3");

  // The same seed makes the same pair: its signature is the same.
  Bytes sig = Get("sig");
  EXPECT_EQ(sig.size(), 64u);
  run = Silent("G\n512\nkeygen seed\nS\ncontent\nsig\n3\n");
  EXPECT_EQ(Get("sig"), sig);

  run = Demo("G\n512\nkeygen seed\nG\nq\n");
  EXPECT_EQ(run.out, kBanner + kMenu + kKeySize + kKeySeed + kGenerating + vktest::kPair3Ready +
                         kMenu + vktest::kPair3Exists + kMenu);
}

TEST_F(DemoRSA, ArgumentsAndLineLimits) {
  Outcome run = Demo("q\n", {"-x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Usage: demo_rsa [-s]\n  -s silent prompts\n");
  run = Demo("q\n", {"-sv", "-s"});
  EXPECT_EQ(run.out, "");
  run = Demo("q\n", {"-s", "x"});
  EXPECT_EQ(run.out, "Usage: demo_rsa [-s]\n  -s silent prompts\n");

  // A menu line takes 99 characters: the rest is the next line.
  run = Silent("#" + std::string(98, '-') + "z\n");
  EXPECT_EQ(run.out, kUnrecognized);
  // A key number line takes 79: the rest goes to the next prompt.
  PutText("content", "c");
  run = Silent("S\ncontent\nsig\n1" + std::string(78, ' ') + "z\n");
  EXPECT_EQ(run.out, kUnrecognized);
  EXPECT_EQ(Get("sig").size(), 64u);
  // End of input at a prompt cancels; at the menu it ends the program.
  run = Demo("S\ncontent\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner + kMenu + kSignPrompts + kMenu);
  run = Demo("");
  EXPECT_EQ(run.out, kBanner + kMenu);
}

// An output that is an input or another output, under any spelling or
// link, is refused before anything is read or written: every file keeps its
// bytes and no name appears.
TEST_F(DemoRSA, OutputThatIsAnotherFileOfTheCommandIsRefused) {
  PutText("small_c", "small content");
  ASSERT_EQ(Silent("E\nsmall_c\nkey\niv\nsealed\nseed\n1\n").out, "");
  ASSERT_EQ(link(Path("small_c").c_str(), Path("hard_c").c_str()), 0);
  ASSERT_EQ(symlink("small_c", Path("soft_c").c_str()), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  const std::vector<std::string> names = Names();
  std::vector<Bytes> before;
  for (const std::string &n : names)
    if (n != "sub") before.push_back(Get(n));
  const std::string sign = "signing file", seal = "sealing file", open = "opening enveloped file";
  struct Case {
    const char *script;
    const std::string &activity;
  } cases[] = {
      {"S\nsmall_c\nsmall_c\n1\n", sign},
      {"S\nsmall_c\n./small_c\n1\n", sign},
      {"S\nsmall_c\nhard_c\n1\n", sign},
      {"S\nsmall_c\nsoft_c\n1\n", sign},
      {"E\nsmall_c\nsmall_c\niv2\nsealed2\nseed\n1\n", seal},          // encrypted key
      {"E\nsmall_c\nkey2\nsub/../small_c\nsealed2\nseed\n1\n", seal},  // IV
      {"E\nsmall_c\nkey2\niv2\nhard_c\nseed\n1\n", seal},              // encrypted content
      {"E\nsmall_c\nnew\nnew\nsealed2\nseed\n1\n", seal},              // two outputs, one new file
      {"E\nsmall_c\nkey2\niv2\n./key2\nseed\n1\n", seal},
      {"O\nsealed\nkey\niv\nkey\n1\n", open},
      {"O\nsealed\nkey\niv\nsub/../iv\n1\n", open},
      {"O\nsealed\nkey\niv\nsealed\n1\n", open},
  };
  for (const Case &c : cases) {
    Outcome run = Silent(c.script);
    EXPECT_EQ(run.out, "ERROR: Generic data error while " + c.activity + "\n") << c.script;
    EXPECT_NE(run.err.find(" are the same file\n"), std::string::npos) << c.script << run.err;
    EXPECT_EQ(Names(), names) << c.script;
    std::vector<Bytes> after;
    for (const std::string &n : names)
      if (n != "sub") after.push_back(Get(n));
    EXPECT_EQ(after, before) << c.script;
  }
  // Standard output is no file: every output may go there.
  PutText("content", "x");
  EXPECT_EQ(Silent("E\ncontent\n-\n-\n-\nseed\n1\n").err, "");
}

// A file name or seed longer than the 255 characters its prompt takes is
// dropped whole and asked for again; 255 characters are taken.
TEST_F(DemoRSA, OverlongAnswersAreAskedAgain) {
  PutText("content", "c");
  const std::string longest(255, 'n');
  PutText(longest, "c");
  const std::string tooLong = "ERROR: The answer is longer than 255 characters.  Try again.\n";
  struct Case {
    std::string script, out, err;
  } cases[] = {
      {"S\n" + std::string(300, 'a') + "\ncontent\nsig\n1\n",
       kMenu + kSignPrompts.substr(0, kSignPrompts.find('\n') + 1) + kSignPrompts + kSignKey +
           "File Signed.\n" + kMenu,
       tooLong},
      {"S\n" + longest + "\nsig\n1\n", kMenu + kSignPrompts + kSignKey + "File Signed.\n" + kMenu,
       ""},
      {"E\ncontent\nkey\niv\nsealed\n" + std::string(256, 's') + "Q\nseed\n1\n",
       kMenu + kSealPrompts +
           kSealPrompts.substr(kSealPrompts.rfind('\n', kSealPrompts.size() - 2) + 1) + kSealKey +
           "Envelope Sealed.\n" + kMenu,
       tooLong},
      {"G\n512\n" + std::string(1000, 'g') + "\n\n", kMenu + kKeySize + kKeySeed + kKeySeed + kMenu,
       tooLong},
  };
  for (const Case &c : cases) {
    Outcome run = Demo(c.script);
    EXPECT_EQ(run.out, kBanner + c.out) << c.script;
    EXPECT_EQ(run.err, c.err) << c.script;
  }
  EXPECT_TRUE(vktest::PeerVerifyMD5(PublicKey(1), vktest::Text("c"), Get("sig")));
}

// A file that cannot be used keeps the specified error line on standard
// output and is named, with the reason, on standard error.
TEST_F(DemoRSA, FileFailuresAreNamedOnStandardError) {
  PutText("content", "c");
  Put("big", Bytes(513, 1));
  PutText("iv7", "1234567");
  ASSERT_EQ(Silent("E\ncontent\nkey\niv\nsealed\nseed\n1\n").out, "");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  const std::string missing = strerror(ENOENT), isDir = strerror(EISDIR);
  struct Case {
    const char *script, *activity;
    std::string err;
  } cases[] = {
      {"V\nmissing\nsig\n1\n", "verifying file", "cannot open \"missing\": " + missing},
      {"V\ncontent\nnosig\n1\n", "verifying file", "cannot open \"nosig\": " + missing},
      {"V\ncontent\nbig\n1\n", "verifying file", "cannot read \"big\": longer than 512 bytes"},
      {"S\nsub\nsig\n1\n", "signing file", "cannot read \"sub\": " + isDir},
      {"S\ncontent\nnodir/sig\n1\n", "signing file", "cannot write \"nodir/sig\": " + missing},
      {"E\ncontent\nkey\niv\nsub\nseed\n1\n", "sealing file", "cannot write \"sub\": " + isDir},
      {"O\nsealed\nkey\niv7\nopened\n1\n", "opening enveloped file",
       "cannot read \"iv7\": shorter than 8 bytes"},
  };
  for (const Case &c : cases) {
    Outcome run = Silent(c.script);
    EXPECT_EQ(run.out, std::string("ERROR: Generic data error while ") + c.activity + "\n")
        << c.script;
    EXPECT_EQ(run.err, c.err + "\n") << c.script;
  }
}

TEST(DemoErrorLine, CodesWithAndWithoutText) {
  int withText = 0;
  for (int code = 512; code <= 560; ++code)
    if (VESKA2_ErrorString(code) != nullptr) ++withText;
  EXPECT_EQ(withText, 29);
  EXPECT_EQ(VESKA2_ErrorString(528), nullptr);
  EXPECT_EQ(VESKA2_ErrorString(534), nullptr);
  testing::internal::CaptureStdout();
  demo::PrintError(545, "signing file");
  demo::PrintError(537, "sealing file");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: Code 0x0221 while signing file\n"
            "ERROR: Data block exceeds 32,767 bytes while sealing file\n");
}

}  // namespace
