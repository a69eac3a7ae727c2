// Prime fields and Jacobian points on fixed arrays of 64-bit limbs: the
// arithmetic behind the prime-field scalar multiples. Values are n-limb
// arrays below p (least significant limb first) in Montgomery form with
// R = 2^(64n); a curve point is (X, Y, Z) with x = X/Z^2, y = Y/Z^3 and Z = 0
// the point at infinity. Nothing here allocates; the CMPInt routines of
// ecfp.h convert at their edges.
#ifndef VESKA_EC_FP_FIELD_H
#define VESKA_EC_FP_FIELD_H

#include <cstdint>

#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont64.h"

namespace veska {

typedef std::uint64_t FpLimb;
constexpr int kFpMaxLimbs = 9;  // up to 576-bit primes (P-521)

// Kernel sets, chosen from p at set-up.
enum FpKernel {
  FP_KERNEL_GENERIC = 0,  // the integer layer's Montgomery kernels, any size
  FP_KERNEL_3 = 3,        // fixed 3, 4 and 6 limbs, register resident
  FP_KERNEL_4 = 4,
  FP_KERNEL_6 = 6,
  // The NIST primes on 3, 4 and 6 limbs, known at compile time: their zero
  // limbs and (P-192, P-256) n0 = 1 drop out of the reduction; P-256's
  // reduction rows take one product with MULX, P-224's none, P-192's one
  // subtraction, P-384's two products.
  FP_KERNEL_P192 = 192,
  FP_KERNEL_P224 = 224,
  FP_KERNEL_P256 = 256,
  FP_KERNEL_P384 = 384,
  // MULX/ADX on processors that have them (fp_mont_adx.h): any p of 3 or 6
  // limbs, any 4-limb p whose top limb is not all ones, and the NIST primes.
  FP_KERNEL_ADX_3 = 1003,
  FP_KERNEL_ADX_4 = 1004,
  FP_KERNEL_ADX_6 = 1006,
  FP_KERNEL_ADX_P192 = 1192,
  FP_KERNEL_ADX_P224 = 1224,
  FP_KERNEL_ADX_P256 = 1256,
  FP_KERNEL_ADX_P384 = 1384,
};

struct FpField {
  int n;       // limbs of p
  int kernel;  // FpKernel
  FpLimb p[kFpMaxLimbs];
  FpLimb n0;                // -p^-1 mod 2^64
  FpLimb one[kFpMaxLimbs];  // R mod p
  FpLimb rr[kFpMaxLimbs];   // R^2 mod p
  FpLimb rrr[kFpMaxLimbs];  // R^3 mod p: brings a plain inverse to Montgomery form
  cmpm::Kernels generic;    // FP_KERNEL_GENERIC
  DivstepModulus divstep;   // inversion by division steps (cmp_limbs.h)
};

// Prepares f for the odd p (at most kFpMaxLimbs limbs): the kernel set for p
// and the processor (MULX/ADX where it has them). portableOnly keeps to the
// generic portable kernels. 0; CMP_BAD_MODULUS for a zero or even p;
// CMP_BAD_ARGUMENT for a p too long.
int FpFieldInit(const CMPInt *p, bool portableOnly, FpField *f);

// Puts f on another kernel set (an FpKernel), so that tests run every set
// on the same values: false, and f unchanged, when the set does not serve p
// or the processor lacks its instructions.
bool FpFieldUseKernel(FpField *f, int kernel);

// x's words as n limbs (words from 2n up must be zero); n limbs into the
// first 2n words of x (room for them assumed), length normalised.
void FpLimbsFromInt(const CMPInt *x, int n, FpLimb *r);
void FpLimbsToInt(const FpLimb *a, int n, CMPInt *x);

// x (below p, else CMP_NOT_BELOW_MODULUS) to Montgomery form; from Montgomery
// form to x, a value made public (its CMPInt length shows its top words).
int FpToMont(const FpField *f, const CMPInt *x, FpLimb *r);
int FpFromMont(const FpField *f, const FpLimb *a, CMPInt *x);

void FpMul(const FpField *f, FpLimb *r, const FpLimb *a, const FpLimb *b);
void FpSqr(const FpField *f, FpLimb *r, const FpLimb *a);
void FpAdd(const FpField *f, FpLimb *r, const FpLimb *a, const FpLimb *b);
void FpSub(const FpField *f, FpLimb *r, const FpLimb *a, const FpLimb *b);
// r = a^-1 (Montgomery in, Montgomery out); zero gives zero. By division
// steps in constant time (fp_inverse.cpp over the integer layer's
// DivstepInvert): the time depends on the length of
// p alone. When a has no inverse (p not prime) r is some value that is not
// one, so a caller that may meet such a p checks r a = 1.
void FpInv(const FpField *f, FpLimb *r, const FpLimb *a);
// The same on plain values: r = a^-1 mod p for a below p.
void FpInvPlain(const FpField *f, FpLimb *r, const FpLimb *a);
// The inversion's constants for f->p (part of FpFieldInit).
void FpInvertPrepare(FpField *f);

// The curve y^2 = x^3 + a x + b as the point formulas see it.
enum { FP_A_GENERAL = 0, FP_A_ZERO = 1, FP_A_MINUS_3 = 2 };

struct FpCurve {
  FpField f;
  FpLimb aM[kFpMaxLimbs];  // a in Montgomery form
  int aShape;              // FP_A_*
  bool scanAvx2;           // built-in table rows scanned with AVX2 (ecfp_comb.h)
};

// 0, CMP_BAD_MODULUS (p zero or even), CMP_NOT_BELOW_MODULUS (a not below p),
// CMP_BAD_ARGUMENT (p too long). portableOnly: the generic portable kernels
// and no AVX2.
int FpCurveInit(const CMPInt *a, const CMPInt *p, bool portableOnly, FpCurve *c);

struct FpJacobian {
  FpLimb X[kFpMaxLimbs], Y[kFpMaxLimbs], Z[kFpMaxLimbs];
};

// The affine point (x, y), coordinates below p (else CMP_NOT_BELOW_MODULUS), as
// (x, y, 1).
int FpJacobianFromAffine(const FpCurve *c, const CMPInt *x, const CMPInt *y, FpJacobian *P);
// x = X/Z^2, y = Y/Z^3 into the CMPInts; *infinity = 1 (and x, y untouched)
// when Z = 0.
int FpJacobianToAffine(const FpCurve *c, const FpJacobian *P, CMPInt *x, CMPInt *y, int *infinity);
bool FpJacobianIsInfinity(const FpCurve *c, const FpJacobian *P);

// R = 2 P; R = P + Q; R = P + (x, y, 1) for Q with Z = 1. R may be P or Q.
void FpJacobianDouble(const FpCurve *c, const FpJacobian *P, FpJacobian *R);
void FpJacobianAdd(const FpCurve *c, const FpJacobian *P, const FpJacobian *Q, FpJacobian *R);
void FpJacobianAddAffine(const FpCurve *c, const FpJacobian *P, const FpJacobian *Q, FpJacobian *R);
// R = k P for a public k (any length; the time depends on k) by a signed
// window. 0 or CMP_MEMORY when the digit buffer of a very long k cannot be had.
int FpJacobianMulPublic(const FpCurve *c, const FpJacobian *P, const CMPInt *k, FpJacobian *R);

}  // namespace veska

#endif
