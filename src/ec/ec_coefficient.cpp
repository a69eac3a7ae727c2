#include "ec/ec_coefficient.h"

#include "ec/ecf2m.h"

namespace veska {

int ECF2mReadCoefficient(const unsigned char *octets, unsigned int len, F2M *e) {
  if (e->m <= 0) return F2M_ERR_DEGREE;
  const unsigned int m = static_cast<unsigned int>(e->m);
  const unsigned int L = (m + 7) / 8;
  if (octets == nullptr || len < L) return F2M_ERR_INPUT;
  // Leading octets beyond the element's L are allowed only as zeros.
  for (unsigned int i = 0; i < len - L; ++i)
    if (octets[i] != 0) return ECF2M_BAD_ENCODING;
  // The first of the L octets holds bits 8(L-1) .. 8L-1; those at m and
  // above (8L - m of them, 0..7) must be clear.
  const unsigned int topBits = m - 8 * (L - 1);  // 1..8
  if (topBits < 8 && (octets[len - L] >> topBits) != 0) return ECF2M_BAD_ENCODING;
  return F2M_OS2FE(octets + (len - L), L, e);
}

}  // namespace veska
