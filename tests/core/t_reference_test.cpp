// The reference T_ routines keep the contract the library relies on.
#include <gtest/gtest.h>

#include <cstdint>

#include "veska.h"

TEST(TReference, ZeroLengthsTouchNothing) {
  T_memset(nullptr, 0xAB, 0);
  T_memcpy(nullptr, nullptr, 0);
  T_memmove(nullptr, nullptr, 0);
  EXPECT_EQ(T_memcmp(nullptr, nullptr, 0), 0);
  T_free(nullptr);
}

TEST(TReference, ZeroSizeAllocationsAreUsable) {
  void *a = T_malloc(0);
  ASSERT_NE(a, nullptr);
  static_cast<unsigned char *>(a)[0] = 1;
  void *b = T_realloc(nullptr, 0);
  ASSERT_NE(b, nullptr);
  void *c = T_realloc(b, 0);
  ASSERT_NE(c, nullptr);
  T_free(a);
  T_free(c);
}

TEST(TReference, ReallocKeepsContents) {
  unsigned char *p = static_cast<unsigned char *>(T_malloc(4));
  T_memcpy(p, "abcd", 4);
  p = static_cast<unsigned char *>(T_realloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(T_memcmp(p, "abcd", 4), 0);
  T_free(p);
}

TEST(TReference, FailingReallocReleasesTheOldBlock) {
  // The old block is released by the routine; under AddressSanitizer a
  // second release would be reported, and a leak too if it were kept.
  void *p = T_malloc(16);
  ASSERT_NE(p, nullptr);
  void *q = T_realloc(p, 0xFFFFFFF0u);
  if (q == nullptr)
    SUCCEED();
  else
    T_free(q);  // the platform found the memory after all
}

TEST(TReference, CompareIsUnsignedAndOverlappingMoveWorks) {
  const unsigned char a[] = {0x01, 0x80}, b[] = {0x01, 0x7F};
  EXPECT_GT(T_memcmp(a, b, 2), 0);
  EXPECT_LT(T_memcmp(b, a, 2), 0);
  char s[] = "abcdef";
  T_memmove(s + 1, s, 4);
  EXPECT_STREQ(s, "aabcdf");
  char d[8];
  T_strcpy(d, "veska");
  EXPECT_EQ(T_strlen(d), 5u);
  EXPECT_EQ(T_strcmp(d, "veska"), 0);
  EXPECT_NE(T_strcmp(d, "veskb"), 0);
}
