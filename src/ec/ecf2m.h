// Points of curves y^2 + x y = x^3 + a x^2 + b over a binary field F2^m, in
// polynomial or optimal normal basis: the curve context, the affine sum,
// scalar multiplication (the fixed fields' ladder where there is one, else
// projective coordinates x = X/Z^2, y = Y/Z^3) with one inversion at the end,
// recovery of y from x, random points and the binary-field octet strings.
//
// ECPointOctetString over F2^m: the layout of ec/ecfp.h with L = ceil(m/8);
// each coordinate is the element's octet string in the curve's basis.
#ifndef VESKA_EC_ECF2M_H
#define VESKA_EC_ECF2M_H

#include "cmp/cmp.h"
#include "ec/f2m.h"
#include "engines/digest_random.h"

namespace veska {

enum {
  ECF2M_NO_POINT = 1200,       // no curve point has this x (or the point is off the curve)
  ECF2M_BAD_ENCODING = 1201,   // octet string of the wrong length, indicator or content
  ECF2M_RESERVED_1202 = 1202,  // not produced; folded as bad data
  ECF2M_TAG_MISMATCH = 1203    // EC encryption tag
};

// infinity: 1 for the point at infinity (coordinates meaningless), else 0.
typedef struct ECF2mPoint {
  int infinity;
  F2M x;
  F2M y;
} ECF2mPoint;

// Projective point; Z = 0 is the point at infinity, canonically (1, 1, 0).
typedef struct ECF2mProjPoint {
  F2M X;
  F2M Y;
  F2M Z;
} ECF2mProjPoint;

// Curve context: the basis's field context, the caller's coefficients (they
// must outlive the context) and nine temporaries of m bits holding every
// intermediate value of the point routines.
typedef struct ECF2mCXT {
  F2M_CXT *field;
  F2M *a;
  F2M *b;
  F2M t[9];
  int aNonZero;
} ECF2mCXT;

void ECF2mConstructor(ECF2mPoint *P);
// Both coordinates get m bits. 0 or 1001.
int ECF2mDesignate(int m, ECF2mPoint *P);
void ECF2mDestructor(ECF2mPoint *P);
void ECF2mConstructorProj(ECF2mProjPoint *P);
int ECF2mDesignateProj(int m, ECF2mProjPoint *P);
void ECF2mDestructorProj(ECF2mProjPoint *P);

void ECF2mCXTConstructor(ECF2mCXT *context);
// Clears the temporaries; the field context stays with its basis record.
void ECF2mCXTDestructor(ECF2mCXT *context);
// Binds the basis's field context (built on first use) and a, b.
int ECF2mPrepareContext(F2M *a, F2M *b, BI *basis, ECF2mCXT *context);

// Q = P: coordinates, then the flag.
int ECF2mMove(const ECF2mPoint *P, ECF2mPoint *Q);
// 0 when equal or both at infinity; 1 when only one is at infinity;
// otherwise 2 set when x differs and 4 when y differs.
int ECF2mCompare(const ECF2mPoint *P, const ECF2mPoint *Q);

// R = P + Q (affine). R may be P or Q.
int ECF2mAdd(ECF2mCXT *context, const ECF2mPoint *P, const ECF2mPoint *Q, ECF2mPoint *R);
// R = k P. table: null or the radix octet of an acceleration sub-table
// built for P; the result is the same either way.
int ECF2mKTimes(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k, ECF2mPoint *R,
                const unsigned char *table);
// R = k P by a 4-bit sliding window over P, 3P, ..., 15P.
int ECF2mKTimes2(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k, ECF2mPoint *R);

// Octet string of P (at most maxLen octets); basis is not consulted. 0,
// F2M_ERR_OUTPUT_LEN, F2M_ERR_POINT_FORMAT (compressed, hybrid),
// F2M_ERR_UNKNOWN_FORMAT (unknown format), ECF2M_BAD_ENCODING (infinity).
int ECF2mEC2OS(const ECF2mPoint *P, BI *basis, unsigned int maxLen, int format,
               unsigned int *outLen, unsigned char *out);
// Reads an uncompressed (format 0) or hybrid (format 2) octet string into P,
// whose coordinates already have m bits; the flag is left alone. Only points of
// the curve a, b over the basis pass. 0, F2M_ERR_POINT_FORMAT,
// ECF2M_BAD_ENCODING, ECF2M_NO_POINT (off the curve) or a field code. The first
// argument is unused (callers pass null).
int ECF2mOS2EC(void *unused, const unsigned char *octets, unsigned int length, F2M *a, F2M *b,
               BI *basis, int format, ECF2mPoint *P);
// R = (x, y) on the curve, y = x z with bit 0 of z equal to yBit (x = 0: y =
// sqrt(b)). R designated with m bits. 0, ECF2M_NO_POINT or a field code.
int ECF2mPointDecompress(DigestRandomContext *random, const F2M *x, int yBit, F2M *a, F2M *b,
                         BI *basis, ECF2mPoint *R);
// A random point of the curve. 0, ECF2M_NO_POINT (no point after a bounded
// number of draws) or a field code.
int ECF2mRandomElement(DigestRandomContext *random, F2M *a, F2M *b, BI *basis, ECF2mPoint *R);

// ---- Internal arithmetic, shared with the fixed-base multiplication ----
int ECF2mDoubleAffine(ECF2mCXT *context, const ECF2mPoint *P, ECF2mPoint *R);
// R = 2 P; R may be P.
int ECF2mDoubleProj(ECF2mCXT *context, const ECF2mProjPoint *P, ECF2mProjPoint *R);
// R = P0 + P1; R may be P0. No branch on the points but the one that
// takes equal points to the doubling.
int ECF2mAddProj(ECF2mCXT *context, const ECF2mProjPoint *P0, const ECF2mProjPoint *P1,
                 ECF2mProjPoint *R);
// The same with the caller saying whether Z1 = 1 (for a secret P1 whose Z
// may or may not be 1, pass 0: the general formulas serve both).
int ECF2mAddProjMixed(ECF2mCXT *context, const ECF2mProjPoint *P0, const ECF2mProjPoint *P1,
                      int z1One, ECF2mProjPoint *R);
// r = a where mask is all-ones, word by word.
void ECF2mSelectProj(ECF2mProjPoint *r, const ECF2mProjPoint *a, std::uint32_t mask);
// R = (X/Z^2, Y/Z^3), Z inverted with the same operations whatever its
// value; Z = 0 gives the point at infinity.
int ECF2mToAffine(ECF2mCXT *c, const ECF2mProjPoint *Q, ECF2mPoint *R);
// Q = k P, projective, the signed binary method on h = 3k.
int ECF2mScalarMultNoTable(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k,
                           ECF2mProjPoint *Q);
// R = k P, the same method with affine sums.
int ECF2mAffineScalarMultNoTable(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k,
                                 ECF2mPoint *R);
// The fixed field's ladder (F2M_LadderOp) for k P, or null where it does
// not serve: no fixed kernels, P at infinity, of another degree, or with
// x = 0 or x = 1 (where the window method's steps differ).
F2M_LadderOp ECF2mLadderFor(const ECF2mCXT *context, const ECF2mPoint *P);
// Q = (1, 1, 0), the point at infinity.
void ECF2mSetInfinityProj(const ECF2mCXT *c, ECF2mProjPoint *Q);
// The same by plain stores, without the T_ routines: for a point the old
// path left unset, so the application's T_ routines see the same calls.
void ECF2mSetInfinityProjUntraced(const ECF2mCXT *c, ECF2mProjPoint *Q);
// Sets e to the one of the context's basis.
void ECF2mSetOne(const ECF2mCXT *context, F2M *e);
// 1 when e is the one of the context's basis.
int ECF2mIsOne(const ECF2mCXT *context, const F2M *e);

}  // namespace veska

#endif
