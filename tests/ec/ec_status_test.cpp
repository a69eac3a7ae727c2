// The curve fold: every prime-field, curve, binary-field and integer code maps
// to the engine code it always had; codes without a fold pass unchanged.
#include "ec/ec_status.h"

#include <gtest/gtest.h>

using namespace veska;

namespace {

TEST(EcErrorCode, FoldsEveryCurveAndIntegerCode) {
  struct Case {
    int in, out;
  };
  const Case folded[] = {
      // integer layer
      {256, 16},
      {257, 5},
      {258, 5},
      {259, 5},
      {260, 5},
      {261, 5},
      {262, 5},
      {263, 7},
      {264, 5},
      {265, 5},
      {266, 5},
      {267, 5},
      {268, 10},
      // prime field and prime curves
      {100, 5},
      {101, 5},
      {500, 5},
      {501, 5},
      {502, 5},
      {503, 5},
      {504, 5},
      {505, 10},
      {507, 5},
      // binary fields and binary curves
      {1001, 16},
      {1002, 5},
      {1007, 5},
      {1008, 10},
      {1009, 5},
      {1010, 5},
      {1011, 5},
      {1012, 5},
      {1200, 5},
      {1201, 5},
      {1202, 5},
      {1203, 5},
  };
  for (int code = -1; code <= 2100; ++code) {
    int want = code;
    for (const Case &c : folded)
      if (c.in == code) want = c.out;
    EXPECT_EQ(EC_ErrorCode(code), want) << code;
    EXPECT_EQ(EC_ErrorCode(EC_ErrorCode(code)), want) << code << " folded twice";
  }
}

}  // namespace
