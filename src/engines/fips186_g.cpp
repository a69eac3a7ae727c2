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
  A_SHAGCompressFor(features)(t, c, cLen, result);
  A_SHAInitWith(context, features);
  return ALG_OK;
}

int Alg_GFunction(A_SHA_CTX *context, const unsigned char t[20], const unsigned char *c,
                  unsigned int cLen, unsigned char result[20]) {
  return Alg_GFunctionWith(context, t, c, cLen, result, CpuFeaturesOfProcessor());
}

namespace {

// G with the processor's compression and no SHA context: every block it
// writes is cleared by the compression itself.
int GFunction(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
              unsigned char result[20]) {
  if (cLen > ALG_G_MAX_C_LEN) return ALG_ERR_LEN;
  A_SHAGCompressFor(CpuFeaturesOfProcessor())(t, c, cLen, result);
  return ALG_OK;
}

}  // namespace

int Alg_GFunctionModQ(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                      const CMPInt *q, CMPInt *result) {
  unsigned char g[20];
  int status = GFunction(t, c, cLen, g);
  if (status == 0) {
    CMPInt x;
    CMP_Constructor(&x);
    status = CMP_OctetStringToCMPInt(g, 20, &x);
    if (status == 0) status = CMP_ModularReduce(&x, q, result);
    CMP_Destructor(&x);
    status = ALG_ErrorCode(status);
  }
  VK_Wipe(g, sizeof g);
  return status;
}

int Alg_GFunctionModQSecret(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                            const CMPInt *q, CMPInt *result) {
  // The digest needs a modulus of more than 128 bits to lie below R.
  if (CMP_IsCMPEven(q) || CMP_BitLengthOfCMPInt(q) <= 128)
    return Alg_GFunctionModQ(t, c, cLen, q, result);
  unsigned char g[20];
  CMPWord words[5];
  int status = GFunction(t, c, cLen, g);
  if (status == 0) {
    // The digest's five words as they stand, leading zeros kept.
    for (int w = 0; w < 5; ++w) words[w] = Load32BE(g + 16 - 4 * w);
    CMPWord oneWord = 1;
    const CMPInt digest = {5, 5, words}, one = {1, 1, &oneWord};
    status = ALG_ErrorCode(ModMultiplySecret(&digest, &one, q, result));
  }
  VK_Wipe(words, sizeof words);
  VK_Wipe(g, sizeof g);
  return status;
}

}  // namespace veska
