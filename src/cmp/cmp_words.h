// Kernels on arrays of 32-bit words (least significant first), with 64-bit
// intermediate arithmetic. They allocate nothing and know nothing of CMPInt
// lengths beyond what they are given.
#ifndef VESKA_CMP_CMP_WORDS_H
#define VESKA_CMP_CMP_WORDS_H

#include <cstdint>

#include "cmp/cmp.h"
#include "support/owned.h"

namespace veska {

namespace cmpw {

inline int BitLength(CMPWord w) { return w == 0 ? 0 : 32 - __builtin_clz(w); }

// Length with top zero words dropped, at least 1.
inline int Normalised(const CMPWord *v, int len) {
  while (len > 1 && v[len - 1] == 0) --len;
  return len < 1 ? 1 : len;
}

// Compare two n-word values from the top: -1, 0 or 1.
inline int Compare(const CMPWord *a, const CMPWord *b, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

// r = a + b for la >= lb, la words written; answers the carry. r may be a or b.
inline CMPWord Add(CMPWord *r, const CMPWord *a, int la, const CMPWord *b, int lb) {
  uint64_t c = 0;
  int i = 0;
  for (; i < lb; ++i) {
    c += (uint64_t)a[i] + b[i];
    r[i] = (CMPWord)c;
    c >>= 32;
  }
  for (; i < la; ++i) {
    c += a[i];
    r[i] = (CMPWord)c;
    c >>= 32;
  }
  return (CMPWord)c;
}

// r = a - b for la >= lb, la words written; answers the borrow. r may be a or b.
inline CMPWord Sub(CMPWord *r, const CMPWord *a, int la, const CMPWord *b, int lb) {
  uint64_t borrow = 0;
  int i = 0;
  for (; i < lb; ++i) {
    uint64_t d = (uint64_t)a[i] - b[i] - borrow;
    r[i] = (CMPWord)d;
    borrow = (d >> 32) & 1;
  }
  for (; i < la; ++i) {
    uint64_t d = (uint64_t)a[i] - borrow;
    r[i] = (CMPWord)d;
    borrow = (d >> 32) & 1;
  }
  return (CMPWord)borrow;
}

// r[0..n) += a[0..n) * m; answers the carry word.
inline CMPWord MulAdd1(CMPWord *r, const CMPWord *a, int n, CMPWord m) {
  uint64_t c = 0;
  for (int i = 0; i < n; ++i) {
    // (2^32-1)^2 + 2 (2^32-1) = 2^64 - 1: never overflows.
    c += (uint64_t)a[i] * m + r[i];
    r[i] = (CMPWord)c;
    c >>= 32;
  }
  return (CMPWord)c;
}

// r[0..n) -= a[0..n) * m; answers the borrow word.
inline CMPWord MulSub1(CMPWord *r, const CMPWord *a, int n, CMPWord m) {
  uint64_t c = 0;  // product carry plus borrow
  for (int i = 0; i < n; ++i) {
    uint64_t p = (uint64_t)a[i] * m + c;
    CMPWord lo = (CMPWord)p;
    c = p >> 32;
    CMPWord ri = r[i];
    r[i] = ri - lo;
    c += ri < lo ? 1 : 0;
  }
  return (CMPWord)c;
}

// Adds c at word 0 and carries up to n words; answers the carry left.
inline CMPWord AddWordCarry(CMPWord *r, int n, CMPWord c) {
  for (int i = 0; i < n && c != 0; ++i) {
    CMPWord s = r[i] + c;
    c = s < c ? 1 : 0;
    r[i] = s;
  }
  return c;
}

// r[0..la+lb) = a * b; r distinct from a and b.
void Mul(CMPWord *r, const CMPWord *a, int la, const CMPWord *b, int lb);
// r[0..2n) = a^2; r distinct from a.
void Sqr(CMPWord *r, const CMPWord *a, int n);
// Long division of u (m words) by v (n words, top word non-zero, m >= n):
// quotient to q (m - n + 1 words, may be null) and remainder to r (n words).
// work: m + n + 1 words of scratch.
void DivMod(const CMPWord *u, int m, const CMPWord *v, int n, CMPWord *q, CMPWord *r,
            CMPWord *work);

// An integer released (wiped) when it leaves scope.
using Scratch = Owned<CMPInt, CMP_Constructor, CMP_Destructor>;

// Loop-friendly forms of division and modular multiplication: the caller
// keeps the scratch records (work, product) across calls, so a loop
// allocates only while they first grow. Divisor non-zero; any record may be
// given twice except work and product.
int DivideWith(const CMPInt *x, const CMPInt *d, CMPInt *quotient, CMPInt *remainder, CMPInt *work);
int ModMultiplyWith(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result,
                    CMPInt *product, CMPInt *work);

inline bool IsZero(const CMPInt *x) { return x->length == 1 && x->value[0] == 0; }
inline bool IsOne(const CMPInt *x) { return x->length == 1 && x->value[0] == 1; }

}  // namespace cmpw

}  // namespace veska

#endif
