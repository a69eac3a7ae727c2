// Curve status folding: the prime-field, prime-curve, binary-field and
// binary-curve codes into engine codes, then the integer layer's through
// ALG_ErrorCode. Codes without a fold come back unchanged.
#ifndef VESKA_EC_EC_STATUS_H
#define VESKA_EC_EC_STATUS_H

#include "ec/ecf2m.h"
#include "ec/ecfp.h"
#include "ec/f2m.h"
#include "ec/fp.h"
#include "engines/status.h"

namespace veska {

inline int EC_ErrorCode(int status) {
  struct Fold {
    int from;
    int to;
  };
  static constexpr Fold kCurveFolds[] = {
      {FP_LUCAS_DEGENERATE, ALG_ERR_DATA},
      {FP_NO_SQUARE_ROOT, ALG_ERR_DATA},
      {ECFP_INTEGER_FAILURE, ALG_ERR_DATA},
      {ECFP_POINT_AT_INFINITY, ALG_ERR_DATA},
      {ECFP_NO_POINT, ALG_ERR_DATA},
      {ECFP_BAD_LENGTH, ALG_ERR_DATA},
      {ECFP_BAD_INDICATOR, ALG_ERR_DATA},
      {ECFP_OUTPUT_TOO_SMALL, ALG_ERR_OUTPUT_LEN},
      {ECFP_TAG_MISMATCH, ALG_ERR_DATA},
      {F2M_ERR_MEMORY, ALG_ERR_MEMORY},
      {F2M_ERR_DEGREE, ALG_ERR_DATA},
      {F2M_ERR_NO_SOLUTION, ALG_ERR_DATA},
      {F2M_ERR_OUTPUT_LEN, ALG_ERR_OUTPUT_LEN},
      {F2M_ERR_UNSUPPORTED, ALG_ERR_DATA},
      {F2M_ERR_INPUT, ALG_ERR_DATA},
      {F2M_ERR_RESERVED_1011, ALG_ERR_DATA},
      {F2M_ERR_RESERVED_1012, ALG_ERR_DATA},
      {ECF2M_NO_POINT, ALG_ERR_DATA},
      {ECF2M_BAD_ENCODING, ALG_ERR_DATA},
      {ECF2M_RESERVED_1202, ALG_ERR_DATA},
      {ECF2M_TAG_MISMATCH, ALG_ERR_DATA},
  };
  for (const Fold &f : kCurveFolds)
    if (f.from == status) return f.to;
  return ALG_ErrorCode(status);
}

}  // namespace veska

#endif
