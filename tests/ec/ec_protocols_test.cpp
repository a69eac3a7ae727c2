// EC key generation, EC-DSA, EC Diffie-Hellman and acceleration tables
// against OpenSSL on explicit curves over both field kinds: public keys,
// signatures with a given k, verification both ways, shared secrets, the
// table layout and its checks, the order check of peer points, and the
// scalar drawn from ceil(orderBits/8) + 8 octets.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <random>
#include <string>
#include <vector>

#include "ec/ec_mult.h"
#include "support/ec_oracle.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"
#include "support/t_counting.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace veska;

using ectest::Bn;
using ectest::BnBytes;
using ectest::Curve;
using ectest::Item;

const int kCurves[] = {
    NID_X9_62_prime192v1, NID_secp224r1, NID_X9_62_prime256v1, NID_secp384r1, NID_sect163k1,
    NID_sect163r2,        NID_sect233k1, NID_sect233r1,        NID_sect283k1, NID_X9_62_c2pnb163v1};

// Engine contexts that clean up after themselves.
struct KeyGen {
  ECKeyGenContext c;
  KeyGen() { ECKeyGenConstructor(&c); }
  ~KeyGen() { ECKeyGenDestroy(&c); }
};
struct Signer {
  ECDSASignContext c;
  Signer() { ECDSASignConstructor(&c); }
  ~Signer() { ECDSASignDestroy(&c); }
};
struct Verifier {
  ECDSAVerifyContext c;
  Verifier() { ECDSAVerifyConstructor(&c); }
  ~Verifier() { ECDSAVerifyDestroy(&c); }
};
struct DH {
  ECDHContext c;
  DH() { ECDHConstructor(&c); }
  ~DH() { ECDHDestroy(&c); }
};
struct Table {
  ECTableContext c;
  Table() { ECTableConstructor(&c); }
  ~Table() { ECTableDestroy(&c); }
};

Bytes BuildTable(const ECKeyRecord *publicKey, const ECParameterRecord *params) {
  Table t;
  int status = publicKey ? ECTablePublicInit(&t.c, publicKey) : ECTableBaseInit(&t.c, params);
  EXPECT_EQ(status, 0);
  unsigned int len = 0, written = 0;
  EXPECT_EQ(ECTableGetOutputLen(&t.c, &len), 0);
  Bytes out(len);
  EXPECT_EQ(ECTableBuild(&t.c, out.data(), &written, len), 0);
  EXPECT_EQ(written, len);
  return out;
}

Bytes Digest(const Curve &cv, std::mt19937 &rng) {
  // The whole digest is e: keep 8 len <= bits(n) so that OpenSSL, which
  // truncates to bits(n), uses the same value.
  unsigned int len = std::min(32u, (unsigned)cv.orderBits / 8);
  Bytes d(len);
  for (auto &x : d) x = (unsigned char)rng();
  return d;
}

