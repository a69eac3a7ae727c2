// One view of an elliptic-curve group over either field kind, shared by the
// EC protocol engines (key generation, EC-DSA, EC Diffie-Hellman, the table
// builders): domain parameters loaded from an ECParameterRecord, points of
// either kind, scalar multiplication (with an acceleration sub-table, by a
// regular method for secret scalars, or by the plain method for public
// ones), the affine sum, and the point and coordinate octet strings.
#ifndef VESKA_EC_EC_GROUP_H
#define VESKA_EC_EC_GROUP_H

#include "cmp/cmp.h"
#include "veska/info_ec.h"
#include "ec/ecf2m.h"
#include "ec/ecfp.h"
#include "ec/ecfp_comb.h"

namespace veska {

// A point of either field kind; only the member of the group's kind is used.
struct ECPoint {
  ECFpPoint fp;
  ECF2mPoint f2;
};

struct ECGroup {
  int binary;             // 0: prime field; 1: binary field (either basis)
  int compressIndicator;  // the record's point format
  unsigned int L;         // coordinate length in octets
  int orderBits;          // bits(n)
  int fieldBits;          // bits(p) or m
  int cofactorOne;        // the record's cofactor is 1
  CMPInt n;
  FpField order;  // n's limb kernels, for secret scalars mod n
  ECPoint G;
  // Prime field.
  CMPInt p, a, b;
  FpCurve curve;  // p's limb kernels and a, prepared at load
  // The built-in fixed-base table of a standard curve, or null (k G then
  // takes the general paths).
  const FpCombTable *comb;
  // Binary field.
  BI basis;
  F2M fa, fb;
  ECF2mCXT cxt;
  int cxtReady;
  // Acceleration sub-tables (radix octets) or null; they point into the
  // caller's table, which outlives the engine context.
  const unsigned char *baseTable;
  const unsigned char *publicTable;
};

void ECGroupConstructor(ECGroup *g);
// Clears and frees every integer, element, point and the basis.
void ECGroupDestructor(ECGroup *g);

// Loads the domain parameters: field size 64..384 bits and 1 <= bits(n) <=
// bits(p) (m + 1 over binary fields), else 7; malformed values give the
// folded point and integer codes. Engine codes.
int ECGroupLoad(ECGroup *g, const ECParameterRecord *params);

// Points: constructed empty, then designated for the group.
void ECPointConstructor(ECPoint *P);
void ECPointDestructor(ECPoint *P);
int ECPointDesignate(const ECGroup *g, ECPoint *P);
int ECPointIsInfinity(const ECGroup *g, const ECPoint *P);

// Reads a point with the group's compress indicator (only points of the curve
// pass). Engine codes (ALG_ERR_DATA, or the unsupported-format codes).
int ECGroupReadPoint(ECGroup *g, const unsigned char *octets, unsigned int len, ECPoint *P);
// Writes P with the group's compress indicator; engine codes
// (ALG_ERR_OUTPUT_LEN for room).
int ECGroupWritePoint(ECGroup *g, const ECPoint *P, unsigned char *out, unsigned int maxLen,
                      unsigned int *outLen);
// x(P) as exactly L octets into out.
int ECGroupWriteX(ECGroup *g, const ECPoint *P, unsigned char *out);
// x(P) as an integer (over F2^m through its octet string).
int ECGroupXInteger(ECGroup *g, const ECPoint *P, CMPInt *x);

// R = k P. table: null or a sub-table built for P. secret: the scalar must
// not show in branches or table addresses (without a table the regular
// window method runs). Engine codes.
int ECGroupMultiply(ECGroup *g, const ECPoint *P, const CMPInt *k, ECPoint *R,
                    const unsigned char *table, int secret);
// Marks P public for the constant-time check (nothing in normal builds): a
// multiple k G about to be published gives k up only to a discrete logarithm.
void ECPointPublish(const ECGroup *g, ECPoint *P);
// R = k1 P1 + k2 P2 for public scalars, without tables. Engine codes.
int ECGroupTwinMultiply(ECGroup *g, const ECPoint *P1, const CMPInt *k1, const ECPoint *P2,
                        const CMPInt *k2, ECPoint *R);
// R = P + Q (affine). Engine codes.
int ECGroupAdd(ECGroup *g, const ECPoint *P, const ECPoint *Q, ECPoint *R);
// *yes = 1 when n Q is the point at infinity (the check is skipped when the
// cofactor is 1: every curve point then has order n).
int ECGroupHasOrderN(ECGroup *g, const ECPoint *Q, int *yes);

// Accepts an acceleration table (null: none) for an engine: non-empty, type
// 1 or 2, long enough (a type 2 table must hold both sub-tables when
// fullType2 or usePublic), each sub-table's radix the one this curve's
// builder writes, and its first point G (and Q for the public sub-table when
// usePublic). Sets the sub-table pointers; 15 otherwise.
int ECGroupAcceptTable(ECGroup *g, const ITEM *table, int fullType2, int usePublic,
                       const ECPoint *Q);
// The first point of a sub-table as the builder writes it.
int ECGroupTablePoint(ECGroup *g, const ECPoint *P, unsigned char *out);

// 1 when x is 0 (its bit length answers 1 for 0).
inline int ECIsZero(const CMPInt *x) {
  return x->length <= 1 && (x->length <= 0 || x->value[0] == 0);
}

// ---- Secret scalars ----

// Secret values mod n are limb arrays in Montgomery form on g->order
// (R = 2^(64 limbs of n)); nothing below branches on them or indexes memory
// with them. Octet strings and CMPInts keep their lengths public: a secret
// CMPInt keeps n's word count, leading zero words included.
typedef FpLimb ECScalar[kFpMaxLimbs];

// Random octets one secret scalar takes: ceil(orderBits/8) + 8, so that the
// reduction mod n leaves a bias of at most 2^-64.
unsigned int ECScalarRandomLength(int orderBits);
// k = the ECScalarRandomLength octets as a big-endian integer, mod n, with
// n's word count. Engine codes.
int ECScalarFromRandom(const ECGroup *g, const unsigned char *random, CMPInt *k);

// kM = the big-endian integer of len octets mod n, in Montgomery form.
void ECScalarFromOctets(const ECGroup *g, const unsigned char *octets, unsigned int len,
                        ECScalar kM);
// k = kM out of Montgomery form, with n's word count. Engine codes.
int ECScalarToInt(const ECGroup *g, const ECScalar kM, CMPInt *k);
// kM out of Montgomery form as exactly len big-endian octets (len at least
// the octets of n).
void ECScalarToOctets(const ECGroup *g, const ECScalar kM, unsigned char *out, unsigned int len);
// Whether kM is zero, a public answer (a redraw follows).
bool ECScalarIsZero(const ECGroup *g, const ECScalar kM);
// r = a b, r = a + b (Montgomery form in and out).
void ECScalarMul(const ECGroup *g, ECScalar r, const ECScalar a, const ECScalar b);
void ECScalarAdd(const ECGroup *g, ECScalar r, const ECScalar a, const ECScalar b);
// kInvM = k^-1 by division steps (FpInv): the same instructions whatever k.
// A k with no inverse (an order that is not prime) fails the check
// k k^-1 = 1 and takes the general inverse, so results never change:
// ALG_ERR_RETRY when k has none.
int ECScalarInvert(const ECGroup *g, const ECScalar kM, ECScalar kInvM);

}  // namespace veska

#endif
