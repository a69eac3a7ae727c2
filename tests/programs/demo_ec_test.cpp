// demo_ec end to end through pipes, with its exact texts. Its curve and key
// pairs are checked by OpenSSL; its signatures verify with OpenSSL
// arithmetic over the whole SHA-1 digest; its envelope keys open with
// OpenSSL's EC arithmetic and its content with OpenSSL's DES.
#include <gtest/gtest.h>
#include <openssl/ecdsa.h>

#include <string>

#include "demo_ec_keys.h"
#include "demo_runner.h"
#include "ec_peer.h"
#include "openssl_peer.h"
#include "vklec.h"

namespace {

using vktest::Bytes;
using vktest::Chars;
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
using Outcome = vktest::ProgramRun;

const std::string kBanner =
    "Command-line Demo for VESKA version 4.1\n"
    "NOTE: When saving to a file, a filename of \"-\" will output to the screen.\n";
const std::string kSignSeed = "  Enter seed for EC DSA signing (blank to cancel): \n";
const std::string kKeySeed = "  Enter seed to generate the EC keypair (blank to cancel): \n";
const std::string kGenerating = "  Generating EC keypair...\n";

template <size_t N>
Bytes B(const unsigned char (&a)[N]) {
  return Bytes(a, a + N);
}
Bytes PublicKey(int n) { return n == 1 ? B(PUBLIC_KEY1_DATA) : B(PUBLIC_KEY2_DATA); }
Bytes PrivateKey(int n) { return n == 1 ? B(PRIVATE_KEY1_DATA) : B(PRIVATE_KEY2_DATA); }
std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }

// The demo's curve rebuilt in OpenSSL from the fixture's bytes.
struct DemoCurve {
  DemoCurve() {
    BIGNUM *p = BN_bin2bn(FIELD_INFO, sizeof FIELD_INFO, nullptr),
           *a = BN_bin2bn(COEFF_A, sizeof COEFF_A, nullptr),
           *b = BN_bin2bn(COEFF_B, sizeof COEFF_B, nullptr),
           *n = BN_bin2bn(ORDER, sizeof ORDER, nullptr),
           *h = BN_bin2bn(COFACTOR, sizeof COFACTOR, nullptr);
    group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
    EC_POINT *g = EC_POINT_new(group);
    EC_POINT_oct2point(group, g, BASE, sizeof BASE, ctx);
    EC_GROUP_set_generator(group, g, n, h);
    EC_POINT_free(g);
    for (BIGNUM *x : {p, a, b, n, h}) BN_free(x);
  }
  ~DemoCurve() {
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
  ECParameterRecord Record() const {
    ECParameterRecord r = {};
    r.fieldType = FT_FP;
    r.fieldInfo = {const_cast<unsigned char *>(FIELD_INFO), sizeof FIELD_INFO};
    r.coeffA = {const_cast<unsigned char *>(COEFF_A), sizeof COEFF_A};
    r.coeffB = {const_cast<unsigned char *>(COEFF_B), sizeof COEFF_B};
    r.base = {const_cast<unsigned char *>(BASE), sizeof BASE};
    r.order = {const_cast<unsigned char *>(ORDER), sizeof ORDER};
    r.cofactor = {const_cast<unsigned char *>(COFACTOR), sizeof COFACTOR};
    r.fieldElementBits = 160;
    return r;
  }
  BN_CTX *ctx = BN_CTX_new();
  EC_GROUP *group = nullptr;
};

class DemoEC : public vktest::DemoTest {
 protected:
  DemoEC() : DemoTest(DEMO_EC_PATH) {}
  void SetUp() override {
    vktest::LoadOpenSSLProviders();
    DemoTest::SetUp();
  }
  Bytes R(const std::string &signatureFile) const {
    Bytes r, s;
    EXPECT_TRUE(vktest::SplitSignature(Get(signatureFile), &r, &s));
    return r;
  }
  DemoCurve curve_;
};

// A 160-bit prime, a = p - 3, a base point of prime order of 153 bits
// (cofactor 99), and public points that are their scalars times the base.
TEST_F(DemoEC, FixturesAreACurveAndItsKeys) {
  ectest::Bn p, a, n, three;
  BN_bin2bn(FIELD_INFO, sizeof FIELD_INFO, p);
  BN_bin2bn(COEFF_A, sizeof COEFF_A, a);
  BN_bin2bn(ORDER, sizeof ORDER, n);
  BN_set_word(three, 3);
  EXPECT_EQ(BN_num_bits(p), 160);
  EXPECT_EQ(BN_num_bits(n), 153);
  EXPECT_EQ(BN_check_prime(p, curve_.ctx, nullptr), 1);
  EXPECT_EQ(BN_check_prime(n, curve_.ctx, nullptr), 1);
  BN_add(a, a, three);
  EXPECT_EQ(BN_cmp(a, p), 0);
  EXPECT_EQ(COFACTOR[0], 99);
  EXPECT_EQ(EC_GROUP_check(curve_.group, curve_.ctx), 1) << "base point on the curve, of order n";
  for (int k : {1, 2}) {
    ectest::Bn d;
    Bytes scalar = PrivateKey(k);
    BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), d);
    EXPECT_LT(BN_cmp(d, n), 0);
    EC_POINT *q = EC_POINT_new(curve_.group);
    EC_POINT_mul(curve_.group, q, d, nullptr, nullptr, curve_.ctx);
    Bytes oct(41);
    EC_POINT_point2oct(curve_.group, q, POINT_CONVERSION_UNCOMPRESSED, oct.data(), oct.size(),
                       curve_.ctx);
    EXPECT_EQ(oct, PublicKey(k));
    EC_POINT_free(q);
  }
}

