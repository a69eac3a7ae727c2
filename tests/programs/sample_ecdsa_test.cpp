// sample_ecdsa end to end: its exact text, and what the text carries checked
// by OpenSSL on the explicit group it prints: the curve, the key pair and
// the EC-DSA signature of the message.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/sha.h>

#include <string>

#include "dump_text.h"
#include "run_program.h"
#include "sample_text.h"
#include "temp_dir_test.h"

namespace {

using vktest::Bytes;
using vktest::Dump;
using vktest::DumpAfter;
using vktest::kStamp;
using vktest::NumberAfter;
using vktest::ProgramRun;

const std::string kMessage =
    "Don't read this.  I mean it--stop reading this!  This is the message that were going to sign "
    "to test "
    "AI_EC_DSAWithDigest--but you shouldn't read this!";

// The bytes of the C array printed under that name; empty when missing.
Bytes CArray(const std::string &out, const std::string &name) {
  size_t at = out.find("unsigned char " + name + "[");
  if (at == std::string::npos) return {};
  size_t open = out.find("{\n", at), close = out.find("};\n", at);
  if (open == std::string::npos || close == std::string::npos) return {};
  Bytes bytes;
  std::string body = out.substr(open + 2, close - open - 2);
  for (size_t p = body.find("0x"); p != std::string::npos; p = body.find("0x", p + 2))
    bytes.push_back(static_cast<unsigned char>(std::stoi(body.substr(p + 2, 2), nullptr, 16)));
  return bytes;
}

// The text the sample prints for a C array.
std::string CArrayText(const std::string &name, const Bytes &bytes) {
  std::string text = "unsigned char " + name + "[" + std::to_string(bytes.size()) + "] = {\n";
  char cell[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(cell, sizeof cell, i % 8 == 0 ? "  0x%02X" : " 0x%02X", bytes[i]);
    text += cell;
    if (i + 1 < bytes.size()) text += ",";
    if ((i + 1) % 8 == 0 || i + 1 == bytes.size()) text += "\n";
  }
  return text + "};\n";
}

std::string Line(const char *format, long value) {
  char text[160];
  snprintf(text, sizeof text, format, value);
  return text;
}

struct BN {
  BIGNUM *b;
  explicit BN(const Bytes &bytes)
      : b(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)) {}
  ~BN() { BN_free(b); }
};

struct Signed {
  ProgramRun run;
  std::string out;  // without the surrender function's stamps
  Bytes p, a, b, base, order, cofactor, publicKey, privateKey, signature;
  long maxSignature = -1;
};

class SampleECDSA : public vktest::TempDirTest {
 protected:
  ProgramRun Run(const std::string &input) const {
    return vktest::RunProgram(SAMPLES_DIR "/sample_ecdsa", dir_, input);
  }
  Signed RunECDSA(const std::string &seed) const;
};

Signed SampleECDSA::RunECDSA(const std::string &seed) const {
  Signed s;
  s.run = Run(seed + "\n");
  s.out = vktest::WithoutClock(s.run.out);
  s.p = CArray(s.out, "fieldInfo");
  s.a = CArray(s.out, "coeffA");
  s.b = CArray(s.out, "coeffB");
  s.base = CArray(s.out, "base");
  s.order = CArray(s.out, "order");
  s.cofactor = CArray(s.out, "cofactor");
  s.publicKey =
      DumpAfter(s.out, Line("\nPublic Key (%ld bytes):", NumberAfter(s.out, "\nPublic Key (")));
  s.privateKey =
      DumpAfter(s.out, Line("\nPrivate Key (%ld bytes):", NumberAfter(s.out, "\nPrivate Key (")));
  s.signature = DumpAfter(s.out, Line("Signature (%ld bytes):", NumberAfter(s.out, "Signature (")));
  s.maxSignature = NumberAfter(s.out, "Maximum signature length = ");
  return s;
}

