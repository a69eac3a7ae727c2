// The public-key, digest, random and sharing samples run end to end through
// pipes. Their exact texts are compared, and what the texts carry is checked
// against outside answers: RC4, the RC4 identifier, SHA-1 and DigestInfo
// from OpenSSL, the FIPS 186 generator over OpenSSL's raw SHA-1 compression,
// PKCS #1 and SET OAEP blocks opened with the printed or rebuilt key by
// OpenSSL, and shares joined by an interpolation written here.
#include <gtest/gtest.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "dump_text.h"
#include "openssl_peer.h"
#include "run_program.h"
#include "sample_keys.h"
#include "sample_text.h"
#include "temp_dir_test.h"
#include "veska.h"

namespace {

using vktest::Bytes;
using vktest::Dump;
using vktest::DumpAfter;
using vktest::kStamp;
using vktest::NumberAfter;
using vktest::ProgramRun;
using vktest::WithoutClock;

// Runs the sample programs with a seed or data line on standard input and compares exit status and
// whole output with text assembled here. Values that cannot be known beforehand are first read out
// of the printed dumps, in printing order through one advancing position, and then put back into
// the expected text. Separate checks tie those bytes to OpenSSL or to the arithmetic written here,
// so a text that is only consistent with itself does not pass. The tests count on random draws
// following from the seed line alone: that lets them rebuild keys and repeat runs. Time stamps are
// the exception, and WithoutClock replaces them before texts are compared.
Bytes Of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The seed buffer: the typed characters (at most size - 1) and zero bytes.
Bytes SeedBuffer(const std::string &typed, size_t size) {
  Bytes seed(size, 0);
  // With size 256 and 300 typed characters the loop stops after index 254, so 255 are copied and
  // the last byte stays zero. Writing i + 1 < size also holds for a size of 0, where size - 1
  // would wrap.
  for (size_t i = 0; i < typed.size() && i + 1 < size; ++i)
    seed[i] = static_cast<unsigned char>(typed[i]);
  return seed;
}

// Printed before the line is read, so the runs that fail at end of input expect it too.
const std::string kSeedPrompt = "Enter a random seed\n";

// Each sample runs in a fresh directory of its own.
class SampleTest : public vktest::TempDirTest {
 protected:
  ProgramRun Run(const std::string &program, const std::string &input) const {
    // The path string is a temporary that lives until the call returns, which keeps c_str() valid.
    // An empty input makes the sample meet end of input at its first read.
    return vktest::RunProgram((std::string(SAMPLES_DIR) + "/" + program).c_str(), dir_, input);
  }
};
// The fixtures add nothing to SampleTest; their names alone give each sample a test suite of its
// own, which can be filtered and reported apart.
class SampleBerAlgid : public SampleTest {};
class SampleSHA1DigestInfo : public SampleTest {};
class SampleRandomBytes : public SampleTest {};
class SampleSecretSharing : public SampleTest {};
class SampleRSAPKCS : public SampleTest {};
class SampleRSAOaep : public SampleTest {};

// An AlgorithmIdentifier with NULL parameters, DER-encoded by OpenSSL.
Bytes PeerIdentifier(int nid) {
  X509_ALGOR *algor = X509_ALGOR_new();
  // V_ASN1_NULL writes the parameters as an explicit NULL, the bytes 05 00, instead of leaving
  // them out. Both forms occur in practice and their encodings differ in length, so the choice
  // decides whether the dump matches.
  X509_ALGOR_set0(algor, OBJ_nid2obj(nid), V_ASN1_NULL, nullptr);
  // Must start null: i2d then allocates the buffer itself and the caller frees it with
  // OPENSSL_free. With a non-null pointer it would write there and move the pointer past the data.
  unsigned char *der = nullptr;
  int len = i2d_X509_ALGOR(algor, &der);
  Bytes out(der, der + len);
  OPENSSL_free(der);
  X509_ALGOR_free(algor);
  return out;
}

// ---- sample_ber_algid ----

const Bytes kRC4Key(samples::kRC4FileKey, samples::kRC4FileKey + samples::kRC4KeyLen);

TEST_F(SampleBerAlgid, EncryptsWithRC4AndPrintsItsIdentifier) {
  const std::string sentence = "Encrypt this sentence.";
  // RC4 is a stream cipher and keeps the length: 22 characters, without a terminating zero byte,
  // give 22 encrypted bytes. That is why the text expects 22 from the update step and 0 from the
  // final one.
  Bytes encrypted(sentence.size());
  RC4_KEY rc4;
  RC4_set_key(&rc4, static_cast<int>(kRC4Key.size()), kRC4Key.data());
  RC4(&rc4, sentence.size(), reinterpret_cast<const unsigned char *>(sentence.data()),
      encrypted.data());

  ProgramRun run = Run("sample_ber_algid", "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "The Introductory Example w/BER retrieval\n"
            "========================================\n"
            "Input data: Encrypt this sentence. \n"
            "Input data in hex: \n" +
                Dump(Of(sentence)) + "The BER-encoded algorithm identifier:\n" +
                Dump(PeerIdentifier(NID_rc4)) +
                "outputLenUpdate = 22 \n"
                "outputLenFinal = 0 \n"
                "Total length of encrypted data = 22 \n"
                "Encrypted data: \n" +
                Dump(encrypted));
}

// ---- sample_sha1_digestinfo ----

Bytes SHA1Of(const Bytes &m) {
  Bytes d(SHA_DIGEST_LENGTH);
  SHA1(m.data(), m.size(), d.data());
  return d;
}

// X509_SIG is an AlgorithmIdentifier followed by an OCTET STRING, the same layout as DigestInfo,
// so OpenSSL's encoder for it gives the expected bytes. A SHA-1 digest comes out as 15 leading
// bytes and the 20 of the digest, 35 in all.
Bytes PeerDigestInfo(const Bytes &digest) {
  X509_SIG *sig = X509_SIG_new();
  X509_ALGOR *algor = nullptr;
  ASN1_OCTET_STRING *octets = nullptr;
  // Both pointers lead into sig, which keeps ownership, so filling them in changes sig and the
  // single X509_SIG_free releases everything.
  X509_SIG_getm(sig, &algor, &octets);
  X509_ALGOR_set0(algor, OBJ_nid2obj(NID_sha1), V_ASN1_NULL, nullptr);
  ASN1_OCTET_STRING_set(octets, digest.data(), static_cast<int>(digest.size()));
  unsigned char *der = nullptr;
  int len = i2d_X509_SIG(sig, &der);
  Bytes out(der, der + len);
  OPENSSL_free(der);
  X509_SIG_free(sig);
  return out;
}

const std::string kDigestTitle =
    "BER-encoded Message Digest using SHA1 \n"
    "===================================== \n";
const std::string kDigestPrompt = "\nEnter data to digest:\n";

TEST_F(SampleSHA1DigestInfo, DigestsTheTypedLine) {
  struct Case {
    const char *what;
    std::string input;
    std::string digested;
    // One more than the number of blank lines before the text. In the second case the lines "\n",
    // "\r\n" and "\n" all count as blank, so the prompt appears four times; a lone carriage return
    // is not data.
    int prompts;
  };
  const std::string longLine(300, 'x');
  const Case cases[] = {
      {"one line", "abc\n", "abc", 1},
      {"blank lines asked again", "\n\r\n\nThe quick brown fox\n", "The quick brown fox", 4},
      {"line end cut, carriage return too", "two words\r\nnever read\n", "two words", 1},
      {"last line without its end", "\nunterminated", "unterminated", 2},
      {"long line cut to 255", longLine + "\n", longLine.substr(0, 255), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run = Run("sample_sha1_digestinfo", c.input);
    const Bytes typed = Of(c.digested);
    const Bytes digest = SHA1Of(typed);
    std::string prompts;
    // The prompts stand directly one after another, because a blank line is answered with nothing
    // but the next prompt.
    for (int i = 0; i < c.prompts; ++i) prompts += kDigestPrompt;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kDigestTitle + prompts +
                           "\nLength of input = " + std::to_string(typed.size()) + " \n" +
                           "\nData to digest in hex: \n" + Dump(typed) + "Digested data: \n" +
                           Dump(digest) + "BER-encoded digest: \n" + Dump(PeerDigestInfo(digest)) +
                           "Retrieved Algorithm: \n" + Dump(PeerIdentifier(NID_sha1)) +
                           "Retrieved digest: \n" + Dump(digest) +
                           "Retrieved digest matches with digested data.\n");
  }
}

TEST_F(SampleSHA1DigestInfo, EndOfInputBeforeALineFails) {
  for (const std::string input : {"", "\n", "\n\n\n"}) {
    ProgramRun run = Run("sample_sha1_digestinfo", input);
    std::string prompts;
    // Each input consists of newlines only, so its size is its count of blank lines. The <= adds
    // the prompt that meets end of input: the empty input gives one prompt, three newlines give
    // four.
    for (size_t i = 0; i <= input.size(); ++i) prompts += kDigestPrompt;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              kDigestTitle + prompts + "Status = 1 \nBER-encoded Message Digest using SHA1 failed");
  }
}

