// Domain parameters {p, q, g} for DSA (FIPS 186 Appendix 2.2, from a SEED)
// and for Diffie-Hellman (q from the prime search, p = 1 mod 2q found by
// sieving rosters of candidates, g from a random base).
#ifndef VESKA_ENGINES_PQG_H
#define VESKA_ENGINES_PQG_H

#include <cstdint>

#include "cmp/cmp.h"
#include "engines/status.h"
#include "veska/info.h"

namespace veska {

struct ALG_PQGParamGenParams {
  unsigned int primeBits;     // L: 256 .. 2048
  unsigned int subprimeBits;  // N: 128 .. 2047, below L
};

struct ALG_FIPS_PQGParamGenParams {
  unsigned int primeBits;
  unsigned int subprimeBits;
  unsigned int seedLength;  // bytes of SEED
};

// Both contexts begin alike. The result's ITEMs point at buffers of
// ceil(L/8), ceil(N/8) and ceil(L/8) bytes, allocated by Init.
struct ALG_PQGParamGenCtx {
  std::uint32_t state;  // 1 after a successful Init
  std::uint32_t primeBits;
  std::uint32_t subprimeBits;
  DSAParams result;
};

struct ALG_FIPS_PQGParamGenCtx {
  std::uint32_t state;
  std::uint32_t primeBits;
  std::uint32_t subprimeBits;
  DSAParams result;
  ITEM seed;              // the SEED of the last generation
  std::uint32_t counter;  // its final counter
};

AlgaeStatus ALG_FIPS_PQGParamGenInit(ALG_FIPS_PQGParamGenCtx *context,
                                     const ALG_FIPS_PQGParamGenParams *params);
// seed: seedLength bytes. The result lives in the context.
AlgaeStatus ALG_FIPS_PQGParamGen(ALG_FIPS_PQGParamGenCtx *context, DSAParams **result,
                                 const unsigned char *seed, SurrenderContext *surrender);
void ALG_FIPS_PQGParamGenCtxDestroy(ALG_FIPS_PQGParamGenCtx *context);

// output (20 bytes) = SHA-1 of ((SEED + j + offset) mod 2^gBits) written as
// exactly seedLength bytes.
AlgaeStatus ALG_ComputeFIPS_Random(unsigned int seedLength, unsigned int gBits,
                                   const unsigned char *seed, unsigned int j, unsigned int offset,
                                   unsigned char *output);

AlgaeStatus ALG_PQGParamGenInit(ALG_PQGParamGenCtx *context, const ALG_PQGParamGenParams *params);
// random: 2 * ceil(L/8) bytes.
AlgaeStatus ALG_PQGParamGen(ALG_PQGParamGenCtx *context, DSAParams **result,
                            const unsigned char *random, SurrenderContext *surrender);
void ALG_PQGParamGenCtxDestroy(ALG_PQGParamGenCtx *context);

}  // namespace veska

#endif
