// Engine status folding.
#include "engines/status.h"

namespace veska {

int ALG_ErrorCode(int status) {
  switch (status) {
    case 0:
      return ALG_OK;
    // Integer-layer bad-value codes, point codes, field and curve data codes.
    case 100:
    case 101:
    case 257:
    case 258:
    case 259:
    case 260:
    case 261:
    case 262:
    case 264:
    case 265:
    case 266:
    case 267:
    case 500:
    case 501:
    case 502:
    case 503:
    case 504:
    case 507:
    case 1002:
    case 1007:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
    case 1200:
    case 1201:
    case 1202:
    case 1203:
      return ALG_ERR_DATA;
    case 256:
    case 1001:
      return ALG_ERR_MEMORY;
    case 263:
      return ALG_ERR_MODULUS_LEN;
    case 268:
    case 505:
    case 1008:
      return ALG_ERR_OUTPUT_LEN;
    default:
      return status;
  }
}

}  // namespace veska
