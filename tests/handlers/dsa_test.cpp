// The raw DSA handler through the public calls, with OpenSSL's DSA as the
// other side.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/sha.h>

#include <algorithm>
#include <vector>

#include "support/dsa_fips_example.h"
#include "support/scripted_random.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// BN_num_bytes counts significant bytes, so leading zeros are dropped: a 160-bit value whose top
// byte is 0 comes out as 19 bytes, and zero comes out empty. Code that needs a fixed width must
// pad for itself.
Bytes FromBN(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}
// The ITEM borrows the vector's buffer, so the vector must outlive it and must not be resized
// while the ITEM is in use.
ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }

// A signing method that answers 8 on its first Sign and then forwards.
int eights = 0;
// The signature matches the Sign slot of AlgaSignVerifyTable, so this can replace it in a copied
// table.
int EightSign(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *in, unsigned int inLen, const unsigned char *random,
              SurrenderContext *s) {
  // The test comes before the decrement: with eights = 1 the first call sees 1, leaves 0 and
  // returns 8; the second sees 0, leaves -1 and forwards.
  if (eights-- > 0) return 8;
  // The forward goes through the global AM_DSA_SIGN, not the table this function was put into;
  // that one would lead straight back here.
  return static_cast<const AlgaSignVerifyTable *>(AM_DSA_SIGN.alga)
      ->Sign(ctx, out, outLen, maxOut, in, inLen, random, s);
}

// Each test gets a fresh OpenSSL group and key pair, loaded into a veska private and public key
// object, plus a seeded random object and a raw DSA algorithm object. OpenSSL and veska thus hold
// the same key, so either can check what the other signs.
class DSAHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before any veska object exists, so the comparison in TearDown covers everything the
    // test creates, including objects a test body makes for itself.
    baseline_ = vktest::LiveBlocks();
    dsa_ = DSA_new();
    // A null seed gives a different group on each run. For a 512-bit p OpenSSL picks a 160-bit q,
    // which is why hashes are 20 bytes and raw signatures 40 throughout.
    ASSERT_EQ(DSA_generate_parameters_ex(dsa_, 512, nullptr, 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(DSA_generate_key(dsa_), 1);
    const BIGNUM *p, *q, *g, *y, *x;
    // The get0 calls lend pointers that dsa_ still owns; they are copied into vectors below and
    // must not be freed.
    DSA_get0_pqg(dsa_, &p, &q, &g);
    DSA_get0_key(dsa_, &y, &x);
    p_ = FromBN(p), q_ = FromBN(q), g_ = FromBN(g), x_ = FromBN(x), y_ = FromBN(y);
    // The first ITEM is the key value, x for the private key and y for the public one, followed by
    // p, q and g in the same order for both.
    DSAKeyInfo priv = {Item(x_), Item(p_), Item(q_), Item(g_)},
               pub = {Item(y_), Item(p_), Item(q_), Item(g_)};
    ASSERT_EQ(VK_CreateKeyObject(&priv_), 0);
    ASSERT_EQ(VK_SetKeyInfo(priv_, KI_DSAPrivate, &priv), 0);
    ASSERT_EQ(VK_CreateKeyObject(&pub_), 0);
    ASSERT_EQ(VK_SetKeyInfo(pub_, KI_DSAPublic, &pub), 0);
    ASSERT_EQ(VK_CreateAlgorithmObject(&random_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(random_, AI_SHA1Random, nullptr), 0);
    const AlgorithmMethod *rc[] = {&AM_SHA_RANDOM, nullptr};
    ASSERT_EQ(VK_RandomInit(random_, rc, nullptr), 0);
    // p was just generated, so its leading bytes make a seed that differs between runs.
    ASSERT_EQ(VK_RandomUpdate(random_, p_.data(), 8, nullptr), 0);
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DSA, nullptr), 0);
  }
  // gtest runs this even when an ASSERT in SetUp failed, so the handles need their null initial
  // values. Everything is released before the block count is compared.
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    VK_DestroyAlgorithmObject(&random_);
    VK_DestroyKeyObject(&priv_);
    VK_DestroyKeyObject(&pub_);
    DSA_free(dsa_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Uses EXPECT because ASSERT returns void and cannot appear in a function with a result. The 40
  // bytes hold r and s at 20 each, and the vector is then cut to the reported length.
  Bytes Sign(const Bytes &hash, const AlgorithmMethod *const *chooser) {
    EXPECT_EQ(VK_SignInit(alg_, priv_, chooser, nullptr), 0);
    EXPECT_EQ(VK_SignUpdate(alg_, hash.data(), static_cast<unsigned int>(hash.size()), nullptr), 0);
    Bytes sig(40);
    unsigned int len = 0;
    EXPECT_EQ(VK_SignFinal(alg_, sig.data(), &len, 40, random_, nullptr), 0);
    sig.resize(len);
    return sig;
  }
  // Init and Update are expected to succeed, while the code of Final goes back to the caller, so a
  // test can ask for success or for a particular refusal. Starting with VerifyInit lets it follow
  // a signing or a failed check on the same alg_.
  int Verify(const Bytes &hash, const Bytes &sig) {
    EXPECT_EQ(VK_VerifyInit(alg_, pub_, chooser_, nullptr), 0);
    EXPECT_EQ(VK_VerifyUpdate(alg_, hash.data(), static_cast<unsigned int>(hash.size()), nullptr),
              0);
    return VK_VerifyFinal(alg_, sig.data(), static_cast<unsigned int>(sig.size()), nullptr,
                          nullptr);
  }
  long baseline_ = 0;
  DSA *dsa_ = nullptr;
  Bytes p_, q_, g_, x_, y_;
  VK_KEY_OBJ priv_ = nullptr, pub_ = nullptr;
  VK_ALGORITHM_OBJ random_ = nullptr, alg_ = nullptr;
  const AlgorithmMethod *chooser_[3] = {&AM_DSA_SIGN, &AM_DSA_VERIFY, nullptr};
};

}  // namespace

