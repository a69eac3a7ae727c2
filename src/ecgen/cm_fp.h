// Curve construction by complex multiplication over a prime field: the
// discriminant search, the norm equation, the order tests and the tables
// they share with the binary-field search.
//
// Statuses are 0, the curve-generation codes of ecs_status.h, FP_NO_SQUARE_ROOT from the
// residue tests, or codes from the integer layer.
#ifndef VESKA_ECGEN_CM_FP_H
#define VESKA_ECGEN_CM_FP_H

#include <cstdint>

#include "cmp/cmp.h"
#include "ec/ecfp.h"
#include "ec/fp.h"
#include "ecgen/cmpr.h"
#include "ecgen/ecs_status.h"

namespace veska {

// The primes below 3000, ascending: 2, 3, 5, ..., 2999.
inline constexpr int PRIME_TABLE_SIZE = 430;
extern const uint32_t PRIME_TABLE[PRIME_TABLE_SIZE];

// 1 when no square of a table prime divides D, else 0 (both discriminant
// searches). Exact for D < 3001^2 = 9,006,001.
int ECS_IsSquareFree(uint32_t D);

// Discriminants are searched up to this value (the first admissible one
// above it is still tried).
inline constexpr uint32_t kMaxDiscriminant = 3000;

// The number of powers q^k (k = 1..threshold) that the MOV test checks, for
// a field of the given bit length (or binary degree).
uint32_t GetMOVThreshold(uint32_t bits);

// next = the smallest discriminant above D admissible for K (1..4) and p mod 8;
// D = 0 starts the search. ECS_RANGE_EXHAUSTED once D exceeds 3000;
// ECS_BAD_DISCRIMINANT for a D outside the admissible classes, an even p with K
// other than 1, or a K outside 1..4.
int ECS_GetNextDForFp(const CMPInt *p, int K, uint32_t D, uint32_t *next);

// n < 9,000,000 is prime: n <= 3000 when it is in the table, larger n when
// no table prime divides it.
bool ECS_IsSmallPrime(uint32_t n);

// K from how many multiples of minOrder the Hasse interval of p can hold:
// i when i * minOrder is in it and (i + 1) * minOrder lies above it (i of 1
// to 3), else 4.
int ECS_EstimateK(const CMPInt *p, const CMPInt *minOrder, int *K);

// 0 when p is a square modulo every odd prime l dividing D (D <= 3 passes);
// FP_NO_SQUARE_ROOT otherwise.
int ECS_TestCMFactor(uint32_t D, const CMPInt *p);

// Solves the norm equation of D by reducing the form (M, B0, C0) of
// determinant D, with M = p and B0^2 = -D mod p when m is 0, and
// M = 2^(m+2) when m > 0. k = A, the reduced form's first coefficient, and
// w = B its second: prime field, A = 1 gives p = u^2 + D v^2 and A = 4 gives
// 4p = (4u + w v)^2 + D v^2; binary field (A = 1 only),
// 2^(m+2) = u^2 + D v^2. Any other A answers 203.
int ECS_TestCM(uint32_t D, int m, const CMPInt *p, CMPSignedInt *u, CMPSignedInt *v, int *k,
               CMPSignedInt *w);

// N = cofactor * order, with cofactor the product of N's prime factors up to
// cofactorBound and order a prime in [minOrder, bound]; ECS_NOT_NEAR_PRIME
// otherwise, also as soon as dividing out a small factor would leave less than
// minOrder.
int ECS_CheckNearPrime(const CMPInt *N, CMPWord cofactorBound, const CMPInt *bound,
                       const CMPInt *minOrder, CMPInt *cofactor, CMPInt *order);

// ECS_MOV when q^k = 1 mod n for some k in 1..threshold, else 0.
int ECS_MOVCondition(uint32_t threshold, const CMPInt *q, const CMPInt *n);

// The orders p + 1 - t, then p + 1 + t (t = 1 skips the order p): 0 for the
// first that is near-prime and passes the MOV test with q = p; ECS_MOV when the
// order p + 1 + t fails the MOV test, else 205.
int ECS_TestOrderSubFp(const CMPInt *pPlus1, const CMPInt *t, CMPWord cofactorBound,
                       const CMPInt *bound, const CMPInt *minOrder, uint32_t threshold,
                       CMPInt *cofactor, CMPInt *order);

// The traces that the norm solution (u, v, k, w) of D gives, in order (D = 1:
// 2|u|, 2|v|; D = 3: 2|u|, |u + 3v|, |u - 3v|; otherwise 2|u| for k = 1 and |4u
// + w v| for k = 4), until one passes ECS_TestOrderSubFp; ECS_NO_ORDER or
// ECS_MOV when none does.
int ECS_TestOrderFp(uint32_t D, const CMPInt *p, CMPWord cofactorBound, const CMPInt *bound,
                    const CMPInt *minOrder, uint32_t threshold, const CMPSignedInt *u,
                    const CMPSignedInt *v, int k, const CMPSignedInt *w, CMPInt *cofactor,
                    CMPInt *order);

// Continues the discriminant search from *D: the next square-free admissible D
// for which -D is a square mod p, p passes the residue test, the norm equation
// is solved and an order passes. ECS_RANGE_EXHAUSTED when the range runs out.
int ECS_FindOrderOverFp(const CMPInt *p, CMPWord cofactorBound, const CMPInt *bound,
                        const CMPInt *minOrder, uint32_t threshold, uint32_t *D, int *k,
                        CMPInt *cofactor, CMPInt *order);

// ---- The curve ------------------------------------------------------------------

// (a0, b0) of a curve with complex multiplication by the order of discriminant
// -D (or -4D): (1, 0) for D = 1, (0, 1) for D = 3, otherwise from the class
// polynomial of D modulo p, through a root (k = 1) or a cubic factor (k = 4).
// ECS_IMPRECISE when no factor is found or a coefficient is imprecise.
int ECS_ConstructCurveOverFp(DigestRandomContext *random, const CMPInt *p, uint32_t D, int k,
                             CMPInt *a0, CMPInt *b0, SurrenderContext *surrender);
// From a root t0 of the class polynomial w: V = 2^(4I/K) t0^(24/(GK)),
// negated for odd D; a0 = -3 (V + 64)(V + 16), b0 = 2 (V + 64)^2 (V - 8).
int ECS_ConstructCurveSub1(DigestRandomContext *random, const CMPInt *p, uint32_t D, const FpPN *w,
                           CMPInt *a0, CMPInt *b0, SurrenderContext *surrender);
// From a cubic factor g of w, in Fp[t]/(g): V = -t^24 (3 not dividing D) or
// -256 t^8; A = -3 (V + 64)(V + 256), B = 2 (V + 64)^2 (V - 512); then with
// alpha = A^3 and beta = B^2 mod g, the first i with alpha_i != 0 gives
// a0 = alpha_i beta_i, b0 = alpha_i beta_i^2.
int ECS_ConstructCurveSub2(DigestRandomContext *random, const CMPInt *p, uint32_t D, const FpPN *w,
                           CMPInt *a0, CMPInt *b0, SurrenderContext *surrender);

// Bounds of the randomised steps: scalings r tried for one discriminant
// (each picks the curve or a twist), and points drawn for one scaling.
inline constexpr int kMaxCurveScalings = 100;
inline constexpr int kMaxPointDraws = 200;

// The curve of D scaled by random r (a = r^2 a0, b = r^3 b0; a = r, b = 0 for D
// = 1; a = 0, b = r for D = 3) until the scaled curve has the order cofactor *
// order, shown by a base point G = cofactor * P with order * G = O.
// ECS_BAD_BASE_POINT when no scaling gives one (kMaxCurveScalings), or when
// kMaxPointDraws points of one scaling give no x on the curve or G = O.
int ECS_GenCurveAndPointOverFp(DigestRandomContext *random, const CMPInt *p, uint32_t D, int k,
                               const CMPInt *cofactor, const CMPInt *order, CMPInt *a, CMPInt *b,
                               ECFpPoint *G, SurrenderContext *surrender);

// The whole search over one prime p: discriminants in order until a curve and
// base point are made (ECS_IMPRECISE, ECS_BAD_BASE_POINT and ECS_NO_RESCALE
// move on to the next D), then rescaled to a = p - 3. a = 0 exactly when the
// search ends at D = 3. ECS_RANGE_EXHAUSTED when the discriminants run out. *D
// (may be null) receives the last discriminant.
int ECS_SetupOverFp(DigestRandomContext *random, const CMPInt *p, CMPWord cofactorBound,
                    const CMPInt *minOrder, CMPInt *a, CMPInt *b, ECFpPoint *G, CMPInt *cofactor,
                    CMPInt *order, SurrenderContext *surrender, uint32_t *D = nullptr);

}  // namespace veska

#endif