TEST_F(DemoEC, ScriptedSessionTranscript) {
  PutText("content", "The content to sign.\n");
  const std::string input =
      "s\ncontent\nsig\n3\nx\n1\nsigning seed\n"  // key 3 not generated yet, then a wrong answer
      "V\ncontent\nsig\n1\n"
      "v\ncontent\nsig\n2\n"  // the other public key
      "E\ncontent\nkey\niv\nsealed\nenvelope seed\n1\n"
      "O\nsealed\nkey\niv\nopened\n2\n"  // the wrong private key
      "o\nsealed\nkey\niv\nopened\n1\n"
      "# a comment\n"
      "\n"
      "S\ncontent\nsig\n1\n\n"  // cancelled at the seed
      "G\n\n"                   // cancelled at the seed
      "G\nkeygen seed\n"
      "G\n"
      "q\n"
      "S\n";  // never read
  Outcome run = Demo(input);
  EXPECT_EQ(run.exitCode, 0);
  const std::string &m = kEnvelopeMenu;
  const std::string expected =
      kBanner + m + kSignPrompts + kSignKey +
      "ERROR: Private key 3 has not been generated yet.  Try Again.\n" + kSignKey +
      "ERROR: Please enter 1 or 2.  Try again.\n" + kSignKey + kSignSeed + "File Signed.\n" + m +
      kVerifyPrompts + kVerifyKey + "Signature verified.\n" + m + kVerifyPrompts + kVerifyKey +
      "ERROR: Invalid signature while verifying file\n" + m + kSealPrompts + kSealKey +
      "Envelope Sealed.\n" + m + kOpenPrompts + kOpenKey +
      "ERROR: Invalid format for input data while opening enveloped file\n" + m + kOpenPrompts +
      kOpenKey + "Envelope opened.\n" + m + m + kUnrecognized + m + kSignPrompts + kSignKey +
      kSignSeed + m + kKeySeed + m + kKeySeed + kGenerating + vktest::kPair3Ready + m +
      vktest::kPair3Exists + m;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(Str(Get("opened")), "The content to sign.\n");
  EXPECT_TRUE(vktest::PeerVerifyECDSA(curve_.group, PublicKey(1), Get("content"), Get("sig")));
}

