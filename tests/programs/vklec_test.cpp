// The EC family of the convenience interface against OpenSSL arithmetic:
// key pairs it recomputes, signatures it verifies over the whole digest,
// envelope keys it opens and password encryptions it decrypts.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <string>

#include "demo_runner.h"
#include "ec_peer.h"
#include "openssl_peer.h"
#include "support/t_counting.h"
#include "vklec.h"

namespace {

using vktest::Bytes;

using vktest::Chars;
using vktest::Len;
using vktest::Text;

// A key pair made by the convenience call, kept with its records.
struct Pair {
  // Room for the library's output; MakePair cuts the vectors down to the lengths the call reports.
  Bytes publicPoint = Bytes(256);
  Bytes scalar = Bytes(256);
  // The 0xee filler shows whether the call wrote here. Without a password MakePair keeps all 64
  // bytes, so a test can compare them with the filler.
  Bytes pbe = Bytes(64, 0xee);
  ECKeyRecord publicKey{}, privateKey{};
};

// Fixture that checks for leaked blocks around each test and wraps the library calls on fixed file
// names. A test makes a pair with MakePair, puts the message into "content", then signs and
// verifies that file. Objects a test opens must be gone by its end, or TearDown reports them.
class ConvenienceEC : public vktest::TempDirTest {
 protected:
  void SetUp() override {
    vktest::LoadOpenSSLProviders();
    TempDirTest::SetUp();
    // Read last, so that whatever the steps above leave allocated already counts as part of the
    // baseline.
    baseline_ = vktest::LiveBlocks();
  }
  void TearDown() override {
    // An expectation and not an assertion, so the directory is still removed when the count
    // differs.
    EXPECT_EQ(vktest::LiveBlocks(), baseline_) << "blocks leaked";
    TempDirTest::TearDown();
  }

  // Returns the library's status. On failure the records stay zeroed and the vectors keep their
  // full size, so callers must assert on 0 before using the pair.
  int MakePair(ectest::Curve &cv, Pair *pair, const std::string &seed,
               const char *password = nullptr) {
    unsigned int pubLen = 0, privLen = 0, pbeLen = 0;
    // A null and an empty password both give length 0 here; the pointer passed below is what tells
    // them apart.
    std::string pw = password == nullptr ? "" : password;
    int status =
        VKL_MakeECKeyPairFromSeed(pair->publicPoint.data(), &pubLen, pair->scalar.data(), &privLen,
                                  &cv.info.key.params, pair->pbe.data(), &pbeLen, Chars(seed),
                                  Len(seed), password == nullptr ? nullptr : Chars(pw), Len(pw));
    if (status != 0) return status;
    pair->publicPoint.resize(pubLen);
    pair->scalar.resize(privLen);
    if (password != nullptr) pair->pbe.resize(pbeLen);
    // The records are built after the resizing, so that they describe the buffers at their final
    // sizes.
    pair->publicKey = {cv.info.key.params, ectest::Item(pair->publicPoint)};
    pair->privateKey = {cv.info.key.params, ectest::Item(pair->scalar)};
    return 0;
  }

  // The PBE bytes are passed even for a pair made without a password; they are then just the
  // filler, next to a null password of length 0.
  int SignFile(const Pair &pair, const std::string &seed, const std::string &sig = "sig",
               const char *password = nullptr) {
    std::string pw = password == nullptr ? "" : password;
    return VKL_ECDSAWithSHA1SignFile(Path(sig).c_str(), Path("content").c_str(), &pair.privateKey,
                                     password == nullptr ? nullptr : Chars(pw), Len(pw),
                                     pair.pbe.data(), Len(pair.pbe), Chars(seed), Len(seed));
  }
  // Reads "content" as it is now, so a test that rewrites the file must verify the earlier
  // signature first.
  int VerifyFile(const Pair &pair, const std::string &sig = "sig") {
    return VKL_ECDSAWithSHA1VerifyFile(Path(sig).c_str(), Path("content").c_str(), &pair.publicKey);
  }

