// Jacobian points over Fp on limb arrays: doubling (a = -3, a = 0 and
// general a), full and mixed addition, and the variable-base multiple for
// public scalars by a signed window (wNAF). The formulas are written once
// over the kernel set's Ops class, so each curve size runs them with its
// products inlined.
#include "support/ct.h"
#include "support/memory.h"
#include "ec/fp_field.h"
#include "ec/fp_mont.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

using fpm::Limb;
typedef Limb Fe[kFpMaxLimbs];

constexpr int kMaxWidth = 6;  // signed-window width: at most 16 odd multiples

template <class O>
struct Point {
  const FpField *f;
  void Mul(Limb *r, const Limb *a, const Limb *b) const { O::Mul(f, r, a, b); }
  void Sqr(Limb *r, const Limb *a) const { O::Sqr(f, r, a); }
  // The sums are a few instructions: inline them into the formulas.
  __attribute__((always_inline)) void Add(Limb *r, const Limb *a, const Limb *b) const {
    fpm::Add<O>(f, r, a, b);
  }
  __attribute__((always_inline)) void Sub(Limb *r, const Limb *a, const Limb *b) const {
    fpm::Sub<O>(f, r, a, b);
  }
  __attribute__((always_inline)) void Copy(Limb *r, const Limb *a) const { fpm::Copy<O>(f, r, a); }
  // All-ones when a = 0, else 0, without a branch.
  Limb ZeroMask(const Limb *a) const { return ct::ZeroMaskWords(a, (std::size_t)O::Limbs(f)); }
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
  // to itself, as does a point with y = 0 (Z3 = 2 Y Z).
  void Double(const FpCurve *c, const FpJacobian *P, FpJacobian *R) const {
    Fe t0, t1, t2, t3, X3, Y3, Z3;
    if (c->aShape == FP_A_MINUS_3) {
      // delta = Z^2 (t0), gamma = Y^2 (t1), beta = X gamma (t2),
      // alpha = 3 (X - delta)(X + delta) (t3).
      Sqr(t0, P->Z);
      Sqr(t1, P->Y);
      Mul(t2, P->X, t1);
      Sub(t3, P->X, t0);
      Add(X3, P->X, t0);
      Mul(t3, t3, X3);
      Add(X3, t3, t3);
      Add(t3, X3, t3);
      // Z3 = (Y + Z)^2 - gamma - delta.
      Add(Z3, P->Y, P->Z);
      Sqr(Z3, Z3);
      Sub(Z3, Z3, t1);
      Sub(Z3, Z3, t0);
      // X3 = alpha^2 - 8 beta; Y3 = alpha (4 beta - X3) - 8 gamma^2.
      Add(t2, t2, t2);
      Add(t2, t2, t2);
      Sqr(X3, t3);
      Add(t0, t2, t2);
      Sub(X3, X3, t0);
      Sub(t2, t2, X3);
      Mul(Y3, t3, t2);
      Sqr(t1, t1);
      Add(t1, t1, t1);
      Add(t1, t1, t1);
      Add(t1, t1, t1);
      Sub(Y3, Y3, t1);
    } else {
      // XX (t0), YY (t1), YYYY (t2), ZZ (t3); S = 2 ((X + YY)^2 - XX - YYYY)
      // (Y3); M = 3 XX + a ZZ^2 (X3 after t0).
      Sqr(t0, P->X);
      Sqr(t1, P->Y);
      Sqr(t2, t1);
      Sqr(t3, P->Z);
      Add(Y3, P->X, t1);
      Sqr(Y3, Y3);
      Sub(Y3, Y3, t0);
      Sub(Y3, Y3, t2);
      Add(Y3, Y3, Y3);
      Add(X3, t0, t0);
      Add(t0, X3, t0);
      if (c->aShape != FP_A_ZERO) {
        Sqr(X3, t3);
        Mul(X3, X3, c->aM);
        Add(t0, t0, X3);
      }
      // Z3 = (Y + Z)^2 - YY - ZZ.
      Add(Z3, P->Y, P->Z);
      Sqr(Z3, Z3);
      Sub(Z3, Z3, t1);
      Sub(Z3, Z3, t3);
      // X3 = M^2 - 2 S; Y3 = M (S - X3) - 8 YYYY.
      Sqr(X3, t0);
      Sub(X3, X3, Y3);
      Sub(X3, X3, Y3);
      Sub(Y3, Y3, X3);
      Mul(Y3, t0, Y3);
      Add(t2, t2, t2);
      Add(t2, t2, t2);
      Add(t2, t2, t2);
      Sub(Y3, Y3, t2);
    }
    Copy(R->X, X3);
    Copy(R->Y, Y3);
    Copy(R->Z, Z3);
  }

