// Montgomery constants of a modulus kept with a key, and the product
// modulo n that uses them.
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont64.h"
#include "support/memory.h"

namespace veska {

void MontRR(const Limb *v, int vl, Limb *rr, Limb *work) {
  Limb *u = work;  // 2^(128 vl): 2 vl + 1 limbs
  for (int i = 0; i < 2 * vl; ++i) u[i] = 0;
  u[2 * vl] = 1;
  DivModLimbs(u, 2 * vl + 1, v, vl, nullptr, rr, work + 2 * vl + 1);
}

void MontModulusSet(MontModulus *known, const CMPInt *n) {
  known->m = 0;
  const int m = LimbCount(n);
  if (m < 1 || m > MontModulus::kMaxLimbs || n->value[n->length - 1] == 0 || CMP_IsCMPEven(n))
    return;
  if (n->length == 1 && n->value[0] == 1) return;
  Limb work[5 * MontModulus::kMaxLimbs + 3];
  ToLimbs(n, known->n, m);
  MontRR(known->n, m, known->rr, work);
  VK_Wipe(work, sizeof work);
  known->n0 = cmpm::NegInverse(known->n[0]);
  known->m = m;
}

void MontModulusWipe(MontModulus *known) { VK_Wipe(known, sizeof *known); }

int MontModMultiply(const MontModulus *known, const CMPInt *a, const CMPInt *b, CMPInt *result) {
  const int m = known->m;
  if (LimbCount(a) > m || LimbCount(b) > m) return CMP_BAD_ARGUMENT;
  Limb al[MontModulus::kMaxLimbs], bl[MontModulus::kMaxLimbs];
  Limb scratch[2 * MontModulus::kMaxLimbs + 2];
  ToLimbs(a, al, m);
  ToLimbs(b, bl, m);
  const cmpm::Kernels kern = cmpm::SelectKernels(m);
  // a b < R n, so the first product, a b / R mod n, is below n; the product
  // by R^2 takes out the 1 / R.
  kern.mul(al, al, bl, known->n, known->n0, m, scratch);
  kern.mul(al, al, known->rr, known->n, known->n0, m, scratch);
  const int status = FromLimbs(al, m, result);
  VK_Wipe(al, sizeof al);
  VK_Wipe(bl, sizeof bl);
  VK_Wipe(scratch, sizeof scratch);
  return status;
}

void MontModulusReduce(const MontModulus *known, const CMPInt *x, Limb *out) {
  const int m = known->m, lx = LimbCount(x);
  if (lx < m) {
    ToLimbs(x, out, m);
    return;
  }
  Limb u[2 * MontModulus::kMaxLimbs], work[3 * MontModulus::kMaxLimbs + 1];
  ToLimbs(x, u, lx);
  DivModLimbs(u, lx, known->n, m, nullptr, out, work);
  VK_Wipe(u, sizeof u);
  VK_Wipe(work, sizeof work);
}

void MontPowPublic(const MontModulus *known, const Limb *x, const CMPInt *e, Limb *out) {
  const int m = known->m;
  const cmpm::Kernels kern = cmpm::SelectKernels(m);
  Limb base[MontModulus::kMaxLimbs], acc[MontModulus::kMaxLimbs];
  Limb scratch[2 * MontModulus::kMaxLimbs + 2];
  kern.mul(base, x, known->rr, known->n, known->n0, m, scratch);  // x R
  for (int i = 0; i < m; ++i) acc[i] = base[i];
  const int bits = CMP_BitLengthOfCMPInt(e);
  for (int bit = bits - 2; bit >= 1; --bit) {
    kern.sqr(acc, acc, known->n, known->n0, m, scratch);
    if ((e->value[bit / 32] >> (bit % 32)) & 1u)
      kern.mul(acc, acc, base, known->n, known->n0, m, scratch);
  }
  if (bits >= 2) kern.sqr(acc, acc, known->n, known->n0, m, scratch);
  // Out of Montgomery form with the last product: by x itself (not x R) for
  // an odd e, else by 1.
  for (int i = 0; i < m; ++i) base[i] = 0;
  base[0] = 1;
  const Limb *last = bits >= 2 && (e->value[0] & 1u) ? x : base;
  kern.mul(out, acc, last, known->n, known->n0, m, scratch);
  VK_Wipe(acc, sizeof acc);
  VK_Wipe(scratch, sizeof scratch);
}

}  // namespace veska
