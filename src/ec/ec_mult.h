// Scalar multiplications beside the plain signed binary method: the
// fixed-base method over an acceleration sub-table, and a regular window
// method for secret scalars. Both are regular: every step does the same
// point operations whatever the scalar's digits, and table entries are read
// by masked scans over a whole row, so neither branches nor table addresses
// depend on the scalar.
//
// Acceleration table (octets): type (1 base point, 2 base point and public
// key), then one sub-table per point. A sub-table for P with radix b = 2^w is
// the radix octet followed by J |D| + 1 affine points of 2L octets (x then y,
// each exactly L octets big-endian; over Fp in Montgomery form v R mod p with
// R = 2^(32 ceil(bits(p)/32)), over F2^m the element octets of the basis).
// D is the set of 1 <= d <= b/2 with an even number of trailing zero bits;
// J = ceil(orderBits / w); point t + j |D| is d_t b^j P, point J |D| is b^J P.
// The base-point sub-table has w = 6 for L <= 31, 5 for L <= 38, else 4; the
// public-key sub-table has w = 2.
#ifndef VESKA_EC_EC_MULT_H
#define VESKA_EC_EC_MULT_H

#include "cmp/cmp.h"
#include "ec/ecf2m.h"
#include "ec/ecfp.h"

namespace veska {

enum { EC_TABLE_BASE = 1, EC_TABLE_PUBLIC = 2 };
enum { EC_PUBLIC_RADIX = 4 };

// Radix of the base-point sub-table for coordinates of L octets.
int ECBaseRadix(unsigned int L);
// |D| for a radix (21, 11, 5 or 1), 0 for any other value.
int ECDigitSetSize(int radix);
// Octets of a sub-table, and of whole tables of type 1 and 2.
unsigned int ECSubTableSize(int orderBits, unsigned int L, int radix);
unsigned int ECTableSize(int type, int orderBits, unsigned int L);

// R = k P over the sub-table of P at table (its radix octet). orderBits: the
// order the table was built for (0: take the digits k needs, for callers with a
// public scalar); k must lie below 2^orderBits. A radix other than the curve's
// base or public radix gives ALG_ERR_INFO (the engine code for a bad table).
// secret: every digit costs one addition and a masked scan of its row; a public
// scalar adds only its non-zero digits, read at their addresses.
int ECFpScalarMultWithTable(const CMPInt *k, int orderBits, const CMPInt *a, const CMPInt *p,
                            ECFpPoint *R, const unsigned char *table, int secret);
int ECF2mScalarMultWithTable(ECF2mCXT *context, const CMPInt *k, int orderBits, ECF2mPoint *R,
                             const unsigned char *table, int secret);

// R = k P for a secret k below an odd order n of bits(n) = orderBits, P of
// order n: signed odd digits of 4 bits over a table of +-P, +-3P, ..., +-15P.
// (Over Fp: FpRegularMultiply of ecfp_comb.h.)
int ECF2mRegularMultiply(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k, const CMPInt *n,
                         ECF2mPoint *R);

// R = k1 P1 + k2 P2 for public scalars: one chain of doublings over the
// non-adjacent forms of both scalars.
int ECFpTwinMultiply(const ECFpPoint *P1, const CMPInt *k1, const ECFpPoint *P2, const CMPInt *k2,
                     const CMPInt *a, const CMPInt *p, ECFpPoint *R);
int ECF2mTwinMultiply(ECF2mCXT *context, const ECF2mPoint *P1, const CMPInt *k1,
                      const ECF2mPoint *P2, const CMPInt *k2, ECF2mPoint *R);

// Writes the sub-table of P with the given radix (room: octets available).
// CMP_OUTPUT_TOO_SMALL when the room is below the sub-table's size.
int ECFpPrecomp(const CMPInt *p, const CMPInt *a, const CMPInt *b, int orderBits,
                const ECFpPoint *P, unsigned char *out, unsigned int *outLen, unsigned int room,
                int radix);
int ECF2mPrecomp(ECF2mCXT *context, int orderBits, const ECF2mPoint *P, unsigned char *out,
                 unsigned int *outLen, unsigned int room, int radix);

}  // namespace veska

#endif
