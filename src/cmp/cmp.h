// Multi-precision unsigned integers: the record, arithmetic, division,
// modular and Montgomery arithmetic, exponentiation, inverses, the Jacobi
// symbol and the Lucas test, the replaceable modular-operations table and the
// surrender check.
//
// Conventions: inputs first, result last; a routine that polls the surrender
// check takes the surrender context after its result. Every routine answers 0
// or a CMPStatus (CMP_CANCELLED when cancelled) unless said otherwise. A result record
// must be distinct from the operands unless the routine says otherwise;
// operands may be one record. An integer that a failing routine was writing
// holds no meaningful value and is only released.
#ifndef VESKA_CMP_CMP_H
#define VESKA_CMP_CMP_H

#include <cstdint>

#include "veska/types.h"

namespace veska {

typedef uint32_t CMPWord;

// space: words allocated; length: words in use (0 while empty, else at least
// 1 with a non-zero top word unless the value is 0); value: least significant
// word first.
typedef struct CMPInt {
  int32_t space;
  int32_t length;
  CMPWord *value;
} CMPInt;

enum CMPStatus {
  CMP_SUCCESS = 0,
  CMP_CANCELLED = 1,           // the surrender check said stop
  CMP_MEMORY = 256,            // out of memory
  CMP_RESERVED_257 = 257,      // not produced; folded as bad data
  CMP_EMPTY_OCTETS = 258,      // octet string of length 0
  CMP_NOT_ODD = 259,           // an odd integer was needed (the engines' prime helpers)
  CMP_BAD_ARGUMENT = 260,      // negative bit number, unnormalised integer, table present
  CMP_OUTPUT_TOO_SMALL = 261,  // integer to octets: buffer too small
  CMP_DIVIDE_BY_ZERO = 262,
  CMP_BAD_MODULUS = 263,  // zero, or even where odd is needed
  CMP_NOT_BELOW_MODULUS = 264,
  CMP_NEGATIVE = 265,  // a subtraction went below zero
  CMP_GCD_OF_ZEROS = 266,
  CMP_NO_INVERSE = 267,
  CMP_FIXED_LENGTH = 268,  // fixed-length output does not fit
};

// ---- Record, values, arithmetic, bits, octet strings ----

void CMP_Constructor(CMPInt *x);
void CMP_Destructor(CMPInt *x);
void CMP_free(CMPInt *x);
int CMP_realloc(int n, CMPInt *x);
int CMP_reallocNoCopy(int n, CMPInt *x);

int CMP_Move(const CMPInt *source, CMPInt *destination);
int CMP_CMPWordToCMPInt(CMPWord w, CMPInt *x);
int CMP_PowerOfTwo(int n, CMPInt *x);
int CMP_Compare(const CMPInt *a, const CMPInt *b);

// The sum may be either addend; the difference may be the subtrahend b.
int CMP_Add(const CMPInt *a, const CMPInt *b, CMPInt *sum);
int CMP_AddCMPWord(CMPWord w, CMPInt *x);
int CMP_Subtract(const CMPInt *a, const CMPInt *b, CMPInt *difference);
int CMP_SubtractCMPWord(CMPWord w, CMPInt *x);

int CMP_BitLengthOfCMPInt(const CMPInt *x);
int CMP_GetBit(int i, const CMPInt *x, int *bit);
int CMP_ClearBit(int i, CMPInt *x);
int CMP_SetBit(int i, CMPInt *x);

int CMP_OctetStringToCMPInt(const unsigned char *octets, unsigned int count, CMPInt *x);
int CMP_CMPIntToOctetString(const CMPInt *x, unsigned int maxLen, unsigned int *outLen,
                            unsigned char *out);
int CMP_CMPIntToFixedLenOctetStr(const CMPInt *x, unsigned int fixedLen, unsigned int maxLen,
                                 unsigned int *outLen, unsigned char *out);

// ---- Multiplication, division, word-vector primitives ----

int CMP_Multiply(const CMPInt *a, const CMPInt *b, CMPInt *product);
int CMP_Divide(const CMPInt *dividend, const CMPInt *divisor, CMPInt *quotient, CMPInt *remainder);
int CMP_ModularReduce(const CMPInt *operand, const CMPInt *modulus, CMPInt *result);
int CMP_CMPWordModularReduce(const CMPInt *x, CMPWord w, CMPWord *result);
int CMP_FullCMPWordModReduce(const CMPInt *x, CMPWord w, CMPWord *result);
int CMP_EstimateMSWQuotient(const CMPInt *remainder, const CMPInt *divisor, CMPInt *estimate,
                            CMPInt *trialProduct);

void CMP_VectorMultiply(CMPWord m, const CMPInt *source, int sourceStart, int count,
                        CMPInt *accumulator, int accumulatorStart);
void CMP_AddInTrace(const CMPInt *x, CMPInt *accumulator);
int CMP_AddInPlace(const CMPInt *a, CMPInt *x);
int CMP_SubtractInPlace(const CMPInt *a, CMPInt *x);
int CMP_ShiftLeftByCMPWords(int n, CMPInt *x);
int CMP_ShiftLeftByBits(int n, CMPInt *x);
int CMP_ShiftRightByCMPWords(int n, CMPInt *x);
int CMP_ShiftRightByBits(int n, CMPInt *x);
int CMP_ShiftRight1BitNotInPlace(const CMPInt *x, CMPInt *result);
int CMP_RecomputeLength(int topIndex, CMPInt *x);
int CMP_GetOffsetOfMSB(const CMPInt *x, int *offset);
int CMP_IsCMPEven(const CMPInt *x);
int CMP_IsCMPOdd(const CMPInt *x);
int CMP_ShiftRight1Bit(CMPInt *x);
int CMP_AbsDifference(const CMPInt *a, const CMPInt *b, int *sign, CMPInt *result);
int CMP_AppendWord(CMPWord w, CMPInt *x);
// (high:low) / divisor for high < divisor; quotient 2^32 - 1 and remainder 0
// when high is not below the divisor (or the divisor is 0).
int CMP_DivideTwoWordsByWord(CMPWord divisor, CMPWord high, CMPWord low, CMPWord *quotient,
                             CMPWord *remainder);
// One 16-bit step: (high * 2^16 + top half of low) / divisor for high <
// divisor; quotient 2^16 - 1 and remainder 0 otherwise.
int CMP_DivOneAndHalfWordsByWord(CMPWord divisor, CMPWord high, CMPWord low, CMPWord *quotient,
                                 CMPWord *remainder);

// ---- Modular arithmetic, Montgomery form, GCD, inverses ----

int CMP_ModAdd(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);
int CMP_ModSubtract(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);
// The result may be either factor.
int CMP_ModMultiply(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);
int CMP_ComputeGCD(const CMPInt *a, const CMPInt *b, CMPInt *result);
int CMP_ComputeExtendedGCD(const CMPInt *a, const CMPInt *b, CMPInt *u, CMPInt *v, CMPInt *g);
// next = prev - q * cur over sign-magnitude coefficients (signs +1 or -1).
int CMP_UpdateCoefficients(const CMPInt *q, const CMPInt *prev, int prevSign, const CMPInt *cur,
                           int curSign, CMPInt *next, int *nextSign);
int CMP_ModInvert(const CMPInt *x, const CMPInt *n, CMPInt *result);
int CMP_BinaryInv(const CMPInt *x, const CMPInt *n, CMPInt *result);

// Montgomery form is x * 2^(32k) mod n, k the words of n.
int CMP_ComputeMontCoeff(const CMPInt *n, CMPWord *coefficient);
int CMP_ConvertToMont(const CMPInt *x, const CMPInt *n, CMPInt *result);
int CMP_ConvertFromMont(const CMPInt *x, const CMPInt *n, CMPWord coefficient, CMPInt *result);
int CMP_MontProduct(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPWord coefficient,
                    CMPInt *result);
int CMP_MontSquare(const CMPInt *a, const CMPInt *n, CMPWord coefficient, CMPInt *result);

// ---- Exponentiation, CRT, modular-operations table, surrender check ----

// 0 to go on, 1 to stop. A null context, or one without a function, goes on.
int CheckSurrender(SurrenderContext *surrender);

typedef int (*CMP_ModExpFunction)(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus,
                                  CMPInt *result, SurrenderContext *surrender);
typedef int (*CMP_ModExpCRTFunction)(const CMPInt *x, const CMPInt *p, const CMPInt *q,
                                     const CMPInt *dP, const CMPInt *dQ, const CMPInt *qInv,
                                     CMPInt *result, SurrenderContext *surrender);
typedef int (*CMP_ModInvertFunction)(const CMPInt *x, const CMPInt *n, CMPInt *result);
typedef int (*CMP_ModReduceFunction)(const CMPInt *operand, const CMPInt *n, CMPInt *result);
typedef int (*CMP_GCDFunction)(const CMPInt *a, const CMPInt *b, CMPInt *result);
typedef int (*CMP_ModMultiplyFunction)(const CMPInt *a, const CMPInt *b, const CMPInt *n,
                                       CMPInt *result);

typedef struct A_ModularOperations {
  CMP_ModExpFunction ModExp;
  CMP_ModExpCRTFunction ModExpCRT;
  CMP_ModInvertFunction ModInvert;
  CMP_ModReduceFunction ModReduce;
  CMP_GCDFunction ComputeGCD;
  CMP_ModMultiplyFunction ModMultiply;
  // Exponentiation for secret exponents (private keys, DSA k, DH private
  // values); always CMP_ModExpSecret.
  CMP_ModExpFunction ModExpSecret;
} A_ModularOperations;

// Null arguments take the default of their slot; ModExpSecret is always
// CMP_ModExpSecret.
void A_SetModularOperations(A_ModularOperations *table, CMP_ModExpFunction modExp,
                            CMP_ModExpCRTFunction modExpCRT, CMP_ModInvertFunction modInvert,
                            CMP_ModReduceFunction modReduce, CMP_GCDFunction computeGCD,
                            CMP_ModMultiplyFunction modMultiply);

int CMP_ModExp(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus, CMPInt *result,
               SurrenderContext *surrender);
// CMP_ModExp for a secret exponent: the same results, codes and polls, but
// fixed windows and a table read by scanning every entry, so neither
// branches nor memory addresses depend on the exponent's bits (its bit
// length still shows, in the count of polls).
int CMP_ModExpSecret(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus,
                     CMPInt *result, SurrenderContext *surrender);
// x^d mod pq from the halves; each half runs as CMP_ModExpSecret.
int CMP_ModExpCRT(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                  const CMPInt *dQ, const CMPInt *qInv, CMPInt *result,
                  SurrenderContext *surrender);

// Power table of one exponentiation: 2^w presence flags and 2^w integers,
// entry j holding base^j in Montgomery form.
int CMP_InitExponentTable(int w, const CMPInt *modulus, CMPWord coefficient, const CMPInt *base,
                          int **flags, CMPInt **table, SurrenderContext *surrender);
int CMP_GenerateNewExponent(const CMPInt *modulus, CMPWord coefficient, int b, int *flags,
                            CMPInt *table);
void CMP_DestructExponentTable(int w, int **flags, CMPInt **table);
// Window width for an exponent of bitLength bits: 1, 2, 3 or 4.
int CMP_ComputeLogOfTableSize(int bitLength);
// count (1..32) bits of x whose lowest is bit number low (bits above the
// integer are 0).
CMPWord CMP_GetBitsFromCMPInt(const CMPInt *x, int low, int count);
CMPWord CMP_GetBitsFromWord(CMPWord w, int low, int count);
// Highest set power of two of w (0 for 0).
CMPWord CMP_GetMSBitFromWord(CMPWord w);

// ---- Jacobi symbol and Lucas test ----

int CMP_EvaluateJacobiSymbol(int *result, const CMPInt *a, const CMPInt *n,
                             SurrenderContext *surrender);
// result 1 when the odd n passes the Lucas probable-prime test, else 0.
int CMP_LucasLehmerTest(const CMPInt *n, int *result, SurrenderContext *surrender);
// Selfridge's D for odd n: *d gets 5, -7, 9, ... (the first with symbol -1)
// and dModN gets D mod n; *d is 0 when there is none (n a perfect square).
int CMP_FindDParam(const CMPInt *n, int *d, CMPInt *dModN, SurrenderContext *surrender);
// Index doubling of the P = 1 Lucas pair: U, V at k become U, V at 2k.
int CMP_LucasSquare(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u, CMPInt *v);
// Index step by one: U, V at k become U, V at k + 1.
int CMP_LucasMultBy11(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u,
                      CMPInt *v);

}  // namespace veska

#endif