// The private key d, Q = d G and signatures with a given k equal OpenSSL's,
// with and without tables (the application's and, on the standard prime
// curves, the built-in one); each side verifies the other's signatures.
TEST(ECProtocols, KeysAndSignaturesMatchOpenSSL) {
  std::mt19937 rng(7);
  for (int nid : kCurves) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Bn d, k, kinv, rp;
    cv.RandomScalar(d);
    KeyGen kg;
    ASSERT_EQ(ECKeyGenInit(&kg.c, &cv.info), 0);
    ECKeyPairRecords *keys = nullptr;
    Bytes rd = cv.RandomFor(d);
    ASSERT_EQ(ECKeyGen(&kg.c, &keys, rd.data(), nullptr), 0);
    Bytes want = cv.Multiple(d);
    ASSERT_EQ(Bytes(keys->publicKey.component.data,
                    keys->publicKey.component.data + keys->publicKey.component.len),
              want);
    Bytes dMin = BnBytes(d);
    EXPECT_EQ(Bytes(keys->privateKey.component.data,
                    keys->privateKey.component.data + keys->privateKey.component.len),
              dMin);

    Bytes baseTable = BuildTable(nullptr, &cv.info.key.params);
    Bytes pubTable = BuildTable(&keys->publicKey, nullptr);
    EXPECT_EQ(baseTable.size(), ECTableSize(1, cv.orderBits, cv.L));
    EXPECT_EQ(pubTable.size(), ECTableSize(2, cv.orderBits, cv.L));
    ITEM baseItem = Item(baseTable), pubItem = Item(pubTable);

    EC_KEY *key = cv.Key(d);
    for (int round = 0; round < 3; ++round) {
      cv.RandomScalar(k);
      Bytes digest = Digest(cv, rng);
      // OpenSSL's s for the same k: kinv = k^-1 mod n, rp = x(k G) mod n.
      const BIGNUM *n = EC_GROUP_get0_order(cv.group);
      BN_mod_inverse(kinv, k, n, cv.ctx);
      EC_POINT *R = EC_POINT_new(cv.group);  // reused below
      EC_POINT_mul(cv.group, R, k, nullptr, nullptr, cv.ctx);
      EC_POINT_get_affine_coordinates(cv.group, R, rp, nullptr, cv.ctx);
      BN_nnmod(rp, rp, n, cv.ctx);
      EC_POINT_free(R);
      ECDSA_SIG *sig = ECDSA_do_sign_ex(digest.data(), (int)digest.size(), kinv, rp, key);
      ASSERT_NE(sig, nullptr);
      Bytes wantRS = BnBytes(ECDSA_SIG_get0_r(sig), (int)cv.Ln);
      Bytes ws = BnBytes(ECDSA_SIG_get0_s(sig), (int)cv.Ln);
      wantRS.insert(wantRS.end(), ws.begin(), ws.end());
      ECDSA_SIG_free(sig);

      Bytes rk = cv.RandomFor(k);
      for (const ITEM *table :
           {(const ITEM *)nullptr, (const ITEM *)&baseItem, (const ITEM *)&pubItem})
        for (bool builtIn : {true, false}) {
          Signer s;
          ASSERT_EQ(ECDSASignInit(&s.c, &keys->privateKey, table), 0);
          if (!builtIn) s.c.group.comb = nullptr;
          ASSERT_EQ(ECDSAPresign(&s.c, rk.data(), nullptr), 0);
          Bytes rs(2 * cv.Ln);
          unsigned int len = 0;
          ASSERT_EQ(ECDSASign(&s.c, rs.data(), &len, (unsigned)rs.size(), digest.data(),
                              (unsigned)digest.size()),
                    0);
          EXPECT_EQ(rs, wantRS);
        }
      // OpenSSL accepts ours.
      ECDSA_SIG *ours = ECDSA_SIG_new();
      ECDSA_SIG_set0(ours, BN_bin2bn(wantRS.data(), (int)cv.Ln, nullptr),
                     BN_bin2bn(wantRS.data() + cv.Ln, (int)cv.Ln, nullptr));
      EXPECT_EQ(ECDSA_do_verify(digest.data(), (int)digest.size(), ours, key), 1);
      ECDSA_SIG_free(ours);
      // We accept OpenSSL's own (another k), with and without a type 2
      // table, and refuse it for a changed digest.
      cv.RandomScalar(k);
      BN_mod_inverse(kinv, k, n, cv.ctx);
      R = EC_POINT_new(cv.group);
      EC_POINT_mul(cv.group, R, k, nullptr, nullptr, cv.ctx);
      EC_POINT_get_affine_coordinates(cv.group, R, rp, nullptr, cv.ctx);
      BN_nnmod(rp, rp, n, cv.ctx);
      EC_POINT_free(R);
      ECDSA_SIG *theirs = ECDSA_do_sign_ex(digest.data(), (int)digest.size(), kinv, rp, key);
      Bytes trs = BnBytes(ECDSA_SIG_get0_r(theirs), (int)cv.Ln);
      Bytes ts = BnBytes(ECDSA_SIG_get0_s(theirs), (int)cv.Ln);
      trs.insert(trs.end(), ts.begin(), ts.end());
      ECDSA_SIG_free(theirs);
      for (const ITEM *table :
           {(const ITEM *)nullptr, (const ITEM *)&baseItem, (const ITEM *)&pubItem})
        for (bool builtIn : {true, false}) {
          Verifier v;
          ASSERT_EQ(ECDSAVerifyInit(&v.c, &keys->publicKey, table), 0);
          if (!builtIn) v.c.group.comb = nullptr;
          int valid = -1;
          ASSERT_EQ(ECDSAVerify(&v.c, &valid, digest.data(), (unsigned)digest.size(), trs.data(),
                                (unsigned)trs.size(), nullptr),
                    0);
          EXPECT_EQ(valid, 1);
          digest[0] ^= 1;
          ASSERT_EQ(ECDSAVerify(&v.c, &valid, digest.data(), (unsigned)digest.size(), trs.data(),
                                (unsigned)trs.size(), nullptr),
                    0);
          EXPECT_EQ(valid, 0);
          digest[0] ^= 1;
        }
    }
    EC_KEY_free(key);
  }
}

