// Polynomials over F2: the modulus of a polynomial-basis field (read from
// field-info octets, possibly in a compact trinomial or pentanomial form),
// plus the arithmetic, irreducibility test, random irreducible polynomials
// and the equal-degree factor search that curve construction needs.
#ifndef VESKA_EC_F2PN_H
#define VESKA_EC_F2PN_H

#include <cstdint>

#include "engines/digest_random.h"

namespace veska {

// Forms of an F2PN.
enum {
  F2PN_GENERAL = 0,     // words hold the coefficients
  F2PN_TRINOMIAL = 1,   // x^degree + x^k + 1
  F2PN_PENTANOMIAL = 8  // x^degree + x^k + x^k2 + x + 1, k > k2
};

// Codes of this layer besides the field codes of f2m.h.
enum {
  F2PN_ERR_COMPACT = 9,       // a compact-form polynomial where a general one is needed
  F2PN_ERR_REDUCIBLE = 1301,  // the polynomial is reducible
  F2PN_ERR_DIVIDE_BY_ZERO = 1302,
  F2PN_ERR_NO_FACTOR = 208  // no factor of the requested degree found
};

struct F2PN {
  int capacityBits;  // coefficients the buffer holds, a multiple of 32; 0 without buffer
  int degree;        // the zero polynomial has degree 0 and word 0 == 0
  int form;          // F2PN_GENERAL, F2PN_TRINOMIAL or F2PN_PENTANOMIAL
  union {
    std::uint32_t *words;  // general form: word 0 least significant
    int k;                 // trinomial k, pentanomial k3 (the larger middle exponent)
  };
  int k2;  // pentanomial: the smaller middle exponent
};

F2PN *F2PN_Constructor(F2PN *p);
// Clears and frees a general-form buffer; every field back to 0.
F2PN *F2PN_Destructor(F2PN *p);

// Ensures room for coefficient `bits`: when bits < capacityBits nothing
// happens; otherwise the old buffer is cleared and freed (contents lost) and
// floor(bits/32) + 1 words are allocated, the top one cleared.
int F2PN_realloc(int bits, F2PN *p);

int F2PN_Move(const F2PN *source, F2PN *destination);
// Operand top words are masked to degree + 1 bits in place.
int F2PN_Add(F2PN *a, F2PN *b, F2PN *r);
int F2PN_Multiply(F2PN *a, F2PN *b, F2PN *r);
int F2PN_Square(F2PN *a, F2PN *r);
int F2PN_RecomputeDegree(int bound, F2PN *p);
// a = q*b + r with degree(r) < degree(b); F2PN_ERR_DIVIDE_BY_ZERO for b = 0.
int F2PN_Divide(F2PN *a, F2PN *b, F2PN *q, F2PN *r);
int F2PN_GCD(F2PN *a, F2PN *b, F2PN *g);

// Field-info octets: coefficients most significant first, constant term in
// bit 0 of the last octet, no leading zero octet.
int F2PN_OSToF2PN(const unsigned char *octets, unsigned int length, F2PN *p);
int F2PN_F2PNToOS(F2PN *p, unsigned int maxLen, unsigned int *length, unsigned char *out);

// info = (k << 4) | j: j = 0 the trinomial x^m + x^k + 1, else the
// pentanomial x^m + x^k + x^j + x + 1; always built in general form.
int F2PN_IrreducPolyInfoToGenPoly(int m, unsigned int info, F2PN *p);

// 0 when f is irreducible, F2PN_ERR_REDUCIBLE when not (Ben-Or).
int F2PN_Check(F2PN *f);
int F2PN_RandomIrreducPN(DigestRandomContext *random, int m, F2PN *p);
int F2PN_Factor(DigestRandomContext *random, F2PN *f, int d, F2PN *g);
int F2PN_RandomPolynomial(DigestRandomContext *random, int d, F2PN *p);

}  // namespace veska

#endif