// ---- sample_random_bytes ----

// The SHA-1 generator after one seed: XKEY = SHA-1(seed); each block is
// w = G(t, XKEY), one compression of XKEY || zeros from the standard initial
// value, then XKEY = XKEY + w + 1 modulo 2^160.
Bytes FIPS186Bytes(const Bytes &seed, size_t n) {
  Bytes xkey = SHA1Of(seed);
  Bytes out;
  while (out.size() < n) {
    SHA_CTX ctx;
    // Used only to load the standard initial value into h0 to h4. SHA1_Transform then runs one
    // bare compression, without the padding and length block that SHA1_Final would add and that
    // this generator does not use.
    SHA1_Init(&ctx);
    unsigned char block[64] = {0};
    // XKEY fills the first 20 bytes; the other 44 keep the zeros of the initializer. The block
    // must be declared inside the loop or cleared each time only if something else wrote to it,
    // and nothing does.
    std::copy(xkey.begin(), xkey.end(), block);
    SHA1_Transform(&ctx, block);
    const unsigned int h[5] = {ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4};
    Bytes w(20);
    // Writes the five words out with the high byte first, whatever the machine's byte order: i = 5
    // takes h[1] shifted right by 16, its second byte.
    for (int i = 0; i < 20; ++i) w[i] = static_cast<unsigned char>(h[i / 4] >> (24 - 8 * (i % 4)));
    // The last block may be used in part: 64 bytes take three whole blocks and 4 bytes of a
    // fourth.
    for (size_t i = 0; i < w.size() && out.size() < n; ++i) out.push_back(w[i]);
    // Starting the carry at 1 supplies the "+ 1" of the formula. The sum runs from the last byte
    // to the first; 0xFF + 0x01 + 1 is 0x101, which stores 0x01 and carries 1. The carry left
    // after byte 0 is dropped, and that is the reduction modulo 2^160.
    unsigned int carry = 1;
    for (int i = 19; i >= 0; --i) {
      carry += xkey[i] + w[i];
      xkey[i] = static_cast<unsigned char>(carry);
      carry >>= 8;
    }
  }
  return out;
}

