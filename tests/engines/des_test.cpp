// DES, triple DES and DESX with their CBC engines: FIPS 81 known answers and
// OpenSSL as oracle for every engine in every split and hold-back mode.
#include "engines/des.h"

#include <gtest/gtest.h>

#include "cbc_util.h"
#include "engines/des_cbc.h"

using namespace veska;

using namespace engtest;

namespace {

// The value says which of Engine's three contexts is in use. In Init and Update kDesx is the
// default arm, and in the conditional chains it is the last branch, so a value added here would
// run as DESX until those places are extended.
enum class Family { kDes, kEde3, kDesx };

// One CBC engine behind a uniform face, so each test runs all three.
struct Engine {
  Family family;
  DES_CBC_CTX des;
  DES_EDE3_CBC_CTX ede3;
  DESX_CBC_CTX desx;

  explicit Engine(Family f) : family(f) {}
  // Single DES takes one 8-byte key. Triple DES takes three of them, and DESX takes K and two
  // 8-byte whitening values, so both come to 24 bytes.
  unsigned int KeyLen() const { return family == Family::kDes ? 8 : 24; }
  // RunCbc reads pendingLen from this state before each call to predict the output length, so it
  // must belong to the same context that Update and Final work on.
  SecretCbcContext *Cbc() {
    return family == Family::kDes ? &des.cbc : family == Family::kEde3 ? &ede3.cbc : &desx.cbc;
  }
  void Init(bool decrypt, const Bytes &key, const Bytes &iv, unsigned int hold) {
    AlgaeStatus s;
    switch (family) {
      case Family::kDes:
        s = decrypt ? A_DES_CBCDecryptInit(&des, key.data(), iv.data(), hold)
                    : A_DES_CBCEncryptInit(&des, key.data(), iv.data(), hold);
        break;
      case Family::kEde3:
        s = decrypt ? A_DES_EDE3_CBCDecryptInit(&ede3, key.data(), iv.data(), hold)
                    : A_DES_EDE3_CBCEncryptInit(&ede3, key.data(), iv.data(), hold);
        break;
      default:
        s = decrypt ? A_DESX_CBCDecryptInit(&desx, key.data(), iv.data(), hold)
                    : A_DESX_CBCEncryptInit(&desx, key.data(), iv.data(), hold);
    }
    // A fatal assertion needs a void function and leaves only this one. The calling test goes on
    // to Run with the failure already recorded.
    ASSERT_EQ(s, ALG_OK);
  }
  AlgaeStatus Update(bool decrypt, unsigned char *o, unsigned int *ol, unsigned int max,
                     const unsigned char *i, unsigned int il) {
    switch (family) {
      case Family::kDes:
        return decrypt ? A_DES_CBCDecryptUpdate(&des, o, ol, max, i, il)
                       : A_DES_CBCEncryptUpdate(&des, o, ol, max, i, il);
      case Family::kEde3:
        return decrypt ? A_DES_EDE3_CBCDecryptUpdate(&ede3, o, ol, max, i, il)
                       : A_DES_EDE3_CBCEncryptUpdate(&ede3, o, ol, max, i, il);
      default:
        return decrypt ? A_DESX_CBCDecryptUpdate(&desx, o, ol, max, i, il)
                       : A_DESX_CBCEncryptUpdate(&desx, o, ol, max, i, il);
    }
  }
  // The encrypting Final routines take no output arguments, so the length is set to zero here.
  // RunCbc starts it at 12345 and appends that many bytes of the tail once Final succeeds, so it
  // would otherwise read far past the buffer.
  AlgaeStatus Final(bool decrypt, unsigned char *o, unsigned int *ol, unsigned int max) {
    if (!decrypt) {
      *ol = 0;
      return family == Family::kDes    ? A_DES_CBCEncryptFinal(&des)
             : family == Family::kEde3 ? A_DES_EDE3_CBCEncryptFinal(&ede3)
                                       : A_DESX_CBCEncryptFinal(&desx);
    }
    return family == Family::kDes    ? A_DES_CBCDecryptFinal(&des, o, ol, max)
           : family == Family::kEde3 ? A_DES_EDE3_CBCDecryptFinal(&ede3, o, ol, max)
                                     : A_DESX_CBCDecryptFinal(&desx, o, ol, max);
  }
  // The hold passed here must be the one given to Init, because RunCbc computes the expected
  // lengths from it. The lambdas fix the direction, which the update and final signatures of
  // RunCbc have no place for.
  Bytes Run(bool decrypt, unsigned int hold, const Bytes &msg, Split how, std::mt19937 &rng,
            AlgaeStatus *finalStatus, bool inPlace = false) {
    return RunCbc(
        msg, how, rng, decrypt, hold, Cbc(),
        [&](unsigned char *o, unsigned int *ol, unsigned int m, const unsigned char *i,
            unsigned int il) { return Update(decrypt, o, ol, m, i, il); },
        [&](unsigned char *o, unsigned int *ol, unsigned int m) {
          return Final(decrypt, o, ol, m);
        },
        finalStatus, inPlace);
  }
};

// OpenSSL's name and key layout for each engine. OpenSSL orders a DESX key
// as K, input whitening, output whitening, which is our layout too.
Bytes OpenSslCbc(Family f, const Bytes &key, const Bytes &iv, const Bytes &in, bool encrypt) {
  const char *name = f == Family::kDes    ? "DES-CBC"
                     : f == Family::kEde3 ? "DES-EDE3-CBC"
                                          : "DESX-CBC";
  return OpenSslCipher(name, key, iv, in, encrypt);
}

TEST(Des, Fips81KnownAnswers) {
  std::mt19937 rng(81);
  const auto lines = ReadData("des_fips81.txt");
  // Demanding both lines keeps an empty data file from passing as a loop that never runs.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto &l : lines) {
    const Bytes key = FromHex(l[1]), iv = FromHex(l[2]), pt = FromHex(l[3]), ct = FromHex(l[4]);
    if (l[0] == "ecb") {
      DESSchedule enc, dec;
      DESEncryptInit(&enc, key.data());
      DESDecryptInit(&dec, key.data());
      for (std::size_t i = 0; i < pt.size(); i += 8) {
        unsigned char block[8];
        DES(&enc, block, pt.data() + i);
        EXPECT_EQ(ToHex(block, 8), ToHex(ct.data() + i, 8));
        // The output overwrites the input here, so this also shows that DES has read the whole
        // block before it writes.
        DES(&dec, block, block);  // in place
        EXPECT_EQ(ToHex(block, 8), ToHex(pt.data() + i, 8));
      }
    } else {
      Engine e(Family::kDes);
      for (Split how : kAllSplits) {
        // Hold 0, 1 and 2 keep back 0, 1 and 9 bytes when decrypting. For 24 bytes in one piece,
        // Update gives 24, then (24 - 1) & ~7 = 16, then (24 - 9) & ~7 = 8, and Final supplies the
        // remaining 0, 8 or 16. The joined output is the same each time.
        for (unsigned int hold = 0; hold < 3; hold++) {
          AlgaeStatus fs;
          e.Init(false, key, iv, hold);
          EXPECT_EQ(ToHex(e.Run(false, hold, pt, how, rng, &fs)), l[4]);
          EXPECT_EQ(fs, ALG_OK);
          e.Init(true, key, iv, hold);
          EXPECT_EQ(ToHex(e.Run(true, hold, ct, how, rng, &fs)), l[3]);
          EXPECT_EQ(fs, ALG_OK);
        }
      }
    }
  }
}

