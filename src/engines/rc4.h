// RC4 stream cipher: a 256-byte permutation stepped once per byte;
// encryption and decryption are the same operation.
#ifndef VESKA_ENGINES_RC4_H
#define VESKA_ENGINES_RC4_H

#include <cstdint>

#include "engines/status.h"
#include "veska/types.h"

namespace veska {

// Caller-owned, no pointers inside: may be copied as bytes.
struct A_RC4_CTX {
  std::uint32_t initialised;  // 1 between Init and Final
  std::uint32_t i, j;         // stream indices
  unsigned char S[256];       // the state permutation
};
static_assert(sizeof(A_RC4_CTX) == 268, "RC4 context layout");

// Key scheduling. A key of 1 to 256 bytes gives ALG_OK; any other length
// gives ALG_ERR_KEY_LEN and leaves the context uninitialised, so Update
// refuses it.
AlgaeStatus A_RC4Init(A_RC4_CTX *ctx, const ITEM *key);

// XORs inLen key-stream bytes onto in; out may be in. A maxOut below inLen
// gives ALG_ERR_OUTPUT_LEN (checked first), a context without Init
// ALG_ERR_NOT_INITIALIZED; *outLen is inLen on success and 0 otherwise.
AlgaeStatus A_RC4Update(A_RC4_CTX *ctx, unsigned char *out, unsigned int *outLen,
                        unsigned int maxOut, const unsigned char *in, unsigned int inLen);

// A_RC4Update in plain C++: what processors other than x86-64 run. Same results, codes and T_
// calls; tests run it beside A_RC4Update on the same vectors.
AlgaeStatus A_RC4UpdatePortable(A_RC4_CTX *ctx, unsigned char *out, unsigned int *outLen,
                                unsigned int maxOut, const unsigned char *in, unsigned int inLen);

// Ends the stream and clears the state; ALG_ERR_NOT_INITIALIZED without
// Init or after an earlier Final.
AlgaeStatus A_RC4Final(A_RC4_CTX *ctx);

}  // namespace veska

#endif