TEST_F(SampleRandomBytes, SeedLineFeedsTheSHA1Generator) {
  const std::string title = "Generating random bytes \n======================= \n";
  const std::string longSeed(300, 's');
  // An empty line is a valid seed here and leaves the buffer all zeros, unlike the digest sample,
  // which asks again.
  const struct {
    std::string input, typed;
  } cases[] = {
      {"hello seed\n", "hello seed"}, {"\n", ""},
      {"crlf seed\r\n", "crlf seed"}, {longSeed + "\n", longSeed},  // cut to 255 characters
      {"no line end", "no line end"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    // The generator is fed the whole 256-byte buffer, zero tail included, so the expected stream
    // is computed from the buffer and not from the typed text.
    const Bytes seed = SeedBuffer(c.typed, 256);
    ProgramRun run = Run("sample_random_bytes", c.input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, title + "Contents of randomSeed before seeding: \n" + Dump(Bytes(256, 0)) +
                           kSeedPrompt + "Contents of randomSeed after seeding: \n" + Dump(seed) +
                           "64 bytes of random-generated values: \n" +
                           Dump(FIPS186Bytes(seed, 64)));
  }
  // With no line at all the run stops after the prompt: no second dump and no random bytes are
  // printed.
  ProgramRun run = Run("sample_random_bytes", "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, title + "Contents of randomSeed before seeding: \n" + Dump(Bytes(256, 0)) +
                         kSeedPrompt + "Status = 1 \nGenerate random bytes failed");
}

// ---- sample_secret_sharing ----

unsigned char GFMul(unsigned char a, unsigned char b) {
  unsigned int product = 0, x = a;
  for (; b != 0; b >>= 1, x <<= 1) {
    // x is wider than a byte so that the bit shifted out stays visible here. For 0x80 times 2, the
    // second pass finds x = 0x100, reduces it to 0x1D and adds that to the product, which ends as
    // 0x1D.
    if (x & 0x100) x ^= 0x11D;
    if (b & 1) product ^= x;
  }
  return static_cast<unsigned char>(product);
}

// Every nonzero element has a^255 = 1, so a^254 is its inverse. Zero has none and yields 0, so
// callers must pass a nonzero value.
unsigned char GFInverse(unsigned char a) {  // a^254
  unsigned char r = 1;
  for (int i = 0; i < 254; ++i) r = GFMul(r, a);
  return r;
}

// The secret from two shares (values, then the x coordinate as last byte):
// Lagrange interpolation at 0 over GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
Bytes JoinTwo(const Bytes &a, const Bytes &b) {
  // The last bytes must differ, or there is nothing to interpolate, and both shares must be of
  // equal length and not empty. The test asserts the sizes before it calls this.
  const unsigned char xa = a.back(), xb = b.back();
  const unsigned char inv = GFInverse(xa ^ xb);
  // Subtraction is XOR in this field, so the weights at 0 are xb / (xa ^ xb) and xa / (xa ^ xb).
  // For x = 1 and 2 the inverse of 3 is 0xF4, giving ca = 0xF5 and cb = 0xF4. They XOR to 1, so
  // two shares with equal value bytes return that byte.
  const unsigned char ca = GFMul(xb, inv), cb = GFMul(xa, inv);
  Bytes secret(a.size() - 1);
  for (size_t i = 0; i < secret.size(); ++i) secret[i] = GFMul(ca, a[i]) ^ GFMul(cb, b[i]);
  return secret;
}

TEST_F(SampleSecretSharing, AnyTwoSharesRebuildTheSecret) {
  ProgramRun first = Run("sample_secret_sharing", "my seed\n");
  EXPECT_EQ(first.exitCode, 0);
  size_t pos = 0;
  const Bytes secret =
      DumpAfter(first.out, "\nHere's your secret key to be split into 4 shares:", &pos);
  // A fatal check, since the joins below index into these bytes and a missing header would give an
  // empty vector.
  ASSERT_EQ(secret.size(), 16u);
  std::vector<Bytes> shares;
  for (int i = 1; i <= 4; ++i) {
    shares.push_back(DumpAfter(first.out, "Secret share #" + std::to_string(i) + " = ", &pos));
    ASSERT_EQ(shares.back().size(), 17u);
    // The x coordinates are 1 to 4: distinct, as JoinTwo needs, and never 0, where the share would
    // be the secret itself.
    EXPECT_EQ(shares.back().back(), i);
  }
  // Goes through all six pairs, so a single bad share shows up in three of them.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      EXPECT_EQ(JoinTwo(shares[i], shares[j]), secret) << i + 1 << " and " << j + 1;

  std::string expected = "Secret Sharing Algorithm \n======================== \n" + kSeedPrompt +
                         "\nHere's your secret key to be split into 4 shares:\n" + Dump(secret) +
                         "   Generating the shares \n   ===================== \n";
  for (int i = 0; i < 4; ++i)
    expected += "Secret share #" + std::to_string(i + 1) + " = \n" + Dump(shares[i]);
  expected +=
      "   Reconstructing the secret \n   ========================= \n"
      "Your secret key has been reconstructed using 2 shares.\nThis is your secret key:\n" +
      Dump(secret);
  EXPECT_EQ(first.out, expected);

  // The seed line alone decides the shares.
  EXPECT_EQ(Run("sample_secret_sharing", "my seed\n").out, first.out);
  ProgramRun other = Run("sample_secret_sharing", "another seed\n");
  EXPECT_EQ(other.exitCode, 0);
  // A new text is searched from its start. The secret must come out the same under another seed,
  // while the first share must differ: the seed drives the splitting, not the secret.
  pos = 0;
  EXPECT_EQ(DumpAfter(other.out, "\nHere's your secret key to be split into 4 shares:", &pos),
            secret);
  EXPECT_NE(DumpAfter(other.out, "Secret share #1 = ", &pos), shares[0]);

  ProgramRun ended = Run("sample_secret_sharing", "");
  EXPECT_EQ(ended.exitCode, 1);
  EXPECT_EQ(ended.out, "Secret Sharing Algorithm \n======================== \n" + kSeedPrompt +
                           "Status = 1 \nSecret Sharing failed");
}

// ---- sample_rsa_pkcs ----

TEST_F(SampleRSAPKCS, OpenSSLDecryptsWithThePrintedKey) {
  vktest::LoadOpenSSLProviders();
  ProgramRun run = Run("sample_rsa_pkcs", "rsa seed\n");
  EXPECT_EQ(run.exitCode, 0);
  const std::string out = WithoutClock(run.out);
  // The byte count is taken from the text so that the whole header line can be matched. If it is
  // missing, NumberAfter gives -1, no such header is found and the dump comes back empty.
  const std::string publicHeader =
      "The public key DER-encoded as X.509 SubjectPublicKeyInfo type (" +
      std::to_string(NumberAfter(out, "SubjectPublicKeyInfo type (")) + " bytes):";
  const std::string privateHeader = "The private key encoded as a PKCS #8 PrivateKeyInfo type (" +
                                    std::to_string(NumberAfter(out, "PrivateKeyInfo type (")) +
                                    " bytes):";
  size_t pos = 0;
  const Bytes input = DumpAfter(out, "Input data (8 bytes):", &pos);
  const Bytes publicDER = DumpAfter(out, publicHeader, &pos);
  // The leading newline pins the match to the start of a line, since DumpAfter searches for plain
  // text.
  const Bytes encrypted = DumpAfter(out, "\nThe encrypted data (64 bytes):", &pos);
  const Bytes privateDER = DumpAfter(out, privateHeader, &pos);
  ASSERT_EQ(input.size(), 8u);
  ASSERT_EQ(encrypted.size(), 64u);
  // The input dump is used twice, so the sample's decrypted bytes must equal what it encrypted.
  // The limit of 53 is the 64 bytes of the modulus less the 11 that PKCS #1 v1.5 padding takes at
  // least.
  EXPECT_EQ(
      out,
      "\nRSA PKCS Algorithm \n================== \nMaximum allowable size for input data = 53\n"
      "Input data (8 bytes):\n" +
          Dump(input) + "Generating random bytes \n======================= \n" + kSeedPrompt +
          "   Generating a Keypair \n   ==================== \n" + kStamp +
          "\n   Distributing Your Public Key \n   ============================ \n" + publicHeader +
          "\n" + Dump(publicDER) +
          "   Encrypting with the RSA Public Key \n   ================================== \n" +
          kStamp + "\nThe encrypted data (64 bytes):\n" + Dump(encrypted) +
          "   Decrypting with the RSA Private Key \n   =================================== \n" +
          privateHeader + "\n" + Dump(privateDER) + kStamp + "\nThe decrypted data (8 bytes): \n" +
          Dump(input) + "The decrypted data matches the original data to encrypt.\n");

  // OpenSSL reads both keys: a 512-bit modulus, exponent 65537, the public
  // key the private one holds, and the ciphertext opens to the input.
  EVP_PKEY *key = vktest::PrivateFromDER(privateDER);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(key), 512);
  // Must start null so that OpenSSL allocates the number, which is then freed here.
  BIGNUM *e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, "e", &e), 1);
  EXPECT_EQ(BN_get_word(e), 65537u);
  BN_free(e);
  unsigned char *der = nullptr;
  // Derives the public encoding from the private key, so equality proves that the two printed keys
  // belong together.
  int derLen = i2d_PUBKEY(key, &der);
  EXPECT_EQ(Bytes(der, der + derLen), publicDER);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  EXPECT_EQ(vktest::PeerDecryptPKCS1(privateDER, encrypted), input);
}

