// Diffie-Hellman key agreement (PKCS #3 style) over a prime of up to 2048
// bits: phase 1 makes the private value from caller-supplied random bytes
// and writes g^x mod p; phase 2 writes the agreed secret y'^x mod p.
#ifndef VESKA_ENGINES_DH_H
#define VESKA_ENGINES_DH_H

#include <cstdint>

#include "cmp/cmp.h"
#include "engines/status.h"
#include "veska/info.h"

namespace veska {

// States: 0 not initialised (also after a failure), 1 initialised,
// 2 phase 1 done, 3 phase 2 done.
struct ALG_DHKeyAgreeContext {
  std::uint32_t state;
  std::uint32_t primeLength;  // the prime's ITEM length, leading zeros included
  std::uint32_t exponentBits;
  CMPInt p, g, otherValue, x, result;
  A_ModularOperations modOps;  // filled by the method before Init
};

// The caller fills modOps first.
AlgaeStatus ALG_DHKeyAgreeInit(ALG_DHKeyAgreeContext *context, const DHKeyAgreeParams *params);
// random holds ceil(exponentBits / 8) bytes.
AlgaeStatus ALG_DHKeyAgreePhase1(ALG_DHKeyAgreeContext *context, unsigned char *out,
                                 unsigned int *outLen, unsigned int maxOut,
                                 const unsigned char *random, SurrenderContext *surrender);
AlgaeStatus ALG_DHKeyAgreePhase2(ALG_DHKeyAgreeContext *context, unsigned char *out,
                                 unsigned int *outLen, unsigned int maxOut,
                                 const unsigned char *otherValue, unsigned int otherLen,
                                 SurrenderContext *surrender);
AlgaeStatus ALG_DHKeyAgreeGetMaxOutputLen(ALG_DHKeyAgreeContext *context, unsigned int *len);
void ALG_DHKeyAgreeContextDestroy(ALG_DHKeyAgreeContext *context);

// Bytes of random input phase 1 takes.
inline unsigned int ALG_DHRandomLength(unsigned int exponentBits) { return (exponentBits + 7) / 8; }

}  // namespace veska

#endif