TEST_F(DSAHandler, SignsAndVerifiesWithOpenSSL) {
  Bytes hash(20);
  for (int i = 0; i < 20; ++i) hash[i] = static_cast<unsigned char>(i * 7);
  Bytes sig = Sign(hash, chooser_);
  ASSERT_EQ(sig.size(), 40u);
  EXPECT_NE(Sign(hash, chooser_), sig) << "fresh random bytes each time";
  DSA_SIG *s = DSA_SIG_new();
  // DSA_SIG_set0 takes ownership of both numbers, so DSA_SIG_free releases them too. The raw
  // signature is r in bytes 0 to 19 and s in bytes 20 to 39.
  DSA_SIG_set0(s, BN_bin2bn(sig.data(), 20, nullptr), BN_bin2bn(sig.data() + 20, 20, nullptr));
  EXPECT_EQ(DSA_do_verify(hash.data(), 20, s, dsa_), 1);
  DSA_SIG_free(s);
  EXPECT_EQ(Verify(hash, sig), 0);
  Bytes other = hash;
  other[0] ^= 1;
  EXPECT_EQ(Verify(other, sig), VK_ERR_SIGNATURE);
}

TEST_F(DSAHandler, LengthsAreChecked) {
  ASSERT_EQ(VK_SignInit(alg_, priv_, chooser_, nullptr), 0);
  Bytes hash(21, 1);
  EXPECT_EQ(VK_SignUpdate(alg_, hash.data(), 21, nullptr), VK_ERR_INPUT_LEN)
      << "more than the block";
  // The refused Update does not end the operation: these 19 bytes are still accepted after it.
  ASSERT_EQ(VK_SignUpdate(alg_, hash.data(), 19, nullptr), 0);
  unsigned char sig[40];
  unsigned int len = 0;
  EXPECT_EQ(VK_SignFinal(alg_, sig, &len, 40, random_, nullptr), VK_ERR_INPUT_LEN)
      << "a 19-byte hash";
  // The hash is still not 20 bytes long here, so this code also shows that the random object is
  // judged before the input length.
  EXPECT_EQ(VK_SignFinal(alg_, sig, &len, 40, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(VK_SignInit(alg_, pub_, chooser_, nullptr), VK_ERR_WRONG_KEY_INFO)
      << "a public key cannot sign";
  // The failed Init also ends the signing set up by the first one, so not even a single byte is
  // accepted.
  EXPECT_EQ(VK_SignUpdate(alg_, hash.data(), 1, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
}

TEST_F(DSAHandler, ADegenerateSignatureIsSignedAgain) {
  // Table and method are both copied so that the shared AM_DSA_SIGN stays unchanged for other
  // tests.
  AlgaSignVerifyTable table = *static_cast<const AlgaSignVerifyTable *>(AM_DSA_SIGN.alga);
  table.Sign = EightSign;
  AlgorithmMethod method = AM_DSA_SIGN;
  // Without this the copied method would still point at the original table and EightSign would not
  // run.
  method.alga = &table;
  const AlgorithmMethod *chooser[] = {&method, nullptr};
  eights = 1;
  Bytes hash(20, 3);
  Bytes sig = Sign(hash, chooser);
  // -1 means exactly two calls, the refused one and the retry; a single call would leave 0 and a
  // third would leave -2.
  EXPECT_EQ(eights, -1);
  EXPECT_EQ(Verify(hash, sig), 0);
}

// DSA with SHA-1 and the DER signature, against OpenSSL's DSA_sign/DSA_verify.
TEST_F(DSAHandler, DSAWithSHA1InteroperatesInDER) {
  VK_ALGORITHM_OBJ alg = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&alg), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg, AI_DSAWithSHA1, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA, &AM_DSA_SIGN, &AM_DSA_VERIFY, nullptr};
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  Bytes digest(20);
  SHA1(message.data(), message.size(), digest.data());

  ASSERT_EQ(VK_SignInit(alg, priv_, chooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(alg, message.data(), 5, nullptr), 0);
  // The DER form needs at most 48 bytes: 2 for the SEQUENCE header and 2 + 21 for each INTEGER,
  // the 21st octet being a zero that keeps the value positive.
  unsigned char der[64];
  unsigned int len = 0;
  ASSERT_EQ(VK_SignFinal(alg, der, &len, sizeof der, random_, nullptr), 0);
  // OpenSSL takes the digest rather than the message, and ignores the leading type argument.
  EXPECT_EQ(DSA_verify(0, digest.data(), 20, der, static_cast<int>(len), dsa_), 1);

  unsigned char theirs[64];
  unsigned int theirLen = 0;
  ASSERT_EQ(DSA_sign(0, digest.data(), 20, theirs, &theirLen, dsa_), 1);
  // Starts over with VerifyInit on each use, so one refused signature has no effect on the next
  // check.
  auto verify = [&](const unsigned char *sig, unsigned int sigLen) {
    EXPECT_EQ(VK_VerifyInit(alg, pub_, chooser, nullptr), 0);
    EXPECT_EQ(VK_VerifyUpdate(alg, message.data(), 5, nullptr), 0);
    return VK_VerifyFinal(alg, sig, sigLen, nullptr, nullptr);
  };
  EXPECT_EQ(verify(theirs, theirLen), 0);
  EXPECT_EQ(verify(theirs, theirLen - 1), VK_ERR_SIGNATURE) << "truncated DER";
  Bytes flipped(theirs, theirs + theirLen);
  // The last byte is the low end of s, so the DER stays well formed and it is the signature
  // equation that fails.
  flipped[theirLen - 1] ^= 1;
  EXPECT_EQ(verify(flipped.data(), theirLen), VK_ERR_SIGNATURE);
  EXPECT_EQ(VK_SignFinal(alg, der, &len, sizeof der, random_, nullptr), VK_ERR_NOT_SUPPORTED)
      << "the verification method bound by VerifyInit cannot sign";
  // TearDown does not know this local object, and its block count would be off if it were left
  // alive.
  VK_DestroyAlgorithmObject(&alg);
}

// DSA with SHA-1: r and s wait for an output with room, so the retry after a
// 536 gives the signature the first call made; the message is finished, so
// an Update before the retry is out of order.
TEST_F(DSAHandler, DSAWithSHA1RetriesAShortBuffer) {
  VK_ALGORITHM_OBJ alg = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&alg), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg, AI_DSAWithSHA1, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA, &AM_DSA_SIGN, &AM_DSA_VERIFY, nullptr};
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  Bytes digest(20);
  SHA1(message.data(), message.size(), digest.data());
  ASSERT_EQ(VK_SignInit(alg, priv_, chooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(alg, message.data(), 5, nullptr), 0);
  unsigned char der[64];
  unsigned int len = 0;
  // The null length is refused without ending the operation; the calls below go on with the same
  // message.
  EXPECT_EQ(VK_SignFinal(alg, der, nullptr, sizeof der, random_, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_SignFinal(alg, der, &len, 8, random_, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(VK_SignUpdate(alg, message.data(), 5, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  ASSERT_EQ(VK_SignFinal(alg, der, &len, sizeof der, random_, nullptr), 0);
  // The digest covers "hello" once, so this would fail if the refused Update had been hashed in as
  // well.
  EXPECT_EQ(DSA_verify(0, digest.data(), 20, der, static_cast<int>(len), dsa_), 1);
  VK_DestroyAlgorithmObject(&alg);
}

// One (r, s), one encoding: the BER variants OpenSSL's decoder or ours
// would read are refused.
TEST_F(DSAHandler, DSAWithSHA1VerifiesDEROnly) {
  VK_ALGORITHM_OBJ alg = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&alg), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg, AI_DSAWithSHA1, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_SHA, &AM_DSA_SIGN, &AM_DSA_VERIFY, nullptr};
  const Bytes message = {'a', 'b', 'c'};
  Bytes digest(20);
  SHA1(message.data(), message.size(), digest.data());
  DSA_SIG *sig = DSA_do_sign(digest.data(), 20, dsa_);
  ASSERT_NE(sig, nullptr);
  const BIGNUM *br, *bs;
  DSA_SIG_get0(sig, &br, &bs);
  // br and bs belong to sig, so their bytes are copied before it is freed.
  Bytes r = FromBN(br), s = FromBN(bs);
  DSA_SIG_free(sig);
  auto integer = [](const Bytes &v, unsigned int zeros) {  // INTEGER with extra leading zero octets
    // A first octet of 0x80 or more would read as a negative INTEGER, so it gets one zero octet:
    // 20 bytes starting 0x9A become 02 15 00 9A and so on, while 20 bytes starting 0x7F become 02
    // 14 7F. v must not be empty, and the length must stay below 128 to fit its single octet.
    const unsigned int pad = zeros + (v[0] & 0x80 ? 1 : 0);
    Bytes out(2 + pad + v.size(), 0x00);
    out[0] = 0x02;
    out[1] = static_cast<unsigned char>(pad + v.size());
    std::copy(v.begin(), v.end(), out.begin() + 2 + pad);
    return out;
  };
  // The caller supplies tag and length octets, so one body can be wrapped in different length
  // forms, consistent or not.
  auto sequence = [](const Bytes &body, const Bytes &header) {
    Bytes out = header;
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Bytes body = integer(r, 0), body2 = integer(s, 0);
  body.insert(body.end(), body2.begin(), body2.end());
  // Two INTEGERs of at most 23 octets give at most 46, so n and n + 1 both fit the short length
  // form.
  const unsigned char n = static_cast<unsigned char>(body.size());
  // The extra zero leaves the value of r as it was; just the encoding stops being minimal.
  Bytes paddedR = integer(r, 1), paddedBody = paddedR;
  paddedBody.insert(paddedBody.end(), body2.begin(), body2.end());
  // The length octet 0x80 means that the end is marked by two zero octets, appended next.
  Bytes indefinite = sequence(body, {0x30, 0x80});
  indefinite.insert(indefinite.end(), {0x00, 0x00});
  // The header still says n, so the added octet lies outside the SEQUENCE.
  Bytes trailing = sequence(body, {0x30, n});
  trailing.push_back(0x00);
  // Octets of 0x01 need no sign padding, so this is proper DER whose one fault is an s wider than
  // the 20 bytes of q.
  Bytes longS(21, 0x01), longBody = integer(r, 0), longInt = integer(longS, 0);
  longBody.insert(longBody.end(), longInt.begin(), longInt.end());
  // 41 octets is more than r and s take together in raw form. The body is still at most 23 + 43 =
  // 66 octets, so the short length form remains correct.
  Bytes hugeS(41, 0x01), hugeBody = integer(r, 0), hugeInt = integer(hugeS, 0);
  hugeBody.insert(hugeBody.end(), hugeInt.begin(), hugeInt.end());
  struct Case {
    const char *what;
    Bytes der;
    int status;
  };
  // The first case is the control: it shows that this r and s verify, so the later refusals come
  // from the encoding or, in the last two, from the size of s.
  const Case cases[] = {
      {"DER", sequence(body, {0x30, n}), 0},
      {"long-form length", sequence(body, {0x30, 0x81, n}), VK_ERR_SIGNATURE},
      {"four-octet length", sequence(body, {0x30, 0x84, 0, 0, 0, n}), VK_ERR_SIGNATURE},
      {"indefinite length", indefinite, VK_ERR_SIGNATURE},
      {"leading zero octet in r", sequence(paddedBody, {0x30, static_cast<unsigned char>(n + 1)}),
       VK_ERR_SIGNATURE},
      {"a byte after the SEQUENCE", trailing, VK_ERR_SIGNATURE},
      {"s of 21 octets", sequence(longBody, {0x30, static_cast<unsigned char>(longBody.size())}),
       VK_ERR_SIGNATURE},
      {"s of 41 octets", sequence(hugeBody, {0x30, static_cast<unsigned char>(hugeBody.size())}),
       VK_ERR_SIGNATURE},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(VK_VerifyInit(alg, pub_, chooser, nullptr), 0);
    ASSERT_EQ(VK_VerifyUpdate(alg, message.data(), 3, nullptr), 0);
    EXPECT_EQ(VK_VerifyFinal(alg, c.der.data(), static_cast<unsigned int>(c.der.size()), nullptr,
                             nullptr),
              c.status)
        << c.what;
  }
  VK_DestroyAlgorithmObject(&alg);
}

// s = 0 is drawn again: with the hash -x r mod q every k that gives r signs
// to s = 0. Fixed random bytes give the same k every time, so the handler
// reaches its bound; a second byte value signs.
TEST_F(DSAHandler, AZeroSIsDrawnAgainUpToTheBound) {
  Bytes hash(20, 0x42);
  Bytes first;
  {
    vktest::ScriptedRandom fixed({0x11});
    ASSERT_EQ(VK_SignInit(alg_, priv_, chooser_, nullptr), 0);
    ASSERT_EQ(VK_SignUpdate(alg_, hash.data(), 20, nullptr), 0);
    unsigned char sig[40];
    unsigned int len = 0;
    // r depends on k and the group but not on the hash, so signing an arbitrary hash reveals the r
    // that the same random bytes will give again.
    ASSERT_EQ(VK_SignFinal(alg_, sig, &len, 40, fixed.obj(), nullptr), 0);
    first.assign(sig, sig + 20);  // r of the k made from twenty 0x11 bytes
  }
  BN_CTX *bn = BN_CTX_new();
  BIGNUM *r = BN_bin2bn(first.data(), 20, nullptr),
         *x = BN_bin2bn(x_.data(), (int)x_.size(), nullptr);
  BIGNUM *q = BN_bin2bn(q_.data(), (int)q_.size(), nullptr), *h = BN_new();
  // s is k^-1 (h + x r) mod q, so h must cancel x r. In small numbers, with q = 11, x = 3 and r =
  // 4: x r mod q is 1, h is 10, and 10 + 12 = 22 is 0 mod 11.
  BN_mod_mul(h, x, r, q, bn);
  BN_sub(h, q, h);  // -x r mod q (x r is not 0 mod q)
  Bytes zeroing(20, 0);
  // Padded to the full 20 bytes, since a shorter h would be refused for its length before any
  // signing.
  BN_bn2binpad(h, zeroing.data(), 20);
  BN_free(r), BN_free(x), BN_free(q), BN_free(h), BN_CTX_free(bn);

  unsigned char sig[40];
  unsigned int len = 0;
  {
    vktest::ScriptedRandom fixed({0x11});
    // There is no new SignInit: after a successful Final the object keeps its key and takes the
    // next hash.
    ASSERT_EQ(VK_SignUpdate(alg_, zeroing.data(), 20, nullptr), 0);
    EXPECT_EQ(VK_SignFinal(alg_, sig, &len, 40, fixed.obj(), nullptr), VK_ERR_DATA);
    // One draw per attempt, so this pins the bound at 1000 attempts.
    EXPECT_EQ(fixed.calls(), 1000u);
  }
  {
    // The first draw repeats the k that gives s = 0, and the second gives another k, hence two
    // calls. No Update precedes this Final.
    vktest::ScriptedRandom thenOther({0x11, 0x22});
    ASSERT_EQ(VK_SignFinal(alg_, sig, &len, 40, thenOther.obj(), nullptr), 0)
        << "the hash was kept";
    EXPECT_EQ(thenOther.calls(), 2u);
  }
  EXPECT_EQ(Verify(zeroing, Bytes(sig, sig + 40)), 0);
}

// Keys and parameters that cannot form a group are refused when set.
TEST_F(DSAHandler, DegenerateKeysAndParametersAreRefusedWhenSet) {
  Bytes one = {0x01};
  DSAKeyInfo gOne = {Item(one), Item(p_), Item(q_),
                     Item(one)};  // g = 1, y = 1: (1, s) would verify anything
  // With y = 1 the factor that ties a signature to the private key drops out of the check,
  // whatever g is.
  DSAKeyInfo yOne = {Item(one), Item(p_), Item(q_), Item(g_)};
  Bytes q2 = q_;
  // Flipping bit 1 rather than bit 0 keeps q2 odd and of the same length, so neither of those can
  // be the reason for the refusal.
  q2.back() ^= 2;  // no longer divides p - 1
  DSAKeyInfo otherQ = {Item(x_), Item(p_), Item(q2), Item(g_)};
  VK_KEY_OBJ k = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&k), 0);
  EXPECT_EQ(VK_SetKeyInfo(k, KI_DSAPublic, &gOne), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(VK_SetKeyInfo(k, KI_DSAPublic, &yOne), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(VK_SetKeyInfo(k, KI_DSAPrivate, &otherQ), VK_ERR_KEY_INFO_FORMAT);
  VK_DestroyKeyObject(&k);
  VK_ALGORITHM_OBJ a = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&a), 0);
  DSAParams params = {Item(p_), Item(q2), Item(g_)};
  // The same bad q gives a different code here than in a key object, where it is
  // VK_ERR_KEY_INFO_FORMAT.
  EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_DSAKeyGen, &params), VK_ERR_INPUT_FORMAT);
  params = {Item(p_), Item(q_), Item(one)};
  EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_DSAKeyGen, &params), VK_ERR_INPUT_FORMAT);
  params = {Item(p_), Item(q_), Item(g_)};
  // The control: the same object takes the true group after two refusals.
  EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_DSAKeyGen, &params), 0);
  VK_DestroyAlgorithmObject(&a);
}

