// MD2: RFC 1319's suite and Nettle as oracle.
#include "engines/md2.h"

#include <gtest/gtest.h>
#include <nettle/md2.h>

#include <cstring>

#include "kat.h"

using namespace veska;

using namespace engtest;

namespace {

// One context serves one message: Init, the updates Feed makes, then Final into 16 bytes. For an
// empty message the one-shot split makes a single update of length 0 and the other two splits make
// none, so both forms must give the same digest.
Bytes Md2(const Bytes &msg, Split how, std::mt19937 &rng) {
  A_MD2_CTX ctx;
  A_MD2Init(&ctx);
  Feed(msg, how, rng, [&](const unsigned char *p, unsigned int n) { A_MD2Update(&ctx, p, n); });
  Bytes d(16);
  A_MD2Final(&ctx, d.data());
  return d;
}

Bytes NettleMd2(const Bytes &msg) {
  md2_ctx ctx;
  md2_init(&ctx);
  md2_update(&ctx, msg.size(), msg.data());
  Bytes d(16);
  md2_digest(&ctx, 16, d.data());
  return d;
}

TEST(Md2, Rfc1319Suite) {
  std::mt19937 rng(1319);
  auto lines = ReadData("md2_rfc1319.txt");
  ASSERT_EQ(lines.size(), 7u);
  for (const auto &l : lines) {
    // A data line holds the repeat count, the message token and the expected digest in hex.
    Bytes msg = Message(l[1], std::stoul(l[0]));
    for (Split how : kAllSplits) EXPECT_EQ(ToHex(Md2(msg, how, rng)), l[2]) << l[1];
  }
}

// Every length 0..100 (each padding length 1..16, an exact block padded with
// a whole block of 16s) and longer ones, fed whole, byte by byte and in
// random pieces.
TEST(Md2, MatchesNettle) {
#ifdef VESKA_SANITIZE_BUILD
  const std::size_t top = 1200;
#else
  const std::size_t top = 3000;
#endif
  std::mt19937 rng(2);
  // Above 100 the step is 111, one less than a multiple of 16, so the tail length shifts by one
  // each time: 100, 211 and 322 leave 4, 3 and 2 bytes.
  for (std::size_t len = 0; len < top; len += (len < 100 ? 1 : 111)) {
    Bytes msg = RandomBytes(rng, len);
    Bytes want = NettleMd2(msg);
    for (Split how : kAllSplits) ASSERT_EQ(Md2(msg, how, rng), want) << len;
  }
}

TEST(Md2, FinalZeroesContextForTheNextMessage) {
  std::mt19937 rng(4);
  // 45 bytes are two blocks and 13 bytes over, so Final has a partly filled buffer to clear; 16
  // bytes are one exact block.
  Bytes first = RandomBytes(rng, 45), second = RandomBytes(rng, 16);
  A_MD2_CTX ctx;
  A_MD2Init(&ctx);
  A_MD2Update(&ctx, first.data(), (unsigned int)first.size());
  unsigned char d[16];
  A_MD2Final(&ctx, d);
  EXPECT_EQ(ToHex(d, 16), ToHex(NettleMd2(first)));
  A_MD2_CTX zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);

  // There is no Init here: the zeroed context is itself the starting state.
  A_MD2Update(&ctx, second.data(), (unsigned int)second.size());
  A_MD2Final(&ctx, d);
  EXPECT_EQ(ToHex(d, 16), ToHex(NettleMd2(second)));
}

}  // namespace
