// Prime-field helpers on CMPInt values (word addition and subtraction,
// negation, square roots modulo an odd prime and modulo 2^k, the Lucas
// sequence) and polynomials over Fp. Field elements lie below p; every result
// is reduced modulo p. Statuses: 0, the integer codes, and the codes below.
#ifndef VESKA_EC_FP_H
#define VESKA_EC_FP_H

#include "cmp/cmp.h"
#include "support/owned.h"
#include "engines/digest_random.h"

namespace veska {

enum {
  FP_LUCAS_DEGENERATE = 100,  // P^2 - 4Q = 0 mod p
  FP_NO_SQUARE_ROOT = 101,
  FP_FACTOR_NOT_FOUND = 208,  // no factor of the asked degree after 101 trials
};

// Polynomial over Fp: coefficients[i] holds the coefficient of x^i. A result
// grows by one rule: when the degree it must hold reaches its capacity, its
// array is replaced by degree + 1 fresh zero integers; otherwise the array is
// reused, stale coefficients above the degree included. Only Div, Mod and
// GCD trim the degree of their results. A result must be a record distinct
// from the operands of the same call.
typedef struct FpPN {
  int capacity;
  int degree;
  CMPInt *coefficients;
} FpPN;

// x = (x + w) mod p and x = (x - w) mod p, in place.
int FpAddCMPWord(CMPWord w, const CMPInt *p, CMPInt *x);
int FpSubtractCMPWord(CMPWord w, const CMPInt *p, CMPInt *x);
// r = -a mod p.
int FpMinus(const CMPInt *a, const CMPInt *p, CMPInt *r);

// 0 when a is 0 or a quadratic residue mod p (Euler's criterion), else 101.
int FpSqrtExist(const CMPInt *a, const CMPInt *p);
// r = a square root of a (below p) modulo the odd prime p; FP_NO_SQUARE_ROOT
// when none.
int FpSqrt(const CMPInt *a, const CMPInt *p, CMPInt *r);
// V = V_k(P, Q) mod p of the Lucas sequence; FP_LUCAS_DEGENERATE when P^2 - 4Q
// = 0 mod p.
int FpLucas(const CMPInt *P, const CMPInt *Q, const CMPInt *k, const CMPInt *p, CMPInt *V);
// r = the square root of a modulo 2^k lying below 2^(k-2); a = 1 mod 8, else 101.
int SqrtModPowerOfTwo(const CMPInt *a, int k, CMPInt *r);

void FpPN_Constructor(FpPN *f);
void FpPN_Destructor(FpPN *f);
int FpPN_ReallocNoCopy(int n, FpPN *f);

int FpPolynomialMove(const FpPN *a, FpPN *r);
int FpPolynomialAdd(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *r);
int FpPolynomialMul(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *r);
// a = q b + r.
int FpPolynomialDiv(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *q, FpPN *r);
int FpPolynomialMod(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *r);
// g = the monic greatest common divisor.
int FpPolynomialGCD(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *g);
// r = base^e mod f; polls the surrender context on every set bit of e but the top.
int FpPolynomialModExp(const FpPN *base, const CMPInt *e, const FpPN *f, const CMPInt *p, FpPN *r,
                       SurrenderContext *surrender);
// g = a monic factor of degree d of f, f a product of distinct monic
// irreducible polynomials of degree d; FP_FACTOR_NOT_FOUND after 101 unlucky
// trials.
int FpPolynomialFactor(DigestRandomContext *random, const FpPN *f, int d, const CMPInt *p, FpPN *g,
                       SurrenderContext *surrender);
// f = a random monic polynomial of degree n.
int FpRandomPolynomial(DigestRandomContext *random, int n, const CMPInt *p, FpPN *f);
// 0 when equal (same degree, same coefficients up to it), else 1.
int FpPolynomialEqual(const FpPN *a, const FpPN *b);

// A polynomial released (coefficients cleared) when it leaves scope.
using FpPNHolder = Owned<FpPN, FpPN_Constructor, FpPN_Destructor>;

}  // namespace veska

#endif
