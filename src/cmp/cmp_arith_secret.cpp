// Products and differences of secrets whose lengths are public: the words
// are worked in loops fixed by the lengths, and the result's length is found
// without a branch on them and then published.
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_words.h"
#include "support/ct.h"

namespace veska {

int PublishedLength(const CMPWord *v, int len) {
  uint32_t top = 1;
  for (int i = 0; i < len; ++i)
    top = ct::Select<uint32_t>(~ct::ZeroMask<uint32_t>(v[i]), (uint32_t)(i + 1), top);
  VESKA_DECLASSIFY(&top, sizeof top);
  return (int)top;
}

int MultiplyAddSecret(const CMPInt *a, const CMPInt *b, const CMPInt *c, CMPInt *result) {
  const int la = a->length, lb = b->length, lc = c != nullptr ? c->length : 0;
  // a b fits la + lb words (CMP_Multiply's block); a sum takes one more.
  const int len = c == nullptr ? la + lb : (la + lb > lc ? la + lb : lc) + 1;
  int status = CMP_reallocNoCopy(len, result);
  if (status != 0) return status;
  CMPWord *r = result->value;
  for (int i = 0; i < len; ++i) r[i] = 0;
  cmpw::Mul(r, a->value, la, b->value, lb);
  // a b + c < 2^(32 (len - 1)) + 2^(32 lc) <= 2^(32 len): no carry out.
  if (c != nullptr) cmpw::Add(r, r, len, c->value, lc);
  result->length = PublishedLength(r, len);
  return 0;
}

int ModSubtractSecret(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  const int len = n->length;
  if (a->length > len || b->length > len) return CMP_BAD_ARGUMENT;
  int status = CMP_reallocNoCopy(len + 1, result);
  if (status != 0) return status;
  // a - b, then n added back under the mask of the borrow: a - b + n < n.
  uint64_t borrow = 0;
  for (int i = 0; i < len; ++i) {
    const uint64_t d =
        (uint64_t)(i < a->length ? a->value[i] : 0) - (i < b->length ? b->value[i] : 0) - borrow;
    result->value[i] = (CMPWord)d;
    borrow = (d >> 32) & 1;
  }
  const CMPWord back = ct::MaskOf<CMPWord>((CMPWord)borrow);
  uint64_t carry = 0;
  for (int i = 0; i < len; ++i) {
    carry += (uint64_t)result->value[i] + (n->value[i] & back);
    result->value[i] = (CMPWord)carry;
    carry >>= 32;
  }
  result->length = PublishedLength(result->value, len);
  return 0;
}

int ModAddSecret(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  const int len = n->length;
  if (a->length > len || b->length > len) return CMP_BAD_ARGUMENT;
  int status = CMP_reallocNoCopy(len + 1, result);
  if (status != 0) return status;
  // a + b (len words and a carry), then n taken away unless that borrows
  // past the carry: a + b < 2n leaves a value below n.
  uint64_t carry = 0;
  for (int i = 0; i < len; ++i) {
    carry += (uint64_t)(i < a->length ? a->value[i] : 0) + (i < b->length ? b->value[i] : 0);
    result->value[i] = (CMPWord)carry;
    carry >>= 32;
  }
  uint64_t borrow = 0;
  for (int i = 0; i < len; ++i) {
    const uint64_t d = (uint64_t)result->value[i] - n->value[i] - borrow;
    borrow = (d >> 32) & 1;
  }
  // Subtract where the sum is not below n: a carry out, or no borrow.
  const CMPWord take = ct::MaskOf<CMPWord>((CMPWord)(carry | (borrow ^ 1)));
  borrow = 0;
  for (int i = 0; i < len; ++i) {
    const uint64_t d = (uint64_t)result->value[i] - (n->value[i] & take) - borrow;
    result->value[i] = (CMPWord)d;
    borrow = (d >> 32) & 1;
  }
  result->length = PublishedLength(result->value, len);
  return 0;
}

void CompareSecret(const CMPInt *a, const CMPInt *b, CMPWord *less, CMPWord *equal) {
  const int len = a->length > b->length ? a->length : b->length;
  uint64_t borrow = 0;
  CMPWord diff = 0;
  for (int i = 0; i < len; ++i) {
    const CMPWord x = i < a->length ? a->value[i] : 0, y = i < b->length ? b->value[i] : 0;
    borrow = ((uint64_t)x - y - borrow) >> 63;
    diff |= x ^ y;
  }
  *less = ct::MaskOf<CMPWord>((CMPWord)borrow);
  *equal = ct::ZeroMask<CMPWord>(diff);
}

void SwapIfSecret(CMPWord swap, CMPInt *a, CMPInt *b) {
  ct::SwapIf<CMPWord>(swap, a->value, b->value, (std::size_t)a->length);
}

int AddIfSecret(CMPWord add, const CMPInt *a, CMPInt *x) {
  const int len = (x->length > a->length ? x->length : a->length) + 1;
  if (x->space < len) {
    int status = CMP_realloc(len, x);
    if (status != 0) return status;
  }
  for (int i = x->length; i < len; ++i) x->value[i] = 0;
  add = ct::Barrier<CMPWord>(add);
  uint64_t carry = 0;
  for (int i = 0; i < len; ++i) {
    carry += (uint64_t)x->value[i] + ((i < a->length ? a->value[i] : 0) & add);
    x->value[i] = (CMPWord)carry;
    carry >>= 32;
  }
  x->length = PublishedLength(x->value, len);
  return 0;
}

int SubtractSecret(const CMPInt *a, const CMPInt *b, CMPInt *result) {
  const int len = a->length;
  int status = result == a ? 0 : CMP_reallocNoCopy(len, result);
  if (status != 0) return status;
  uint64_t borrow = 0;
  for (int i = 0; i < len; ++i) {
    const uint64_t d = (uint64_t)a->value[i] - (i < b->length ? b->value[i] : 0) - borrow;
    result->value[i] = (CMPWord)d;
    borrow = (d >> 32) & 1;
  }
  // Words of b above a's length borrow unless they are zero.
  CMPWord above = 0;
  for (int i = len; i < b->length; ++i) above |= b->value[i];
  borrow |= ~ct::ZeroMask<CMPWord>(above) & 1;
  // b above a is refused, which is public.
  VESKA_DECLASSIFY(&borrow, sizeof borrow);
  if (borrow != 0) return CMP_NEGATIVE;
  result->length = PublishedLength(result->value, len);
  return 0;
}

void HalveSecret(CMPInt *x) {
  for (int i = 0; i < x->length; ++i)
    x->value[i] = (x->value[i] >> 1) | (i + 1 < x->length ? x->value[i + 1] << 31 : 0);
  x->length = PublishedLength(x->value, x->length);
}

int LessOneSecret(const CMPInt *x, CMPInt *result) {
  if (x->length <= 0) return CMP_NEGATIVE;
  CMPWord odd = x->value[0] & 1;
  VESKA_DECLASSIFY(&odd, sizeof odd);
  if (odd == 0) {
    // An even x borrows through its low zeros: never a prime's case.
    CMPWord oneWord = 1;
    CMPInt one = {1, 1, &oneWord};
    return CMP_Subtract(x, &one, result);
  }
  int status = CMP_Move(x, result);
  if (status == 0) result->value[0] &= ~(CMPWord)1;  // the words above stay: so does the length
  return status;
}

}  // namespace veska
