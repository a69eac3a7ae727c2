// Two fixed-window exponentiations at once, one under each of two moduli of
// the same limb count, on the radix-2^52 Montgomery kernel with the 52-bit
// multiply-adds of AVX-512 IFMA (cmp_mont52_ifma.cpp). The CRT halves of an
// RSA private operation run here side by side, so the multiply units always
// have two independent products to work on.
#ifndef VESKA_CMP_CMP_MONT52_H
#define VESKA_CMP_CMP_MONT52_H

#include "cmp/cmp.h"
#include "cmp/cmp_mont64.h"

namespace veska {

namespace cmpm {

// One of the two exponentiations: everything in 64-bit limbs, m of them.
struct DualHalf {
  const Limb *n;           // odd, top limb non-zero
  Limb n0;                 // -n^-1 mod 2^64
  const Limb *rr;          // 2^(128 m) mod n
  const Limb *base;        // below n
  const CMPInt *exponent;  // read in windows of W bits over span bits
  Limb *out;               // base^exponent mod n
};

// Called before the window over exponent bits hi down to lo; true stops.
typedef bool (*WindowPoll)(void *state, int hi, int lo);

// The limb counts the kernel takes (8 and 16: 512- and 1024-bit halves).
bool DualExpFits(int m);

// Widest window the kernel's table holds.
constexpr int kDualMaxWidth = 5;

// out = base^exponent mod n for both halves, fixed windows of W bits
// (1 to kDualMaxWidth) over span bits (above 0, the same for both: the
// shorter exponent reads zero windows at the top). Nothing allocated; the
// stack it used is wiped. 0, or CMP_CANCELLED when poll says stop (outs
// then unwritten). The caller checks the processor has IFMA and that m
// fits.
int DualFixedWindowExpIfma(const DualHalf &a, const DualHalf &b, int m, int span, int W,
                           WindowPoll poll, void *state);

// One 2048-bit modulus (32 limbs of 64 bits) in 40 limbs of 52 bits on the
// same instructions (cmp_mont52_ifma.cpp), R = 2^2080: kernels with
// the 64-bit kernels' interface whose values, n included, are 40 words
// (n0 as for 64-bit limbs). Results are below 2n for inputs below 2n, and
// at most n when one input is below 2^52. The caller checks the processor
// has IFMA.
constexpr int kSingle52Limbs = 40;
constexpr int kSingle52Of = 32;
Kernels SingleKernels52();
// w = x (m <= kSingle52Of limbs) in kSingle52Limbs limbs of 52 bits.
void ToRadix52Single(const Limb *x, int m, Limb *w);
// x (m limbs) = w, whose value is below 2^(64m).
void FromRadix52Single(const Limb *w, Limb *x, int m);

}  // namespace cmpm

}  // namespace veska

#endif
