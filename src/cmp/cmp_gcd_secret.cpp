// The greatest common divisor of two secrets by the binary method with a
// fixed count of steps and masks in place of branches: the work is fixed by
// the lengths, and no branch or address depends on either value.
#include "cmp/cmp_limbs.h"
#include "support/ct.h"

namespace veska {

namespace {

// x = x / 2 where mask is all-ones; unchanged where it is 0.
void HalveIf(Limb mask, Limb *x, int m) {
  for (int i = 0; i < m; ++i) {
    const Limb half = (x[i] >> 1) | (i + 1 < m ? x[i + 1] << 63 : 0);
    x[i] = ct::Select<Limb>(mask, half, x[i]);
  }
}

}  // namespace

// Each step, while both values are non-zero:
//   both even: halve both and count a common factor 2;
//   one even: halve it;
//   both odd: the larger becomes (larger - smaller) / 2.
// Each of these lowers bits(a) + bits(b) by at least 1, and both non-zero
// means the sum is at least 2, so aBits + bBits - 1 steps leave one of them
// 0 and the other the odd part of the gcd; steps past that change nothing.
// The gcd is that odd part times 2^k, k < 64 m, shifted in by the bits of k
// (a shift by 2^j under the mask of bit j).
void GcdLimbsSecret(const Limb *a, int aBits, const Limb *b, int bBits, int m, Limb *g,
                    Limb *work) {
  Limb *u = work, *v = work + m, *t = work + 2 * m;
  for (int i = 0; i < m; ++i) u[i] = a[i], v[i] = b[i];
  Limb k = 0;
  for (int step = aBits + bBits - 1; step > 0; --step) {
    const Limb live = ~(ct::ZeroMaskWords(u, m) | ct::ZeroMaskWords(v, m));
    const Limb uOdd = ct::MaskOf<Limb>(u[0] & 1), vOdd = ct::MaskOf<Limb>(v[0] & 1);
    // t = |u - v|, and whether u < v.
    Limb borrow = 0;
    for (int i = 0; i < m; ++i) {
      const unsigned __int128 d = (unsigned __int128)u[i] - v[i] - borrow;
      t[i] = (Limb)d;
      borrow = (Limb)(d >> 64) & 1;
    }
    const Limb uLess = ct::MaskOf<Limb>(borrow);
    Limb carry = borrow;
    for (int i = 0; i < m; ++i) {
      const unsigned __int128 s = (unsigned __int128)(t[i] ^ uLess) + carry;
      t[i] = (Limb)s;
      carry = (Limb)(s >> 64);
    }
    const Limb bothOdd = uOdd & vOdd;
    ct::CopyIf<Limb>(live & bothOdd & ~uLess, u, t, (std::size_t)m);
    ct::CopyIf<Limb>(live & bothOdd & uLess, v, t, (std::size_t)m);
    HalveIf(live & (~uOdd | (bothOdd & ~uLess)), u, m);
    HalveIf(live & (~vOdd | (bothOdd & uLess)), v, m);
    k += live & ~uOdd & ~vOdd & 1;
  }
  for (int i = 0; i < m; ++i) g[i] = u[i] | v[i];
  for (int j = 0; ((Limb)1 << j) < (Limb)(64 * m); ++j) {
    const int words = (1 << j) / 64, bits = (1 << j) % 64;
    for (int i = m - 1; i >= 0; --i) {
      const Limb hi = i - words >= 0 ? g[i - words] : 0;
      const Limb lo = i - words - 1 >= 0 ? g[i - words - 1] : 0;
      t[i] = bits == 0 ? hi : (hi << bits) | (lo >> (64 - bits));
    }
    ct::CopyIf<Limb>(ct::MaskOf<Limb>((k >> j) & 1), g, t, (std::size_t)m);
  }
}

int GcdSecret(const CMPInt *a, const CMPInt *b, CMPInt *result) {
  const int m = LimbCount(a) > LimbCount(b) ? LimbCount(a) : LimbCount(b);
  // gcd(0, 0) is refused, so whether both are 0 is public.
  CMPWord any = 0;
  for (int i = 0; i < a->length; ++i) any |= a->value[i];
  for (int i = 0; i < b->length; ++i) any |= b->value[i];
  VESKA_DECLASSIFY(&any, sizeof any);
  if (any == 0) return CMP_GCD_OF_ZEROS;
  Limb *as, *bs, *g, *work;
  Workspace space;
  int status = space.Carve({{&as, m}, {&bs, m}, {&g, m}, {&work, 3 * m}});
  if (status != 0) return status;
  ToLimbs(a, as, m);
  ToLimbs(b, bs, m);
  GcdLimbsSecret(as, 32 * a->length, bs, 32 * b->length, m, g, work);
  status = FromLimbs(g, m, result);
  VESKA_DECLASSIFY(&result->length, sizeof result->length);  // public, as the lengths are
  return status;
}

}  // namespace veska
