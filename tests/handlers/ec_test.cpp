// EC key generation, EC-DSA (raw and with SHA-1 in DER), EC Diffie-Hellman
// and acceleration tables through the public calls alone, with OpenSSL
// verifying what is made here.
#include <gtest/gtest.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "support/ec_oracle.h"
#include "support/t_counting.h"
#include "support/vk_objects.h"
#include "veska.h"

namespace {

using ectest::Bytes;
using ectest::Curve;

// Objects find their methods in this list at their Init calls, and the nullptr entry ends it.
// Prime-field and binary-field methods stand side by side, so one list serves whichever curve a
// test loops over.
const AlgorithmMethod *const kChooser[] = {&AM_SHA,
                                           &AM_SHA_RANDOM,
                                           &AM_ECFP_KEY_GEN,
                                           &AM_ECF2POLY_KEY_GEN,
                                           &AM_ECFP_DSA_SIGN,
                                           &AM_ECF2POLY_DSA_SIGN,
                                           &AM_ECFP_DSA_VERIFY,
                                           &AM_ECF2POLY_DSA_VERIFY,
                                           &AM_ECFP_DH_KEY_AGREE,
                                           &AM_ECF2POLY_DH_KEY_AGREE,
                                           &AM_ECFP_BLD_ACCEL_TABLE,
                                           &AM_ECF2POLY_BLD_ACCEL_TABLE,
                                           &AM_ECFP_BLD_PUB_KEY_ACC_TAB,
                                           &AM_ECF2POLY_BLD_PUB_KEY_ACC_TAB,
                                           nullptr};

// A random generator whose bytes are all zero: every scalar reduces to 0.
int ZeroQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = 1;
  return 0;
}
// Init and Update accept whatever they are given and keep nothing, because the output below
// depends on no seed.
int ZeroInit(void *, const void *, const AlgorithmMethod *, VK_ExtendedError *,
             SurrenderContext *) {
  return 0;
}
int ZeroUpdate(void *, const unsigned char *, unsigned int, SurrenderContext *) { return 0; }
// Counts calls of ZeroBytes, not octets. It is shared by the whole program run, so a test sets it
// to 0 right before the call it measures.
long zeroDraws = 0;
int ZeroBytes(void *, unsigned char *out, unsigned int len, SurrenderContext *) {
  ++zeroDraws;
  for (unsigned int i = 0; i < len; ++i) out[i] = 0;
  return 0;
}
// Reached through zeroMethod in DegenerateDrawsAreBounded, the one test that needs a failing
// source of scalars.
const AlgaRandomTable kZeroTable = {ZeroQuery, ZeroInit, ZeroUpdate, ZeroBytes, nullptr};

using vktest::Objects;

