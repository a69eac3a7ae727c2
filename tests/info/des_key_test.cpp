// DES parity and the weak-key test against OpenSSL's libcrypto, and the
// strong DES key types, which force parity before they test for weakness.
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>
#include <random>

#include "info/key_info.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

bool OpenSSLWeak(const unsigned char *key) {
  DES_cblock block;
  std::memcpy(block, key, 8);
  return DES_is_weak_key(&block) == 1;
}

// Bytes from which every weak and semi-weak key is built, with odd parity.
const unsigned char kWeakBytes[6] = {0x01, 0xFE, 0x1F, 0x0E, 0xE0, 0xF1};

}  // namespace

TEST(DESOracle, ParityMatchesForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    unsigned char ours[8], theirs[8];
    std::memset(ours, b, 8);
    std::memset(theirs, b, 8);
    SetDESParity(ours);
    DES_set_odd_parity(reinterpret_cast<DES_cblock *>(theirs));
    ASSERT_EQ(std::memcmp(ours, theirs, 8), 0) << b;
    std::memset(theirs, b, 8);
    EXPECT_EQ(CheckDESParity(theirs) == 0,
              DES_check_key_parity(reinterpret_cast<const_DES_cblock *>(theirs)) == 1)
        << b;
  }
}

TEST(DESOracle, TheSixteenWeakKeys) {
  for (const auto &weak : weak_keys) {
    EXPECT_TRUE(OpenSSLWeak(weak));
    EXPECT_EQ(DESIsWeakKey(weak), VK_ERR_WEAK_KEY);
  }
  // Every key built from the weak bytes, each with its parity bit chosen at
  // random: after parity is forced, both sides agree on every one.
  std::mt19937 rng(74);
  unsigned char key[8], forced[8];
  long weakCount = 0, total = 0;
#ifdef VESKA_SANITIZE_BUILD
  const unsigned int step = 7;  // every seventh key under the sanitizers
#else
  const unsigned int step = 1;
#endif
  for (unsigned int index = 0; index < 1679616; index += step) {  // 6^8
    unsigned int rest = index;
    unsigned int flips = rng();
    for (int i = 0; i < 8; ++i, rest /= 6) key[i] = kWeakBytes[rest % 6] ^ ((flips >> i) & 1);
    std::memcpy(forced, key, 8);
    SetDESParity(forced);
    bool weak = DESIsWeakKey(forced) == VK_ERR_WEAK_KEY;
    ASSERT_EQ(weak, OpenSSLWeak(forced)) << index;
    weakCount += weak;
    ++total;
  }
  if (total == 1679616) {
    EXPECT_EQ(weakCount, 16);
  }
  // Random keys: weak ones are vanishingly rare, and both sides say so.
  for (int n = 0; n < 100000; ++n) {
    for (auto &b : key) b = static_cast<unsigned char>(rng());
    SetDESParity(key);
    ASSERT_EQ(DESIsWeakKey(key) == VK_ERR_WEAK_KEY, OpenSSLWeak(key));
  }
}

TEST(DESOracle, StrongTypesRefuseWhatOpenSSLCallsWeakAfterParity) {
  std::mt19937 rng(46);
  long baseline = vktest::LiveBlocks();
  int refused = 0;
  for (int n = 0; n < 4000; ++n) {
    unsigned char key[24];
    // Mostly weak-byte keys, with each weak key and its parity variants
    // among them.
    for (int i = 0; i < 24; ++i) key[i] = kWeakBytes[rng() % 6] ^ (rng() & 1);
    if (n < 16 * 8) {
      std::memcpy(key + 8 * (n % 3), weak_keys[n % 16], 8);
      for (int i = 0; i < 8; ++i) key[8 * (n % 3) + i] ^= (rng() & 1);
    }
    unsigned char forced[24];
    std::memcpy(forced, key, 24);
    for (int t = 0; t < 3; ++t) SetDESParity(forced + 8 * t);

    VK_KEY_OBJ obj = nullptr;
    ASSERT_EQ(VK_CreateKeyObject(&obj), 0);
    int expected8 = OpenSSLWeak(forced) ? VK_ERR_WEAK_KEY : 0;
    ASSERT_EQ(VK_SetKeyInfo(obj, KI_DES8Strong, key), expected8) << n;
    VK_DestroyKeyObject(&obj);

    ASSERT_EQ(VK_CreateKeyObject(&obj), 0);
    bool anyWeak = OpenSSLWeak(forced) || OpenSSLWeak(forced + 8) || OpenSSLWeak(forced + 16);
    ASSERT_EQ(VK_SetKeyInfo(obj, KI_DES24Strong, key), anyWeak ? VK_ERR_WEAK_KEY : 0) << n;
    refused += anyWeak;
    if (!anyWeak) {
      void *got;
      ASSERT_EQ(VK_GetKeyInfo(&got, obj, KI_DES24Strong), 0);
      EXPECT_EQ(std::memcmp(got, forced, 24), 0);
    }
    VK_DestroyKeyObject(&obj);
  }
  EXPECT_GE(refused, 16 * 8);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}
