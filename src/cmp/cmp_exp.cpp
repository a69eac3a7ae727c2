// Modular exponentiation, CRT exponentiation, the power table, the
// modular-operations table and the surrender check.
#include "cmp/cmp.h"
#include "support/ct.h"
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont64.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"

namespace veska {

using cmpw::IsZero;
using cmpw::Scratch;

int CheckSurrender(SurrenderContext *surrender) {
  if (surrender == nullptr || surrender->Surrender == nullptr) return 0;
  return surrender->Surrender(surrender->handle) != 0 ? 1 : 0;
}

void A_SetModularOperations(A_ModularOperations *table, CMP_ModExpFunction modExp,
                            CMP_ModExpCRTFunction modExpCRT, CMP_ModInvertFunction modInvert,
                            CMP_ModReduceFunction modReduce, CMP_GCDFunction computeGCD,
                            CMP_ModMultiplyFunction modMultiply) {
  table->ModExp = modExp != nullptr ? modExp : CMP_ModExp;
  table->ModExpCRT = modExpCRT != nullptr ? modExpCRT : CMP_ModExpCRT;
  table->ModInvert = modInvert != nullptr ? modInvert : CMP_ModInvert;
  table->ModReduce = modReduce != nullptr ? modReduce : CMP_ModularReduce;
  table->ComputeGCD = computeGCD != nullptr ? computeGCD : CMP_ComputeGCD;
  table->ModMultiply = modMultiply != nullptr ? modMultiply : CMP_ModMultiply;
  table->ModExpSecret = CMP_ModExpSecret;
}

int CMP_ComputeLogOfTableSize(int bitLength) {
  if (bitLength < 4) return 1;
  if (bitLength < 16) return 2;
  if (bitLength < 64) return 3;
  return 4;
}

CMPWord CMP_GetBitsFromWord(CMPWord w, int low, int count) {
  if (low < 0 || low >= 32 || count <= 0) return 0;
  w >>= low;
  return count >= 32 ? w : w & (((CMPWord)1 << count) - 1);
}

CMPWord CMP_GetBitsFromCMPInt(const CMPInt *x, int low, int count) {
  if (low < 0 || count <= 0) return 0;
  if (count > 32) count = 32;
  int word = low / 32, bit = low % 32;
  uint64_t v = 0;
  if (word < x->length) v = x->value[word];
  if (word + 1 < x->length) v |= (uint64_t)x->value[word + 1] << 32;
  v >>= bit;
  return (CMPWord)(count >= 32 ? v : v & (((uint64_t)1 << count) - 1));
}

CMPWord CMP_GetMSBitFromWord(CMPWord w) {
  return w == 0 ? 0 : (CMPWord)1 << (31 - __builtin_clz(w));
}

void CMP_DestructExponentTable(int w, int **flags, CMPInt **table) {
  unsigned int size = 1u << w;
  if (*table != nullptr) {
    for (unsigned int i = 0; i < size; ++i) CMP_Destructor(&(*table)[i]);
    VK_WipeAndFree(*table, size * (unsigned int)sizeof(CMPInt));
    *table = nullptr;
  }
  if (*flags != nullptr) {
    VK_WipeAndFree(*flags, size * (unsigned int)sizeof(int));
    *flags = nullptr;
  }
}

int CMP_InitExponentTable(int w, const CMPInt *modulus, CMPWord coefficient, const CMPInt *base,
                          int **flags, CMPInt **table, SurrenderContext *surrender) {
  if (*flags != nullptr || *table != nullptr) return CMP_BAD_ARGUMENT;
  if (w < 1 || w > 16) return CMP_BAD_ARGUMENT;
  unsigned int size = 1u << w;
  *flags = (int *)T_malloc(size * (unsigned int)sizeof(int));
  if (*flags == nullptr) return CMP_MEMORY;
  *table = (CMPInt *)T_malloc(size * (unsigned int)sizeof(CMPInt));
  if (*table == nullptr) return CMP_MEMORY;
  for (unsigned int i = 0; i < size; ++i) {
    (*flags)[i] = 0;
    CMP_Constructor(&(*table)[i]);
  }
  CMPWord one = 1;
  CMPInt oneInt = {1, 1, &one};
  int status = CMP_ConvertToMont(&oneInt, modulus, &(*table)[0]);
  if (status != 0) return status;
  (*flags)[0] = 1;
  if ((status = CMP_ConvertToMont(base, modulus, &(*table)[1])) != 0) return status;
  (*flags)[1] = 1;
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  for (int i = 1; i < w; ++i) {
    unsigned int e = 1u << i;
    status = CMP_MontSquare(&(*table)[e / 2], modulus, coefficient, &(*table)[e]);
    if (status != 0) return status;
    (*flags)[e] = 1;
  }
  return 0;
}

// Smallest j in 1..f/2 with entries j and f - j present, or 0.
static int FindPair(int f, const int *flags) {
  for (int j = 1; j <= f / 2; ++j)
    if (flags[j] && flags[f - j]) return j;
  return 0;
}

int CMP_GenerateNewExponent(const CMPInt *modulus, CMPWord coefficient, int b, int *flags,
                            CMPInt *table) {
  if (flags[b]) return 0;
  flags[b] = 1;
  int j = FindPair(b, flags);
  if (j != 0) return CMP_MontProduct(&table[j], &table[b - j], modulus, coefficient, &table[b]);
  // Walk down the bits of b: prefix e taken so far, f the bits still to take.
  int e = 0, f = b;
  bool firstPass = true;
  while (f != 0) {
    if (!firstPass) {
      j = FindPair(f, flags);
      if (j != 0) {
        int status;
        if (!flags[f]) {
          flags[f] = 1;
          status = CMP_MontProduct(&table[j], &table[f - j], modulus, coefficient, &table[f]);
          if (status != 0) return status;
        }
        return CMP_MontProduct(&table[f], &table[e], modulus, coefficient, &table[b]);
      }
    }
    firstPass = false;
    int c = (int)CMP_GetMSBitFromWord((CMPWord)f);
    int next = e | c;
    // Powers of two are present from the start, so the first prefix is too.
    if (e != 0 && (!flags[next] || next == b)) {
      flags[next] = 1;
      int status = CMP_MontProduct(&table[c], &table[e], modulus, coefficient, &table[next]);
      if (status != 0) return status;
    }
    e = next;
    f &= ~c;
  }
  return 0;
}

namespace {

inline int Bit(const CMPInt *x, int i) { return (int)((x->value[i / 32] >> (i % 32)) & 1u); }

// Sliding-window width for the kernel schedule (odd powers 1 .. 2^W - 1).
// A short exponent with few ones (65537) needs no table.
int SlidingWidth(const CMPInt *exponent, int bits) {
  if (bits <= 32 && exponent->length == 1 && __builtin_popcount(exponent->value[0]) <= 2) return 1;
  if (bits > 671) return 6;
  if (bits > 239) return 5;
  if (bits > 79) return 4;
  if (bits > 23) return 3;
  if (bits > 5) return 2;
  return 1;
}

// Fixed-window width (every power 0 .. 2^W - 1) for an exponent of span
// bits and m-limb operands: the fewest products, table entries and scanned
// limbs, with a product costing about 3 m^2 and a scanned limb about 1/2
// (the squarings are the same for every width).
int FixedWidth(int span, int m) {
  const long product = 3L * m * m;
  int best = 1;
  long bestCost = -1;
  for (int W = 1; W <= 6; ++W) {
    long windows = (span + W - 1) / W;
    long cost = windows * (product + (1L << W) * m / 2) + ((1L << W) - 2) * product;
    if (bestCost < 0 || cost < bestCost) best = W, bestCost = cost;
  }
  return best;
}

// The table of the fixed schedule as the scan reads it: limb t of entry e
// at columns[t * entries + e], so one limb of every entry is one run of
// memory.
void ToColumns(const Limb *table, int entries, int m, Limb *columns) {
  for (int e = 0; e < entries; ++e)
    for (int t = 0; t < m; ++t) columns[t * entries + e] = table[e * m + t];
}

// out = entry index of the table in columns (entries even, at most 64),
// reading every entry alike: the addresses touched do not depend on index,
// and the masks have no branch. Two entries at a time where the compiler
// has vectors.
void ScanEntry(Limb *__restrict out, const Limb *__restrict columns, int entries,
               unsigned int index, int m) {
  typedef Limb Pair __attribute__((vector_size(16)));
  typedef Limb LoosePair __attribute__((vector_size(16), aligned(8)));
  Pair masks[32];
  const int pairs = entries / 2;
  for (int k = 0; k < pairs; ++k) {
    masks[k] =
        Pair{ct::EqualMask<Limb>((Limb)(2 * k), index), ct::EqualMask<Limb>(2 * k + 1, index)};
  }
  for (int t = 0; t < m; ++t) {
    const LoosePair *column = (const LoosePair *)(columns + t * entries);
    Pair acc0 = {0, 0}, acc1 = {0, 0};
    int k = 0;
    for (; k + 2 <= pairs; k += 2) {
      acc0 |= column[k] & masks[k];
      acc1 |= column[k + 1] & masks[k + 1];
    }
    if (k < pairs) acc0 |= column[k] & masks[k];
    acc0 |= acc1;
    out[t] = acc0[0] | acc0[1];
  }
}

// x < n without a branch on x's words (the base may be secret); only the
// answer, public for valid input, is branched on.
bool Below(const CMPInt *x, const CMPInt *n) {
  if (x->length > n->length) return false;  // normalised: a longer x is larger
  CMPWord borrow = 0;
  for (int i = 0; i < n->length; ++i) {
    uint64_t d = (uint64_t)(i < x->length ? x->value[i] : 0) - n->value[i] - borrow;
    borrow = (CMPWord)(d >> 32) & 1u;
  }
  VESKA_DECLASSIFY(&borrow, sizeof borrow);
  return borrow != 0;
}

// Everything one exponentiation works on, in one block from T_malloc.
struct Work {
  Limb *block = nullptr;
  unsigned int bytes = 0;
  ~Work() {
    if (block != nullptr) VK_WipeAndFree(block, bytes);
  }
};

// out = x R mod n for x below n (x R / n by long division). div: 5m + 3 limbs.
void ToMont(const CMPInt *x, const Limb *n, int m, Limb *out, Limb *div) {
  const int mx = LimbCount(x);
  Limb *u = div;  // m zero limbs, then x
  for (int i = 0; i < m; ++i) u[i] = 0;
  ToLimbs(x, u + m, mx);
  DivModLimbs(u, m + mx, n, m, nullptr, out, div + 2 * m);
}

}  // namespace

int ModExpWith(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus, CMPInt *result,
               SurrenderContext *surrender, ExpSchedule schedule, KernelChoice choice,
               const MontModulus *known) {
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  CMPWord coefficient;
  int status = CMP_ComputeMontCoeff(modulus, &coefficient);
  if (status != 0) return status;
  const bool fixed = schedule == ExpSchedule::Fixed;
  const bool polling = surrender != nullptr && surrender->Surrender != nullptr;
  // The fixed schedule walks every bit of the exponent's words, so its work
  // depends on their count alone; it reads the bit length only to place
  // polls when there is someone to poll.
  const int span = 32 * exponent->length;
  const int bits = !fixed || polling ? CMP_BitLengthOfCMPInt(exponent) : 0;
  const int k = modulus->length, m = (k + 1) / 2;
  if (known != nullptr && known->m != m) known = nullptr;
  const int W = fixed ? FixedWidth(span, m) : SlidingWidth(exponent, bits);
  const int entries = fixed ? 1 << W : 1 << (W - 1);
  // Workspace: modulus, powers, a spare operand, accumulator, kernel scratch
  // (2m + 2), division scratch (5m + 3), the fixed schedule's columns.
  const int limbs = m + entries * m + m + m + (2 * m + 2) + (5 * m + 3) + (fixed ? entries * m : 0);
  if (limbs > (1 << 24)) return CMP_MEMORY;
  Work work;
  work.bytes = (unsigned int)limbs * (unsigned int)sizeof(Limb);
  work.block = (Limb *)T_malloc(work.bytes);
  if (work.block == nullptr) return CMP_MEMORY;
  T_memset(work.block, 0, work.bytes);
  Limb *n = work.block, *table = n + m, *spare = table + entries * m, *acc = spare + m,
       *scratch = acc + m, *div = scratch + (2 * m + 2), *columns = div + (5 * m + 3);
  ToLimbs(modulus, n, m);
  const Limb n0 = cmpm::NegInverse(n[0]);
  const cmpm::Kernels kern = cmpm::SelectKernels(m, choice == KernelChoice::PortableOnly);

  // The table seeding: Montgomery 1 (so a modulus of 1 is 264) and the base.
  if (k == 1 && modulus->value[0] == 1) status = CMP_NOT_BELOW_MODULUS;
  if (status == 0 && !(fixed ? Below(base, modulus) : CMP_Compare(base, modulus) < 0))
    status = CMP_NOT_BELOW_MODULUS;
  if (status == 0 && CheckSurrender(surrender)) status = CMP_CANCELLED;
  // base R mod n. The fixed schedule multiplies by R^2 mod n, which depends
  // on n alone, rather than dividing the base; so does the sliding one when
  // R^2 mod n is known.
  Limb *power1 = fixed ? table + m : table;
  if (status == 0 && !fixed && known == nullptr) ToMont(base, n, m, power1, div);
  if (status == 0 && !fixed && known != nullptr) {
    ToLimbs(base, spare, m);
    kern.mul(power1, spare, known->rr, n, n0, m, scratch);
  }
  if (status == 0 && fixed) {
    if (known != nullptr)
      for (int i = 0; i < m; ++i) acc[i] = known->rr[i];
    else
      MontRR(n, m, acc, div);
    ToLimbs(base, spare, m);
    kern.mul(power1, spare, acc, n, n0, m, scratch);
    for (int t = 0; t < m; ++t) spare[t] = 0;
    spare[0] = 1;
    kern.mul(table, spare, acc, n, n0, m, scratch);  // 1 R
  }

  // Polls fall before every fixed window of width w after the first one,
  // whose top bits are P0, P0 - w, ...; either schedule polls once for each
  // of those bit positions it passes.
  int w = 1, p0 = -1;
  if (polling) {
    w = CMP_ComputeLogOfTableSize(bits);
    p0 = bits - (bits < w ? bits : w) - 1;
  }
  auto cancelledWithin = [&](int hi, int lo) {
    if (!polling) return false;
    for (int p = hi; p >= lo; --p)
      if (p <= p0 && (p0 - p) % w == 0 && CheckSurrender(surrender)) return true;
    return false;
  };

  // x^0 = 1 below any modulus above 1 (the fixed schedule gets there by
  // itself from a zero word).
  const bool zeroExponent = fixed ? span == 0 : IsZero(exponent);
  bool plain = false;  // acc already out of Montgomery form
  if (status == 0 && zeroExponent) {
    acc[0] = 1;
  } else if (status == 0 && fixed) {
    // Entry j holds base^j R: products by the base.
    for (int j = 2; j < entries; ++j)
      kern.mul(table + j * m, table + (j - 1) * m, power1, n, n0, m, scratch);
    ToColumns(table, entries, m, columns);
    // Windows of W bits from the bottom; the top one takes what is left.
    int lo = (span - 1) / W * W;
    if (cancelledWithin(span - 1, lo)) status = CMP_CANCELLED;
    if (status == 0)
      ScanEntry(acc, columns, entries, CMP_GetBitsFromCMPInt(exponent, lo, span - lo), m);
    while (status == 0 && lo > 0) {
      if (cancelledWithin(lo - 1, lo - W)) {
        status = CMP_CANCELLED;
        break;
      }
      lo -= W;
      for (int t = 0; t < W; ++t) kern.sqr(acc, acc, n, n0, m, scratch);
      ScanEntry(spare, columns, entries, CMP_GetBitsFromCMPInt(exponent, lo, W), m);
      kern.mul(acc, acc, spare, n, n0, m, scratch);
    }
  } else if (status == 0) {
    // Odd powers base^1, base^3, ... from base^2.
    if (entries > 1) {
      kern.sqr(spare, table, n, n0, m, scratch);
      for (int i = 1; i < entries; ++i)
        kern.mul(table + i * m, table + (i - 1) * m, spare, n, n0, m, scratch);
    }
    // With single-bit windows (65537, 3) spare keeps the base itself: a
    // last product by it, rather than by base R, leaves Montgomery form on
    // the way and saves the product by 1.
    if (entries == 1) ToLimbs(base, spare, m);
    bool started = false;
    int i = bits - 1;
    while (i >= 0 && status == 0) {
      if (!Bit(exponent, i)) {
        if (cancelledWithin(i, i)) {
          status = CMP_CANCELLED;
          break;
        }
        kern.sqr(acc, acc, n, n0, m, scratch);
        --i;
        continue;
      }
      int j = i - W + 1 < 0 ? 0 : i - W + 1;
      while (!Bit(exponent, j)) ++j;
      if (cancelledWithin(i, j)) {
        status = CMP_CANCELLED;
        break;
      }
      int value = 0;
      for (int t = i; t >= j; --t) value = (value << 1) | Bit(exponent, t);
      const Limb *power = table + (value >> 1) * m;
      if (!started) {
        for (int t = 0; t < m; ++t) acc[t] = power[t];
        started = true;
      } else {
        for (int t = i; t >= j; --t) kern.sqr(acc, acc, n, n0, m, scratch);
        plain = entries == 1 && j == 0;
        kern.mul(acc, acc, plain ? spare : power, n, n0, m, scratch);
      }
      i = j - 1;
    }
  }
  if (status == 0 && !zeroExponent && !plain) {
    // Out of Montgomery form: multiply by 1.
    for (int t = 0; t < m; ++t) spare[t] = 0;
    spare[0] = 1;
    kern.mul(acc, acc, spare, n, n0, m, scratch);
  }
  if (status == 0) status = FromLimbs(acc, m, result);
  return status;
}

namespace {

// r = a + b mod p for a, b below p; r may be a or b. No branch or address
// depends on the values.
void ModAddLimbs(Limb *r, const Limb *a, const Limb *b, const Limb *p, int m) {
  Limb carry = 0, borrow = 0;
  for (int i = 0; i < m; ++i) {
    unsigned __int128 t = (unsigned __int128)a[i] + b[i] + carry;
    r[i] = (Limb)t;
    carry = (Limb)(t >> 64);
  }
  for (int i = 0; i < m; ++i) {
    unsigned __int128 t = (unsigned __int128)r[i] - p[i] - borrow;
    r[i] = (Limb)t;
    borrow = (Limb)(t >> 64) & 1;
  }
  // The sum was below p (no carry out, and taking p off borrowed): add p back.
  const Limb back = ct::MaskOf(borrow & (carry ^ 1));
  carry = 0;
  for (int i = 0; i < m; ++i) {
    unsigned __int128 t = (unsigned __int128)r[i] + (p[i] & back) + carry;
    r[i] = (Limb)t;
    carry = (Limb)(t >> 64);
  }
}

// out = v R mod p for v of len limbs, however long: Horner over v's m-limb
// chunks from the top, acc R <- (acc R) R^2 / R + chunk R^2 / R, so every
// product has one factor below p. A v of at most m limbs costs the one
// product of a plain conversion. The work depends on len and m alone.
// chunk: m limbs; scratch: the kernel's 2m + 2.
void WideToMont(const Limb *v, int len, const Limb *pl, const Limb *rr, Limb n0, int m,
                const cmpm::Kernels &kern, Limb *out, Limb *chunk, Limb *scratch) {
  const int chunks = len <= m ? 1 : (len + m - 1) / m;
  for (int c = chunks - 1; c >= 0; --c) {
    for (int i = 0; i < m; ++i) chunk[i] = c * m + i < len ? v[c * m + i] : 0;
    if (c == chunks - 1) {
      kern.mul(out, chunk, rr, pl, n0, m, scratch);
      continue;
    }
    kern.mul(out, out, rr, pl, n0, m, scratch);
    kern.mul(chunk, chunk, rr, pl, n0, m, scratch);
    ModAddLimbs(out, out, chunk, pl, m);
  }
}

// v[0..limbs) = x's first 2 limbs words. m1 and m2 come from the
// exponentiations, whose results fill all the words of their modulus's
// limbs: those are read, not x's length, which would tell their top zeros.
void LoadFilled(const CMPInt *x, int limbs, Limb *v) {
  for (int i = 0; i < limbs; ++i) v[i] = 0;
  for (int i = 0; i < 2 * limbs; ++i) v[i / 2] |= (Limb)x->value[i] << (32 * (i % 2));
}

// y = m2 + q ((m1 - m2) qInv mod p) with the Montgomery kernels of p (odd),
// so no branch or address depends on the halves m1 and m2, whatever the
// shape of the key: m1 and m2 enter Montgomery form through R^2 mod p (m2
// by chunks when q has more limbs than p), the difference is corrected with
// a mask, a qInv longer than p is reduced the same way, and the product by
// q is schoolbook.
int Recombine(const CMPInt *m1, const CMPInt *m2, const CMPInt *p, const CMPInt *q,
              const CMPInt *qInv, CMPInt *result, KernelChoice choice, const MontModulus *knownP) {
  if (!CMP_IsCMPOdd(p)) return CMP_BAD_MODULUS;
  const int m = LimbCount(p), mq = LimbCount(q), mi = LimbCount(qInv);
  const int wide = mq > mi ? mq : mi;
  // p, R^2, a, b, spare, kernel scratch (2m + 2), division scratch
  // (5m + 3), wide (m2, q or qInv), y (m + mq + 1).
  const int limbs = 5 * m + (2 * m + 2) + (5 * m + 3) + wide + (m + mq + 1);
  Work work;
  work.bytes = (unsigned int)limbs * (unsigned int)sizeof(Limb);
  work.block = (Limb *)T_malloc(work.bytes);
  if (work.block == nullptr) return CMP_MEMORY;
  T_memset(work.block, 0, work.bytes);
  Limb *pl = work.block, *rr = pl + m, *a = rr + m, *b = a + m, *spare = b + m,
       *scratch = spare + m, *div = scratch + (2 * m + 2), *v = div + (5 * m + 3), *y = v + wide;
  ToLimbs(p, pl, m);
  const Limb n0 = cmpm::NegInverse(pl[0]);
  const cmpm::Kernels kern = cmpm::SelectKernels(m, choice == KernelChoice::PortableOnly);
  if (knownP != nullptr && knownP->m == m)
    for (int i = 0; i < m; ++i) rr[i] = knownP->rr[i];
  else
    MontRR(pl, m, rr, div);
  LoadFilled(m1, m, spare);
  kern.mul(a, spare, rr, pl, n0, m, scratch);  // m1 R
  LoadFilled(m2, mq, v);
  WideToMont(v, mq, pl, rr, n0, m, kern, b, spare, scratch);  // m2 R mod p
  // a = a - b, plus p when that borrowed.
  Limb borrow = 0;
  for (int i = 0; i < m; ++i) {
    unsigned __int128 d = (unsigned __int128)a[i] - b[i] - borrow;
    a[i] = (Limb)d;
    borrow = (Limb)(d >> 64) & 1;
  }
  const Limb mask = ct::MaskOf(borrow);
  Limb carry = 0;
  for (int i = 0; i < m; ++i) {
    unsigned __int128 t = (unsigned __int128)a[i] + (pl[i] & mask) + carry;
    a[i] = (Limb)t;
    carry = (Limb)(t >> 64);
  }
  if (mi <= m) {
    ToLimbs(qInv, spare, m);
  } else {  // qInv mod p: into Montgomery form by chunks, and out by a product by 1
    ToLimbs(qInv, v, mi);
    WideToMont(v, mi, pl, rr, n0, m, kern, b, spare, scratch);
    for (int i = 0; i < m; ++i) spare[i] = 0;
    spare[0] = 1;
    kern.mul(spare, b, spare, pl, n0, m, scratch);
  }
  kern.mul(b, a, spare, pl, n0, m, scratch);  // h = (m1 - m2) qInv mod p
  // y = m2 + h q.
  Limb *ql = v;
  ToLimbs(q, ql, mq);
  LoadFilled(m2, mq, y);
  for (int i = 0; i < m; ++i) {
    Limb c = 0;
    for (int j = 0; j < mq; ++j) {
      unsigned __int128 t = (unsigned __int128)b[i] * ql[j] + y[i + j] + c;
      y[i + j] = (Limb)t;
      c = (Limb)(t >> 64);
    }
    for (int j = i + mq; j < m + mq + 1; ++j) {  // the whole way, whatever c is
      unsigned __int128 t = (unsigned __int128)y[j] + c;
      y[j] = (Limb)t;
      c = (Limb)(t >> 64);
    }
  }
  return FromLimbs(y, m + mq + 1, result);
}

}  // namespace

// What may leak: the surrender polls of the two exponentiations are placed
// by the bit lengths of dP and dQ (as those of CMP_ModExpSecret by its
// exponent's, DSA's k among them), so a caller that counts its polls learns
// those lengths; the work itself depends on the word counts of p, q, dP,
// dQ and qInv alone. An even p or q fails in its exponentiation (263)
// before anything is recombined.
int ModExpCRTWith(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                  const CMPInt *dQ, const CMPInt *qInv, CMPInt *result, SurrenderContext *surrender,
                  KernelChoice choice, const MontModulus *knownP, const MontModulus *knownQ) {
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  Scratch t, m1, m2;
  int status = CMP_ModularReduce(x, p, t.get());
  if (status == 0)
    status = ModExpWith(t.get(), dP, p, m1.get(), surrender, ExpSchedule::Fixed, choice, knownP);
  if (status == 0) status = CMP_ModularReduce(x, q, t.get());
  if (status == 0)
    status = ModExpWith(t.get(), dQ, q, m2.get(), surrender, ExpSchedule::Fixed, choice, knownQ);
  if (status == 0 && CheckSurrender(surrender)) status = CMP_CANCELLED;
  if (status == 0) status = Recombine(m1.get(), m2.get(), p, q, qInv, result, choice, knownP);
  return status;
}

int CRTCombine(const CMPInt *m1, const CMPInt *m2, const CMPInt *p, const CMPInt *q,
               const CMPInt *qInv, CMPInt *result) {
  Scratch t, h, r;
  int status = CMP_ModSubtract(m1, m2, p, t.get());
  if (status == 0) status = CMP_ModMultiply(t.get(), qInv, p, h.get());
  if (status == 0) status = CMP_Multiply(h.get(), q, r.get());
  if (status == 0) status = CMP_AddInPlace(m2, r.get());
  if (status == 0) status = CMP_Move(r.get(), result);
  return status;
}

int CMP_ModExp(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus, CMPInt *result,
               SurrenderContext *surrender) {
  return ModExpWith(base, exponent, modulus, result, surrender, ExpSchedule::Sliding,
                    KernelChoice::Best);
}

int CMP_ModExpSecret(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus,
                     CMPInt *result, SurrenderContext *surrender) {
  return ModExpWith(base, exponent, modulus, result, surrender, ExpSchedule::Fixed,
                    KernelChoice::Best);
}

int CMP_ModExpCRT(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                  const CMPInt *dQ, const CMPInt *qInv, CMPInt *result,
                  SurrenderContext *surrender) {
  return ModExpCRTWith(x, p, q, dP, dQ, qInv, result, surrender, KernelChoice::Best);
}

}  // namespace veska