// Triple DES encrypts with the first key, decrypts with the second and encrypts with the third.
// With equal keys the first two steps cancel, which leaves one DES encryption.
TEST(Des, EdeWithOneKeyThriceIsSingleDes) {
  std::mt19937 rng(3);
  for (int n = 0; n < 50; n++) {
    Bytes k = RandomBytes(rng, 8), block = RandomBytes(rng, 8);
    Bytes k3 = k;
    k3.insert(k3.end(), k.begin(), k.end());
    k3.insert(k3.end(), k.begin(), k.end());
    DESSchedule s;
    DESEDERecord r, rd;
    DESEncryptInit(&s, k.data());
    DES_EDEEncryptInit(&r, k3.data());
    DES_EDEDecryptInit(&rd, k3.data());
    unsigned char a[8], b[8];
    DES(&s, a, block.data());
    DES_EDE(&r, b, block.data());
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
    DES_EDE(&rd, b, b);
    EXPECT_EQ(ToHex(b, 8), ToHex(block));
  }
}

// Random keys, IVs and lengths (multiples of 8) against OpenSSL, both
// directions, every hold-back mode, whole, byte by byte and in random pieces,
// with separate buffers and in place.
TEST(Des, CbcEnginesMatchOpenSsl) {
  std::mt19937 rng(46);
  for (Family f : {Family::kDes, Family::kEde3, Family::kDesx}) {
    Engine e(f);
    for (int n = 0; n < kDiffRounds; n++) {
      const Bytes key = RandomBytes(rng, e.KeyLen()), iv = RandomBytes(rng, 8);
      // The length is 0 to 39 blocks, that is 0 to 312 bytes, so the empty message comes up too.
      const Bytes pt = RandomBytes(rng, 8 * (rng() % 40));
      const Bytes ct = OpenSslCbc(f, key, iv, pt, true);
      // OpenSslCipher answers a failure with an empty result, which this size check catches
      // whenever there is plaintext. The round trip below then checks the oracle before the engine
      // is measured against it.
      ASSERT_EQ(ct.size(), pt.size());
      ASSERT_EQ(OpenSslCbc(f, key, iv, ct, false), pt);
      // The three settings are digits of n, so the combinations repeat after 3 * 3 * 2 = 18
      // rounds. For n = 14 the split is number 2, the hold is 4 % 3 = 1 and the run is in place.
      // Even the 40 rounds of a sanitizer build go through each combination twice.
      const Split how = kAllSplits[n % 3];
      const unsigned int hold = (unsigned int)(n / 3) % 3;
      const bool inPlace = (n / 9) % 2 == 1;
      AlgaeStatus fs;
      e.Init(false, key, iv, hold);
      ASSERT_EQ(e.Run(false, hold, pt, how, rng, &fs, inPlace), ct) << (int)f << " " << n;
      ASSERT_EQ(fs, ALG_OK);
      e.Init(true, key, iv, hold);
      ASSERT_EQ(e.Run(true, hold, ct, how, rng, &fs, inPlace), pt) << (int)f << " " << n;
      ASSERT_EQ(fs, ALG_OK);
    }
  }
}

