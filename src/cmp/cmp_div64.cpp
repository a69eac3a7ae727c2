// Long division on 64-bit limbs (Knuth's algorithm D) and the move from
// limbs back into an integer.
#include "cmp/cmp_limbs.h"

#include "support/ct.h"
#include "support/memory.h"

namespace veska {

namespace {

typedef unsigned __int128 Wide;

// (hi:lo) / d for hi < d: the quotient fits a limb.
inline Limb Div2by1(Limb hi, Limb lo, Limb d, Limb *rem) {
#if defined(__x86_64__) && defined(__GNUC__)
  Limb q, r;
  __asm__("divq %[d]" : "=a"(q), "=d"(r) : [d] "rm"(d), "a"(lo), "d"(hi) : "cc");
  *rem = r;
  return q;
#else
  Wide x = ((Wide)hi << 64) | lo;
  *rem = (Limb)(x % d);
  return (Limb)(x / d);
#endif
}

}  // namespace

int FromLimbs(const Limb *v, int m, CMPInt *x) {
  int status = CMP_reallocNoCopy(2 * m + 1, x);
  if (status != 0) return status;
  x->value[0] = 0;
  // The length without a branch on the words: exponentiation results pass
  // through here.
  uint32_t len = 1;
  for (int i = 0; i < 2 * m; ++i) {
    CMPWord w = (CMPWord)(v[i / 2] >> (32 * (i % 2)));
    x->value[i] = w;
    len = ct::Select<uint32_t>(~ct::ZeroMask<uint32_t>(w), (uint32_t)(i + 1), len);
  }
  x->length = (int32_t)len;
  return 0;
}

int ModMultiplyLimbs(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  const int la = LimbCount(a), lb = LimbCount(b), ln = LimbCount(n), lp = la + lb;
  // Product, remainder, divisor, division scratch (which first holds the
  // factors).
  const int limbs = lp + ln + ln + (lp + ln + 1);
  const unsigned int bytes = (unsigned int)limbs * (unsigned int)sizeof(Limb);
  Limb *block = (Limb *)T_malloc(bytes);
  if (block == nullptr) return CMP_MEMORY;
  Limb *p = block, *r = p + lp, *nl = r + ln, *work = nl + ln;
  for (int i = 0; i < limbs; ++i) block[i] = 0;
  Limb *al = work, *bl = work + la;  // the factors, before the scratch is needed
  ToLimbs(a, al, la);
  ToLimbs(b, bl, lb);
  for (int i = 0; i < la; ++i) {
    Limb carry = 0;
    for (int j = 0; j < lb; ++j) {
      Wide x = (Wide)al[i] * bl[j] + p[i + j] + carry;  // below 2^128
      p[i + j] = (Limb)x;
      carry = (Limb)(x >> 64);
    }
    p[i + lb] = carry;
  }
  int status;
  if (lp < ln) {
    status = FromLimbs(p, lp, result);  // below 2^(64 (ln - 1)) <= n
  } else {
    ToLimbs(n, nl, ln);
    DivModLimbs(p, lp, nl, ln, nullptr, r, work);
    status = FromLimbs(r, ln, result);
  }
  VK_WipeAndFree(block, bytes);
  return status;
}

int ModMultiplyBlocks(int aLimbs, int bLimbs, const Limb *v, int m, CMPInt *result) {
  // ModMultiplyLimbs's block, with n of m limbs.
  const int lp = aLimbs + bLimbs;
  const unsigned int bytes = (unsigned int)(lp + m + m + (lp + m + 1)) * (unsigned int)sizeof(Limb);
  void *block = T_malloc(bytes);
  if (block == nullptr) return CMP_MEMORY;
  // A product shorter than n is written on its own limbs, as there.
  const int status = FromLimbs(v, lp < m ? lp : m, result);
  VK_WipeAndFree(block, bytes);
  return status;
}

void DivModLimbs(const Limb *u, int ul, const Limb *v, int vl, Limb *q, Limb *r, Limb *work) {
  if (vl == 1) {
    Limb rem = 0;
    for (int i = ul - 1; i >= 0; --i) {
      Limb qi = Div2by1(rem, u[i], v[0], &rem);
      if (q != nullptr) q[i] = qi;
    }
    r[0] = rem;
    return;
  }
  // Normalise so the divisor's top bit is set.
  const int s = __builtin_clzll(v[vl - 1]);
  Limb *un = work;           // ul + 1 limbs
  Limb *vn = work + ul + 1;  // vl limbs
  for (int i = vl - 1; i > 0; --i) vn[i] = s ? (v[i] << s) | (v[i - 1] >> (64 - s)) : v[i];
  vn[0] = v[0] << s;
  un[ul] = s ? u[ul - 1] >> (64 - s) : 0;
  for (int i = ul - 1; i > 0; --i) un[i] = s ? (u[i] << s) | (u[i - 1] >> (64 - s)) : u[i];
  un[0] = u[0] << s;
  const Limb d1 = vn[vl - 1], d0 = vn[vl - 2];
  for (int j = ul - vl; j >= 0; --j) {
    // Estimate from the top two limbs (the top never exceeds d1); at most two
    // corrections bring it to the true digit or one above.
    const Limb hi = un[j + vl], lo = un[j + vl - 1];
    Limb qhat, rhat;
    bool rhatBig;
    if (hi >= d1) {
      qhat = ~(Limb)0;  // (d1 B + lo) - (B - 1) d1 = lo + d1
      Wide t = (Wide)lo + d1;
      rhat = (Limb)t;
      rhatBig = (t >> 64) != 0;
    } else {
      qhat = Div2by1(hi, lo, d1, &rhat);
      rhatBig = false;
    }
    while (!rhatBig && (Wide)qhat * d0 > (((Wide)rhat << 64) | un[j + vl - 2])) {
      --qhat;
      Wide t = (Wide)rhat + d1;
      rhat = (Limb)t;
      rhatBig = (t >> 64) != 0;
    }
    // un[j..j+vl] -= qhat * vn.
    Limb carry = 0, borrow = 0;
    for (int i = 0; i < vl; ++i) {
      Wide p = (Wide)qhat * vn[i] + carry;  // below 2^128 - 2^64 + 2^64
      carry = (Limb)(p >> 64);
      Wide d = (Wide)un[i + j] - (Limb)p - borrow;
      un[i + j] = (Limb)d;
      borrow = (Limb)(d >> 64) & 1;
    }
    Wide d = (Wide)un[j + vl] - carry - borrow;
    un[j + vl] = (Limb)d;
    if ((Limb)(d >> 64) & 1) {
      // One too large: add the divisor back (the carry out cancels the borrow).
      --qhat;
      Limb c = 0;
      for (int i = 0; i < vl; ++i) {
        Wide t = (Wide)un[i + j] + vn[i] + c;
        un[i + j] = (Limb)t;
        c = (Limb)(t >> 64);
      }
      un[j + vl] += c;
    }
    if (q != nullptr) q[j] = qhat;
  }
  for (int i = 0; i < vl; ++i) r[i] = s ? (un[i] >> s) | (un[i + 1] << (64 - s)) : un[i];
}

}  // namespace veska
