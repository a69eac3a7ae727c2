// Signed integers, fixed-point reals, complex numbers and polynomials with
// complex coefficients over the unsigned CMPInt, for evaluating class
// invariants in high precision.
//
// Conventions are those of the integer layer: inputs first, result last, an
// int status (0, or a CMPStatus: CMP_MEMORY, CMP_DIVIDE_BY_ZERO, plus the
// codes below). Unlike most integer routines these accept a result that is
// also an operand. A value that a failing routine was writing is only
// released. Destructors wipe the words they free.
//
// Reals: value = (-1)^sign * mantissa * 2^(-32 * point). Arithmetic takes a
// precision P in fractional words; an exact result with more than P
// fractional words is rounded to P by dropping whole words and adding 1 when
// the highest dropped bit was 1 (half away from zero on the magnitude); one
// with P or fewer keeps its exact point. Every word count is of 32-bit words.
#ifndef VESKA_ECGEN_CMPR_H
#define VESKA_ECGEN_CMPR_H

#include <cstdint>

#include "cmp/cmp.h"

namespace veska {

enum {
  CMPR_NEGATIVE_ROOT = 400,   // even root of a negative number
  CMPCP_TOO_FEW_SLOTS = 401,  // a polynomial result has too few coefficient slots
};

// sign: 0 non-negative, 1 negative (zero may carry either).
struct CMPSignedInt {
  int32_t sign;
  CMPInt magnitude;
};

struct CMPReal {
  int32_t sign;
  int32_t point;  // fractional 32-bit words
  CMPInt mantissa;
};

struct CMPComplex {
  CMPReal re;
  CMPReal im;
};

// coefficients[0] is the constant term; 0..degree are meaningful.
struct CMPComplexPolynomial {
  int32_t capacity;
  int32_t degree;
  CMPComplex *coefficients;
};

// ---- Signed integers ----

void CMPSI_Constructor(CMPSignedInt *x);
void CMPSI_Destructor(CMPSignedInt *x);
int CMPSI_Move(const CMPSignedInt *a, CMPSignedInt *r);
int CMPSI_CMPIntToCMPSignedInt(const CMPInt *x, CMPSignedInt *r);
// -1, 0 or 1; every non-negative value is above every negative one (+0 > -0).
int CMPSI_Compare(const CMPSignedInt *a, const CMPSignedInt *b);
int CMPSI_Add(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *r);
int CMPSI_Subtract(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *r);
int CMPSI_Multiply(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *r);
// Quotient rounded toward minus infinity when the signs differ, toward zero
// when they agree; the remainder is always non-negative. q and r distinct.
int CMPSI_Divide(const CMPSignedInt *a, const CMPSignedInt *b, CMPSignedInt *q, CMPSignedInt *r);

// ---- Reals ----

void CMPR_Constructor(CMPReal *x);
void CMPR_Destructor(CMPReal *x);
int CMPR_Move(const CMPReal *x, CMPReal *r);
int CMPR_CMPWordToCMPReal(CMPWord w, CMPReal *r);
int CMPR_CMPIntToCMPReal(const CMPInt *x, CMPReal *r);
int CMPR_CMPSignedIntToCMPReal(const CMPSignedInt *s, CMPReal *r);
// Integer part of |x| and the sign of x.
int CMPR_CMPRealTruncate(const CMPReal *x, CMPInt *integer, int *sign);
// |x| rounded half up to an integer, sign kept.
int CMPR_CMPRealToCMPSignedInt(const CMPReal *x, CMPSignedInt *s);
int CMPR_Compare(const CMPReal *a, const CMPReal *b);
int CMPR_Add(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
int CMPR_Subtract(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
int CMPR_Multiply(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
// The quotient always has exactly P fractional words.
int CMPR_Divide(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
// r = 2^e exactly.
int CMPR_PowerOfTwo(int e, CMPReal *r);
// Roots by Newton's iteration, within two units of the last word for x of
// at least 1/4. An even root of a negative x answers 400.
int CMPR_Sqrt(const CMPReal *x, int P, CMPReal *r);
int CMPR_CubeRoot(const CMPReal *x, int P, CMPReal *r);
int CMPR_QuarticRoot(const CMPReal *x, int P, CMPReal *r);
int CMPR_ExpInt(const CMPReal *x, const CMPInt *n, int P, CMPReal *r);
int CMPR_Exp(const CMPReal *x, int P, CMPReal *r);
// ln n for n >= 1 (CMP_BAD_ARGUMENT for 0).
int CMPR_NaturalLog(CMPWord n, int P, CMPReal *r);

// Magnitude routines (signs ignored, result non-negative). NonNegSub answers
// CMP_NEGATIVE after storing |b| - |a| when |a| < |b|.
int CMPR_NonNegAdd(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
int CMPR_NonNegSub(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
int CMPR_NonNegMul(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
int CMPR_NonNegDiv(const CMPReal *a, const CMPReal *b, int P, CMPReal *r);
// r with 2r = ln((k + 1) / k), k >= 1.
int CMPR_NaturalLogSub(CMPWord k, int P, CMPReal *r);
// y = x with the point raised so that |y| < 1; pow = 2^(32 * raise).
int CMPR_AdjustExponent(const CMPReal *x, CMPReal *y, CMPInt *pow);

// ---- Complex numbers ----

void CMPC_Constructor(CMPComplex *z);
void CMPC_Destructor(CMPComplex *z);
int CMPC_Move(const CMPComplex *z, CMPComplex *r);
int CMPC_CMPWordToCMPComplex(CMPWord w, CMPComplex *z);
int CMPC_CMPIntToCMPComplex(const CMPInt *x, CMPComplex *z);
int CMPC_Add(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r);
int CMPC_Subtract(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r);
int CMPC_CMPRealMulCMPComplex(const CMPReal *x, const CMPComplex *z, int P, CMPComplex *r);
int CMPC_Multiply(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r);
int CMPC_Divide(const CMPComplex *a, const CMPComplex *b, int P, CMPComplex *r);
int CMPC_Conjugate(const CMPComplex *z, CMPComplex *r);
// The squared modulus re^2 + im^2.
int CMPC_Modulus(const CMPComplex *z, int P, CMPReal *r);
int CMPC_ExpInt(const CMPComplex *z, const CMPInt *n, int P, CMPComplex *r);
// e^(i theta) by its power series, without argument reduction.
int CMPC_ExpImg(const CMPReal *theta, int P, CMPComplex *r);
int CMPC_Exp(const CMPComplex *z, int P, CMPComplex *r);
// y = z / 2^k with k the larger binary exponent of its parts when positive;
// pow = 2^k (1 otherwise).
int CMPC_AdjustExponent(const CMPComplex *z, CMPComplex *y, CMPInt *pow);

// ---- Polynomials ----

void CMPCP_Constructor(CMPComplexPolynomial *p);
void CMPCP_Destructor(CMPComplexPolynomial *p);
// Room for degree n: nothing changes when n < capacity; otherwise the old
// coefficients are released and n + 1 zero ones allocated, degree 0.
int CMPCP_ReallocNoCopy(int n, CMPComplexPolynomial *p);
// r = a * b; r distinct from a and b, with at least deg a + deg b + 1 slots.
int CMPCP_Multiply(const CMPComplexPolynomial *a, const CMPComplexPolynomial *b, int P,
                   CMPComplexPolynomial *r);

}  // namespace veska

#endif
