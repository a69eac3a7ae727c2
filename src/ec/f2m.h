// Binary fields F2^m: the element F2M, the field context F2M_CXT with its
// four operation slots, polynomial-basis arithmetic, the basis record BI,
// trace, quadratic equations and random elements.
#ifndef VESKA_EC_F2M_H
#define VESKA_EC_F2M_H

#include <cstdint>

#include "ec/f2pn.h"
#include "veska/info_ec.h"
#include "engines/digest_random.h"

namespace veska {

// Field status codes (0 is success).
enum {
  F2M_ERR_MEMORY = 1001,
  F2M_ERR_DEGREE = 1002,         // elements (or element and context) of different degree
  F2M_ERR_DIFFERENT = 1003,      // F2M_Compare: the elements differ
  F2M_ERR_NOT_ZERO = 1004,       // F2M_IsZero: the element is not zero
  F2M_ERR_NO_SOLUTION = 1007,    // z^2 + z = beta has no solution
  F2M_ERR_OUTPUT_LEN = 1008,     // output buffer too small
  F2M_ERR_UNSUPPORTED = 1009,    // basis kind or degree not supported
  F2M_ERR_INPUT = 1010,          // octet input too short or malformed
  F2M_ERR_RESERVED_1011 = 1011,  // not produced; folded as bad data
  F2M_ERR_RESERVED_1012 = 1012,  // not produced; folded as bad data
  F2M_ERR_POINT_FORMAT = 1013,   // point format not supported
  F2M_ERR_UNKNOWN_FORMAT = 1014
};

// Context kinds.
enum {
  F2M_KIND_GENERAL = 0,
  F2M_KIND_TRINOMIAL = 1,
  F2M_KIND_ONB = 6,
  F2M_KIND_NONE = 7,
  F2M_KIND_PENTANOMIAL = 8
};

struct F2M {
  int m;                 // significant bits; 0 when empty
  std::uint32_t *words;  // ceil(m/32) words, word 0 least significant; bits >= m zero
};

struct F2M_CXT;
typedef int (*F2M_MultiplyOp)(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r);
typedef int (*F2M_SquareOp)(F2M_CXT *context, const F2M *a, F2M *r);
typedef void (*F2M_ReduceOp)(F2M_CXT *context);
typedef int (*F2M_InvertOp)(F2M_CXT *context, const F2M *a, F2M *r);
// (rx, ry) = k P on y^2 + x y = x^3 + a x^2 + b for P = (x, y) with x != 0
// and k below 2^bits (kWords 32-bit words, least significant first), in
// constant time but for bits and kWords; *atInfinity = 1 when k P is the
// point at infinity (rx, ry then untouched). No T_ call. 0 or F2M_ERR_DEGREE.
// (X, Y, Z) = k P projective (x = X/Z^2, y = Y/Z^3) on the curve of a and
// b by the curve code's signed binary method (ECF2mScalarMultNoTable) over
// h = 3k of hBits bits, for a public k, P = (x, y); *moves: the element
// moves that method makes in its chain. No T_ call. 0 or F2M_ERR_DEGREE.
typedef int (*F2M_SignedBinaryOp)(const F2M *x, const F2M *y, const F2M *a, const F2M *b,
                                  const std::uint32_t *k, int kWords, const std::uint32_t *h,
                                  int hWords, int hBits, F2M *X, F2M *Y, F2M *Z, long *moves);
typedef int (*F2M_LadderOp)(const F2M *x, const F2M *y, const F2M *b, const std::uint32_t *k,
                            int kWords, int bits, F2M *rx, F2M *ry, int *atInfinity);

struct F2M_CXT {
  std::uint32_t *product;      // 2W words: the product the reduce slot works on
  std::uint32_t *shifted[32];  // W + 2 words each; normal basis: [0] the word vectors
  int m;
  int kind;  // F2M_KIND_*
  // Kind words.
  int k;                         // trinomial k; pentanomial k3 (the largest)
  int k2;                        // pentanomial: the middle one of the middle exponents
  int k1;                        // pentanomial: the smallest (1 in x^m + x^k3 + x^k2 + x + 1)
  int clmul;                     // 1: the products use PCLMULQDQ (see F2M_SelectKernels)
  std::uint32_t *B, *C, *F, *G;  // inversion scratch (trinomial, pentanomial)
  std::uint32_t *byteTable;      // pentanomial: 256 entries of W' + 1 words
  int *onbTable;                 // normal basis: 2m - 1 table entries
  F2M_MultiplyOp multiply;
  F2M_SquareOp square;
  F2M_ReduceOp reduce;
  F2M_InvertOp invert;
  int groupsMinusOne;   // general polynomial basis: nibble groups - 1
  F2M *reductionTable;  // general polynomial basis: 16 per group
};

// Basis record.
enum { BI_POLYNOMIAL = 1, BI_NORMAL = 2, BI_EMPTY = 3 };
// The field types FT_F2_ONB and FT_F2_POLYNOMIAL are those of the EC
// parameters (veska/info_ec.h).

struct BI {
  int kind;
  union {
    F2PN *polynomial;  // kind 1, owned
    int m;             // kind 2
  } value;
  F2M_CXT *context;  // built on first F2M_PrepareContext, owned
};

// ---- Elements ----
F2M *F2M_Constructor(F2M *e);
F2M *F2M_Destructor(F2M *e);
int F2M_Designate(int m, F2M *e);
int F2M_Move(const F2M *source, F2M *destination);
int F2M_Add(const F2M *a, const F2M *b, F2M *r);
int F2M_Compare(const F2M *a, const F2M *b);
int F2M_IsZero(F2M *e);
int F2M_IsUnit(const F2M *e);
std::uint32_t F2M_ShiftLeft(const std::uint32_t *source, int n, int s, std::uint32_t *destination);
std::uint32_t F2M_ShiftRight(const std::uint32_t *source, int n, int s, std::uint32_t *destination);
std::uint32_t F2M_ShiftLeft1Bit(const std::uint32_t *source, int n, std::uint32_t *destination);
int F2M_FE2OS(F2M *e, unsigned int maxLen, unsigned int *outLen, unsigned char *out);
int F2M_OS2FE(const unsigned char *in, unsigned int len, F2M *e);

// ---- Context ----
F2M_CXT *F2M_CXT_Constructor(F2M_CXT *context);
F2M_CXT *F2M_CXT_Destructor(F2M_CXT *context);
int F2M_PrepareContextPB(BI *basis);

// Slot routines.
int F2M_MulOverF2(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r);
int F2M_Mul6WordOverF2(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r);
int F2M_SquareOverF2(F2M_CXT *context, const F2M *a, F2M *r);
void F2M_ModPNOverF2(F2M_CXT *context);
void F2M_ModTNOverF2(F2M_CXT *context);
void F2M_ModGenTNOverF2(F2M_CXT *context);
void F2M_ModPentaNOverF2(F2M_CXT *context);
void F2M_ModGenPentaNOverF2(F2M_CXT *context);
int F2M_Invert(F2M_CXT *context, const F2M *a, F2M *r);
int F2M_TrinomialInverse(F2M_CXT *context, const F2M *a, F2M *r);
int F2M_PentanomialInverse(F2M_CXT *context, const F2M *a, F2M *r);
// r = a^-1 for a secret a: the same squarings and products whatever a (the
// fixed kernels' inversion, else Itoh-Tsujii over the context's slots in
// the scratch elements beta and t, m bits each, allocating nothing).
int F2M_InvertSecret(F2M_CXT *context, const F2M *a, F2M *r, F2M *beta, F2M *t);

// Installs the multiply, square and invert slots of a prepared polynomial-basis
// context: the fixed-size kernels of its modulus where there are some, with
// PCLMULQDQ when the processor has it and portableOnly is 0. Preparation
// calls it with 0; tests call it again with 1 to run the portable kernels on
// the same vectors. Answers 1 when PCLMULQDQ is in use, else 0.
int F2M_SelectKernels(F2M_CXT *context, int portableOnly);
// The scalar multiplications of the fixed kernels the context's slots are,
// or null (no fixed kernel for the modulus, or another basis).
F2M_LadderOp F2M_FixedLadder(const F2M_CXT *context);
F2M_SignedBinaryOp F2M_FixedSignedBinary(const F2M_CXT *context);

// Entry i has bit j of i moved to bit 2j.
extern const std::uint32_t SQUARE_TABLE[256];

// ---- Basis record, trace, quadratic equations, random elements ----
BI *BI_Constructor(BI *bi);
BI *BI_Destructor(BI *bi);
int BI_OSToBI(BI *bi, int fieldType, const unsigned char *octets, unsigned int length, int *m);
int BI_BIToOS(BI *bi, int *fieldType, unsigned int maxLen, unsigned int *length,
              unsigned char *out);
int BI_IrreducPolyInfoToGenPolyBI(BI *bi, int m, unsigned int info);
int F2M_PrepareContext(BI *bi, F2M_CXT **context);
int F2M_Trace(F2M_CXT *context, const F2M *a, int *t);
int F2M_QuadraticEquation(DigestRandomContext *random, F2M_CXT *context, const F2M *beta, F2M *z);
int F2M_RandomElement(DigestRandomContext *random, F2M *e);
int F2M_HalfTrace(F2M_CXT *context, const F2M *a, F2M *r);

// ---- Optimal normal basis and bit matrices ----
// Bit m - 1 - i of a normal-basis element is the coefficient of
// alpha^(2^i); the one is the element with all m bits set.
enum {
  F2MT_ERR_SIZE = 2000,      // matrix sizes differ
  F2MT_ERR_SINGULAR = 2001,  // matrix not invertible
  F2MT_ERR_TABLE_LEN = 2002  // table buffer shorter than 2m - 1 entries
};

struct F2MT {
  int n;      // rows = columns
  F2M *rows;  // n elements of n bits; bit j of row i is column j
};

extern const int ONB_TYPE1_TABLE[32];
extern const int ONB_TYPE2_TABLE[82];

int F2M_PrepareContextONB(int m, F2M_CXT *context);
int F2M_SquareONB(F2M_CXT *context, const F2M *a, F2M *r);
int F2M_MulONB(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r);
void F2M_PreWordVects(const F2M *a, std::uint32_t *vectors);
int GenNormalPN(int m, F2PN *polynomial);
int GenType2PN(int m, F2PN *polynomial);
// The normal polynomial whose basis a context of degree m multiplies in:
// the type I one for 162 and 210 (their built-in tables' basis), otherwise
// GenNormalPN's.
int ONBBasisPN(int m, F2PN *polynomial);
int F2M_GenONBMultTable(F2PN *normalPolynomial, int tableLength, int *table);
int F2M_ImportFromPolyToNormal(F2M_CXT *normalContext, F2M *a, const F2M *xImage, F2M *r);

F2MT *F2MT_Constructor(F2MT *M);
F2MT *F2MT_Destructor(F2MT *M);
int F2MT_Designate(int n, F2MT *M);
int F2MT_AssignIdentity(F2MT *M);
int F2MT_Invert(F2MT *A, F2MT *inverse);
int F2MT_VectTimesMatrix(const F2M *v, const F2MT *M, F2M *r);
int F2MT_Multiply(const F2MT *A, const F2MT *B, F2MT *C);

}  // namespace veska

#endif