TEST_F(SampleRSAPKCS, SeedLineDecidesTheKeys) {
  const std::string out = WithoutClock(Run("sample_rsa_pkcs", "rsa seed\n").out);
  // The whole text is compared, so the ciphertext must repeat as well as the keys: the encryption
  // padding also follows from the seed.
  EXPECT_EQ(WithoutClock(Run("sample_rsa_pkcs", "rsa seed\n").out), out);
  EXPECT_NE(WithoutClock(Run("sample_rsa_pkcs", "rsa seeds\n").out), out);
  // Only the first 255 characters of a longer line are kept.
  const std::string longSeed(255, 'r');
  EXPECT_EQ(WithoutClock(Run("sample_rsa_pkcs", longSeed + "tail\n").out),
            WithoutClock(Run("sample_rsa_pkcs", longSeed + "\n").out));

  ProgramRun ended = Run("sample_rsa_pkcs", "");
  EXPECT_EQ(ended.exitCode, 1);
  // Only the end of the text is looked for; the "=== " in front shows that the prompt comes
  // straight after a heading's rule.
  EXPECT_NE(ended.out.find("=== \n" + kSeedPrompt + "Status = 1 \nDigital Envelope failed"),
            std::string::npos)
      << ended.out;
}

// ---- rsaoaep ----

