// The CBC layer's bookkeeping: output lengths per call, hold-back modes,
// restarts, IV replacement, refused lengths and wrapped lengths. DES is the
// block function; OpenSSL's DES-CBC is the reference for the bytes.
#include "engines/secret_cbc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cbc_util.h"
#include "engines/des.h"

using namespace veska;

using namespace engtest;

namespace {

struct Fixture {
  DESSchedule enc, dec;
  SecretCbcContext cbc;
  Bytes key, iv;
  explicit Fixture(unsigned seed) {
    std::mt19937 rng(seed);
    key = RandomBytes(rng, 8);
    iv = RandomBytes(rng, 8);
    DESEncryptInit(&enc, key.data());
    DESDecryptInit(&dec, key.data());
  }
  AlgaeStatus Enc(unsigned char *o, unsigned int *ol, unsigned int max, const Bytes &in) {
    return SecretCBCEncryptUpdate(&cbc, &enc, DES, o, ol, max, in.data(), (unsigned int)in.size());
  }
  AlgaeStatus Dec(unsigned char *o, unsigned int *ol, unsigned int max, const Bytes &in) {
    return SecretCBCDecryptUpdate(&cbc, &dec, DES, o, ol, max, in.data(), (unsigned int)in.size());
  }
  AlgaeStatus DecFinal(unsigned char *o, unsigned int *ol, unsigned int max) {
    return SecretCBCDecryptFinal(&cbc, &dec, DES, o, ol, max);
  }
  Bytes Reference(const Bytes &pt) { return OpenSslCipher("DES-CBC", key, iv, pt, true); }
};

Bytes Slice(const Bytes &b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + (long)from, b.begin() + (long)(from + n));
}

TEST(SecretCbc, EncryptWritesWholeBlocksAndRefusesAPartialFinal) {
  Fixture f(1);
  std::mt19937 rng(2);
  const Bytes msg = RandomBytes(rng, 24);
  const Bytes want = f.Reference(msg);
  SecretCBCInit(&f.cbc, f.iv.data(), 0);
  Bytes out(24);
  unsigned int n;
  // 3 + 9 + 8 = 20 bytes: 0, 8 and 8 bytes out, 4 left for Final.
  ASSERT_EQ(f.Enc(out.data(), &n, 24, Slice(msg, 0, 3)), ALG_OK);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(f.Enc(out.data(), &n, 24, Slice(msg, 3, 9)), ALG_OK);
  EXPECT_EQ(n, 8u);
  ASSERT_EQ(f.Enc(out.data() + 8, &n, 24, Slice(msg, 12, 8)), ALG_OK);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(Slice(out, 0, 16), Slice(want, 0, 16));
  EXPECT_EQ(SecretCBCEncryptFinal(&f.cbc), ALG_ERR_LEN);
  EXPECT_EQ(f.cbc.pendingLen, 0u);

  // Restarted: the next message runs from the IV without a new Init, and
  // 24 bytes end with a clean Final.
  ASSERT_EQ(f.Enc(out.data(), &n, 24, msg), ALG_OK);
  EXPECT_EQ(n, 24u);
  EXPECT_EQ(out, want);
  EXPECT_EQ(SecretCBCEncryptFinal(&f.cbc), ALG_OK);
}

TEST(SecretCbc, HoldBackModes) {
  Fixture f(3);
  std::mt19937 rng(4);
  const Bytes pt = RandomBytes(rng, 24);
  const Bytes ct = f.Reference(pt);
  Bytes out(24);
  unsigned int n;

  // Mode 1: 16 bytes in one update write 8 and hold 8; Final writes 8.
  SecretCBCInit(&f.cbc, f.iv.data(), 1);
  ASSERT_EQ(f.Dec(out.data(), &n, 24, Slice(ct, 0, 16)), ALG_OK);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(f.cbc.pendingLen, 8u);
  ASSERT_EQ(f.DecFinal(out.data() + 8, &n, 8), ALG_OK);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(Slice(out, 0, 16), Slice(pt, 0, 16));

  // Mode 0: all 16 at once, Final writes nothing.
  SecretCBCInit(&f.cbc, f.iv.data(), 0);
  ASSERT_EQ(f.Dec(out.data(), &n, 24, Slice(ct, 0, 16)), ALG_OK);
  EXPECT_EQ(n, 16u);
  ASSERT_EQ(f.DecFinal(out.data(), &n, 24), ALG_OK);
  EXPECT_EQ(n, 0u);

  // Mode 2: 24 bytes write 8 and hold 16; Final writes both blocks.
  SecretCBCInit(&f.cbc, f.iv.data(), 2);
  ASSERT_EQ(f.Dec(out.data(), &n, 24, ct), ALG_OK);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(f.cbc.pendingLen, 16u);
  ASSERT_EQ(f.DecFinal(out.data() + 8, &n, 16), ALG_OK);
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(out, pt);
}

