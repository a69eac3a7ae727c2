// Montgomery kernels behind FpField: fixed 3-, 4- and 6-limb products and
// squares the compiler keeps in registers (and, in fp_mont_adx.h, the
// 4-limb product with MULX/ADX), with the prime either read from the field or
// known at compile time (P-192, P-224, P-256, P-384: zero limbs and n0 = 1 or
// -1 drop out of the reduction), the generic run-time-length kernels of the integer
// layer, and branch-free modular sums. Internal to fp_field.cpp and
// ecfp_jacobian.cpp; every kernel set is an Ops class with Limbs, Mul and
// Sqr, so the formulas above them are written once.
#ifndef VESKA_EC_FP_MONT_H
#define VESKA_EC_FP_MONT_H

#include "ec/fp_field.h"
#include "support/ct.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace veska {
namespace fpm {
// Unnamed on purpose: each including file gets its own copy of the kernels,
// inlined into its own formulas; nothing here is shared between files.
namespace {  // NOLINT(cert-dcl59-cpp)

typedef FpLimb Limb;
typedef unsigned __int128 Wide;

// r = a + b + carry, answering the carry out; r = a - b - borrow, answering
// the borrow out. The add-with-carry instructions where there are some.
inline unsigned char AddCarry(unsigned char carry, Limb a, Limb b, Limb *r) {
#if defined(__x86_64__)
  unsigned long long out;
  carry = _addcarry_u64(carry, a, b, &out);
  *r = out;
  return carry;
#else
  Wide x = (Wide)a + b + carry;
  *r = (Limb)x;
  return (unsigned char)(x >> 64);
#endif
}

inline unsigned char SubBorrow(unsigned char borrow, Limb a, Limb b, Limb *r) {
#if defined(__x86_64__)
  unsigned long long out;
  borrow = _subborrow_u64(borrow, a, b, &out);
  *r = out;
  return borrow;
#else
  Wide x = (Wide)a - b - borrow;
  *r = (Limb)x;
  return (unsigned char)((x >> 64) & 1);
#endif
}

// The prime read from the field at run time.
struct RuntimePrime {
  static constexpr bool kN0One = false;
  static constexpr bool kP256 = false;
  static inline const Limb *Array(const FpField *f) { return f->p; }
  static inline Limb P(const FpField *f, int j) { return f->p[j]; }
  static inline Limb N0(const FpField *f) { return f->n0; }
};

struct P192 {
  static constexpr Limb p[3] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull,
                                0xFFFFFFFFFFFFFFFFull};
  static constexpr bool kN0One = true;
  static constexpr bool kP256 = false;
  static inline const Limb *Array(const FpField *) { return p; }
  static inline Limb P(const FpField *, int j) { return p[j]; }
  static inline Limb N0(const FpField *) { return 1; }
};

struct P224 {
  static constexpr Limb p[4] = {0x0000000000000001ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull,
                                0x00000000FFFFFFFFull};
  static constexpr bool kN0One = false;
  static constexpr bool kP256 = false;
  static inline const Limb *Array(const FpField *) { return p; }
  static inline Limb P(const FpField *, int j) { return p[j]; }
  static inline Limb N0(const FpField *) { return ~(Limb)0; }
};

struct P256 {
  static constexpr Limb p[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0,
                                0xFFFFFFFF00000001ull};
  static constexpr bool kN0One = true;
  static constexpr bool kP256 = true;  // its reduction rows are shifts and subtractions
  static inline const Limb *Array(const FpField *) { return p; }
  static inline Limb P(const FpField *, int j) { return p[j]; }
  static inline Limb N0(const FpField *) { return 1; }
};

struct P384 {
  static constexpr Limb p[6] = {0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull,
                                0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull,
                                0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};
  static constexpr bool kN0One = false;
  static constexpr bool kP256 = false;
  static inline const Limb *Array(const FpField *) { return p; }
  static inline Limb P(const FpField *, int j) { return p[j]; }
  static inline Limb N0(const FpField *) { return 0x0000000100000001ull; }
};

// r = t - p when t (n limbs plus the top bit) is at least p, else t: the
// subtraction always, then p added back under a mask (no branch, and no
// select the compiler would vectorise through memory).
template <int N, class Pr>
inline void FinalSubtract(const FpField *f, const Limb *t, Limb top, Limb *r) {
  unsigned char borrow = 0, c = 0;
  for (int j = 0; j < N; j++) borrow = SubBorrow(borrow, t[j], Pr::P(f, j), &r[j]);
  const Limb back = (Limb)0 - (Limb)(borrow & (top ^ 1));
  for (int j = 0; j < N; j++) c = AddCarry(c, r[j], Pr::P(f, j) & back, &r[j]);
}

// (c2 c1 c0) += a b: one carry chain a product.
__attribute__((always_inline)) inline void MulAcc(Limb a, Limb b, Limb &c0, Limb &c1, Limb &c2) {
  const Wide x = (Wide)a * b;
  unsigned char c = AddCarry(0, c0, (Limb)x, &c0);
  c = AddCarry(c, c1, (Limb)(x >> 64), &c1);
  AddCarry(c, c2, 0, &c2);  // the carry stays in the flags
}

// Fixed N limbs: Montgomery multiplication in product-scanning form. Column
// k gathers every a_i b_j and m_i p_j with i + j = k into a three-limb
// accumulator (at most 2N products below 2^128 each), so each product costs
// one multiply and one carry chain; below column N the column also picks
// m_k, which clears its low limb. The result is below 2p with its top bit
// left in the accumulator.
template <int N, class Pr = RuntimePrime>
struct Fixed {
  static constexpr int kN = N;
  static inline int Limbs(const FpField *) { return N; }
  static inline Limb P(const FpField *f, int j) { return Pr::P(f, j); }