// The block functions alone, on single blocks, decrypt schedule included.
TEST(Des, BlockFunctionsMatchOpenSsl) {
  std::mt19937 rng(64);
  const Bytes zeroIv(8, 0);
  for (int n = 0; n < kDiffRounds; n++) {
    // One 24-byte draw serves all three ciphers: DES reads its first 8 bytes, triple DES and DESX
    // the whole.
    const Bytes k = RandomBytes(rng, 24), block = RandomBytes(rng, 8);
    unsigned char out[8];
    DESSchedule s;
    DESEncryptInit(&s, k.data());
    DES(&s, out, block.data());
    EXPECT_EQ(Bytes(out, out + 8),
              OpenSslCipher("DES-ECB", Bytes(k.begin(), k.begin() + 8), {}, block, true));
    DESEDERecord r;
    DES_EDEEncryptInit(&r, k.data());
    DES_EDE(&r, out, block.data());
    EXPECT_EQ(Bytes(out, out + 8), OpenSslCipher("DES-EDE3-ECB", k, {}, block, true));
    DESXRecord x;
    DESXEncryptInit(&x, k.data());
    DESXEncrypt(&x, out, block.data());
    // DESX-CBC with a zero IV on one block is DESX itself.
    EXPECT_EQ(Bytes(out, out + 8), OpenSslCbc(Family::kDesx, k, zeroIv, block, true));
    // The record is set up again for decryption, and the block is then decrypted over itself.
    DESXDecryptInit(&x, k.data());
    DESXDecrypt(&x, out, out);
    EXPECT_EQ(Bytes(out, out + 8), block);
  }
}

}  // namespace
