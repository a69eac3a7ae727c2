// Reading the field elements of curve parameters: the coefficients a and b
// of a binary curve, as the engines load them from an ECParameterRecord.
#ifndef VESKA_EC_EC_COEFFICIENT_H
#define VESKA_EC_EC_COEFFICIENT_H

#include "ec/f2m.h"

namespace veska {

// e (designated with m bits) = the big-endian octets. At least ceil(m/8)
// octets; any in front of the last ceil(m/8) must be zero, and no bit at m or
// above may be set: such a value is no element of the field and is refused as
// the point reader refuses it (ECF2M_BAD_ENCODING). F2M_ERR_INPUT when too
// short.
int ECF2mReadCoefficient(const unsigned char *octets, unsigned int len, F2M *e);

}  // namespace veska

#endif
