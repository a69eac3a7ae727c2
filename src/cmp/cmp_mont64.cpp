// Montgomery product and dedicated square on 64-bit limbs: a portable
// run-time-length version and fixed-size versions the compiler unrolls, and
// the choice between them and the MULX/ADX set (cmp_mont64_adx.cpp).
#include "cmp/cmp_mont64.h"

#include "support/cpu.h"

namespace veska {

namespace cmpm {

namespace {

// t (2m limbs) holds the cross products: double them and add the diagonal
// squares in one pass.
inline void DoubleAddDiagonal(Limb *t, const Limb *a, int m) {
  Limb shiftIn = 0;
  Limb c = 0;
  for (int i = 0; i < m; ++i) {
    Limb lo = t[2 * i], hi = t[2 * i + 1];
    Limb dlo = (lo << 1) | shiftIn;
    Limb dhi = (hi << 1) | (lo >> 63);
    shiftIn = hi >> 63;
    Wide sq = (Wide)a[i] * a[i];
    Wide x = (Wide)dlo + (Limb)sq + c;
    t[2 * i] = (Limb)x;
    x = (Wide)dhi + (Limb)(sq >> 64) + (Limb)(x >> 64);
    t[2 * i + 1] = (Limb)x;
    c = (Limb)(x >> 64);
  }
}

// Montgomery-reduce the 2m-limb t in place; the result sits at t[m..2m) with
// carry top.
template <int M>
inline Limb Reduce(Limb *t, const Limb *n, Limb n0, int mRun) {
  const int m = M > 0 ? M : mRun;
  Limb top = 0;
  for (int i = 0; i < m; ++i) {
    Limb u = t[i] * n0;
    Limb c = 0;
    for (int j = 0; j < m; ++j) {
      Wide x = (Wide)u * n[j] + t[i + j] + c;
      t[i + j] = (Limb)x;
      c = (Limb)(x >> 64);
    }
    Wide s = (Wide)t[i + m] + c + top;
    t[i + m] = (Limb)s;
    top = (Limb)(s >> 64);
  }
  return top;
}

template <int M>
void MulT(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int mRun, Limb *scratch) {
  const int m = M > 0 ? M : mRun;
  Limb *t = scratch;
  // Full product, one row per limb of a.
  for (int j = 0; j < m; ++j) t[j] = 0;
  for (int i = 0; i < m; ++i) {
    Limb c = 0;
    Limb ai = a[i];
    for (int j = 0; j < m; ++j) {
      Wide x = (Wide)ai * b[j] + t[i + j] + c;
      t[i + j] = (Limb)x;
      c = (Limb)(x >> 64);
    }
    t[i + m] = c;
  }
  Limb top = Reduce<M>(t, n, n0, m);
  FinalSubtract(r, t + m, top, n, m);
}

template <int M>
void SqrT(Limb *r, const Limb *a, const Limb *n, Limb n0, int mRun, Limb *scratch) {
  const int m = M > 0 ? M : mRun;
  Limb *t = scratch;
  // Cross products once.
  for (int j = 0; j < 2 * m; ++j) t[j] = 0;
  for (int i = 0; i + 1 < m; ++i) {
    Limb c = 0;
    Limb ai = a[i];
    for (int j = i + 1; j < m; ++j) {
      Wide x = (Wide)ai * a[j] + t[i + j] + c;
      t[i + j] = (Limb)x;
      c = (Limb)(x >> 64);
    }
    t[i + m] = c;
  }
  DoubleAddDiagonal(t, a, m);
  Limb top = Reduce<M>(t, n, n0, m);
  FinalSubtract(r, t + m, top, n, m);
}

template <int M>
Kernels Fixed() {
  return Kernels{&MulT<M>, &SqrT<M>};
}

}  // namespace

Kernels SelectKernels(int m, bool portableOnly) {
  Kernels kernels;
  if (!portableOnly && CpuFeaturesOfProcessor().adxBmi2 && SelectAdxKernels(m, &kernels))
    return kernels;
  if (!portableOnly) {
    switch (m) {
      case 4:
        return Fixed<4>();
      case 8:
        return Fixed<8>();
      case 12:
        return Fixed<12>();
      case 16:
        return Fixed<16>();
      case 24:
        return Fixed<24>();
      case 32:
        return Fixed<32>();
      case 48:
        return Fixed<48>();
      case 64:
        return Fixed<64>();
      default:
        break;
    }
  }
  return Fixed<0>();
}

}  // namespace cmpm

}  // namespace veska
