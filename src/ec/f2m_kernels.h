// Fixed-size binary-field kernels on 64-bit limbs: for each sparse modulus
// the curves use, multiply, square and invert with the limb count and the
// reduction shifts known at compile time. The carry-less 64x64 product is a
// policy (portable here, PCLMULQDQ in f2m_clmul.cpp); everything above it is
// shared. Internal to the field context.
#ifndef VESKA_EC_F2M_KERNELS_H
#define VESKA_EC_F2M_KERNELS_H

#include <cstdint>

#include "ec/f2m.h"
#include "support/ct.h"

namespace veska {

// The slot routines of one fixed field, and its scalar multiplication.
struct F2mFixedOps {
  F2M_MultiplyOp multiply;
  F2M_SquareOp square;
  F2M_InvertOp invert;
  F2M_LadderOp ladder;
  F2M_SignedBinaryOp signedBinary;
};

// Slots for x^m + x^k3 + x^k2 + x^k1 + 1 (k2 = k1 = 0 for a trinomial), or
// null when no fixed kernel exists for it.
const F2mFixedOps *F2mPortableOps(int m, int k3, int k2, int k1);
const F2mFixedOps *F2mClmulOps(int m, int k3, int k2, int k1);  // null without PCLMULQDQ

// Run-time-length product z (2n limbs) = a * b (n limbs each); the PCLMULQDQ
// one only called when the processor has it.
void F2mMulLimbsPortable(const std::uint64_t *a, const std::uint64_t *b, unsigned int n,
                         std::uint64_t *z);
void F2mMulLimbsClmul(const std::uint64_t *a, const std::uint64_t *b, unsigned int n,
                      std::uint64_t *z);

namespace f2mk {
// Unnamed: each kernel file (portable, carry-less) compiles its own copy
// with its own instructions, so no two copies may merge at link time.
namespace {  // NOLINT(cert-dcl59-cpp)

typedef std::uint64_t Limb;

// x^M + x^K3 + x^K2 + x^K1 + 1; K2 = K1 = 0 names the trinomial.
template <int M, int K3, int K2 = 0, int K1 = 0>
struct Modulus {
  static constexpr int m = M, k3 = K3, k2 = K2, k1 = K1;
  static constexpr int N = (M + 63) / 64;  // limbs
  static constexpr int W = (M + 31) / 32;  // 32-bit words of an element
  static constexpr bool trinomial = K2 == 0;
  // Folding a word at or above x^(64N) moves it down by at least M - K3
  // bits: a whole word, so it never lands back in itself.
  static_assert(M - K3 >= 64, "fold would reach the folded word");
  // The last fold (bits M .. 64N - 1 of the top limb) stays below x^M.
  static_assert(K3 + 64 * N - M <= M, "second fold would not finish");
};

// Clears n limbs of the stack by stores the optimiser must keep, without
// the T_ routines (an application sees their calls).
inline void WipeLimbs(Limb *p, int n) {
  for (int i = 0; i < n; i++) p[i] = 0;
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// z[d / 64 ..] ^= t x^(d mod 64).
template <int D>
inline void XorAt(Limb *z, Limb t) {
  z[D / 64] ^= t << (D % 64);
  if constexpr (D % 64 != 0) z[D / 64 + 1] ^= t >> (64 - D % 64);
}

// t x^Pos with Pos >= M, folded by x^M = x^K3 + x^K2 + x^K1 + 1.
template <class P, int Pos>
inline void Fold(Limb *z, Limb t) {
  XorAt<Pos - P::m + P::k3>(z, t);
  if constexpr (!P::trinomial) {
    XorAt<Pos - P::m + P::k2>(z, t);
    XorAt<Pos - P::m + P::k1>(z, t);
  }
  XorAt<Pos - P::m>(z, t);
}

template <class P, int I>
inline void FoldWords(Limb *z) {
  if constexpr (I >= P::N) {
    Fold<P, 64 * I>(z, z[I]);  // lands in words below I
    FoldWords<P, I - 1>(z);
  }
}

// z (2N limbs, degree at most 2M - 2) reduced into z[0 .. N).
template <class P>
inline void Reduce(Limb *z) {
  FoldWords<P, 2 * P::N - 1>(z);
  constexpr int r = P::m % 64;
  if constexpr (r != 0) {
    Limb t = z[P::N - 1] >> r;
    z[P::N - 1] &= ((Limb)1 << r) - 1;
    Fold<P, P::m>(z, t);
  }
}

// Karatsuba on top of the policy's 64x64 product C::Mul(a, b, lo, hi).
template <class C, int N>
struct Product {
  static inline void Run(const Limb *a, const Limb *b, Limb *z) {
    if constexpr (N == 1) {
      C::Mul(a[0], b[0], &z[0], &z[1]);
    } else if constexpr (N == 2) {
      Limb l0, l1, h0, h1, m0, m1;
      C::Mul(a[0], b[0], &l0, &l1);
      C::Mul(a[1], b[1], &h0, &h1);
      C::Mul(a[0] ^ a[1], b[0] ^ b[1], &m0, &m1);
      m0 ^= l0 ^ h0;
      m1 ^= l1 ^ h1;
      z[0] = l0;
      z[1] = l1 ^ m0;
      z[2] = h0 ^ m1;
      z[3] = h1;
    } else if constexpr (N == 3) {
      // Six products: c1 = p01 - p00 - p11, c2 = p02 - p00 - p22 + p11,
      // c3 = p12 - p11 - p22.
      Limb p00[2], p11[2], p22[2], p01[2], p02[2], p12[2];
      C::Mul(a[0], b[0], &p00[0], &p00[1]);
      C::Mul(a[1], b[1], &p11[0], &p11[1]);
      C::Mul(a[2], b[2], &p22[0], &p22[1]);
      C::Mul(a[0] ^ a[1], b[0] ^ b[1], &p01[0], &p01[1]);
      C::Mul(a[0] ^ a[2], b[0] ^ b[2], &p02[0], &p02[1]);
      C::Mul(a[1] ^ a[2], b[1] ^ b[2], &p12[0], &p12[1]);
      Limb c1[2], c2[2], c3[2];
      for (int i = 0; i < 2; i++) {
        c1[i] = p01[i] ^ p00[i] ^ p11[i];
        c2[i] = p02[i] ^ p00[i] ^ p22[i] ^ p11[i];
        c3[i] = p12[i] ^ p11[i] ^ p22[i];
      }
      z[0] = p00[0];
      z[1] = p00[1] ^ c1[0];
      z[2] = c1[1] ^ c2[0];
      z[3] = c2[1] ^ c3[0];
      z[4] = c3[1] ^ p22[0];
      z[5] = p22[1];
    } else {
      // Split at H limbs: lo*lo, hi*hi and (lo+hi)*(lo+hi).
      constexpr int H = (N + 1) / 2, L = N - H;
      Limb sa[H], sb[H], mid[2 * H];
      for (int i = 0; i < H; i++) {
        sa[i] = a[i] ^ (i < L ? a[H + i] : 0);
        sb[i] = b[i] ^ (i < L ? b[H + i] : 0);
      }
      Product<C, H>::Run(a, b, z);
      Product<C, L>::Run(a + H, b + H, z + 2 * H);
      Product<C, H>::Run(sa, sb, mid);
      for (int i = 0; i < 2 * H; i++) mid[i] ^= z[i] ^ (i < 2 * L ? z[2 * H + i] : 0);
      for (int i = 0; i < 2 * H; i++) z[H + i] ^= mid[i];
    }
  }
};

// Run-time length n: schoolbook over the policy's 64x64 product.
template <class C>
void MulLimbs(const Limb *a, const Limb *b, unsigned int n, Limb *z) {
  for (unsigned int i = 0; i < 2 * n; i++) z[i] = 0;
  for (unsigned int i = 0; i < n; i++)
    for (unsigned int j = 0; j < n; j++) {
      Limb lo, hi;
      C::Mul(a[i], b[j], &lo, &hi);
      z[i + j] ^= lo;
      z[i + j + 1] ^= hi;
    }
}

template <class P>
inline void Load(const F2M *e, Limb *x) {
  const std::uint32_t *w = e->words;
  for (int i = 0; i < P::N; i++)
    x[i] = (Limb)w[2 * i] | (2 * i + 1 < P::W ? (Limb)w[2 * i + 1] << 32 : 0);
  if constexpr (P::m % 64 != 0) x[P::N - 1] &= ((Limb)1 << (P::m % 64)) - 1;
}

template <class P>
inline void Store(const Limb *x, F2M *e) {
  std::uint32_t *w = e->words;
  for (int i = 0; i < P::N; i++) {
    w[2 * i] = (std::uint32_t)x[i];
    if (2 * i + 1 < P::W) w[2 * i + 1] = (std::uint32_t)(x[i] >> 32);
  }
}

template <class P, class C>
struct Field {
  static constexpr int N = P::N;

  // A policy may give whole-element products and squares (C::kWhole):
  // vector code that keeps the halves of each 128-bit product together.
  static inline __attribute__((always_inline)) void Mul(const Limb *a, const Limb *b, Limb *r) {
    Limb z[2 * N];
    if constexpr (C::kWhole)
      C::template MulWhole<N>(a, b, z);
    else
      Product<C, N>::Run(a, b, z);
    Reduce<P>(z);
    for (int i = 0; i < N; i++) r[i] = z[i];
  }

  static inline __attribute__((always_inline)) void Sqr(const Limb *a, Limb *r) {
    Limb z[2 * N];
    if constexpr (C::kWhole)
      C::template SqrWhole<N>(a, z);
    else
      for (int i = 0; i < N; i++) C::Sqr(a[i], &z[2 * i], &z[2 * i + 1]);
    Reduce<P>(z);
    for (int i = 0; i < N; i++) r[i] = z[i];
  }

  static int Multiply(F2M_CXT *, const F2M *a, const F2M *b, F2M *r) {
    if (a->m != P::m || b->m != P::m || r->m != P::m) return F2M_ERR_DEGREE;
    Limb x[N], y[N];
    Load<P>(a, x);
    Load<P>(b, y);
    Mul(x, y, x);
    Store<P>(x, r);
    return 0;
  }

  static int Square(F2M_CXT *, const F2M *a, F2M *r) {
    if (a->m != P::m || r->m != P::m) return F2M_ERR_DEGREE;
    Limb x[N];
    Load<P>(a, x);
    Sqr(x, x);
    Store<P>(x, r);
    return 0;
  }

  static inline void Add(const Limb *a, const Limb *b, Limb *r) {
    for (int i = 0; i < N; i++) r[i] = a[i] ^ b[i];
  }

  // Itoh-Tsujii: a^-1 = (a^(2^(m-1) - 1))^2, the exponent built along the
  // bits of m - 1 with b = a^(2^s - 1). Zero gives zero. The same squarings
  // and products whatever a.
  static void Inv(const Limb *a, Limb *r) {
    constexpr unsigned int e = P::m - 1;
    constexpr int top = 31 - __builtin_clz(e);
    Limb b[N], t[N];
    for (int i = 0; i < N; i++) b[i] = a[i];
    int s = 1;
    for (int bit = top - 1; bit >= 0; bit--) {
      Sqr(b, t);
      for (int i = 1; i < s; i++) Sqr(t, t);
      Mul(t, b, b);
      s *= 2;
      if ((e >> bit) & 1) {
        Sqr(b, b);
        Mul(b, a, b);
        s += 1;
      }
    }
    Sqr(b, r);
  }

  static int Invert(F2M_CXT *, const F2M *a, F2M *r) {
    if (a->m != P::m || r->m != P::m) return F2M_ERR_DEGREE;
    Limb x[N];
    Load<P>(a, x);
    Inv(x, x);
    Store<P>(x, r);
    return 0;
  }

  // a and b exchanged where mask is all-ones.
  static inline void Swap(Limb mask, Limb *a, Limb *b) { ct::SwapIf<Limb>(mask, a, b, N); }

  // k P on y^2 + x y = x^3 + a x^2 + b (a does not enter) for P = (x, y)
  // with x != 0 and k below 2^bits: the x-only Montgomery ladder on
  // (X, Z), x = X / Z, from (O, P) = ((1, 0), (x, 1)) over all `bits` bits,
  // so leading zeros cost what ones cost, then y from both ladder points
  // with one inversion. The formulas hold when a ladder point is O (Z = 0)
  // or has order 2 (X = 0). Answers all-ones when k P = O.
  // What may leak: bits and kWords; every step is the same instructions,
  // the bits of k enter only through swap masks.
  template <bool BOne>
  static Limb LadderLimbs(const Limb *x, const Limb *y, const Limb *b, const std::uint32_t *k,
                          int kWords, int bits, Limb *rx, Limb *ry) {
    // sqrt(b) = b^(2^(m-1)).
    Limb rootB[N];
    for (int i = 0; i < N; i++) rootB[i] = b[i];
    if constexpr (!BOne)
      for (int i = 1; i < P::m; i++) Sqr(rootB, rootB);
    struct State {
      Limb X1[N], Z1[N], X2[N], Z2[N], t1[N], t2[N], u[N], v[N];
    } s;
    for (int i = 0; i < N; i++) {
      s.X1[i] = i == 0 ? 1 : 0;
      s.Z1[i] = 0;
      s.X2[i] = x[i];
      s.Z2[i] = i == 0 ? 1 : 0;
    }
    Limb prev = 0;
    for (int i = bits - 1; i >= 0; i--) {
      const Limb bit = i / 32 < kWords ? (Limb)((k[i / 32] >> (i % 32)) & 1u) : 0;
      Swap(ct::MaskOf<Limb>(bit ^ prev), s.X1, s.X2);
      Swap(ct::MaskOf<Limb>(bit ^ prev), s.Z1, s.Z2);
      prev = bit;
      // P2 = P1 + P2 (their difference is P): Z2 = (X1 Z2 + X2 Z1)^2,
      // X2 = x Z2 + X1 Z2 X2 Z1.
      Mul(s.X1, s.Z2, s.t1);
      Mul(s.X2, s.Z1, s.t2);
      Add(s.t1, s.t2, s.Z2);
      Sqr(s.Z2, s.Z2);
      Mul(s.t1, s.t2, s.t1);
      Mul(x, s.Z2, s.X2);
      Add(s.X2, s.t1, s.X2);
      // P1 = 2 P1: Z1 = X1^2 Z1^2, X1 = X1^4 + b Z1^4 = (X1^2 + sqrt(b) Z1^2)^2.
      Sqr(s.X1, s.u);
      Sqr(s.Z1, s.v);
      Mul(s.u, s.v, s.Z1);
      if constexpr (!BOne) Mul(s.v, rootB, s.v);
      Add(s.u, s.v, s.X1);
      Sqr(s.X1, s.X1);
    }
    Swap(ct::MaskOf<Limb>(prev), s.X1, s.X2);
    Swap(ct::MaskOf<Limb>(prev), s.Z1, s.Z2);
    // P1 = k P, P2 = (k + 1) P. With T = Z1 Z2 and D = x T:
    // x_k = X1 x Z2 / D,
    // y_k = (x_k + x) ((X1 + x Z1)(X2 + x Z2) + (x^2 + y) T) / D + y.
    const Limb infinity = ct::ZeroMaskWords<Limb>(s.Z1, N);
    const Limb minus = ct::ZeroMaskWords<Limb>(s.Z2, N);
    Limb *T = s.t1, *D = s.t2, *u = s.u, *v = s.v;
    Mul(s.Z1, s.Z2, T);
    Mul(x, T, D);
    Inv(D, D);  // 0 when T = 0: the masks below take those cases
    Mul(x, s.Z2, u);
    Mul(s.X1, u, rx);
    Mul(rx, D, rx);
    Mul(x, s.Z1, v);
    Add(v, s.X1, v);
    Add(u, s.X2, u);
    Mul(v, u, v);
    Sqr(x, u);
    Add(u, y, u);
    Mul(u, T, u);
    Add(v, u, v);
    Mul(v, D, v);
    Add(rx, x, u);
    Mul(u, v, ry);
    Add(ry, y, ry);
    // (k + 1) P = O: k P = -P = (x, x + y).
    Add(x, y, u);
    ct::CopyIf<Limb>(minus, rx, x, N);
    ct::CopyIf<Limb>(minus, ry, u, N);
    WipeLimbs(&s.X1[0], (int)(sizeof s / sizeof(Limb)));
    return infinity;
  }

  // Slot form of LadderLimbs (see F2M_LadderOp).
  static int Ladder(const F2M *px, const F2M *py, const F2M *pb, const std::uint32_t *k, int kWords,
                    int bits, F2M *rx, F2M *ry, int *atInfinity) {
    if (px->m != P::m || py->m != P::m || pb->m != P::m || rx->m != P::m || ry->m != P::m)
      return F2M_ERR_DEGREE;
    Limb x[N], y[N], b[N], X[N], Y[N];
    Load<P>(px, x);
    Load<P>(py, y);
    Load<P>(pb, b);
    Limb rest = b[0] ^ 1;  // b = 1 (the Koblitz curves) saves a product a step
    for (int i = 1; i < N; i++) rest |= b[i];
    bool infinity = (rest == 0 ? LadderLimbs<true>(x, y, b, k, kWords, bits, X, Y)
                               : LadderLimbs<false>(x, y, b, k, kWords, bits, X, Y)) != 0;
    // Whether k P is the point at infinity is public (the callers answer it).
    VESKA_DECLASSIFY(&infinity, sizeof infinity);
    if (!infinity) {
      Store<P>(X, rx);
      Store<P>(Y, ry);
    }
    WipeLimbs(X, N);
    WipeLimbs(Y, N);
    *atInfinity = infinity ? 1 : 0;
    return 0;
  }

  // The signed binary method of the curve code (ecf2m.cpp) on limbs: the
  // same projective formulas (x = X/Z^2, y = Y/Z^3), in the same order, so
  // the same values and the same branch where an addition meets equal
  // points. Public scalars only.
  struct Proj {
    Limb X[N], Y[N], Z[N];
  };

  static void DoubleProj(const Limb *b, const Proj &p, Proj *r) {
    Limb t0[N], t1[N], t2[N], t3[N], t4[N], t6[N];
    Sqr(p.Z, t0);
    Sqr(p.X, t1);
    Sqr(t1, t2);
    Sqr(t0, t3);
    Sqr(t3, t3);
    Mul(b, t3, t3);
    Mul(p.X, t0, t4);
    Mul(p.Y, p.Z, t6);
    Add(t2, t3, t3);  // X2
    Add(t6, t4, t6);
    Add(t6, t1, t6);  // U
    Mul(t2, t4, t2);
    Mul(t6, t3, t6);
    Add(t2, t6, r->Y);
    for (int i = 0; i < N; i++) r->X[i] = t3[i], r->Z[i] = t4[i];
  }

  // r = p0 + p1 for p1 with Z = 1; answers the moves the F2M form makes
  // (6, or 4 where it takes the doubling).
  static int AddAffine(const Limb *a, bool aNonZero, const Limb *b, const Proj &p0, const Proj &p1,
                       Proj *r) {
    bool inf0 = true;
    for (int i = 0; i < N; i++) inf0 = inf0 && p0.Z[i] == 0;
    Limb t1[N], t2[N], t3[N], t4[N], t5[N], t6[N], t7[N], t8[N];
    Sqr(p0.Z, t3);
    Mul(p1.X, t3, t4);
    Mul(t3, p0.Z, t3);
    Mul(p1.Y, t3, t5);
    bool equal = !inf0;
    for (int i = 0; i < N; i++) equal = equal && p0.X[i] == t4[i] && p0.Y[i] == t5[i];
    if (equal) {
      DoubleProj(b, p1, r);
      return 4;
    }
    Add(p0.X, t4, t1);  // W
    Add(p0.Y, t5, t2);  // R
    Mul(p0.Z, t1, t3);  // L
    Mul(t2, p1.X, t6);
    Mul(t3, p1.Y, t7);
    Add(t6, t7, t6);  // V
    for (int i = 0; i < N; i++) t4[i] = t3[i];
    Add(t2, t4, t5);  // T
    Mul(t5, t2, t7);
    Sqr(t1, t8);
    Mul(t8, t1, t8);
    Add(t7, t8, t7);
    if (aNonZero) {
      Sqr(t4, t8);
      Mul(a, t8, t8);
      Add(t7, t8, t7);
    }
    Mul(t5, t7, t2);
    Sqr(t3, t8);
    Mul(t6, t8, t8);
    Add(t2, t8, t2);
    if (inf0) {
      *r = p1;
      return 6;
    }
    for (int i = 0; i < N; i++) r->X[i] = t7[i], r->Y[i] = t2[i], r->Z[i] = t4[i];
    return 6;
  }

  // Slot form (see F2M_SignedBinaryOp).
  static int SignedBinary(const F2M *px, const F2M *py, const F2M *pa, const F2M *pb,
                          const std::uint32_t *k, int kWords, const std::uint32_t *h, int hWords,
                          int hBits, F2M *rX, F2M *rY, F2M *rZ, long *moves) {
    const F2M *in[] = {px, py, pa, pb, rX, rY, rZ};
    for (const F2M *e : in)
      if (e->m != P::m) return F2M_ERR_DEGREE;
    Limb a[N], b[N];
    Proj plus, minus, q;
    Load<P>(px, plus.X);
    Load<P>(py, plus.Y);
    Load<P>(pa, a);
    Load<P>(pb, b);
    bool aNonZero = false;
    for (int i = 0; i < N; i++) {
      aNonZero = aNonZero || a[i] != 0;
      minus.X[i] = plus.X[i];
      minus.Y[i] = plus.X[i] ^ plus.Y[i];
      plus.Z[i] = minus.Z[i] = i == 0 ? 1 : 0;
      q.X[i] = q.Y[i] = i == 0 ? 1 : 0;
      q.Z[i] = 0;
    }
    auto bit = [](const std::uint32_t *v, int words, int i) {
      return i / 32 < words ? (v[i / 32] >> (i % 32)) & 1u : 0u;
    };
    long count = 0;
    for (int i = hBits - 1; i >= 1; i--) {
      DoubleProj(b, q, &q);
      count += 2;
      const unsigned int hb = bit(h, hWords, i), kb = bit(k, kWords, i);
      if (hb && !kb) count += AddAffine(a, aNonZero, b, q, plus, &q);
      if (!hb && kb) count += AddAffine(a, aNonZero, b, q, minus, &q);
    }
    Store<P>(q.X, rX);
    Store<P>(q.Y, rY);
    Store<P>(q.Z, rZ);
    *moves = count;
    return 0;
  }

  static constexpr F2mFixedOps ops = {&Multiply, &Square, &Invert, &Ladder, &SignedBinary};
};

// The sparse moduli of the standard binary curves.
typedef Modulus<113, 9> F113;
typedef Modulus<131, 8, 3, 2> F131;
typedef Modulus<163, 7, 6, 3> F163;
typedef Modulus<193, 15> F193;
typedef Modulus<233, 74> F233;
typedef Modulus<239, 158> F239;
typedef Modulus<283, 12, 7, 5> F283;
typedef Modulus<409, 87> F409;
typedef Modulus<571, 10, 5, 2> F571;

template <class P>
constexpr bool Is(int m, int k3, int k2, int k1) {
  return m == P::m && k3 == P::k3 && k2 == P::k2 && k1 == P::k1;
}

// The slot set of the field named by (m, k3, k2, k1) under the policy C.
template <class C>
const F2mFixedOps *Find(int m, int k3, int k2, int k1) {
#define VESKA_F2M_FIELD(F) \
  if (Is<F>(m, k3, k2, k1)) return &Field<F, C>::ops;
  VESKA_F2M_FIELD(F113)
  VESKA_F2M_FIELD(F131)
  VESKA_F2M_FIELD(F163)
  VESKA_F2M_FIELD(F193)
  VESKA_F2M_FIELD(F233)
  VESKA_F2M_FIELD(F239)
  VESKA_F2M_FIELD(F283)
  VESKA_F2M_FIELD(F409)
  VESKA_F2M_FIELD(F571)
#undef VESKA_F2M_FIELD
  return nullptr;
}

}  // namespace
}  // namespace f2mk
}  // namespace veska

#endif
