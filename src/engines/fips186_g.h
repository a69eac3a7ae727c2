// The FIPS 186 G function: one SHA-1 compression of c || 0...0 (64 bytes)
// from the chaining value t, with no length padding.
#ifndef VESKA_ENGINES_FIPS186_G_H
#define VESKA_ENGINES_FIPS186_G_H

#include "cmp/cmp.h"
#include "engines/sha1.h"

namespace veska {

// Most bytes of c: one SHA-1 block.
constexpr unsigned int ALG_G_MAX_C_LEN = 64;

// result = G(t, c) as 20 big-endian bytes; context is left initialised for a
// new message and never holds c. Returns 0, or ALG_ERR_LEN (result zeroed) when
// c is longer than 64 bytes. A caller that runs G many times takes the
// compression from A_SHAGCompressFor once instead.
int Alg_GFunction(A_SHA_CTX *context, const unsigned char t[20], const unsigned char *c,
                  unsigned int cLen, unsigned char result[20]);
// The same with the compression chosen from the features given
// (kPortableOnly: the portable one).
int Alg_GFunctionWith(A_SHA_CTX *context, const unsigned char t[20], const unsigned char *c,
                      unsigned int cLen, unsigned char result[20], const CpuFeatures &features);

// result = G(t, c), read as a big-endian integer, reduced modulo q. The digest
// and the SHA-1 context it used are cleared. Returns 0, ALG_ERR_LEN for c
// longer than 64 bytes, or a folded integer code.
int Alg_GFunctionModQ(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                      const CMPInt *q, CMPInt *result);

// Alg_GFunctionModQ for a secret c: for odd q above 2^128 the reduction
// has no branch or address on the digest, and the result keeps q's word
// count (leading zero words included), as the secret-value routines take
// it. Other q take Alg_GFunctionModQ.
int Alg_GFunctionModQSecret(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                            const CMPInt *q, CMPInt *result);

}  // namespace veska

#endif
