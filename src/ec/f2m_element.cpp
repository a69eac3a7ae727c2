// Binary-field elements: storage, copy, comparison, shifts and octet strings.
#include "support/ct.h"
#include "support/memory.h"
#include "ec/f2m.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Stores a field element as an array of little-endian 32-bit words sized by its degree m, and does
// the arithmetic that needs no modulus. An element has to be constructed before it is designated,
// because designation first releases whatever the element holds. Degree 163, for example, takes 6
// words, with 3 bits used in the last. The predicates and the comparison answer 0 for yes, like
// the success status of the other routines.
unsigned int Words(int m) { return m <= 0 ? 0 : ((unsigned int)m + 31) / 32; }

}  // namespace

F2M *F2M_Constructor(F2M *e) {
  e->m = 0;
  e->words = nullptr;
  return e;
}

F2M *F2M_Destructor(F2M *e) {
  // The wipe length comes from m, so m must still be the degree the words were allocated for.
  if (e->words != nullptr) VK_WipeAndFree(e->words, 4 * Words(e->m));
  return F2M_Constructor(e);
}

int F2M_Designate(int m, F2M *e) {
  // Bounded so that the byte count 4W fits the T_ routines' 32-bit sizes.
  if (m <= 0 || m > (1 << 24)) return F2M_ERR_UNSUPPORTED;
  F2M_Destructor(e);  // a designated element is released, not leaked
  unsigned int n = Words(m);
  e->words = (std::uint32_t *)T_malloc(4 * n);
  if (e->words == nullptr) {
    e->m = 0;
    return F2M_ERR_MEMORY;
  }
  e->m = m;
  // Only the top word is cleared; the lower words stay indeterminate until a caller fills them.
  e->words[n - 1] = 0;
  return 0;
}

int F2M_Move(const F2M *source, F2M *destination) {
  if (source->m != destination->m) return F2M_ERR_DEGREE;
  if (source != destination) T_memcpy(destination->words, source->words, 4 * Words(source->m));
  return 0;
}

int F2M_Add(const F2M *a, const F2M *b, F2M *r) {
  // The word count comes from a alone, so b and r need at least as many words; r may be a or b.
  for (unsigned int i = 0, n = Words(a->m); i < n; i++) r->words[i] = a->words[i] ^ b->words[i];
  return 0;
}

int F2M_Compare(const F2M *a, const F2M *b) {
  unsigned int n = Words(a->m);
  if (n != Words(b->m)) return F2M_ERR_DEGREE;
  for (unsigned int i = 0; i < n; i++)
    if (a->words[i] != b->words[i]) return F2M_ERR_DIFFERENT;
  return 0;
}

int F2M_IsZero(F2M *e) {
  unsigned int n = Words(e->m);
  if (n == 0) return 0;
  // Bits at m and above are cleared in the element itself, which is why e is not const.
  e->words[n - 1] &= ct::TopWordMask(e->m);
  for (unsigned int i = 0; i < n; i++)
    if (e->words[i] != 0) return F2M_ERR_NOT_ZERO;
  return 0;
}

int F2M_IsUnit(const F2M *e) {
  unsigned int n = Words(e->m);
  if (n == 0 || e->words[0] != 1) return 1;
  for (unsigned int i = 1; i < n; i++)
    if (e->words[i] != 0) return 1;
  return 0;
}

std::uint32_t F2M_ShiftLeft(const std::uint32_t *source, int n, int s, std::uint32_t *destination) {
  if (n <= 0) return 0;
  // A zero shift is handled apart because the code below would shift a 32-bit word by 32, which is
  // undefined; s must stay below 32.
  if (s == 0) {
    if (source != destination) T_memmove(destination, source, 4 * (unsigned int)n);
    return 0;
  }
  std::uint32_t carry = source[n - 1] >> (32 - s);
  // Running from the top word down reads each source word before it is overwritten, so destination
  // may equal source.
  for (int i = n - 1; i > 0; i--) destination[i] = source[i] << s | source[i - 1] >> (32 - s);
  destination[0] = source[0] << s;
  return carry;
}

std::uint32_t F2M_ShiftRight(const std::uint32_t *source, int n, int s,
                             std::uint32_t *destination) {
  if (n <= 0) return 0;
  if (s == 0) {
    if (source != destination) T_memmove(destination, source, 4 * (unsigned int)n);
    return 0;
  }
  // The bits shifted out are returned at the top of the word: shifting 1 right by 1 gives
  // 0x80000000.
  std::uint32_t out = source[0] << (32 - s);
  for (int i = 0; i < n - 1; i++) destination[i] = source[i] >> s | source[i + 1] << (32 - s);
  destination[n - 1] = source[n - 1] >> s;
  return out;
}

std::uint32_t F2M_ShiftLeft1Bit(const std::uint32_t *source, int n, std::uint32_t *destination) {
  return F2M_ShiftLeft(source, n, 1, destination);
}

int F2M_FE2OS(F2M *e, unsigned int maxLen, unsigned int *outLen, unsigned char *out) {
  unsigned int L = ((unsigned int)e->m + 7) / 8, n = Words(e->m);
  if (L > maxLen) return F2M_ERR_OUTPUT_LEN;
  if (n != 0) e->words[n - 1] &= ct::TopWordMask(e->m);
  for (unsigned int i = 0; i < L; i++)  // octet i counted from the end
    out[L - 1 - i] = (unsigned char)(e->words[i / 4] >> (8 * (i % 4)));
  *outLen = L;
  return 0;
}

int F2M_OS2FE(const unsigned char *in, unsigned int len, F2M *e) {
  unsigned int L = ((unsigned int)e->m + 7) / 8, n = Words(e->m);
  // Short input is refused, not padded: degree 163 needs at least 21 octets.
  if (n == 0 || len < L) return F2M_ERR_INPUT;
  // Octets in front of the last 4W are not read. A set bit at m or above in
  // the octets that are read would break every operation's invariant: the
  // input is malformed.
  unsigned int used = len < 4 * n ? len : 4 * n;
  const unsigned char *end = in + len;
  std::uint32_t top = 0;
  // The top word is assembled and checked before anything is stored, so a refused input leaves e
  // unchanged.
  for (unsigned int i = 4 * (n - 1); i < used; i++)
    top |= (std::uint32_t)end[-1 - (int)i] << (8 * (i % 4));
  if ((top & ~ct::TopWordMask(e->m)) != 0) return F2M_ERR_INPUT;
  for (unsigned int w = 0; w < n; w++) {
    std::uint32_t x = 0;
    for (unsigned int j = 0; j < 4; j++) {
      unsigned int i = 4 * w + j;
      // Positions past the input count as zero: with 21 octets and 6 words, positions 21 to 23 are
      // skipped.
      if (i < used) x |= (std::uint32_t)end[-1 - (int)i] << (8 * j);
    }
    e->words[w] = x;
  }
  return 0;
}

}  // namespace veska
