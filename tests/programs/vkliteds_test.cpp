// The DSA family of the convenience interface against OpenSSL: key pairs it
// reads, signatures it verifies, password encryptions it decrypts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "demo_chooser.h"
#include "demo_runner.h"
#include "ec_peer.h"
#include "openssl_peer.h"
#include "support/t_counting.h"
#include "vkliteds.h"

namespace {

using vktest::Bytes;

using vktest::Chars;
using vktest::Len;
using vktest::Text;

// Checks the DSA recipes by handing their keys, signatures and encrypted keys to OpenSSL, and by
// signing and verifying through both the Init, Update, Final calls and the file calls. The tests
// lean on one pair made from a fixed seed: it is built once, reused, and compared with pairs made
// again from the same seed. The file tests meet in a temporary directory, where the data is a file
// named content and signatures go to files named by the caller. SetUp builds the shared pair
// before it counts blocks, so that the pair is not taken for a leak.
struct Pair {
  Bytes publicDER = Bytes(512);
  Bytes privateDER = Bytes(1024);
  Bytes pbe = Bytes(64, 0xee);
};

// room is the limit given to the recipe for the private key, separate from the buffer's real size,
// which is 1024 on a fresh pair.
int MakePair(Pair *pair, const std::string &seed, const char *password = nullptr,
             unsigned int room = 1024) {
  unsigned int pubLen = 0, privLen = 0, pbeLen = 0;
  std::string pw = password == nullptr ? "" : password;
  int status = VKL_MakeDSAKeyPairFromSeed(
      pair->publicDER.data(), &pubLen, pair->privateDER.data(), &privLen, room, pair->pbe.data(),
      &pbeLen, 512, Chars(seed), Len(seed), password == nullptr ? nullptr : Chars(pw), Len(pw));
  // Cut before the status is checked, because a private key that does not fit is reported after
  // the public key has been written. privateDER then keeps its full size.
  pair->publicDER.resize(pubLen);
  if (status != 0) return status;
  pair->privateDER.resize(privLen);
  if (password != nullptr) pair->pbe.resize(pbeLen);
  return 0;
}

// One pair for the tests that only use it.
const Pair &Shared() {
  static Pair pair = [] {
    Pair p;
    // EXPECT is used because the lambda returns a value, and ASSERT needs a void function.
    EXPECT_EQ(MakePair(&p, "shared dsa seed"), 0);
    return p;
  }();
  return pair;
}

class ConvenienceDSA : public vktest::TempDirTest {
 protected:
  void SetUp() override {
    vktest::LoadOpenSSLProviders();
    Shared();
    TempDirTest::SetUp();
    baseline_ = vktest::LiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(vktest::LiveBlocks(), baseline_) << "blocks leaked";
    TempDirTest::TearDown();
  }
  // The pair's pbe is passed even without a password, when it is still the 0xee fill, so signing
  // with a plain pair works only if the recipe ignores it then.
  int SignFile(const Pair &pair, const std::string &seed, const std::string &sig = "sig",
               const char *password = nullptr) {
    std::string pw = password == nullptr ? "" : password;
    return VKL_SHAWithDSASignFile(Path(sig).c_str(), Path("content").c_str(),
                                  pair.privateDER.data(), Len(pair.privateDER),
                                  password == nullptr ? nullptr : Chars(pw), Len(pw),
                                  pair.pbe.data(), Len(pair.pbe), Chars(seed), Len(seed));
  }
  int VerifyFile(const Pair &pair, const std::string &sig = "sig") {
    return VKL_SHAWithDSAVerifyFile(Path(sig).c_str(), Path("content").c_str(),
                                    pair.publicDER.data(), Len(pair.publicDER));
  }
  long baseline_ = 0;
};

// The same seed gives the same pair; OpenSSL reads the public key, and its
// y is g^x for the private x.
TEST_F(ConvenienceDSA, KeyPairsFromSeed) {
  const Pair &a = Shared();
  Pair b;
  ASSERT_EQ(MakePair(&b, "shared dsa seed"), 0);
  EXPECT_EQ(a.publicDER, b.publicDER);
  EXPECT_EQ(a.privateDER, b.privateDER);
  EXPECT_EQ(a.pbe, Bytes(64, 0xee)) << "no password: the PBE outputs stay untouched";
  EXPECT_LE(a.publicDER.size(), 512u);
  EXPECT_LE(a.privateDER.size(), 1024u);
  EVP_PKEY *pub = vktest::PeerDSAPublic(a.publicDER);
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(pub), 512);
  // PrivateKeyInfo { version, algorithm, OCTET STRING { SEQUENCE { x } } }.
  std::vector<Bytes> info =
      vktest::DERElements(a.privateDER.data(), static_cast<long>(a.privateDER.size()));
  ASSERT_EQ(info.size(), 3u);
  const unsigned char *p = info[2].data();
  ASN1_OCTET_STRING *octets = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(info[2].size()));
  ASSERT_NE(octets, nullptr);
  std::vector<Bytes> inner = vktest::DERElements(octets->data, octets->length);
  ASN1_OCTET_STRING_free(octets);
  ASSERT_EQ(inner.size(), 1u);
  BIGNUM *x = vktest::DERInteger(inner[0].data(), static_cast<long>(inner[0].size()));
  // A get0 call lends the key without a new reference: dsa is not freed and is valid only while
  // pub is.
  const DSA *dsa = EVP_PKEY_get0_DSA(pub);
  BIGNUM *y = BN_new();
  BN_CTX *ctx = BN_CTX_new();
  ASSERT_EQ(BN_mod_exp(y, DSA_get0_g(dsa), x, DSA_get0_p(dsa), ctx), 1);
  EXPECT_EQ(BN_cmp(y, DSA_get0_pub_key(dsa)), 0);
  BN_CTX_free(ctx);
  BN_free(y);
  BN_free(x);
  EVP_PKEY_free(pub);

  // Too little room for the private key, plain or encrypted: 536 after the
  // public key was copied out.
  Pair small;
  EXPECT_EQ(MakePair(&small, "shared dsa seed", nullptr, Len(a.privateDER) - 1), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(small.publicDER, a.publicDER);
  // Padding makes the encrypted key at least one byte longer than the plain one, so the plain
  // length is already too small. small can be reused: the seed is the same, so the public key fits
  // its shortened buffer.
  EXPECT_EQ(MakePair(&small, "shared dsa seed", "pw", Len(a.privateDER)), VK_ERR_OUTPUT_LEN);
}