// What the sample draws from its seed buffer, rebuilt through the library:
// the 8 data bytes, then the 1024-bit key pair.
struct OaepDraws {
  Bytes data;
  // Stays empty when the keys are not asked for or cannot be exported.
  Bytes privateDER;
};

// The calls must keep the sample's order, because both draws come from one random object: taking
// the key pair first would change the data bytes and the key. EXPECT is used throughout, since
// ASSERT works only in functions that return void.
OaepDraws RebuildOaepDraws(const Bytes &seed, bool withKeys) {
  static const AlgorithmMethod *const randomChooser[] = {&AM_SHA_RANDOM, nullptr};
  static const AlgorithmMethod *const keyGenChooser[] = {&AM_RSA_KEY_GEN, nullptr};
  OaepDraws draws;
  VK_ALGORITHM_OBJ random = nullptr, generator = nullptr;
  VK_KEY_OBJ publicKey = nullptr, privateKey = nullptr;
  draws.data.resize(8);
  EXPECT_EQ(VK_CreateAlgorithmObject(&random), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr), 0);
  EXPECT_EQ(VK_RandomInit(random, randomChooser, nullptr), 0);
  EXPECT_EQ(VK_RandomUpdate(random, seed.data(), static_cast<unsigned int>(seed.size()), nullptr),
            0);
  EXPECT_EQ(VK_GenerateRandomBytes(random, draws.data.data(), 8, nullptr), 0);
  // The search for a special seed needs only the data bytes and calls this many times, so it skips
  // the far slower key generation.
  if (withKeys) {
    // 65537 as big-endian bytes.
    unsigned char exponent[3] = {1, 0, 1};
    const RSAKeyGenParams params = {1024, {exponent, 3}};
    ITEM *der = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&generator), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(generator, AI_RSAKeyGen, &params), 0);
    EXPECT_EQ(VK_GenerateInit(generator, keyGenChooser, nullptr), 0);
    EXPECT_EQ(VK_CreateKeyObject(&publicKey), 0);
    EXPECT_EQ(VK_CreateKeyObject(&privateKey), 0);
    EXPECT_EQ(VK_GenerateKeypair(generator, publicKey, privateKey, random, nullptr), 0);
    // The bytes are copied into draws while the key object that supplied them still exists.
    if (VK_GetKeyInfo(reinterpret_cast<void **>(&der), privateKey, KI_PKCS_RSAPrivateBER) == 0)
      draws.privateDER.assign(der->data, der->data + der->len);
  }
  VK_DestroyKeyObject(&privateKey);
  VK_DestroyKeyObject(&publicKey);
  VK_DestroyAlgorithmObject(&generator);
  VK_DestroyAlgorithmObject(&random);
  return draws;
}