  // The end both sums share, with r = 2 (S2 - S1), J = H I, V = U1 I:
  // X3 = r^2 - J - 2 V, Y3 = r (V - X3) - 2 S1 J. Overwrites j.
  void Finish(const Limb *r, Limb *j, const Limb *v, const Limb *s1, Limb *X3, Limb *Y3) const {
    Sqr(X3, r);
    Sub(X3, X3, j);
    Sub(X3, X3, v);
    Sub(X3, X3, v);
    Sub(Y3, v, X3);
    Mul(Y3, r, Y3);
    Mul(j, s1, j);
    Add(j, j, j);
    Sub(Y3, Y3, j);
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
    // I = (2H)^2, J = H I, r = 2 (S2 - S1), V = U1 I.
    Add(i, h, h);
    Sqr(i, i);
    Mul(j, h, i);
    Add(r, r, r);
    Mul(v, u1, i);
    // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H.
    Finish(r, j, v, s1, T.X, T.Y);
    Add(T.Z, P->Z, Q->Z);
    Sqr(T.Z, T.Z);
    Sub(T.Z, T.Z, z1z1);
    Sub(T.Z, T.Z, z2z2);
    Mul(T.Z, T.Z, h);
    Select(&T, Q, pInf);
    Select(&T, P, qInf);
    Move(&T, R);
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
    Add(i, hh, hh);
    Add(i, i, i);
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
};

int Bit(const CMPInt *k, int i) {
  return i / 32 < k->length ? (int)((k->value[i / 32] >> (i % 32)) & 1) : 0;
}

// Width-w NAF of k into d[0 .. bits]: every non-zero digit odd with
// |d| < 2^(w-1), at least w - 1 zeros after each. The window holds the low
// w bits of what is left of k (up to 2^w after a negative digit). Answers
// the number of digits.
int Recode(const CMPInt *k, int bits, int w, signed char *d) {
  int window = 0;
  for (int i = 0; i < w; i++) window |= Bit(k, i) << i;
  int j = 0;
  while (window != 0 || j + w < bits) {
    int digit = 0;
    if (window & 1) {
      digit = (window & (1 << (w - 1))) ? window - (1 << w) : window;
      window -= digit;  // 0 or 2^w
    }
    d[j++] = (signed char)digit;
    window = (window >> 1) + (Bit(k, j + w - 1) << (w - 1));
  }
  return j;
}

template <class O>
void MulPublic(const FpCurve *c, const FpJacobian *P, const signed char *d, int digits, int w,
               FpJacobian *R) {
  const Point<O> pt{&c->f};
  // Odd multiples P, 3P, ..., (2^(w-1) - 1) P.
  FpJacobian table[1 << (kMaxWidth - 2)], twice, neg;
  const int count = 1 << (w - 2);
  pt.Move(P, &table[0]);
  pt.Double(c, P, &twice);
  for (int i = 1; i < count; i++) pt.Add(c, &table[i - 1], &twice, &table[i]);
  bool started = false;
  for (int j = digits - 1; j >= 0; j--) {
    if (started) pt.Double(c, R, R);
    const int v = d[j];
    if (v == 0) continue;
    const FpJacobian *T = &table[(v < 0 ? -v : v) >> 1];
    if (v < 0) {
      Fe zero = {0};
      pt.Copy(neg.X, T->X);
      pt.Sub(neg.Y, zero, T->Y);
      pt.Copy(neg.Z, T->Z);
      T = &neg;
    }
    if (started) {
      pt.Add(c, R, T, R);
    } else {
      pt.Move(T, R);
      started = true;
    }
  }
  if (!started) pt.SetInfinity(R);
}

}  // namespace

