// EC encryption through the public calls alone: the output equals one
// composed from OpenSSL pieces for the same ephemeral value (fed through a
// test random method), the composed output decrypts here, and the codes of
// a changed tag, a short ciphertext, too little room, a null length, a
// failing random object and an ephemeral point with a small-order part.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <deque>
#include <new>
#include <vector>

#include "support/ec_es_oracle.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using ectest::Bn;
using ectest::BnBytes;
using ectest::Bytes;
using ectest::ComposeECES;
using ectest::Curve;
using ectest::Item;

const AlgorithmMethod *const kChooser[] = {&AM_ECFP_ENCRYPT, &AM_ECF2POLY_ENCRYPT, &AM_ECFP_DECRYPT,
                                           &AM_ECF2POLY_DECRYPT, nullptr};

// A random method that hands out queued blocks, one per draw, in order.
std::deque<Bytes> draws;
int QueueQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = 1;
  return 0;
}
int QueueInit(void *, const void *, const AlgorithmMethod *, VK_ExtendedError *,
              SurrenderContext *) {
  return 0;
}
int QueueUpdate(void *, const unsigned char *, unsigned int, SurrenderContext *) { return 0; }
int QueueBytes(void *, unsigned char *out, unsigned int len, SurrenderContext *) {
  EXPECT_FALSE(draws.empty());
  if (draws.empty()) return 2;
  EXPECT_EQ(draws.front().size(), len);
  for (unsigned int i = 0; i < len && i < draws.front().size(); ++i) out[i] = draws.front()[i];
  draws.pop_front();
  return 0;
}
const AlgaRandomTable kQueueTable = {.Query = QueueQuery,
                                     .Init = QueueInit,
                                     .Update = QueueUpdate,
                                     .GenerateBytes = QueueBytes,
                                     .SetContextDestructor = nullptr};
const AlgorithmMethod kQueueMethod = {&AIT_SHARandom, 0, nullptr, &kQueueTable};
const AlgorithmMethod *const kQueueChooser[] = {&kQueueMethod, nullptr};

class ECESPublic : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    draws.clear();
    random_ = Alg(AI_SHA1Random, nullptr);
    ASSERT_EQ(VK_RandomInit(random_, kQueueChooser, nullptr), 0);
  }
  void TearDown() override {
    for (auto &a : algs_) VK_DestroyAlgorithmObject(&a);
    for (auto &k : keys_) VK_DestroyKeyObject(&k);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  VK_ALGORITHM_OBJ Alg(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(a, type, info), 0);
    algs_.push_back(a);
    return a;
  }
  VK_KEY_OBJ Key(VK_KEY_INFO_SELECTOR type, const ECKeyRecord *record) {
    VK_KEY_OBJ k = nullptr;
    EXPECT_EQ(VK_CreateKeyObject(&k), 0);
    EXPECT_EQ(VK_SetKeyInfo(k, type, record), 0);
    keys_.push_back(k);
    return k;
  }
  // A recipient on the curve: d, Q = d G, and both key objects.
  struct Recipient {
    Bn d;
    Bytes dOct, Q;
    VK_KEY_OBJ pub = nullptr, priv = nullptr;
  };
  void MakeRecipient(Curve &cv, Recipient *r) {
    cv.RandomScalar(r->d);
    r->dOct = BnBytes(r->d);
    r->Q = cv.Multiple(r->d);
    ECKeyRecord pub{cv.info.key.params, Item(r->Q)}, priv{cv.info.key.params, Item(r->dOct)};
    r->pub = Key(KI_ECPublic, &pub);
    r->priv = Key(KI_ECPrivate, &priv);
  }
  // Feeds the pieces through Update, then Final with room for the whole.
  int Run(bool encrypt, VK_KEY_OBJ key, const Bytes &in, std::initializer_list<std::size_t> pieces,
          unsigned int room, Bytes *out) {
    VK_ALGORITHM_OBJ a = Alg(AI_EC_ES, nullptr);
    int status = encrypt ? VK_EncryptInit(a, key, kChooser, nullptr)
                         : VK_DecryptInit(a, key, kChooser, nullptr);
    if (status != 0) return status;
    std::size_t at = 0;
    unsigned int len = 99;
    for (std::size_t n : pieces) {
      status = encrypt ? VK_EncryptUpdate(a, nullptr, &len, 0, in.data() + at, (unsigned)n, random_,
                                          nullptr)
                       : VK_DecryptUpdate(a, nullptr, &len, 0, in.data() + at, (unsigned)n, random_,
                                          nullptr);
      if (status != 0) return status;
      EXPECT_EQ(len, 0u);
      at += n;
    }
    out->assign(room, 0xee);
    status = encrypt ? VK_EncryptFinal(a, out->data(), &len, room, random_, nullptr)
                     : VK_DecryptFinal(a, out->data(), &len, room, random_, nullptr);
    if (status == 0) out->resize(len);
    return status;
  }
  long baseline_ = 0;
  std::vector<VK_ALGORITHM_OBJ> algs_;
  std::vector<VK_KEY_OBJ> keys_;
  VK_ALGORITHM_OBJ random_ = nullptr;
};

