// Jacobi symbol (binary method) and the Lucas probable-prime test with
// Selfridge's parameter: P = 1, Q = (1 - D) / 4, n passes when U(n + 1) = 0.
#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont64.h"
#include "cmp/cmp_small_mod.h"
#include "cmp/cmp_words.h"

namespace veska {

using cmpw::IsOne;
using cmpw::IsZero;
using cmpw::Scratch;

// (2/n) for odd n, indexed by n mod 8.
static const int tab2[8] = {0, 1, 0, -1, 0, -1, 0, 1};

int CMP_EvaluateJacobiSymbol(int *result, const CMPInt *a, const CMPInt *n,
                             SurrenderContext *surrender) {
  Scratch r0, r1, r2, work;
  CMPInt *A = r0.get(), *N = r1.get(), *T = r2.get();
  int status = CMP_Move(a, A);
  if (status == 0) status = CMP_Move(n, N);
  if (status != 0) return status;
  int s = 1;
  // Each pass at least halves N (N becomes A after A < N), so the loop ends.
  for (unsigned long counter = 1;; ++counter) {
    if (counter % 32 == 0 && CheckSurrender(surrender)) return CMP_CANCELLED;
    if (IsZero(A)) {
      *result = IsOne(N) ? s : 0;
      return 0;
    }
    int word = 0;
    while (A->value[word] == 0) ++word;
    int bit = __builtin_ctz(A->value[word]);
    CMP_ShiftRightByBits(32 * word + bit, A);
    if (bit & 1) s *= tab2[N->value[0] & 7u];
    if (IsZero(N)) {
      // (a/0): only a = 1 answers 1, as the n = 1 case does above.
      *result = IsOne(A) ? s : 0;
      return 0;
    }
    if ((status = cmpw::DivideWith(N, A, nullptr, T, work.get())) != 0) return status;
    if ((A->value[0] & 3u) == 3u && (N->value[0] & 3u) == 3u) s = -s;
    CMPInt *oldN = N;
    N = A;
    A = T;
    T = oldN;
  }
}

// Integer square root by Newton's iteration from above; *square is 1 when
// n is a perfect square.
static int IsPerfectSquare(const CMPInt *n, int *square) {
  *square = 0;
  Scratch x, y, q, r, work;
  int bits = CMP_BitLengthOfCMPInt(n);
  int status = CMP_PowerOfTwo((bits + 1) / 2, x.get());  // x >= sqrt(n)
  // Each step at least halves x - sqrt(n) once near, and it starts within a
  // factor 2: bits + 2 steps are more than enough.
  for (int i = 0; status == 0 && i < bits + 2; ++i) {
    if ((status = cmpw::DivideWith(n, x.get(), q.get(), r.get(), work.get())) != 0) break;
    if ((status = CMP_Add(x.get(), q.get(), y.get())) != 0) break;
    CMP_ShiftRightByBits(1, y.get());
    if (CMP_Compare(y.get(), x.get()) >= 0) break;
    status = CMP_Move(y.get(), x.get());
  }
  if (status != 0) return status;
  if ((status = CMP_Multiply(x.get(), x.get(), y.get())) != 0) return status;
  *square = CMP_Compare(y.get(), n) == 0 ? 1 : 0;
  return 0;
}

int CMP_FindDParam(const CMPInt *n, int *d, CMPInt *dModN, SurrenderContext *surrender) {
  *d = 0;
  int square = 0;
  int status = IsPerfectSquare(n, &square);
  if (status != 0 || square) return status;
  // For a non-square the first D with symbol -1 is small; the bound only
  // guards against callers breaking the odd-n promise.
  Scratch magnitude, reduced;
  for (int mag = 5, sign = 1; mag < (1 << 20); mag += 2, sign = -sign) {
    if ((status = CMP_CMPWordToCMPInt((CMPWord)mag, magnitude.get())) != 0) return status;
    if ((status = CMP_ModularReduce(magnitude.get(), n, reduced.get())) != 0) return status;
    if (sign < 0 && !IsZero(reduced.get())) {
      // (-|D|) mod n = n - (|D| mod n).
      if ((status = CMP_Subtract(n, reduced.get(), magnitude.get())) != 0) return status;
      if ((status = CMP_Move(magnitude.get(), reduced.get())) != 0) return status;
    }
    int symbol = 0;
    if ((status = CMP_EvaluateJacobiSymbol(&symbol, reduced.get(), n, surrender)) != 0)
      return status;
    if (symbol == -1) {
      *d = sign * mag;
      return CMP_Move(reduced.get(), dModN);
    }
  }
  return 0;
}

namespace {

// r = a + b mod n for a, b below n; r may be a or b.
int AddBelow(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *r) {
  int status = CMP_Add(a, b, r);
  if (status == 0 && CMP_Compare(r, n) >= 0) status = CMP_SubtractInPlace(n, r);
  return status;
}

// Scratch of the Lucas steps, kept across the whole ladder.
struct LucasScratch {
  Scratch t1, t2, t3, product, work;
};

// U, V at k to U, V at 2k: U' = U V, V' = (V^2 + D U^2) / 2.
int LucasDouble(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u, CMPInt *v,
                LucasScratch &s) {
  CMPInt *p = s.product.get(), *w = s.work.get();
  int status = cmpw::ModMultiplyWith(u, v, n, s.t1.get(), p, w);
  if (status == 0) status = cmpw::ModMultiplyWith(v, v, n, s.t2.get(), p, w);
  if (status == 0) status = cmpw::ModMultiplyWith(u, u, n, s.t3.get(), p, w);
  if (status == 0) status = cmpw::ModMultiplyWith(s.t3.get(), dModN, n, u, p, w);
  if (status == 0) status = AddBelow(s.t2.get(), u, n, s.t3.get());
  if (status == 0) status = cmpw::ModMultiplyWith(s.t3.get(), half, n, v, p, w);
  if (status == 0) status = CMP_Move(s.t1.get(), u);
  return status;
}

// U, V at k to U, V at k + 1: U' = (U + V) / 2, V' = (D U + V) / 2.
int LucasStep(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u, CMPInt *v,
              LucasScratch &s) {
  CMPInt *p = s.product.get(), *w = s.work.get();
  int status = AddBelow(u, v, n, s.t1.get());
  if (status == 0) status = cmpw::ModMultiplyWith(dModN, u, n, s.t2.get(), p, w);
  if (status == 0) status = cmpw::ModMultiplyWith(s.t1.get(), half, n, u, p, w);
  if (status == 0) status = AddBelow(s.t2.get(), v, n, s.t3.get());
  if (status == 0) status = cmpw::ModMultiplyWith(s.t3.get(), half, n, v, p, w);
  return status;
}

}  // namespace

int CMP_LucasSquare(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u,
                    CMPInt *v) {
  LucasScratch s;
  return LucasDouble(n, dModN, half, u, v, s);
}

int CMP_LucasMultBy11(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u,
                      CMPInt *v) {
  LucasScratch s;
  return LucasStep(n, dModN, half, u, v, s);
}

namespace {

// r = a + b mod n for a, b below n, on m limbs; sum: m limbs apart from
// r. No branch on the values.
void AddMod(Limb *r, const Limb *a, const Limb *b, const Limb *n, int m, Limb *sum) {
  Limb carry = 0;
  for (int i = 0; i < m; ++i) {
    cmpm::Wide t = (cmpm::Wide)a[i] + b[i] + carry;
    sum[i] = (Limb)t;
    carry = (Limb)(t >> 64);
  }
  cmpm::FinalSubtract(r, sum, carry, n, m);
}

// r = a / 2 mod n for a below the odd n: a / 2, or (a + n) / 2 for odd a.
void HalveMod(Limb *r, const Limb *a, const Limb *n, int m) {
  const Limb mask = (Limb)0 - (a[0] & 1);
  Limb carry = 0;
  for (int i = 0; i < m; ++i) {
    cmpm::Wide t = (cmpm::Wide)a[i] + (n[i] & mask) + carry;
    r[i] = (Limb)t;
    carry = (Limb)(t >> 64);
  }
  for (int i = 0; i < m; ++i) r[i] = (r[i] >> 1) | ((i + 1 < m ? r[i + 1] : carry) << 63);
}

// Selfridge's D = 5, -7, 9, -11, ...: the entries a secret n scans.
constexpr int kSecretDCount = 64;
constexpr int kSecretDBits = 8;  // every |D| scanned is below 2^8

// (a / q) for an odd q and a below q, both below 2^kSecretDBits: the binary
// method for a fixed number of steps, each a masked swap (by reciprocity,
// negating when a and q are both 3 mod 4) and subtraction where a is odd,
// then a halving (negating by (2 / q) while a is not 0). A step lowers
// log2 a + log2 q by at least 1 until a is 0, so 2 kSecretDBits + 2 steps
// bring a to 0. All-ones when the symbol is -1, else 0. No branch or
// address on a.
uint32_t JacobiIsMinusOne(uint32_t a, uint32_t q) {
  uint32_t negate = 0;
  for (int i = 0; i < 2 * kSecretDBits + 2; ++i) {
    const uint32_t odd = ct::MaskOf<uint32_t>(a & 1);
    const uint32_t swap = odd & ct::LessMask<uint32_t>(a, q);
    negate ^= swap & ((a & q) >> 1) & 1;
    const uint32_t t = (a ^ q) & swap;
    a ^= t;
    q ^= t;
    a -= q & odd;
    negate ^= ~ct::ZeroMask<uint32_t>(a) & ((q >> 1) ^ (q >> 2)) & 1;
    a >>= 1;
  }
  // (0 / q) is 1 for q = 1, else 0.
  return ct::EqualMask<uint32_t>(q, 1) & ct::MaskOf<uint32_t>(negate);
}

// D mod n on m limbs for the first D of the list with (D / n) = -1, for an
// odd n above every |D| scanned: every entry is reduced and its symbol
// taken, and the first -1 kept by masks, so which entry it is stays
// secret. For odd n and D = 1 mod 4, (D / n) = (n / |D|) = (n mod |D| / |D|).
// All-ones when some entry has symbol -1 (never so for a square n).
Limb SecretDParam(const CMPInt *n, const Limb *nl, int m, Limb *dl) {
  uint32_t found = 0, q = 0, negative = 0;
  for (int i = 0; i < kSecretDCount; ++i) {
    const uint32_t mag = 5 + 2 * (uint32_t)i;
    const SmallModulus mod = SmallModulusOf(mag);
    const uint32_t take = JacobiIsMinusOne(ResidueSmall(mod, n->value, n->length), mag) & ~found;
    found |= take;
    q = ct::Select<uint32_t>(take, mag, q);
    negative = ct::Select<uint32_t>(take, ct::MaskOf<uint32_t>((uint32_t)i & 1), negative);
  }
  // D mod n: |D|, or n - |D| for a negative D.
  const Limb neg = (Limb)0 - (Limb)(negative & 1);
  Limb borrow = q;
  for (int i = 0; i < m; ++i) {
    const Limb diff = nl[i] - borrow;
    borrow = ct::LessMask<Limb>(nl[i], borrow) & 1;
    dl[i] = ct::Select<Limb>(neg, diff, i == 0 ? (Limb)q : 0);
  }
  return (Limb)0 - (Limb)(found & 1);
}

}  // namespace

int LucasTestWith(const CMPInt *n, int *result, SurrenderContext *surrender, KernelChoice choice,
                  bool secretN) {
  *result = 0;
  if (!OddPublished(n) || IsOne(n)) return 0;
  Scratch dModN;
  int status = 0;
  // A secret n above every |D| of the list takes its D from the list by
  // masks; where no entry has symbol -1 (n a square, or odds near 2^-59
  // for a prime) whether it has is public, and the search goes on as for a
  // public n.
  const int bits = PublishedBitLength(n);
  bool scanned = secretN && bits > kSecretDBits;
  int d = 0;
  if (!scanned) {
    status = CMP_FindDParam(n, &d, dModN.get(), surrender);
    if (status != 0 || d == 0) return status;  // no D: n is a square, composite
  }
  // The ladder over the bits of n + 1 in Montgomery form: halving
  // commutes with the factor R, so the product by (n + 1) / 2, the inverse
  // of 2, is a shift; a value is 0 exactly when its form is.
  const int m = LimbCount(n);
  Workspace work;
  Limb *nl, *rr, *dm, *u, *v, *t1, *t2, *t3, *sum, *scratch, *div;
  status = work.Carve({{&nl, m},
                       {&rr, m},
                       {&dm, m},
                       {&u, m},
                       {&v, m},
                       {&t1, m},
                       {&t2, m},
                       {&t3, m},
                       {&sum, m},
                       {&scratch, KernelScratch(m)},
                       {&div, DivisionScratch(m)}});
  if (status != 0) return status;
  ToLimbs(n, nl, m);
  if (scanned) {
    Limb found = SecretDParam(n, nl, m, t1);
    VESKA_DECLASSIFY(&found, sizeof found);
    if (found == 0) {
      status = CMP_FindDParam(n, &d, dModN.get(), surrender);
      if (status != 0 || d == 0) return status;
      ToLimbs(dModN.get(), t1, m);
    }
  } else {
    ToLimbs(dModN.get(), t1, m);
  }
  const Limb n0 = cmpm::NegInverse(nl[0]);
  const cmpm::Kernels kern = cmpm::SelectKernels(m, choice == KernelChoice::PortableOnly);
  if (secretN)
    cmpm::RRSecret(kern, nl, n0, m, bits, rr, t2, scratch);
  else
    MontRR(nl, m, rr, div);
  kern.mul(dm, t1, rr, nl, n0, m, scratch);  // D R
  for (int i = 0; i < m; ++i) t1[i] = 0;
  t1[0] = 1;
  kern.mul(u, t1, rr, nl, n0, m, scratch);  // U = V = 1: R mod n
  for (int i = 0; i < m; ++i) v[i] = u[i];
  // k = n + 1, its carry run through every word (no branch on where it
  // stops); n + 1 gains a word only for n = 2^(32 w) - 1, which is public.
  Scratch k;
  if ((status = CMP_Move(n, k.get())) != 0) return status;
  uint64_t carry = 1;
  for (int i = 0; i < k->length; ++i) {
    carry += k->value[i];
    k->value[i] = (CMPWord)carry;
    carry >>= 32;
  }
  VESKA_DECLASSIFY(&carry, sizeof carry);
  if (carry != 0) {
    const int len = k->length;
    if (k->space < len + 1 && (status = CMP_realloc(len + 2, k.get())) != 0) return status;
    k->value[len] = 1;
    k->length = len + 1;
  }
  for (int i = PublishedBitLength(k.get()) - 2; i >= 0; --i) {
    // U, V at j to U, V at 2j: U' = U V, V' = (V^2 + D U^2) / 2.
    kern.mul(t1, u, v, nl, n0, m, scratch);
    kern.sqr(t2, v, nl, n0, m, scratch);
    kern.sqr(t3, u, nl, n0, m, scratch);
    kern.mul(u, t3, dm, nl, n0, m, scratch);
    AddMod(t3, t2, u, nl, m, sum);
    HalveMod(v, t3, nl, m);
    for (int j = 0; j < m; ++j) u[j] = t1[j];
    // U, V at j to U, V at j + 1: U' = (U + V) / 2, V' = (D U + V) / 2,
    // made for every bit and kept where the bit of n + 1 is set, so that no
    // branch or address follows the bits of a secret n.
    AddMod(t1, u, v, nl, m, sum);
    kern.mul(t2, dm, u, nl, n0, m, scratch);
    AddMod(t3, t2, v, nl, m, sum);
    HalveMod(t1, t1, nl, m);
    HalveMod(t3, t3, nl, m);
    const Limb keep = ct::MaskOf<Limb>((Limb)CMP_GetBitsFromCMPInt(k.get(), i, 1));
    ct::CopyIf<Limb>(keep, u, t1, (std::size_t)m);
    ct::CopyIf<Limb>(keep, v, t3, (std::size_t)m);
  }
  // The verdict is public.
  Limb any = 0;
  for (int i = 0; i < m; ++i) any |= u[i];
  VESKA_DECLASSIFY(&any, sizeof any);
  *result = any == 0 ? 1 : 0;
  return 0;
}

int CMP_LucasLehmerTest(const CMPInt *n, int *result, SurrenderContext *surrender) {
  return LucasTestWith(n, result, surrender, KernelChoice::Best, false);
}

}  // namespace veska
