// Class groups of binary quadratic forms and reduced class polynomials: the
// reduced forms of determinant D, one Weber-type class invariant per form in
// high-precision complex fixed point, the product of the factors
// (t - invariant) and its coefficients rounded to integers, reduced modulo p
// or modulo 2.
#ifndef VESKA_ECGEN_CLASS_POLY_H
#define VESKA_ECGEN_CLASS_POLY_H

#include <cstdint>

#include "ec/f2pn.h"
#include "ec/fp.h"
#include "ecgen/cmpr.h"
#include "ecgen/ecs_status.h"

namespace veska {

// A x^2 + 2B xy + C y^2 with AC - B^2 = D, 0 <= 2B <= A <= C and
// gcd(A, 2B, C) = 1. pairFlag 1: the node also stands for (A, -B, C).
struct ReducedForm {
  uint32_t pairFlag;
  uint32_t A, B, C;
  ReducedForm *next;
};

// h is the class number: a node with pairFlag 1 counts twice.
struct ECS_ClassGroup {
  uint32_t h;
  ReducedForm *head;
};

// What every invariant of one polynomial shares.
struct ECS_CI_CXT {
  int G, I, K;
  CMPReal pi;
  CMPComplex zeta;     // e^(i pi K / 24)
  CMPReal twoPowerI6;  // 2^(-I/6)
  CMPReal sqrt2;
};

// The octet 03, then the fraction of pi rounded to 4152 octets: pi to at
// most 1038 fractional words.
inline constexpr int kConstantPiOctets = 4153;
inline constexpr int kMaxPrecisionWords = 1038;
extern const unsigned char CONSTANT_PI[kConstantPiOctets];

void ECS_ClassGroupConstructor(ECS_ClassGroup *group);
void ECS_ClassGroupDestructor(ECS_ClassGroup *group);
// Every reduced form of determinant D, each new one at the head of the list.
// CMP_MEMORY when memory runs out, with the forms found so far kept.
int ECS_GetClassGroup(uint32_t D, ECS_ClassGroup *group);
// gcd(gcd(a, b), c) with gcd(0, x) = x.
CMPWord ECS_CMPWordGCD(CMPWord a, CMPWord b, CMPWord c);
int ECS_ComputeGIK(uint32_t D, int *G, int *I, int *K);

void ECS_CI_CXT_Constructor(ECS_CI_CXT *context);
void ECS_CI_CXT_Destructor(ECS_CI_CXT *context);
// The constants every invariant of D shares, at W fractional words.
int ECS_CI_CXT_Prepare(uint32_t D, int W, ECS_CI_CXT *context);
// The working precision W (fractional words) and the series length m that
// ECS_ReducedClassPolynomial uses for the group of D: the full estimate
// (full = 1) or a tenth of it plus two words.
int ECS_ClassPolynomialPrecision(const ECS_ClassGroup *group, uint32_t D, int full, int *W, int *m);

// The class polynomial of D as complex numbers, at the full precision
// (full = 1, for prime fields) or at a tenth of it plus two words (binary
// fields, which need only the parities). Polls the surrender context before
// each form. out is written only on success.
int ECS_ReducedClassPolynomial(uint32_t D, const ECS_ClassGroup *group, CMPComplexPolynomial *out,
                               int full, SurrenderContext *surrender);
// The class polynomial modulo the prime p, degree h; ECS_IMPRECISE when a
// coefficient does not round to an integer.
int ECS_ReducedClassPNForFp(uint32_t D, const ECS_ClassGroup *group, const CMPInt *p, FpPN *out,
                            SurrenderContext *surrender);
// The class polynomial modulo 2, degree h; ECS_IMPRECISE as above.
int ECS_ReducedClassPNForF2m(uint32_t D, const ECS_ClassGroup *group, F2PN *out,
                             SurrenderContext *surrender);

// The invariant of the form (A, B, C) at W fractional words with m terms of
// the series.
int ECS_ClassInvariant(uint32_t D, uint32_t A, uint32_t B, uint32_t C, const ECS_CI_CXT *context,
                       int W, int m, CMPComplex *out);
int ECS_ClassInvariantSub(uint32_t D, uint32_t A, uint32_t C, int *J, CMPSignedInt *L, int *M,
                          int *N);
// f_J of the form: the Weber-type function selected by J (ECS_BAD_SELECTOR
// outside 0..2).
int ECS_F_Sub_I(int J, uint32_t D, uint32_t A, uint32_t B, uint32_t C, const ECS_CI_CXT *context,
                int W, int m, CMPComplex *out);
// 1 + sum over j = 1 .. m/2 + 1 of (-1)^j (z^(j(3j-1)/2) + z^(j(3j+1)/2)).
int ECS_F(const CMPComplex *z, int W, int m, CMPComplex *out);
// Q = P (t - s); Q needs deg P + 2 slots (401).
int ECS_PolynomialExpand(const CMPComplexPolynomial *P, const CMPComplex *s, int W,
                         CMPComplexPolynomial *Q);

}  // namespace veska

#endif