// Under a password: OpenSSL decrypts the key with the parameters handed
// out; signing decrypts it the same way.
TEST_F(ConvenienceDSA, PasswordProtectedKey) {
  Pair locked;
  ASSERT_EQ(MakePair(&locked, "shared dsa seed", "secret"), 0);
  const Pair &plain = Shared();
  EXPECT_EQ(locked.publicDER, plain.publicDER);
  // Padding adds one to eight bytes: a length of 100 would become 104, and 104 would become 112.
  EXPECT_EQ(locked.privateDER.size(), (plain.privateDER.size() / 8 + 1) * 8);
  EXPECT_EQ(vktest::PeerPBEDecrypt(locked.pbe, "secret", locked.privateDER), plain.privateDER);

  PutText("content", "signed with a locked key");
  ASSERT_EQ(SignFile(locked, "seed", "sig", "secret"), 0);
  ASSERT_EQ(SignFile(plain, "seed", "sig2"), 0);
  // With the same seed and content, equal signatures show that the locked key decrypted to the
  // same private value.
  EXPECT_EQ(Get("sig"), Get("sig2"));
  EXPECT_EQ(VerifyFile(plain), 0);
  EXPECT_NE(SignFile(locked, "seed", "sig3", "wrong"), 0);
}

// The triple with the caller's random object; Finals end the sequence.
TEST_F(ConvenienceDSA, SignAndVerifyTriples) {
  const Pair &pair = Shared();
  const Bytes msg = Text(std::string(3000, 'd'));
  VK_ALGORITHM_OBJ random = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&random), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr), 0);
  ASSERT_EQ(VK_RandomInit(random, DEMO_ALGORITHM_CHOOSER, nullptr), 0);
  ASSERT_EQ(VK_RandomUpdate(random, Chars("random"), 6, nullptr), 0);
  // With withLen false the Final gets a null length, to check that this refusal ends the sequence
  // too.
  auto sign = [&](Bytes *sig, bool withLen = true) {
    VK_ALGORITHM_OBJ h = nullptr;
    int status = VKL_SHAWithDSASignInit(&h, pair.privateDER.data(), Len(pair.privateDER), nullptr,
                                        0, nullptr, 0);
    if (status == 0) status = VKL_SHAWithDSASignUpdate(&h, msg.data(), 1000);
    if (status == 0) status = VKL_SHAWithDSASignUpdate(&h, msg.data() + 1000, Len(msg) - 1000);
    sig->assign(512, 0);
    unsigned int len = 0;
    if (status == 0)
      status = VKL_SHAWithDSASignFinal(&h, sig->data(), withLen ? &len : nullptr, 512, random);
    sig->resize(len);
    EXPECT_EQ(h, nullptr);
    return status;
  };
  auto verify = [&](const Bytes &m, const Bytes &sig) {
    VK_ALGORITHM_OBJ h = nullptr;
    int status = VKL_SHAWithDSAVerifyInit(&h, pair.publicDER.data(), Len(pair.publicDER));
    if (status == 0) status = VKL_SHAWithDSAVerifyUpdate(&h, m.data(), Len(m));
    if (status == 0) status = VKL_SHAWithDSAVerifyFinal(&h, sig.data(), Len(sig));
    EXPECT_EQ(h, nullptr);
    return status;
  };
  Bytes sig1, sig2, sig;
  ASSERT_EQ(sign(&sig1), 0);
  ASSERT_EQ(sign(&sig2), 0);
  // The random object moves on between signatures, so the same message gets a different one the
  // second time, and both verify.
  EXPECT_NE(sig1, sig2);
  EXPECT_TRUE(vktest::PeerVerifyDSA(pair.publicDER, msg, sig1));
  EXPECT_TRUE(vktest::PeerVerifyDSA(pair.publicDER, msg, sig2));
  EXPECT_EQ(verify(msg, sig1), 0);
  Bytes changed = msg;
  changed.back() ^= 1;
  EXPECT_EQ(verify(changed, sig1), VK_ERR_SIGNATURE);
  EXPECT_EQ(sign(&sig, false), VK_ERR_NULL_DATA);
  // The Finals borrow the random object and do not destroy it, so it is released here, before
  // TearDown counts blocks.
  VK_DestroyAlgorithmObject(&random);

  VK_ALGORITHM_OBJ h = nullptr;
  EXPECT_EQ(VKL_SHAWithDSASignInit(&h, nullptr, 0, nullptr, 0, nullptr, 0), VK_ERR_NULL_DATA);
  EXPECT_NE(VKL_SHAWithDSAVerifyInit(&h, Chars("not DER"), 7), 0);
  EXPECT_EQ(h, nullptr);
}

