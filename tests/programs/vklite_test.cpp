// The convenience recipes against OpenSSL: key pairs it reads, signatures
// it verifies and makes, envelopes and block ciphers it opens.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <string>

#include "demo_chooser.h"
#include "openssl_peer.h"
#include "support/t_counting.h"
#include "vklite.h"

namespace {

using vktest::Bytes;

// Drives the VKL_ recipes the way a caller would and checks their bytes against OpenSSL or known
// vectors. The streaming recipes share one pattern: a setup call stores an object in the handle,
// updates feed it data, and a closing call, which for the ciphers is a null input, ends it and
// sets the handle back to null. Lengths come back through pointers, so buffers start large and are
// cut down afterwards. The tests share one OpenSSL RSA key, and the fixture compares the count of
// live blocks before and after a test, so an object left undestroyed shows up as a failure.
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }
// Two digits make one byte, so "0203" gives 02 03; a last unpaired digit is dropped.
Bytes Hex(const std::string &h) {
  Bytes out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}
unsigned int Len(const Bytes &b) { return static_cast<unsigned int>(b.size()); }

// Every test ends with no block left behind.
class Convenience : public ::testing::Test {
 protected:
  // The baseline is read after the providers are loaded, so whatever the loading leaves allocated
  // is not charged to the test.
  void SetUp() override {
    vktest::LoadOpenSSLProviders();
    baseline_ = vktest::LiveBlocks();
  }
  void TearDown() override { EXPECT_EQ(vktest::LiveBlocks(), baseline_) << "blocks leaked"; }
  long baseline_ = 0;
};

// One OpenSSL key shared by the tests of this file.
const vktest::PeerRSAKey &PeerKey() {
  // Built on first use and kept until the program ends. At 512 bits its signatures and encrypted
  // blocks are 64 bytes, the length the tests below expect.
  static vktest::PeerRSAKey key(512);
  return key;
}

// The initial sizes are the room offered to the recipe; MakePair cuts them to the real lengths.
// The 0xee fill lets a test see whether the PBE output was written.
struct KeyPair {
  Bytes publicDER = Bytes(1024);
  Bytes privateDER = Bytes(2048);
  Bytes pbe = Bytes(64, 0xee);
};

// Expects a fresh KeyPair: the buffers shrink on success, so a second call would offer the recipe
// only the shrunken room. On failure they keep their full size. The password is passed by length,
// without its terminating zero.
int MakePair(KeyPair *pair, unsigned int bits, const std::string &seed, const char *password) {
  unsigned int pubLen = 0, privLen = 0, pbeLen = 0;
  Bytes s = Text(seed);
  int status = VKL_MakeRSAKeyPairFromSeed(
      pair->publicDER.data(), &pubLen, pair->privateDER.data(), &privLen, pair->pbe.data(), &pbeLen,
      bits, s.data(), Len(s), reinterpret_cast<const unsigned char *>(password),
      password == nullptr ? 0 : static_cast<unsigned int>(std::string(password).size()));
  if (status != 0) return status;
  pair->publicDER.resize(pubLen);
  pair->privateDER.resize(privLen);
  // Without a password pbeLen stays 0, and resizing to it would wipe the fill that shows the
  // buffer was not touched.
  if (password != nullptr) pair->pbe.resize(pbeLen);
  return 0;
}

// A step runs only if the one before succeeded, and the first failing status is returned. The
// handle must be null at the end on either path, so this also checks that a failing step destroys
// the object. After a failure before the Final, len is still 0 and sig comes back empty.
int Sign(const Bytes &priv, const Bytes &msg, Bytes *sig, const char *password = nullptr,
         const Bytes &pbe = {}) {
  VK_ALGORITHM_OBJ h = nullptr;
  unsigned int pwLen =
      password == nullptr ? 0 : static_cast<unsigned int>(std::string(password).size());
  int status = VKL_MD5WithRSASignInit(&h, priv.data(), Len(priv),
                                      reinterpret_cast<const unsigned char *>(password), pwLen,
                                      pbe.data(), Len(pbe));
  // Two updates: the recipe digests a stream, not one buffer.
  size_t half = msg.size() / 2;
  if (status == 0)
    status = VKL_MD5WithRSASignUpdate(&h, msg.data(), static_cast<unsigned int>(half));
  if (status == 0)
    status = VKL_MD5WithRSASignUpdate(&h, msg.data() + half,
                                      static_cast<unsigned int>(msg.size() - half));
  sig->assign(257, 0);
  unsigned int len = 0;
  if (status == 0) status = VKL_MD5WithRSASignFinal(&h, sig->data(), &len);
  sig->resize(len);
  EXPECT_EQ(h, nullptr);
  return status;
}

