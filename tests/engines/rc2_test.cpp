// RC2 and RC2-CBC: RFC 2268 known answers (each also confirmed by OpenSSL
// and Nettle here), both libraries as oracles on random keys and effective
// lengths, and the parameter limits.
#include "engines/rc2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nettle/arctwo.h>
#include <openssl/rc2.h>

#include "cbc_util.h"

using namespace veska;

using namespace engtest;

namespace {

// The ITEM borrows the vector's storage, so b has to outlive it and must not be resized while it
// is in use.
ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

// Passes the effective bits apart from the key's byte length, as RC2 treats them as two separate
// parameters. ECB on a single 8-byte block gives the bare cipher, with no chaining.
Bytes OpenSslBlock(const Bytes &key, unsigned int bits, const Bytes &in) {
  RC2_KEY k;
  RC2_set_key(&k, (int)key.size(), key.data(), (int)bits);
  Bytes out(8);
  RC2_ecb_encrypt(in.data(), out.data(), &k, RC2_ENCRYPT);
  return out;
}

// The ekb form of Nettle's key setup takes the effective bits explicitly, so the same key and bits
// pair can go to both oracles.
Bytes NettleBlock(const Bytes &key, unsigned int bits, const Bytes &in) {
  arctwo_ctx c;
  arctwo_set_key_ekb(&c, key.size(), key.data(), bits);
  Bytes out(8);
  arctwo_encrypt(&c, 8, out.data(), in.data());
  return out;
}

TEST(Rc2, Rfc2268KnownAnswers) {
  const auto lines = ReadData("rc2_rfc2268.txt");
  // Without this count an empty data file would let the loop pass with nothing tested.
  ASSERT_EQ(lines.size(), 8u);
  for (const auto &l : lines) {
    Bytes key = FromHex(l[0]);
    const unsigned int bits = (unsigned int)std::stoul(l[1]);
    const Bytes pt = FromHex(l[2]);
    // The oracles go first: if they disagree with l[3], the data line is at fault, not the engine.
    EXPECT_EQ(ToHex(OpenSslBlock(key, bits, pt)), l[3]);
    EXPECT_EQ(ToHex(NettleBlock(key, bits, pt)), l[3]);
    RC2KeyTable t;
    ITEM k = Item(key);
    ASSERT_EQ(RC2Init(&t, &k, bits), ALG_OK);
    unsigned char block[8];
    RC2Encrypt(&t, block, pt.data());
    EXPECT_EQ(ToHex(block, 8), l[3]) << l[0] << " " << bits;
    // Output and input are the same buffer, so in-place decryption is covered as well.
    RC2Decrypt(&t, block, block);
    EXPECT_EQ(ToHex(block, 8), l[2]);
  }
}

// Random key lengths 1..128 and effective bits 1..1024 (the ends included):
// single blocks against OpenSSL and Nettle, then RC2-CBC against OpenSSL's
// RC2-CBC in every split and hold-back mode.
TEST(Rc2, MatchesOpenSslAndNettle) {
  std::mt19937 rng(2268);
  for (int n = 0; n < kDiffRounds; n++) {
    // Rounds 0 and 1 pin the corners: a 1-byte key with 1 bit, then 128 bytes with 1024 bits.
    // Round 2 draws 1017..1023 bits, where (bits + 7) / 8 is already 128 although the top byte is
    // still masked; a free draw would seldom land there.
    const std::size_t keyLen = n == 0 ? 1 : n == 1 ? 128 : 1 + rng() % 128;
    const unsigned int bits = n == 0   ? 1
                              : n == 1 ? 1024
                              : n == 2 ? 1017 + rng() % 7
                                       : 1 + rng() % 1024;
    Bytes key = RandomBytes(rng, keyLen), iv = RandomBytes(rng, 8);
    const Bytes block = RandomBytes(rng, 8);
    RC2KeyTable t;
    ITEM k = Item(key);
    ASSERT_EQ(RC2Init(&t, &k, bits), ALG_OK);
    unsigned char out[8];
    RC2Encrypt(&t, out, block.data());
    const Bytes want = OpenSslBlock(key, bits, block);
    ASSERT_EQ(Bytes(out, out + 8), want) << keyLen << " " << bits;
    // Nettle 3.8 skips the effective-length step when 1017..1023 bits make
    // T8 = 128 (RFC 2268 step 2 still masks L[0]); OpenSSL follows the RFC.
    if (bits <= 1016 || bits == 1024) {
      ASSERT_EQ(NettleBlock(key, bits, block), want) << keyLen << " " << bits;
    }
    RC2Decrypt(&t, out, out);
    ASSERT_EQ(Bytes(out, out + 8), block);

    // Gives 0 to 29 whole blocks, so the empty message can occur too.
    const Bytes pt = RandomBytes(rng, 8 * (rng() % 30));
    const Bytes ct = OpenSslCipher("RC2-CBC", key, iv, pt, true, (int)bits);
    // Equal sizes show that the oracle added no padding, which the comparison with the engine's
    // output depends on.
    ASSERT_EQ(ct.size(), pt.size());
    // The hold-back mode changes every round and the split every third, so nine rounds in a row
    // cover all nine pairs. Round 4, for example, has hold 1 and split index 1.
    const unsigned int hold = (unsigned int)n % 3;
    const Split how = kAllSplits[(n / 3) % 3];
    RC2CBCParams params{bits, iv.data()};
    RC2_CBC_CTX ctx;
    AlgaeStatus fs;
    ASSERT_EQ(A_RC2_CBCEncryptInit(&ctx, &k, &params, hold), ALG_OK);
    Bytes got = RunCbc(
        pt, how, rng, false, hold, &ctx.cbc,
        [&](unsigned char *o, unsigned int *ol, unsigned int m, const unsigned char *i,
            unsigned int il) { return A_RC2_CBCEncryptUpdate(&ctx, o, ol, m, i, il); },
        [&](unsigned char *, unsigned int *ol, unsigned int) {
          *ol = 0;
          // Encryption's Final has no output parameters, so the wrapper reports zero bytes itself.
          return A_RC2_CBCEncryptFinal(&ctx);
        },
        &fs);
    ASSERT_EQ(fs, ALG_OK);
    ASSERT_EQ(got, ct);
    // The same context is initialised again for decryption, so nothing left from the encryption
    // may affect the result.
    ASSERT_EQ(A_RC2_CBCDecryptInit(&ctx, &k, &params, hold), ALG_OK);
    got = RunCbc(
        ct, how, rng, true, hold, &ctx.cbc,
        [&](unsigned char *o, unsigned int *ol, unsigned int m, const unsigned char *i,
            unsigned int il) { return A_RC2_CBCDecryptUpdate(&ctx, o, ol, m, i, il); },
        [&](unsigned char *o, unsigned int *ol, unsigned int m) {
          return A_RC2_CBCDecryptFinal(&ctx, o, ol, m);
        },
        &fs);
    ASSERT_EQ(fs, ALG_OK);
    ASSERT_EQ(got, pt);
  }
}

TEST(Rc2, LimitsGiveNotSupported) {
  // One byte over the limit, so that the 129-byte case still points at real storage.
  Bytes key(129, 0x42), iv(8, 0);
  struct Case {
    unsigned int keyLen, bits;
    AlgaeStatus want;
  } cases[] = {{0, 64, ALG_ERR_NOT_SUPPORTED},
               {129, 64, ALG_ERR_NOT_SUPPORTED},
               {8, 0, ALG_ERR_NOT_SUPPORTED},
               {8, 1025, ALG_ERR_NOT_SUPPORTED},
               {128, 1024, ALG_OK},
               {1, 1, ALG_OK}};
  for (const Case &c : cases) {
    RC2KeyTable t;
    ITEM k{key.data(), c.keyLen};
    EXPECT_EQ(RC2Init(&t, &k, c.bits), c.want) << c.keyLen << " " << c.bits;
    RC2_CBC_CTX ctx;
    // A known pattern makes any write by a refused init visible in the check of pendingLen below.
    std::memset(&ctx, 0xA5, sizeof ctx);
    RC2CBCParams params{c.bits, iv.data()};
    EXPECT_EQ(A_RC2_CBCEncryptInit(&ctx, &k, &params, 0), c.want);
    EXPECT_EQ(A_RC2_CBCDecryptInit(&ctx, &k, &params, 1), c.want);
    if (c.want != ALG_OK) {
      EXPECT_EQ(ctx.cbc.pendingLen, 0xA5A5A5A5u);  // nothing else happened
    }
  }
}

}  // namespace
