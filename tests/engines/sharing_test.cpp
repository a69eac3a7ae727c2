// Threshold secret sharing: split, join any t of the shares, and the
// failures.
#include "engines/sharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <numeric>

#include "kat.h"

using namespace veska;

using namespace engtest;

namespace {

// Plain shift-and-add product modulo x^8 + x^4 + x^3 + x^2 + 1, independent
// of the engine's tables.
unsigned int Mul(unsigned int a, unsigned int b) {
  unsigned int r = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x100) a ^= 0x11D;
  }
  return r;
}

// The engine's former product through logarithm tables (2 generates the
// group), kept to show the constant-time product gives the same bytes.
unsigned int TableMul(unsigned int a, unsigned int b) {
  static const auto tables = [] {
    std::array<unsigned char, 512> alog{};
    std::array<unsigned char, 256> log{};
    unsigned int v = 1;
    for (int i = 0; i < 512; i++) {
      alog[i] = (unsigned char)v;
      v <<= 1;
      if (v & 0x100) v ^= 0x11D;
    }
    for (int i = 0; i < 255; i++) log[alog[i]] = (unsigned char)i;
    return std::make_pair(alog, log);
  }();
  return (a == 0 || b == 0) ? 0 : tables.first[tables.second[a] + tables.second[b]];
}

TEST(Sharing, ProductMatchesTheTablesOnEveryPair) {
  for (unsigned int a = 0; a < 256; a++)
    for (unsigned int b = 0; b < 256; b++) {
      ASSERT_EQ(GF256Multiply((unsigned char)a, (unsigned char)b), TableMul(a, b)) << a << " " << b;
      ASSERT_EQ(TableMul(a, b), Mul(a, b)) << a << " " << b;
    }
}

struct Split {
  unsigned int t;
  Bytes secret, coefficients;
  std::vector<Bytes> shares;
};

Split MakeShares(std::mt19937 &rng, unsigned int t, std::size_t secretLen, unsigned int n) {
  Split s{t, RandomBytes(rng, secretLen), RandomBytes(rng, secretLen * (t - 1)), {}};
  A_VSSHARE_SPLIT_CTX ctx;
  EXPECT_EQ(A_VSShareSplitInit(&ctx, t, s.coefficients.data()), ALG_OK);
  for (unsigned int i = 0; i < n; i++) {
    Bytes share(secretLen + 1);
    EXPECT_EQ(A_VSShareSplitUpdate(&ctx, share.data(), s.secret.data(), (unsigned int)secretLen),
              ALG_OK);
    s.shares.push_back(share);
  }
  return s;
}

AlgaeStatus Join(const std::vector<Bytes> &shares, Bytes &secret) {
  Bytes all;
  for (const Bytes &sh : shares) all.insert(all.end(), sh.begin(), sh.end());
  unsigned int len = shares.empty() ? 1 : (unsigned int)shares[0].size();
  secret.assign(len - 1, 0xEE);
  return A_VSShareJoinShares(secret.data(), (unsigned int)shares.size(), len, all.data());
}

// t = 2, one secret byte s, coefficient a: share x is (s + a*x, x).
TEST(Sharing, ThresholdTwoByHand) {
  const unsigned char s = 0xC3, a = 0x57;
  A_VSSHARE_SPLIT_CTX ctx;
  ASSERT_EQ(A_VSShareSplitInit(&ctx, 2, &a), ALG_OK);
  std::vector<Bytes> shares;
  for (unsigned int x = 1; x <= 5; x++) {
    Bytes share(2);
    ASSERT_EQ(A_VSShareSplitUpdate(&ctx, share.data(), &s, 1), ALG_OK);
    EXPECT_EQ(share[0], s ^ Mul(a, x)) << x;
    EXPECT_EQ(share[1], x);
    shares.push_back(share);
  }
  for (std::size_t i = 0; i < shares.size(); i++)
    for (std::size_t j = 0; j < shares.size(); j++) {
      if (i == j) continue;
      Bytes secret;
      ASSERT_EQ(Join({shares[i], shares[j]}, secret), ALG_OK);
      EXPECT_EQ(secret, Bytes{s});
    }
}