int Verify(const Bytes &pub, const Bytes &msg, const Bytes &sig) {
  VK_ALGORITHM_OBJ h = nullptr;
  int status = VKL_MD5WithRSAVerifyInit(&h, pub.data(), Len(pub));
  if (status == 0) status = VKL_MD5WithRSAVerifyUpdate(&h, msg.data(), Len(msg));
  if (status == 0) status = VKL_MD5WithRSAVerifyFinal(&h, sig.data(), Len(sig));
  EXPECT_EQ(h, nullptr);
  return status;
}

TEST_F(Convenience, ChooserListsEachMethodOnce) {
  std::set<const AlgorithmMethod *> seen;
  size_t n = 0;
  for (; DEMO_ALGORITHM_CHOOSER[n] != nullptr; ++n)
    EXPECT_TRUE(seen.insert(DEMO_ALGORITHM_CHOOSER[n]).second) << n;
  EXPECT_GE(n, 82u);
  EXPECT_LE(n, 100u);
}

TEST_F(Convenience, KeyPairFromSeedIsReproducibleAndReadByOpenSSL) {
  KeyPair a, b, c;
  ASSERT_EQ(MakePair(&a, 512, "seed one", nullptr), 0);
  ASSERT_EQ(MakePair(&b, 512, "seed one", nullptr), 0);
  ASSERT_EQ(MakePair(&c, 512, "seed two", nullptr), 0);
  EXPECT_EQ(a.publicDER, b.publicDER);
  EXPECT_EQ(a.privateDER, b.privateDER);
  EXPECT_NE(a.publicDER, c.publicDER);
  EXPECT_EQ(a.pbe, Bytes(64, 0xee)) << "no password: the PBE outputs stay untouched";

  EVP_PKEY *pub = vktest::PublicFromDER(a.publicDER);
  EVP_PKEY *priv = vktest::PrivateFromDER(a.privateDER);
  ASSERT_NE(pub, nullptr);
  ASSERT_NE(priv, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(pub), 512);
  // EVP_PKEY_eq returns 1 only for a match; a mismatch is 0 and errors are negative, so the result
  // is compared with 1 instead of being used as a truth value.
  EXPECT_EQ(EVP_PKEY_eq(pub, priv), 1);
  EVP_PKEY_free(pub);
  EVP_PKEY_free(priv);
}

TEST_F(Convenience, PasswordProtectedKeySignsOnlyWithItsPassword) {
  KeyPair a, b;
  ASSERT_EQ(MakePair(&a, 512, "pw seed", "secret"), 0);
  ASSERT_EQ(MakePair(&b, 512, "pw seed", "secret"), 0);
  EXPECT_EQ(a.privateDER, b.privateDER) << "the same seed and password give the same encryption";
  EXPECT_EQ(a.pbe, b.pbe);
  EXPECT_EQ(vktest::PrivateFromDER(a.privateDER), nullptr)
      << "the private key is not stored in the clear";
  EXPECT_EQ(a.privateDER.size() % 8, 0u);
  // pbeWithMD2AndDES-CBC, 8-byte salt, 1000 iterations.
  const Bytes oid = Hex("06092a864886f70d010501");
  EXPECT_NE(std::search(a.pbe.begin(), a.pbe.end(), oid.begin(), oid.end()), a.pbe.end());
  // The iteration count is the last element: tag 02, length 02, value 0x03e8, which is 1000. The
  // check needs pbe already cut to its real length.
  EXPECT_EQ(Bytes(a.pbe.end() - 4, a.pbe.end()), Hex("020203e8"));

  Bytes msg = Text("signed under a password"), sig;
  ASSERT_EQ(Sign(a.privateDER, msg, &sig, "secret", a.pbe), 0);
  EXPECT_TRUE(vktest::PeerVerifyMD5(a.publicDER, msg, sig));
  // No particular code is required, since a wrong key may show up as bad padding or as plaintext
  // that does not decode.
  EXPECT_NE(Sign(a.privateDER, msg, &sig, "Secret", a.pbe), 0);
}

