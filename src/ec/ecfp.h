// Points of curves y^2 = x^3 + a x + b over a prime field Fp: the affine sum,
// scalar multiplication in Jacobian coordinates held in Montgomery form
// (R = 2^(32w), w the 32-bit words of p), recovery of y from x, and the
// prime-field octet strings. The curve is never a record: every routine takes
// a, b and p as integers and keeps no state between calls.
//
// ECPointOctetString: octet 0 is the indicator, then X and Y as exactly L
// octets each, big-endian, L = ceil(bits(p) / 8). Format (the compress
// indicator) 0 gives 0x04, uncompressed, 2L + 1 octets; 1 gives 0x02,
// compressed; 2 gives 0x06, hybrid, 2L + 1 octets. Only the uncompressed form
// is produced; the other two are recognised and refused with their own codes.
#ifndef VESKA_EC_ECFP_H
#define VESKA_EC_ECFP_H

#include "cmp/cmp.h"
#include "support/owned.h"
#include "ec/fp_field.h"

namespace veska {

enum {
  ECFP_INTEGER_FAILURE = 500,    // integer-layer failure other than memory
  ECFP_POINT_AT_INFINITY = 501,  // the point at infinity has no octet string
  ECFP_NO_POINT = 502,           // x has no y, or the point is not on the curve
  ECFP_BAD_LENGTH = 503,         // octet string of the wrong length
  ECFP_BAD_INDICATOR = 504,      // wrong indicator octet
  ECFP_OUTPUT_TOO_SMALL = 505,
  ECFP_FORMAT_UNSUPPORTED = 506,
  ECFP_TAG_MISMATCH = 507,  // EC encryption tag
};

enum { ECFP_BAD_FORMAT = 1014 };  // writer: compress indicator outside 0..2

// Affine point in ordinary representation, coordinates below p.
// infinity: 1 for the point at infinity (coordinates meaningless), else 0.
typedef struct ECFpPoint {
  int infinity;
  CMPInt x;
  CMPInt y;
} ECFpPoint;

// Jacobian point (x = X / Z^2, y = Y / Z^3), each coordinate in Montgomery
// form; Z = 0 is the point at infinity, canonically (R, R, 0) mod p.
typedef struct ECFpProjPoint {
  CMPInt X;
  CMPInt Y;
  CMPInt Z;
} ECFpProjPoint;

// Working storage of one scalar multiplication: t[0..7] temporaries, t[8]
// holds oneM = R mod p. aIsPMinus3 is set only when a is not 0.
typedef struct ECFpScratch {
  CMPInt t[9];
  int aIsZero;
  int aIsPMinus3;
  veska::FpField field;  // the limb kernels of p (see ECFpMontCurve)
} ECFpScratch;

// The curve as the Jacobian routines see it: p with its Montgomery
// coefficient and aM = a R mod p.
// field: the scratch's limb kernels when p has an even number of 32-bit
// words (their R = 2^(64n) is then this R and the products are the same
// values), else null.
typedef struct ECFpMontCurve {
  const CMPInt *p;
  CMPWord coefficient;
  const CMPInt *aM;
  const veska::FpField *field;
} ECFpMontCurve;

void ECFpPointConstructor(ECFpPoint *P);
void ECFpPointDestructor(ECFpPoint *P);

// A point released when it leaves scope.
using ECFpPointHolder = Owned<ECFpPoint, ECFpPointConstructor, ECFpPointDestructor>;
// Q = P: coordinates, then the flag.
int ECFpMove(const ECFpPoint *P, ECFpPoint *Q);

// R = P + Q (affine). b is not used. R may be P or Q. 0, CMP_MEMORY or
// ECFP_INTEGER_FAILURE.
int ECFpAdd(const ECFpPoint *P, const ECFpPoint *Q, const CMPInt *a, const CMPInt *b,
            const CMPInt *p, ECFpPoint *R);
// R = k P. b is not used. table: null or the radix octet of an acceleration
// sub-table built for P. 0 or an integer code (CMP_BAD_MODULUS for an even p,
// CMP_NOT_BELOW_MODULUS for a coefficient or coordinate not below p).
int ECFpKTimes(const ECFpPoint *P, const CMPInt *k, const CMPInt *a, const CMPInt *b,
               const CMPInt *p, ECFpPoint *R, const unsigned char *table);
// y with (x, y) on the curve and y's low bit equal to yBit. 0, CMP_MEMORY,
// ECFP_INTEGER_FAILURE or ECFP_NO_POINT.
int ECFpPointDecompress(const CMPInt *x, int yBit, const CMPInt *a, const CMPInt *b,
                        const CMPInt *p, CMPInt *y);
// Octet string of P in out (at most maxLen octets). 0, ECFP_POINT_AT_INFINITY,
// ECFP_OUTPUT_TOO_SMALL, ECFP_FORMAT_UNSUPPORTED or ECFP_BAD_FORMAT.
int ECFpEC2OS(const ECFpPoint *P, const CMPInt *p, unsigned int maxLen, int format,
              unsigned int *outLen, unsigned char *out);
// Reads an octet string into P.x and P.y (the flag is left alone) and checks
// the point lies on the curve. 0, ECFP_INTEGER_FAILURE, ECFP_NO_POINT,
// ECFP_BAD_LENGTH, ECFP_BAD_INDICATOR, ECFP_FORMAT_UNSUPPORTED or an integer
// code. f, when given, is the field of p prepared: the check's products run
// on its kernels (same results and T_ calls).
int ECFpOS2EC(const unsigned char *octets, unsigned int length, const CMPInt *a, const CMPInt *b,
              const CMPInt *p, int format, ECFpPoint *P, const FpField *f = nullptr);

// ---- Jacobian arithmetic, shared with the fixed-base multiplication ----

// Builds the scratch (temporaries sized for p, oneM = R mod p, the a shortcuts)
// and the curve view; aM receives a R mod p. CMP_NOT_BELOW_MODULUS when a is
// not below p, CMP_BAD_MODULUS for an even p.
int ECFpScratchInit(const CMPInt *a, const CMPInt *p, ECFpScratch *s, CMPInt *aM,
                    ECFpMontCurve *curve);
void ECFpScratchDestructor(ECFpScratch *s);
// Coordinates sized so that the arithmetic never grows them.
int ECFpProjPointInit(const CMPInt *p, ECFpProjPoint *P);
void ECFpProjPointDestructor(ECFpProjPoint *P);
// P = the canonical point at infinity.
int ECFpProjSetInfinity(const ECFpScratch *s, ECFpProjPoint *P);

// R = 2 P. R may be P.
int ECFpDoubleProj(const ECFpProjPoint *P, const ECFpMontCurve *curve, ECFpScratch *s,
                   ECFpProjPoint *R);
// R = Q + (x2, y2, oneM), x2 and y2 in Montgomery form. R may be Q.
int ECFpAddProjWhenZ2is1(const ECFpProjPoint *Q, const CMPInt *x2, const CMPInt *y2,
                         const ECFpMontCurve *curve, ECFpScratch *s, ECFpProjPoint *R);
// R = P0 + P1. R may be P0.
int ECFpAddProj(const ECFpProjPoint *P0, const ECFpProjPoint *P1, const ECFpMontCurve *curve,
                ECFpScratch *s, ECFpProjPoint *R);
// Q = k P by the signed binary method on h = 3k, P given as Montgomery
// coordinates xM, yM.
int ECFpScalarMultNoTable(const CMPInt *xM, const CMPInt *yM, const CMPInt *k,
                          const ECFpMontCurve *curve, ECFpScratch *s, ECFpProjPoint *Q);

}  // namespace veska

#endif
