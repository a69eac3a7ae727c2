// Engine status codes and helpers every engine shares.
#ifndef VESKA_ENGINES_STATUS_H
#define VESKA_ENGINES_STATUS_H

namespace veska {

// Engine result: 0 on success, one of the codes below otherwise. The object
// layer turns them into public codes at the method boundary.
typedef int AlgaeStatus;

enum {
  ALG_OK = 0,
  ALG_ERR_CANCEL = 1,            // the surrender callback asked to stop
  ALG_ERR_FAILURE = 2,           // generic failure
  ALG_ERR_EXPONENT_EVEN = 3,     // even public exponent where an odd one is required
  ALG_ERR_EXPONENT_LEN = 4,      // public exponent too long
  ALG_ERR_DATA = 5,              // bad data
  ALG_ERR_LEN = 6,               // bad length
  ALG_ERR_MODULUS_LEN = 7,       // modulus or parameter size out of range
  ALG_ERR_RETRY = 8,             // degenerate value: retry with new random input
  ALG_ERR_NOT_SUPPORTED = 9,     // unsupported
  ALG_ERR_OUTPUT_LEN = 10,       // output buffer too small
  ALG_ERR_NOT_INITIALIZED = 11,  // not initialised or wrong state
  ALG_ERR_KEY_LEN = 12,          // RC4 key length outside 1..256 bytes
  ALG_ERR_BAD_KEY = 13,          // bad key
  ALG_ERR_ORDER = 14,            // operations in the wrong order
  ALG_ERR_INFO = 15,             // bad info or parameters
  ALG_ERR_MEMORY = 16,           // out of memory
  ALG_ERR_EXPONENT_ONE = 17,     // public exponent equal to 1
  ALG_ERR_HARDWARE = 18,         // hardware failure (no producer)
  ALG_ERR_RESERVED_19 = 19,
  ALG_ERR_RESERVED_20 = 20
};

// Folds the integer layer's codes (CMP_ codes, cmp/cmp.h) into engine codes;
// engine codes and any code without a fold come back unchanged, so folding
// twice is harmless. The curve codes fold in ec/ec_status.h.
int ALG_ErrorCode(int status);

}  // namespace veska

#endif
