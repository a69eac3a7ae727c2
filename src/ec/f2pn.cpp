// Polynomials over F2: record, octet form, arithmetic.
#include "ec/f2pn.h"

#include "support/memory.h"
#include "ec/f2m.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Implements arithmetic on polynomials with one-bit coefficients packed into 32-bit words, and
// builds the irreducibility test, random generation and factor search on top of it. A polynomial
// is either a word buffer or a compact record of exponents; both share one union, so code that
// reuses a record frees its buffer and sets the form before writing words. Arithmetic accepts
// general-form operands, clears stray bits above their degree, writes the result and then settles
// its degree. Division feeds the GCD, and squaring, division and GCD together drive the test and
// the search. Failures come back as status codes, with temporaries wiped on the way out.
constexpr int kMaxDegree = 0x3FFFFFF0;  // keeps 32 * words and 2 * degree in an int

// Degree 31 fits in one word and degree 32 needs two. Degree 0 still gets one word, so the zero
// polynomial has a word 0 to read.
unsigned int WordsFor(int degree) { return (unsigned int)degree / 32 + 1; }

std::uint32_t LowMask(int bits) {  // bits 0..bits-1 set, 1 <= bits <= 32
  // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is a separate case.
  return bits >= 32 ? 0xFFFFFFFFu : ((std::uint32_t)1 << bits) - 1;
}

// Clears bits above the degree in the word that holds it; higher words stay as they are, since the
// arithmetic sizes its loops from the degree. The polynomial must own a buffer.
void MaskTop(F2PN *p) { p->words[p->degree / 32] &= LowMask(p->degree % 32 + 1); }

// Highest set bit at or below bound (0 when none).
int HighestBit(const std::uint32_t *w, int bound) {
  for (int i = bound / 32; i >= 0; i--) {
    std::uint32_t x = w[i];
    if (i == bound / 32) x &= LowMask(bound % 32 + 1);
    // With bound 35, w[1] = 0 and w[0] = 0x10, the scan falls through to word 0 and gives 31 - 27
    // = 4. The zero test is needed because __builtin_clz(0) is undefined.
    if (x != 0) return 32 * i + 31 - __builtin_clz(x);
  }
  return 0;
}

// The constant 1 also has degree 0, so bit 0 has to tell it from zero.
bool IsZero(const F2PN *p) { return p->degree == 0 && (p->words[0] & 1) == 0; }

void FreeWords(F2PN *p) {
  // In a compact form the union holds k, not a pointer, so the form must still describe the
  // union's content when this runs. The form itself is left unchanged for the caller to set.
  if (p->form == F2PN_GENERAL && p->capacityBits > 0 && p->words != nullptr)
    VK_WipeAndFree(p->words, (unsigned int)p->capacityBits / 8);
  p->words = nullptr;
  p->capacityBits = 0;
}

// Room for coefficient bits, keeping the contents.
int GrowKeep(int bits, F2PN *p) {
  if (bits < p->capacityBits) return 0;
  unsigned int n = WordsFor(bits);
  auto *w = (std::uint32_t *)T_malloc(4 * n);
  if (w == nullptr) return F2M_ERR_MEMORY;
  T_memset(w, 0, 4 * n);
  // The old words must be copied before FreeWords wipes them. In-place squaring relies on this,
  // where F2PN_realloc would discard the operand.
  if (p->capacityBits > 0) T_memcpy(w, p->words, (unsigned int)p->capacityBits / 8);
  FreeWords(p);
  p->words = w;
  p->capacityBits = (int)(32 * n);
  return 0;
}

// Fills n words from 4n random octets, each word big-endian, word 0 first.
void RandomWords(DigestRandomContext *random, std::uint32_t *w, unsigned int n) {
  unsigned char b[4];
  for (unsigned int i = 0; i < n; i++) {
    A_DigestRandomGenerateBytes(random, b, 4);
    w[i] = (std::uint32_t)b[0] << 24 | (std::uint32_t)b[1] << 16 | (std::uint32_t)b[2] << 8 | b[3];
  }
  VK_Wipe(b, sizeof b);
}

