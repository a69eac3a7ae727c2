// Arithmetic modulo an integer, GCDs, inverses and Montgomery form with
// R = 2^(32k), k the words of the modulus.
#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"

namespace veska {

using cmpw::IsOne;
using cmpw::IsZero;
using cmpw::Scratch;

// The sum is built in a scratch integer, so result may be the same object as a or b. One
// subtraction of n is enough when both inputs are below n (5 + 6 mod 7: 11 - 7 = 4); larger inputs
// fall through to a full reduction.
int CMP_ModAdd(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  Scratch sum;
  int status = CMP_Add(a, b, sum.get());
  if (status != 0) return status;
  if (CMP_Compare(sum.get(), n) >= 0) {
    if (!IsZero(n)) {
      status = CMP_SubtractInPlace(n, sum.get());
      if (status != 0) return status;
    }
    if (CMP_Compare(sum.get(), n) >= 0) return CMP_ModularReduce(sum.get(), n, result);
  }
  return CMP_Move(sum.get(), result);
}

// Inputs need not be below n. For a < b the magnitude b - a is reduced and then taken from n: 3 -
// 20 mod 7 gives 17, then 3, then 7 - 3 = 4.
int CMP_ModSubtract(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  Scratch t, r;
  int status;
  if (CMP_Compare(a, b) < 0) {
    if ((status = CMP_Subtract(b, a, t.get())) != 0) return status;
    if (CMP_Compare(t.get(), n) > 0) {
      if ((status = CMP_ModularReduce(t.get(), n, r.get())) != 0) return status;
      if ((status = CMP_Move(r.get(), t.get())) != 0) return status;
    }
    // A difference equal to n skips the reduction above, since that tests for strictly greater. It
    // has to be caught here with zero, because n - 0 would return n itself, which is outside [0,
    // n).
    if (IsZero(t.get()) || CMP_Compare(t.get(), n) == 0) return CMP_CMPWordToCMPInt(0, result);
    if ((status = CMP_Subtract(n, t.get(), r.get())) != 0) return status;
    return CMP_Move(r.get(), result);
  }
  if ((status = CMP_Subtract(a, b, t.get())) != 0) return status;
  if (CMP_Compare(t.get(), n) >= 0) return CMP_ModularReduce(t.get(), n, result);
  return CMP_Move(t.get(), result);
}

int CMP_ModMultiply(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result) {
  // The top word must be non-zero, which rejects a zero modulus as well as one whose length counts
  // leading zero words.
  if (n->length <= 0 || n->value[n->length - 1] == 0) return CMP_BAD_MODULUS;
  return veska::ModMultiplyLimbs(a, b, n, result);
}

// Euclid's algorithm on remainders only; the quotients are not asked for. 48 and 18 leave 12, then
// 6, then 0, and the last non-zero remainder, 6, is the answer. A single zero input yields the
// other one, while two zeros are an error.
int CMP_ComputeGCD(const CMPInt *a, const CMPInt *b, CMPInt *result) {
  bool aLarger = CMP_Compare(a, b) >= 0;
  const CMPInt *larger = aLarger ? a : b, *smaller = aLarger ? b : a;
  if (IsZero(smaller)) {
    if (IsZero(larger)) return CMP_GCD_OF_ZEROS;
    return CMP_Move(larger, result);
  }
  // Three registers rotate: each step replaces the oldest by the remainder of the other two.
  Scratch r0, r1, r2, work;
  CMPInt *x = r0.get(), *y = r1.get(), *z = r2.get();
  int status = CMP_Move(larger, x);
  if (status == 0) status = CMP_Move(smaller, y);
  while (status == 0) {
    status = cmpw::DivideWith(x, y, nullptr, z, work.get());
    // The break comes before the rotation, so y still holds the divisor that left no remainder,
    // and that divisor is the GCD.
    if (status != 0 || IsZero(z)) break;
    CMPInt *oldest = x;
    x = y;
    y = z;
    z = oldest;
  }
  if (status != 0) return status;
  return CMP_Move(y, result);
}

// next = prev - q cur in sign and magnitude, with qc as the product's scratch.
static int UpdateWith(const CMPInt *q, const CMPInt *prev, int prevSign, const CMPInt *cur,
                      int curSign, CMPInt *next, int *nextSign, CMPInt *qc) {
  int status = CMP_Multiply(q, cur, qc);
  if (status != 0) return status;
  if (prevSign != curSign) {
    // Opposite signs: magnitudes add, the value keeps prev's sign.
    status = CMP_Add(prev, qc, next);
    *nextSign = prevSign;
    return status;
  }
  // With equal signs the magnitudes subtract, and the sign flips only when q cur outweighs prev.
  // This order keeps the unsigned subtraction from going below zero.
  if (CMP_Compare(prev, qc) >= 0) {
    status = CMP_Subtract(prev, qc, next);
    *nextSign = prevSign;
  } else {
    status = CMP_Subtract(qc, prev, next);
    *nextSign = -prevSign;
  }
  return status;
}

// Wraps UpdateWith with a product register of its own. The extended GCD calls UpdateWith directly
// so that one register serves all its rounds.
int CMP_UpdateCoefficients(const CMPInt *q, const CMPInt *prev, int prevSign, const CMPInt *cur,
                           int curSign, CMPInt *next, int *nextSign) {
  Scratch qc;
  return UpdateWith(q, prev, prevSign, cur, curSign, next, nextSign, qc.get());
}

// Only the coefficient of the larger input is tracked through the rounds; the other is recovered
// by one division at the end. Both come back non-negative, so u a + v b equals g only up to a
// multiple of a b: for 7 and 3 the result is 1 and 5, and 1 * 7 + 5 * 3 = 22 = 1 + 21.
int CMP_ComputeExtendedGCD(const CMPInt *a, const CMPInt *b, CMPInt *u, CMPInt *v, CMPInt *g) {
  bool aLarger = CMP_Compare(a, b) >= 0;
  const CMPInt *L = aLarger ? a : b, *S = aLarger ? b : a;
  Scratch gcd, coefL, coefS;
  int status;
  if (IsZero(S)) {
    if (IsZero(L)) return CMP_GCD_OF_ZEROS;
    // gcd(L, 0) = L: 1 * L = L exactly, and 0 * 0 = 0 = L (mod L).
    if ((status = CMP_Move(L, gcd.get())) != 0) return status;
    if ((status = CMP_CMPWordToCMPInt(1, coefL.get())) != 0) return status;
    if ((status = CMP_CMPWordToCMPInt(0, coefS.get())) != 0) return status;
  } else {
    Scratch ra, rb, rc, q, sa, sb, sc, t, work, qc;
    CMPInt *rPrev = ra.get(), *rCur = rb.get(), *rNext = rc.get();
    CMPInt *sPrev = sa.get(), *sCur = sb.get(), *sNext = sc.get();
    int signPrev = 1, signCur = 1, signNext = 1;
    // Coefficients stay below L: size their registers once.
    if ((status = CMP_reallocNoCopy(L->length + 2, sPrev)) != 0 ||
        (status = CMP_reallocNoCopy(L->length + 2, sCur)) != 0 ||
        (status = CMP_reallocNoCopy(L->length + 2, sNext)) != 0 ||
        (status = CMP_reallocNoCopy(L->length + 2, qc.get())) != 0)
      return status;
    if ((status = CMP_Move(L, rPrev)) != 0 || (status = CMP_Move(S, rCur)) != 0 ||
        (status = CMP_CMPWordToCMPInt(1, sPrev)) != 0 ||
        (status = CMP_CMPWordToCMPInt(0, sCur)) != 0 ||
        (status = cmpw::DivideWith(rPrev, rCur, q.get(), rNext, work.get())) != 0)
      return status;
    if (IsZero(rNext)) {
      // S divides L: g = S = 0 * L + 1 * S.
      if ((status = CMP_Move(S, gcd.get())) != 0) return status;
      if ((status = CMP_CMPWordToCMPInt(0, coefL.get())) != 0) return status;
      if ((status = CMP_CMPWordToCMPInt(1, coefS.get())) != 0) return status;
    } else {
      for (;;) {
        // This uses the quotient of the previous division, so it must run before the registers
        // rotate and before the next division overwrites q.
        status = UpdateWith(q.get(), sPrev, signPrev, sCur, signCur, sNext, &signNext, qc.get());
        if (status != 0) return status;
        CMPInt *tmp = rPrev;
        rPrev = rCur;
        rCur = rNext;
        rNext = tmp;
        tmp = sPrev;
        sPrev = sCur;
        sCur = sNext;
        sNext = tmp;
        signPrev = signCur;
        signCur = signNext;
        if ((status = cmpw::DivideWith(rPrev, rCur, q.get(), rNext, work.get())) != 0)
          return status;
        if (IsZero(rNext)) break;
      }
      // rCur = s * L + t * S with s = sCur; t = (g - s L) / S.
      if ((status = CMP_Move(rCur, gcd.get())) != 0) return status;
      if ((status = CMP_Multiply(sCur, L, t.get())) != 0) return status;
      // t becomes the magnitude of g - s L. A negative s makes that |s| L + g; a positive one
      // makes the value negative, with magnitude s L - g, which cannot underflow because s is at
      // least 1 and g is at most L.
      if (signCur < 0)
        status = CMP_AddInPlace(gcd.get(), t.get());
      else
        status = CMP_SubtractInPlace(gcd.get(), t.get());
      if (status != 0) return status;
      // The division is exact, so the remainder left in qc is ignored.
      if ((status = cmpw::DivideWith(t.get(), S, q.get(), qc.get(), work.get())) != 0)
        return status;
      // Whichever coefficient is negative is replaced by its complement: S - |s| for L's, or L -
      // |t| for S's. Either change adds exactly L S to the sum, which vanishes modulo both inputs.
      if (signCur < 0) {
        if ((status = CMP_Subtract(S, sCur, coefL.get())) != 0) return status;
        if ((status = CMP_Move(q.get(), coefS.get())) != 0) return status;
      } else {
        if ((status = CMP_Move(sCur, coefL.get())) != 0) return status;
        if ((status = CMP_Subtract(L, q.get(), coefS.get())) != 0) return status;
      }
    }
    // Keep each coefficient inside [0, its modulus) (a modulus of 1 asks for 0).
    if (CMP_Compare(coefL.get(), S) >= 0) {
      if ((status = CMP_ModularReduce(coefL.get(), S, work.get())) != 0) return status;
      if ((status = CMP_Move(work.get(), coefL.get())) != 0) return status;
    }
  }
  if (CMP_Compare(coefS.get(), L) >= 0) {
    Scratch work;
    if ((status = CMP_ModularReduce(coefS.get(), L, work.get())) != 0) return status;
    if ((status = CMP_Move(work.get(), coefS.get())) != 0) return status;
  }
  // Undo the ordering by size so that u belongs to a and v to b. The outputs are written only now,
  // after the last read of a and b, so they may share storage with the inputs.
  const CMPInt *coefA = aLarger ? coefL.get() : coefS.get();
  const CMPInt *coefB = aLarger ? coefS.get() : coefL.get();
  if ((status = CMP_Move(coefA, u)) != 0) return status;
  if ((status = CMP_Move(coefB, v)) != 0) return status;
  return CMP_Move(gcd.get(), g);
}

// Requires x < n. Odd moduli above 1 go to InvertOdd first, and its -1 means the general route
// below must decide. There u x = g (mod n), so u is the inverse exactly when g is 1.
int CMP_ModInvert(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  if (IsZero(n)) return CMP_BAD_MODULUS;
  if (CMP_Compare(x, n) >= 0) return CMP_NOT_BELOW_MODULUS;
  if (CMP_IsCMPOdd(n) && !IsOne(n)) {
    int status = veska::InvertOdd(x, n, result);
    if (status != -1) return status;
  }
  Scratch u, v, g;
  int status = CMP_ComputeExtendedGCD(x, n, u.get(), v.get(), g.get());
  if (status != 0) return status;
  if (!IsOne(g.get())) return CMP_NO_INVERSE;
  return CMP_Move(u.get(), result);
}

namespace {

// Fixed-width helpers of the binary inverse (k words each, zero-padded).
bool WordsIsZero(const CMPWord *x, int k) {
  for (int i = 0; i < k; ++i)
    if (x[i] != 0) return false;
  return true;
}

bool WordsIsOne(const CMPWord *x, int k) { return x[0] == 1 && WordsIsZero(x + 1, k - 1); }

void WordsHalve(CMPWord *x, int k) {
  // Bit 0 of each higher word becomes bit 31 of the word below, so the words {0, 1} turn into
  // {0x80000000, 0}. Going upwards reads x[i + 1] before it is changed.
  for (int i = 0; i + 1 < k; ++i) x[i] = (x[i] >> 1) | (x[i + 1] << 31);
  x[k - 1] >>= 1;
}

// x = x / 2 mod n for x < n, n odd (x + n fits k words: n has a free top word).
void WordsHalveMod(CMPWord *x, const CMPWord *n, int k) {
  // Adding the odd n to an odd x makes it even without changing its residue: 3 mod 7 becomes 10,
  // halved to 5, and 2 * 5 = 10 = 3 (mod 7).
  if (x[0] & 1u) cmpw::Add(x, x, k, n, k);
  WordsHalve(x, k);
}

// x = x - y mod n for x, y < n.
void WordsSubMod(CMPWord *x, const CMPWord *y, const CMPWord *n, int k) {
  // A borrow means the difference wrapped round; adding n wraps it back into range, so 2 - 5 mod 7
  // ends as 4.
  if (cmpw::Sub(x, x, k, y, k) != 0) cmpw::Add(x, x, k, n, k);
}

}  // namespace

int CMP_BinaryInv(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  bool xEven = CMP_IsCMPEven(x) != 0, nEven = CMP_IsCMPEven(n) != 0;
  if (xEven && nEven) return CMP_NO_INVERSE;
  if (IsZero(n)) return CMP_NO_INVERSE;
  int status;
  Scratch reduced;
  if (CMP_Compare(x, n) >= 0) {
    if ((status = CMP_ModularReduce(x, n, reduced.get())) != 0) return status;
    x = reduced.get();
  }
  if (IsOne(n)) return CMP_CMPWordToCMPInt(0, result);
  // The halving steps below need an odd modulus, so an even one takes the extended GCD route
  // through ModInvert.
  if (nEven) return CMP_ModInvert(x, n, result);
  if (IsZero(x)) return CMP_NO_INVERSE;
  // u = x1 * x (mod n) and v = x2 * x (mod n) throughout; halve the even one,
  // subtract the smaller from the larger, until one reaches 1 (or 0: gcd > 1).
  int k = n->length + 1;
  unsigned int bytes = (unsigned int)(5 * k) * 4u;
  CMPWord *w = (CMPWord *)T_malloc(bytes);
  if (w == nullptr) return CMP_MEMORY;
  T_memset(w, 0, bytes);
  CMPWord *u = w, *v = w + k, *x1 = w + 2 * k, *x2 = w + 3 * k, *nw = w + 4 * k;
  T_memcpy(u, x->value, (unsigned int)x->length * 4u);
  T_memcpy(v, n->value, (unsigned int)n->length * 4u);
  T_memcpy(nw, n->value, (unsigned int)n->length * 4u);
  x1[0] = 1;
  status = CMP_NO_INVERSE;
  for (;;) {
    if (WordsIsOne(u, k)) {
      status = 0;
      break;
    }
    if (WordsIsOne(v, k)) {
      T_memcpy(x1, x2, (unsigned int)k * 4u);
      status = 0;
      break;
    }
    // A zero here comes from subtracting equal values, whose common value is a GCD above 1.
    // Leaving now also matters for the loops below, which would not end on zero.
    if (WordsIsZero(u, k) || WordsIsZero(v, k)) break;
    while ((u[0] & 1u) == 0) {
      WordsHalve(u, k);
      WordsHalveMod(x1, nw, k);
    }
    while ((v[0] & 1u) == 0) {
      WordsHalve(v, k);
      WordsHalveMod(x2, nw, k);
    }
    // Both values are odd here, so the difference is even and the next round can halve it. For x =
    // 3, n = 7: v goes 7, 4, 2, 1 while x2 goes 0, 6, 3, 5, and 3 * 5 = 15 = 1 (mod 7).
    if (cmpw::Compare(u, v, k) >= 0) {
      cmpw::Sub(u, u, k, v, k);
      WordsSubMod(x1, x2, nw, k);
    } else {
      cmpw::Sub(v, v, k, u, k);
      WordsSubMod(x2, x1, nw, k);
    }
  }
  if (status == 0) {
    // Result is resized only after x and n were copied into the work block, so it may be either of
    // them.
    status = CMP_reallocNoCopy(k, result);
    if (status == 0) {
      T_memcpy(result->value, x1, (unsigned int)k * 4u);
      result->length = cmpw::Normalised(x1, k);
    }
  }
  VK_WipeAndFree(w, bytes);
  return status;
}

int CMP_ComputeMontCoeff(const CMPInt *n, CMPWord *coefficient) {
  CMPWord n0 = n->value[0];
  if ((n0 & 1u) == 0) return CMP_BAD_MODULUS;
  // Newton's iteration doubles the correct low bits: 3 -> 6 -> 12 -> 24 -> 48.
  CMPWord y = n0;  // n0 * n0 = 1 mod 8
  // If n0 y = 1 + e, the new product is 1 - e^2, hence the doubling. For n0 = 3, y goes from 3 to
  // 3 * (2 - 9) = -21, and 3 * -21 = 1 - 64 is right to 6 bits.
  for (int i = 0; i < 4; ++i) y *= 2 - n0 * y;
  *coefficient = (CMPWord)0 - y;
  return 0;
}

// Computes x R mod n by shifting x up k words and reducing, so it needs no precomputed R^2.
// Requires x < n.
int CMP_ConvertToMont(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  if (CMP_Compare(x, n) >= 0) return CMP_NOT_BELOW_MODULUS;
  int k = n->length;
  Scratch t;
  int status = CMP_reallocNoCopy(2 * k + 1, t.get());
  if (status == 0) status = CMP_Move(x, t.get());
  if (status == 0) status = CMP_ShiftLeftByCMPWords(k, t.get());
  if (status == 0) status = CMP_ModularReduce(t.get(), n, result);
  return status;
}

int CMP_ConvertFromMont(const CMPInt *x, const CMPInt *n, CMPWord coefficient, CMPInt *result) {
  CMPWord one = 1;
  CMPInt oneInt = {1, 1, &one};
  // A Montgomery product with 1 gives x * 1 / R mod n, which removes the factor R. MontProduct's
  // rule that result must be separate from its inputs applies here too.
  return CMP_MontProduct(x, &oneInt, n, coefficient, result);
}

// t holds a double-length value (size words, zero above what was written):
// Montgomery-reduce words 0..k-1 and leave t / R, less n once if not below n,
// in result.
static void MontReduceInto(CMPWord *t, int size, const CMPInt *n, CMPWord c, CMPInt *result) {
  int k = n->length;
  for (int i = 0; i < k; ++i) {
    // With c = -n^-1 mod 2^32, this m makes t[i] + m n[0] a multiple of 2^32, so adding m n clears
    // word i. The rows must run upwards, as each one changes the words the next m is taken from.
    CMPWord m = t[i] * c;
    CMPWord carry = cmpw::MulAdd1(t + i, n->value, k, m);
    cmpw::AddWordCarry(t + i + k, size - i - k, carry);
  }
  int len = size - k;
  // The low k words are now zero, so moving the rest down divides by R exactly. The ranges can
  // overlap, hence memmove.
  T_memmove(t, t + k, (unsigned int)len * 4u);
  len = cmpw::Normalised(t, len);
  // An input below n R leaves less than 2n here, so one subtraction completes the reduction. A
  // length above k already means the value exceeds n, and the k-word comparison is then skipped.
  if (len > k || (len == k && cmpw::Compare(t, n->value, k) >= 0)) {
    cmpw::Sub(t, t, len, n->value, k);
    len = cmpw::Normalised(t, len);
  }
  result->length = len;
}

// Computes a b / R mod n inside result's own buffer. Result must not be a, b or n, because its
// words are resized and cleared before the inputs are read.
int CMP_MontProduct(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPWord coefficient,
                    CMPInt *result) {
  int k = n->length, la = a->length, lb = b->length;
  int size = la + lb + k + 3;
  // Short operands still need room for the k reduction rows: with la = lb = 1 and k = 64 the first
  // formula gives 69 words, which is raised to 131.
  if (size < 2 * k + 3) size = 2 * k + 3;
  int status = CMP_reallocNoCopy(size, result);
  if (status != 0) return status;
  CMPWord *t = result->value;
  // The whole allocated space is cleared and passed on as the size, since the reduction carries
  // into words above the product and expects zeros there.
  size = result->space;
  T_memset(t, 0, (unsigned int)size * 4u);
  cmpw::Mul(t, a->value, la, b->value, lb);
  MontReduceInto(t, size, n, coefficient, result);
  return 0;
}

// Follows the same steps as MontProduct with the dedicated squaring routine, so result must
// likewise be separate from a and n.
int CMP_MontSquare(const CMPInt *a, const CMPInt *n, CMPWord coefficient, CMPInt *result) {
  int k = n->length, la = a->length;
  int size = 2 * la + k + 3;
  if (size < 2 * k + 3) size = 2 * k + 3;
  int status = CMP_reallocNoCopy(size, result);
  if (status != 0) return status;
  CMPWord *t = result->value;
  size = result->space;
  T_memset(t, 0, (unsigned int)size * 4u);
  cmpw::Sqr(t, a->value, la);
  MontReduceInto(t, size, n, coefficient, result);
  return 0;
}

}  // namespace veska
