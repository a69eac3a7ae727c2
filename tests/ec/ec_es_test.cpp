// EC encryption against a composition of outside pieces: V = k G and Z from
// OpenSSL's EC Diffie-Hellman with the same ephemeral k, the mask from an
// X9.63 key derivation written here over OpenSSL's SHA-1, the tag from
// OpenSSL's SHA-1. Then the codes: states, lengths, room, a changed V, C or
// T (nothing written), V off the curve or with a small-order component.
#include <gtest/gtest.h>

#include <vector>

#include "ec/ec_es.h"
#include "ec/ec_protocols.h"
#include "ec/ec_status.h"
#include "engines/status.h"
#include "support/ec_es_oracle.h"

namespace {

using namespace veska;
using ectest::Bn;
using ectest::BnBytes;
using ectest::Bytes;
using ectest::ComposeECES;
using ectest::Curve;
using ectest::Item;
using ectest::X963;

#ifdef VESKA_SANITIZE_BUILD
const int kCurves[] = {NID_X9_62_prime192v1, NID_sect163k1, NID_X9_62_c2pnb163v1};
#else
const int kCurves[] = {NID_X9_62_prime192v1, NID_X9_62_prime256v1, NID_secp384r1,
                       NID_sect163k1,        NID_sect233r1,        NID_X9_62_c2pnb163v1};
#endif

struct Enc {
  ECESEncryptContext c;
  Enc() { ECESEncryptConstructor(&c); }
  ~Enc() { ECESEncryptDestroy(&c); }
};
struct Dec {
  ECESDecryptContext c;
  Dec() { ECESDecryptConstructor(&c); }
  ~Dec() { ECESDecryptDestroy(&c); }
};

Bytes BuildTable(const ECKeyRecord *publicKey, const ECParameterRecord *params) {
  ECTableContext t;
  ECTableConstructor(&t);
  EXPECT_EQ(publicKey ? ECTablePublicInit(&t, publicKey) : ECTableBaseInit(&t, params), 0);
  unsigned int len = 0, written = 0;
  EXPECT_EQ(ECTableGetOutputLen(&t, &len), 0);
  Bytes out(len);
  EXPECT_EQ(ECTableBuild(&t, out.data(), &written, len), 0);
  ECTableDestroy(&t);
  return out;
}

// A recipient's key pair d, Q = d G on one curve.
struct Recipient {
  Bn d;
  Bytes dOct, Q;
  ECKeyRecord priv{}, pub{};
  explicit Recipient(Curve &cv) {
    cv.RandomScalar(d);
    dOct = BnBytes(d);
    Q = cv.Multiple(d);
    priv = ECKeyRecord{cv.info.key.params, Item(dOct)};
    pub = ECKeyRecord{cv.info.key.params, Item(Q)};
  }
};

Bytes Encrypt(Curve &cv, const ECKeyRecord *pub, const ITEM *table, const BIGNUM *k,
              const Bytes &m) {
  Enc e;
  EXPECT_EQ(ECESEncryptInit(&e.c, pub, table), 0);
  Bytes rk = cv.RandomFor(k);
  EXPECT_EQ(ECESPreEncrypt(&e.c, rk.data(), nullptr), 0);
  Bytes out(m.size() + 2 * cv.L + 21);
  unsigned int len = 0;
  EXPECT_EQ(ECESEncrypt(&e.c, out.data(), &len, (unsigned)out.size(), m.data(), (unsigned)m.size()),
            0);
  EXPECT_EQ(len, out.size());
  return out;
}

// Ours equals the composed output for messages that take no, one, one full,
// two and three mask blocks, with no table, a base-point table and a table
// with the recipient's point; the composed output decrypts here.
TEST(ECES, MatchesComposedOpenSSLPieces) {
  for (int nid : kCurves) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Recipient r(cv);
    Bytes baseTable = BuildTable(nullptr, &cv.info.key.params),
          pubTable = BuildTable(&r.pub, nullptr);
    ITEM baseItem = Item(baseTable), pubItem = Item(pubTable);
    for (std::size_t mlen : {0, 1, 20, 21, 40, 57}) {
      SCOPED_TRACE(mlen);
      Bytes m(mlen);
      for (std::size_t i = 0; i < mlen; ++i) m[i] = (unsigned char)(i * 37 + 1);
      Bn k;
      cv.RandomScalar(k);
      Bytes want = ComposeECES(cv, k, r.Q, m);
      for (const ITEM *table :
           {(const ITEM *)nullptr, (const ITEM *)&baseItem, (const ITEM *)&pubItem})
        EXPECT_EQ(Encrypt(cv, &r.pub, table, k, m), want);
      Dec dc;
      ASSERT_EQ(ECESDecryptInit(&dc.c, &r.priv), 0);
      Bytes got(mlen + 1, 0xee);
      unsigned int len = 99;
      ASSERT_EQ(ECESDecrypt(&dc.c, got.data(), &len, (unsigned)mlen, want.data(),
                            (unsigned)want.size(), nullptr),
                0);
      ASSERT_EQ(len, mlen);
      got.resize(mlen);
      EXPECT_EQ(got, m);
    }
  }
}