// The SET OAEP block opened: the seed is unmasked with the last 16 bytes of
// SHA-1(masked middle), the middle with the stream SHA-1(seed || counter);
// byte 0 is the first later stream byte other than 00 and 80, top bit
// cleared. Returns D (k - 25 bytes) or empty when a check fails.
Bytes OpenSetOaep(Bytes block) {
  // For k = 128, L is 111: byte 0, then the masked middle in bytes 1 to 111, then the masked seed
  // in bytes 112 to 127. The block must be as long as the modulus, leading byte included.
  const size_t k = block.size(), L = k - 17;
  Bytes middle(block.begin() + 1, block.begin() + 1 + L);
  // Hashes the middle while it is still masked, so this must come before the XOR into block
  // further down.
  Bytes seedMask = SHA1Of(middle);
  Bytes seed(16);
  for (size_t i = 0; i < 16; ++i) seed[i] = block[k - 16 + i] ^ seedMask[4 + i];
  Bytes stream;
  unsigned char b = 0;
  // The middle takes 111 bytes, so six digests (120 bytes) leave nine candidates for b; if all are
  // 00 or 80, another digest follows. Since b is set only once the stream is full, leaving the
  // loop also means the stream is complete. The cleared top bit keeps the block below a modulus
  // whose top bit is set.
  for (unsigned char counter = 0; b == 0; ++counter) {
    Bytes in = seed;
    in.push_back(counter);
    for (unsigned char c : SHA1Of(in)) {
      if (stream.size() < L)
        stream.push_back(c);
      else if (b == 0 && c != 0x00 && c != 0x80)
        b = c & 0x7f;
    }
  }
  for (size_t i = 0; i < L; ++i) block[1 + i] ^= stream[i];
  if (block[0] != b || block[1] != 0x03) return {};
  for (size_t i = 3; i <= 9; ++i)
    if (block[i] != 0) return {};
  // D is split in the block: its first byte sits at index 2, ahead of the seven zero bytes, and
  // the rest starts at index 10. That makes 1 + 102 = 103 bytes for k = 128.
  Bytes d = {block[2]};
  d.insert(d.end(), block.begin() + 10, block.begin() + 1 + L);
  return d;
}

