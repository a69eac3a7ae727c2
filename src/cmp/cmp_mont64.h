// Montgomery arithmetic on 64-bit limbs for the exponentiation kernels.
// Values are m-limb arrays below the odd modulus n, in Montgomery form with
// R = 2^(64m); n0 = -n^-1 mod 2^64. Nothing here allocates.
#ifndef VESKA_CMP_CMP_MONT64_H
#define VESKA_CMP_CMP_MONT64_H

#include <cstdint>

#include "support/ct.h"

namespace veska {

namespace cmpm {

typedef uint64_t Limb;

// Kernel set for one modulus size: r = a * b / R mod n and r = a^2 / R mod n.
// r may be a or b. scratch: 2m + 2 limbs.
struct Kernels {
  void (*mul)(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int m, Limb *scratch);
  void (*sqr)(Limb *r, const Limb *a, const Limb *n, Limb n0, int m, Limb *scratch);
};

// Kernels for m limbs (specialised fixed-size ones where available; the
// portable set when portableOnly).
Kernels SelectKernels(int m, bool portableOnly = false);

// The MULX/ADX kernels for m limbs (fixed sizes only); false where there
// are none. The caller checks that the processor has BMI2 and ADX.
bool SelectAdxKernels(int m, Kernels *kernels);

// The fixed-window table's gather: out = entry index of a table laid out
// by columns (limb t of entry e at columns[t * entries + e]), reading every
// entry alike. The AVX2 form takes a multiple of 4 entries, at most
// kMaxGatherEntries; the caller checks that the processor has AVX2.
constexpr int kMaxGatherEntries = 64;
void GatherColumnsAvx2(Limb *__restrict out, const Limb *__restrict columns, int entries,
                       unsigned int index, int m);

typedef unsigned __int128 Wide;

// r = t[m..2m] - n when that is not negative, else t[m..2m) (t[2m] is the
// extra top bit). Selects without a branch on the data.
inline void FinalSubtract(Limb *r, const Limb *t, Limb top, const Limb *n, int m) {
  Limb borrow = 0;
  for (int j = 0; j < m; ++j) {
    Wide x = (Wide)t[j] - n[j] - borrow;
    r[j] = (Limb)x;
    borrow = (Limb)(x >> 64) & 1;
  }
  // Keep t when it was below n: borrow out and no top bit.
  const Limb keep = ct::MaskOf(borrow & (top ^ 1));
  for (int j = 0; j < m; ++j) r[j] = ct::Select(keep, t[j], r[j]);
}

// rr = R^2 mod n for a secret odd n above 1 of m limbs and `bits` bits
// (public), with no branch or address on n (long division has both):
// 2^(bits - 1) doubled modulo n up to 2 R, the form of 2, then raised to
// the public 64 m by the kernels' squares and products. t: m limbs,
// scratch: the kernels'.
void RRSecret(const Kernels &kern, const Limb *n, Limb n0, int m, int bits, Limb *rr, Limb *t,
              Limb *scratch);

// -n^-1 mod 2^64 for odd n0.
inline Limb NegInverse(Limb n0) {
  Limb y = n0;  // correct to 3 bits; each step doubles
  for (int i = 0; i < 5; ++i) y *= 2 - n0 * y;
  return (Limb)0 - y;
}

}  // namespace cmpm

}  // namespace veska

#endif
