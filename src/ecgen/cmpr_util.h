// Helpers shared by the real, complex and class-polynomial code: holders that
// release their value when they leave scope, and the loop-friendly complex
// product whose scratch the caller keeps across calls.
#ifndef VESKA_ECGEN_CMPR_UTIL_H
#define VESKA_ECGEN_CMPR_UTIL_H

#include "cmp/cmp_words.h"
#include "ecgen/cmpr.h"

namespace veska {
namespace cmpr {

inline bool IsZero(const CMPInt *x) {
  return x->length <= 0 || (x->length == 1 && x->value[0] == 0);
}
inline bool IsZero(const CMPReal *x) { return IsZero(&x->mantissa); }
inline bool IsZero(const CMPComplex *z) { return IsZero(&z->re) && IsZero(&z->im); }

// Bit length of a mantissa, 0 for zero.
inline int BitLength(const CMPInt *x) { return IsZero(x) ? 0 : CMP_BitLengthOfCMPInt(x); }

// The binary exponent b of x: 2^(b-1) <= |x| < 2^b for x non-zero.
inline int BinaryExponent(const CMPReal *x) { return BitLength(&x->mantissa) - 32 * x->point; }

inline void Swap(CMPReal *a, CMPReal *b) {
  CMPReal t = *a;
  *a = *b;
  *b = t;
}
inline void Swap(CMPComplex *a, CMPComplex *b) {
  Swap(&a->re, &b->re);
  Swap(&a->im, &b->im);
}

using Real = Owned<CMPReal, CMPR_Constructor, CMPR_Destructor>;
using Complex = Owned<CMPComplex, CMPC_Constructor, CMPC_Destructor>;
using Signed = Owned<CMPSignedInt, CMPSI_Constructor, CMPSI_Destructor>;

// The four partial products of a complex product.
struct ProductScratch {
  Real t[4];
};

// CMPC_Multiply with the caller's scratch; r may be a or b.
int MultiplyWith(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r,
                 ProductScratch *scratch);
// Both parts of z divided by the word w at precision P, into r (r may be z).
int DivideByWord(const CMPComplex *z, CMPWord w, int P, CMPComplex *r, CMPReal *scratch);

}  // namespace cmpr
}  // namespace veska

#endif
