// Prime-field set-up on 64-bit limbs: the kernel set for p, the Montgomery
// constants, conversions to and from CMPInt, and the field operations for
// callers outside the point formulas.
#include "ec/fp_field.h"

#include "support/ct.h"
#include "cmp/cmp_words.h"
#include "ec/fp_mont.h"
#include "support/cpu.h"

namespace veska {

namespace {

using fpm::Limb;

bool Equal(const Limb *a, const Limb *b, int n) {
  for (int i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

int ChooseKernel(const FpField *f) {
  const bool adx = CpuFeaturesOfProcessor().adxBmi2;
  int kernel = FP_KERNEL_GENERIC;
  switch (f->n) {
    case 3:
      kernel = Equal(f->p, fpm::P192::p, 3) ? FP_KERNEL_P192 : FP_KERNEL_3;
      break;
    case 4:
      kernel = Equal(f->p, fpm::P256::p, 4)   ? FP_KERNEL_P256
               : Equal(f->p, fpm::P224::p, 4) ? FP_KERNEL_P224
                                              : FP_KERNEL_4;
      // The 4-limb MULX product keeps no carry above its window.
      if (f->p[3] == ~(Limb)0) return kernel;
      break;
    case 6:
      kernel = Equal(f->p, fpm::P384::p, 6) ? FP_KERNEL_P384 : FP_KERNEL_6;
      break;
    default:
      return FP_KERNEL_GENERIC;
  }
#if defined(VESKA_FP_ADX)
  if (adx) kernel += 1000;  // the MULX/ADX kernel of the same prime
#else
  (void)adx;
#endif
  return kernel;
}

}  // namespace

bool FpFieldUseKernel(FpField *f, int kernel) {
  const int base = kernel % 1000;
  const Limb *known = base == FP_KERNEL_P192   ? fpm::P192::p
                      : base == FP_KERNEL_P224 ? fpm::P224::p
                      : base == FP_KERNEL_P256 ? fpm::P256::p
                      : base == FP_KERNEL_P384 ? fpm::P384::p
                                               : nullptr;
  const int limbs = base == FP_KERNEL_P192                             ? 3
                    : base == FP_KERNEL_P224 || base == FP_KERNEL_P256 ? 4
                    : base == FP_KERNEL_P384                           ? 6
                                                                       : base;
  bool fits = kernel == FP_KERNEL_GENERIC ||
              (limbs == f->n && (known == nullptr || Equal(f->p, known, f->n)));
  if (kernel >= 1000) {
#if defined(VESKA_FP_ADX)
    fits = fits && CpuFeaturesOfProcessor().adxBmi2 && (f->n != 4 || f->p[3] != ~(Limb)0);
#else
    fits = false;
#endif
  }
  if (fits) f->kernel = kernel;
  return fits;
}

int FpFieldInit(const CMPInt *p, bool portableOnly, FpField *f) {
  const int bits = CMP_BitLengthOfCMPInt(p);
  if (bits < 2 || (p->value[0] & 1) == 0) return CMP_BAD_MODULUS;
  const int n = (bits + 63) / 64;
  if (n > kFpMaxLimbs) return CMP_BAD_ARGUMENT;
  f->n = n;
  FpLimbsFromInt(p, n, f->p);
  for (int i = n; i < kFpMaxLimbs; i++) f->p[i] = f->one[i] = f->rr[i] = f->rrr[i] = 0;
  f->n0 = cmpm::NegInverse(f->p[0]);
  f->generic = cmpm::SelectKernels(n, portableOnly);
  f->kernel = portableOnly ? FP_KERNEL_GENERIC : ChooseKernel(f);
  // R mod p: 2^(64(n-1)) is below p; 64 doublings give 2^(64n). Another 64
  // give y = 2^64 R, the Montgomery form of 2^64, whose n-th power is
  // 2^(64n) R = R^2 mod p.
  Limb *x = f->one, y[kFpMaxLimbs];
  for (int i = 0; i < n; i++) x[i] = 0;
  x[n - 1] = 1;
  for (int i = 0; i < 64; i++) fpm::Add<fpm::Generic>(f, x, x, x);
  fpm::Copy<fpm::Generic>(f, y, x);
  for (int i = 0; i < 64; i++) fpm::Add<fpm::Generic>(f, y, y, y);
  fpm::Copy<fpm::Generic>(f, f->rr, y);
  for (int bit = 31 - __builtin_clz((unsigned int)n) - 1; bit >= 0; bit--) {
    FpSqr(f, f->rr, f->rr);
    if ((n >> bit) & 1) FpMul(f, f->rr, f->rr, y);
  }
  FpMul(f, f->rrr, f->rr, f->rr);
  FpInvertPrepare(f);
  return 0;
}

int FpToMont(const FpField *f, const CMPInt *x, FpLimb *r) {
  CMPInt p = {2 * f->n, 2 * f->n, nullptr};
  CMPWord pw[2 * kFpMaxLimbs];
  for (int i = 0; i < f->n; i++) {
    pw[2 * i] = (CMPWord)f->p[i];
    pw[2 * i + 1] = (CMPWord)(f->p[i] >> 32);
  }
  p.value = pw;
  p.length = cmpw::Normalised(pw, 2 * f->n);
  if (CMP_Compare(x, &p) >= 0) return CMP_NOT_BELOW_MODULUS;
  FpLimbsFromInt(x, f->n, r);
  FpMul(f, r, r, f->rr);
  return 0;
}

void FpLimbsFromInt(const CMPInt *x, int n, FpLimb *r) {
  for (int i = 0; i < n; i++) {
    Limb lo = 2 * i < x->length ? x->value[2 * i] : 0;
    Limb hi = 2 * i + 1 < x->length ? x->value[2 * i + 1] : 0;
    r[i] = lo | hi << 32;
  }
}

void FpLimbsToInt(const FpLimb *a, int n, CMPInt *x) {
  for (int i = 0; i < n; i++) {
    x->value[2 * i] = (CMPWord)a[i];
    x->value[2 * i + 1] = (CMPWord)(a[i] >> 32);
  }
  x->length = cmpw::Normalised(x->value, 2 * n);
}

int FpFromMont(const FpField *f, const FpLimb *a, CMPInt *x) {
  Limb one[kFpMaxLimbs] = {1}, v[kFpMaxLimbs];
  FpMul(f, v, a, one);
  // The CMPInt's length shows whether the top words are zero. What leaves
  // here is public (the coordinates of r's point, a public key) or the
  // caller's shared secret, which loses at most that (odds 2^-32 a word).
  VESKA_DECLASSIFY(v, sizeof v);
  int status = CMP_reallocNoCopy(2 * f->n, x);
  if (status != 0) return status;
  FpLimbsToInt(v, f->n, x);
  return 0;
}

void FpMul(const FpField *f, FpLimb *r, const FpLimb *a, const FpLimb *b) {
  fpm::WithOps(f, [&](auto o) { decltype(o)::Mul(f, r, a, b); });
}

void FpSqr(const FpField *f, FpLimb *r, const FpLimb *a) {
  fpm::WithOps(f, [&](auto o) { decltype(o)::Sqr(f, r, a); });
}

void FpAdd(const FpField *f, FpLimb *r, const FpLimb *a, const FpLimb *b) {
  fpm::WithOps(f, [&](auto o) { fpm::Add<decltype(o)>(f, r, a, b); });
}

void FpSub(const FpField *f, FpLimb *r, const FpLimb *a, const FpLimb *b) {
  fpm::WithOps(f, [&](auto o) { fpm::Sub<decltype(o)>(f, r, a, b); });
}

int FpCurveInit(const CMPInt *a, const CMPInt *p, bool portableOnly, FpCurve *c) {
  int status = FpFieldInit(p, portableOnly, &c->f);
  if (status == 0) status = FpToMont(&c->f, a, c->aM);
  if (status != 0) return status;
  const FpField *f = &c->f;
  // a = -3 exactly when a + 3 R = 0 in Montgomery form.
  Limb three[kFpMaxLimbs];
  FpAdd(f, three, f->one, f->one);
  FpAdd(f, three, three, f->one);
  FpAdd(f, three, three, c->aM);
  c->scanAvx2 = !portableOnly && CpuFeaturesOfProcessor().avx2;
  c->aShape = fpm::IsZero<fpm::Generic>(f, c->aM)   ? FP_A_ZERO
              : fpm::IsZero<fpm::Generic>(f, three) ? FP_A_MINUS_3
                                                    : FP_A_GENERAL;
  return 0;
}

}  // namespace veska