  static inline void Mul(const FpField *f, Limb *r, const Limb *a, const Limb *b) {
    Limb m[N], c0 = 0, c1 = 0, c2 = 0;
#pragma GCC unroll 16
    for (int k = 0; k < N; k++) {
#pragma GCC unroll 16
      for (int j = 0; j < k; j++) {
        MulAcc(a[j], b[k - j], c0, c1, c2);
        MulAcc(m[j], Pr::P(f, k - j), c0, c1, c2);
      }
      MulAcc(a[k], b[0], c0, c1, c2);
      m[k] = c0 * Pr::N0(f);
      MulAcc(m[k], Pr::P(f, 0), c0, c1, c2);  // c0 becomes 0
      c0 = c1, c1 = c2, c2 = 0;
    }
#pragma GCC unroll 16
    for (int k = N; k < 2 * N - 1; k++) {
#pragma GCC unroll 16
      for (int j = k - N + 1; j < N; j++) {
        MulAcc(a[j], b[k - j], c0, c1, c2);
        MulAcc(m[j], Pr::P(f, k - j), c0, c1, c2);
      }
      r[k - N] = c0;
      c0 = c1, c1 = c2, c2 = 0;
    }
    r[N - 1] = c0;
    FinalSubtract<N, Pr>(f, r, c1, r);
  }

  // The same columns with the product part of column k taken as twice the
  // cross products a_i a_j (i < j, i + j = k), each multiplied once, plus
  // a_(k/2)^2: the cross sum is below 2^191 (under N/2 products), so it
  // doubles inside three limbs.
  static inline void Sqr(const FpField *f, Limb *r, const Limb *a) {
    Limb m[N], c0 = 0, c1 = 0, c2 = 0;
#pragma GCC unroll 16
    for (int k = 0; k < N; k++) {
      SquareColumn(a, k, c0, c1, c2);
#pragma GCC unroll 16
      for (int j = 0; j < k; j++) MulAcc(m[j], Pr::P(f, k - j), c0, c1, c2);
      m[k] = c0 * Pr::N0(f);
      MulAcc(m[k], Pr::P(f, 0), c0, c1, c2);  // c0 becomes 0
      c0 = c1, c1 = c2, c2 = 0;
    }
#pragma GCC unroll 16
    for (int k = N; k < 2 * N - 1; k++) {
      SquareColumn(a, k, c0, c1, c2);
#pragma GCC unroll 16
      for (int j = k - N + 1; j < N; j++) MulAcc(m[j], Pr::P(f, k - j), c0, c1, c2);
      r[k - N] = c0;
      c0 = c1, c1 = c2, c2 = 0;
    }
    r[N - 1] = c0;
    FinalSubtract<N, Pr>(f, r, c1, r);
  }

