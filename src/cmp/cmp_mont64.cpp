// Montgomery product and dedicated square on 64-bit limbs: a portable
// run-time-length version and fixed-size versions the compiler unrolls.
#include "cmp/cmp_mont64.h"

#include "support/cpu.h"
#include <utility>

namespace veska {

namespace cmpm {

namespace {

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
  Limb keep = (Limb)0 - (borrow & (top ^ 1));
  for (int j = 0; j < m; ++j) r[j] = (t[j] & keep) | (r[j] & ~keep);
}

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
void MulT(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int mRun,
          Limb *scratch) {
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


#if defined(__x86_64__) && defined(__GNUC__)
// The same kernels with MULX and the two carry chains of ADCX/ADOX, chosen
// at run time on processors that have them (BMI2 and ADX).

// t[0..L) += a * b[0..L); answers the word carried out (it always fits:
// t + a b < 2^(64(L+1))). Unrolled L times by the assembler.
template <int L>
inline Limb RowAdx(Limb *t, const Limb *b, Limb a) {
  Limb carry;
  __asm__(
      "xorl %k[c], %k[c]\n\t"  // carry word 0; clears CF and OF
      ".set vk_row_j, 0\n\t"
      ".rept %c[len]\n\t"
      "mulxq vk_row_j(%[b]), %%r8, %%r9\n\t"
      "adcxq vk_row_j(%[t]), %%r8\n\t"
      "adoxq %[c], %%r8\n\t"
      "movq %%r8, vk_row_j(%[t])\n\t"
      "movq %%r9, %[c]\n\t"
      ".set vk_row_j, vk_row_j + 8\n\t"
      ".endr\n\t"
      "movl $0, %%r8d\n\t"
      "adcxq %%r8, %[c]\n\t"
      "adoxq %%r8, %[c]\n\t"
      : [c] "=&r"(carry)
      : [t] "r"(t), [b] "r"(b), "d"(a), [len] "i"(L)
      : "r8", "r9", "cc", "memory");
  return carry;
}

template <int M>
inline Limb ReduceAdx(Limb *t, const Limb *n, Limb n0) {
  Limb top = 0;
  for (int i = 0; i < M; ++i) {
    Limb c = RowAdx<M>(t + i, n, t[i] * n0);
    Wide s = (Wide)t[i + M] + c + top;
    t[i + M] = (Limb)s;
    top = (Limb)(s >> 64);
  }
  return top;
}

template <int M>
void MulAdx(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int, Limb *t) {
  for (int j = 0; j < M; ++j) t[j] = 0;
  for (int i = 0; i < M; ++i) t[i + M] = RowAdx<M>(t + i, b, a[i]);
  Limb top = ReduceAdx<M>(t, n, n0);
  FinalSubtract(r, t + M, top, n, M);
}

// Row i of the cross products adds a[i] * a[i+1..M) at word 2i + 1 and
// leaves its carry in word i + M, above everything written so far.
template <int M, std::size_t... I>
inline void CrossRowsAdx(Limb *t, const Limb *a, std::index_sequence<I...>) {
  ((t[I + M] = RowAdx<M - 1 - (int)I>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

template <int M>
void SqrAdx(Limb *r, const Limb *a, const Limb *n, Limb n0, int, Limb *t) {
  for (int j = 0; j < 2 * M; ++j) t[j] = 0;
  CrossRowsAdx<M>(t, a, std::make_index_sequence<M - 1>());
  DoubleAddDiagonal(t, a, M);
  Limb top = ReduceAdx<M>(t, n, n0);
  FinalSubtract(r, t + M, top, n, M);
}

template <int M>
Kernels FixedAdx() {
  return Kernels{&MulAdx<M>, &SqrAdx<M>};
}

bool HaveAdx() { return CpuFeaturesOfProcessor().adxBmi2; }
#endif

}  // namespace

Kernels SelectKernels(int m, bool portableOnly) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (!portableOnly && HaveAdx()) {
    switch (m) {
      case 4: return FixedAdx<4>();
      case 8: return FixedAdx<8>();
      case 12: return FixedAdx<12>();
      case 16: return FixedAdx<16>();
      case 24: return FixedAdx<24>();
      case 32: return FixedAdx<32>();
      case 48: return FixedAdx<48>();
      case 64: return FixedAdx<64>();
      default: break;
    }
  }
#endif
  if (!portableOnly) {
    switch (m) {
      case 4: return Fixed<4>();
      case 8: return Fixed<8>();
      case 12: return Fixed<12>();
      case 16: return Fixed<16>();
      case 24: return Fixed<24>();
      case 32: return Fixed<32>();
      case 48: return Fixed<48>();
      case 64: return Fixed<64>();
      default: break;
    }
  }
  return Fixed<0>();
}

}  // namespace cmpm

}  // namespace veska