// Every mode gives the plain decryption whatever the split, with separate
// buffers or in place, and leaves in Final exactly what it held back.
TEST(SecretCbc, EveryModeAndSplitDecryptsAlike) {
  Fixture f(5);
  std::mt19937 rng(6);
  for (int n = 0; n < 60; n++) {
    const Bytes pt = RandomBytes(rng, 8 * (rng() % 12));
    const Bytes ct = f.Reference(pt);
    const bool inPlace = n % 2 == 1;
    for (unsigned int hold = 0; hold < 3; hold++) {
      for (Split how : kAllSplits) {
        SecretCBCInit(&f.cbc, f.iv.data(), hold);
        AlgaeStatus fs;
        Bytes got = RunCbc(
            ct, how, rng, true, hold, &f.cbc,
            [&](unsigned char *o, unsigned int *ol, unsigned int m, const unsigned char *i,
                unsigned int il) {
              return SecretCBCDecryptUpdate(&f.cbc, &f.dec, DES, o, ol, m, i, il);
            },
            [&](unsigned char *o, unsigned int *ol, unsigned int m) {
              return f.DecFinal(o, ol, m);
            },
            &fs, inPlace);
        ASSERT_EQ(fs, ALG_OK);
        ASSERT_EQ(got, pt) << hold << " " << pt.size();
      }
    }
  }
}