// The decrypted bytes are passed apart from the data because the sample may print fewer of them;
// their count is part of the text.
std::string OaepText(const Bytes &seed, const Bytes &data, const Bytes &encrypted,
                     const Bytes &decrypted) {
  return "\nRSA With SET OAEP Algorithm \n=========================== \n" + kSeedPrompt +
         "The random seed in hex (80 bytes):\n" + Dump(seed) + "Data to Encrypt (8 bytes):\n" +
         Dump(data) + "   Generating a Keypair \n   ====================" + kStamp +
         "\n   Encrypting with the RSA Public Key \n   ================================== \n" +
         "\nThe encrypted data (128 bytes):\n" + Dump(encrypted) +
         "   Decrypting with the RSA Private Key \n   =================================== \n" +
         "\nThe decrypted data (" + std::to_string(decrypted.size()) + " bytes): \n" +
         Dump(decrypted) + "The decrypted data matches the original data to encrypt.\n";
}

TEST_F(SampleRSAOaep, OpenSSLOpensTheBlockWithTheRebuiltKey) {
  vktest::LoadOpenSSLProviders();
  const std::string typed = "oaep seed";
  ProgramRun run = Run("rsaoaep", typed + "\n");
  EXPECT_EQ(run.exitCode, 0);
  const std::string out = WithoutClock(run.out);
  size_t pos = 0;
  const Bytes seed = DumpAfter(out, "The random seed in hex (80 bytes):", &pos);
  const Bytes data = DumpAfter(out, "Data to Encrypt (8 bytes):", &pos);
  const Bytes encrypted = DumpAfter(out, "\nThe encrypted data (128 bytes):", &pos);
  EXPECT_EQ(seed, SeedBuffer(typed, 80));
  ASSERT_EQ(encrypted.size(), 128u);
  // Passing data as the decrypted bytes holds only for a seed whose data does not end in a zero
  // byte.
  EXPECT_EQ(out, OaepText(seed, data, encrypted, data));

  const OaepDraws draws = RebuildOaepDraws(seed, true);
  EXPECT_EQ(draws.data, data);
  // Without padding removal OpenSSL returns the raw 128-byte block, which OpenSetOaep then takes
  // apart.
  Bytes d = OpenSetOaep(vktest::PeerDecryptRSA(draws.privateDER, encrypted, RSA_NO_PADDING));
  // D is a zero byte, the 8 data bytes and zeros up to 128 - 25 = 103. No length is stored, so
  // zeros at the end of the data look like the fill.
  Bytes expected(103, 0);
  std::copy(data.begin(), data.end(), expected.begin() + 1);
  EXPECT_EQ(d, expected);
}

