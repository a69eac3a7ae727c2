// MD5: RFC 1321's suite, OpenSSL as oracle, and the context's reuse rules.
#include "engines/md5.h"

#include <gtest/gtest.h>
#include <openssl/md5.h>

#include <cstring>

#include "kat.h"

using namespace veska;

using namespace engtest;

namespace {

Bytes Md5(const Bytes &msg, Split how, std::mt19937 &rng) {
  A_MD5_CTX ctx;
  A_MD5Init(&ctx);
  Feed(msg, how, rng, [&](const unsigned char *p, unsigned int n) { A_MD5Update(&ctx, p, n); });
  Bytes d(16);
  A_MD5Final(&ctx, d.data());
  return d;
}

Bytes OpenSslMd5(const Bytes &msg) {
  Bytes d(16);
  MD5(msg.data(), msg.size(), d.data());
  return d;
}

TEST(Md5, Rfc1321Suite) {
  std::mt19937 rng(1321);
  auto lines = ReadData("md5_rfc1321.txt");
  ASSERT_EQ(lines.size(), 7u);
  for (const auto &l : lines) {
    Bytes msg = Message(l[1], std::stoul(l[0]));
    for (Split how : kAllSplits) EXPECT_EQ(ToHex(Md5(msg, how, rng)), l[2]) << l[1];
  }
}

// Random messages around every padding case (lengths 55..65 mod 64 among
// them), one-shot, byte by byte and in random pieces.
TEST(Md5, MatchesOpenSsl) {
  std::mt19937 rng(5);
  for (std::size_t len = 0; len < 3000; len += (len < 200 ? 1 : 97)) {
    Bytes msg = RandomBytes(rng, len);
    Bytes want = OpenSslMd5(msg);
    for (Split how : kAllSplits) ASSERT_EQ(Md5(msg, how, rng), want) << len;
  }
}

TEST(Md5, FinalLeavesContextReadyAndBlockWordsClear) {
  std::mt19937 rng(7);
  Bytes first = RandomBytes(rng, 1000), second = RandomBytes(rng, 59);
  A_MD5_CTX ctx;
  std::memset(&ctx, 0xA5, sizeof ctx);
  A_MD5Init(&ctx);
  A_MD5Update(&ctx, first.data(), (unsigned int)first.size());
  unsigned char d[16];
  A_MD5Final(&ctx, d);
  EXPECT_EQ(ToHex(d, 16), ToHex(OpenSslMd5(first)));

  const std::uint32_t init[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  for (int i = 0; i < 4; i++) EXPECT_EQ(ctx.state[i], init[i]);
  EXPECT_EQ(ctx.count[0], 0u);
  EXPECT_EQ(ctx.count[1], 0u);
  for (std::uint32_t w : ctx.block) EXPECT_EQ(w, 0u);

  // The second message needs no Init.
  A_MD5Update(&ctx, second.data(), (unsigned int)second.size());
  A_MD5Final(&ctx, d);
  EXPECT_EQ(ToHex(d, 16), ToHex(OpenSslMd5(second)));
}

// The bit count is 64 bits wide: a length whose bit count passes 2^32 must
// carry into the high word. Checked on the context rather than by hashing
// 512 MiB: two updates of 2^29 - 1 and 1 bytes' worth of count.
TEST(Md5, BitCountCarriesIntoHighWord) {
  A_MD5_CTX ctx;
  std::memset(&ctx, 0, sizeof ctx);
  A_MD5Init(&ctx);
  ctx.count[0] = 0xFFFFFFF8u;  // 2^29 - 1 bytes so far, buffer index 63
  ctx.count[1] = 0;
  unsigned char byte = 0;
  A_MD5Update(&ctx, &byte, 1);
  EXPECT_EQ(ctx.count[0], 0u);
  EXPECT_EQ(ctx.count[1], 1u);
}

// A context holds no pointers: a copy taken mid-message finishes alike.
TEST(Md5, ContextCopiesAsBytes) {
  std::mt19937 rng(11);
  Bytes msg = RandomBytes(rng, 300);
  A_MD5_CTX a, b;
  A_MD5Init(&a);
  A_MD5Update(&a, msg.data(), 150);
  std::memcpy(&b, &a, sizeof a);
  A_MD5Update(&a, msg.data() + 150, 150);
  A_MD5Update(&b, msg.data() + 150, 150);
  unsigned char da[16], db[16];
  A_MD5Final(&a, da);
  A_MD5Final(&b, db);
  EXPECT_EQ(ToHex(da, 16), ToHex(db, 16));
  EXPECT_EQ(ToHex(da, 16), ToHex(OpenSslMd5(msg)));
}

}  // namespace