// Random polynomial of degree exactly d over `words` words of p.
int RandomOfDegree(DigestRandomContext *random, int d, unsigned int words, F2PN *p) {
  // Asking for bit 32 * words - 1 yields room for exactly `words` words, as slots start at 0.
  int status = F2PN_realloc(32 * (int)words - 1, p);
  if (status != 0) return status;
  p->form = F2PN_GENERAL;
  RandomWords(random, p->words, words);
  for (unsigned int i = (unsigned int)d / 32 + 1; i < words; i++) p->words[i] = 0;
  // Forces the leading coefficient, so the degree is exact whatever was drawn; MaskTop then drops
  // the random bits above it. For d = 35 this sets bit 3 of word 1, and the mask keeps bits 0 to
  // 3.
  p->words[d / 32] |= (std::uint32_t)1 << (d % 32);
  p->degree = d;
  MaskTop(p);
  return 0;
}

}  // namespace

// Overwrites the fields without freeing, so it is meant for raw storage; a record that owns a
// buffer goes through the destructor.
F2PN *F2PN_Constructor(F2PN *p) {
  p->capacityBits = 0;
  p->degree = 0;
  p->form = F2PN_GENERAL;
  p->words = nullptr;
  p->k2 = 0;
  return p;
}

F2PN *F2PN_Destructor(F2PN *p) {
  FreeWords(p);
  return F2PN_Constructor(p);
}

// Does not touch the degree, and clears just the top word of a new buffer, so callers must fill or
// zero the rest. If allocation fails, the old buffer is already gone and the record is left with
// capacity 0.
int F2PN_realloc(int bits, F2PN *p) {
  if (bits < 0) bits = 0;
  if (bits < p->capacityBits) return 0;
  if (bits > kMaxDegree) return F2M_ERR_MEMORY;
  FreeWords(p);
  p->form = F2PN_GENERAL;
  unsigned int n = WordsFor(bits);
  p->words = (std::uint32_t *)T_malloc(4 * n);
  if (p->words == nullptr) return F2M_ERR_MEMORY;
  p->words[n - 1] = 0;
  p->capacityBits = (int)(32 * n);
  return 0;
}

int F2PN_Move(const F2PN *source, F2PN *destination) {
  // Without this, a compact record moved onto itself would lose its k when FreeWords clears the
  // union.
  if (source == destination) return 0;
  if (source->form != F2PN_GENERAL) {
    FreeWords(destination);  // the union is about to hold k
    destination->degree = source->degree;
    destination->form = source->form;
    destination->k = source->k;
    destination->k2 = source->k2;
    return 0;
  }
  if (source->degree >= destination->capacityBits || destination->form != F2PN_GENERAL) {
    int status = F2PN_realloc(source->degree, destination);
    if (status != 0) return status;
  }
  destination->form = F2PN_GENERAL;
  destination->degree = source->degree;
  // Copies whole words, including any stray bits above the degree, which later operations mask. A
  // general source needs a buffer even when it is zero.
  T_memcpy(destination->words, source->words, 4 * WordsFor(source->degree));
  destination->k2 = 0;
  return 0;
}

int F2PN_RecomputeDegree(int bound, F2PN *p) {
  if (bound >= p->capacityBits) bound = p->capacityBits - 1;
  if (bound < 0) {
    p->degree = 0;
    return 0;
  }
  // Words above the one holding bound are neither read nor cleared. The bound must therefore be at
  // or above the true degree, or high terms are cut off.
  p->words[bound / 32] &= LowMask(bound % 32 + 1);
  p->degree = HighestBit(p->words, bound);
  return 0;
}

