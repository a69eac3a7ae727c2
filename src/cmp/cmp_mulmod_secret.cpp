// a b mod n for secret factors, on the Montgomery kernels: fixed limb
// counts, so no branch or memory address depends on the values.
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont64.h"
#include "support/memory.h"

namespace veska {

int ModMultiplySecret(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  if (n->length <= 0 || n->value[n->length - 1] == 0 || CMP_IsCMPEven(n)) return CMP_BAD_MODULUS;
  const int m = LimbCount(n);
  if (LimbCount(a) > m || LimbCount(b) > m) return CMP_BAD_ARGUMENT;
  // n, a, b, R^2 mod n, a product, kernel scratch (2m + 2), division
  // scratch (5m + 3).
  const int limbs = 5 * m + (2 * m + 2) + (5 * m + 3);
  const unsigned int bytes = (unsigned int)limbs * (unsigned int)sizeof(Limb);
  Limb *block = (Limb *)T_malloc(bytes);
  if (block == nullptr) return CMP_MEMORY;
  Limb *nl = block, *al = nl + m, *bl = al + m, *rr = bl + m, *t = rr + m, *scratch = t + m,
       *div = scratch + (2 * m + 2);
  ToLimbs(n, nl, m);
  ToLimbs(a, al, m);
  ToLimbs(b, bl, m);
  MontRR(nl, m, rr, div);
  const Limb n0 = cmpm::NegInverse(nl[0]);
  const cmpm::Kernels kern = cmpm::SelectKernels(m);
  // a b < R n, so one product leaves a b / R mod n below n; the product by
  // R^2 then takes out the 1 / R.
  kern.mul(t, al, bl, nl, n0, m, scratch);
  kern.mul(t, t, rr, nl, n0, m, scratch);
  int status = CMP_reallocNoCopy(2 * m + 1, result);
  if (status == 0) {
    for (int i = 0; i < n->length; ++i) result->value[i] = (CMPWord)(t[i / 2] >> (32 * (i % 2)));
    result->length = n->length;
  }
  VK_WipeAndFree(block, bytes);
  return status;
}

}  // namespace veska