// Shared secrets equal ECDH_compute_key's, phase 1 with and without a table
// (the application's and the built-in one).
TEST(ECProtocols, DiffieHellmanMatchesOpenSSL) {
  for (int nid : kCurves) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Bytes table = BuildTable(nullptr, &cv.info.key.params);
    ITEM tableItem = Item(table);
    Bn x, y;
    cv.RandomScalar(x);
    cv.RandomScalar(y);
    EC_KEY *peer = cv.Key(y);
    for (ITEM *slot : {(ITEM *)nullptr, &tableItem})
      for (bool builtIn : {true, false}) {
        cv.info.accelTable = slot;
        DH dh;
        ASSERT_EQ(ECDHInit(&dh.c, &cv.info), 0);
        if (!builtIn) dh.c.group.comb = nullptr;
        Bytes rx = cv.RandomFor(x), pub(2 * cv.L + 1), secret(cv.L);
        unsigned int len = 0;
        ASSERT_EQ(ECDHPhase1(&dh.c, pub.data(), &len, (unsigned)pub.size(), rx.data(), nullptr), 0);
        EXPECT_EQ(pub, cv.Multiple(x));
        Bytes peerPub = cv.Multiple(y);
        ASSERT_EQ(ECDHPhase2(&dh.c, secret.data(), &len, (unsigned)secret.size(), peerPub.data(),
                             (unsigned)peerPub.size(), nullptr),
                  0);
        ASSERT_EQ(len, cv.L);
        // OpenSSL's side: its key y with our public value.
        EC_POINT *q = EC_POINT_new(cv.group);
        ASSERT_EQ(EC_POINT_oct2point(cv.group, q, pub.data(), pub.size(), cv.ctx), 1);
        Bytes want(cv.L);
        ASSERT_EQ(ECDH_compute_key(want.data(), want.size(), q, peer, nullptr), (int)cv.L);
        EC_POINT_free(q);
        EXPECT_EQ(secret, want);
      }
    cv.info.accelTable = nullptr;
    EC_KEY_free(peer);
  }
}

