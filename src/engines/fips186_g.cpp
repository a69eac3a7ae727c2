// The FIPS 186 G function.
#include "engines/fips186_g.h"

#include "cmp/cmp_limbs.h"
#include "support/memory.h"
#include "engines/status.h"
#include "support/bytes.h"
#include "support/cpu.h"
#include "veska/t_routines.h"

namespace veska {

int Alg_GFunctionWith(A_SHA_CTX *context, const unsigned char t[20], const unsigned char *c,
                      unsigned int cLen, unsigned char result[20], const CpuFeatures &features) {
  if (cLen > ALG_G_MAX_C_LEN) {
    T_memset(result, 0, 20);
    return ALG_ERR_LEN;
  }
  // One compression straight from t, with no digest set-up around it; the
  // context is put back to a fresh digest at the end.
  const A_SHA_TRANSFORM transform = A_SHATransformFor(features);
  if (const A_SHA_GCOMPRESS compress = A_SHAAcceleratedGCompress(features)) {
    compress(t, c, cLen, result);  // the block never reaches memory
  } else {
    // The block is c followed by zero bytes; with 64 bytes of c it is c itself.
    if (cLen != 0) T_memcpy(context->buffer, c, cLen);
    if (cLen < 64) T_memset(context->buffer + cLen, 0, 64 - cLen);
    for (int i = 0; i < 5; ++i) context->state[i] = Load32BE(t + 4 * i);
    transform(context->state, context->buffer, 1, context->schedule);
    for (int i = 0; i < 5; ++i) Store32BE(result + 4 * i, context->state[i]);
    VK_Wipe(context->buffer, sizeof context->buffer);
    // The compressions keep their message words in the first sixteen
    // schedule words (or in registers).
    VK_Wipe(context->schedule, 16 * sizeof context->schedule[0]);
  }
  A_SHAInitCommon(context);
  context->transform = transform;
  return ALG_OK;
}

int Alg_GFunction(A_SHA_CTX *context, const unsigned char t[20], const unsigned char *c,
                  unsigned int cLen, unsigned char result[20]) {
  return Alg_GFunctionWith(context, t, c, cLen, result, CpuFeaturesOfProcessor());
}

int Alg_GFunctionModQ(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                          const CMPInt *q, CMPInt *result) {
  A_SHA_CTX context;
  unsigned char g[20];
  int status = Alg_GFunction(&context, t, c, cLen, g);
  if (status == 0) {
    CMPInt x;
    CMP_Constructor(&x);
    status = CMP_OctetStringToCMPInt(g, 20, &x);
    if (status == 0) status = CMP_ModularReduce(&x, q, result);
    CMP_Destructor(&x);
    status = ALG_ErrorCode(status);
  }
  VK_Wipe(g, sizeof g);
  VK_Wipe(&context, sizeof context);
  return status;
}

int Alg_GFunctionModQSecret(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                            const CMPInt *q, CMPInt *result) {
  // The digest needs a modulus of more than 128 bits to lie below R.
  if (CMP_IsCMPEven(q) || CMP_BitLengthOfCMPInt(q) <= 128) return Alg_GFunctionModQ(t, c, cLen, q, result);
  A_SHA_CTX context;
  unsigned char g[20];
  CMPWord words[5];
  int status = Alg_GFunction(&context, t, c, cLen, g);
  if (status == 0) {
    // The digest's five words as they stand, leading zeros kept.
    for (int w = 0; w < 5; ++w) words[w] = Load32BE(g + 16 - 4 * w);
    CMPWord oneWord = 1;
    const CMPInt digest = {5, 5, words}, one = {1, 1, &oneWord};
    status = ALG_ErrorCode(ModMultiplySecret(&digest, &one, q, result));
  }
  VK_Wipe(words, sizeof words);
  VK_Wipe(g, sizeof g);
  VK_Wipe(&context, sizeof context);
  return status;
}

}  // namespace veska
