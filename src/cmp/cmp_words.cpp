// Schoolbook product, dedicated squaring and long division on word arrays.
#include "cmp/cmp_words.h"

namespace veska {

namespace cmpw {

void Mul(CMPWord *r, const CMPWord *a, int la, const CMPWord *b, int lb) {
  for (int i = 0; i < lb; ++i) r[i] = 0;
  for (int i = 0; i < la; ++i) r[i + lb] = MulAdd1(r + i, b, lb, a[i]);
}

void Sqr(CMPWord *r, const CMPWord *a, int n) {
  // Cross products once, doubled, then the diagonal squares.
  for (int i = 0; i < 2 * n; ++i) r[i] = 0;
  for (int i = 0; i + 1 < n; ++i) r[i + n] = MulAdd1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  CMPWord top = 0;
  for (int i = 0; i < 2 * n; ++i) {
    CMPWord w = r[i];
    r[i] = (w << 1) | top;
    top = w >> 31;
  }
  uint64_t c = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t sq = (uint64_t)a[i] * a[i];
    c += (uint64_t)r[2 * i] + (CMPWord)sq;
    r[2 * i] = (CMPWord)c;
    c >>= 32;
    c += (uint64_t)r[2 * i + 1] + (sq >> 32);
    r[2 * i + 1] = (CMPWord)c;
    c >>= 32;
  }
}

void DivMod(const CMPWord *u, int m, const CMPWord *v, int n, CMPWord *q, CMPWord *r,
            CMPWord *work) {
  if (n == 1) {
    // Single-word divisor: one pass from the top.
    uint64_t rem = 0;
    for (int i = m - 1; i >= 0; --i) {
      uint64_t cur = (rem << 32) | u[i];
      if (q != nullptr) q[i] = (CMPWord)(cur / v[0]);
      rem = cur % v[0];
    }
    r[0] = (CMPWord)rem;
    return;
  }
  // Normalise so the divisor's top bit is set (shift s), in scratch.
  int s = __builtin_clz(v[n - 1]);
  CMPWord *un = work;          // m + 1 words
  CMPWord *vn = work + m + 1;  // n words
  for (int i = n - 1; i > 0; --i) vn[i] = s ? (v[i] << s) | (v[i - 1] >> (32 - s)) : v[i];
  vn[0] = v[0] << s;
  un[m] = s ? u[m - 1] >> (32 - s) : 0;
  for (int i = m - 1; i > 0; --i) un[i] = s ? (u[i] << s) | (u[i - 1] >> (32 - s)) : u[i];
  un[0] = u[0] << s;
  const uint64_t d1 = vn[n - 1], d0 = vn[n - 2];
  for (int j = m - n; j >= 0; --j) {
    // Estimate from the top two remainder words; at most two corrections.
    uint64_t top = ((uint64_t)un[j + n] << 32) | un[j + n - 1];
    uint64_t qhat = top / d1;
    uint64_t rhat = top % d1;
    while (qhat > 0xffffffffu || qhat * d0 > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += d1;
      if (rhat > 0xffffffffu) break;
    }
    CMPWord borrow = MulSub1(un + j, vn, n, (CMPWord)qhat);
    CMPWord t = un[j + n];
    un[j + n] = t - borrow;
    if (t < borrow) {
      // Estimate one too large: add the divisor back.
      --qhat;
      uint64_t c = 0;
      for (int i = 0; i < n; ++i) {
        c += (uint64_t)un[j + i] + vn[i];
        un[j + i] = (CMPWord)c;
        c >>= 32;
      }
      un[j + n] += (CMPWord)c;
    }
    if (q != nullptr) q[j] = (CMPWord)qhat;
  }
  for (int i = 0; i < n; ++i) r[i] = s ? (un[i] >> s) | (un[i + 1] << (32 - s)) : un[i];
}

}  // namespace cmpw

}  // namespace veska
