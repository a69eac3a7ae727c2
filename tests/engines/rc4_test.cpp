// RC4: RFC 6229 key streams, OpenSSL and Nettle as oracles, and the
// engine's state rules, on both forms of Update (the processor's and the
// portable one).
#include "engines/rc4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nettle/arcfour.h>
#include <openssl/rc4.h>

#include "kat.h"
#include "support/t_counting.h"

using namespace veska;

using namespace engtest;

namespace {

ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

using UpdateFunction = AlgaeStatus (*)(A_RC4_CTX *, unsigned char *, unsigned int *, unsigned int,
                                       const unsigned char *, unsigned int);
constexpr UpdateFunction kUpdates[] = {A_RC4Update, A_RC4UpdatePortable};

Bytes Rc4(UpdateFunction update, Bytes key, const Bytes &msg, Split how, std::mt19937 &rng) {
  A_RC4_CTX ctx;
  ITEM k = Item(key);
  EXPECT_EQ(A_RC4Init(&ctx, &k), ALG_OK);
  Bytes out;
  Feed(msg, how, rng, [&](const unsigned char *p, unsigned int n) {
    Bytes piece(n);
    unsigned int got = 99;
    ASSERT_EQ(update(&ctx, piece.data(), &got, n, p, n), ALG_OK);
    ASSERT_EQ(got, n);
    out.insert(out.end(), piece.begin(), piece.end());
  });
  EXPECT_EQ(A_RC4Final(&ctx), ALG_OK);
  return out;
}

TEST(Rc4, Rfc6229KeyStreams) {
  std::mt19937 rng(6229);
  const auto lines = ReadData("rc4_rfc6229.txt");
  ASSERT_EQ(lines.size(), 11u);
  for (const auto &l : lines) {
    const unsigned long off = std::stoul(l[1]);
    const Bytes zeros(off + 16, 0);
    for (UpdateFunction update : kUpdates) {
      for (Split how : kAllSplits) {
        const Bytes ks = Rc4(update, FromHex(l[0]), zeros, how, rng);
        EXPECT_EQ(ToHex(ks.data() + off, 16), l[2]) << l[0] << " " << off;
      }
    }
  }
}

// The commonly published first test vector (checked against OpenSSL).
TEST(Rc4, PublishedVectorInPlace) {
  Bytes key = FromHex("0123456789abcdef"), buf = key;
  A_RC4_CTX ctx;
  ITEM k = Item(key);
  ASSERT_EQ(A_RC4Init(&ctx, &k), ALG_OK);
  unsigned int n;
  ASSERT_EQ(A_RC4Update(&ctx, buf.data(), &n, 8, buf.data(), 8), ALG_OK);
  EXPECT_EQ(ToHex(buf), "75b7878099e0c596");
}

// Random keys of 1 to 256 bytes and random messages: OpenSSL's RC4 and
// Nettle's arcfour, whole, byte by byte and in random pieces.
TEST(Rc4, MatchesOpenSslAndNettle) {
  std::mt19937 rng(4);
#ifdef VESKA_SANITIZE_BUILD
  const int rounds = 60;
#else
  const int rounds = 300;
#endif
  for (int n = 0; n < rounds; n++) {
    const std::size_t keyLen = n < 2 ? (n == 0 ? 1 : 256) : 1 + rng() % 256;
    const Bytes key = RandomBytes(rng, keyLen), msg = RandomBytes(rng, rng() % 3000);
    Bytes ossl(msg.size()), nettle(msg.size());
    RC4_KEY rk;
    RC4_set_key(&rk, (int)keyLen, key.data());
    RC4(&rk, msg.size(), msg.data(), ossl.data());
    arcfour_ctx nc;
    arcfour_set_key(&nc, keyLen, key.data());
    arcfour_crypt(&nc, msg.size(), nettle.data(), msg.data());
    ASSERT_EQ(ossl, nettle);
    for (UpdateFunction update : kUpdates)
      ASSERT_EQ(Rc4(update, key, msg, kAllSplits[n % 3], rng), ossl) << keyLen << " " << msg.size();
  }
}

TEST(Rc4, StateRules) {
  for (UpdateFunction update : kUpdates) {
    Bytes key = FromHex("0102030405"), buf(8, 0);
    ITEM k = Item(key);
    unsigned int n = 99;
    A_RC4_CTX ctx;
    std::memset(&ctx, 0, sizeof ctx);
    // Room is checked before the state, even on a context never initialised.
    EXPECT_EQ(update(&ctx, buf.data(), &n, 7, buf.data(), 8), ALG_ERR_OUTPUT_LEN);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(update(&ctx, buf.data(), &n, 8, buf.data(), 8), ALG_ERR_NOT_INITIALIZED);
    EXPECT_EQ(A_RC4Final(&ctx), ALG_ERR_NOT_INITIALIZED);

    ASSERT_EQ(A_RC4Init(&ctx, &k), ALG_OK);
    EXPECT_EQ(update(&ctx, buf.data(), &n, 8, buf.data(), 8), ALG_OK);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(update(&ctx, buf.data(), &n, 0, buf.data(), 0), ALG_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(A_RC4Final(&ctx), ALG_OK);
    for (unsigned char b : ctx.S) ASSERT_EQ(b, 0);  // the state is cleared
    EXPECT_EQ(update(&ctx, buf.data(), &n, 8, buf.data(), 8), ALG_ERR_NOT_INITIALIZED);
    EXPECT_EQ(A_RC4Final(&ctx), ALG_ERR_NOT_INITIALIZED);
  }
}

// An empty key would divide by zero in the key schedule; the engine refuses
// it (and keys over 256 bytes) with the key-length code and stays unusable.
TEST(Rc4, KeyLengthOutOfRangeIsRefused) {
  Bytes big(257, 1), buf(4, 0);
  unsigned int n;
  for (unsigned int len : {0u, 257u}) {
    ITEM k{big.data(), len};
    A_RC4_CTX ctx;
    std::memset(&ctx, 0xA5, sizeof ctx);
    EXPECT_EQ(A_RC4Init(&ctx, &k), ALG_ERR_KEY_LEN);
    EXPECT_EQ(A_RC4Update(&ctx, buf.data(), &n, 4, buf.data(), 4), ALG_ERR_NOT_INITIALIZED);
  }
}

// The T_ calls of Update and Final are observable: no call below 256 bytes,
// one clear of 1024 bytes from 256 on (the long path's block), and Final
// clears the context.
TEST(Rc4, TrafficByLength) {
  for (UpdateFunction update : kUpdates) {
    Bytes key = FromHex("0102030405"), buf(300, 0);
    ITEM k = Item(key);
    A_RC4_CTX ctx;
    ASSERT_EQ(A_RC4Init(&ctx, &k), ALG_OK);
    using Calls = vktest::CallLog;
    unsigned int n;
    for (unsigned int len : {0u, 8u, 255u, 256u, 300u}) {
      vktest::LogCalls(true);
      ASSERT_EQ(update(&ctx, buf.data(), &n, len, buf.data(), len), ALG_OK);
      vktest::LogCalls(false);
      EXPECT_EQ(vktest::LoggedCalls(), (len < 256 ? Calls{} : Calls{{'s', 1024}})) << len;
    }
    vktest::LogCalls(true);
    ASSERT_EQ(A_RC4Final(&ctx), ALG_OK);
    vktest::LogCalls(false);
    EXPECT_EQ(vktest::LoggedCalls(), (Calls{{'s', sizeof ctx}}));
  }
}

}  // namespace