// Files: OpenSSL verifies what is signed; a changed byte fails; the signing
// secret changes with the content under one seed, and the same inputs sign
// alike.
TEST_F(ConvenienceDSA, SignedFiles) {
  const Pair &pair = Shared();
  PutText("content", std::string(2048, 'f'));
  ASSERT_EQ(SignFile(pair, "one seed", "s1"), 0);
  ASSERT_EQ(SignFile(pair, "one seed", "s1again"), 0);
  EXPECT_EQ(Get("s1"), Get("s1again"));
  EXPECT_TRUE(vktest::PeerVerifyDSA(pair.publicDER, Get("content"), Get("s1")));
  EXPECT_EQ(VerifyFile(pair, "s1"), 0);
  PutText("content", std::string(2047, 'f') + "g");
  EXPECT_EQ(VerifyFile(pair, "s1"), VK_ERR_SIGNATURE);
  ASSERT_EQ(SignFile(pair, "one seed", "s2"), 0);
  Bytes r1, s1, r2, s2;
  // r depends on the signing secret and not directly on the message, so different values show that
  // different secrets were used. A shared secret would let the private key be computed from the
  // two signatures.
  ASSERT_TRUE(vktest::SplitSignature(Get("s1"), &r1, &s1));
  ASSERT_TRUE(vktest::SplitSignature(Get("s2"), &r2, &s2));
  EXPECT_NE(r1, r2);

  // One byte more than the 512 the triples allow for a signature. The file is refused as data, as
  // is a missing one, instead of failing verification.
  Put("sig", Bytes(513, 0x30));
  EXPECT_EQ(VerifyFile(pair), VK_ERR_DATA);
  EXPECT_EQ(VerifyFile(pair, "missing"), VK_ERR_DATA);
}

}  // namespace
