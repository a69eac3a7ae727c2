// Inverse modulo an odd integer by the binary GCD on 64-bit limbs, 31
// steps at a time (Pornin's optimised binary GCD): the steps run on 64-bit
// approximations of the two values (their low 31 bits and top 33 bits),
// collecting a matrix of factors that is then applied to the full values
// and to the two coefficients at once. The result is unique, so it is the
// one the Euclidean method gives.
#include "cmp/cmp_limbs.h"

#include "support/memory.h"

namespace veska {

namespace {

typedef __int128 SWide;

// Bits in x[0..len).
int BitLength(const Limb *x, int len) {
  for (int i = len - 1; i >= 0; --i)
    if (x[i] != 0) return 64 * i + 64 - __builtin_clzll(x[i]);
  return 0;
}

bool IsZeroLimbs(const Limb *x, int len) {
  for (int i = 0; i < len; ++i)
    if (x[i] != 0) return false;
  return true;
}

// 64 bits of x from bit pos up (bits beyond len limbs are 0).
Limb BitsAt(const Limb *x, int len, int pos) {
  int i = pos / 64, s = pos % 64;
  Limb lo = i < len ? x[i] : 0;
  Limb hi = i + 1 < len ? x[i + 1] : 0;
  return s == 0 ? lo : (lo >> s) | (hi << (64 - s));
}

// r[0..len] = x f + y g in two's complement (len + 1 limbs); x, y are
// non-negative len-limb values, |f|, |g| <= 2^31.
void Combine(const Limb *x, const Limb *y, int64_t f, int64_t g, Limb *r, int len) {
  SWide carry = 0;
  for (int i = 0; i < len; ++i) {
    SWide acc = (SWide)x[i] * f + (SWide)y[i] * g + carry;  // |acc| < 2^97
    r[i] = (Limb)acc;
    carry = acc >> 64;
  }
  r[len] = (Limb)carry;
}

// r[0..len] >>= 31, arithmetically.
void ShiftRight31(Limb *r, int len) {
  for (int i = 0; i < len; ++i) r[i] = (r[i] >> 31) | (r[i + 1] << 33);
  r[len] = (Limb)((int64_t)r[len] >> 31);
}

bool Negative(const Limb *r, int len) { return (r[len] >> 63) != 0; }

void Negate(Limb *r, int count) {
  Limb carry = 1;
  for (int i = 0; i < count; ++i) {
    Limb v = ~r[i] + carry;
    carry = carry & (v == 0 ? 1 : 0);
    r[i] = v;
  }
}

// r[0..count) += x[0..xlen) (x zero above), modulo 2^(64 count).
void AddInto(Limb *r, int count, const Limb *x, int xlen) {
  Limb carry = 0;
  for (int i = 0; i < count; ++i) {
    unsigned __int128 s = (unsigned __int128)r[i] + (i < xlen ? x[i] : 0) + carry;
    r[i] = (Limb)s;
    carry = (Limb)(s >> 64);
  }
}

void SubtractFrom(Limb *r, int count, const Limb *x, int xlen) {
  Limb borrow = 0;
  for (int i = 0; i < count; ++i) {
    unsigned __int128 d = (unsigned __int128)r[i] - (i < xlen ? x[i] : 0) - borrow;
    r[i] = (Limb)d;
    borrow = (Limb)(d >> 64) & 1;
  }
}

// r (count limbs, non-negative) >= x (xlen limbs, xlen <= count)?
bool NotBelow(const Limb *r, int count, const Limb *x, int xlen) {
  for (int i = count - 1; i >= 0; --i) {
    Limb xi = i < xlen ? x[i] : 0;
    if (r[i] != xi) return r[i] > xi;
  }
  return true;
}

// c = (u f + v g) / 2^31 mod n into [0, n): t holds len + 1 limbs of work.
void CombineMod(const Limb *u, const Limb *v, int64_t f, int64_t g, const Limb *n, Limb nInv,
                Limb *c, Limb *t, int len) {
  Combine(u, v, f, g, t, len);
  // Add k n with k = -t n^-1 mod 2^31: the low 31 bits clear, and the shift
  // divides exactly. |t| < 2^32 n, so the quotient lies in (-2n, 3n).
  Limb k = (t[0] * nInv) & 0x7fffffffu;
  Limb carry = 0;
  for (int i = 0; i < len; ++i) {
    unsigned __int128 s = (unsigned __int128)k * n[i] + t[i] + carry;
    t[i] = (Limb)s;
    carry = (Limb)(s >> 64);
  }
  t[len] += carry;
  ShiftRight31(t, len);
  for (int i = 0; i < 3 && Negative(t, len); ++i) AddInto(t, len + 1, n, len);
  for (int i = 0; i < 3 && NotBelow(t, len + 1, n, len); ++i) SubtractFrom(t, len + 1, n, len);
  for (int i = 0; i < len; ++i) c[i] = t[i];
}

}  // namespace

// x^-1 mod n for odd n above 1 and x below n: 0, CMP_NO_INVERSE, CMP_MEMORY,
// or -1 when the loop ran past its bound (never for valid input; the caller
// then takes the Euclidean method).
int InvertOdd(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  // One limb above the modulus so the combinations never overflow.
  const int len = LimbCount(n) + 1;
  const unsigned int bytes = (unsigned int)(7 * len + 2) * (unsigned int)sizeof(Limb);
  Limb *block = (Limb *)T_malloc(bytes);
  if (block == nullptr) return CMP_MEMORY;
  T_memset(block, 0, bytes);
  Limb *a = block, *b = a + len, *u = b + len, *v = u + len, *nl = v + len, *ta = nl + len,
       *tb = ta + len + 1;  // ta, tb: len + 1 limbs each
  ToLimbs(x, a, len);
  ToLimbs(n, b, len);
  ToLimbs(n, nl, len);
  u[0] = 1;
  Limb nInv = nl[0];  // -n^-1 mod 2^64 by Newton's iteration
  for (int i = 0; i < 5; ++i) nInv *= 2 - nl[0] * nInv;
  nInv = (Limb)0 - nInv;

  // a = u x and b = v x (mod n) throughout; a reaches 0 and b the GCD. Each
  // pass removes at least 31 bits from the pair, so 2 bits(n) / 31 + 2
  // passes are enough.
  const int bound = 2 * 64 * len / 31 + 4;
  int status = -1;
  for (int pass = 0; pass < bound; ++pass) {
    if (IsZeroLimbs(a, len)) {
      status = b[0] == 1 && IsZeroLimbs(b + 1, len - 1) ? 0 : CMP_NO_INVERSE;
      break;
    }
    int bits = BitLength(a, len), bBits = BitLength(b, len);
    if (bBits > bits) bits = bBits;
    if (bits < 64) bits = 64;
    const Limb mask31 = 0x7fffffffu;
    Limb ah = (a[0] & mask31) | (BitsAt(a, len, bits - 33) << 31);
    Limb bh = (b[0] & mask31) | (BitsAt(b, len, bits - 33) << 31);
    int64_t f0 = 1, g0 = 0, f1 = 0, g1 = 1;
    for (int i = 0; i < 31; ++i) {
      if (ah & 1) {
        if (ah < bh) {
          Limb tmp = ah;
          ah = bh;
          bh = tmp;
          int64_t t0 = f0, t1 = g0;
          f0 = f1, g0 = g1, f1 = t0, g1 = t1;
        }
        ah = (ah - bh) >> 1;
        f0 -= f1;
        g0 -= g1;
      } else {
        ah >>= 1;
      }
      f1 *= 2;
      g1 *= 2;
    }
    Combine(a, b, f0, g0, ta, len);
    Combine(a, b, f1, g1, tb, len);
    ShiftRight31(ta, len);
    ShiftRight31(tb, len);
    if (Negative(ta, len)) {
      Negate(ta, len + 1);
      f0 = -f0, g0 = -g0;
    }
    if (Negative(tb, len)) {
      Negate(tb, len + 1);
      f1 = -f1, g1 = -g1;
    }
    if (ta[len] != 0 || tb[len] != 0) break;  // out of range: give up
    for (int i = 0; i < len; ++i) a[i] = ta[i], b[i] = tb[i];
    // The new u and v from the old pair (ta as scratch for v's).
    CombineMod(u, v, f0, g0, nl, nInv, ta, tb, len);
    CombineMod(u, v, f1, g1, nl, nInv, v, tb, len);
    for (int i = 0; i < len; ++i) u[i] = ta[i];
  }
  if (status == 0) status = FromLimbs(v, len, result);
  VK_WipeAndFree(block, bytes);
  return status;
}

}  // namespace veska