int F2PN_Add(F2PN *a, F2PN *b, F2PN *r) {
  if (a->form != F2PN_GENERAL || b->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  MaskTop(a);
  MaskTop(b);
  const F2PN *lo = a->degree < b->degree ? a : b;
  const F2PN *hi = lo == a ? b : a;
  int top = hi->degree;
  unsigned int nlo = WordsFor(lo->degree), nhi = WordsFor(top);
  if (r->form != F2PN_GENERAL) FreeWords(r), r->form = F2PN_GENERAL;
  // If r lacks room it cannot be hi, but it may be lo, and reallocating it directly would destroy
  // that operand. The buffer of t passes to r, so t is not destroyed.
  if (top >= r->capacityBits) {
    // r may be a or b: build the sum in a fresh buffer.
    F2PN t;
    F2PN_Constructor(&t);
    int status = F2PN_realloc(top, &t);
    if (status != 0) return status;
    for (unsigned int i = 0; i < nhi; i++) t.words[i] = hi->words[i] ^ (i < nlo ? lo->words[i] : 0);
    FreeWords(r);
    r->words = t.words;
    r->capacityBits = t.capacityBits;
  } else {
    for (unsigned int i = 0; i < nhi; i++)
      r->words[i] = hi->words[i] ^ (i < nlo ? lo->words[i] : 0);
  }
  r->form = F2PN_GENERAL;
  // Equal leading terms cancel, so the degree can fall: (x^3 + x) + (x^3 + 1) = x + 1 drops from 3
  // to 1.
  return F2PN_RecomputeDegree(top, r);
}

int F2PN_Multiply(F2PN *a, F2PN *b, F2PN *r) {
  if (a->form != F2PN_GENERAL || b->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  MaskTop(a);
  MaskTop(b);
  unsigned int na = WordsFor(a->degree), nb = WordsFor(b->degree), n = na + nb;
  F2PN t;
  F2PN_Constructor(&t);
  // The product is accumulated while both operands are still being read, so an aliased r gets its
  // result through t.
  F2PN *out = (r == a || r == b) ? &t : r;
  if (out->form != F2PN_GENERAL) FreeWords(out), out->form = F2PN_GENERAL;
  int status = F2PN_realloc(32 * (int)n, out);
  if (status != 0) return status;
  T_memset(out->words, 0, 4 * n);
  // Word by word carry-less products: bit j of a[i] adds b << (32i + j).
  for (unsigned int i = 0; i < na; i++) {
    std::uint32_t x = a->words[i];
    for (int j = 0; x != 0; j++, x >>= 1) {
      if ((x & 1) == 0) continue;
      std::uint32_t carry = 0;
      for (unsigned int k = 0; k < nb; k++) {
        std::uint32_t w = b->words[k];
        out->words[i + k] ^= (w << j) | carry;
        // For j = 0 the shift would be by 32, which is undefined, and no bits cross the word
        // boundary anyway. Multiplying 3 by 3 (x + 1 squared) XORs 3 and 6 to give 5, that is x^2
        // + 1.
        carry = j == 0 ? 0 : w >> (32 - j);
      }
      out->words[i + nb] ^= carry;
    }
  }
  out->form = F2PN_GENERAL;
  F2PN_RecomputeDegree(32 * (int)n - 1, out);
  if (out == &t) {
    FreeWords(r);
    *r = t;
  }
  return 0;
}

int F2PN_Square(F2PN *a, F2PN *r) {
  if (a->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  MaskTop(a);
  // Squaring over F2 sends x^i to x^(2i) and the cross terms vanish, so the degree doubles exactly
  // and needs no rescan. Degree 20 gives degree 40, spread over two words.
  int degree = 2 * a->degree;
  unsigned int na = WordsFor(a->degree);
  if (r->form != F2PN_GENERAL) FreeWords(r), r->form = F2PN_GENERAL;
  int status = (r == a) ? GrowKeep(2 * 32 * (int)na, r) : F2PN_realloc(2 * 32 * (int)na, r);
  if (status != 0) return status;
  // From the top down, so that r may be a: word i only feeds words 2i, 2i + 1.
  for (unsigned int i = na; i-- > 0;) {
    std::uint32_t w = a->words[i];
    r->words[2 * i + 1] = SQUARE_TABLE[(w >> 16) & 0xFF] | SQUARE_TABLE[w >> 24] << 16;
    r->words[2 * i] = SQUARE_TABLE[w & 0xFF] | SQUARE_TABLE[(w >> 8) & 0xFF] << 16;
  }
  r->form = F2PN_GENERAL;
  r->degree = degree;
  return 0;
}

// Schoolbook division on private copies: a and b are fully read before q and r are written, so the
// outputs may alias the operands, but q and r must differ. Dividing x^3 + 1 by x + 1 uses shifts
// 2, 1 and 0; the remainder runs 9, 5, 3, 0 and the quotient ends as 7, that is x^2 + x + 1.
int F2PN_Divide(F2PN *a, F2PN *b, F2PN *q, F2PN *r) {
  if (a->form != F2PN_GENERAL || b->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  MaskTop(a);
  MaskTop(b);
  if (IsZero(b)) return F2PN_ERR_DIVIDE_BY_ZERO;
  int da = a->degree, db = b->degree;
  if (da < db) {
    // The remainder is saved before q is cleared, so q may be the same record as a.
    int status = F2PN_Move(a, r);
    if (status != 0) return status;
    if (q->form != F2PN_GENERAL) FreeWords(q), q->form = F2PN_GENERAL;
    status = F2PN_realloc(0, q);
    if (status != 0) return status;
    q->words[0] = 0;
    q->degree = 0;
    return 0;
  }
  // One block: the running remainder (a's words), the quotient, and the
  // divisor shifted by 0..31 bits (nb + 1 words each).
  unsigned int na = WordsFor(da), nb = WordsFor(db), nq = WordsFor(da - db);
  unsigned int total = na + nq + 32 * (nb + 1);
  auto *block = (std::uint32_t *)T_malloc(4 * total);
  if (block == nullptr) return F2M_ERR_MEMORY;
  std::uint32_t *rem = block, *quo = block + na, *sh = quo + nq;
  T_memcpy(rem, a->words, 4 * na);
  T_memset(quo, 0, 4 * nq);
  for (int s = 0; s < 32; s++) {
    std::uint32_t *d = sh + s * (nb + 1);
    // The returned value becomes the extra top word, holding the bits that the shift by s pushes
    // out of the nb words.
    d[nb] = F2M_ShiftLeft(b->words, (int)nb, s, d);
  }
  for (int i = da; i >= db; i--) {
    if (((rem[i / 32] >> (i % 32)) & 1) == 0) continue;
    int shift = i - db;  // add b << shift
    quo[shift / 32] |= (std::uint32_t)1 << (shift % 32);
    const std::uint32_t *d = sh + (shift % 32) * (nb + 1);
    unsigned int base = (unsigned int)shift / 32;
    // The shifted divisor has nb + 1 words and can reach past the remainder. With b = 1 and shift
    // 31, its second word is zero and lies beyond a one-word remainder, so base + k < na stops the
    // write.
    for (unsigned int k = 0; k <= nb && base + k < na; k++) rem[base + k] ^= d[k];
  }
  int status = 0;
  if (q->form != F2PN_GENERAL) FreeWords(q), q->form = F2PN_GENERAL;
  if (r->form != F2PN_GENERAL) FreeWords(r), r->form = F2PN_GENERAL;
  if ((status = F2PN_realloc(da - db, q)) == 0 && (status = F2PN_realloc(db, r)) == 0) {
    T_memcpy(q->words, quo, 4 * nq);
    F2PN_RecomputeDegree(da - db, q);
    T_memcpy(r->words, rem, 4 * nb);
    // A constant divisor leaves remainder 0. The bound db - 1 would be -1, for which
    // F2PN_RecomputeDegree sets the degree but does not clear a word.
    if (db == 0) {
      r->words[0] = 0;
      r->degree = 0;
    } else {
      F2PN_RecomputeDegree(db - 1, r);
    }
  }
  VK_WipeAndFree(block, 4 * total);
  return status;
}

// Euclid's algorithm on copies, so g may be a or b. For x^2 + 1 and x + 1 the first remainder is
// 0, and x + 1 is the result. If a is zero the result is b, which F2PN_Check and F2PN_Factor meet
// when their reduced value vanishes.
int F2PN_GCD(F2PN *a, F2PN *b, F2PN *g) {
  if (a->form != F2PN_GENERAL || b->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  MaskTop(a);
  if (IsZero(a)) return F2PN_Move(b, g);
  F2PN x, y, q, rem;
  F2PN_Constructor(&x);
  F2PN_Constructor(&y);
  F2PN_Constructor(&q);
  F2PN_Constructor(&rem);
  int status = F2PN_Move(a, &x);
  if (status == 0) status = F2PN_Move(b, &y);
  // Degrees of the remainders fall strictly: at most degree(b) + 1 rounds.
  while (status == 0) {
    MaskTop(&y);
    if (IsZero(&y)) break;
    status = F2PN_Divide(&x, &y, &q, &rem);
    if (status != 0) break;
    // Rotates the records by plain copy. Each buffer keeps exactly one owner among x, y and rem,
    // so the destructors below free each one once.
    F2PN t = x;
    x = y;
    y = rem;
    rem = t;
  }
  if (status == 0) status = F2PN_Move(&x, g);
  F2PN_Destructor(&x);
  F2PN_Destructor(&y);
  F2PN_Destructor(&q);
  F2PN_Destructor(&rem);
  return status;
}

int F2PN_OSToF2PN(const unsigned char *octets, unsigned int length, F2PN *p) {
  if (length == 0 || octets[0] == 0) return F2M_ERR_INPUT;
  if (length > (unsigned int)kMaxDegree / 8) return F2M_ERR_INPUT;
  // The highest set bit of the first octet plus 8 for each later octet. Octets 01 1B give 0 + 8 =
  // 8, the polynomial x^8 + x^4 + x^3 + x + 1.
  int degree = 31 - __builtin_clz(octets[0]) + 8 * (int)(length - 1);
  auto bit = [&](int i) { return (octets[length - 1 - (unsigned)i / 8] >> (i % 8)) & 1; };
  if (bit(0) == 1 && degree > 1) {
    int found[3] = {0, 0, 0}, count = 0;
    // Collects the middle exponents from high to low and stops at a fourth, which already rules
    // out both compact forms. For 01 1B it finds 4, 3, 1, a pentanomial with k = 4 and k2 = 3.
    for (int i = degree - 1; i >= 1 && count <= 3; i--)
      if (bit(i)) {
        if (count < 3) found[count] = i;
        count++;
      }
    bool tri = count == 1;
    // The compact pentanomial has a fixed x term, so three middle terms whose lowest is not x stay
    // in general form.
    bool penta = count == 3 && found[2] == 1;
    if (tri || penta) {
      FreeWords(p);
      p->degree = degree;
      p->form = tri ? F2PN_TRINOMIAL : F2PN_PENTANOMIAL;
      p->k = found[0];
      p->k2 = tri ? 0 : found[1];
      return 0;
    }
  }
  if (p->form != F2PN_GENERAL) FreeWords(p), p->form = F2PN_GENERAL;
  int status = F2PN_realloc(degree, p);
  if (status != 0) return status;
  unsigned int n = WordsFor(degree);
  for (unsigned int i = 0; i < n; i++) {
    std::uint32_t w = 0;
    for (unsigned int j = 0; j < 4; j++) {
      unsigned int pos = 4 * i + j;  // octet counted from the end
      if (pos < length) w |= (std::uint32_t)octets[length - 1 - pos] << (8 * j);
    }
    p->words[i] = w;
  }
  p->form = F2PN_GENERAL;
  p->degree = degree;
  p->k2 = 0;
  return 0;
}

int F2PN_F2PNToOS(F2PN *p, unsigned int maxLen, unsigned int *length, unsigned char *out) {
  if (p->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  unsigned int L = (unsigned int)p->degree / 8 + 1;
  *length = L;
  // The length has already been stored, so a caller with too small a buffer still learns the size
  // needed. Zero takes one octet.
  if (L > maxLen) return F2M_ERR_OUTPUT_LEN;
  MaskTop(p);
  for (unsigned int i = 0; i < L; i++)  // octet i from the end
    out[L - 1 - i] = (unsigned char)(p->words[i / 4] >> (8 * (i % 4)));
  return 0;
}

int F2PN_IrreducPolyInfoToGenPoly(int m, unsigned int info, F2PN *p) {
  unsigned int k = info >> 4, j = info & 15;
  // Every described term must lie below x^m: k sizes nothing, so a k at or
  // above m would write past the buffer.
  if (m < 2 || m > kMaxDegree || k == 0 || k >= (unsigned int)m || j >= (unsigned int)m)
    return F2M_ERR_INPUT;
  if (p->form != F2PN_GENERAL) FreeWords(p), p->form = F2PN_GENERAL;
  int status = F2PN_realloc(m, p);
  if (status != 0) return status;
  unsigned int n = WordsFor(m);
  T_memset(p->words, 0, 4 * n);
  // j is at most 15, so these terms fit in word 0. For m = 8 and info = 0x43, k is 4 and j is 3:
  // the word becomes 0x0B, then 0x1B, then 0x11B.
  p->words[0] = j == 0 ? 1 : (3u | (std::uint32_t)1 << j);
  p->words[k / 32] |= (std::uint32_t)1 << (k % 32);
  p->words[m / 32] |= (std::uint32_t)1 << (m % 32);
  p->degree = m;
  p->form = F2PN_GENERAL;
  p->k2 = 0;
  return 0;
}

int F2PN_Check(F2PN *f) {
  if (f->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  MaskTop(f);
  int n = f->degree;
  // Degrees 0 and 1 return 0 without any test.
  if (n <= 1) return 0;
  F2PN s, x, t, g, q;
  F2PN_Constructor(&s);
  F2PN_Constructor(&x);
  F2PN_Constructor(&t);
  F2PN_Constructor(&g);
  F2PN_Constructor(&q);
  int status = F2PN_realloc(2 * n, &s);
  if (status == 0) status = F2PN_realloc(1, &x);
  if (status == 0) {
    // F2PN_realloc clears only the top word of a new buffer, so the others are zeroed before s
    // starts as x.
    T_memset(s.words, 0, (unsigned int)s.capacityBits / 8);
    s.words[0] = 2;
    s.degree = 1;
    x.words[0] = 2;
    x.degree = 1;
  }
  for (int i = 1; status == 0 && i < n; i++) {
    // s = s^2 mod f, then gcd(s + x, f) must be 1.
    if ((status = F2PN_Square(&s, &t)) != 0) break;
    // After round i, s is x^(2^i) mod f, and s + x shares with f every irreducible factor whose
    // degree divides i. For f = x^2 + 1, s becomes 1 and the gcd with x + 1 exposes a factor; for
    // x^2 + x + 1, s + x is 1 and f passes.
    if ((status = F2PN_Divide(&t, f, &q, &s)) != 0) break;
    if ((status = F2PN_Add(&s, &x, &t)) != 0) break;
    if ((status = F2PN_GCD(&t, f, &g)) != 0) break;
    if (g.degree != 0 || g.words[0] != 1) status = F2PN_ERR_REDUCIBLE;
  }
  F2PN_Destructor(&s);
  F2PN_Destructor(&x);
  F2PN_Destructor(&t);
  F2PN_Destructor(&g);
  F2PN_Destructor(&q);
  return status;
}

int F2PN_RandomIrreducPN(DigestRandomContext *random, int m, F2PN *p) {
  if (m < 0 || m > 0xFFFFF) return F2M_ERR_UNSUPPORTED;
  // About one draw in m is irreducible; the bound keeps a broken generator
  // from looping for ever while leaving a failure odds far below 2^-100.
  long limit = 64L * (m + 16);
  for (long attempt = 0; attempt < limit; attempt++) {
    int status = RandomOfDegree(random, m, WordsFor(m), p);
    if (status != 0) return status;
    status = F2PN_Check(p);
    // Only a reducible draw is retried; success and real errors such as lack of memory both return
    // here.
    if (status != F2PN_ERR_REDUCIBLE) return status;
  }
  return F2PN_ERR_NO_FACTOR;
}

int F2PN_RandomPolynomial(DigestRandomContext *random, int d, F2PN *p) {
  if (d < 0 || d > kMaxDegree) return F2M_ERR_UNSUPPORTED;
  return RandomOfDegree(random, d, WordsFor(d), p);
}

// Finds one factor of degree d, assuming f is a product of distinct irreducible factors that all
// have degree d. g holds the working polynomial and is overwritten even on failure, so it can be
// left with a copy of f or a partial split.
int F2PN_Factor(DigestRandomContext *random, F2PN *f, int d, F2PN *g) {
  int status = F2PN_Move(f, g);
  if (status != 0) return status;
  if (g->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  // When the degree already equals d, f itself is returned as the factor, with no irreducibility
  // test.
  if (d < 1 || d >= g->degree) return g->degree == d ? 0 : F2PN_ERR_NO_FACTOR;
  if (d > kMaxDegree / 2) return F2PN_ERR_NO_FACTOR;
  F2PN s, p, t, h, q;
  F2PN_Constructor(&s);
  F2PN_Constructor(&p);
  F2PN_Constructor(&t);
  F2PN_Constructor(&h);
  F2PN_Constructor(&q);
  for (int attempt = 0; status == 0 && attempt < 101 && g->degree > d; attempt++) {
    status = RandomOfDegree(random, 2 * d - 1, (unsigned int)(2 * d + 31) / 32, &s);
    if (status == 0) status = F2PN_Move(&s, &p);
    // Builds the trace s + s^2 + ... + s^(2^(d-1)) mod g. Modulo each degree-d factor it is 0 or
    // 1, so the gcd with g gathers the factors where it is 0, about half of them on average.
    for (int i = 1; status == 0 && i < d; i++) {  // p = (p^2 + s) mod g
      if ((status = F2PN_Square(&p, &t)) != 0) break;
      if ((status = F2PN_Add(&t, &s, &t)) != 0) break;
      status = F2PN_Divide(&t, g, &q, &p);
    }
    if (status == 0) status = F2PN_GCD(&p, g, &h);
    // A gcd of 1 or of g itself splits nothing, and the loop draws a new s.
    if (status == 0 && h.degree > 0 && h.degree < g->degree) {
      // Keeps the smaller part, so each split at least halves the degree. With g of degree 12 and
      // h of degree 8, the cofactor of degree 4 is kept.
      if (g->degree >= 2 * h.degree) {
        status = F2PN_Move(&h, g);
      } else {
        status = F2PN_Divide(g, &h, &q, &t);
        if (status == 0) status = F2PN_Move(&q, g);
      }
    }
  }
  F2PN_Destructor(&s);
  F2PN_Destructor(&p);
  F2PN_Destructor(&t);
  F2PN_Destructor(&h);
  F2PN_Destructor(&q);
  if (status != 0) return status;
  return g->degree == d ? 0 : F2PN_ERR_NO_FACTOR;
}

}  // namespace veska