  long baseline_ = 0;
};

TEST_F(ConvenienceEC, KeyPairsFromSeed) {
  for (int nid : {NID_X9_62_prime192v1, NID_secp128r1}) {
    ectest::Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Pair a, b, other;
    ASSERT_EQ(MakePair(cv, &a, "key seed"), 0);
    ASSERT_EQ(MakePair(cv, &b, "key seed"), 0);
    ASSERT_EQ(MakePair(cv, &other, "other seed"), 0);
    EXPECT_EQ(a.publicPoint, b.publicPoint);
    EXPECT_EQ(a.scalar, b.scalar);
    EXPECT_NE(a.scalar, other.scalar);
    EXPECT_EQ(a.pbe, Bytes(64, 0xee)) << "no password: the PBE outputs stay untouched";
    // One lead byte and two coordinates: 2 * 24 + 1 = 49 bytes on the 192-bit curve.
    EXPECT_EQ(a.publicPoint.size(), 2 * cv.L + 1);
    // An upper bound, since the scalar's length is not fixed; the conversion below therefore takes
    // the size reported.
    EXPECT_LE(a.scalar.size(), cv.L);
    ectest::Bn d;
    BN_bin2bn(a.scalar.data(), static_cast<int>(a.scalar.size()), d);
    // The public point must be the curve's generator multiplied by the scalar, worked out here by
    // OpenSSL.
    EXPECT_EQ(cv.Multiple(d), a.publicPoint);
  }
}

// The scalar under a password: OpenSSL's PKCS #5 decryption with the
// parameters handed out gives the plain scalar back, and the signing and
// opening paths use it without changing the caller's record.
TEST_F(ConvenienceEC, PasswordProtectedScalar) {
  // Both pairs come from the same seed, so they hold the same key and differ in how the scalar is
  // stored. That lets the plain pair serve as the reference for the locked one.
  ectest::Curve cv(NID_secp128r1);
  Pair plain, locked;
  ASSERT_EQ(MakePair(cv, &plain, "key seed"), 0);
  ASSERT_EQ(MakePair(cv, &locked, "key seed", "my password"), 0);
  EXPECT_EQ(locked.publicPoint, plain.publicPoint);
  // PKCS #5 padding adds 1 to 8 bytes, a whole block when the length is already a multiple of 8: a
  // scalar of 16 bytes becomes (16 / 8 + 1) * 8 = 24, one of 15 becomes 16.
  EXPECT_EQ(locked.scalar.size(), (plain.scalar.size() / 8 + 1) * 8);
  EXPECT_EQ(vktest::PeerPBEDecrypt(locked.pbe, "my password", locked.scalar), plain.scalar);

  Put("content", Text("signed with a locked key"));
  const Bytes before = locked.scalar;
  ASSERT_EQ(SignFile(locked, "sign seed", "sig", "my password"), 0);
  // Read through the record's own pointer and length, so a call that decrypted in place or
  // redirected the record would show up here.
  EXPECT_EQ(Bytes(locked.privateKey.component.data,
                  locked.privateKey.component.data + locked.privateKey.component.len),
            before);
  EXPECT_EQ(VerifyFile(plain), 0);
  // The same seed, key and content sign alike with the plain scalar.
  ASSERT_EQ(SignFile(plain, "sign seed", "sig2"), 0);
  EXPECT_EQ(Get("sig"), Get("sig2"));
  EXPECT_NE(SignFile(locked, "sign seed", "sig3", "wrong password"), 0);

  ASSERT_EQ(VKL_SealFileDESWithECESEnvelope(Path("key").c_str(), Path("iv").c_str(),
                                            Path("sealed").c_str(), Path("content").c_str(),
                                            Chars("seed"), 4, &locked.publicKey),
            0);
  // Sealing needed the public key alone; opening needs the encrypted scalar, its password and the
  // PBE bytes together. The 11 is the length of the password literal and must change with it.
  ASSERT_EQ(VKL_OpenFileDESWithECESEnvelope(Path("opened").c_str(), Path("key").c_str(),
                                            Path("iv").c_str(), Path("sealed").c_str(),
                                            &locked.privateKey, Chars("my password"), 11,
                                            locked.pbe.data(), Len(locked.pbe)),
            0);
  EXPECT_EQ(Get("opened"), Get("content"));
}

// The triple: OpenSSL verifies over the whole digest; Finals always end the
// sequence, whatever they answer.
TEST_F(ConvenienceEC, SignAndVerifyTriples) {
  for (int nid : {NID_X9_62_prime192v1, NID_secp128r1, NID_X9_62_prime256v1}) {
    ectest::Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Pair pair;
    ASSERT_EQ(MakePair(cv, &pair, "key seed"), 0);
    const Bytes msg = Text(std::string(1500, 'm'));
    // Longest DER form: 2 bytes of SEQUENCE header, 2 for each INTEGER header and a possible
    // leading zero in each make 8 bytes beside the two values. With 32-byte values that is 72.
    const unsigned int room = 2 * cv.Ln + 8;
    // Feeds the 1500 bytes as 700 and 800, so the later check over the whole message also proves
    // that updates add up. A failing step skips the rest and its status is returned; withLen set
    // to false hands Final a null length pointer.
    auto sign = [&](const std::string &seed, Bytes *sig, unsigned int max, bool withLen = true) {
      VK_ALGORITHM_OBJ h = nullptr;
      int status = VKL_ECDSAWithSHA1SignInit(&h, &pair.privateKey, nullptr, 0, nullptr, 0);
      if (status == 0) status = VKL_ECDSAWithSHA1SignUpdate(&h, msg.data(), 700);
      if (status == 0) status = VKL_ECDSAWithSHA1SignUpdate(&h, msg.data() + 700, Len(msg) - 700);
      sig->assign(room, 0);
      unsigned int len = 0;
      if (status == 0)
        status = VKL_ECDSAWithSHA1SignFinal(&h, sig->data(), withLen ? &len : nullptr, max,
                                            Chars(seed), Len(seed));
      // If a step before Final failed, len is still 0 and the caller gets an empty signature.
      sig->resize(len);
      EXPECT_EQ(h, nullptr);
      return status;
    };
    // Takes the message as a parameter, so that one signature can be tried against an altered
    // text.
    auto verify = [&](const Bytes &m, const Bytes &sig) {
      VK_ALGORITHM_OBJ h = nullptr;
      int status = VKL_ECDSAWithSHA1VerifyInit(&h, &pair.publicKey);
      if (status == 0) status = VKL_ECDSAWithSHA1VerifyUpdate(&h, m.data(), Len(m));
      if (status == 0) status = VKL_ECDSAWithSHA1VerifyFinal(&h, sig.data(), Len(sig));
      EXPECT_EQ(h, nullptr);
      return status;
    };
    Bytes sig1, sig2, sig;
    ASSERT_EQ(sign("seed one", &sig1, room), 0);
    ASSERT_EQ(sign("seed two", &sig2, room), 0);
    EXPECT_NE(sig1, sig2);
    for (const Bytes *s : {&sig1, &sig2}) {
      EXPECT_TRUE(vktest::PeerVerifyECDSA(cv.group, pair.publicPoint, msg, *s));
      EXPECT_EQ(verify(msg, *s), 0);
    }
    Bytes changed = msg;
    changed[0] ^= 1;
    EXPECT_EQ(verify(changed, sig1), VK_ERR_SIGNATURE);
    // A signature cut short by a byte must give the same status as one that does not match, not a
    // separate format error.
    EXPECT_EQ(verify(msg, Bytes(sig1.begin(), sig1.end() - 1)), VK_ERR_SIGNATURE);
    // One byte less than room is expected to be refused on every curve tried, without regard to
    // how long sig1 came out. The separate sig keeps sig1 and sig2 intact.
    EXPECT_EQ(sign("seed one", &sig, room - 1), VK_ERR_OUTPUT_LEN);
    EXPECT_EQ(sign("seed one", &sig, room, false), VK_ERR_NULL_DATA);
  }
  VK_ALGORITHM_OBJ h = nullptr;
  EXPECT_EQ(VKL_ECDSAWithSHA1SignInit(&h, nullptr, nullptr, 0, nullptr, 0), VK_ERR_NULL_DATA);
  EXPECT_EQ(VKL_ECDSAWithSHA1VerifyInit(&h, nullptr), VK_ERR_NULL_DATA);
  // No Init has succeeded on h, so Update must refuse it.
  EXPECT_EQ(VKL_ECDSAWithSHA1SignUpdate(&h, Chars("x"), 1), VK_ERR_ALGORITHM_OBJ);
}

// With an order of a whole number of bytes both INTEGERs can need a leading
// zero: such signatures are written and read (2 * (b / 8) + 8 bytes), a
// longer file is refused.
TEST_F(ConvenienceEC, SignatureFilesOfTheLongestForm) {
  ectest::Curve cv(NID_X9_62_prime192v1);
  Pair pair;
  ASSERT_EQ(MakePair(cv, &pair, "key seed"), 0);
  Put("content", Text("content of a long signature"));
  // 56 bytes: the SEQUENCE header takes 2, and each INTEGER 2 of header, 1 leading zero and 24 of
  // value, so 2 + 2 * 27.
  const size_t longest = 2 * (192 / 8) + 8;
  Bytes sig;
  // DER adds the zero when a value's top bit is set, which happens for about half of all values on
  // this curve. Roughly one signature in four therefore has both, and 200 tries are ample. The
  // seeds are fixed, so each run takes the same path.
  for (int i = 0; i < 200 && sig.size() != longest; ++i) {
    ASSERT_EQ(SignFile(pair, "seed " + std::to_string(i)), 0);
    sig = Get("sig");
    ASSERT_LE(sig.size(), longest);
  }
  ASSERT_EQ(sig.size(), longest) << "no signature with both leading zeros in 200 tries";
  EXPECT_EQ(VerifyFile(pair), 0);
  EXPECT_TRUE(vktest::PeerVerifyECDSA(cv.group, pair.publicPoint, Get("content"), sig));
  sig.push_back(0);
  Put("sig", sig);
  // At 57 bytes the file is over the limit, hence VK_ERR_DATA and not the VK_ERR_SIGNATURE of a
  // mismatch.
  EXPECT_EQ(VerifyFile(pair), VK_ERR_DATA);
}

// The signing secret of the file operation follows the seed, the key and
// the content: one seed typed for two messages, or for two keys, gives two
// r values; the same inputs give the same file. The bare triple's Final,
// fed the seed alone, repeats r for another message.
TEST_F(ConvenienceEC, SigningSecretFollowsKeyAndContent) {
  ectest::Curve cv(NID_secp128r1);
  Pair alice, bob;
  ASSERT_EQ(MakePair(cv, &alice, "alice"), 0);
  ASSERT_EQ(MakePair(cv, &bob, "bob"), 0);
  // r comes from the curve point made by the signing secret and does not involve the message or
  // the private key directly. Comparing r values thus shows whether two signatures shared a
  // secret.
  auto r = [&](const std::string &name) {
    Bytes rb, sb;
    EXPECT_TRUE(vktest::SplitSignature(Get(name), &rb, &sb));
    return rb;
  };
  Put("content", Text("first message"));
  ASSERT_EQ(SignFile(alice, "same seed", "a1"), 0);
  ASSERT_EQ(SignFile(alice, "same seed", "a1again"), 0);
  ASSERT_EQ(SignFile(bob, "same seed", "b1"), 0);
  // SignFile reads "content" at the time of the call, so the three signatures over the first
  // message have to be made before this line replaces it.
  Put("content", Text("second message"));
  ASSERT_EQ(SignFile(alice, "same seed", "a2"), 0);
  EXPECT_EQ(Get("a1"), Get("a1again"));
  EXPECT_NE(r("a1"), r("a2"));
  EXPECT_NE(r("a1"), r("b1"));

  // Signs with alice's key through the triple, with the same seed literal and its length 9, so the
  // message is the one input that varies.
  auto finalR = [&](const std::string &msg) {
    VK_ALGORITHM_OBJ h = nullptr;
    Bytes sig(2 * cv.Ln + 8);
    unsigned int len = 0;
    EXPECT_EQ(VKL_ECDSAWithSHA1SignInit(&h, &alice.privateKey, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(VKL_ECDSAWithSHA1SignUpdate(&h, Chars(msg), Len(msg)), 0);
    EXPECT_EQ(VKL_ECDSAWithSHA1SignFinal(&h, sig.data(), &len, Len(sig), Chars("same seed"), 9), 0);
    sig.resize(len);
    Bytes rb, sb;
    EXPECT_TRUE(vktest::SplitSignature(sig, &rb, &sb));
    return rb;
  };
  // Pins the triple's behaviour: a change that mixed the content into its secret would have to
  // change this expectation too.
  EXPECT_EQ(finalR("first message"), finalR("second message"));
}

// Envelopes: OpenSSL opens the key and the content; the recipient's key
// opens them here, another key fails the tag check; files beyond their
// limits are refused.
TEST_F(ConvenienceEC, EnvelopesOpen) {
  ectest::Curve cv(NID_X9_62_prime192v1);
  Pair alice, bob;
  ASSERT_EQ(MakePair(cv, &alice, "alice"), 0);
  ASSERT_EQ(MakePair(cv, &bob, "bob"), 0);
  const Bytes content = Text(std::string(1024, 'c'));
  Put("content", content);
  auto seal = [&](const Pair &to) {
    return VKL_SealFileDESWithECESEnvelope(Path("key").c_str(), Path("iv").c_str(),
                                           Path("sealed").c_str(), Path("content").c_str(),
                                           Chars("seal seed"), 9, &to.publicKey);
  };
  // The pairs here have plain scalars, so the password and PBE arguments are null with zero
  // lengths.
  auto open = [&](const Pair &as) {
    return VKL_OpenFileDESWithECESEnvelope(Path("opened").c_str(), Path("key").c_str(),
                                           Path("iv").c_str(), Path("sealed").c_str(),
                                           &as.privateKey, nullptr, 0, nullptr, 0);
  };
  ASSERT_EQ(seal(alice), 0);
  // Kept in memory because the limit checks below overwrite the file with altered copies.
  const Bytes key = Get("key");
  // The point of 2 * 24 + 1 = 49 bytes, the encrypted 8-byte DES key and a 20-byte tag: 77 in all.
  EXPECT_EQ(key.size(), 2 * cv.L + 1 + 8 + 20);
  // 1024 is a multiple of 8, so the padding adds a full block.
  EXPECT_EQ(Get("sealed").size(), 1032u);
  // OpenSSL opens in the same two steps as the library: the envelope gives the DES key, which with
  // the stored IV decrypts the content.
  Bytes desKey = vktest::PeerOpenECES(cv.group, alice.scalar, key, cv.L);
  ASSERT_EQ(desKey.size(), 8u);
  EXPECT_EQ(vktest::PeerCBC(EVP_des_cbc(), false, desKey, Get("iv"), Get("sealed")), content);
  ASSERT_EQ(open(alice), 0);
  EXPECT_EQ(Get("opened"), content);
  EXPECT_EQ(open(bob), VK_ERR_INPUT_FORMAT);

  // The reader's limit is (192 + 7) / 4 + 29 = 78 bytes.
  Bytes longKey = key;
  // The integer division gives 49, so the limit is one byte above the real 77. At 78 bytes the
  // file still passes the reader and fails in decryption; at 79 the reader itself refuses it, with
  // a different status.
  longKey.resize(78, 0);
  Put("key", longKey);
  EXPECT_EQ(open(alice), VK_ERR_INPUT_FORMAT) << "read whole, refused by the decryption";
  longKey.push_back(0);
  Put("key", longKey);
  EXPECT_EQ(open(alice), VK_ERR_DATA);

  VK_ALGORITHM_OBJ h = nullptr;
  unsigned int len = 0;
  unsigned char iv[8], out[128];
  EXPECT_EQ(VKL_SealDESWithECESEnvelopeSetup(&h, out, &len, iv, Chars("s"), 1, nullptr),
            VK_ERR_NULL_DATA);
  EXPECT_EQ(VKL_SealDESWithECESEnvelopeSetup(&h, out, nullptr, iv, Chars("s"), 1, &alice.publicKey),
            VK_ERR_NULL_DATA);
  // A refused setup must leave no object behind, as nothing here would destroy it before the leak
  // check.
  EXPECT_EQ(h, nullptr);
}

}  // namespace