// The ciphertext made here equals the composed one, however the message is
// split (8 octets as 3 + 3 + 2 or at once; 100 octets, beyond the first
// buffer, in pieces), and the composed one decrypts here in pieces.
TEST_F(ECESPublic, MatchesComposedOpenSSLPieces) {
  for (int nid : {NID_X9_62_prime256v1, NID_secp384r1, NID_sect163k1, NID_X9_62_c2pnb163v1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Recipient r;
    MakeRecipient(cv, &r);
    struct Split {
      std::size_t length;
      std::initializer_list<std::size_t> pieces;
    } splits[] = {{8, {3, 3, 2}}, {8, {8}}, {0, {}}, {100, {1, 30, 0, 69}}};
    for (const Split &split : splits) {
      Bytes m(split.length);
      for (std::size_t i = 0; i < m.size(); ++i) m[i] = (unsigned char)(7 * i + 3);
      Bn k;
      cv.RandomScalar(k);
      Bytes want = ComposeECES(cv, k, r.Q, m), got;
      ASSERT_EQ(want.size(), 2 * cv.L + 1 + m.size() + 20);
      draws.push_back(cv.RandomFor(k));
      ASSERT_EQ(Run(true, r.pub, m, split.pieces, (unsigned)want.size(), &got), 0);
      EXPECT_EQ(got, want);
      ASSERT_EQ(Run(false, r.priv, want, {1, want.size() - 1}, (unsigned)m.size(), &got), 0);
      EXPECT_EQ(got, m);
    }
  }
}

// 536 with too little room changes nothing (no draw, the message kept):
// the same call with room gives the output the first would have. A null
// length gives 548; a failing random object's code comes back unchanged.
TEST_F(ECESPublic, RoomAndNullLength) {
  Curve cv(NID_X9_62_prime192v1);
  Recipient r;
  MakeRecipient(cv, &r);
  Bytes m(8, 0x61);
  Bn k;
  cv.RandomScalar(k);
  Bytes want = ComposeECES(cv, k, r.Q, m), out(want.size());
  unsigned int len = 0;

  VK_ALGORITHM_OBJ enc = Alg(AI_EC_ES, nullptr);
  ASSERT_EQ(VK_EncryptInit(enc, r.pub, kChooser, nullptr), 0);
  ASSERT_EQ(VK_EncryptUpdate(enc, nullptr, &len, 0, m.data(), 8, random_, nullptr), 0);
  EXPECT_EQ(VK_EncryptFinal(enc, out.data(), &len, 10, random_, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(VK_EncryptFinal(enc, out.data(), &len, (unsigned)want.size() - 1, random_, nullptr),
            VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(VK_EncryptFinal(enc, out.data(), nullptr, (unsigned)want.size(), random_, nullptr),
            VK_ERR_NULL_DATA);
  VK_ALGORITHM_OBJ unready = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&unready), 0);
  algs_.push_back(unready);
  EXPECT_NE(VK_EncryptFinal(enc, out.data(), &len, (unsigned)want.size(), unready, nullptr), 0);
  draws.push_back(cv.RandomFor(k));
  ASSERT_EQ(VK_EncryptFinal(enc, out.data(), &len, (unsigned)want.size(), random_, nullptr), 0);
  EXPECT_EQ(out, want);

  VK_ALGORITHM_OBJ dec = Alg(AI_EC_ES, nullptr);
  Bytes plain(8, 0xee);
  ASSERT_EQ(VK_DecryptInit(dec, r.priv, kChooser, nullptr), 0);
  EXPECT_EQ(VK_DecryptUpdate(dec, nullptr, nullptr, 0, want.data(), 5, random_, nullptr),
            VK_ERR_NULL_DATA);
  ASSERT_EQ(
      VK_DecryptUpdate(dec, nullptr, &len, 0, want.data(), (unsigned)want.size(), random_, nullptr),
      0);
  EXPECT_EQ(VK_DecryptFinal(dec, plain.data(), &len, 7, random_, nullptr), VK_ERR_OUTPUT_LEN);
  EXPECT_EQ(plain, Bytes(8, 0xee));
  EXPECT_EQ(VK_DecryptFinal(dec, plain.data(), nullptr, 8, random_, nullptr), VK_ERR_NULL_DATA);
  ASSERT_EQ(VK_DecryptFinal(dec, plain.data(), &len, 8, random_, nullptr), 0);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(plain, m);
}

// A flipped bit of T, a changed C, or V + T' with T' of order 2 (on a
// curve with cofactor 2, tag right for its Z) give 524 and write nothing;
// a ciphertext of |V| + 19 octets gives 525.
TEST_F(ECESPublic, RefusedCiphertexts) {
  for (int nid : {NID_X9_62_prime192v1, NID_sect163k1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Recipient r;
    MakeRecipient(cv, &r);
    Bytes m(12, 0x5a);
    Bn k;
    cv.RandomScalar(k);
    Bytes good = ComposeECES(cv, k, r.Q, m);
    struct Case {
      const char *what;
      Bytes in;
      int want;
    } cases[] = {
        {"one bit of T", good, VK_ERR_INPUT_FORMAT},
        {"an octet of C", good, VK_ERR_INPUT_FORMAT},
        {"short of V and T", Bytes(good.begin(), good.begin() + (long)(2 * cv.L + 1 + 19)),
         VK_ERR_INPUT_LEN},
    };
    cases[0].in.back() ^= 0x10;
    cases[1].in[2 * cv.L + 1] ^= 0xff;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      Bytes out;
      EXPECT_EQ(Run(false, r.priv, c.in, {c.in.size()}, (unsigned)m.size(), &out), c.want);
      EXPECT_EQ(out, Bytes(m.size(), 0xee));
    }
    if (cv.binary) {
      Bytes bad = ectest::SmallOrderCiphertext(cv, k, r.d, m), out;
      EXPECT_EQ(Run(false, r.priv, bad, {bad.size()}, (unsigned)m.size(), &out),
                VK_ERR_INPUT_FORMAT);
      EXPECT_EQ(out, Bytes(m.size(), 0xee));
    }
  }
}

}  // namespace