// Shares evaluate the polynomial the coefficients describe, byte by byte.
TEST(Sharing, SharesEvaluateThePolynomial) {
  std::mt19937 rng(3);
  Split s = MakeShares(rng, 5, 9, 12);
  for (const Bytes &share : s.shares) {
    unsigned int x = share.back();
    for (std::size_t i = 0; i < s.secret.size(); i++) {
      unsigned int f = s.secret[i], p = 1;
      for (unsigned int m = 1; m < s.t; m++) {
        p = Mul(p, x);
        f ^= Mul(s.coefficients[i * (s.t - 1) + m - 1], p);
      }
      EXPECT_EQ(share[i], f) << "x " << x << " byte " << i;
    }
  }
}

// Any t of the shares in any order recover the secret, t from 2 to 255;
// fewer than t give something else (with overwhelming probability).
TEST(Sharing, AnyThresholdSubsetRecovers) {
  std::mt19937 rng(255);
  for (unsigned int t : {2u, 3u, 7u, 16u, 100u, 254u, 255u}) {
    Split s = MakeShares(rng, t, 24, 255);
    for (int trial = 0; trial < 4; trial++) {
      std::vector<unsigned int> idx(255);
      std::iota(idx.begin(), idx.end(), 0);
      std::shuffle(idx.begin(), idx.end(), rng);
      std::vector<Bytes> chosen;
      for (unsigned int i = 0; i < t; i++) chosen.push_back(s.shares[idx[i]]);
      Bytes secret;
      ASSERT_EQ(Join(chosen, secret), ALG_OK) << t;
      EXPECT_EQ(secret, s.secret) << "t " << t;
      chosen.pop_back();
      if (!chosen.empty() && chosen.size() >= 2) {
        ASSERT_EQ(Join(chosen, secret), ALG_OK);
        EXPECT_NE(secret, s.secret) << "t - 1 shares, t " << t;
      }
    }
  }
}

TEST(Sharing, DuplicateXCoordinatesRejected) {
  std::mt19937 rng(6);
  Split s = MakeShares(rng, 4, 10, 6);
  Bytes secret;
  EXPECT_EQ(Join({s.shares[0], s.shares[1], s.shares[0], s.shares[2]}, secret), ALG_ERR_DATA);
  EXPECT_EQ(Join({s.shares[3], s.shares[3]}, secret), ALG_ERR_DATA);
  // Same x, different y: still refused.
  Bytes forged = s.shares[1];
  forged[0] ^= 1;
  EXPECT_EQ(Join({s.shares[1], forged, s.shares[2], s.shares[4]}, secret), ALG_ERR_DATA);
}

TEST(Sharing, SplitLimits) {
  const unsigned char coeff[1] = {1};
  A_VSSHARE_SPLIT_CTX ctx;
  for (unsigned int bad : {0u, 1u, 256u, 0xFFFFFFFFu})
    EXPECT_EQ(A_VSShareSplitInit(&ctx, bad, coeff), ALG_ERR_INFO);
  ASSERT_EQ(A_VSShareSplitInit(&ctx, 2, coeff), ALG_OK);
  const unsigned char secret = 9;
  unsigned char share[2];
  for (int i = 1; i <= 255; i++) ASSERT_EQ(A_VSShareSplitUpdate(&ctx, share, &secret, 1), ALG_OK);
  EXPECT_EQ(share[1], 255);
  share[0] = share[1] = 0xAA;
  EXPECT_EQ(A_VSShareSplitUpdate(&ctx, share, &secret, 1), ALG_ERR_ORDER);
  EXPECT_EQ(share[0], 0xAA);  // nothing written
  EXPECT_EQ(A_VSShareSplitUpdate(&ctx, share, &secret, 1), ALG_ERR_ORDER);
}

// Inputs no share set can have: no room for x, no shares, more shares than
// the join holds.
TEST(Sharing, JoinRejectsImpossibleInput) {
  unsigned char out[4] = {0};
  Bytes shares(300 * 2, 1);
  for (std::size_t j = 0; j < 300; j++) shares[2 * j + 1] = (unsigned char)j;
  EXPECT_EQ(A_VSShareJoinShares(out, 2, 0, shares.data()), ALG_ERR_DATA);
  EXPECT_EQ(A_VSShareJoinShares(out, 0, 2, shares.data()), ALG_ERR_DATA);
  EXPECT_EQ(A_VSShareJoinShares(out, 256, 2, shares.data()), ALG_ERR_DATA);
  // An empty secret: shares of one byte, x alone.
  std::mt19937 rng(1);
  Split s = MakeShares(rng, 3, 0, 3);
  Bytes secret;
  EXPECT_EQ(Join(s.shares, secret), ALG_OK);
  EXPECT_TRUE(secret.empty());
}

}  // namespace