// OpenSSL on the explicit group the sample printed: the curve, the key pair
// and the signature of the message.
void PeerCheck(const Signed &s) {
  // The curve: a 160-bit prime field, a prime order of at least 153 bits
  // times a cofactor of at most 255, the point count within Hasse's bound.
  BN p(s.p), a(s.a), b(s.b), n(s.order), h(s.cofactor), d(s.privateKey);
  BN_CTX *ctx = BN_CTX_new();
  EXPECT_EQ(BN_num_bits(p.b), 160);
  EXPECT_EQ(BN_check_prime(p.b, ctx, nullptr), 1);
  EXPECT_EQ(BN_check_prime(n.b, ctx, nullptr), 1);
  EXPECT_GE(BN_num_bits(n.b), 153);
  EXPECT_LE(BN_get_word(h.b), 255u);
  EC_GROUP *group = EC_GROUP_new_curve_GFp(p.b, a.b, b.b, ctx);
  ASSERT_NE(group, nullptr);
  EC_POINT *g = EC_POINT_new(group), *q = EC_POINT_new(group), *dg = EC_POINT_new(group);
  ASSERT_EQ(EC_POINT_oct2point(group, g, s.base.data(), s.base.size(), ctx), 1);
  ASSERT_EQ(EC_GROUP_set_generator(group, g, n.b, h.b), 1);
  EXPECT_EQ(EC_GROUP_check(group, ctx), 1);
  BIGNUM *count = BN_new(), *trace = BN_new(), *bound = BN_new();
  BN_mul(count, n.b, h.b, ctx);
  BN_copy(trace, p.b);
  BN_add_word(trace, 1);
  BN_sub(trace, trace, count);
  BN_set_negative(trace, 0);
  BN_mul(trace, trace, trace, ctx);  // t^2 <= 4p
  BN_lshift(bound, p.b, 2);
  EXPECT_LE(BN_cmp(trace, bound), 0);

  // The key pair: Q = d G.
  ASSERT_EQ(EC_POINT_oct2point(group, q, s.publicKey.data(), s.publicKey.size(), ctx), 1);
  ASSERT_EQ(EC_POINT_mul(group, dg, d.b, nullptr, nullptr, ctx), 1);
  EXPECT_EQ(EC_POINT_cmp(group, q, dg, ctx), 0);

  // The signature of the message's SHA-1 digest, and not of another one.
  // Here e is the whole digest, never cut to the order's bit length, so
  // OpenSSL (which keeps the digest's leftmost b bits) is given e mod n
  // shifted into the b leftmost bits of ceil(b / 8) bytes.
  EC_KEY *key = EC_KEY_new();
  EC_KEY_set_group(key, group);
  EC_KEY_set_public_key(key, q);
  const int orderBytes = (BN_num_bits(n.b) + 7) / 8;
  auto representative = [&](const std::string &message) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(message.data()), message.size(), digest);
    BIGNUM *e = BN_bin2bn(digest, sizeof digest, nullptr);
    BN_nnmod(e, e, n.b, ctx);
    BN_lshift(e, e, 8 * orderBytes - BN_num_bits(n.b));
    Bytes out(static_cast<size_t>(orderBytes));
    BN_bn2binpad(e, out.data(), orderBytes);
    BN_free(e);
    return out;
  };
  const Bytes e = representative(kMessage), other = representative(kMessage + ".");
  EXPECT_EQ(ECDSA_verify(0, e.data(), orderBytes, s.signature.data(),
                         static_cast<int>(s.signature.size()), key),
            1);
  EXPECT_NE(ECDSA_verify(0, other.data(), orderBytes, s.signature.data(),
                         static_cast<int>(s.signature.size()), key),
            1);

  EC_KEY_free(key);
  EC_POINT_free(dg);
  EC_POINT_free(q);
  EC_POINT_free(g);
  EC_GROUP_free(group);
  BN_free(bound);
  BN_free(trace);
  BN_free(count);
  BN_CTX_free(ctx);
}