// The mask itself against the outside derivation at block edges.
TEST(ECES, KeyDerivationMatchesX963) {
  Bytes z(24);
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = (unsigned char)(0xa0 + i);
  for (unsigned int len : {0u, 1u, 19u, 20u, 21u, 40u, 41u, 1000u}) {
    Bytes got(len + 1, 0x5c);
    ASSERT_EQ(ALG_KeyDerivationFunction(z.data(), (unsigned)z.size(), got.data(), len), 0);
    EXPECT_EQ(got.back(), 0x5c) << len;  // nothing beyond outLen
    got.resize(len);
    EXPECT_EQ(got, X963(z, len)) << len;
  }
}

// States, lengths and room in both directions; a changed V, C or T, or a V
// off the curve, fails with 5 and leaves the output and its length alone.
TEST(ECES, CodesAndRefusals) {
  for (int nid : {NID_X9_62_prime192v1, NID_sect163r2}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Recipient r(cv);
    Bn k;
    cv.RandomScalar(k);
    Bytes rk = cv.RandomFor(k), m(21, 0x33);
    unsigned int vLen = 2 * cv.L + 1, len = 0;

    Enc e;
    Bytes out(m.size() + vLen + 20);
    EXPECT_EQ(ECESPreEncrypt(&e.c, rk.data(), nullptr), ALG_ERR_NOT_INITIALIZED);
    ASSERT_EQ(ECESEncryptInit(&e.c, &r.pub, nullptr), 0);
    EXPECT_EQ(ECESEncrypt(&e.c, out.data(), &len, (unsigned)out.size(), m.data(), 21),
              ALG_ERR_ORDER);
    Bytes zero(rk.size(), 0);
    EXPECT_EQ(ECESPreEncrypt(&e.c, zero.data(), nullptr), ALG_ERR_RETRY);
    EXPECT_EQ(ECESEncrypt(&e.c, out.data(), &len, (unsigned)out.size(), m.data(), 21),
              ALG_ERR_ORDER);
    ASSERT_EQ(ECESPreEncrypt(&e.c, rk.data(), nullptr), 0);
    EXPECT_EQ(ECESEncrypt(&e.c, out.data(), &len, (unsigned)out.size() - 1, m.data(), 21),
              ALG_ERR_OUTPUT_LEN);
    ASSERT_EQ(ECESPreEncrypt(&e.c, rk.data(), nullptr), 0);
    ASSERT_EQ(ECESEncrypt(&e.c, out.data(), &len, (unsigned)out.size(), m.data(), 21), 0);
    EXPECT_EQ(ECESEncrypt(&e.c, out.data(), &len, (unsigned)out.size(), m.data(), 21),
              ALG_ERR_ORDER);
    EXPECT_EQ(out, ComposeECES(cv, k, r.Q, m));

    // A type 2 table built for another point is refused.
    Recipient other(cv);
    Bytes otherTable = BuildTable(&other.pub, nullptr);
    ITEM otherItem = Item(otherTable);
    Enc e2;
    EXPECT_EQ(ECESEncryptInit(&e2.c, &r.pub, &otherItem), ALG_ERR_INFO);

    Dec d;
    Bytes plain(m.size(), 0xee);
    len = 777;
    // Decryption before a successful Init.
    EXPECT_EQ(ECESDecrypt(&d.c, plain.data(), &len, 21, out.data(), (unsigned)out.size(), nullptr),
              ALG_ERR_NOT_INITIALIZED);
    ECKeyRecord badKey = r.priv;
    Bytes smallField(8, 0x7f);
    badKey.params.fieldInfo = Item(smallField);
    EXPECT_EQ(ECESDecryptInit(&d.c, &badKey), ALG_ERR_MODULUS_LEN);
    EXPECT_EQ(ECESDecrypt(&d.c, plain.data(), &len, 21, out.data(), (unsigned)out.size(), nullptr),
              ALG_ERR_NOT_INITIALIZED);
    ASSERT_EQ(ECESDecryptInit(&d.c, &r.priv), 0);

    Bytes offCurve = out;
    offCurve[vLen - 1] ^= 1;  // last octet of y
    struct Case {
      const char *what;
      Bytes in;
      unsigned int maxOut;
      int want;
    } cases[] = {
        {"one octet short of V and T", Bytes(out.begin(), out.begin() + vLen + 19), 21,
         ALG_ERR_LEN},
        {"room one short", out, 20, ALG_ERR_OUTPUT_LEN},
        {"changed first octet of C", out, 21, ALG_ERR_DATA},
        {"changed last octet of T", out, 21, ALG_ERR_DATA},
        {"changed x of V", out, 21, ALG_ERR_DATA},
        {"V off the curve", offCurve, 21, ALG_ERR_DATA},
        {"V with a compressed indicator", out, 21, ALG_ERR_DATA},
    };
    cases[2].in[vLen] ^= 0x80;
    cases[3].in.back() ^= 1;
    cases[4].in[1] ^= 1;
    cases[6].in[0] = 0x02;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      int got = ECESDecrypt(&d.c, plain.data(), &len, c.maxOut, c.in.data(), (unsigned)c.in.size(),
                            nullptr);
      EXPECT_EQ(EC_ErrorCode(got), c.want);
      EXPECT_EQ(plain, Bytes(m.size(), 0xee));
      EXPECT_EQ(len, 777u);
    }
    // V || T alone: the empty message.
    Bytes empty = ComposeECES(cv, k, r.Q, {});
    ASSERT_EQ(empty.size(), vLen + 20u);
    ASSERT_EQ(
        ECESDecrypt(&d.c, plain.data(), &len, 0, empty.data(), (unsigned)empty.size(), nullptr), 0);
    EXPECT_EQ(len, 0u);
  }
}

// On a curve with cofactor 2 a V = k G + T, T of order 2, lies on the curve
// and carries a correct tag for Z = x(d V), yet is refused: its answer
// would tell d mod 2.
TEST(ECES, EphemeralPointWithSmallOrderComponentRefused) {
  for (int nid : {NID_sect163k1, NID_sect233k1}) {
    Curve cv(nid);
    SCOPED_TRACE(cv.name());
    Recipient r(cv);
    Bn k;
    cv.RandomScalar(k);
    Bytes m(5, 0x42), ct = ectest::SmallOrderCiphertext(cv, k, r.d, m);
    Dec d;
    ASSERT_EQ(ECESDecryptInit(&d.c, &r.priv), 0);
    Bytes plain(m.size(), 0);
    unsigned int len = 0;
    EXPECT_EQ(ECESDecrypt(&d.c, plain.data(), &len, (unsigned)m.size(), ct.data(),
                          (unsigned)ct.size(), nullptr),
              ALG_ERR_DATA);
    EXPECT_EQ(plain, Bytes(m.size(), 0));
  }
}

}  // namespace
