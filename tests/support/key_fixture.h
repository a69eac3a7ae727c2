// Fixtures holding a key object (and an algorithm object), checked for
// leaks when the test ends.
#ifndef VESKA_TESTS_SUPPORT_KEY_FIXTURE_H
#define VESKA_TESTS_SUPPORT_KEY_FIXTURE_H

#include <gtest/gtest.h>

#include "core/objects.h"
#include "support/t_counting.h"

using namespace veska;

namespace vktest {

class KeyObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = LiveBlocks();
    ASSERT_EQ(VK_CreateKeyObject(&key_), 0);
  }
  void TearDown() override {
    VK_DestroyKeyObject(&key_);
    EXPECT_EQ(LiveBlocks(), baseline_) << "blocks leaked";
  }
  // A fresh key object in place of key_.
  void Renew() {
    VK_DestroyKeyObject(&key_);
    ASSERT_EQ(VK_CreateKeyObject(&key_), 0);
  }
  unsigned int Pairs() const { return key_->infoCache.count; }
  long baseline_ = 0;
  VK_KEY_OBJ key_ = nullptr;
};

// A key object and an algorithm object, both checked for leaks.
class KeyAndAlgorithmTest : public KeyObjectTest {
 protected:
  void SetUp() override {
    KeyObjectTest::SetUp();
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    KeyObjectTest::TearDown();
  }
  // A fresh algorithm object in place of alg_.
  void RenewAlg() {
    VK_DestroyAlgorithmObject(&alg_);
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
  }
  VK_ALGORITHM_OBJ alg_ = nullptr;
};

}  // namespace vktest

#endif
