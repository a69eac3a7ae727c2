// The Jacobian point formulas over a kernel set's Ops class (fp_mont.h):
// doubling (a = -3, a = 0 and general a), full and mixed addition, masks and
// selects. Written once, so each curve size runs them with its products
// inlined; internal to ecfp_jacobian.cpp and ecfp_comb.cpp. What may show:
// whether a sum meets equal points (declassified; regular chains reach them
// only at negligible odds).
#ifndef VESKA_EC_FP_POINT_H
#define VESKA_EC_FP_POINT_H

#include "ec/fp_field.h"
#include "ec/fp_mont.h"
#include "support/ct.h"

namespace veska {
namespace fpm {
namespace {

typedef Limb Fe[kFpMaxLimbs];

template <class O>
struct Point {
  const FpField *f;
  // Inlined so that a kernel set whose products are inlined has them in the
  // formulas (the others are called from here as before).
  __attribute__((always_inline)) void Mul(Limb *r, const Limb *a, const Limb *b) const {
    O::Mul(f, r, a, b);
  }
  __attribute__((always_inline)) void Sqr(Limb *r, const Limb *a) const { O::Sqr(f, r, a); }
  // The sums are a few instructions: inline them into the formulas.
  __attribute__((always_inline)) void Add(Limb *r, const Limb *a, const Limb *b) const {
    fpm::Add<O>(f, r, a, b);
  }
  __attribute__((always_inline)) void Sub(Limb *r, const Limb *a, const Limb *b) const {
    fpm::Sub<O>(f, r, a, b);
  }
  __attribute__((always_inline)) void Copy(Limb *r, const Limb *a) const { fpm::Copy<O>(f, r, a); }
  // r = k a for k = 3, 4, 8: the kernel's own where it has one, else sums.
  template <int k>
  __attribute__((always_inline)) void Times(Limb *r, const Limb *a) const {
    static_assert(k == 3 || k == 4 || k == 8, "3 a, 4 a or 8 a");
    if constexpr (requires { O::template Times<k>(r, a); }) {
      O::template Times<k>(r, a);
    } else if constexpr (k == 3) {
      Fe t;
      Add(t, a, a);
      Add(r, t, a);
    } else {
      Add(r, a, a);
      Add(r, r, r);
      if constexpr (k == 8) Add(r, r, r);
    }
  }
  // r = a - 2 b.
  __attribute__((always_inline)) void SubTwice(Limb *r, const Limb *a, const Limb *b) const {
    if constexpr (requires { O::SubTwice(r, a, b); }) {
      O::SubTwice(r, a, b);
    } else {
      Fe t;
      Add(t, b, b);
      Sub(r, a, t);
    }
  }
  // r = a / 2 mod p (a below p): the kernel's own where it has one, else p
  // added to a under the mask of a's low bit (an even sum) and the sum
  // shifted down one bit, its carry into the top limb. (GCC at -O2 does not
  // always see that a run-time length is at least one limb, so that every
  // limb of r read is written first.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  __attribute__((always_inline)) void Half(Limb *r, const Limb *a) const {
    if constexpr (requires { O::Half(r, a); }) {
      O::Half(r, a);
    } else {
      const int n = O::Limbs(f);
      const Limb odd = (Limb)0 - (a[0] & 1);
      unsigned char c = 0;
      for (int i = 0; i < n; i++) c = AddCarry(c, a[i], O::P(f, i) & odd, &r[i]);
      for (int i = 0; i < n - 1; i++) r[i] = (r[i] >> 1) | (r[i + 1] << 63);
      r[n - 1] = (r[n - 1] >> 1) | ((Limb)c << 63);
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // All-ones when a = 0, else 0, without a branch.
  Limb ZeroMask(const Limb *a) const {
    if constexpr (requires { O::ZeroMask(a); })
      return O::ZeroMask(a);
    else
      return ct::ZeroMaskWords(a, (std::size_t)O::Limbs(f));
  }
  // R = A where mask is all-ones.
  void Select(FpJacobian *R, const FpJacobian *A, Limb mask) const {
    for (int i = 0; i < O::Limbs(f); i++) {
      R->X[i] ^= (R->X[i] ^ A->X[i]) & mask;
      R->Y[i] ^= (R->Y[i] ^ A->Y[i]) & mask;
      R->Z[i] ^= (R->Z[i] ^ A->Z[i]) & mask;
    }
  }
  // Equal points (H = 0 and r = 0, neither at infinity) need the doubling.
  // Regular multiplications never meet them but at negligible odds, so the
  // answer is declassified and taken by a branch.
  static bool NeedsDoubling(Limb hZero, Limb rZero, Limb pInf, Limb qInf) {
    bool twice = (hZero & rZero & ~pInf & ~qInf & 1) != 0;
    VESKA_DECLASSIFY(&twice, sizeof twice);
    return twice;
  }

  void SetInfinity(FpJacobian *R) const {
    Copy(R->X, f->one);
    Copy(R->Y, f->one);
    for (int i = 0; i < O::Limbs(f); i++) R->Z[i] = 0;
  }

  void Move(const FpJacobian *P, FpJacobian *R) const {
    if (P == R) return;
    Copy(R->X, P->X);
    Copy(R->Y, P->Y);
    Copy(R->Z, P->Z);
  }

  // Z = 0 stays Z = 0 through both formulas: the point at infinity doubles
  // to itself, as does a point with y = 0 (Z3 = 2 Y Z). R may be P: each
  // coordinate of R is written once P is no longer read.
  void Double(const FpCurve *c, const FpJacobian *P, FpJacobian *R) const {
    Fe t0, t1, t2, t3;
    if constexpr (requires { O::Half(t0, t1); }) {
      if (c->aShape == FP_A_MINUS_3) {
        // The same with S = (2Y)^2 = 4 gamma: Z3 = 2Y Z, 4 beta = S X and
        // 8 gamma^2 = S^2 / 2, with no sums of 4 and 8 terms.
        Add(t1, P->Y, P->Y);
        Sqr(t0, P->Z);
        Sub(t3, P->X, t0);
        Add(t0, P->X, t0);
        Sqr(t2, t1);
        Mul(R->Z, t1, P->Z);
        Mul(t3, t3, t0);
        Times<3>(t3, t3);
        Mul(t0, t2, P->X);  // 4 beta, the last read of P
        Sqr(t1, t2);
        O::Half(t1, t1);
        Sqr(R->X, t3);
        SubTwice(R->X, R->X, t0);
        Sub(t0, t0, R->X);
        Mul(R->Y, t3, t0);
        Sub(R->Y, R->Y, t1);
        return;
      }
    }
    if (c->aShape == FP_A_MINUS_3) {
      // delta = Z^2 (t0), gamma = Y^2 (t1), beta = X gamma (t2),
      // alpha = 3 (X - delta)(X + delta) (t3).
      Sqr(t0, P->Z);
      Sqr(t1, P->Y);
      Mul(t2, P->X, t1);
      Sub(t3, P->X, t0);
      Add(t0, P->X, t0);
      Mul(t3, t3, t0);
      Times<3>(t3, t3);
      // Z3 = 2 Y Z, the last read of P.
      Mul(R->Z, P->Y, P->Z);
      Add(R->Z, R->Z, R->Z);
      // X3 = alpha^2 - 8 beta; Y3 = alpha (4 beta - X3) - 8 gamma^2.
      Times<4>(t2, t2);
      Sqr(R->X, t3);
      SubTwice(R->X, R->X, t2);
      Sub(t2, t2, R->X);
      Mul(R->Y, t3, t2);
      Sqr(t1, t1);
      Times<8>(t1, t1);
      Sub(R->Y, R->Y, t1);
    } else {
      // XX (t0), YY (t1), YYYY (t2), ZZ (t3); S = 2 ((X + YY)^2 - XX - YYYY)
      // (Y3); M = 3 XX + a ZZ^2 (t0).
      Fe X3, Y3;
      Sqr(t0, P->X);
      Sqr(t1, P->Y);
      Sqr(t2, t1);
      Sqr(t3, P->Z);
      Add(Y3, P->X, t1);
      Sqr(Y3, Y3);
      Sub(Y3, Y3, t0);
      Sub(Y3, Y3, t2);
      Add(Y3, Y3, Y3);
      Times<3>(t0, t0);
      if (c->aShape != FP_A_ZERO) {
        Sqr(X3, t3);
        Mul(X3, X3, c->aM);
        Add(t0, t0, X3);
      }
      // Z3 = (Y + Z)^2 - YY - ZZ, the last read of P.
      Add(X3, P->Y, P->Z);
      Sqr(X3, X3);
      Sub(X3, X3, t1);
      Sub(R->Z, X3, t3);
      // X3 = M^2 - 2 S; Y3 = M (S - X3) - 8 YYYY.
      Sqr(R->X, t0);
      SubTwice(R->X, R->X, Y3);
      Sub(Y3, Y3, R->X);
      Mul(R->Y, t0, Y3);
      Times<8>(t2, t2);
      Sub(R->Y, R->Y, t2);
    }
  }

  // The steps of DoubleRun: the kernel set's own, each a product whose
  // result stays in registers through the sums after it, where it has them;
  // else from its products and sums. u = x - z^2, v = x + z^2.
  __attribute__((always_inline)) void SqrSubAdd(Limb *u, Limb *v, const Limb *z,
                                                const Limb *x) const {
    if constexpr (requires { O::SqrSubAdd(u, v, z, x); }) {
      O::SqrSubAdd(u, v, z, x);
    } else {
      Fe d;
      Sqr(d, z);
      Sub(u, x, d);
      Add(v, x, d);
    }
  }
  // r = 3 u v / 2.
  __attribute__((always_inline)) void MulThreeHalves(Limb *r, const Limb *u, const Limb *v) const {
    if constexpr (requires { O::MulThreeHalves(r, u, v); }) {
      O::MulThreeHalves(r, u, v);
    } else {
      Fe h;
      Mul(r, u, v);
      Half(h, r);
      Add(r, r, h);
    }
  }
  // x3 = a^2 - 2 b, t = b - x3.
  __attribute__((always_inline)) void SqrSubTwiceSub(Limb *x3, Limb *t, const Limb *a,
                                                     const Limb *b) const {
    if constexpr (requires { O::SqrSubTwiceSub(x3, t, a, b); }) {
      O::SqrSubTwiceSub(x3, t, a, b);
    } else {
      Sqr(x3, a);
      SubTwice(x3, x3, b);
      Sub(t, b, x3);
    }
  }
  // r = a b - c.
  __attribute__((always_inline)) void MulSub(Limb *r, const Limb *a, const Limb *b,
                                             const Limb *c) const {
    if constexpr (requires { O::MulSub(r, a, b, c); }) {
      O::MulSub(r, a, b, c);
    } else {
      Mul(r, a, b);
      Sub(r, r, c);
    }
  }

  // w doublings of R in place, for the window walks. For a = -3 each
  // doubling is scaled by 1/2 (X / 4, Y / 8, Z / 2: the same point): with
  // A = alpha / 2 = 3 (X - delta)(X + delta) / 2, X3 = A^2 - 2 beta, Y3 =
  // A (beta - X3) - gamma^2 and Z3 = Y Z, so no sum of 2, 4 or 8 terms is
  // left, and the next doubling's X - delta and X + delta end this one.
  // 4M + 4S, as Double; the steps in the order that measured fastest. Z = 0
  // stays 0 and Y = 0 gives Z3 = 0, as in Double.
  template <int w>
  void DoubleRun(const FpCurve *c, FpJacobian *R) const {
    DoubleRun(c, R, w);
  }
  __attribute__((always_inline)) void DoubleRun(const FpCurve *c, FpJacobian *R, int w) const {
    if (c->aShape == FP_A_MINUS_3 && w > 0) {
      Fe u, v, a, g, g2, b;
      SqrSubAdd(u, v, R->Z, R->X);
      for (int i = 0; i < w; i++) {
        Mul(R->Z, R->Y, R->Z);
        Sqr(g, R->Y);
        MulThreeHalves(a, u, v);
        Mul(b, R->X, g);
        SqrSubTwiceSub(R->X, u, a, b);
        Sqr(g2, g);
        MulSub(R->Y, a, u, g2);
        if (i + 1 < w) SqrSubAdd(u, v, R->Z, R->X);
      }
      return;
    }
    for (int i = 0; i < w; i++) Double(c, R, R);
  }

  // The end both sums share, with r = 2 (S2 - S1), J = H I, V = U1 I:
  // X3 = r^2 - J - 2 V, Y3 = r (V - X3) - 2 S1 J. Overwrites j.
  void Finish(const Limb *r, Limb *j, const Limb *v, const Limb *s1, Limb *X3, Limb *Y3) const {
    Sqr(X3, r);
    Sub(X3, X3, j);
    SubTwice(X3, X3, v);
    Sub(Y3, v, X3);
    Mul(Y3, r, Y3);
    Mul(j, s1, j);
    SubTwice(Y3, Y3, j);
  }

  // Infinity on either side is taken by masks; H = 0 with r != 0 (P + (-P))
  // gives Z3 = 2 Z1 Z2 H = 0 by itself.
  void Add(const FpCurve *c, const FpJacobian *P, const FpJacobian *Q, FpJacobian *R) const {
    const Limb pInf = ZeroMask(P->Z), qInf = ZeroMask(Q->Z);
    Fe z1z1, z2z2, u1, u2, s1, s2, h, r, i, j, v;
    FpJacobian T;
    Sqr(z1z1, P->Z);
    Sqr(z2z2, Q->Z);
    Mul(u1, P->X, z2z2);
    Mul(u2, Q->X, z1z1);
    Mul(s1, P->Y, Q->Z);
    Mul(s1, s1, z2z2);
    Mul(s2, Q->Y, P->Z);
    Mul(s2, s2, z1z1);
    Sub(h, u2, u1);
    Sub(r, s2, s1);
    if (NeedsDoubling(ZeroMask(h), ZeroMask(r), pInf, qInf)) return Double(c, P, R);
    // Z3 = Z1 Z2 2H (= ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H); I = (2H)^2, J = H I,
    // r = 2 (S2 - S1), V = U1 I.
    Add(i, h, h);
    Mul(T.Z, P->Z, Q->Z);
    Mul(T.Z, T.Z, i);
    Sqr(i, i);
    Mul(j, h, i);
    Add(r, r, r);
    Mul(v, u1, i);
    Finish(r, j, v, s1, T.X, T.Y);
    // R = Q where P is at infinity, P where Q is, else T (R may be P or Q:
    // each limb is read from both before it is written).
    for (int k = 0; k < O::Limbs(f); k++) {
      Limb x = T.X[k], y = T.Y[k], z = T.Z[k];
      x ^= (x ^ Q->X[k]) & pInf, y ^= (y ^ Q->Y[k]) & pInf, z ^= (z ^ Q->Z[k]) & pInf;
      x ^= (x ^ P->X[k]) & qInf, y ^= (y ^ P->Y[k]) & qInf, z ^= (z ^ P->Z[k]) & qInf;
      R->X[k] = x, R->Y[k] = y, R->Z[k] = z;
    }
  }

  // Co-Z sum, for P and Q finite with the same Z: R = P + Q (R apart from
  // both), and P becomes the same point with R's Z. With H = X2 - X1 and
  // A = H^2: X3 = (Y2 - Y1)^2 - X1 A - X2 A, Y3 = (Y2 - Y1)(X1 A - X3) -
  // Y1 H^3, Z3 = Z H, and P = (X1 A, Y1 H^3, Z3). 5M + 2S. Answers all-ones
  // when H = 0 (equal or opposite points), where R is not the sum.
  Limb AddCoZ(FpJacobian *P, const FpJacobian *Q, FpJacobian *R) const {
    Fe h, a, b, c, d;
    Sub(h, Q->X, P->X);
    const Limb equalX = ZeroMask(h);
    Mul(R->Z, P->Z, h);
    Sqr(a, h);
    Mul(b, P->X, a);
    Mul(c, Q->X, a);
    Sub(d, Q->Y, P->Y);
    Sub(a, c, b);  // H^3
    Mul(P->Y, P->Y, a);
    Sqr(a, d);
    Sub(a, a, b);
    Sub(R->X, a, c);
    Sub(c, b, R->X);
    Mul(c, d, c);
    Sub(R->Y, c, P->Y);
    Copy(P->X, b);
    Copy(P->Z, R->Z);
    return equalX;
  }

  // R += (x, y, zt) for a point of a table whose points all have Z = zt
  // (zt2 = zt^2, zt3 = zt^3 given): U1 = X1 zt^2 and S1 = Y1 zt^3 need no
  // square or product of the entry's Z, so 11M + 3S (Z3 = Z1 zt H, r
  // unscaled). (x, y, zt) is never at infinity; R at infinity takes it by a
  // mask, and R = -(x, y, zt) gives Z3 = 0 by itself. The products that do
  // not wait on H come first.
  void AddSharedZ(const FpCurve *c, FpJacobian *R, const Limb *x, const Limb *y, const Limb *zt,
                  const Limb *zt2, const Limb *zt3) const {
    const Limb pInf = ZeroMask(R->Z);
    Fe z1z1, z1z1z1, u1, u2, s1, s2, h, r, hh, hhh, X3, Y3, Z3;
    Sqr(z1z1, R->Z);
    Mul(u1, R->X, zt2);
    Mul(s1, R->Y, zt3);
    Mul(z1z1z1, z1z1, R->Z);
    Mul(u2, x, z1z1);
    Mul(Z3, R->Z, zt);
    Mul(s2, y, z1z1z1);
    Sub(h, u2, u1);
    Sub(r, s2, s1);
    if (NeedsDoubling(ZeroMask(h), ZeroMask(r), pInf, 0)) return Double(c, R, R);
    // X3 = r^2 - H^3 - 2 U1 H^2; Y3 = r (U1 H^2 - X3) - S1 H^3.
    Sqr(hh, h);
    Sqr(X3, r);
    Mul(Z3, Z3, h);
    Mul(hhh, h, hh);
    Mul(u1, u1, hh);
    Sub(X3, X3, hhh);
    Mul(s1, s1, hhh);
    SubTwice(X3, X3, u1);
    Sub(u1, u1, X3);
    Mul(Y3, r, u1);
    Sub(Y3, Y3, s1);
    for (int i = 0; i < O::Limbs(f); i++) {
      R->X[i] = ct::Select(pInf, x[i], X3[i]);
      R->Y[i] = ct::Select(pInf, y[i], Y3[i]);
      R->Z[i] = ct::Select(pInf, zt[i], Z3[i]);
    }
  }

  // Q has Z = 1 (in Montgomery form). P at infinity is taken by a mask;
  // P + (-P) gives Z3 = 2 Z1 H = 0 by itself.
  void AddAffine(const FpCurve *c, const FpJacobian *P, const FpJacobian *Q, FpJacobian *R) const {
    const Limb pInf = ZeroMask(P->Z);
    Fe z1z1, u2, s2, h, hh, i, j, r, v;
    FpJacobian T;
    Sqr(z1z1, P->Z);
    Mul(u2, Q->X, z1z1);
    Mul(s2, Q->Y, P->Z);
    Mul(s2, s2, z1z1);
    Sub(h, u2, P->X);
    Sub(r, s2, P->Y);
    if (NeedsDoubling(ZeroMask(h), ZeroMask(r), pInf, 0)) return Double(c, P, R);
    // HH = H^2, I = 4 HH, J = H I, r = 2 (S2 - Y1), V = X1 I.
    Sqr(hh, h);
    Times<4>(i, hh);
    Mul(j, h, i);
    Add(r, r, r);
    Mul(v, P->X, i);
    // Z3 = (Z1 + H)^2 - Z1Z1 - HH.
    Finish(r, j, v, P->Y, T.X, T.Y);
    Add(T.Z, P->Z, h);
    Sqr(T.Z, T.Z);
    Sub(T.Z, T.Z, z1z1);
    Sub(T.Z, T.Z, hh);
    Select(&T, Q, pInf);
    Move(&T, R);
  }

  // R += (x, y) for a row of a fixed-base comb: (x, y) affine and never at
  // infinity where take is all-ones; where take is 0 (a zero digit, (x, y)
  // anything) R is kept. R at infinity takes (x, y) by a mask; R = -(x, y)
  // gives Z3 = Z1 H = 0 by itself. 8M + 3S (Z3 = Z1 H, no scaled r), six
  // sums, and R written once at the end, a limb at a time from the masks;
  // the sum itself is left in T (the caller's to clear).
  void AddRow(const FpCurve *c, FpJacobian *R, const Limb *x, const Limb *y, Limb take,
              FpJacobian *T) const {
    const Limb pInf = ZeroMask(R->Z);
    Fe t, u, h, r, hh, hhh;
    Limb *X3 = T->X, *Y3 = T->Y, *Z3 = T->Z;
    // U2 = x Z1^2, S2 = y Z1^3; H = U2 - X1, r = S2 - Y1.
    Sqr(t, R->Z);
    Mul(u, x, t);
    Mul(t, t, R->Z);
    Sub(h, u, R->X);
    // Z3 = Z1 H first: the next row starts from Z3 while this one ends.
    Mul(Z3, R->Z, h);
    Mul(u, y, t);
    Sub(r, u, R->Y);
    if (NeedsDoubling(ZeroMask(h) & take, ZeroMask(r), pInf, 0)) return Double(c, R, R);
    // X3 = r^2 - H^3 - 2 X1 H^2; Y3 = r (X1 H^2 - X3) - Y1 H^3.
    Sqr(hh, h);
    Sqr(X3, r);
    Mul(hhh, h, hh);
    Mul(u, R->X, hh);
    Sub(X3, X3, hhh);
    SubTwice(X3, X3, u);
    Mul(t, R->Y, hhh);
    Sub(u, u, X3);
    Mul(Y3, r, u);
    Sub(Y3, Y3, t);
    const Limb sum = take & ~pInf, first = take & pInf, keep = ~take;
    for (int i = 0; i < O::Limbs(f); i++) {
      R->X[i] = (X3[i] & sum) | (x[i] & first) | (R->X[i] & keep);
      R->Y[i] = (Y3[i] & sum) | (y[i] & first) | (R->Y[i] & keep);
      R->Z[i] = (Z3[i] & sum) | (f->one[i] & first) | (R->Z[i] & keep);
    }
  }
};

}  // namespace
}  // namespace fpm
}  // namespace veska

#endif