TEST_F(SampleECDSA, OpenSSLVerifiesOnTheExplicitGroup) {
  const std::string seed = "ec seed";
  Signed s = RunECDSA(seed);
  ASSERT_EQ(s.run.exitCode, 0) << s.run.out;

  // The exact text, the stamps aside: each call that polls the surrender
  // function prints one, at least parameter generation.
  std::string out = s.out;
  EXPECT_NE(out.find("(this could take some time)...\n" + kStamp), std::string::npos);
  for (size_t at; (at = out.find(kStamp)) != std::string::npos;) out.erase(at, kStamp.size());
  Bytes seedBuffer(88, 0);
  std::copy(seed.begin(), seed.end(), seedBuffer.begin());
  const long baseTable = NumberAfter(out, "Max Len of Acceleration Table = ");
  const long publicTable = NumberAfter(out, "Max Len of Public Key Acceleration Table = ");
  std::string expected =
      "\nEC DSA Signing with SHA1 Example\n================================\nEnter a random seed\n"
      "The random seed in hex (88 bytes):\n" +
      Dump(seedBuffer) +
      "\nGenerating new EC Parameters (this could take some time)...\n"
      "\n***EC Parameters Generated:\nversion:  0\ncompress indicator:  CI_NO_COMPRESS\nfield "
      "type:  FT_FP\n"
      "field element length:  160 bits\n" +
      CArrayText("fieldInfo", s.p) + CArrayText("coeffA", s.a) + CArrayText("coeffB", s.b) +
      CArrayText("base", s.base) + CArrayText("order", s.order) +
      CArrayText("cofactor", s.cofactor) +
      Line("EC Parameters:  Order length = %ld bytes\n", static_cast<long>(s.order.size())) +
      "\nGenerating Acceleration Table (this may take a while)...\n" +
      Line("Max Len of Acceleration Table = %ld bytes\n", baseTable) +
      Line("\nAcceleration Table Length = %ld bytes\n",
           NumberAfter(out, "\nAcceleration Table Length = ")) +
      "\nGenerating an EC Key Pair...\n"
      "\nGenerating Public Key Acceleration Table (this may take a while)...\n" +
      Line("Max Len of Public Key Acceleration Table = %ld bytes\n", publicTable) +
      Line("\nPublic Key Acceleration Table = %ld bytes\n",
           NumberAfter(out, "\nPublic Key Acceleration Table = ")) +
      Line("\nPublic Key (%ld bytes):\n", static_cast<long>(s.publicKey.size())) +
      Dump(s.publicKey) +
      Line("\nPrivate Key (%ld bytes):\n", static_cast<long>(s.privateKey.size())) +
      Dump(s.privateKey) + "\nData to sign (150 bytes):\n" +
      Dump(Bytes(kMessage.begin(), kMessage.end())) +
      Line("Maximum signature length = %ld bytes\n", s.maxSignature) +
      Line("Signature (%ld bytes):\n", static_cast<long>(s.signature.size())) + Dump(s.signature) +
      "Verifying Signature...The signature verified.\n";
  EXPECT_EQ(out, expected);
  EXPECT_GT(baseTable, 0);
  EXPECT_GT(publicTable, 0);

  PeerCheck(s);
}

// The signature buffer: under an order of b bits the longest DER signature
// takes 2 floor(b / 8) + 8 bytes, the room the sample gives the signing
// call. A 160-bit order (a curve of cofactor
// 1) takes signatures longer than 2 x (order length) + 6 bytes whenever r
// or s has its top bit set; such a signature is made and verified.
TEST_F(SampleECDSA, SignatureBufferHoldsTheLongestEncoding) {
  bool longerSeen = false;
  for (int i = 0; i < 60 && !longerSeen; ++i) {
    Signed s = RunECDSA("signature room " + std::to_string(i));
    ASSERT_EQ(s.run.exitCode, 0) << s.run.out;
    BN n(s.order);
    const long bits = BN_num_bits(n.b);
    EXPECT_EQ(s.maxSignature, 2 * (bits / 8) + 8);
    EXPECT_LE(static_cast<long>(s.signature.size()), 2 * (bits / 8) + 8);
    EXPECT_NE(s.out.find("Verifying Signature...The signature verified.\n"), std::string::npos);
    if (s.signature.size() > 2 * s.order.size() + 6) {
      longerSeen = true;
      PeerCheck(s);
    }
  }
  EXPECT_TRUE(longerSeen);
}

TEST_F(SampleECDSA, EndOfInputAtTheSeedFails) {
  ProgramRun run = Run("");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(
      run.out,
      "\nEC DSA Signing with SHA1 Example\n================================\nEnter a random seed\n"
      "Failed to initialize random algorithm.  Status = 1\nEC DSA example failed.  Status = 1\n");
}

}  // namespace
