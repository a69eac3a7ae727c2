// Division of a secret by a secret: one bit of the dividend at a time,
// shift and subtract under a mask, so the work is fixed by the lengths and
// no branch or address depends on either value.
#include "cmp/cmp_limbs.h"
#include "support/ct.h"

namespace veska {

// Each step keeps r < d: before it 2 r + bit < 2 d, which fits m + 1 limbs,
// and one subtraction brings it back below d. The subtraction is tried in
// full for its borrow, then made again with d masked by "no borrow", which
// is also the quotient's bit.
void DivideBitsSecret(const Limb *x, int xBits, const Limb *d, int m, Limb *q, Limb *r) {
  for (int i = 0; i <= m; ++i) r[i] = 0;
  if (q != nullptr)
    for (int i = 0; i < (xBits + 63) / 64; ++i) q[i] = 0;
  for (int b = xBits - 1; b >= 0; --b) {
    Limb in = (x[b / 64] >> (b % 64)) & 1;
    for (int i = 0; i <= m; ++i) {
      const Limb out = r[i] >> 63;
      r[i] = (r[i] << 1) | in;
      in = out;
    }
    Limb borrow = 0;
    for (int i = 0; i <= m; ++i) {
      const unsigned __int128 t = (unsigned __int128)r[i] - (i < m ? d[i] : 0) - borrow;
      borrow = (Limb)(t >> 64) & 1;
    }
    const Limb keep = ct::MaskOf<Limb>(borrow ^ 1);
    borrow = 0;
    for (int i = 0; i <= m; ++i) {
      const unsigned __int128 t = (unsigned __int128)r[i] - ((i < m ? d[i] : 0) & keep) - borrow;
      r[i] = (Limb)t;
      borrow = (Limb)(t >> 64) & 1;
    }
    if (q != nullptr) q[b / 64] |= (keep & 1) << (b % 64);
  }
}

int DivideSecret(const CMPInt *x, const CMPInt *d, CMPInt *quotient, CMPInt *remainder) {
  const int xl = LimbCount(x), m = LimbCount(d);
  // Whether d is 0 is public: no caller divides by a value that may be.
  CMPWord any = 0;
  for (int i = 0; i < d->length; ++i) any |= d->value[i];
  VESKA_DECLASSIFY(&any, sizeof any);
  if (any == 0) return CMP_DIVIDE_BY_ZERO;
  Limb *xs, *ds, *q, *r;
  Workspace space;
  int status = space.Carve({{&xs, xl}, {&ds, m}, {&q, xl}, {&r, m + 1}});
  if (status != 0) return status;
  ToLimbs(x, xs, xl);
  ToLimbs(d, ds, m);
  DivideBitsSecret(xs, 32 * x->length, ds, m, quotient != nullptr ? q : nullptr, r);
  // The results' lengths are public.
  if (quotient != nullptr) {
    if ((status = FromLimbs(q, xl, quotient)) != 0) return status;
    VESKA_DECLASSIFY(&quotient->length, sizeof quotient->length);
  }
  if (remainder != nullptr) {
    if ((status = FromLimbs(r, m, remainder)) != 0) return status;
    VESKA_DECLASSIFY(&remainder->length, sizeof remainder->length);
  }
  return 0;
}

}  // namespace veska
