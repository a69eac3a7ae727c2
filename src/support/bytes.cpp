#include "support/bytes.h"

namespace veska {

unsigned int A_IntegerBits(const unsigned char *octets, unsigned int len) {
  unsigned int i = 0;
  while (i < len && octets[i] == 0) i++;
  if (i == len) return 0;
  // Bits of the first non-zero octet: 1..8.
  unsigned int top = 0;
  for (unsigned int v = octets[i]; v != 0; v >>= 1) top++;
  // len - i - 1 whole octets follow. Strings of 2^29 octets or more have
  // more bits than an unsigned int counts: answer the largest value rather
  // than a wrapped one.
  unsigned int rest = len - i - 1;
  if (rest > (0xFFFFFFFFu - 8) / 8) return 0xFFFFFFFFu;
  return 8 * rest + top;
}

}  // namespace veska
