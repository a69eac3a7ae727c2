// MD and the MAC: the permutation derived again from its stated procedure,
// and frozen known answers from an independent model.
#include <gtest/gtest.h>

#include <cstring>

#include "engines/mac.h"
#include "engines/md.h"
#include "engines/md2.h"
#include "engines/md5.h"
#include "engines/sharing.h"
#include "engines/sha1.h"
#include "kat.h"
#include "support/t_counting.h"

using namespace veska;

using namespace engtest;

namespace {

Bytes Md(const Bytes &msg, Split how, std::mt19937 &rng) {
  A_MD_CTX ctx;
  A_MDInit(&ctx);
  Feed(msg, how, rng, [&](const unsigned char *p, unsigned int n) { A_MDUpdate(&ctx, p, n); });
  Bytes d(16);
  A_MDFinal(&ctx, d.data());
  return d;
}

Bytes Md2(const Bytes &msg) {
  A_MD2_CTX ctx;
  A_MD2Init(&ctx);
  A_MD2Update(&ctx, msg.data(), (unsigned int)msg.size());
  Bytes d(16);
  A_MD2Final(&ctx, d.data());
  return d;
}

// Owns a MAC context as a byte buffer whose size depends on the MAC length. The constructor sizes
// and initialises it, so Update can follow at once, and Final may be called more than once on the
// same object.
struct Mac {
  explicit Mac(unsigned int len) : ctx(A_MACContextSize(len)) { A_MACInit(ctx.data(), len); }
  void Update(const Bytes &m) { A_MACUpdate(ctx.data(), m.data(), (unsigned int)m.size()); }
  AlgaeStatus Final(Bytes &out, unsigned int maxOut) {
    // A marker value: if A_MACFinal failed to report a length, outLen would show 12345 instead of
    // keeping an old, plausible one.
    unsigned int n = 12345;
    // The output is exactly maxOut bytes of 0xEE, so a test can tell which bytes A_MACFinal left
    // untouched.
    out.assign(maxOut, 0xEE);
    AlgaeStatus s = A_MACFinal(ctx.data(), out.data(), &n, maxOut);
    outLen = n;
    return s;
  }
  Bytes ctx;
  unsigned int outLen = 0;
};

// The table follows from the procedure in md.cpp, run on this toolkit's SHA-1.
TEST(MdPermutation, DerivedFromItsProcedure) {
  unsigned char p[256];
  for (int i = 0; i < 256; i++) p[i] = (unsigned char)i;
  unsigned char stream[20];
  // used = 20 marks the stream as spent, so the first draw hashes counter 0. Unused bytes carry
  // over from one i to the next; a new hash is made only after all 20 are taken.
  unsigned int used = 20, counter = 0;
  // A shuffle from the top down: position i is swapped with a position j in 0..i, and i = 0 needs
  // no draw.
  for (int i = 255; i >= 1; i--) {
    unsigned int n = (unsigned int)i + 1, b;
    do {
      if (used == 20) {
        const char label[] = "veska MD permutation";
        // The counter is hashed as four octets, high octet first, after the label without its
        // terminating zero. Another octet order or label length would give a different table.
        unsigned char c[4] = {(unsigned char)(counter >> 24), (unsigned char)(counter >> 16),
                              (unsigned char)(counter >> 8), (unsigned char)counter};
        A_SHA_CTX sha;
        A_SHAInit(&sha);
        A_SHAUpdate(&sha, (const unsigned char *)label, sizeof label - 1);
        A_SHAUpdate(&sha, c, 4);
        A_SHAFinal(&sha, stream);
        counter++;
        used = 0;
      }
      // Bytes at or above the largest multiple of n are drawn again, so that b % n is unbiased.
      // For n = 100 the limit is 256 - 56 = 200: bytes 200..255 are dropped and each j comes from
      // two byte values. For n = 256 nothing is dropped.
      b = stream[used++];
    } while (b >= 256 - 256 % n);
    unsigned int j = b % n;
    unsigned char tmp = p[i];
    p[i] = p[j];
    p[j] = tmp;
  }
  EXPECT_EQ(ToHex(p, 256), ToHex(PI_SUBST_VESKA1, 256));
}

TEST(MdPermutation, IsAPermutationUnlikeMd2s) {
  bool seen[256] = {};
  for (unsigned char v : PI_SUBST_VESKA1) seen[v] = true;
  for (bool s : seen) EXPECT_TRUE(s);
  // MD2's table begins 29 2e 43 c9 (RFC 1319).
  EXPECT_NE(ToHex(PI_SUBST_VESKA1, 4), "292e43c9");
  // The first line of the frozen file must be the perm line, which holds the first 32 table
  // entries in hex.
  auto lines = ReadData("md_mac_frozen.txt");
  ASSERT_EQ(lines[0][0], "perm");
  EXPECT_EQ(ToHex(PI_SUBST_VESKA1, 32), lines[0][1]);
}

TEST(Md, FrozenAnswers) {
  std::mt19937 rng(16);
  int count = 0;
  for (const auto &l : ReadData("md_mac_frozen.txt")) {
    if (l[0] != "md") continue;
    // An md line holds the tag, the repeat count, the message token and the digest.
    Bytes msg = Message(l[2], std::stoul(l[1]));
    for (Split how : kAllSplits) EXPECT_EQ(ToHex(Md(msg, how, rng)), l[3]) << l[2];
    count++;
  }
  // Lines with other tags are skipped silently, so the count catches md lines that were lost or
  // mistagged. Change it when adding answers.
  EXPECT_EQ(count, 8);
}

TEST(Md, DiffersFromMd2AndIsRepeatable) {
  std::mt19937 rng(17);
  // The lengths lie on both sides of the 16-byte block, with the empty message and two long ones.
  for (std::size_t len : {0, 1, 15, 16, 17, 100, 1000}) {
    Bytes msg = RandomBytes(rng, len);
    Bytes once = Md(msg, Split::kOneShot, rng);
    EXPECT_NE(once, Md2(msg)) << len;
    EXPECT_EQ(once, Md(msg, Split::kRandom, rng)) << len;
  }
}

TEST(Md, FinalZeroesContext) {
  A_MD_CTX ctx, zero;
  std::memset(&zero, 0, sizeof zero);
  A_MDInit(&ctx);
  const unsigned char abc[3] = {'a', 'b', 'c'};
  A_MDUpdate(&ctx, abc, 3);
  unsigned char d[16];
  A_MDFinal(&ctx, d);
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
  // And the next message starts from there.
  A_MDUpdate(&ctx, abc, 3);
  unsigned char d2[16];
  A_MDFinal(&ctx, d2);
  EXPECT_EQ(ToHex(d, 16), ToHex(d2, 16));
}

TEST(Mac, FrozenAnswers) {
  std::mt19937 rng(8);
  int count = 0;
  for (const auto &l : ReadData("md_mac_frozen.txt")) {
    if (l[0] != "mac") continue;
    // A mac line holds the tag, the MAC length, the repeat count, the message token and the MAC.
    unsigned int len = (unsigned int)std::stoul(l[1]);
    Bytes msg = Message(l[3], std::stoul(l[2]));
    for (Split how : kAllSplits) {
      Mac mac(len);
      Feed(msg, how, rng,
           [&](const unsigned char *p, unsigned int n) { A_MACUpdate(mac.ctx.data(), p, n); });
      Bytes out;
      // Three bytes more than the MAC needs: Final must report len, not the room it was given, and
      // leave the spare bytes alone.
      ASSERT_EQ(mac.Final(out, len + 3), ALG_OK);
      EXPECT_EQ(mac.outLen, len);
      EXPECT_EQ(ToHex(out.data(), len), l[4]) << l[3];
      EXPECT_EQ(out[len], 0xEE);  // nothing past the MAC
    }
    count++;
  }
  EXPECT_EQ(count, 16);
}

// Length 2 over one byte d: state {d ^ perm[0], 0}, read from position 1.
TEST(Mac, SingleByteLengthTwo) {
  Mac mac(2);
  // Eight bytes besides the two of state; the 8 + 4 buffer in NeverAllocate relies on the same
  // layout.
  EXPECT_EQ(mac.ctx.size(), 10u);
  mac.Update({0x5C});
  Bytes out;
  ASSERT_EQ(mac.Final(out, 2), ALG_OK);
  // Reading starts at position 1, which the single byte never reached, then wraps to position 0.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0x5C ^ PI_SUBST_VESKA1[0]);
}

// Too small an output: 10, the length still reported, the state kept for a
// retry; a successful Final resets the state but keeps the length.
TEST(Mac, ShortOutputKeepsState) {
  std::mt19937 rng(10);
  Bytes msg = RandomBytes(rng, 77);
  Mac ref(16);
  ref.Update(msg);
  Bytes want;
  ASSERT_EQ(ref.Final(want, 16), ALG_OK);

  Mac mac(16);
  mac.Update(msg);
  Bytes out;
  EXPECT_EQ(mac.Final(out, 15), ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(mac.outLen, 16u);
  for (unsigned char b : out) EXPECT_EQ(b, 0xEE);
  // No Update comes between the two Final calls, so matching the reference MAC shows that the
  // refused call did not disturb the state.
  ASSERT_EQ(mac.Final(out, 16), ALG_OK);
  EXPECT_EQ(out, want);

  // Ready for the next message with the same length.
  mac.Update(msg);
  ASSERT_EQ(mac.Final(out, 16), ALG_OK);
  EXPECT_EQ(out, want);
}

// Lengths the MAC method never passes still stay inside the context.
TEST(Mac, DegenerateLengths) {
  for (unsigned int len : {0u, 1u}) {
    Mac mac(len);
    mac.Update({1, 2, 3});
    Bytes out;
    ASSERT_EQ(mac.Final(out, 4), ALG_OK);
    EXPECT_EQ(mac.outLen, len);
  }
  Mac one(1);
  one.Update({7});
  Bytes out;
  ASSERT_EQ(one.Final(out, 1), ALG_OK);
  EXPECT_EQ(out[0], 7 ^ PI_SUBST_VESKA1[0]);
  // Eight bytes plus 0xFFFFFFFF would wrap to 7 in 32 bits; the size function must answer 0
  // instead.
  EXPECT_EQ(A_MACContextSize(0xFFFFFFFFu), 0u);
}

// The digest, MAC and sharing engines work in the caller's memory only.
TEST(Engines, NeverAllocate) {
  vktest::ResetCounts();
  const long before = vktest::LiveBlocks();
  // This vector is created after the reset and is still alive at the last check, so the expected
  // zero holds only because the counters do not see std::vector storage.
  Bytes msg(300, 0x42);
  unsigned char d[20];
  A_MD5_CTX md5;
  A_MD5Init(&md5);
  A_MD5Update(&md5, msg.data(), 300);
  A_MD5Final(&md5, d);
  A_SHA_CTX sha;
  A_SHAInit(&sha);
  A_SHAUpdate(&sha, msg.data(), 300);
  A_SHAFinal(&sha, d);
  A_MD2_CTX md2;
  A_MD2Init(&md2);
  A_MD2Update(&md2, msg.data(), 300);
  A_MD2Final(&md2, d);
  // MD takes the same context object as MD2; its own Init starts the new digest.
  A_MDInit(&md2);
  A_MDUpdate(&md2, msg.data(), 300);
  A_MDFinal(&md2, d);
  unsigned char mac[8 + 4];
  unsigned int macLen;
  A_MACInit(mac, 4);
  A_MACUpdate(mac, msg.data(), 300);
  EXPECT_EQ(A_MACFinal(mac, d, &macLen, 4), ALG_OK);
  A_VSSHARE_SPLIT_CTX split;
  unsigned char shares[8];  // two shares of 4 bytes, one after the other
  ASSERT_EQ(A_VSShareSplitInit(&split, 2, msg.data()), ALG_OK);
  // Each call writes one 4-byte share from 3 bytes of input, and the join below is given both
  // shares as one run of 8 bytes.
  ASSERT_EQ(A_VSShareSplitUpdate(&split, shares, msg.data(), 3), ALG_OK);
  ASSERT_EQ(A_VSShareSplitUpdate(&split, shares + 4, msg.data(), 3), ALG_OK);
  EXPECT_EQ(A_VSShareJoinShares(d, 2, 4, shares), ALG_OK);
  EXPECT_EQ(vktest::Allocations(), 0);
  EXPECT_EQ(vktest::LiveBlocks(), before);
}

}  // namespace