TEST_F(SampleRSAOaep, TrailingZeroBytesAreNotRestored) {
  // A seed line whose 8 data bytes end in a zero byte.
  std::string typed;
  Bytes data;
  // About one seed in 256 gives a zero last byte, so 5000 tries all but surely find one. The names
  // are fixed, so every run settles on the same seed.
  for (int i = 0; i < 5000; ++i) {
    typed = "zero " + std::to_string(i);
    data = RebuildOaepDraws(SeedBuffer(typed, 80), false).data;
    if (data.back() == 0) break;
  }
  ASSERT_EQ(data.back(), 0) << "no seed found";
  Bytes shorter = data;
  while (!shorter.empty() && shorter.back() == 0) shorter.pop_back();

  ProgramRun run = Run("rsaoaep", typed + "\n");
  EXPECT_EQ(run.exitCode, 0);
  const std::string out = WithoutClock(run.out);
  size_t pos = 0;
  // Called only to move pos past the data dump; the expected data comes from the rebuilt draw
  // instead.
  DumpAfter(out, "Data to Encrypt (8 bytes):", &pos);
  const Bytes encrypted = DumpAfter(out, "\nThe encrypted data (128 bytes):", &pos);
  EXPECT_EQ(out, OaepText(SeedBuffer(typed, 80), data, encrypted, shorter));

  ProgramRun ended = Run("rsaoaep", "");
  EXPECT_EQ(ended.exitCode, 1);
  EXPECT_EQ(ended.out, "\nRSA With SET OAEP Algorithm \n=========================== \n" +
                           kSeedPrompt +
                           "Failed to initialize random algorithm.  Status = 1\n"
                           "Status = 1 \nDigital Envelope failed");
}

}  // namespace