bool FpJacobianIsInfinity(const FpCurve *c, const FpJacobian *P) {
  return fpm::IsZero<fpm::Generic>(&c->f, P->Z);
}

int FpJacobianFromAffine(const FpCurve *c, const CMPInt *x, const CMPInt *y, FpJacobian *P) {
  int status = FpToMont(&c->f, x, P->X);
  if (status == 0) status = FpToMont(&c->f, y, P->Y);
  if (status == 0) fpm::Copy<fpm::Generic>(&c->f, P->Z, c->f.one);
  return status;
}

int FpJacobianToAffine(const FpCurve *c, const FpJacobian *P, CMPInt *x, CMPInt *y, int *infinity) {
  const FpField *f = &c->f;
  // Whether k P is the point at infinity is public (the callers answer it).
  bool atInfinity = FpJacobianIsInfinity(c, P);
  VESKA_DECLASSIFY(&atInfinity, sizeof atInfinity);
  if (atInfinity) {
    *infinity = 1;
    return 0;
  }
  // Z^-1 by division steps: the same instructions whatever Z.
  Fe zi, zi2, v;
  FpInv(f, zi, P->Z);
  FpSqr(f, zi2, zi);
  FpMul(f, v, P->X, zi2);
  int status = FpFromMont(f, v, x);
  FpMul(f, zi2, zi2, zi);
  FpMul(f, v, P->Y, zi2);
  if (status == 0) status = FpFromMont(f, v, y);
  if (status == 0) *infinity = 0;
  VK_Wipe(zi, sizeof zi);
  VK_Wipe(v, sizeof v);
  return status;
}

void FpJacobianDouble(const FpCurve *c, const FpJacobian *P, FpJacobian *R) {
  fpm::WithOps(&c->f, [&](auto o) { Point<decltype(o)>{&c->f}.Double(c, P, R); });
}

void FpJacobianAdd(const FpCurve *c, const FpJacobian *P, const FpJacobian *Q, FpJacobian *R) {
  fpm::WithOps(&c->f, [&](auto o) { Point<decltype(o)>{&c->f}.Add(c, P, Q, R); });
}

void FpJacobianAddAffine(const FpCurve *c, const FpJacobian *P, const FpJacobian *Q,
                         FpJacobian *R) {
  fpm::WithOps(&c->f, [&](auto o) { Point<decltype(o)>{&c->f}.AddAffine(c, P, Q, R); });
}

int FpJacobianMulPublic(const FpCurve *c, const FpJacobian *P, const CMPInt *k, FpJacobian *R) {
  const int bits = CMP_BitLengthOfCMPInt(k);
  const int w = bits <= 32 ? 2 : bits <= 160 ? 4 : bits <= 320 ? 5 : 6;
  // Digits of usual scalars on the stack; a very long k gets a block.
  signed char local[1040], *d = local;
  const unsigned int size = (unsigned int)bits + 2;
  if (size > sizeof local && (d = (signed char *)T_malloc(size)) == nullptr) return CMP_MEMORY;
  const int digits = bits == 0 ? 0 : Recode(k, bits, w, d);
  fpm::WithOps(&c->f, [&](auto o) { MulPublic<decltype(o)>(c, P, d, digits, w, R); });
  // The digits spell k.
  VK_Wipe(d, size);
  if (d != local) T_free(d);
  return 0;
}

}  // namespace veska
