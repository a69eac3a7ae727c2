// Algorithm and key objects a test creates through the public calls,
// destroyed together when the holder goes.
#ifndef VESKA_TESTS_SUPPORT_VK_OBJECTS_H
#define VESKA_TESTS_SUPPORT_VK_OBJECTS_H

#include <gtest/gtest.h>

#include <vector>

#include "veska.h"

namespace vktest {

struct Objects {
  std::vector<VK_ALGORITHM_OBJ> algs;
  std::vector<VK_KEY_OBJ> keys;
  // A new algorithm object, set with the info unless type is null.
  VK_ALGORITHM_OBJ Alg(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    if (type != nullptr) {
      EXPECT_EQ(VK_SetAlgorithmInfo(a, type, const_cast<void *>(info)), 0);
    }
    algs.push_back(a);
    return a;
  }
  VK_KEY_OBJ Key() {
    VK_KEY_OBJ k = nullptr;
    EXPECT_EQ(VK_CreateKeyObject(&k), 0);
    keys.push_back(k);
    return k;
  }
  ~Objects() {
    for (auto &a : algs) VK_DestroyAlgorithmObject(&a);
    for (auto &k : keys) VK_DestroyKeyObject(&k);
  }
};

}  // namespace vktest

#endif
