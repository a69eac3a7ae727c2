// Scalar multiples on the limb kernels of a prepared curve: k G over the
// built-in fixed-base tables of the standard prime curves, recognised by
// their domain parameters, and k P for a secret k by a regular signed
// window over odd multiples.
//
// Built-in table: row j holds i 2^(w j) G for i = 1 .. 2^(w-1), affine
// (x then y) in Montgomery form on n limbs. A scalar below 2^orderBits is
// read as signed digits d_j in -2^(w-1) .. 2^(w-1) (k = sum d_j 2^(w j)), so
// k G is one sum of a point per row, with no doubling.
#ifndef VESKA_EC_ECFP_COMB_H
#define VESKA_EC_ECFP_COMB_H

#include "cmp/cmp.h"
#include "ec/fp_field.h"

namespace veska {

struct FpCombTable {
  int n;          // limbs of p (and of the order)
  int w;          // digit bits
  int rows;       // ceil((orderBits + 1) / w)
  int orderBits;  // bits(n)
  // The domain parameters, plain values on n limbs.
  const FpLimb *p, *a, *b, *gx, *gy, *order;
  const FpLimb *points;  // rows x 2^(w-1) x (x, y) x n limbs
};

constexpr int kFpCombTableCount = 4;  // P-192, P-224, P-256, P-384
extern const FpCombTable kFpCombTables[kFpCombTableCount];

// The built-in table of the curve (p, a, b) with base point (gx, gy) of
// order n, or null. Compares public values only.
const FpCombTable *FpCombFind(const CMPInt *p, const CMPInt *a, const CMPInt *b, const CMPInt *gx,
                              const CMPInt *gy, const CMPInt *n);

// out = entry wanted - 1 of count entries of `limbs` limbs laid end to end
// (wanted = 0: all zero), every entry read, with AVX2 four limbs a step
// (ecfp_comb_avx2.cpp; call only where the processor has it): the rows of
// the built-in tables (2n limbs) and the odd multiples of FpRegularMultiply
// (3n limbs). False, and nothing read, for other entry sizes.
bool FpScanEntriesAvx2(int limbs, const FpLimb *entries, int count, FpLimb wanted, FpLimb *out);
inline bool FpScanAvx2Serves(int limbs) {
  return limbs == 6 || limbs == 8 || limbs == 9 || limbs == 12 || limbs == 18;
}

// R = k G over t, c the curve of t (prepared at its n limbs). k must have at
// most as many words as the order (k < 2^orderBits); its word count is
// public. secret: every row costs one addition and a masked scan of the
// row (with AVX2 where c->scanAvx2), and neither branches nor addresses
// depend on k; otherwise only the
// non-zero digits are added, read at their addresses, to what R holds
// (accumulate) or to the point at infinity.
void FpCombMultiply(const FpCurve *c, const FpCombTable *t, const CMPInt *k, bool secret,
                    bool accumulate, FpJacobian *R);

// R = k P for a secret k below the odd order n of P (P affine: Z = 1),
// with signed odd digits of kFpWindow bits over P, 3P, ..., (2^w - 1) P:
// the same doublings and additions and a masked scan per digit whatever k
// (with AVX2 where c->scanAvx2).
// 0, or CMP_MEMORY when n is too long for the digit buffer.
int FpRegularMultiply(const FpCurve *c, const FpJacobian *P, const CMPInt *k, const CMPInt *n,
                      FpJacobian *R);

}  // namespace veska

#endif
