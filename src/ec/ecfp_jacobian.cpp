// Jacobian points over Fp on limb arrays: doubling, full and mixed
// addition through the formulas of fp_point.h, and the variable-base
// multiple for public scalars by a signed window (wNAF).
#include "support/ct.h"
#include "support/memory.h"
#include "ec/fp_field.h"
#include "ec/fp_mont.h"
#include "ec/fp_point.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

using fpm::Limb;
using fpm::Point;
typedef Limb Fe[kFpMaxLimbs];

constexpr int kMaxWidth = 6;  // signed-window width: at most 16 odd multiples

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
  int owed = 0;  // doublings of R not yet made, run together before each sum
  for (int j = digits - 1; j >= 0; j--) {
    if (started) owed++;
    const int v = d[j];  // NOLINT(bugprone-signed-char-misuse): signed digits, sign kept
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
      pt.DoubleRun(c, R, owed);
      owed = 0;
      pt.Add(c, R, T, R);
    } else {
      pt.Move(T, R);
      started = true;
    }
  }
  if (started)
    pt.DoubleRun(c, R, owed);
  else
    pt.SetInfinity(R);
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