TEST(SecretCbc, ShortOutputIsRefusedAndTheContextKept) {
  Fixture f(7);
  std::mt19937 rng(8);
  const Bytes pt = RandomBytes(rng, 21);
  const Bytes ct = f.Reference(Slice(pt, 0, 16));
  Bytes out(24);
  unsigned int n = 99;

  SecretCBCInit(&f.cbc, f.iv.data(), 0);
  ASSERT_EQ(f.Enc(out.data(), &n, 8, Slice(pt, 0, 5)), ALG_OK);
  const SecretCbcContext before = f.cbc;
  // 5 held + 16 = 21: 16 to write, room for 15.
  EXPECT_EQ(f.Enc(out.data(), &n, 15, Slice(pt, 5, 16)), ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(n, 16u);  // the size needed
  EXPECT_EQ(0, std::memcmp(&before, &f.cbc, sizeof before));
  ASSERT_EQ(f.Enc(out.data(), &n, 16, Slice(pt, 5, 16)), ALG_OK);
  EXPECT_EQ(Slice(out, 0, 16), ct);

  SecretCBCInit(&f.cbc, f.iv.data(), 1);
  ASSERT_EQ(f.Dec(out.data(), &n, 0, Slice(ct, 0, 3)), ALG_OK);
  const SecretCbcContext held = f.cbc;
  // 3 + 13 = 16 bytes, one held back: 8 to write.
  EXPECT_EQ(f.Dec(out.data(), &n, 7, Slice(ct, 3, 13)), ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(0, std::memcmp(&held, &f.cbc, sizeof held));
  ASSERT_EQ(f.Dec(out.data(), &n, 8, Slice(ct, 3, 13)), ALG_OK);
  EXPECT_EQ(n, 8u);
  // Final's room is checked too; a failed Final restarts the context.
  EXPECT_EQ(f.DecFinal(out.data() + 8, &n, 7), ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(f.cbc.pendingLen, 0u);
  EXPECT_EQ(0, std::memcmp(f.cbc.chain, f.iv.data(), 8));
  EXPECT_EQ(Slice(out, 0, 8), Slice(pt, 0, 8));
}

TEST(SecretCbc, DecryptFinalRefusesAPartialBlock) {
  Fixture f(9);
  Bytes out(16);
  unsigned int n = 99;
  SecretCBCInit(&f.cbc, f.iv.data(), 0);
  ASSERT_EQ(f.Dec(out.data(), &n, 16, Bytes(13, 0x5a)), ALG_OK);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(f.DecFinal(out.data(), &n, 16), ALG_ERR_LEN);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(f.cbc.pendingLen, 0u);
}

TEST(SecretCbc, UnknownHoldModeIsRefused) {
  Fixture f(10);
  Bytes out(16);
  unsigned int n = 99;
  SecretCBCInit(&f.cbc, f.iv.data(), 3);
  EXPECT_EQ(f.Dec(out.data(), &n, 16, Bytes(16, 1)), ALG_ERR_NOT_INITIALIZED);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(f.cbc.pendingLen, 0u);
}

// A new IV copied into a live context leaves the running message alone and
// starts the next one.
TEST(SecretCbc, IvUpdateTakesEffectFromTheNextMessage) {
  Fixture f(11);
  std::mt19937 rng(12);
  const Bytes pt = RandomBytes(rng, 32), newIv = RandomBytes(rng, 8);
  const Bytes ct = f.Reference(pt);
  const Bytes ct2 = OpenSslCipher("DES-CBC", f.key, newIv, pt, true);
  Bytes out(32);
  unsigned int n;
  SecretCBCInit(&f.cbc, f.iv.data(), 0);
  ASSERT_EQ(f.Enc(out.data(), &n, 32, Slice(pt, 0, 16)), ALG_OK);
  SecretCBCIVUpdate(&f.cbc, newIv.data());
  ASSERT_EQ(f.Enc(out.data() + 16, &n, 16, Slice(pt, 16, 16)), ALG_OK);
  EXPECT_EQ(out, ct);
  ASSERT_EQ(SecretCBCEncryptFinal(&f.cbc), ALG_OK);
  ASSERT_EQ(f.Enc(out.data(), &n, 32, pt), ALG_OK);
  EXPECT_EQ(out, ct2);

  // Decryption alike, with the last block held back.
  SecretCBCInit(&f.cbc, f.iv.data(), 1);
  ASSERT_EQ(f.Dec(out.data(), &n, 32, ct), ALG_OK);
  SecretCBCIVUpdate(&f.cbc, newIv.data());
  ASSERT_EQ(f.DecFinal(out.data() + n, &n, 8), ALG_OK);
  EXPECT_EQ(out, pt);
  ASSERT_EQ(f.Dec(out.data(), &n, 32, ct2), ALG_OK);
  ASSERT_EQ(f.DecFinal(out.data() + n, &n, 8), ALG_OK);
  EXPECT_EQ(out, pt);
}

// Held bytes plus a length near 2^32 must not wrap to a small count (which
// would copy gigabytes into the 16-byte pending buffer): the call is refused
// before any input is read.
TEST(SecretCbc, LengthsNearTheTopDoNotWrap) {
  Fixture f(13);
  Bytes in(16, 7), out(16);
  unsigned int n;
  SecretCBCInit(&f.cbc, f.iv.data(), 0);
  ASSERT_EQ(f.Enc(out.data(), &n, 16, Bytes(5, 1)), ALG_OK);
  EXPECT_EQ(SecretCBCEncryptUpdate(&f.cbc, &f.enc, DES, out.data(), &n, 0xFFFFFFFFu, in.data(),
                                   0xFFFFFFFCu),
            ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(f.cbc.pendingLen, 5u);

  SecretCBCInit(&f.cbc, f.iv.data(), 2);
  ASSERT_EQ(f.Dec(out.data(), &n, 16, Bytes(16, 1)), ALG_OK);
  ASSERT_EQ(f.cbc.pendingLen, 16u);
  EXPECT_EQ(SecretCBCDecryptUpdate(&f.cbc, &f.dec, DES, out.data(), &n, 0xFFFFFFFFu, in.data(),
                                   0xFFFFFFFFu),
            ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(f.cbc.pendingLen, 16u);
}

}  // namespace