 private:
  // (c2 c1 c0) += the sum of a_i a_j over i + j = k.
  __attribute__((always_inline)) static inline void SquareColumn(const Limb *a, int k, Limb &c0,
                                                                 Limb &c1, Limb &c2) {
    Limb x0 = 0, x1 = 0, x2 = 0;
#pragma GCC unroll 16
    for (int j = k < N ? 0 : k - N + 1; j < k - j; j++) MulAcc(a[j], a[k - j], x0, x1, x2);
    x2 = x2 << 1 | x1 >> 63;
    x1 = x1 << 1 | x0 >> 63;
    x0 <<= 1;
    if (k % 2 == 0) MulAcc(a[k / 2], a[k / 2], x0, x1, x2);
    unsigned char c = AddCarry(0, c0, x0, &c0);
    c = AddCarry(c, c1, x1, &c1);
    AddCarry(c, c2, x2, &c2);
  }
};

#include "ec/fp_mont_adx.h"

// Any length: the integer layer's kernels (R = 2^(64n) as well).
struct Generic {
  static constexpr int kN = 0;
  static inline int Limbs(const FpField *f) { return f->n; }
  static inline Limb P(const FpField *f, int j) { return f->p[j]; }
  static inline void Mul(const FpField *f, Limb *r, const Limb *a, const Limb *b) {
    Limb scratch[2 * kFpMaxLimbs + 2];
    f->generic.mul(r, a, b, f->p, f->n0, f->n, scratch);
  }
  static inline void Sqr(const FpField *f, Limb *r, const Limb *a) {
    Limb scratch[2 * kFpMaxLimbs + 2];
    f->generic.sqr(r, a, f->p, f->n0, f->n, scratch);
  }
};

// r = a + b mod p for a, b < p: a + b - p, with p added back when that
// borrowed and a + b did not carry (a + b < 2p).
template <class O>
__attribute__((always_inline)) inline void Add(const FpField *f, Limb *r, const Limb *a,
                                               const Limb *b) {
  if constexpr (requires { O::AddMod(f, r, a, b); }) {
    O::AddMod(f, r, a, b);
    return;
  }
  const int n = O::Limbs(f);
  unsigned char c = 0, borrow = 0, c2 = 0;
  for (int i = 0; i < n; i++) c = AddCarry(c, a[i], b[i], &r[i]);
  for (int i = 0; i < n; i++) borrow = SubBorrow(borrow, r[i], O::P(f, i), &r[i]);
  const Limb back = (Limb)0 - (Limb)(borrow & (c ^ 1));
  for (int i = 0; i < n; i++) c2 = AddCarry(c2, r[i], O::P(f, i) & back, &r[i]);
}

// r = a - b mod p for a, b < p.
template <class O>
__attribute__((always_inline)) inline void Sub(const FpField *f, Limb *r, const Limb *a,
                                               const Limb *b) {
  if constexpr (requires { O::SubMod(f, r, a, b); }) {
    O::SubMod(f, r, a, b);
    return;
  }
  const int n = O::Limbs(f);
  unsigned char borrow = 0, c = 0;
  for (int i = 0; i < n; i++) borrow = SubBorrow(borrow, a[i], b[i], &r[i]);
  // A borrow means r = a - b + 2^(64n): adding p (masked) wraps back.
  const Limb mask = (Limb)0 - (Limb)borrow;
  for (int i = 0; i < n; i++) c = AddCarry(c, r[i], O::P(f, i) & mask, &r[i]);
}

template <class O>
inline bool IsZero(const FpField *f, const Limb *a) {
  Limb x = 0;
  for (int i = 0; i < O::Limbs(f); i++) x |= a[i];
  return x == 0;
}

template <class O>
inline void Copy(const FpField *f, Limb *r, const Limb *a) {
  for (int i = 0; i < O::Limbs(f); i++) r[i] = a[i];
}

// Calls fn with the Ops object of f's kernel set.
template <class Fn>
inline auto WithOps(const FpField *f, Fn fn) {
  switch (f->kernel) {
    case FP_KERNEL_3:
      return fn(Fixed<3>());
    case FP_KERNEL_4:
      return fn(Fixed<4>());
    case FP_KERNEL_6:
      return fn(Fixed<6>());
    case FP_KERNEL_P192:
      return fn(Fixed<3, P192>());
    case FP_KERNEL_P224:
      return fn(Fixed<4, P224>());
    case FP_KERNEL_P256:
      return fn(Fixed<4, P256>());
    case FP_KERNEL_P384:
      return fn(Fixed<6, P384>());
#if defined(VESKA_FP_ADX)
    case FP_KERNEL_ADX_3:
      return fn(Adx<3, RuntimePrime>());
    case FP_KERNEL_ADX_4:
      return fn(Adx<4, RuntimePrime>());
    case FP_KERNEL_ADX_6:
      return fn(Adx<6, RuntimePrime>());
    case FP_KERNEL_ADX_P192:
      return fn(AdxP192());
    case FP_KERNEL_ADX_P224:
      return fn(AdxP224());
    case FP_KERNEL_ADX_P256:
      return fn(Adx<4, P256>());
    case FP_KERNEL_ADX_P384:
      return fn(AdxP384());
#endif
    default:
      return fn(Generic());
  }
}

}  // namespace
}  // namespace fpm
}  // namespace veska

#endif