// Gives each test a SHA-1 random object with a fixed seed and checks that the test leaves no block
// behind. Objects and keys are made through objects_, which owns them, so the tests release none
// themselves.
class ECHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the first object exists, so that random_ also has to be gone when TearDown
    // compares.
    baseline_ = vktest::LiveBlocks();
    random_ = objects_.Alg(AI_SHA1Random, nullptr);
    ASSERT_EQ(VK_RandomInit(random_, kChooser, nullptr), 0);
    const unsigned char seed[] = "ec handler tests";
    ASSERT_EQ(VK_RandomUpdate(random_, seed, sizeof seed, nullptr), 0);
  }
  void TearDown() override {
    // The members would normally be destroyed only after TearDown, too late for the count. The
    // destructor is therefore run by hand, and a new empty Objects is built in its place so that
    // the fixture's own destruction later finds a live object. random_ must not be used after
    // this.
    objects_.~Objects();
    new (&objects_) Objects();
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // A key pair on the curve through AI_ECKeyGen.
  void KeyPair(Curve &cv, VK_KEY_OBJ *pub, VK_KEY_OBJ *priv, const Bytes *table = nullptr) {
    InfoTypeAndInfo named = {AI_ECParameters, &cv.info.key.params};
    VK_ALGORITHM_OBJ gen = objects_.Alg(AI_ECKeyGen, &named);
    // The table has to be in the object before Init. The cast is there because ITEM holds a
    // pointer to non-const octets.
    if (table != nullptr) {
      ITEM t = {const_cast<unsigned char *>(table->data()), (unsigned int)table->size()};
      ASSERT_EQ(VK_SetAlgorithmInfo(gen, AI_ECAcceleratorTable, &t), 0);
    }
    ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
    *pub = objects_.Key();
    *priv = objects_.Key();
    ASSERT_EQ(VK_GenerateKeypair(gen, *pub, *priv, random_, nullptr), 0);
  }
  // Runs the three build steps in order: Init, the room needed, then Final. The vector is first
  // given the room asked for and then cut to the length Final reports. EXPECT is used because
  // ASSERT cannot stand in a function that returns a value.
  Bytes BuildTable(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
    VK_ALGORITHM_OBJ b = objects_.Alg(type, info);
    EXPECT_EQ(VK_BuildTableInit(b, kChooser, nullptr), 0);
    unsigned int size = 0, len = 0;
    EXPECT_EQ(VK_BuildTableGetBufSize(b, &size, nullptr), 0);
    Bytes t(size);
    EXPECT_EQ(VK_BuildTableFinal(b, t.data(), &len, size, nullptr), 0);
    t.resize(len);
    return t;
  }
  long baseline_ = 0;
  Objects objects_;
  VK_ALGORITHM_OBJ random_ = nullptr;
};

ECKeyRecord *KeyRecord(VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR type) {
  void *info = nullptr;
  EXPECT_EQ(VK_GetKeyInfo(&info, key, type), 0);
  return static_cast<ECKeyRecord *>(info);
}

