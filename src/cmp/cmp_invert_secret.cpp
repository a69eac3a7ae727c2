// Inverses of secret values in constant time for any modulus. An odd
// modulus goes to the division steps directly. An even one (RSA's phi and
// p - 1) cannot, so the inverse of an odd x modulo n comes from n's inverse
// modulo x:
//   t = -n^-1 mod x,  y = (1 + n t) / x.
// x divides 1 + n t exactly, x y = 1 + n t = 1 (mod n), and t < x gives
// y < n: y is the one inverse in [0, n), the value any other method gives.
// The reductions, the product and the exact division run loops fixed by the
// limb counts, with masks in place of branches; what may leak is stated at
// each routine.
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_words.h"
#include "support/ct.h"

namespace veska {

namespace {

// Bits of x: its bit length is public.
int PublicBits(const CMPInt *x) { return PublishedBitLength(x); }

// y = x^-1 mod n for odd x (any size) and n above 1, by the identity at the
// top of the file. 0, CMP_NO_INVERSE or CMP_MEMORY. Leaks the lengths of x
// and n and whether the inverse exists.
int InvertOfOdd(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  const int xl = LimbCount(x), nl = LimbCount(n);
  // n is taken at its word count: a modulus kept at a fixed length (a
  // secret lambda) shows nothing of its top words.
  const int xBits = PublicBits(x), nBits = 32 * n->length;
  DivstepModulus c;
  Limb *xs, *ns, *r, *inv, *work, *big, *y;
  Workspace space;
  // The division steps need the modulus's top limb non-zero: x is
  // normalised, so its limbs are as many as its bits call for.
  const int xm = (xBits + 63) / 64;
  c.s62 = xBits / 62 + 2;  // an upper bound until the modulus is known
  int status = space.Carve({{&xs, xl},
                            {&ns, nl},
                            {&r, xl + 1},
                            {&inv, xl},
                            {&work, DivstepWork(c.s62)},
                            {&big, nl + xl + 1},
                            {&y, nl}});
  if (status != 0) return status;
  ToLimbs(x, xs, xl);
  ToLimbs(n, ns, nl);
  DivstepPrepareBits(xs, xm, xBits, &c);
  // t = -(n mod x)^-1 mod x: the inverse, then x less it, less x once more
  // when that is x itself (x = 1 has t = 0).
  DivideBitsSecret(ns, nBits, xs, xm, nullptr, r);
  Limb invertible = DivstepInvert(&c, xs, r, inv, (std::int64_t *)work);
  VESKA_DECLASSIFY(&invertible, sizeof invertible);
  if (invertible == 0) return CMP_NO_INVERSE;
  Limb *t = r;
  Limb borrow = 0;
  for (int i = 0; i < xm; ++i) {
    const unsigned __int128 d = (unsigned __int128)xs[i] - inv[i] - borrow;
    t[i] = (Limb)d;
    borrow = (Limb)(d >> 64) & 1;
  }
  Limb diff = 0;
  for (int i = 0; i < xm; ++i) diff |= t[i] ^ xs[i];
  const Limb isX = ct::ZeroMask<Limb>(diff);
  for (int i = 0; i < xm; ++i) t[i] &= ~isX;
  // big = 1 + n t, nl + xm limbs.
  for (int i = 0; i < nl + xl + 1; ++i) big[i] = 0;
  big[0] = 1;
  for (int j = 0; j < xm; ++j) {
    Limb carry = 0;
    for (int i = 0; i < nl; ++i) {
      const unsigned __int128 s = (unsigned __int128)ns[i] * t[j] + big[i + j] + carry;
      big[i + j] = (Limb)s;
      carry = (Limb)(s >> 64);
    }
    for (int i = nl + j; i < nl + xl + 1; ++i) {
      const unsigned __int128 s = (unsigned __int128)big[i] + carry;
      big[i] = (Limb)s;
      carry = (Limb)(s >> 64);
    }
  }
  // y = big / x, exact: each quotient limb clears the lowest limb left
  // (x odd, so x[0] has an inverse modulo 2^64), and y < n fits nl limbs.
  Limb x0inv = xs[0];
  for (int i = 0; i < 5; ++i) x0inv *= 2 - xs[0] * x0inv;
  const int bl = nl + xl + 1;
  for (int i = 0; i < nl; ++i) {
    const Limb q = big[i] * x0inv;
    y[i] = q;
    Limb carry = 0;  // the high part of q x, then the borrow
    borrow = 0;
    for (int k = 0; k < xm; ++k) {
      const unsigned __int128 p = (unsigned __int128)q * xs[k] + carry;
      carry = (Limb)(p >> 64);
      const unsigned __int128 d = (unsigned __int128)big[i + k] - (Limb)p - borrow;
      big[i + k] = (Limb)d;
      borrow = (Limb)(d >> 64) & 1;
    }
    for (int k = i + xm; k < bl; ++k) {
      const unsigned __int128 d = (unsigned __int128)big[k] - carry - borrow;
      big[k] = (Limb)d;
      borrow = (Limb)(d >> 64) & 1;
      carry = 0;
    }
  }
  return FromLimbs(y, nl, result);
}

// Whether x < n, worked out without a branch on their words and then made
// public: it is a precondition every caller may state.
bool PublishedBelow(const CMPInt *x, const CMPInt *n) {
  const int len = x->length > n->length ? x->length : n->length;
  CMPWord borrow = 0;
  for (int i = 0; i < len; ++i) {
    const uint64_t d =
        (uint64_t)(i < x->length ? x->value[i] : 0) - (i < n->length ? n->value[i] : 0) - borrow;
    borrow = (CMPWord)(d >> 63);
  }
  VESKA_DECLASSIFY(&borrow, sizeof borrow);
  return borrow != 0;
}

// The low bit of x, made public: the parities of the values decide which
// method applies (and an even pair has no inverse, which the caller learns).
Limb PublishedLowBit(const CMPInt *x) {
  Limb bit = x->value[0] & 1;
  VESKA_DECLASSIFY(&bit, sizeof bit);
  return bit;
}

// x^-1 mod n for x below n, n not zero.
int InvertBelow(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  const Limb nOdd = PublishedLowBit(n);
  if (nOdd != 0 && !cmpw::IsOne(n)) return InvertOddSecret(x, n, result);
  // n = 1: only x = 0 is below it, and the Euclidean method says what it
  // always has.
  if (nOdd != 0) return CMP_ModInvert(x, n, result);
  if (PublishedLowBit(x) == 0) return CMP_NO_INVERSE;  // 2 divides both
  return InvertOfOdd(x, n, result);
}

// The inverse of x mod n for the moduli 0 and 1, as the division and the
// Euclidean method answer them (both public and of no use).
int InvertReducedDegenerate(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  CMPInt reduced;
  CMP_Constructor(&reduced);
  int status = CMP_ModularReduce(x, n, &reduced);
  if (status == 0) status = CMP_ModInvert(&reduced, n, result);
  CMP_Destructor(&reduced);
  return status;
}

}  // namespace

int ModInvertSecret(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  if (cmpw::IsZero(n)) return CMP_BAD_MODULUS;
  if (!PublishedBelow(x, n)) return CMP_NOT_BELOW_MODULUS;
  return InvertBelow(x, n, result);
}

int ModInvertReducedSecret(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  if (cmpw::IsZero(n) || cmpw::IsOne(n)) return InvertReducedDegenerate(x, n, result);
  if (PublishedBelow(x, n)) return InvertBelow(x, n, result);
  if (PublishedLowBit(n) == 0) {
    // An odd x needs no reduction; x mod n keeps an even x's parity.
    if (PublishedLowBit(x) == 0) return CMP_NO_INVERSE;
    return InvertOfOdd(x, n, result);
  }
  // x mod n, kept at n's word count so that its length tells nothing.
  const int xl = LimbCount(x), nl = LimbCount(n);
  Limb *xs, *ns, *r;
  Workspace space;
  int status = space.Carve({{&xs, xl}, {&ns, nl}, {&r, nl + 1}});
  if (status != 0) return status;
  ToLimbs(x, xs, xl);
  ToLimbs(n, ns, nl);
  DivideBitsSecret(xs, PublicBits(x), ns, nl, nullptr, r);
  CMPInt reduced;
  CMP_Constructor(&reduced);
  status = FromLimbs(r, nl, &reduced);
  if (status == 0) {
    reduced.length = n->length;
    status = InvertOddSecret(&reduced, n, result);
  }
  CMP_Destructor(&reduced);
  return status;
}

int GeneralizedModInvertSecret(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  if (!PublishedBelow(x, n) && !PublishedBelow(n, x)) return CMP_NOT_BELOW_MODULUS;
  return ModInvertReducedSecret(x, n, result);
}

}  // namespace veska