TEST_F(Convenience, SignaturesInteroperateWithOpenSSL) {
  const auto &peer = PeerKey();
  Bytes msg = Text("The quick brown fox"), sig;
  ASSERT_EQ(Sign(peer.privateDER, msg, &sig), 0);
  EXPECT_EQ(sig.size(), 64u);
  EXPECT_TRUE(vktest::PeerVerifyMD5(peer.publicDER, msg, sig));
  EXPECT_EQ(Verify(peer.publicDER, msg, vktest::PeerSignMD5(peer.pkey, msg)), 0);
  Bytes other = Text("The quick brown fix");
  EXPECT_EQ(Verify(peer.publicDER, other, sig), VK_ERR_SIGNATURE);
  // Applying the public key to an altered signature gives an unrelated number, so the failure
  // shows in the block's format before there is a digest to compare. The changed message above
  // leaves the block intact and fails only at the digest.
  sig[10] ^= 1;  // no longer a block of type 1
  EXPECT_EQ(Verify(peer.publicDER, msg, sig), VK_ERR_INPUT_FORMAT);
}

TEST_F(Convenience, SequenceEndsAfterFinalOrFailure) {
  const auto &peer = PeerKey();
  VK_ALGORITHM_OBJ h = nullptr;
  ASSERT_EQ(VKL_MD5WithRSAVerifyInit(&h, peer.publicDER.data(), Len(peer.publicDER)), 0);
  Bytes msg = Text("m"), sig = vktest::PeerSignMD5(peer.pkey, Text("n"));
  ASSERT_EQ(VKL_MD5WithRSAVerifyUpdate(&h, msg.data(), Len(msg)), 0);
  EXPECT_EQ(VKL_MD5WithRSAVerifyFinal(&h, sig.data(), Len(sig)), VK_ERR_SIGNATURE);
  EXPECT_EQ(h, nullptr);
  // The address is valid but the handle in it is null, which gives a different code from a null
  // address, tested in NullAddressesAreRefused.
  EXPECT_EQ(VKL_MD5WithRSAVerifyUpdate(&h, msg.data(), 1), VK_ERR_ALGORITHM_OBJ);

  // A key that does not decode: the Init fails and leaves the handle null.
  Bytes broken(peer.privateDER.begin(), peer.privateDER.begin() + 40);
  EXPECT_NE(VKL_MD5WithRSASignInit(&h, broken.data(), Len(broken), nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(h, nullptr);
}

// Pairs a cipher number of the recipes with the function that returns OpenSSL's matching cipher.
struct CipherCase {
  int cipher;
  const EVP_CIPHER *(*peer)();
};

TEST_F(Convenience, BlockCiphersMatchOpenSSL) {
  const Bytes key = Hex("0123456789abcdef"), iv = Hex("1234567890abcdef");
  for (const CipherCase &c : {CipherCase{VKL_CIPHER_DES_CBC, EVP_des_cbc},
                              CipherCase{VKL_CIPHER_RC2_CBC, EVP_rc2_64_cbc}}) {
    // Nothing, less than a block, exactly one block, many whole blocks, and 1500 = 187 * 8 + 4,
    // which ends in a partial block. Whole-block sizes matter because padding then adds a full
    // block: 8 bytes encrypt to 16.
    for (size_t size : {0u, 7u, 8u, 1024u, 1500u}) {
      Bytes plain(size);
      for (size_t i = 0; i < size; ++i) plain[i] = static_cast<unsigned char>(i * 7);
      VK_ALGORITHM_OBJ h = nullptr;
      ASSERT_EQ(VKL_BlockEncryptSetup(&h, key.data(), iv.data(), c.cipher), 0);
      // The caller's buffer holds the input rounded to blocks plus the final block.
      Bytes out(size / 8 * 8 + 16);
      unsigned int len = 0, total = 0;
      // A null input would be the final: empty content still passes a pointer.
      ASSERT_EQ(
          VKL_BlockEncrypt(&h, out.data(), &len, size == 0 ? key.data() : plain.data(), Len(plain)),
          0);
      // The next call overwrites len, so the count so far is kept here and also gives the offset
      // for the final's output.
      total = len;
      ASSERT_EQ(VKL_BlockEncrypt(&h, out.data() + total, &len, nullptr, 0), 0);
      EXPECT_EQ(h, nullptr);
      out.resize(total + len);
      EXPECT_EQ(out, vktest::PeerCBC(c.peer(), true, key, iv, plain)) << c.cipher << " " << size;

      ASSERT_EQ(VKL_BlockDecryptSetup(&h, key.data(), iv.data(), c.cipher), 0);
      Bytes back(out.size() + 16);
      ASSERT_EQ(VKL_BlockDecrypt(&h, back.data(), &len, out.data(), Len(out)), 0);
      total = len;
      // The final strips the padding, so the two lengths together come back to the original size,
      // 0 for empty content.
      ASSERT_EQ(VKL_BlockDecrypt(&h, back.data() + total, &len, nullptr, 0), 0);
      back.resize(total + len);
      EXPECT_EQ(back, plain);
    }
  }
}

TEST_F(Convenience, BlockCipherEdges) {
  const Bytes key(8, 0x5a), iv(8, 0);
  // A non-null junk value, so that the null after the failed setup proves the setup itself cleared
  // the handle.
  VK_ALGORITHM_OBJ h = reinterpret_cast<VK_ALGORITHM_OBJ>(&h);
  EXPECT_EQ(VKL_BlockEncryptSetup(&h, key.data(), iv.data(), 2), VK_ERR_ALG_OPERATION);
  EXPECT_EQ(h, nullptr);

  // An empty non-null input is an update of nothing, not the final.
  ASSERT_EQ(VKL_BlockEncryptSetup(&h, key.data(), iv.data(), VKL_CIPHER_DES_CBC), 0);
  unsigned char out[16];
  unsigned int len = 99;
  EXPECT_EQ(VKL_BlockEncrypt(&h, out, &len, key.data(), 0), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(VKL_BlockEncrypt(&h, out, &len, nullptr, 0), 0);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(h, nullptr);

  // Ciphertext that is not whole blocks: the decrypting final fails and ends it.
  ASSERT_EQ(VKL_BlockDecryptSetup(&h, key.data(), iv.data(), VKL_CIPHER_DES_CBC), 0);
  // The five bytes are accepted because more input could still complete the block; only the final
  // can tell that none will come.
  ASSERT_EQ(VKL_BlockDecrypt(&h, out, &len, key.data(), 5), 0);
  EXPECT_NE(VKL_BlockDecrypt(&h, out, &len, nullptr, 0), 0);
  EXPECT_EQ(h, nullptr);
}

TEST_F(Convenience, EnvelopeOpensWithOpenSSL) {
  const auto &peer = PeerKey();
  Bytes seed = Text("envelope seed");
  VK_ALGORITHM_OBJ h = nullptr;
  unsigned char encryptedKey[257], iv[8];
  unsigned int encryptedKeyLen = 0;
  ASSERT_EQ(VKL_SealDESWithRSAEnvelopeSetup(&h, encryptedKey, &encryptedKeyLen, iv, seed.data(),
                                            Len(seed), peer.publicDER.data(), Len(peer.publicDER)),
            0);
  EXPECT_EQ(encryptedKeyLen, 64u);
  Bytes plain = Text("content of the envelope"), sealed(plain.size() + 16);
  unsigned int len = 0, total = 0;
  ASSERT_EQ(VKL_BlockEncrypt(&h, sealed.data(), &len, plain.data(), Len(plain)), 0);
  total = len;
  ASSERT_EQ(VKL_BlockEncrypt(&h, sealed.data() + total, &len, nullptr, 0), 0);
  sealed.resize(total + len);

  Bytes desKey = vktest::PeerDecryptPKCS1(peer.privateDER,
                                          Bytes(encryptedKey, encryptedKey + encryptedKeyLen));
  ASSERT_EQ(desKey.size(), 8u);
  // __builtin_parity gives 1 for an odd number of set bits, the DES convention for a key byte:
  // 0x01 passes and 0x03 does not.
  for (unsigned char b : desKey) EXPECT_EQ(__builtin_parity(b), 1) << "odd parity";
  EXPECT_EQ(vktest::PeerCBC(EVP_des_cbc(), false, desKey, Bytes(iv, iv + 8), sealed), plain);

  // The same seed draws the same key and IV.
  unsigned char iv2[8];
  // A separate buffer keeps encryptedKey and iv as they were, for opening sealed below.
  unsigned char encryptedKey2[257];
  ASSERT_EQ(VKL_SealDESWithRSAEnvelopeSetup(&h, encryptedKey2, &encryptedKeyLen, iv2, seed.data(),
                                            Len(seed), peer.publicDER.data(), Len(peer.publicDER)),
            0);
  // No final follows this setup, so the object has to be destroyed by hand.
  VK_DestroyAlgorithmObject(&h);
  EXPECT_EQ(Bytes(iv, iv + 8), Bytes(iv2, iv2 + 8));

  // Opening with veska.
  ASSERT_EQ(VKL_OpenDESWithRSAEnvelopeSetup(&h, encryptedKey, 64, iv, peer.privateDER.data(),
                                            Len(peer.privateDER), nullptr, 0, nullptr, 0),
            0);
  Bytes back(sealed.size() + 16);
  ASSERT_EQ(VKL_BlockDecrypt(&h, back.data(), &len, sealed.data(), Len(sealed)), 0);
  total = len;
  ASSERT_EQ(VKL_BlockDecrypt(&h, back.data() + total, &len, nullptr, 0), 0);
  back.resize(total + len);
  EXPECT_EQ(back, plain);

  // A damaged encrypted key is refused and leaves no object.
  encryptedKey[0] ^= 0x80;
  EXPECT_NE(VKL_OpenDESWithRSAEnvelopeSetup(&h, encryptedKey, 64, iv, peer.privateDER.data(),
                                            Len(peer.privateDER), nullptr, 0, nullptr, 0),
            0);
  EXPECT_EQ(h, nullptr);
}

TEST_F(Convenience, RC4MatchesOpenSSL) {
  const Bytes key = Text("Key"), plain = Text("Plaintext");
  Bytes data = plain;
  VK_ALGORITHM_OBJ h = nullptr;
  ASSERT_EQ(VKL_RC4CipherSetup(&h, key.data(), Len(key)), 0);
  ASSERT_EQ(VKL_RC4Cipher(&h, data.data(), 4), 0);
  // The keystream has to continue where the first four bytes stopped; starting it again would
  // garble the remaining five.
  ASSERT_EQ(VKL_RC4Cipher(&h, data.data() + 4, Len(data) - 4), 0);
  ASSERT_EQ(VKL_RC4Cipher(&h, nullptr, 0), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(data, Hex("bbf316e8d940af0ad3"));  // the classic "Key"/"Plaintext" vector
}

TEST_F(Convenience, DigestsAndSeededBytes) {
  struct {
    int digest;
    const char *expected;  // "abc": RFC 1319 and RFC 1321 appendices A.5
  } cases[] = {{VKL_DIGEST_MD2, "da853b0d3f88d99b30283a69e6ded6bb"},
               {VKL_DIGEST_MD5, "900150983cd24fb0d6963f7d28e17f72"}};
  for (const auto &c : cases) {
    VK_ALGORITHM_OBJ h = nullptr;
    unsigned char out[16];
    ASSERT_EQ(VKL_ComputeDigestInit(&h, c.digest), 0);
    ASSERT_EQ(VKL_ComputeDigestUpdate(&h, reinterpret_cast<const unsigned char *>("ab"), 2), 0);
    ASSERT_EQ(VKL_ComputeDigestUpdate(&h, reinterpret_cast<const unsigned char *>("c"), 1), 0);
    ASSERT_EQ(VKL_ComputeDigestFinal(&h, out), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Bytes(out, out + 16), Hex(c.expected));
  }
  VK_ALGORITHM_OBJ h = nullptr;
  EXPECT_EQ(VKL_ComputeDigestInit(&h, 2), VK_ERR_ALG_OPERATION);
  EXPECT_EQ(h, nullptr);

  Bytes a(20), b(20), c(20), seed = Text("seed");
  ASSERT_EQ(VKL_MakeKeyFromSeed(a.data(), Len(a), seed.data(), Len(seed)), 0);
  ASSERT_EQ(VKL_MakeKeyFromSeed(b.data(), Len(b), seed.data(), Len(seed)), 0);
  // Only the first three bytes, "see", are used, so a different result shows that the seed length
  // is honoured.
  ASSERT_EQ(VKL_MakeKeyFromSeed(c.data(), Len(c), seed.data(), 3), 0);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(Convenience, DiffieHellmanPartiesAgree) {
  Bytes params(512), seed = Text("dh parameters");
  unsigned int paramsLen = 0;
  ASSERT_EQ(VKL_MakeDHParamsFromSeed(params.data(), &paramsLen, 256, seed.data(), Len(seed)), 0);
  params.resize(paramsLen);
  EXPECT_EQ(params[0], 0x30);

  VK_ALGORITHM_OBJ alice = nullptr, bob = nullptr;
  Bytes seedA = Text("alice"), seedB = Text("bob");
  unsigned char pubA[257], pubB[257], secretA[257], secretB[257];
  unsigned int pubALen = 0, pubBLen = 0, secretALen = 0, secretBLen = 0;
  // The first phase writes the public value and leaves an object that the second phase finishes.
  // Both first phases come before either second, since each party needs the other's public value.
  ASSERT_EQ(VKL_DiffieHellman1(&alice, pubA, &pubALen, seedA.data(), Len(seedA), params.data(),
                               paramsLen),
            0);
  ASSERT_EQ(
      VKL_DiffieHellman1(&bob, pubB, &pubBLen, seedB.data(), Len(seedB), params.data(), paramsLen),
      0);
  ASSERT_EQ(VKL_DiffieHellman2(&alice, secretA, &secretALen, pubB, pubBLen), 0);
  ASSERT_EQ(VKL_DiffieHellman2(&bob, secretB, &secretBLen, pubA, pubALen), 0);
  EXPECT_EQ(alice, nullptr);
  EXPECT_EQ(Bytes(secretA, secretA + secretALen), Bytes(secretB, secretB + secretBLen));
  // The secret is as long as the 256-bit prime asked for above: 256 / 8 = 32 bytes.
  EXPECT_EQ(secretALen, 32u);

  // Parameters that do not decode: the first phase fails and leaves no object.
  EXPECT_NE(VKL_DiffieHellman1(&alice, pubA, &pubALen, seedA.data(), Len(seedA), params.data(), 5),
            0);
  EXPECT_EQ(alice, nullptr);
}

TEST_F(Convenience, NullAddressesAreRefused) {
  unsigned char block[257] = {};
  unsigned int len = 0;
  EXPECT_EQ(VKL_BlockEncrypt(nullptr, block, &len, block, 8), VK_ERR_NULL_DATA);
  EXPECT_EQ(VKL_MD5WithRSASignFinal(nullptr, block, &len), VK_ERR_NULL_DATA);
  EXPECT_EQ(VKL_ComputeDigestInit(nullptr, 0), VK_ERR_NULL_DATA);

  // A null output length: refused, and the sequence is over.
  const Bytes key(8, 0x5a), iv(8, 0);
  VK_ALGORITHM_OBJ h = nullptr;
  ASSERT_EQ(VKL_BlockEncryptSetup(&h, key.data(), iv.data(), VKL_CIPHER_DES_CBC), 0);
  // The handle is live and only the length pointer is null, so the recipe has to destroy the
  // object itself; otherwise the caller would keep a half-used sequence.
  EXPECT_EQ(VKL_BlockEncrypt(&h, block, nullptr, block, 8), VK_ERR_NULL_DATA);
  EXPECT_EQ(h, nullptr);
  const auto &peer = PeerKey();
  ASSERT_EQ(VKL_MD5WithRSASignInit(&h, peer.privateDER.data(), Len(peer.privateDER), nullptr, 0,
                                   nullptr, 0),
            0);
  EXPECT_EQ(VKL_MD5WithRSASignFinal(&h, block, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(h, nullptr);
  Bytes seed = Text("s");
  EXPECT_EQ(VKL_SealDESWithRSAEnvelopeSetup(&h, block, nullptr, block, seed.data(), Len(seed),
                                            peer.publicDER.data(), Len(peer.publicDER)),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(h, nullptr);
  KeyPair pair;
  unsigned int privLen = 0;
  EXPECT_EQ(
      VKL_MakeRSAKeyPairFromSeed(pair.publicDER.data(), nullptr, pair.privateDER.data(), &privLen,
                                 nullptr, nullptr, 512, seed.data(), Len(seed), nullptr, 0),
      VK_ERR_NULL_DATA);
  const unsigned char pw[] = "pw";
  // Both key lengths are given this time, so only the missing PBE outputs can cause the refusal.
  EXPECT_EQ(
      VKL_MakeRSAKeyPairFromSeed(pair.publicDER.data(), &len, pair.privateDER.data(), &privLen,
                                 nullptr, nullptr, 512, seed.data(), Len(seed), pw, 2),
      VK_ERR_NULL_DATA)
      << "a password needs somewhere to put its parameters";
}

// Every allocation of the password and envelope paths failing in turn: the
// recipe reports 518 (or the library's code for it) and leaves nothing.
TEST_F(Convenience, FailedAllocationsLeaveNothing) {
  KeyPair pair;
  ASSERT_EQ(MakePair(&pair, 512, "alloc", "pw"), 0);
  const unsigned char pw[] = "pw";
  const Bytes seed = Text("seed");
  unsigned char encryptedKey[257], iv[8];
  unsigned int encryptedKeyLen = 0;
  VK_ALGORITHM_OBJ h = nullptr;
  // Run once with allocation working, to get an encrypted key for the opening loop. The object
  // itself is not needed and is destroyed.
  ASSERT_EQ(VKL_SealDESWithRSAEnvelopeSetup(&h, encryptedKey, &encryptedKeyLen, iv, seed.data(),
                                            Len(seed), pair.publicDER.data(), Len(pair.publicDER)),
            0);
  VK_DestroyAlgorithmObject(&h);
  // The callback returns false after an injected failure, to go on with the next allocation, and
  // true once the recipe gets through. The block count is taken inside, so a run is judged by
  // itself.
  long runs = vktest::ForEachFailingAllocation([&](long) {
    long before = vktest::LiveBlocks();
    int status = VKL_OpenDESWithRSAEnvelopeSetup(&h, encryptedKey, encryptedKeyLen, iv,
                                                 pair.privateDER.data(), Len(pair.privateDER), pw,
                                                 2, pair.pbe.data(), Len(pair.pbe));
    // Opening may report a code other than VK_ERR_MEMORY, so only the cleanup is checked here; the
    // sealing loop below pins the code as well.
    if (status != 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(vktest::LiveBlocks(), before);
      return false;
    }
    VK_DestroyAlgorithmObject(&h);
    return true;
  });
  // Guards against a loop that succeeds at once and so exercises no failures.
  EXPECT_GT(runs, 10);
  runs = vktest::ForEachFailingAllocation([&](long) {
    long before = vktest::LiveBlocks();
    int status =
        VKL_SealDESWithRSAEnvelopeSetup(&h, encryptedKey, &encryptedKeyLen, iv, seed.data(),
                                        Len(seed), pair.publicDER.data(), Len(pair.publicDER));
    if (status != 0) {
      EXPECT_EQ(status, VK_ERR_MEMORY);
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(vktest::LiveBlocks(), before);
      return false;
    }
    VK_DestroyAlgorithmObject(&h);
    return true;
  });
  EXPECT_GT(runs, 10);
}

}  // namespace