// FIPS 186-2, Appendix 5: OpenSSL makes the group from the SEED, veska's key
// generation makes x and y from XKEY, and the published (r, s) of "abc"
// verifies under the raw handler and in DER under DSA with SHA-1.
TEST(DSAKnownAnswer, FIPS186Appendix5) {
  namespace fips = vktest::fips186;
  auto bytes = [](const unsigned char *b, size_t n) { return Bytes(b, b + n); };
  DSA *dsa = DSA_new();
  int counter = 0;
  // With the seed given, generation is deterministic, so the counter and p, q and g can be
  // compared with published values.
  ASSERT_EQ(DSA_generate_parameters_ex(dsa, 512, fips::kSeed, 20, &counter, nullptr, nullptr), 1);
  EXPECT_EQ(counter, fips::kCounter);
  const BIGNUM *bp, *bq, *bg;
  DSA_get0_pqg(dsa, &bp, &bq, &bg);
  EXPECT_EQ(FromBN(bp), bytes(fips::kP, 64));
  EXPECT_EQ(FromBN(bq), bytes(fips::kQ, 20));
  EXPECT_EQ(FromBN(bg), bytes(fips::kG, 64));
  DSA_free(dsa);

  // Item needs a modifiable vector that stays alive, so the constants are copied into named ones.
  Bytes p = bytes(fips::kP, 64), q = bytes(fips::kQ, 20), g = bytes(fips::kG, 64);
  DSAParams params = {Item(p), Item(q), Item(g)};
  VK_ALGORITHM_OBJ gen = nullptr;
  VK_KEY_OBJ pub = nullptr, priv = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&gen), 0);
  ASSERT_EQ(VK_CreateKeyObject(&pub), 0);
  ASSERT_EQ(VK_CreateKeyObject(&priv), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(gen, AI_DSAKeyGen, &params), 0);
  const AlgorithmMethod *genChooser[] = {&AM_DSA_KEY_GEN, nullptr};
  ASSERT_EQ(VK_GenerateInit(gen, genChooser, nullptr), 0);
  {
    // XKEY is the whole random input, which makes the generated x and y predictable.
    vktest::ScriptedRandom xkey(bytes(fips::kXKey, 20), vktest::ScriptedRandom::kStream);
    ASSERT_EQ(VK_GenerateKeypair(gen, pub, priv, xkey.obj(), nullptr), 0);
  }
  void *out = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&out, priv, KI_DSAPrivate), 0);
  const ITEM &x = static_cast<DSAKeyInfo *>(out)->value;
  EXPECT_EQ(Bytes(x.data, x.data + x.len), bytes(fips::kX, 20));
  ASSERT_EQ(VK_GetKeyInfo(&out, pub, KI_DSAPublic), 0);
  const ITEM &y = static_cast<DSAKeyInfo *>(out)->value;
  EXPECT_EQ(Bytes(y.data, y.data + y.len), bytes(fips::kY, 64));

  const unsigned char abc[] = {'a', 'b', 'c'};
  Bytes hash(20);
  SHA1(abc, 3, hash.data());
  VK_ALGORITHM_OBJ raw = nullptr, der = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&raw), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(raw, AI_DSA, nullptr), 0);
  // No signing method is listed because both objects just verify; the raw one is given a finished
  // digest, the other hashes the message itself.
  const AlgorithmMethod *chooser[] = {&AM_SHA, &AM_DSA_VERIFY, nullptr};
  ASSERT_EQ(VK_VerifyInit(raw, pub, chooser, nullptr), 0);
  ASSERT_EQ(VK_VerifyUpdate(raw, hash.data(), 20, nullptr), 0);
  EXPECT_EQ(VK_VerifyFinal(raw, fips::kSignature, 40, nullptr, nullptr), 0);
  // 0x2D is 45 = (2 + 21) + (2 + 20): r has its top bit set and needs the zero octet, making its
  // length 0x15, while s fits in 0x14.
  Bytes encoded = {0x30, 0x2D, 0x02, 0x15, 0x00};
  encoded.insert(encoded.end(), fips::kSignature, fips::kSignature + 20);
  encoded.insert(encoded.end(), {0x02, 0x14});
  encoded.insert(encoded.end(), fips::kSignature + 20, fips::kSignature + 40);
  ASSERT_EQ(VK_CreateAlgorithmObject(&der), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(der, AI_DSAWithSHA1, nullptr), 0);
  ASSERT_EQ(VK_VerifyInit(der, pub, chooser, nullptr), 0);
  ASSERT_EQ(VK_VerifyUpdate(der, abc, 3, nullptr), 0);
  EXPECT_EQ(VK_VerifyFinal(der, encoded.data(), static_cast<unsigned int>(encoded.size()), nullptr,
                           nullptr),
            0);
  ASSERT_EQ(VK_VerifyInit(der, pub, chooser, nullptr), 0);
  // Feeding just "ab" changes the digest, so the same valid encoding must now fail.
  ASSERT_EQ(VK_VerifyUpdate(der, abc, 2, nullptr), 0);
  EXPECT_EQ(VK_VerifyFinal(der, encoded.data(), static_cast<unsigned int>(encoded.size()), nullptr,
                           nullptr),
            VK_ERR_SIGNATURE);
  VK_DestroyAlgorithmObject(&raw);
  VK_DestroyAlgorithmObject(&der);
  VK_DestroyAlgorithmObject(&gen);
  VK_DestroyKeyObject(&pub);
  VK_DestroyKeyObject(&priv);
}
