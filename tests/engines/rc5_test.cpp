// RC5-32, RC5-64 and RC5-CBC. No oracle library has RC5, so every published
// vector kept here is checked two ways: by the engine and by the small model
// below, written from the algorithm's definition with native word types
// (the engine's 64-bit variant works on 32-bit halves instead).
#include "engines/rc5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cbc_util.h"
#include "support/rc5_model.h"

using namespace veska;

using namespace engtest;
using vktest::ModelEncrypt;

namespace {

// --- independent model -----------------------------------------------------

Bytes ModelCbc(const Bytes &key, unsigned r, const Bytes &iv, const Bytes &pt) {
  // chain starts as the IV and afterwards holds the last ciphertext block, which is both the
  // output and the mask for the next plaintext block. The message must be a multiple of 8 bytes,
  // because each step reads a full block.
  Bytes out, chain = iv;
  for (std::size_t i = 0; i < pt.size(); i += 8) {
    Bytes block(pt.begin() + (long)i, pt.begin() + (long)i + 8);
    for (int k = 0; k < 8; k++) block[k] ^= chain[k];
    chain = ModelEncrypt<std::uint32_t>(key, r, block);
    out.insert(out.end(), chain.begin(), chain.end());
  }
  return out;
}

// --- engine helpers ----------------------------------------------------------

ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

// Key tables sized exactly as the layouts give them.
struct Table32 {
  std::vector<std::uint32_t> w;
  // The length function returns bytes, hence the division by 4. The same r has to go to the length
  // and to the init, since the table size depends on the rounds. The key is taken by value because
  // ITEM needs a non-const pointer.
  Table32(Bytes key, unsigned r) : w(A_RC5KeyTableLen(r) / 4) {
    ITEM k = Item(key);
    EXPECT_EQ(A_RC5Init(w.data(), &k, r), ALG_OK);
  }
};
struct Table64 {
  std::vector<std::uint32_t> w;
  // The 64-bit layout has its own length function, but the table is still held in 32-bit words.
  Table64(Bytes key, unsigned r) : w(A_RC5_64KeyTableLen(r) / 4) {
    ITEM k = Item(key);
    EXPECT_EQ(A_RC5Init64(w.data(), &k, r), ALG_OK);
  }
};

// One key table serves both directions; only the function differs. A block is two 32-bit words, so
// 8 bytes.
Bytes Block32(Table32 &t, const Bytes &in, bool decrypt) {
  Bytes out(8);
  (decrypt ? A_RC5Decrypt : A_RC5Encrypt)(t.w.data(), out.data(), in.data());
  return out;
}
// Two 64-bit words make the block 16 bytes here.
Bytes Block64(Table64 &t, const Bytes &in, bool decrypt) {
  Bytes out(16);
  (decrypt ? A_RC5Decrypt64 : A_RC5Encrypt64)(t.w.data(), out.data(), in.data());
  return out;
}

Bytes RunRc5Cbc(Bytes key, unsigned r, Bytes iv, const Bytes &msg, bool decrypt, unsigned hold,
                Split how, std::mt19937 &rng) {
  // The context's size depends on the rounds, so it is a word vector and not a fixed struct.
  std::vector<std::uint32_t> ctx(A_RC5_CBCContextLen(r) / 4);
  ITEM k = Item(key);
  RC5CBCParams params{16, r, 32, iv.data()};
  EXPECT_EQ((decrypt ? A_RC5_CBCDecryptInit : A_RC5_CBCEncryptInit)(ctx.data(), &k, &params, hold),
            ALG_OK);
  AlgaeStatus fs;
  // The cast works because the CBC head lies at the start of the context, ahead of the parts that
  // vary with the rounds.
  Bytes out = RunCbc(
      msg, how, rng, decrypt, hold, reinterpret_cast<SecretCbcContext *>(ctx.data()),
      [&](unsigned char *o, unsigned int *ol, unsigned int m, const unsigned char *i,
          unsigned int il) {
        return (decrypt ? A_RC5_CBCDecryptUpdate : A_RC5_CBCEncryptUpdate)(ctx.data(), o, ol, m, i,
                                                                           il);
      },
      [&](unsigned char *o, unsigned int *ol, unsigned int m) {
        // Only decryption's Final can deliver output; for encryption the wrapper sets the length
        // to zero itself.
        if (decrypt) return A_RC5_CBCDecryptFinal(ctx.data(), o, ol, m);
        *ol = 0;
        return A_RC5_CBCEncryptFinal(ctx.data());
      },
      &fs);
  EXPECT_EQ(fs, ALG_OK);
  return out;
}

// --- tests -------------------------------------------------------------------

TEST(Rc5, DesignerVectors32) {
  const auto lines = ReadData("rc5_32_12_16_designer.txt");
  ASSERT_EQ(lines.size(), 5u);
  for (const auto &l : lines) {
    const Bytes key = FromHex(l[0]), pt = FromHex(l[1]);
    // Checking the model against the published vector first is what makes it fit to act as the
    // oracle in MatchesModel.
    EXPECT_EQ(ToHex(ModelEncrypt<std::uint32_t>(key, 12, pt)), l[2]);
    Table32 t(key, 12);
    EXPECT_EQ(ToHex(Block32(t, pt, false)), l[2]);
    EXPECT_EQ(ToHex(Block32(t, FromHex(l[2]), true)), l[1]);
  }
}

TEST(Rc5, Rfc2040CbcVectors) {
  std::mt19937 rng(2040);
  const auto lines = ReadData("rc5_cbc_rfc2040.txt");
  ASSERT_EQ(lines.size(), 22u);
  for (const auto &l : lines) {
    // The fields of a line are rounds, key, IV, plaintext and ciphertext.
    const unsigned r = (unsigned)std::stoul(l[0]);
    const Bytes key = FromHex(l[1]), iv = FromHex(l[2]), pt = FromHex(l[3]);
    EXPECT_EQ(ToHex(ModelCbc(key, r, iv, pt)), l[4]);
    // hold also picks the split, so each vector runs three of the nine pairs; MatchesModel goes
    // through the rest.
    for (unsigned hold = 0; hold < 3; hold++) {
      EXPECT_EQ(ToHex(RunRc5Cbc(key, r, iv, pt, false, hold, kAllSplits[hold], rng)), l[4]);
      EXPECT_EQ(ToHex(RunRc5Cbc(key, r, iv, FromHex(l[4]), true, hold, kAllSplits[hold], rng)),
                l[3]);
    }
  }
}

TEST(Rc5, Vector64) {
  const auto lines = ReadData("rc5_64_24_24.txt");
  ASSERT_EQ(lines.size(), 1u);
  const auto &l = lines[0];
  // The fields are rounds, key, plaintext and ciphertext, with no IV as this is a single block.
  const unsigned r = (unsigned)std::stoul(l[0]);
  const Bytes key = FromHex(l[1]), pt = FromHex(l[2]);
  EXPECT_EQ(ToHex(ModelEncrypt<std::uint64_t>(key, r, pt)), l[3]);
  Table64 t(key, r);
  EXPECT_EQ(ToHex(Block64(t, pt, false)), l[3]);
  EXPECT_EQ(ToHex(Block64(t, FromHex(l[3]), true)), l[2]);
}

// Random keys of 0..255 bytes and 0..255 rounds, the ends included: both
// word sizes against the model and back through decryption; RC5-CBC in every
// split and hold-back mode.
TEST(Rc5, MatchesModel) {
  std::mt19937 rng(5);
  for (int n = 0; n < kDiffRounds; n++) {
    const unsigned keyLen = n == 0 ? 0 : n == 1 ? 255 : rng() % 256;
    // Round 0 has an empty key and no rounds, round 1 has 255 of both, and round 2 has no rounds
    // with a random key. The others use 0..39 rounds, and every tenth adds 200: n = 10 gives
    // 200..239.
    const unsigned r = n == 0   ? 0
                       : n == 1 ? 255
                       : n == 2 ? 0
                                : rng() % 40 + (n % 10 == 0 ? 200 : 0);
    const Bytes key = RandomBytes(rng, keyLen), b8 = RandomBytes(rng, 8),
                b16 = RandomBytes(rng, 16);
    Table32 t32(key, r);
    const Bytes c8 = Block32(t32, b8, false);
    ASSERT_EQ(c8, ModelEncrypt<std::uint32_t>(key, r, b8)) << keyLen << " " << r;
    ASSERT_EQ(Block32(t32, c8, true), b8);
    Table64 t64(key, r);
    const Bytes c16 = Block64(t64, b16, false);
    ASSERT_EQ(c16, ModelEncrypt<std::uint64_t>(key, r, b16)) << keyLen << " " << r;
    ASSERT_EQ(Block64(t64, c16, true), b16);

    const Bytes iv = RandomBytes(rng, 8), pt = RandomBytes(rng, 8 * (rng() % 20));
    // The model's ciphertext is also the input for decryption, so matching mistakes in the
    // engine's two directions cannot cancel out.
    const Bytes ct = ModelCbc(key, r, iv, pt);
    const unsigned hold = (unsigned)n % 3;
    const Split how = kAllSplits[(n / 3) % 3];
    ASSERT_EQ(RunRc5Cbc(key, r, iv, pt, false, hold, how, rng), ct);
    ASSERT_EQ(RunRc5Cbc(key, r, iv, ct, true, hold, how, rng), pt);
  }
}

TEST(Rc5, LimitsGiveNotSupported) {
  // All 256 bytes exist, so the case that is one over the limit still points at real storage.
  Bytes key(256, 0x33), iv(8, 0);
  struct Case {
    unsigned keyLen, rounds;
    AlgaeStatus want;
  } cases[] = {{256, 12, ALG_ERR_NOT_SUPPORTED},
               {16, 256, ALG_ERR_NOT_SUPPORTED},
               {255, 12, ALG_OK},
               {16, 255, ALG_OK},
               {0, 0, ALG_OK}};
  for (const Case &c : cases) {
    ITEM k{key.data(), c.keyLen};
    const unsigned r = c.rounds > 255 ? 255 : c.rounds;  // tables sized for what is built
    std::vector<std::uint32_t> t32(A_RC5KeyTableLen(r) / 4), t64(A_RC5_64KeyTableLen(r) / 4);
    EXPECT_EQ(A_RC5Init(t32.data(), &k, c.rounds), c.want);
    // This holds for refused inits too: 256 rounds leave 256 here, and a 256-byte key leaves 12.
    EXPECT_EQ(t32[0], c.rounds);  // the rounds are stored first
    EXPECT_EQ(A_RC5Init64(t64.data(), &k, c.rounds), c.want);
    EXPECT_EQ(t64[0], c.rounds);
    std::vector<std::uint32_t> ctx(A_RC5_CBCContextLen(r) / 4, 0xA5A5A5A5u);
    RC5CBCParams params{16, c.rounds, 32, iv.data()};
    EXPECT_EQ(A_RC5_CBCEncryptInit(ctx.data(), &k, &params, 0), c.want);
    EXPECT_EQ(A_RC5_CBCDecryptInit(ctx.data(), &k, &params, 1), c.want);
    if (c.want != ALG_OK) {
      // Word 8 is byte offset 32 of the context. It must still hold the fill pattern after both
      // refused inits.
      EXPECT_EQ(ctx[8], 0xA5A5A5A5u);  // the CBC head (pendingLen) is untouched
    }
  }
}

// The two-word helpers against native 64-bit arithmetic.
TEST(Rc5, SixtyFourBitHelpers) {
  std::mt19937_64 rng(64);
  for (int n = 0; n < 2000; n++) {
    // In the first four rounds y is all ones, so x + y is x - 1 and the low word carries into the
    // high one unless x's low word is zero.
    const std::uint64_t x = rng(), y = n < 4 ? ~0ull : rng();
    // Counts of 0..69 go past the word size, so the helpers have to reduce them modulo 64: 69
    // rotates by 5.
    const unsigned bits = (unsigned)(rng() % 70);
    unsigned char be[8];
    for (int i = 0; i < 8; i++) be[i] = (unsigned char)(x >> (56 - 8 * i));
    auto fromBE = [&] {
      std::uint64_t v = 0;
      for (int i = 0; i < 8; i++) v = (v << 8) | be[i];
      return v;
    };
    const unsigned s = bits & 63;
    RC5_Rotate64LeftBE(be, bits);
    // A zero count is handled apart because x >> 64 is undefined in C++.
    ASSERT_EQ(fromBE(), s ? (x << s) | (x >> (64 - s)) : x);
    RC5_Rotate64RightBE(be, bits);
    ASSERT_EQ(fromBE(), x);

    // These halves are stored low word first, unlike the big-endian bytes above.
    std::uint32_t a[2] = {(std::uint32_t)x, (std::uint32_t)(x >> 32)};
    const std::uint32_t b[2] = {(std::uint32_t)y, (std::uint32_t)(y >> 32)};
    auto val = [&] { return (std::uint64_t)a[1] << 32 | a[0]; };
    addRC5(a, b);
    ASSERT_EQ(val(), x + y);
    subRC5(a, b);
    ASSERT_EQ(val(), x);
    // This helper takes the high word before the low one, the reverse of the array order. The
    // subtraction has just restored a to x.
    addRC5Const(a, b[1], b[0]);
    ASSERT_EQ(val(), x + y);

    unsigned char v[8] = {0};
    // Positions are whole bytes from 0 to 56, counted from the low end: 8 puts C3 into v[6]. As v
    // starts at zero, no carry arises here.
    const unsigned pos = 8 * (unsigned)(rng() % 8);
    shiftAndAddRC5_64(v, pos, 0xC3);
    std::uint64_t got = 0;
    for (int i = 0; i < 8; i++) got = (got << 8) | v[i];
    ASSERT_EQ(got, (std::uint64_t)0xC3 << pos);
  }
}

}  // namespace