// States and codes of the engines; the retry code on degenerate draws.
TEST(ECProtocols, StatesAndCodes) {
  Curve cv(NID_X9_62_prime192v1);
  Bytes zero(ECScalarRandomLength(cv.orderBits), 0);
  KeyGen kg;
  ECKeyPairRecords *keys = nullptr;
  EXPECT_EQ(ECKeyGen(&kg.c, &keys, zero.data(), nullptr), ALG_ERR_NOT_INITIALIZED);
  ASSERT_EQ(ECKeyGenInit(&kg.c, &cv.info), 0);
  EXPECT_EQ(ECKeyGen(&kg.c, &keys, zero.data(), nullptr), ALG_ERR_RETRY);
  // n itself reduces to 0 too; 1 gives G.
  Bytes one = zero;
  one.back() = 1;
  ASSERT_EQ(ECKeyGen(&kg.c, &keys, one.data(), nullptr), 0);
  EXPECT_EQ(Bytes(keys->publicKey.component.data,
                  keys->publicKey.component.data + keys->publicKey.component.len),
            cv.base);

  Signer s;
  Bytes rs(2 * cv.Ln), digest(20, 0x5a);
  unsigned int len = 0;
  EXPECT_EQ(ECDSAPresign(&s.c, one.data(), nullptr), ALG_ERR_NOT_INITIALIZED);
  ASSERT_EQ(ECDSASignInit(&s.c, &keys->privateKey, nullptr), 0);
  EXPECT_EQ(ECDSASign(&s.c, rs.data(), &len, (unsigned)rs.size(), digest.data(), 20),
            ALG_ERR_ORDER);
  EXPECT_EQ(ECDSAPresign(&s.c, zero.data(), nullptr), ALG_ERR_RETRY);
  ASSERT_EQ(ECDSAPresign(&s.c, one.data(), nullptr), 0);
  // Too small a buffer consumes the pre-sign.
  EXPECT_EQ(ECDSASign(&s.c, rs.data(), &len, (unsigned)rs.size() - 1, digest.data(), 20),
            ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(ECDSASign(&s.c, rs.data(), &len, (unsigned)rs.size(), digest.data(), 20),
            ALG_ERR_ORDER);
  ASSERT_EQ(ECDSAPresign(&s.c, one.data(), nullptr), 0);
  ASSERT_EQ(ECDSASign(&s.c, rs.data(), &len, (unsigned)rs.size(), digest.data(), 20), 0);

  Verifier v;
  int valid = -1;
  ASSERT_EQ(ECDSAVerifyInit(&v.c, &keys->publicKey, nullptr), 0);
  ASSERT_EQ(ECDSAVerify(&v.c, &valid, digest.data(), 20, rs.data(), (unsigned)rs.size(), nullptr),
            0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(
      ECDSAVerify(&v.c, &valid, digest.data(), 20, rs.data(), (unsigned)rs.size() - 1, nullptr),
      ALG_ERR_DATA);
  Bytes bad = rs;
  std::fill(bad.begin(), bad.begin() + cv.Ln, 0);  // r = 0
  EXPECT_EQ(ECDSAVerify(&v.c, &valid, digest.data(), 20, bad.data(), (unsigned)bad.size(), nullptr),
            ALG_ERR_DATA);
  // r or s zero or n, and a signature one octet too long: refused.
  for (int which = 0; which < 4; ++which) {
    bad = rs;
    auto at = bad.begin() + (which % 2 == 0 ? 0 : cv.Ln);
    if (which < 2)
      std::fill(at, at + cv.Ln, 0);
    else
      std::copy(cv.order.begin(), cv.order.end(), at + (cv.Ln - cv.order.size()));
    valid = -1;
    EXPECT_EQ(
        ECDSAVerify(&v.c, &valid, digest.data(), 20, bad.data(), (unsigned)bad.size(), nullptr),
        ALG_ERR_DATA)
        << which;
    EXPECT_EQ(valid, 0) << which;
  }
  bad = rs;
  bad.push_back(0);
  EXPECT_EQ(ECDSAVerify(&v.c, &valid, digest.data(), 20, bad.data(), (unsigned)bad.size(), nullptr),
            ALG_ERR_DATA);

  DH dh;
  Bytes pub(2 * cv.L + 1);
  ASSERT_EQ(ECDHInit(&dh.c, &cv.info), 0);
  EXPECT_EQ(ECDHPhase2(&dh.c, pub.data(), &len, (unsigned)pub.size(), cv.base.data(),
                       (unsigned)cv.base.size(), nullptr),
            ALG_ERR_ORDER);
  ASSERT_EQ(ECDHPhase1(&dh.c, pub.data(), &len, (unsigned)pub.size(), one.data(), nullptr), 0);
  EXPECT_EQ(ECDHPhase1(&dh.c, pub.data(), &len, (unsigned)pub.size(), one.data(), nullptr),
            ALG_ERR_ORDER);
  Bytes offCurve = cv.base;
  offCurve.back() ^= 1;
  EXPECT_EQ(ECDHPhase2(&dh.c, pub.data(), &len, (unsigned)pub.size(), offCurve.data(),
                       (unsigned)offCurve.size(), nullptr),
            ALG_ERR_DATA);
  EXPECT_EQ(ECDHPhase2(&dh.c, pub.data(), &len, cv.L - 1, cv.base.data(), (unsigned)cv.base.size(),
                       nullptr),
            ALG_ERR_OUTPUT_LEN);

  // Field and order sizes.
  Bytes big(49, 0xff);
  for (auto &[field, want] : std::vector<std::pair<Bytes, int>>{
           {Bytes(8, 0x7f), ALG_ERR_MODULUS_LEN}, {big, ALG_ERR_MODULUS_LEN}}) {
    Curve c2(NID_X9_62_prime192v1);
    c2.info.key.params.fieldInfo = Item(field);
    KeyGen k2;
    EXPECT_EQ(ECKeyGenInit(&k2.c, &c2.info), want);
  }
}

// The group loader takes an odd order of at most the field's bits (one more
// on a binary field, where the cofactor may be 2): an even n, and an order
// one bit longer, are refused.
TEST(ECProtocols, GroupLoaderChecksTheOrder) {
  for (int nid : {NID_X9_62_prime192v1, NID_sect163r2}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Bn f, longer;
    BN_bin2bn(cv.field.data(), (int)cv.field.size(), f);
    const int fieldBits = cv.binary ? BN_num_bits(f) - 1 : BN_num_bits(f);
    BN_set_bit(longer, cv.binary ? fieldBits + 1 : fieldBits);  // one bit past the bound
    BN_set_bit(longer, 0);
    Bytes even = cv.order, tooLong = BnBytes(longer);
    even.back() ^= 1;
    for (auto &[order, want] : std::vector<std::pair<Bytes, int>>{
             {even, ALG_ERR_DATA}, {tooLong, ALG_ERR_MODULUS_LEN}, {cv.order, 0}}) {
      Curve c2(nid);
      c2.info.key.params.order = Item(order);
      DH dh;
      EXPECT_EQ(ECDHInit(&dh.c, &c2.info), want);
    }
  }
}

// A binary curve's a or b with a bit at m or above is no field element and
// is refused at load, as such a coordinate is; leading zero octets pass.
TEST(ECProtocols, CoefficientsWithBitsAtMOrAboveRefused) {
  struct Case {
    const char *what;
    bool coeffB;
    Bytes prefix;
    unsigned char top;  // or-ed into the first of the L octets
    int want;
  } cases[] = {
      {"a with bit m", false, {}, 0x08, ALG_ERR_DATA},
      {"b with bit m + 4", true, {}, 0x80, ALG_ERR_DATA},
      {"a with a leading zero octet", false, {0x00}, 0, 0},
      {"b with a leading non-zero octet", true, {0x01}, 0, ALG_ERR_DATA},
      // 25 octets: the first lies beyond the element's six words.
      {"a with a non-zero octet beyond its words",
       false,
       {0x01, 0x00, 0x00, 0x00},
       0,
       ALG_ERR_DATA},
  };
  for (const Case &c : cases) {
    Curve cv(NID_sect163r2);  // m = 163: bits 0..2 of the first of 21 octets
    Bytes &v = c.coeffB ? cv.b : cv.a;
    v[0] |= c.top;
    v.insert(v.begin(), c.prefix.begin(), c.prefix.end());
    (c.coeffB ? cv.info.key.params.coeffB : cv.info.key.params.coeffA) = Item(v);
    KeyGen kg;
    EXPECT_EQ(ECKeyGenInit(&kg.c, &cv.info), c.want) << c.what;
  }
}

// The scalar takes ceil(orderBits/8) + 8 octets, all of them, reduced mod n
// (one to three chunks of n's limbs, the top one partial); the private key
// is written in its shortest form (a d of one octet included).
TEST(ECProtocols, ScalarReadsEightMoreOctets) {
  std::mt19937 rng(3);
  for (int nid : {NID_sect163k1, NID_X9_62_prime192v1, NID_secp224r1, NID_secp384r1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    ASSERT_EQ(ECScalarRandomLength(cv.orderBits), cv.Ln + 8);
    for (int round = 0; round < 4; ++round) {
      Bytes r(cv.Ln + 8, round == 0 ? 0xFF : 0);
      if (round == 1) r.back() = 5;
      if (round > 1)
        for (auto &x : r) x = (unsigned char)rng();
      Bn wide, d;
      BN_bin2bn(r.data(), (int)r.size(), wide);
      BN_nnmod(d, wide, EC_GROUP_get0_order(cv.group), cv.ctx);
      KeyGen kg;
      ECKeyPairRecords *keys = nullptr;
      ASSERT_EQ(ECKeyGenInit(&kg.c, &cv.info), 0);
      ASSERT_EQ(ECKeyGen(&kg.c, &keys, r.data(), nullptr), 0);
      EXPECT_EQ(Bytes(keys->privateKey.component.data,
                      keys->privateKey.component.data + keys->privateKey.component.len),
                BnBytes(d));
    }
  }
}

// The whole digest is e, however long: s = k^-1 (e + d r) mod n computed
// here with OpenSSL's integers, for digests shorter and longer than n and
// longer than several chunks of its limbs.
TEST(ECProtocols, SignaturesOverWholeDigestsOfAnyLength) {
  std::mt19937 rng(5);
  for (int nid : {NID_X9_62_prime192v1, NID_secp224r1, NID_sect163r2}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    const BIGNUM *n = EC_GROUP_get0_order(cv.group);
    Bn d, k, kinv, r, e, s;
    cv.RandomScalar(d);
    Bytes dOctets = BnBytes(d);
    ECKeyRecord key{cv.info.key.params, Item(dOctets)};
    for (unsigned int len : {1u, cv.Ln - 1, cv.Ln + 1, 57u, 64u, 100u}) {
      cv.RandomScalar(k);
      Bytes digest(len);
      for (auto &x : digest) x = (unsigned char)rng();
      EC_POINT *R = EC_POINT_new(cv.group);
      EC_POINT_mul(cv.group, R, k, nullptr, nullptr, cv.ctx);
      EC_POINT_get_affine_coordinates(cv.group, R, r, nullptr, cv.ctx);
      EC_POINT_free(R);
      BN_nnmod(r, r, n, cv.ctx);
      BN_bin2bn(digest.data(), (int)len, e);
      BN_mod_mul(s, d, r, n, cv.ctx);
      BN_mod_add(s, s, e, n, cv.ctx);
      BN_mod_inverse(kinv, k, n, cv.ctx);
      BN_mod_mul(s, s, kinv, n, cv.ctx);
      Bytes want = BnBytes(r, (int)cv.Ln), ws = BnBytes(s, (int)cv.Ln);
      want.insert(want.end(), ws.begin(), ws.end());
      Signer signer;
      ASSERT_EQ(ECDSASignInit(&signer.c, &key, nullptr), 0);
      Bytes rk = cv.RandomFor(k);
      ASSERT_EQ(ECDSAPresign(&signer.c, rk.data(), nullptr), 0);
      Bytes got(2 * cv.Ln);
      unsigned int outLen = 0;
      ASSERT_EQ(ECDSASign(&signer.c, got.data(), &outLen, (unsigned)got.size(), digest.data(), len),
                0);
      EXPECT_EQ(got, want) << len;
    }
  }
}

// k^-1 by Fermat needs a prime order; for any other odd order the inverse
// still equals the general one, and a k sharing a factor with it is drawn
// again.
TEST(ECProtocols, ScalarInverseModACompositeOrder) {
  Curve cv(NID_X9_62_prime192v1);
  Bn three, composite;
  BN_set_word(three, 3);
  BN_set_word(composite, 101);
  BN_exp(composite, three, composite, cv.ctx);  // 3^101, 161 bits
  Bytes order = BnBytes(composite);
  ECParameterRecord params = cv.info.key.params;
  params.order = Item(order);
  ECGroup g;
  ECGroupConstructor(&g);
  ASSERT_EQ(ECGroupLoad(&g, &params), 0);
  struct Case {
    const char *k;
    int want;
  } cases[] = {
      {"2", 0}, {"10000000000000000000000000001", 0}, {"9", ALG_ERR_RETRY}, {"3", ALG_ERR_RETRY}};
  for (const Case &c : cases) {
    Bn k, want;
    BIGNUM *kb = k;
    BN_hex2bn(&kb, c.k);
    Bytes octets = BnBytes(k);
    ECScalar kM, kInvM;
    ECScalarFromOctets(&g, octets.data(), (unsigned)octets.size(), kM);
    ASSERT_EQ(ECScalarInvert(&g, kM, kInvM), c.want) << c.k;
    if (c.want != 0) continue;
    CMPInt inv;
    CMP_Constructor(&inv);
    ASSERT_EQ(ECScalarToInt(&g, kInvM, &inv), 0);  // n's word count
    while (inv.length > 1 && inv.value[inv.length - 1] == 0) --inv.length;
    Bytes got(4 * (std::size_t)inv.length);
    unsigned int len = 0;
    ASSERT_EQ(CMP_CMPIntToFixedLenOctetStr(&inv, (unsigned)got.size(), (unsigned)got.size(), &len,
                                           got.data()),
              0);
    CMP_Destructor(&inv);
    BN_mod_inverse(want, k, composite, cv.ctx);
    EXPECT_EQ(got, BnBytes(want, (int)got.size())) << c.k;
  }
  ECGroupDestructor(&g);
}

// A second key pair on one context releases the first one's octets, cleared.
TEST(ECProtocols, SecondKeyPairReleasesTheFirst) {
  Curve cv(NID_X9_62_prime192v1);
  Bytes r(ECScalarRandomLength(cv.orderBits), 0x11);
  long before = vktest::LiveBlocks();
  {
    KeyGen kg;
    ECKeyPairRecords *keys = nullptr;
    ASSERT_EQ(ECKeyGenInit(&kg.c, &cv.info), 0);
    ASSERT_EQ(ECKeyGen(&kg.c, &keys, r.data(), nullptr), 0);
    long afterFirst = vktest::LiveBlocks();
    vktest::ResetCounts();
    r[0] = 0x22;
    ASSERT_EQ(ECKeyGen(&kg.c, &keys, r.data(), nullptr), 0);
    EXPECT_EQ(vktest::LiveBlocks(), afterFirst);
    int keyBlocks = 0;
    for (const auto &f : vktest::Freed())
      if (f.size == cv.Ln || f.size == 2 * cv.L + 1) {
        ++keyBlocks;
        EXPECT_TRUE(f.cleared);
      }
    EXPECT_GE(keyBlocks, 2);
  }
  EXPECT_EQ(vktest::LiveBlocks(), before);
}

// Peer points must have order n on curves with a cofactor above 1: G + T,
// T of order 2, lies on the curve but is refused.
TEST(ECProtocols, PeerPointWithSmallOrderComponentRefused) {
  for (int nid : {NID_sect163k1, NID_sect233k1, NID_X9_62_c2pnb163v1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    // T = (0, sqrt(b)) has order 2.
    EC_POINT *T = EC_POINT_new(cv.group), *P = EC_POINT_new(cv.group);
    Bn zero, y, b;
    BN_zero(zero);
    ASSERT_EQ(EC_POINT_set_compressed_coordinates(cv.group, T, zero, 0, cv.ctx), 1);
    ASSERT_EQ(EC_POINT_add(cv.group, P, EC_GROUP_get0_generator(cv.group), T, cv.ctx), 1);
    Bytes bad = cv.Oct(P);
    EC_POINT_free(T);
    EC_POINT_free(P);
    DH dh;
    Bytes one(ECScalarRandomLength(cv.orderBits), 0), pub(2 * cv.L + 1), secret(cv.L);
    one.back() = 3;
    unsigned int len = 0;
    ASSERT_EQ(ECDHInit(&dh.c, &cv.info), 0);
    ASSERT_EQ(ECDHPhase1(&dh.c, pub.data(), &len, (unsigned)pub.size(), one.data(), nullptr), 0);
    EXPECT_EQ(
        ECDHPhase2(&dh.c, secret.data(), &len, cv.L, bad.data(), (unsigned)bad.size(), nullptr),
        ALG_ERR_DATA);
    EXPECT_EQ(ECDHPhase2(&dh.c, secret.data(), &len, cv.L, cv.base.data(), (unsigned)cv.base.size(),
                         nullptr),
              0);
  }
}

// Tables: sizes by L, refusals of malformed tables at Init, a buffer one
// octet short, and the same points with and without a table for edge scalars.
TEST(ECProtocols, TableLayoutAndChecks) {
  // L = 20 (w = 6): 568 and 81 points of 40 octets.
  EXPECT_EQ(ECTableSize(1, 160, 20), 2u + 568u * 40u);
  EXPECT_EQ(ECTableSize(2, 160, 20), 3u + 568u * 40u + 81u * 40u);
  EXPECT_EQ(ECBaseRadix(32), 32);
  EXPECT_EQ(ECBaseRadix(48), 16);

  for (int nid : {NID_X9_62_prime192v1, NID_sect163r2}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Bn d;
    cv.RandomScalar(d);
    Bytes pubPoint = cv.Multiple(d);
    ECKeyRecord pub{cv.info.key.params, Item(pubPoint)};
    Bytes table = BuildTable(&pub, nullptr);
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(table[1], ECBaseRadix(cv.L));
    EXPECT_EQ(table[ECTableSize(1, cv.orderBits, cv.L)], EC_PUBLIC_RADIX);

    // Too little room, by one octet, within either subtable or none at all:
    // 5, and the buffer untouched byte for byte; then the build with room.
    {
      Table t;
      ASSERT_EQ(ECTablePublicInit(&t.c, &pub), 0);
      const unsigned int full = (unsigned)table.size(), base = ECTableSize(1, cv.orderBits, cv.L);
      for (unsigned int room : {full - 1, base + 1, base, base - 1, 2u, 1u, 0u}) {
        Bytes out(full, 0xee);
        unsigned int len = 77;
        EXPECT_EQ(ECTableBuild(&t.c, out.data(), &len, room), ALG_ERR_DATA) << room;
        EXPECT_EQ(out, Bytes(full, 0xee)) << room;
        EXPECT_EQ(len, 77u);
      }
      Bytes out(full, 0xee);
      unsigned int len = 0;
      ASSERT_EQ(ECTableBuild(&t.c, out.data(), &len, full), 0);
      EXPECT_EQ(out, table);
      EXPECT_EQ(len, full);
    }

    auto verifyInit = [&](Bytes t) {
      ITEM item = Item(t);
      Verifier v;
      return ECDSAVerifyInit(&v.c, &pub, &item);
    };
    EXPECT_EQ(verifyInit(table), 0);
    struct Case {
      const char *what;
      std::size_t at;
      int delta;
      bool shorten;
    };
    std::size_t pubAt = ECTableSize(1, cv.orderBits, cv.L);
    for (const Case &c : {Case{"one octet short", 0, 0, true}, Case{"type 3", 0, 1, false},
                          Case{"base radix", 1, 1, false}, Case{"first point not G", 2, 1, false},
                          Case{"public radix", pubAt, 1, false},
                          Case{"first point not Q", pubAt + 1 + cv.L, 1, false}}) {
      Bytes t = table;
      if (c.shorten)
        t.pop_back();
      else
        t[c.at] = (unsigned char)(t[c.at] + c.delta);
      EXPECT_EQ(verifyInit(t), ALG_ERR_INFO) << c.what;
    }
    Bytes empty;
    EXPECT_EQ(verifyInit(empty), ALG_ERR_INFO);
    // A type 2 table serves where a base table is wanted (key generation).
    ITEM item = Item(table);
    cv.info.accelTable = &item;
    KeyGen kg;
    EXPECT_EQ(ECKeyGenInit(&kg.c, &cv.info), 0);
    cv.info.accelTable = nullptr;

    // Scalars 0, 1, n - 1, one with a carry out of the top digit, and random
    // ones: the same point with the base table, the public table and without.
    ECGroup g;
    ECGroupConstructor(&g);
    ASSERT_EQ(ECGroupLoad(&g, &cv.info.key.params), 0);
    ECPoint Q;
    ECPointConstructor(&Q);
    ASSERT_EQ(ECGroupReadPoint(&g, pubPoint.data(), (unsigned)pubPoint.size(), &Q), 0);
    ASSERT_EQ(ECGroupAcceptTable(&g, &item, 1, 1, &Q), 0);
    const BIGNUM *n = EC_GROUP_get0_order(cv.group);
    std::vector<Bytes> scalars = {Bytes{0}, Bytes{1}};
    Bn t;
    BN_sub(t, n, BN_value_one());
    scalars.push_back(BnBytes(t));
    // A top digit above b/2 carries into the extra point b^J G (where it
    // fits below n).
    int w = ECBaseRadix(cv.L) == 64 ? 6 : 5, J = (cv.orderBits + w - 1) / w;
    BN_set_word(t, (1u << (w - 1)) + 1);
    BN_lshift(t, t, w * (J - 1));
    if (BN_cmp(t, n) < 0) scalars.push_back(BnBytes(t));
    for (int i = 0; i < 4; ++i) {
      cv.RandomScalar(t);
      scalars.push_back(BnBytes(t));
    }
    for (const Bytes &s : scalars) {
      CMPInt k;
      CMP_Constructor(&k);
      ASSERT_EQ(CMP_OctetStringToCMPInt(s.data(), (unsigned)s.size(), &k), 0);
      for (const ECPoint *P : {(const ECPoint *)&g.G, (const ECPoint *)&Q}) {
        const unsigned char *sub = P == &g.G ? g.baseTable : g.publicTable;
        // Plain method; the table as for a secret and a public scalar; the
        // regular window method.
        ECPoint R[4];
        for (ECPoint &x : R) ECPointConstructor(&x);
        ASSERT_EQ(ECGroupMultiply(&g, P, &k, &R[0], nullptr, 0), 0);
        ASSERT_EQ(ECGroupMultiply(&g, P, &k, &R[1], sub, 1), 0);
        ASSERT_EQ(ECGroupMultiply(&g, P, &k, &R[2], sub, 0), 0);
        ASSERT_EQ(ECGroupMultiply(&g, P, &k, &R[3], nullptr, 1), 0);
        int infinity = ECPointIsInfinity(&g, &R[0]);
        Bytes want(2 * cv.L + 1), got(2 * cv.L + 1);
        unsigned int len = 0;
        if (!infinity) ECGroupWritePoint(&g, &R[0], want.data(), (unsigned)want.size(), &len);
        for (int i = 1; i < 4; ++i) {
          EXPECT_EQ(ECPointIsInfinity(&g, &R[i]), infinity) << i;
          if (infinity) continue;
          ECGroupWritePoint(&g, &R[i], got.data(), (unsigned)got.size(), &len);
          EXPECT_EQ(got, want) << i;
        }
        for (ECPoint &x : R) ECPointDestructor(&x);
      }
      CMP_Destructor(&k);
    }
    ECPointDestructor(&Q);
    ECGroupDestructor(&g);
  }
}

}  // namespace
