// Curve coefficients read from parameter octets: values with a bit at m or
// above are refused like the point reader refuses such coordinates, and
// leading zero octets are accepted.
#include <gtest/gtest.h>

#include <vector>

#include "ec/ec_coefficient.h"
#include "ec/ecf2m.h"

namespace {

using namespace veska;
using Bytes = std::vector<unsigned char>;

struct Case {
  int m;
  Bytes octets;
  int status;
  unsigned int low;  // word 0 after a successful read
};

TEST(ECCoefficient, RefusesBitsAtMOrAbove) {
  const Case cases[] = {
      // m = 9: two octets, bits 9..15 of the first must be clear.
      {9, {0x01, 0x23}, 0, 0x123},
      {9, {0x02, 0x23}, ECF2M_BAD_ENCODING, 0},
      {9, {0x80, 0x00}, ECF2M_BAD_ENCODING, 0},
      {9, {0x00, 0x00, 0x01, 0x23}, 0, 0x123},         // leading zeros
      {9, {0x01, 0x01, 0x23}, ECF2M_BAD_ENCODING, 0},  // a leading non-zero octet
      {9, {0x23}, F2M_ERR_INPUT, 0},                   // short
      // m = 16: the first octet is all field bits.
      {16, {0xFF, 0xFF}, 0, 0xFFFF},
      {16, {0x01, 0xFF, 0xFF}, ECF2M_BAD_ENCODING, 0},
      // m = 33: a second word whose bit 1 is at m.
      {33, {0x01, 0, 0, 0, 0x05}, 0, 5},
      {33, {0x02, 0, 0, 0, 0x05}, ECF2M_BAD_ENCODING, 0},
  };
  for (const Case &c : cases) {
    F2M e;
    F2M_Constructor(&e);
    ASSERT_EQ(F2M_Designate(c.m, &e), 0);
    EXPECT_EQ(ECF2mReadCoefficient(c.octets.data(), (unsigned)c.octets.size(), &e), c.status)
        << "m " << c.m << " first octet " << int(c.octets[0]) << " length " << c.octets.size();
    if (c.status == 0) {
      EXPECT_EQ(e.words[0], c.low);
    }
    F2M_Destructor(&e);
  }
}

}  // namespace
