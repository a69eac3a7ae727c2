// demo_dsa end to end through pipes, with its exact texts; OpenSSL verifies
// its signatures with the key pair its start-up seed makes.
#include <gtest/gtest.h>

#include <string>

#include "demo_runner.h"
#include "ec_peer.h"
#include "openssl_peer.h"
#include "vkliteds.h"

namespace {

using vktest::Bytes;
using vktest::kSignPrompts;
using vktest::kUnrecognized;
using vktest::kVerifyPrompts;
using Outcome = vktest::ProgramRun;

const std::string kStart =
    "Command Line DSA Demo for VESKA version 4.1\n"
    "  Enter seed to generate the DSA keypair (blank to cancel): \n";
const std::string kGenerating = "  Generating DSA keypair, please wait...\n";
const std::string kReady = "DSA public key and private key are now ready to use.\n";
const std::string kMenu =
    "\n"
    "S - Sign a file using DSA/SHA\n"
    "V - Verify a DSA signed file\n"
    "Q - Quit\n"
    "  Enter choice: \n";

// The public key the demo holds for a start-up seed.
Bytes PublicKeyFor(const std::string &seed) {
  Bytes pub(512), priv(1024);
  unsigned int pubLen = 0, privLen = 0;
  EXPECT_EQ(
      VKL_MakeDSAKeyPairFromSeed(pub.data(), &pubLen, priv.data(), &privLen, 1024, nullptr, nullptr,
                                 512, reinterpret_cast<const unsigned char *>(seed.data()),
                                 static_cast<unsigned int>(seed.size()), nullptr, 0),
      0);
  pub.resize(pubLen);
  return pub;
}

class DemoDSA : public vktest::DemoTest {
 protected:
  DemoDSA() : DemoTest(DEMO_DSA_PATH) {}
};

// A blank start-up seed, or none, ends the program at once with -1 (255).
TEST_F(DemoDSA, BlankSeedEndsAtOnce) {
  Outcome run = Demo("\nS\n");
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, kStart);
  run = Demo("", {"-s"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, "");
  // A seed longer than 255 characters is dropped whole and asked for again:
  // none of it reaches the next answer.
  run = Demo(std::string(256, 'x') + "S\n\n");
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, kStart + "  Enter seed to generate the DSA keypair (blank to cancel): \n");
  EXPECT_EQ(run.err, "ERROR: The answer is longer than 255 characters.  Try again.\n");
}

TEST_F(DemoDSA, ScriptedSessionTranscript) {
  PutText("content", "The content to sign.\n");
  const std::string input =
      "start seed\n"
      "s\ncontent\nsig\n"
      "V\ncontent\nsig\n"
      "E\nO\ng\n"
      "# a comment\n"
      "\n"
      "S\n\n"  // cancelled
      "q\n"
      "S\n";  // never read
  Outcome run = Demo(input);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kStart + kGenerating + kReady + kMenu + kSignPrompts + "File Signed.\n" +
                         kMenu + kVerifyPrompts + "Signature verified.\n" + kMenu + kUnrecognized +
                         kMenu + kUnrecognized + kMenu + kUnrecognized + kMenu + kMenu +
                         kUnrecognized + kMenu +
                         "  Enter filename of content to sign (blank to cancel): \n" + kMenu);
  EXPECT_TRUE(vktest::PeerVerifyDSA(PublicKeyFor("start seed"), Get("content"), Get("sig")));
}

// Each signature of a run takes its own signing seed: two signatures of one
// file differ and both verify; a second run with the same start-up seed
// writes the same files.
TEST_F(DemoDSA, SignaturesVerifyInOpenSSL) {
  PutText("content", std::string(5000, 'd'));
  const std::string script = "start seed\nS\ncontent\nsig1\nS\ncontent\nsig2\nS\ncontent\n-\n";
  Outcome run = Silent(script);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.out.substr(0, kGenerating.size()), kGenerating);
  const Bytes pub = PublicKeyFor("start seed"), content = Get("content");
  const Bytes sig1 = Get("sig1"), sig2 = Get("sig2");
  Bytes r1, s1, r2, s2;
  ASSERT_TRUE(vktest::SplitSignature(sig1, &r1, &s1));
  ASSERT_TRUE(vktest::SplitSignature(sig2, &r2, &s2));
  EXPECT_NE(r1, r2);
  EXPECT_TRUE(vktest::PeerVerifyDSA(pub, content, sig1));
  EXPECT_TRUE(vktest::PeerVerifyDSA(pub, content, sig2));
  const std::string printed = run.out.substr(kGenerating.size());
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), '\n');
  EXPECT_TRUE(vktest::PeerVerifyDSA(pub, content, Bytes(printed.begin(), printed.end() - 1)));

  EXPECT_EQ(Silent(script).out, run.out);
  EXPECT_EQ(Get("sig1"), sig1);
  EXPECT_EQ(Get("sig2"), sig2);

  PutText("content", std::string(4999, 'd'));
  run = Silent("start seed\nV\ncontent\nsig1\nV\ncontent\nmissing\n");
  EXPECT_EQ(run.out, kGenerating +
                         "ERROR: Invalid signature while verifying file\n"
                         "ERROR: Generic data error while verifying file\n");
}

TEST_F(DemoDSA, Arguments) {
  Outcome run = Demo("seed\n", {"-x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Usage: demo_dsa [-s]\n  -s silent prompts\n");
}

}  // namespace
