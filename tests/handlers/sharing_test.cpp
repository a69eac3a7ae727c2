// Threshold secret sharing through the public calls.
#include <gtest/gtest.h>

#include <vector>

#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Splits a secret into shares with one threshold object and joins them again with another,
// checking the errors on the way. Each encrypt update yields one share and each decrypt update
// takes one; the decrypt final writes the secret. The fixture supplies one random object for the
// splitting side, and Make records each threshold object so that TearDown can destroy it before
// comparing the live block count with the baseline.
class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    ASSERT_EQ(VK_CreateAlgorithmObject(&random_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(random_, AI_MD5Random, nullptr), 0);
    const AlgorithmMethod *chooser[] = {&AM_MD5_RANDOM, nullptr};
    ASSERT_EQ(VK_RandomInit(random_, chooser, nullptr), 0);
    // The fixed seed feeds the generator the same input in each test.
    const unsigned char seed[] = {42};
    ASSERT_EQ(VK_RandomUpdate(random_, seed, 1, nullptr), 0);
  }
  void TearDown() override {
    // The loop passes the address of a copy of each handle, so objects_ keeps stale values and
    // must not be used afterwards.
    for (auto *a : objects_) VK_DestroyAlgorithmObject(&a);
    VK_DestroyAlgorithmObject(&random_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Uses EXPECT because the ASSERT macros need a function that returns void.
  VK_ALGORITHM_OBJ Make(unsigned int threshold) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    SecretSharingParams params = {threshold};
    EXPECT_EQ(VK_SetAlgorithmInfo(a, AI_VSSecretSharing, &params), 0);
    objects_.push_back(a);
    return a;
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ random_ = nullptr;
  std::vector<VK_ALGORITHM_OBJ> objects_;
};

}  // namespace

TEST_F(Sharing, SplitAndJoinWithAnyThreeOfFive) {
  const Bytes secret = {'t', 'e', 'n', ' ', 'b', 'y', 't', 'e', 's', '!'};
  VK_ALGORITHM_OBJ split = Make(3);
  ASSERT_EQ(VK_EncryptInit(split, nullptr, nullptr, nullptr), 0);
  std::vector<Bytes> shares;
  unsigned int len = 0;
  unsigned char out[32];
  for (int i = 0; i < 5; ++i) {
    // Two shares exist at this point and the threshold is three, so finishing is refused. The loop
    // then goes on, which shows that the refusal leaves the object usable.
    if (i == 2) {
      EXPECT_EQ(VK_EncryptFinal(split, out, &len, 32, random_, nullptr), VK_ERR_SHARE_LIMIT)
          << "two shares";
    }
    ASSERT_EQ(VK_EncryptUpdate(split, out, &len, 32, secret.data(), 10, random_, nullptr), 0);
    // A share is one byte longer than the 10-byte secret.
    ASSERT_EQ(len, 11u);
    shares.emplace_back(out, out + len);
  }
  Bytes other = secret;
  // The bytes are equal but sit at another address: all updates of one split must pass the same
  // secret buffer.
  EXPECT_EQ(VK_EncryptUpdate(split, out, &len, 32, other.data(), 10, random_, nullptr),
            VK_ERR_INPUT_FORMAT);
  // Room for 10 bytes is one short of an 11-byte share.
  EXPECT_EQ(VK_EncryptUpdate(split, out, &len, 10, secret.data(), 10, random_, nullptr),
            VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_EncryptFinal(split, out, &len, 32, random_, nullptr), 0);
  EXPECT_EQ(len, 0u);

  VK_ALGORITHM_OBJ join = Make(3);
  ASSERT_EQ(VK_DecryptInit(join, nullptr, nullptr, nullptr), 0);
  for (int i : {1, 3})
    ASSERT_EQ(VK_DecryptUpdate(join, out, &len, 32, shares[i].data(), 11, nullptr, nullptr), 0);
  EXPECT_EQ(VK_DecryptFinal(join, out, &len, 32, nullptr, nullptr), VK_ERR_SHARE_COUNT)
      << "two of three";
  // A share of 10 bytes does not match the 11-byte ones already given; the same share is accepted
  // below at its full length.
  EXPECT_EQ(VK_DecryptUpdate(join, out, &len, 32, shares[4].data(), 10, nullptr, nullptr),
            VK_ERR_INPUT_LEN);
  ASSERT_EQ(VK_DecryptUpdate(join, out, &len, 32, shares[4].data(), 11, nullptr, nullptr), 0);
  // A fourth share past the threshold succeeds and does not change the result.
  ASSERT_EQ(VK_DecryptUpdate(join, out, &len, 32, shares[0].data(), 11, nullptr, nullptr), 0)
      << "ignored";
  // Nine bytes is one short of the secret. The failed call keeps the joined state, so the retry
  // with 32 succeeds.
  EXPECT_EQ(VK_DecryptFinal(join, out, &len, 9, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_DecryptFinal(join, out, &len, 32, nullptr, nullptr), 0);
  EXPECT_EQ(Bytes(out, out + len), secret);
}

// The object is only initialised for encryption, yet the decrypt calls with bad arguments still
// answer with the argument's own error code.
TEST_F(Sharing, BadInputs) {
  VK_ALGORITHM_OBJ s = Make(2);
  unsigned char out[8];
  unsigned int len;
  ASSERT_EQ(VK_EncryptInit(s, nullptr, nullptr, nullptr), 0);
  const unsigned char secret[] = {1, 2, 3};
  EXPECT_EQ(VK_EncryptUpdate(s, out, &len, 8, nullptr, 3, random_, nullptr), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(VK_EncryptUpdate(s, out, &len, 8, secret, 0, random_, nullptr), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(VK_EncryptUpdate(s, out, nullptr, 8, secret, 3, random_, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncryptUpdate(s, out, &len, 8, secret, 3, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(VK_EncryptFinal(s, out, nullptr, 8, random_, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_DecryptUpdate(s, out, &len, 8, nullptr, 4, nullptr, nullptr), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(VK_DecryptUpdate(s, out, nullptr, 8, secret, 3, nullptr, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_DecryptFinal(s, out, nullptr, 8, nullptr, nullptr), VK_ERR_NULL_DATA);
  // 256 is one above the largest accepted threshold, 255.
  SecretSharingParams tooMany = {256};
  VK_ALGORITHM_OBJ bad = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&bad), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(bad, AI_VSSecretSharing, &tooMany), VK_ERR_ALG_INFO_FORMAT);
  VK_DestroyAlgorithmObject(&bad);
}