// OpenSSL's arithmetic verifies over the whole 160-bit digest; OpenSSL's
// own ECDSA, which keeps only the digest's first 153 bits, does not.
TEST_F(DemoEC, SignaturesVerifyOverTheWholeDigest) {
  PutText("content", std::string(3000, 'q'));
  Outcome run = Silent("S\ncontent\nsig1\n1\nseed\nS\ncontent\nsig2\n2\nseed\nQ\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  const Bytes content = Get("content"), sig1 = Get("sig1");
  EXPECT_LE(sig1.size(), 46u);
  EXPECT_TRUE(vktest::PeerVerifyECDSA(curve_.group, PublicKey(1), content, sig1));
  EXPECT_TRUE(vktest::PeerVerifyECDSA(curve_.group, PublicKey(2), content, Get("sig2")));
  EXPECT_FALSE(vktest::PeerVerifyECDSA(curve_.group, PublicKey(2), content, sig1));

  EC_KEY *key = EC_KEY_new();
  EC_KEY_set_group(key, curve_.group);
  EC_POINT *q = EC_POINT_new(curve_.group);
  EC_POINT_oct2point(curve_.group, q, PUBLIC_KEY1_DATA, sizeof PUBLIC_KEY1_DATA, curve_.ctx);
  EC_KEY_set_public_key(key, q);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(content.data(), content.size(), digest);
  EXPECT_EQ(ECDSA_verify(0, digest, sizeof digest, sig1.data(), static_cast<int>(sig1.size()), key),
            0);
  EC_POINT_free(q);
  EC_KEY_free(key);

  // To standard output: the signature and a newline.
  run = Silent("S\ncontent\n-\n1\nseed\n");
  EXPECT_EQ(run.out, Str(sig1) + "\n");
  // A changed file no longer verifies; a signature file longer than 46
  // bytes is not read.
  PutText("content", std::string(2999, 'q'));
  run = Silent("v\ncontent\nsig1\n1\n");
  EXPECT_EQ(run.out, "ERROR: Invalid signature while verifying file\n");
  Bytes longer = sig1;
  longer.resize(47, 0);
  Put("sig1", longer);
  run = Silent("v\ncontent\nsig1\n1\n");
  EXPECT_EQ(run.out, "ERROR: Generic data error while verifying file\n");
}

// The same seed typed twice, in one run or two: another message or another
// key gives another r; the same message, key and seed give the same file.
TEST_F(DemoEC, SameSeedTwiceNeverRepeatsTheNonce) {
  PutText("a", "first message");
  PutText("b", "second message");
  const std::string script = "S\na\nsa\n1\nsame\nS\nb\nsb\n1\nsame\nS\na\nsa2\n2\nsame\n";
  ASSERT_EQ(Silent(script).out, "");
  EXPECT_NE(R("sa"), R("sb"));
  EXPECT_NE(R("sa"), R("sa2"));
  const Bytes sa = Get("sa");
  ASSERT_EQ(Silent(script).out, "");
  EXPECT_EQ(Get("sa"), sa);
}

// Envelopes: OpenSSL opens the key with the scalar and the content with DES;
// a damaged IV or key file is refused.
TEST_F(DemoEC, EnvelopesOpenOutside) {
  const std::string content = "Sealed for the holder of private key 2.\n";
  PutText("content", content);
  Outcome run = Silent("E\ncontent\nkey\niv\nsealed\nmy seed\n2\n");
  ASSERT_EQ(run.out, "");
  const Bytes key = Get("key");
  EXPECT_EQ(key.size(), 69u);
  Bytes desKey = vktest::PeerOpenECES(curve_.group, PrivateKey(2), key, 20);
  ASSERT_EQ(desKey.size(), 8u);
  EXPECT_EQ(Str(vktest::PeerCBC(EVP_des_cbc(), false, desKey, Get("iv"), Get("sealed"))), content);

  // Every output on standard output: the content, the IV and a newline,
  // the key and a newline; the same seed seals the same way.
  run = Silent("E\ncontent\n-\n-\n-\nmy seed\n2\n");
  EXPECT_EQ(run.out, Str(Get("sealed")) + Str(Get("iv")) + "\n" + Str(key) + "\n");

  PutText("iv", "1234567");
  run = Silent("O\nsealed\nkey\niv\nopened\n2\n");
  EXPECT_EQ(run.out, "ERROR: Generic data error while opening enveloped file\n");
}

// An envelope that fails to open leaves the output as it was: an existing
// file keeps its bytes, a new name does not appear, no temporary file stays.
TEST_F(DemoEC, FailedOpenLeavesTheOutputAsItWas) {
  PutText("content", std::string(3000, 'c'));
  ASSERT_EQ(Silent("E\ncontent\nkey\niv\nsealed\nseed\n1\n").out, "");
  const Bytes key = Get("key"), sealed = Get("sealed");
  ASSERT_EQ(key.size(), 69u);
  ASSERT_FALSE(sealed.empty());
  Bytes damagedKey = key;
  damagedKey[45] ^= 1;  // inside the masked DES key
  Bytes damagedLast = sealed;
  damagedLast.back() ^= 1;
  const Bytes cut(sealed.begin(), sealed.begin() + 2000);
  const std::string format = "ERROR: Invalid format for input data while opening enveloped file\n";
  struct Case {
    const char *what;
    Bytes key, sealed;
    char privateKey;
  } cases[] = {
      {"wrong private key", key, sealed, '2'},
      {"damaged encrypted key", damagedKey, sealed, '1'},
      {"damaged last block", key, damagedLast, '1'},
      {"content cut short", key, cut, '1'},
  };
  for (const Case &c : cases) {
    Put("key", c.key);
    Put("sealed", c.sealed);
    PutText("opened", "the user's own file");
    const std::vector<std::string> names = Names();
    for (const char *target : {"opened", "new"}) {
      Outcome run =
          Silent(std::string("O\nsealed\nkey\niv\n") + target + "\n" + c.privateKey + "\n");
      EXPECT_EQ(run.out, format) << c.what;
      EXPECT_EQ(Str(Get("opened")), "the user's own file") << c.what;
      EXPECT_EQ(Names(), names) << c.what << " into " << target;
    }
  }
}

// Pair 3 comes from its seed as the convenience call makes it: its
// signatures verify outside with that public point.
TEST_F(DemoEC, GeneratedPairThree) {
  PutText("content", "signed by key 3");
  Outcome run = Silent(
      "G\nkeygen seed\nS\ncontent\nsig\n4\n3\nseed\nV\ncontent\nsig\n3\n"
      "E\ncontent\nkey\niv\nsealed\nseed\n3\nO\nsealed\nkey\niv\nopened\n3\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kGenerating + "ERROR: Please enter 1, 2 or 3.  Try again.\n");
  EXPECT_EQ(Str(Get("opened")), "signed by key 3");
  Bytes point(41), scalar(20);
  unsigned int pointLen = 0, scalarLen = 0;
  const ECParameterRecord params = curve_.Record();
  ASSERT_EQ(VKL_MakeECKeyPairFromSeed(point.data(), &pointLen, scalar.data(), &scalarLen, &params,
                                      nullptr, nullptr, Chars("keygen seed"), 11, nullptr, 0),
            0);
  ASSERT_EQ(pointLen, 41u);
  EXPECT_TRUE(vktest::PeerVerifyECDSA(curve_.group, point, Get("content"), Get("sig")));
}

// A seed longer than the 255 characters the prompt takes is refused whole:
// its rest does not answer the menu (a "Q" there would quit).
TEST_F(DemoEC, OverlongSeedIsAskedAgain) {
  Outcome run = Demo("G\n" + std::string(255, 'x') + "Q\nkeygen seed\nG\nq\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner + kEnvelopeMenu + kKeySeed + kKeySeed + kGenerating +
                         vktest::kPair3Ready + kEnvelopeMenu + vktest::kPair3Exists +
                         kEnvelopeMenu);
  EXPECT_EQ(run.err, "ERROR: The answer is longer than 255 characters.  Try again.\n");
}

TEST_F(DemoEC, ArgumentsAndEndOfInput) {
  Outcome run = Demo("q\n", {"-x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Usage: demo_ec [-s]\n  -s silent prompts\n");
  run = Demo("q\n", {"-sv"});
  EXPECT_EQ(run.out, "");
  run = Demo("S\ncontent\nsig\n1\n");
  EXPECT_EQ(run.out, kBanner + kEnvelopeMenu + kSignPrompts + kSignKey + kSignSeed + kEnvelopeMenu);
}

}  // namespace
