// SHA-1: FIPS 180-1's examples and OpenSSL as oracle, for the portable
// compression and the one with the processor's SHA instructions.
#include "engines/sha1.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>

#include "kat.h"

using namespace veska;

using namespace engtest;

namespace {

struct Transform {
  const char *name;
  A_SHA_TRANSFORM fn;  // null: the context's own (A_SHAUpdate / A_SHAFinal)
};

std::vector<Transform> Transforms() {
  std::vector<Transform> t = {{"default", nullptr}, {"portable", SHATransform}};
  if (A_SHA_TRANSFORM fast = A_SHAAcceleratedTransform(CpuFeaturesOfProcessor()))
    t.push_back({"sha-instructions", fast});
  return t;
}

Bytes Sha1(const Transform &t, const Bytes &msg, Split how, std::mt19937 &rng) {
  A_SHA_CTX ctx;
  A_SHAInit(&ctx);
  Feed(msg, how, rng, [&](const unsigned char *p, unsigned int n) {
    if (t.fn != nullptr)
      A_SHAUpdateCommon(&ctx, p, n, t.fn);
    else
      A_SHAUpdate(&ctx, p, n);
  });
  Bytes d(20);
  if (t.fn != nullptr)
    A_SHAFinalCommon(&ctx, d.data(), t.fn);
  else
    A_SHAFinal(&ctx, d.data());
  return d;
}

Bytes OpenSslSha1(const Bytes &msg) {
  Bytes d(20);
  SHA1(msg.data(), msg.size(), d.data());
  return d;
}

TEST(Sha1, Fips180Examples) {
  std::mt19937 rng(1801);
  auto lines = ReadData("sha1_fips180_1.txt");
  ASSERT_EQ(lines.size(), 4u);
  for (const Transform &t : Transforms()) {
    for (const auto &l : lines) {
      Bytes msg = Message(l[1], std::stoul(l[0]));
      for (Split how : kAllSplits)
        EXPECT_EQ(ToHex(Sha1(t, msg, how, rng)), l[2]) << t.name << " " << l[1];
    }
  }
}

TEST(Sha1, MatchesOpenSsl) {
  std::mt19937 rng(180);
  for (const Transform &t : Transforms()) {
    for (std::size_t len = 0; len < 3000; len += (len < 200 ? 1 : 97)) {
      Bytes msg = RandomBytes(rng, len);
      Bytes want = OpenSslSha1(msg);
      for (Split how : kAllSplits) ASSERT_EQ(Sha1(t, msg, how, rng), want) << t.name << " " << len;
    }
  }
}

// Many blocks in one transform call, from an odd address.
TEST(Sha1, LongUnalignedInput) {
  std::mt19937 rng(3);
  Bytes buf = RandomBytes(rng, 16385 + 3);
  Bytes msg(buf.begin() + 3, buf.end());
  for (const Transform &t : Transforms()) {
    A_SHA_CTX ctx;
    A_SHAInit(&ctx);
    unsigned char d[20];
    A_SHAUpdateCommon(&ctx, buf.data() + 3, 16385, t.fn != nullptr ? t.fn : ctx.transform);
    A_SHAFinalCommon(&ctx, d, t.fn != nullptr ? t.fn : ctx.transform);
    EXPECT_EQ(ToHex(d, 20), ToHex(OpenSslSha1(msg))) << t.name;
  }
}

// 64 bytes in one update: one block compressed there, the padding block in
// Final; the buffer holds nothing in between.
TEST(Sha1, ExactBlockUpdate) {
  Bytes msg(64, 'q');
  A_SHA_CTX ctx;
  A_SHAInit(&ctx);
  A_SHAUpdate(&ctx, msg.data(), 64);
  EXPECT_EQ(ctx.countLow, 64u);
  EXPECT_EQ(ctx.countHigh, 0u);
  unsigned char d[20];
  A_SHAFinal(&ctx, d);
  EXPECT_EQ(ToHex(d, 20), ToHex(OpenSslSha1(msg)));
}

TEST(Sha1, FinalLeavesContextReadyAndScheduleClear) {
  std::mt19937 rng(9);
  Bytes first = RandomBytes(rng, 777), second = RandomBytes(rng, 56);
  for (const Transform &t : Transforms()) {
    A_SHA_CTX ctx;
    std::memset(&ctx, 0x5A, sizeof ctx);
    A_SHAInit(&ctx);
    A_SHA_TRANSFORM fn = t.fn != nullptr ? t.fn : ctx.transform;
    A_SHAUpdateCommon(&ctx, first.data(), (unsigned int)first.size(), fn);
    unsigned char d[20];
    A_SHAFinalCommon(&ctx, d, fn);
    EXPECT_EQ(ToHex(d, 20), ToHex(OpenSslSha1(first))) << t.name;

    const std::uint32_t init[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    for (int i = 0; i < 5; i++) EXPECT_EQ(ctx.state[i], init[i]);
    EXPECT_EQ(ctx.countLow, 0u);
    EXPECT_EQ(ctx.countHigh, 0u);
    EXPECT_EQ(ctx.transform, A_SHATransformFor(CpuFeaturesOfProcessor()));
    // Every schedule word is cleared or as it was before the message.
    for (std::uint32_t w : ctx.schedule) EXPECT_TRUE(w == 0 || w == 0x5A5A5A5Au) << t.name;

    A_SHAUpdate(&ctx, second.data(), (unsigned int)second.size());
    A_SHAFinal(&ctx, d);
    EXPECT_EQ(ToHex(d, 20), ToHex(OpenSslSha1(second))) << t.name;
  }
}

// The byte count carries into countHigh, and the bit count in the padding
// takes the top three bits of countLow.
// The portable-only option pins the portable compression for the context's
// life, whatever the processor has.
TEST(Sha1, PortableOnlyContextKeepsThePortableCompression) {
  std::mt19937 rng(11);
  Bytes msg = RandomBytes(rng, 200);
  A_SHA_CTX ctx;
  A_SHAInitWith(&ctx, kPortableOnly);
  EXPECT_EQ(ctx.transform, &SHATransform);
  unsigned char d[20];
  for (int round = 0; round < 2; round++) {
    A_SHAUpdate(&ctx, msg.data(), (unsigned int)msg.size());
    A_SHAFinal(&ctx, d);
    EXPECT_EQ(ToHex(d, 20), ToHex(OpenSslSha1(msg)));
    EXPECT_EQ(ctx.transform, &SHATransform);
  }
}

TEST(Sha1, ByteCountCarry) {
  A_SHA_CTX ctx;
  std::memset(&ctx, 0, sizeof ctx);
  A_SHAInit(&ctx);
  ctx.countLow = 0xFFFFFFFFu;  // buffer fill 63
  unsigned char byte = 0x61;
  A_SHAUpdate(&ctx, &byte, 1);
  EXPECT_EQ(ctx.countLow, 0u);
  EXPECT_EQ(ctx.countHigh, 1u);
}

}  // namespace