// Key pairs, SHA-1 EC-DSA signatures in DER (checked by OpenSSL), raw
// signatures over 16- to 32-octet digests, and verification with and
// without tables, on both field kinds.
TEST_F(ECHandlers, SignaturesVerifyInOpenSSL) {
  // One prime-field curve and two binary ones. The order of sect233k1 has 232 bits, one octet less
  // than its field elements need, so mixing up the two lengths would show.
  for (int nid : {NID_X9_62_prime256v1, NID_sect163r2, NID_sect233k1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    VK_KEY_OBJ pub, priv;
    KeyPair(cv, &pub, &priv);
    ECKeyRecord *pubRecord = KeyRecord(pub, KI_ECPublic);
    // OpenSSL's key from the public point.
    EC_KEY *key = EC_KEY_new();
    EC_KEY_set_group(key, cv.group);
    EC_POINT *q = EC_POINT_new(cv.group);
    // OpenSSL refuses octets that do not decode to a point on the curve, so this step already
    // checks the generated public key.
    ASSERT_EQ(EC_POINT_oct2point(cv.group, q, pubRecord->component.data, pubRecord->component.len,
                                 cv.ctx),
              1);
    // The key keeps its own copy of the point, as it does of the group, so q can be freed at once.
    EC_KEY_set_public_key(key, q);
    EC_POINT_free(q);

    InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
    VK_ALGORITHM_OBJ signer = objects_.Alg(AI_EC_DSAWithDigest, &sha1);
    VK_ALGORITHM_OBJ verifier = objects_.Alg(AI_EC_DSAWithDigest, &sha1);
    const std::string message = "a message signed with a curve";
    auto *m = reinterpret_cast<const unsigned char *>(message.data());
    Bytes sig(2 * cv.Ln + 16);
    unsigned int len = 0;
    ASSERT_EQ(VK_SignInit(signer, priv, kChooser, nullptr), 0);
    ASSERT_EQ(VK_SignUpdate(signer, m, (unsigned)message.size(), nullptr), 0);
    // Neither this refusal nor the next one uses up the hashed message: the third call still signs
    // it, and OpenSSL verifies the result against the digest of the whole message.
    EXPECT_EQ(VK_SignFinal(signer, sig.data(), nullptr, (unsigned)sig.size(), random_, nullptr),
              VK_ERR_NULL_DATA);
    // The room asked for is the longest DER form under the order's bits:
    // 2 floor(b / 8) + 8, never more.
    const unsigned int longest = 2 * (BN_num_bits(EC_GROUP_get0_order(cv.group)) / 8) + 8;
    EXPECT_EQ(VK_SignFinal(signer, sig.data(), &len, longest - 1, random_, nullptr),
              VK_ERR_OUTPUT_LEN);
    ASSERT_EQ(VK_SignFinal(signer, sig.data(), &len, longest, random_, nullptr), 0);
    sig.resize(len);
    unsigned char digest[20];
    SHA1(m, message.size(), digest);
    EXPECT_EQ(ECDSA_verify(0, digest, 20, sig.data(), (int)sig.size(), key), 1);

    ASSERT_EQ(VK_VerifyInit(verifier, pub, kChooser, nullptr), 0);
    ASSERT_EQ(VK_VerifyUpdate(verifier, m, (unsigned)message.size(), nullptr), 0);
    EXPECT_EQ(VK_VerifyFinal(verifier, sig.data(), (unsigned)sig.size(), nullptr, nullptr), 0);

    // Raw signatures: OpenSSL checks a 16-octet digest and, within the
    // order, the longest one.
    VK_ALGORITHM_OBJ raw = objects_.Alg(AI_EC_DSA, nullptr);
    // Dividing by 8 rounds down, so the longer digest never has more bits than the order and
    // OpenSSL has nothing to cut off. An order of 163 bits gives 20 octets, one of 256 bits gives
    // 32.
    for (unsigned int dlen : {16u, std::min(32u, (unsigned)cv.orderBits / 8)}) {
      Bytes d(dlen, 0x3c), rs(2 * cv.Ln);
      ASSERT_EQ(VK_SignInit(raw, priv, kChooser, nullptr), 0);
      ASSERT_EQ(VK_SignUpdate(raw, d.data(), dlen, nullptr), 0);
      ASSERT_EQ(VK_SignFinal(raw, rs.data(), &len, (unsigned)rs.size(), random_, nullptr), 0);
      ECDSA_SIG *s = ECDSA_SIG_new();
      // A raw signature is r and then s, each in exactly Ln octets with leading zeros kept, so the
      // halves split at Ln. ECDSA_SIG_set0 takes over both numbers, and freeing s frees them too.
      ECDSA_SIG_set0(s, BN_bin2bn(rs.data(), (int)cv.Ln, nullptr),
                     BN_bin2bn(rs.data() + cv.Ln, (int)cv.Ln, nullptr));
      EXPECT_EQ(ECDSA_do_verify(d.data(), (int)dlen, s, key), 1) << dlen;
      ECDSA_SIG_free(s);
    }
    EC_KEY_free(key);
  }
}

// Digest lengths, DER-only verification, and a verifier that keeps working
// after a failure.
TEST_F(ECHandlers, LengthsAndEncodings) {
  Curve cv(NID_X9_62_prime192v1);
  VK_KEY_OBJ pub, priv;
  KeyPair(cv, &pub, &priv);
  VK_ALGORITHM_OBJ raw = objects_.Alg(AI_EC_DSA, nullptr);
  Bytes d(33, 1), rs(2 * cv.Ln);
  unsigned int len = 0;
  ASSERT_EQ(VK_SignInit(raw, priv, kChooser, nullptr), 0);
  // One octet above the limit of 32. The refused input is not kept, or the 15 octets that follow
  // would not be accepted.
  EXPECT_EQ(VK_SignUpdate(raw, d.data(), 33, nullptr), VK_ERR_INPUT_LEN);
  ASSERT_EQ(VK_SignUpdate(raw, d.data(), 15, nullptr), 0);
  EXPECT_EQ(VK_SignFinal(raw, rs.data(), &len, (unsigned)rs.size(), random_, nullptr),
            VK_ERR_INPUT_LEN);
  // The 15 octets survived the failed Final, so one more reaches the minimum of 16. They survive
  // the short output buffer below as well.
  ASSERT_EQ(VK_SignUpdate(raw, d.data(), 1, nullptr), 0);
  EXPECT_EQ(VK_SignFinal(raw, rs.data(), &len, (unsigned)rs.size() - 1, random_, nullptr),
            VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_SignFinal(raw, rs.data(), &len, (unsigned)rs.size(), random_, nullptr), 0);
  // The raw form has a fixed length, here 2 * 24 = 48, whatever the values of r and s; the DER
  // form varies.
  EXPECT_EQ(len, 2 * cv.Ln);

  InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
  VK_ALGORITHM_OBJ signer = objects_.Alg(AI_EC_DSAWithDigest, &sha1);
  Bytes sig(2 * cv.Ln + 16);
  ASSERT_EQ(VK_SignInit(signer, priv, kChooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(signer, d.data(), 10, nullptr), 0);
  ASSERT_EQ(VK_SignFinal(signer, sig.data(), &len, (unsigned)sig.size(), random_, nullptr), 0);
  sig.resize(len);
  // Makes a new verifier for each call, so no result depends on an earlier failure, and returns
  // the status of Final for the caller to judge.
  auto verify = [&](const Bytes &s) {
    VK_ALGORITHM_OBJ v = objects_.Alg(AI_EC_DSAWithDigest, &sha1);
    EXPECT_EQ(VK_VerifyInit(v, pub, kChooser, nullptr), 0);
    EXPECT_EQ(VK_VerifyUpdate(v, d.data(), 10, nullptr), 0);
    return VK_VerifyFinal(v, s.data(), (unsigned)s.size(), nullptr, nullptr);
  };
  EXPECT_EQ(verify(sig), 0);
  // The same (r, s) in BER forms that are not DER: a long-form length, and
  // r with a superfluous leading zero octet.
  Bytes longForm(sig.size() + 1);
  // 0x81 says that one length octet follows. The copy starts at the old length octet, so 30 34 ...
  // becomes 30 81 34 ... with the contents unchanged.
  longForm[0] = 0x30, longForm[1] = 0x81;
  std::copy(sig.begin() + 1, sig.end(), longForm.begin() + 2);
  EXPECT_EQ(verify(longForm), VK_ERR_SIGNATURE);
  Bytes padded(sig.size() + 1);
  // The extra zero goes in front of r, so both the outer length and r's own length grow by one.
  // With r and s of 24 octets each, 30 34 02 18 becomes 30 35 02 19 00, and the rest follows from
  // r's first octet.
  padded[0] = 0x30, padded[1] = (unsigned char)(sig[1] + 1), padded[2] = 0x02,
  padded[3] = (unsigned char)(sig[3] + 1);
  padded[4] = 0x00;
  std::copy(sig.begin() + 4, sig.end(), padded.begin() + 5);
  EXPECT_EQ(verify(padded), VK_ERR_SIGNATURE);
  Bytes truncated(sig.begin(), sig.end() - 1);
  EXPECT_EQ(verify(truncated), VK_ERR_SIGNATURE);
  Bytes flipped = sig;
  // The last octet belongs to s, so the encoding stays well formed and it is the signature
  // equation that fails. The status is the same as for a bad encoding.
  flipped.back() ^= 1;
  EXPECT_EQ(verify(flipped), VK_ERR_SIGNATURE);
}

// Both parties of EC Diffie-Hellman reach one secret of L octets; with a
// base-point table set on one of them the secret is the same.
TEST_F(ECHandlers, DiffieHellmanAgrees) {
  for (int nid : {NID_secp224r1, NID_sect283k1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    InfoTypeAndInfo named = {AI_ECParameters, &cv.info.key.params};
    Bytes table = BuildTable(AI_ECBuildAcceleratorTable, &named);
    VK_ALGORITHM_OBJ a = objects_.Alg(AI_EC_DHKeyAgree, &named);
    VK_ALGORITHM_OBJ b = objects_.Alg(AI_EC_DHKeyAgree, &named);
    ITEM t = {table.data(), (unsigned int)table.size()};
    // Only b gets the table, so equal secrets at the end also show that the two ways of
    // multiplying the base point agree.
    ASSERT_EQ(VK_SetAlgorithmInfo(b, AI_ECAcceleratorTable, &t), 0);
    ASSERT_EQ(VK_KeyAgreeInit(a, nullptr, kChooser, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreeInit(b, nullptr, kChooser, nullptr), 0);
    Bytes pa(2 * cv.L + 1), pb(2 * cv.L + 1), sa(cv.L), sb(cv.L);
    unsigned int la = 0, lb = 0;
    // An uncompressed point is one form octet and two coordinates, 2 L + 1 octets: 57 on the
    // 224-bit curve, where 56 are offered here. The object stays usable, and the next call
    // succeeds.
    EXPECT_EQ(VK_KeyAgreePhase1(a, pa.data(), &la, 2 * cv.L, random_, nullptr), VK_ERR_OUTPUT_LEN);
    ASSERT_EQ(VK_KeyAgreePhase1(a, pa.data(), &la, (unsigned)pa.size(), random_, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreePhase1(b, pb.data(), &lb, (unsigned)pb.size(), random_, nullptr), 0);
    // Each side takes the other's public value, so both first phases must be done before either
    // second phase.
    ASSERT_EQ(VK_KeyAgreePhase2(a, sa.data(), &la, (unsigned)sa.size(), pb.data(),
                                (unsigned)pb.size(), nullptr),
              0);
    ASSERT_EQ(VK_KeyAgreePhase2(b, sb.data(), &lb, (unsigned)sb.size(), pa.data(),
                                (unsigned)pa.size(), nullptr),
              0);
    // la still held 2 L + 1 from phase 1, so this also shows that phase 2 wrote its own length.
    EXPECT_EQ(la, cv.L);
    EXPECT_EQ(sa, sb);
  }
}

// Tables built through the public calls serve key generation, signing and
// verification; a table for another key, or a damaged one, is refused at
// Init.
TEST_F(ECHandlers, TablesServeAndAreChecked) {
  Curve cv(NID_sect233r1);
  InfoTypeAndInfo named = {AI_ECParameters, &cv.info.key.params};
  Bytes base = BuildTable(AI_ECBuildAcceleratorTable, &named);
  VK_KEY_OBJ pub, priv, pub2, priv2;
  // The first pair is made with the base-point table and the second without, which covers both
  // ways through key generation.
  KeyPair(cv, &pub, &priv, &base);
  KeyPair(cv, &pub2, &priv2);
  ECKeyRecord *record = KeyRecord(pub, KI_ECPublic);
  InfoTypeAndInfo namedKey = {AI_ECPubKey, record};
  Bytes full = BuildTable(AI_ECBuildPubKeyAccelTable, &namedKey);

  // Returns a new EC-DSA object carrying the table. The second set must fail: an object takes one
  // table and does not replace it.
  auto withTable = [&](const Bytes &t) {
    VK_ALGORITHM_OBJ a = objects_.Alg(AI_EC_DSA, nullptr);
    ITEM item = {const_cast<unsigned char *>(t.data()), (unsigned int)t.size()};
    EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_ECAcceleratorTable, &item), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_ECAcceleratorTable, &item), VK_ERR_ALG_INFO_SET);
    return a;
  };
  Bytes d(20, 0x77), rs(2 * cv.Ln);
  unsigned int len = 0;
  // Signing multiplies the base point alone, so the base table is enough. Verification also
  // multiplies the public key, hence the full table for v.
  VK_ALGORITHM_OBJ s = withTable(base);
  ASSERT_EQ(VK_SignInit(s, priv, kChooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(s, d.data(), 20, nullptr), 0);
  ASSERT_EQ(VK_SignFinal(s, rs.data(), &len, (unsigned)rs.size(), random_, nullptr), 0);
  VK_ALGORITHM_OBJ v = withTable(full);
  ASSERT_EQ(VK_VerifyInit(v, pub, kChooser, nullptr), 0);
  ASSERT_EQ(VK_VerifyUpdate(v, d.data(), 20, nullptr), 0);
  EXPECT_EQ(VK_VerifyFinal(v, rs.data(), (unsigned)rs.size(), nullptr, nullptr), 0);
  // The public sub-table belongs to pub, not pub2.
  VK_ALGORITHM_OBJ other = withTable(full);
  // Both keys lie on the same curve, so the base part of the table fits pub2 as well and only the
  // public part can cause the refusal.
  EXPECT_NE(VK_VerifyInit(other, pub2, kChooser, nullptr), 0);
  Bytes damaged = base;
  damaged[1] = 4;  // the public radix where the base radix belongs
  VK_ALGORITHM_OBJ bad = withTable(damaged);
  EXPECT_NE(VK_SignInit(bad, priv, kChooser, nullptr), 0);
}

// Degenerate draws are retried a bounded number of times: a generator of
// zeros ends key generation and signing with 520 after 64 draws.
TEST_F(ECHandlers, DegenerateDrawsAreBounded) {
  Curve cv(NID_X9_62_prime192v1);
  VK_KEY_OBJ pub, priv;
  // This pair comes from the working generator, so that the signing below has a proper private key
  // and fails through its own draws only.
  KeyPair(cv, &pub, &priv);
  // The method carries the SHA random type, so an AI_SHA1Random object binds to it. It is the only
  // entry in its list, which leaves Init no other choice.
  const AlgorithmMethod zeroMethod = {&AIT_SHARandom, 0, nullptr, &kZeroTable};
  const AlgorithmMethod *zeroChooser[] = {&zeroMethod, nullptr};
  VK_ALGORITHM_OBJ zeros = objects_.Alg(AI_SHA1Random, nullptr);
  ASSERT_EQ(VK_RandomInit(zeros, zeroChooser, nullptr), 0);

  InfoTypeAndInfo named = {AI_ECParameters, &cv.info.key.params};
  VK_ALGORITHM_OBJ gen = objects_.Alg(AI_ECKeyGen, &named);
  ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  VK_KEY_OBJ p2 = objects_.Key(), k2 = objects_.Key();
  zeroDraws = 0;
  EXPECT_EQ(VK_GenerateKeypair(gen, p2, k2, zeros, nullptr), VK_ERR_DATA);
  // Each attempt makes one call for random bytes, so the count equals the number of attempts.
  // Drawing twice per attempt would change it even with the same retry limit.
  EXPECT_EQ(zeroDraws, 64);

  VK_ALGORITHM_OBJ raw = objects_.Alg(AI_EC_DSA, nullptr);
  Bytes d(20, 9), rs(2 * cv.Ln);
  unsigned int len = 0;
  ASSERT_EQ(VK_SignInit(raw, priv, kChooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(raw, d.data(), 20, nullptr), 0);
  zeroDraws = 0;
  // The per-signature scalar must not be zero either, since signing divides by it. The limit is
  // the same as for key generation.
  EXPECT_EQ(VK_SignFinal(raw, rs.data(), &len, (unsigned)rs.size(), zeros, nullptr), VK_ERR_DATA);
  EXPECT_EQ(zeroDraws, 64);
}

}  // namespace
