// The integer record: life cycle, values, addition and subtraction, bits and
// big-endian octet strings.
#include "cmp/cmp.h"
#include "support/ct.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"

namespace veska {

// Keeps word counts far from overflowing the byte sizes given to T_malloc.
static const int kMaxWords = 1 << 26;

// The empty record holds no value at all, which differs from zero, stored as one word of 0. This
// must run before any other call on x, since those read space and value.
void CMP_Constructor(CMPInt *x) {
  x->space = 0;
  x->length = 0;
  x->value = nullptr;
}

// Wipes the whole allocation, not just the length in use, since words above length may hold old
// values. The reset to empty means a second call finds null and frees nothing.
void CMP_Destructor(CMPInt *x) {
  if (x->value != nullptr) VK_WipeAndFree(x->value, (unsigned int)x->space * 4u);
  CMP_Constructor(x);
}

void CMP_free(CMPInt *x) { CMP_Destructor(x); }

// Grows x to at least n words and keeps its value; it never shrinks. On failure x is wiped and
// left empty, so the old value is gone.
int CMP_realloc(int n, CMPInt *x) {
  if (x->space >= n) return 0;
  CMPWord *fresh = n <= kMaxWords ? (CMPWord *)T_malloc((unsigned int)n * 4u) : nullptr;
  if (fresh == nullptr) {
    CMP_Destructor(x);
    return CMP_MEMORY;
  }
  if (x->value != nullptr) {
    if (x->length > 0) T_memcpy(fresh, x->value, (unsigned int)x->length * 4u);
    VK_WipeAndFree(x->value, (unsigned int)x->space * 4u);
  }
  x->value = fresh;
  x->space = n;
  return 0;
}

// If x must grow, its old value is wiped before the allocation and length becomes 0. If the space
// suffices, words and length stay as they were, so the caller sets length itself.
int CMP_reallocNoCopy(int n, CMPInt *x) {
  if (x->space >= n) return 0;
  CMP_Destructor(x);
  CMPWord *fresh = n <= kMaxWords ? (CMPWord *)T_malloc((unsigned int)n * 4u) : nullptr;
  if (fresh == nullptr) return CMP_MEMORY;
  x->value = fresh;
  x->space = n;
  return 0;
}

// A failed allocation leaves destination empty. An empty source gives length 0 without allocating
// or copying.
int CMP_Move(const CMPInt *source, CMPInt *destination) {
  if (source == destination) return 0;
  int status = CMP_reallocNoCopy(source->length, destination);
  if (status != 0) return status;
  if (source->length > 0)
    T_memcpy(destination->value, source->value, (unsigned int)source->length * 4u);
  destination->length = source->length;
  return 0;
}

int CMP_CMPWordToCMPInt(CMPWord w, CMPInt *x) {
  int status = CMP_reallocNoCopy(2, x);
  if (status != 0) return status;
  x->value[0] = w;
  x->length = 1;
  return 0;
}

int CMP_PowerOfTwo(int n, CMPInt *x) {
  if (n < 0) return CMP_BAD_ARGUMENT;
  // For n = 70 this gives 3 words, with bit 70 % 32 = 6 set in word 2.
  int words = n / 32 + 1;
  int status = CMP_reallocNoCopy(words, x);
  if (status != 0) return status;
  T_memset(x->value, 0, (unsigned int)words * 4u);
  x->value[words - 1] = (CMPWord)1 << (n % 32);
  x->length = words;
  return 0;
}

// Deciding by length first needs both values normalised: a leading zero word would make a smaller
// value compare as larger.
int CMP_Compare(const CMPInt *a, const CMPInt *b) {
  if (a->length != b->length) return a->length > b->length ? 1 : -1;
  return cmpw::Compare(a->value, b->value, a->length);
}

// sum may be either addend. The addends' words are reached through their records only after any
// growth, so an addend that is also sum is read from its new buffer.
int CMP_Add(const CMPInt *a, const CMPInt *b, CMPInt *sum) {
  const CMPInt *longer = a->length >= b->length ? a : b;
  const CMPInt *shorter = a->length >= b->length ? b : a;
  int ll = longer->length, ls = shorter->length;
  if (sum->space < ll) {
    // Over an addend the old words are still needed: grow with copy.
    int status = (sum == a || sum == b) ? CMP_realloc(ll + 1, sum) : CMP_reallocNoCopy(ll + 1, sum);
    if (status != 0) return status;
  }
  CMPWord carry = cmpw::Add(sum->value, longer->value, ll, shorter->value, ls);
  sum->length = ll;
  // A carry out is at most 1: 0xffffffff + 1 leaves word 0 at 0 and appends a word of 1. If
  // growing fails here, sum is left empty.
  if (carry != 0) {
    int status = CMP_realloc(ll + 1, sum);
    if (status != 0) return status;
    sum->value[ll] = 1;
    sum->length = ll + 1;
  }
  return 0;
}

int CMP_AddCMPWord(CMPWord w, CMPInt *x) {
  // The carry runs through every word, not stopping where it dies: x may be
  // secret (a prime candidate). That the value gains a word is public.
  int len = x->length;
  uint64_t carry = w;
  for (int i = 0; i < len; ++i) {
    // The 64-bit sum cannot overflow; after the first word the carry is 0 or 1.
    carry += x->value[i];
    x->value[i] = (CMPWord)carry;
    carry >>= 32;
  }
  VESKA_DECLASSIFY(&carry, sizeof carry);
  if (carry != 0) {
    if (x->space < len + 1) {
      int status = CMP_realloc(len + 2, x);
      if (status != 0) return status;
    }
    x->value[len] = 1;
    x->length = len + 1;
  }
  return 0;
}

// A shorter a is refused before difference is touched. With equal lengths a smaller a shows only
// as the final borrow, and difference then holds the wrapped words.
int CMP_Subtract(const CMPInt *a, const CMPInt *b, CMPInt *difference) {
  if (a->length < b->length) return CMP_NEGATIVE;
  int la = a->length;
  if (difference->space < la) {
    int status =
        difference == b ? CMP_realloc(la + 1, difference) : CMP_reallocNoCopy(la + 1, difference);
    if (status != 0) return status;
  }
  CMPWord borrow = cmpw::Sub(difference->value, a->value, la, b->value, b->length);
  difference->length = cmpw::Normalised(difference->value, la);
  return borrow != 0 ? CMP_NEGATIVE : 0;
}

int CMP_SubtractCMPWord(CMPWord w, CMPInt *x) {
  if (x->value[0] >= w) {
    x->value[0] -= w;
    return 0;
  }
  x->value[0] -= w;
  int i = 1;
  for (; i < x->length; ++i) {
    // The test sees the word before the decrement: a zero word wraps to 0xffffffff and passes the
    // borrow on, a non-zero one absorbs it.
    if (x->value[i]-- != 0) break;
  }
  if (i >= x->length) return CMP_NEGATIVE;
  // One word is the most a normalised x can lose: 2^32 - 1 turns the words {0, 1} into
  // {0xffffffff, 0}, so length drops to 1.
  if (x->length > 1 && x->value[x->length - 1] == 0) x->length -= 1;
  return 0;
}

// Zero counts as one bit, so it takes one octet when written out; an empty record gives 0.
int CMP_BitLengthOfCMPInt(const CMPInt *x) {
  if (x->value == nullptr || x->length <= 0) return 0;
  // Secret values modulo q keep leading zero words; skip them.
  int length = x->length;
  while (length > 1 && x->value[length - 1] == 0) --length;
  CMPWord top = x->value[length - 1];
  int bits = top <= 1 ? 1 : cmpw::BitLength(top);
  return 32 * (length - 1) + bits;
}

// Bits outside the stored words, negative positions included, read as 0 with status 0.
int CMP_GetBit(int i, const CMPInt *x, int *bit) {
  *bit = 0;
  if (i >= 0 && i / 32 < x->length) *bit = (int)((x->value[i / 32] >> (i % 32)) & 1u);
  return 0;
}

int CMP_ClearBit(int i, CMPInt *x) {
  if (i >= 0 && i / 32 < x->length) {
    x->value[i / 32] &= ~((CMPWord)1 << (i % 32));
    // Clearing the top word's last bit leaves a leading zero word: {5, 1} without bit 32 becomes
    // {5}.
    x->length = cmpw::Normalised(x->value, x->length);
  }
  return 0;
}

int CMP_SetBit(int i, CMPInt *x) {
  if (i < 0) return CMP_BAD_ARGUMENT;
  int word = i / 32;
  if (word >= x->length) {
    if (x->space < word + 1) {
      int status = CMP_realloc(word + 2, x);
      if (status != 0) return status;
    }
    // Words above length may hold leftovers, so they are cleared before length takes them in.
    for (int k = x->length; k < x->space; ++k) x->value[k] = 0;
    x->length = word + 1;
  }
  x->value[word] |= (CMPWord)1 << (i % 32);
  return 0;
}

int CMP_OctetStringToCMPInt(const unsigned char *octets, unsigned int count, CMPInt *x) {
  if (count == 0) return CMP_EMPTY_OCTETS;
  // Checked before rounding up, so count + 3 cannot wrap.
  if (count / 4 >= (unsigned int)kMaxWords) return CMP_MEMORY;
  int words = (int)((count + 3) / 4);
  if (x->space < words) {
    int status = CMP_reallocNoCopy(words + 1, x);
    if (status != 0) return status;
  }
  // Word 0 takes the last four octets; the leading count mod 4 octets form the top word.
  for (int w = 0; w < words; ++w) {
    CMPWord v = 0;
    for (int k = 3; k >= 0; --k) {
      // With count = 5, word 1 has pos = 0 at k = 0 and negative positions for the rest, which
      // supply zeros.
      long pos = (long)count - 1 - 4L * w - k;
      v = (v << 8) | (pos >= 0 ? octets[pos] : 0u);
    }
    x->value[w] = v;
  }
  x->length = cmpw::Normalised(x->value, words);
  return 0;
}

int CMP_CMPIntToOctetString(const CMPInt *x, unsigned int maxLen, unsigned int *outLen,
                            unsigned char *out) {
  int len = x->length;
  if (len <= 0 || x->value == nullptr) return CMP_BAD_ARGUMENT;  // never given a value
  CMPWord top = x->value[len - 1];
  // Leading zero bytes of the top word, at most three, counted by masks:
  // the count is the output's length, which is public; the top word of a
  // secret is not.
  CMPWord seen = 0;
  int skip = 0;
  for (int k = 0; k < 3; ++k) {
    // Once a non-zero byte is met, seen stays all ones and skip stops growing: a top word of
    // 0x00001234 gives skip = 2.
    seen |= ~ct::ZeroMask<CMPWord>((top >> (24 - 8 * k)) & 0xffu);
    skip += (int)(~seen & 1u);
  }
  VESKA_DECLASSIFY(&skip, sizeof skip);
  const unsigned int octets = 4u * (unsigned int)len - (unsigned int)skip;
  // 0 is the one byte 0 (skip is 3); a zero top word above the first is
  // no normalised value: refused, which is public.
  if (len > 1) {
    CMPWord zero = ct::ZeroMask<CMPWord>(top);
    VESKA_DECLASSIFY(&zero, sizeof zero);
    if (zero != 0) return CMP_BAD_ARGUMENT;
  }
  if (maxLen < octets) return CMP_OUTPUT_TOO_SMALL;
  unsigned int p = 0;
  for (int k = 3 - skip; k >= 0; --k) out[p++] = (unsigned char)(top >> (8 * k));
  for (int w = len - 2; w >= 0; --w) {
    CMPWord v = x->value[w];
    out[p++] = (unsigned char)(v >> 24);
    out[p++] = (unsigned char)(v >> 16);
    out[p++] = (unsigned char)(v >> 8);
    out[p++] = (unsigned char)v;
  }
  *outLen = octets;
  return 0;
}

// Left-pads with zeros: 0x1234 in fixedLen 4 has 13 bits, needs 2 octets and becomes 00 00 12 34.
// A value needing more than fixedLen octets is refused before out is written.
int CMP_CMPIntToFixedLenOctetStr(const CMPInt *x, unsigned int fixedLen, unsigned int maxLen,
                                 unsigned int *outLen, unsigned char *out) {
  if (maxLen < fixedLen) return CMP_FIXED_LENGTH;
  unsigned int needed = ((unsigned int)CMP_BitLengthOfCMPInt(x) + 7) / 8;
  if (needed > fixedLen) return CMP_FIXED_LENGTH;
  unsigned int pad = fixedLen - needed;
  if (pad > 0) T_memset(out, 0, pad);
  unsigned int written = 0;
  int status = CMP_CMPIntToOctetString(x, maxLen - pad, &written, out + pad);
  if (status != 0) return status;
  *outLen = fixedLen;
  return 0;
}

}  // namespace veska
