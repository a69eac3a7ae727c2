// Products, quotients and the word-vector primitives.
#include "cmp/cmp.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"

namespace veska {

// Arithmetic on integers held as 32-bit words, lowest word first, with a length that counts the
// words in use. Routines that write a separate result size it first, let the cmpw primitives or a
// loop fill it, and then trim leading zero words from the length. Division runs through
// DivideWith, which works in scratch and copies its results out at the end, while the public entry
// points check the divisor's top word and supply that scratch. The in-place routines grow their
// operand only when a word is added at the top. A non-zero status stops the work.
int CMP_Multiply(const CMPInt *a, const CMPInt *b, CMPInt *product) {
  int la = a->length, lb = b->length;
  int status = CMP_reallocNoCopy(la + lb, product);
  if (status != 0) return status;
  if (a == b || (la == lb && a->value == b->value))
    cmpw::Sqr(product->value, a->value, la);
  else
    cmpw::Mul(product->value, a->value, la, b->value, lb);
  product->length = cmpw::Normalised(product->value, la + lb);
  return 0;
}

// Remainder (and quotient when asked) of x by a non-zero d. The inputs are
// only read, so a failure leaves them intact; results are copied out last.
int cmpw::DivideWith(const CMPInt *x, const CMPInt *d, CMPInt *quotient, CMPInt *remainder,
                     CMPInt *work) {
  int m = x->length, n = d->length;
  // A smaller dividend is its own remainder. Past this test m >= n for trimmed inputs, so the
  // quotient has m - n + 1 >= 1 words.
  if (CMP_Compare(x, d) < 0) {
    if (quotient != nullptr) {
      int status = CMP_CMPWordToCMPInt(0, quotient);
      if (status != 0) return status;
    }
    return CMP_Move(x, remainder);
  }
  // Scratch: normalised dividend (m + 1), divisor (n), quotient (m - n + 1),
  // remainder (n).
  int status = CMP_reallocNoCopy((m + 1) + n + (m - n + 1) + n, work);
  if (status != 0) return status;
  // With m = 5 and n = 2 the block has 6 + 2 + 4 + 2 = 14 words: q starts at word 8 and r at word
  // 12.
  CMPWord *q = work->value + (m + 1) + n;
  CMPWord *r = q + (m - n + 1);
  cmpw::DivMod(x->value, m, d->value, n, q, r, work->value);
  // The results are resized only now that x and d have been read for the last time, so on this
  // path a result may share an input's object.
  status = CMP_reallocNoCopy(n + 1, remainder);
  if (status == 0 && quotient != nullptr) status = CMP_reallocNoCopy(m - n + 2, quotient);
  if (status != 0) return status;
  T_memcpy(remainder->value, r, (unsigned int)n * 4u);
  remainder->length = cmpw::Normalised(r, n);
  if (quotient != nullptr) {
    T_memcpy(quotient->value, q, (unsigned int)(m - n + 1) * 4u);
    quotient->length = cmpw::Normalised(q, m - n + 1);
  }
  return 0;
}

// The full product is formed before result is written, then reduced. The caller owns product and
// work, so a series of calls can reuse them.
int cmpw::ModMultiplyWith(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result,
                          CMPInt *product, CMPInt *work) {
  if (n->length <= 0 || n->value[n->length - 1] == 0) return CMP_BAD_MODULUS;
  int status = CMP_Multiply(a, b, product);
  if (status != 0) return status;
  return DivideWith(product, n, nullptr, result, work);
}

static int DivideWords(const CMPInt *x, const CMPInt *d, CMPInt *quotient, CMPInt *remainder) {
  cmpw::Scratch work;
  return cmpw::DivideWith(x, d, quotient, remainder, work.get());
}

static bool IsZero(const CMPInt *x) { return x->length == 1 && x->value[0] == 0; }

// The quotient is set to 0 before the operands are read, so it must be a different object from
// both. That 0 is already the answer when the dividend is the smaller.
int CMP_Divide(const CMPInt *dividend, const CMPInt *divisor, CMPInt *quotient, CMPInt *remainder) {
  int status = CMP_realloc(2, quotient);
  if (status != 0) return status;
  quotient->value[0] = 0;
  quotient->length = 1;
  if (CMP_Compare(dividend, divisor) < 0) return CMP_Move(dividend, remainder);
  if (divisor->length <= 0 || divisor->value[divisor->length - 1] == 0) return CMP_DIVIDE_BY_ZERO;
  return DivideWords(dividend, divisor, quotient, remainder);
}

int CMP_ModularReduce(const CMPInt *operand, const CMPInt *modulus, CMPInt *result) {
  if (modulus->length <= 0 || modulus->value[modulus->length - 1] == 0) return CMP_BAD_MODULUS;
  return DivideWords(operand, modulus, nullptr, result);
}

int CMP_CMPWordModularReduce(const CMPInt *x, CMPWord w, CMPWord *result) {
  if (w == 0) return CMP_BAD_MODULUS;
  return CMP_FullCMPWordModReduce(x, w, result);
}

int CMP_FullCMPWordModReduce(const CMPInt *x, CMPWord w, CMPWord *result) {
  if (w == 0) return CMP_BAD_MODULUS;
  uint64_t r = 0;
  // r stays below w, so r * 2^32 plus a word fits 64 bits. For words {5, 1} and w = 10, r goes 1,
  // then (2^32 + 5) mod 10 = 1.
  for (int i = x->length - 1; i >= 0; --i) r = ((r << 32) | x->value[i]) % w;
  *result = (CMPWord)r;
  return 0;
}

int CMP_EstimateMSWQuotient(const CMPInt *remainder, const CMPInt *divisor, CMPInt *estimate,
                            CMPInt *trialProduct) {
  int lr = remainder->length, ld = divisor->length;
  int status = CMP_reallocNoCopy(2, estimate);
  if (status == 0) status = CMP_reallocNoCopy(ld + 2, trialProduct);
  if (status != 0) return status;
  // Lengths alone decide here: 7 over 5, one word each, gives 0. Past this point the remainder has
  // a word at lr - 2 for a non-empty divisor.
  if (lr <= ld) {
    estimate->value[0] = 0;
    estimate->length = 1;
    trialProduct->value[0] = 0;
    trialProduct->length = 1;
    return 0;
  }
  CMPWord r1 = remainder->value[lr - 1];
  CMPWord r0 = remainder->value[lr - 2];
  CMPWord d = divisor->value[ld - 1];
  CMPWord q;
  // A quotient that would not fit one word is capped at 2^32 - 1. This branch also takes d = 0,
  // which keeps it out of the division.
  if (r1 >= d) {
    q = 0xffffffffu;
  } else {
    q = (CMPWord)((((uint64_t)r1 << 32) | r0) / d);
  }
  estimate->value[0] = q;
  estimate->length = 1;
  // MulAdd1 adds into its target, so the words must start at zero; its carry becomes word ld.
  T_memset(trialProduct->value, 0, (unsigned int)(ld + 1) * 4u);
  trialProduct->value[ld] = cmpw::MulAdd1(trialProduct->value, divisor->value, ld, q);
  trialProduct->length = cmpw::Normalised(trialProduct->value, ld + 1);
  return 0;
}

// Adds m times count source words into the accumulator from accumulatorStart. The accumulator's
// length is not updated here.
void CMP_VectorMultiply(CMPWord m, const CMPInt *source, int sourceStart, int count,
                        CMPInt *accumulator, int accumulatorStart) {
  if (count <= 0) return;
  CMPWord *acc = accumulator->value + accumulatorStart;
  CMPWord carry = cmpw::MulAdd1(acc, source->value + sourceStart, count, m);
  // The carry runs on through words of all ones, inside the array.
  int room = accumulator->space - accumulatorStart - count;
  cmpw::AddWordCarry(acc + count, room, carry);
}

// Adds the square of word i at word 2i, the diagonal of a squaring: {3, 2} adds 9 at word 0 and 4
// at word 2. The accumulator needs at least 2n words, and its length is left alone.
void CMP_AddInTrace(const CMPInt *x, CMPInt *accumulator) {
  uint64_t c = 0;
  CMPWord *acc = accumulator->value;
  int n = x->length;
  for (int i = 0; i < n; ++i) {
    uint64_t sq = (uint64_t)x->value[i] * x->value[i];
    // Two words and a carry of at most 1 stay below 2^33, so the carry out is again at most 1.
    c += (uint64_t)acc[2 * i] + (CMPWord)sq;
    acc[2 * i] = (CMPWord)c;
    c >>= 32;
    c += (uint64_t)acc[2 * i + 1] + (sq >> 32);
    acc[2 * i + 1] = (CMPWord)c;
    c >>= 32;
  }
  cmpw::AddWordCarry(acc + 2 * n, accumulator->space - 2 * n, (CMPWord)c);
}

int CMP_AddInPlace(const CMPInt *a, CMPInt *x) {
  int la = a->length, lx = x->length;
  if (la > lx) {
    if (x->space < la) {
      int status = CMP_realloc(la + 1, x);
      if (status != 0) return status;
    }
    // Words above the old length may hold leftovers, and the addition reads them.
    for (int i = lx; i < la; ++i) x->value[i] = 0;
    lx = la;
    x->length = la;
  }
  CMPWord carry = cmpw::Add(x->value, x->value, lx, a->value, la);
  // The carry out of a sum is at most 1, so the new top word is exactly 1: 0xffffffff + 1 becomes
  // {0, 1}.
  if (carry != 0) {
    int status = CMP_realloc(lx + 1, x);
    if (status != 0) return status;
    x->value[lx] = 1;
    x->length = lx + 1;
  }
  return 0;
}

// Computes x - a. When the borrow shows that a was larger, x has already been overwritten with the
// wrapped difference: 3 - 5 leaves 0xfffffffe.
int CMP_SubtractInPlace(const CMPInt *a, CMPInt *x) {
  if (a->length > x->length) return CMP_NEGATIVE;
  CMPWord borrow = cmpw::Sub(x->value, x->value, x->length, a->value, a->length);
  x->length = cmpw::Normalised(x->value, x->length);
  return borrow != 0 ? CMP_NEGATIVE : 0;
}

int CMP_ShiftLeftByCMPWords(int n, CMPInt *x) {
  if (n <= 0) return 0;
  if (n > (1 << 26)) return CMP_MEMORY;  // far beyond any array we could allocate
  int len = x->length;
  if (x->space < len + n) {
    int status = CMP_realloc(len + n + 1, x);
    if (status != 0) return status;
  }
  // The ranges can overlap, hence memmove, and the move must come before the low words are
  // cleared.
  T_memmove(x->value + n, x->value, (unsigned int)len * 4u);
  T_memset(x->value, 0, (unsigned int)n * 4u);
  x->length = cmpw::Normalised(x->value, len + n);
  return 0;
}

int CMP_ShiftLeftByBits(int n, CMPInt *x) {
  if (n <= 0) return 0;
  int status = CMP_ShiftLeftByCMPWords(n / 32, x);
  if (status != 0) return status;
  int b = n % 32;
  // Leaving here keeps the shifts by 32 - b below 32, since a shift by the full word width is
  // undefined.
  if (b == 0) return 0;
  int len = x->length;
  CMPWord t = x->value[len - 1] >> (32 - b);
  if (t != 0) {
    if (x->space < len + 1) {
      status = CMP_realloc(len + 2, x);
      if (status != 0) return status;
    }
    x->value[len] = t;
  }
  // Runs from the top down so that x->value[i - 1] is still unshifted when its high bits are
  // taken.
  for (int i = len - 1; i > 0; --i)
    x->value[i] = (x->value[i] << b) | (x->value[i - 1] >> (32 - b));
  x->value[0] <<= b;
  if (t != 0) x->length = len + 1;
  return 0;
}

int CMP_ShiftRightByCMPWords(int n, CMPInt *x) {
  if (n <= 0) return 0;
  if (n >= x->length) {
    x->value[0] = 0;
    x->length = 1;
    return 0;
  }
  T_memmove(x->value, x->value + n, (unsigned int)(x->length - n) * 4u);
  x->length -= n;
  return 0;
}

int CMP_ShiftRightByBits(int n, CMPInt *x) {
  if (n <= 0) return 0;
  CMP_ShiftRightByCMPWords(n / 32, x);
  int b = n % 32;
  if (b == 0) return 0;
  int len = x->length;
  // Runs upwards, because each word needs the unshifted low bits of the one above.
  for (int i = 0; i + 1 < len; ++i)
    x->value[i] = (x->value[i] >> b) | (x->value[i + 1] << (32 - b));
  x->value[len - 1] >>= b;
  // A shift of under 32 bits can empty only the top word, so one trim is enough: {0, 1} shifted by
  // 1 becomes {0x80000000}.
  if (len > 1 && x->value[len - 1] == 0) x->length = len - 1;
  return 0;
}

int CMP_ShiftRight1BitNotInPlace(const CMPInt *x, CMPInt *result) {
  if (x == result) return CMP_ShiftRight1Bit(result);
  int len = x->length;
  int status = CMP_reallocNoCopy(len, result);
  if (status != 0) return status;
  for (int i = 0; i + 1 < len; ++i) result->value[i] = (x->value[i] >> 1) | (x->value[i + 1] << 31);
  result->value[len - 1] = x->value[len - 1] >> 1;
  result->length = (len > 1 && result->value[len - 1] == 0) ? len - 1 : len;
  return 0;
}

int CMP_ShiftRight1Bit(CMPInt *x) { return CMP_ShiftRightByBits(1, x); }

// topIndex is an index, not a count: 3 with words {7, 0, 0, 0} gives length 1. A negative index
// also gives length 1, without writing word 0.
int CMP_RecomputeLength(int topIndex, CMPInt *x) {
  int k = topIndex;
  while (k > 0 && x->value[k] == 0) --k;
  x->length = k < 0 ? 1 : k + 1;
  return 0;
}

int CMP_GetOffsetOfMSB(const CMPInt *x, int *offset) {
  // The offset counts zero bits above the highest set bit, 31 for a top word of 1. Zero is handled
  // apart because __builtin_clz is undefined for it.
  CMPWord top = x->value[x->length - 1];
  *offset = top == 0 ? 32 : __builtin_clz(top);
  return 0;
}

int CMP_IsCMPEven(const CMPInt *x) { return (x->value[0] & 1u) == 0 ? 1 : 0; }

int CMP_IsCMPOdd(const CMPInt *x) { return (int)(x->value[0] & 1u); }

// The smaller value is always the one subtracted, and sign tells the order; equal inputs give sign
// 1.
int CMP_AbsDifference(const CMPInt *a, const CMPInt *b, int *sign, CMPInt *result) {
  if (CMP_Compare(a, b) >= 0) {
    *sign = 1;
    return CMP_Subtract(a, b, result);
  }
  *sign = -1;
  return CMP_Subtract(b, a, result);
}

// Makes x * 2^32 + w, so {5} with w = 7 becomes {7, 5}. A zero x just takes w and needs no room to
// grow.
int CMP_AppendWord(CMPWord w, CMPInt *x) {
  if (IsZero(x)) {
    x->value[0] = w;
    return 0;
  }
  int status = CMP_ShiftLeftByCMPWords(1, x);
  if (status != 0) return status;
  x->value[0] = w;
  return 0;
}

int CMP_DivideTwoWordsByWord(CMPWord divisor, CMPWord high, CMPWord low, CMPWord *quotient,
                             CMPWord *remainder) {
  // The quotient would need more than 32 bits, so it is capped and the remainder set to 0 as a
  // convention. A zero divisor ends here too.
  if (high >= divisor) {
    *quotient = 0xffffffffu;
    *remainder = 0;
    return 0;
  }
  uint64_t top = ((uint64_t)high << 32) | low;
  *quotient = (CMPWord)(top / divisor);
  *remainder = (CMPWord)(top % divisor);
  return 0;
}

int CMP_DivOneAndHalfWordsByWord(CMPWord divisor, CMPWord high, CMPWord low, CMPWord *quotient,
                                 CMPWord *remainder) {
  if (high >= divisor) {
    *quotient = 0xffffu;
    *remainder = 0;
    return 0;
  }
  // Only the upper half of low takes part. With high below the divisor the quotient fits 16 bits:
  // divisor 0x10000, high 1 and low 0x20000 give 0x10002, so quotient 1 and remainder 2.
  uint64_t top = ((uint64_t)high << 16) | (low >> 16);
  *quotient = (CMPWord)(top / divisor);
  *remainder = (CMPWord)(top % divisor);
  return 0;
}

}  // namespace veska
