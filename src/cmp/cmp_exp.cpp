// Modular exponentiation, CRT exponentiation, the power table, the
// modular-operations table and the surrender check.
#include "cmp/cmp.h"
#include "support/ct.h"
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont52.h"
#include "cmp/cmp_mont64.h"
#include "cmp/cmp_words.h"
#include "support/cpu.h"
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
        Pair{ct::EqualMask<Limb>(2 * (Limb)k, index), ct::EqualMask<Limb>(2 * (Limb)k + 1, index)};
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

// out = x R mod n for x below n (x R / n by long division). div: 5m + 3 limbs.
void ToMont(const CMPInt *x, const Limb *n, int m, Limb *out, Limb *div) {
  const int mx = LimbCount(x);
  Limb *u = div;  // m zero limbs, then x
  for (int i = 0; i < m; ++i) u[i] = 0;
  ToLimbs(x, u + m, mx);
  DivModLimbs(u, m + mx, n, m, nullptr, out, div + 2 * m);
}

// The surrender polls of an exponentiation of bits bits: they fall before
// every fixed window of width w after the first one, whose top bits are
// p0, p0 - w, ...; either schedule polls once for each of those bit
// positions it passes.
class Polls {
 public:
  Polls(SurrenderContext *surrender, int bits) : surrender_(surrender) {
    if (surrender == nullptr || surrender->Surrender == nullptr) return;
    w_ = CMP_ComputeLogOfTableSize(bits);
    p0_ = bits - (bits < w_ ? bits : w_) - 1;
  }
  static bool Wanted(const SurrenderContext *surrender) {
    return surrender != nullptr && surrender->Surrender != nullptr;
  }
  // Polls for the positions hi down to lo; true when cancelled.
  bool CancelledWithin(int hi, int lo) const {
    if (p0_ < 0) return false;
    for (int p = hi; p >= lo; --p)
      if (p <= p0_ && (p0_ - p) % w_ == 0 && CheckSurrender(surrender_)) return true;
    return false;
  }

 private:
  SurrenderContext *surrender_;
  int w_ = 1, p0_ = -1;
};

// The modulus in limbs with its constants and kernels.
struct Modulus {
  const Limb *n;
  Limb n0;
  int m;
  cmpm::Kernels kern;
};

Modulus LoadModulus(const CMPInt *modulus, Limb *n, int m, KernelChoice choice) {
  ToLimbs(modulus, n, m);
  return Modulus{n, cmpm::NegInverse(n[0]), m,
                 cmpm::SelectKernels(m, choice == KernelChoice::PortableOnly)};
}

// The checks both schedules make before the table: a modulus of 1 and a
// base not below the modulus are CMP_NOT_BELOW_MODULUS; then a poll.
int CheckOperands(bool baseBelow, const CMPInt *modulus, SurrenderContext *surrender) {
  if (modulus->length == 1 && modulus->value[0] == 1) return CMP_NOT_BELOW_MODULUS;
  if (!baseBelow) return CMP_NOT_BELOW_MODULUS;
  return CheckSurrender(surrender) ? CMP_CANCELLED : 0;
}

// result = acc, taken out of Montgomery form first (a product by 1 in
// spare) unless it is out already.
int Finish(const Modulus &mod, Limb *acc, Limb *spare, Limb *scratch, bool montgomery,
           CMPInt *result) {
  if (montgomery) {
    for (int t = 0; t < mod.m; ++t) spare[t] = 0;
    spare[0] = 1;
    mod.kern.mul(acc, acc, spare, mod.n, mod.n0, mod.m, scratch);
  }
  return FromLimbs(acc, mod.m, result);
}

// The parts of the fixed schedule's workspace for m limbs and a table of
// entries.
struct FixedParts {
  Limb *n, *table, *spare, *acc, *scratch, *div, *columns;
};
int CarveFixed(Workspace &work, int m, int entries, FixedParts &parts) {
  return work.Carve({{&parts.n, m},
                     {&parts.table, entries * m},
                     {&parts.spare, m},
                     {&parts.acc, m},
                     {&parts.scratch, KernelScratch(m)},
                     {&parts.div, DivisionScratch(m)},
                     {&parts.columns, entries * m}});
}

// The fixed schedule's table, columns and gather for one modulus.
class FixedTable {
 public:
  FixedTable(const Modulus &mod, const FixedParts &parts, int entries, KernelChoice choice)
      : mod_(mod),
        parts_(parts),
        entries_(entries),
        avx2_(choice != KernelChoice::PortableOnly && entries % 4 == 0 &&
              CpuFeaturesOfProcessor().avx2) {}

  // Entry j = base^j R for j below entries, and their columns; rr is R^2
  // mod n (it may be parts.acc). Entry 1, base R, is left at Power1().
  void Fill(const CMPInt *base, const Limb *rr) {
    const int m = mod_.m;
    Limb *table = parts_.table, *spare = parts_.spare, *scratch = parts_.scratch;
    ToLimbs(base, spare, m);
    mod_.kern.mul(Power1(), spare, rr, mod_.n, mod_.n0, m, scratch);
    for (int t = 0; t < m; ++t) spare[t] = 0;
    spare[0] = 1;
    mod_.kern.mul(table, spare, rr, mod_.n, mod_.n0, m, scratch);
    for (int j = 2; j < entries_; ++j)
      mod_.kern.mul(table + j * m, table + (j - 1) * m, Power1(), mod_.n, mod_.n0, m, scratch);
    ToColumns(table, entries_, m, parts_.columns);
  }
  Limb *Power1() const { return parts_.table + mod_.m; }
  // out = entry index, reading every entry alike.
  void Gather(Limb *out, unsigned int index) const {
    if (avx2_)
      cmpm::GatherColumnsAvx2(out, parts_.columns, entries_, index, mod_.m);
    else
      ScanEntry(out, parts_.columns, entries_, index, mod_.m);
  }
  // acc = base^x R for x the span bits of exponent from bit offset up: W-bit
  // windows from the bottom, the top one taking what is left, each read by
  // Gather. cancelled(hi, lo), asked before the window of bits hi down to
  // lo (positions of x), ends it early: false then.
  template <typename Cancelled>
  bool Windows(const CMPInt *exponent, int offset, int span, int W, Limb *acc,
               Cancelled cancelled) const {
    const int m = mod_.m;
    Limb *spare = parts_.spare, *scratch = parts_.scratch;
    int lo = (span - 1) / W * W;
    if (cancelled(span - 1, lo)) return false;
    Gather(acc, CMP_GetBitsFromCMPInt(exponent, offset + lo, span - lo));
    while (lo > 0) {
      if (cancelled(lo - 1, lo - W)) return false;
      lo -= W;
      for (int t = 0; t < W; ++t) mod_.kern.sqr(acc, acc, mod_.n, mod_.n0, m, scratch);
      Gather(spare, CMP_GetBitsFromCMPInt(exponent, offset + lo, W));
      mod_.kern.mul(acc, acc, spare, mod_.n, mod_.n0, m, scratch);
    }
    return true;
  }

 private:
  const Modulus &mod_;
  const FixedParts &parts_;
  int entries_;
  bool avx2_;
};

// The fixed schedule: windows of W bits over every word of the exponent,
// each read from the table by a scan of every entry, so its work depends
// on the exponent's word count alone. It reads the bit length only to
// place polls when there is someone to poll. The base may be secret: it
// enters Montgomery form by a product with R^2 mod n, which depends on n
// alone.
int FixedWindowExp(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus,
                   CMPInt *result, SurrenderContext *surrender, KernelChoice choice,
                   const MontModulus *known) {
  const int span = 32 * exponent->length;
  const Polls polls(surrender, Polls::Wanted(surrender) ? CMP_BitLengthOfCMPInt(exponent) : 0);
  const int m = (modulus->length + 1) / 2;
  if (known != nullptr && known->m != m) known = nullptr;
  const int W = FixedWidth(span, m), entries = 1 << W;
  Workspace work;
  FixedParts parts;
  int status = CarveFixed(work, m, entries, parts);
  if (status != 0) return status;
  Limb *acc = parts.acc, *spare = parts.spare, *scratch = parts.scratch;
  const Modulus mod = LoadModulus(modulus, parts.n, m, choice);
  if ((status = CheckOperands(Below(base, modulus), modulus, surrender)) != 0) return status;
  // The table is built while acc holds R^2 mod n.
  if (known != nullptr)
    for (int i = 0; i < m; ++i) acc[i] = known->rr[i];
  else
    MontRR(parts.n, m, acc, parts.div);
  FixedTable table(mod, parts, entries, choice);
  table.Fill(base, acc);
  // x^0 = 1 below any modulus above 1.
  if (span == 0) {
    for (int t = 0; t < m; ++t) acc[t] = 0;
    acc[0] = 1;
    return Finish(mod, acc, spare, scratch, false, result);
  }
  if (!table.Windows(exponent, 0, span, W, acc,
                     [&](int hi, int lo) { return polls.CancelledWithin(hi, lo); }))
    return CMP_CANCELLED;
  return Finish(mod, acc, spare, scratch, true, result);
}

// The polls CMP_ModExp makes along an exponent of bits bits (bits above 0),
// each position of Polls once.
int PollCount(int bits) {
  const int w = CMP_ComputeLogOfTableSize(bits);
  const int p0 = bits - (bits < w ? bits : w) - 1;
  return p0 < 0 ? 0 : p0 / w + 1;
}

// Bits of n - 1 taken one at a time at the end of a secret Miller-Rabin
// power; a candidate whose n - 1 has more trailing zeros takes them all.
constexpr int kRabinTailBits = 32;

}  // namespace

int MillerRabinSecret(const CMPInt *base, const CMPInt *n, int *passed, SurrenderContext *surrender,
                      KernelChoice choice) {
  *passed = 0;
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  if (n->length == 0 || !OddPublished(n) || (n->length == 1 && n->value[0] < 3))
    return CMP_BAD_MODULUS;
  const int bits = PublishedBitLength(n), m = LimbCount(n);
  // n - 1 = 2^s t, t odd: s is secret, counted over every word (n - 1 is n
  // without its low bit); a zero word counts 32.
  uint64_t s = 0, below = ~(uint64_t)0;
  for (int i = 0; i < n->length; ++i) {
    const uint64_t w = (uint64_t)(i == 0 ? n->value[0] & ~(CMPWord)1 : n->value[i]);
    s += below & (uint64_t)ct::TrailingZeros(w | (uint64_t)1 << 32);
    below &= ct::ZeroMask<uint64_t>(w);
  }
  // The last `tail` bits go one at a time; that s exceeds kRabinTailBits is
  // public (n = 1 mod 2^33: odds 2^-32 for a random candidate).
  uint64_t longRun = ct::LessMask<uint64_t>(kRabinTailBits, s);
  VESKA_DECLASSIFY(&longRun, sizeof longRun);
  const int tail = longRun != 0 || bits - 1 < kRabinTailBits ? bits - 1 : kRabinTailBits;
  // The polls of CMP_ModExp(base, t, n): their count, a function of s, is
  // what the application sees.
  int polls = 0;
  if (surrender != nullptr && surrender->Surrender != nullptr) {
    uint64_t count = 0;
    for (int z = 1; z <= tail; ++z)
      count = ct::Select<uint64_t>(ct::EqualMask<uint64_t>((uint64_t)z, s),
                                   (uint64_t)PollCount(bits - z), count);
    VESKA_DECLASSIFY(&count, sizeof count);
    polls = (int)count;
  }
  auto poll = [&]() {
    if (polls == 0) return false;
    --polls;
    return CheckSurrender(surrender) != 0;
  };
  // The head, n >> tail, by fixed windows.
  const int span = bits - tail, W = FixedWidth(span, m), entries = 1 << W;
  Workspace work;
  FixedParts parts = {};  // no division: R^2 mod n by RRSecret
  Limb *one, *minusOne, *product;
  int status = work.Carve({{&parts.n, m},
                           {&parts.table, entries * m},
                           {&parts.spare, m},
                           {&parts.acc, m},
                           {&parts.scratch, KernelScratch(m)},
                           {&parts.columns, entries * m},
                           {&one, m},
                           {&minusOne, m},
                           {&product, m}});
  if (status != 0) return status;
  Limb *acc = parts.acc, *scratch = parts.scratch;
  const Modulus mod = LoadModulus(n, parts.n, m, choice);
  if ((status = CheckOperands(Below(base, n), n, surrender)) != 0) return status;
  cmpm::RRSecret(mod.kern, parts.n, mod.n0, m, bits, acc, product, scratch);
  FixedTable table(mod, parts, entries, choice);
  table.Fill(base, acc);
  // 1 and -1 in Montgomery form: R mod n (entry 0) and n - R mod n.
  Limb borrow = 0;
  for (int i = 0; i < m; ++i) {
    one[i] = parts.table[i];
    const cmpm::Wide d = (cmpm::Wide)parts.n[i] - one[i] - borrow;
    minusOne[i] = (Limb)d;
    borrow = (Limb)(d >> 64) & 1;
  }
  if (!table.Windows(n, tail, span, W, acc, [&](int, int) { return poll(); })) return CMP_CANCELLED;
  while (polls > 0)
    if (poll()) return CMP_CANCELLED;
  // acc = base^((n - 1) >> i) at position i, from tail down to 1; n passes
  // when it is 1 at i = s or -1 at some i from 1 to s.
  Limb pass = 0;
  for (int i = tail;; --i) {
    const Limb atS = ct::EqualMask<Limb>((Limb)i, s), upToS = ~ct::LessMask<Limb>(s, (Limb)i);
    pass |= (atS & ct::EqualMaskWords(acc, one, (std::size_t)m)) |
            (upToS & ct::EqualMaskWords(acc, minusOne, (std::size_t)m));
    if (i == 1) break;
    mod.kern.sqr(acc, acc, mod.n, mod.n0, m, scratch);
    mod.kern.mul(product, acc, table.Power1(), mod.n, mod.n0, m, scratch);
    ct::CopyIf<Limb>(ct::MaskOf<Limb>((Limb)CMP_GetBitsFromCMPInt(n, i - 1, 1)), acc, product,
                     (std::size_t)m);
  }
  VESKA_DECLASSIFY(&pass, sizeof pass);
  *passed = pass != 0 ? 1 : 0;
  return 0;
}

namespace {

// The sliding schedule's workspace for an m-limb modulus and a table of
// entries powers.
int CarveSliding(Workspace *work, int m, int entries, Limb **n, Limb **table, Limb **spare,
                 Limb **acc, Limb **scratch, Limb **div) {
  return work->Carve({{n, m},
                      {table, entries * m},
                      {spare, m},
                      {acc, m},
                      {scratch, KernelScratch(m)},
                      {div, DivisionScratch(m)}});
}

// The sliding windows from table[0] = base R, with the plain base in spare
// (in the kernels' limbs): the odd powers, then windows that follow the
// exponent's bits, into acc. 0 or CMP_CANCELLED; *montgomery says whether
// acc is still in Montgomery form.
int SlidingWindows(const cmpm::Kernels &kern, const Limb *n, Limb n0, int m, const CMPInt *exponent,
                   int bits, int W, const Polls &polls, Limb *table, Limb *spare, Limb *acc,
                   Limb *scratch, bool *montgomery) {
  const int entries = 1 << (W - 1);
  // Odd powers base^1, base^3, ... from base^2.
  if (entries > 1) {
    kern.sqr(spare, table, n, n0, m, scratch);
    for (int i = 1; i < entries; ++i)
      kern.mul(table + i * m, table + (i - 1) * m, spare, n, n0, m, scratch);
  }
  // With single-bit windows (65537, 3) spare keeps the base itself: a last
  // product by it, rather than by base R, leaves Montgomery form on the way
  // and saves the product by 1.
  bool started = false, plain = false;
  int i = bits - 1;
  while (i >= 0) {
    if (!Bit(exponent, i)) {
      if (polls.CancelledWithin(i, i)) return CMP_CANCELLED;
      kern.sqr(acc, acc, n, n0, m, scratch);
      --i;
      continue;
    }
    int j = i - W + 1 < 0 ? 0 : i - W + 1;
    while (!Bit(exponent, j)) ++j;
    if (polls.CancelledWithin(i, j)) return CMP_CANCELLED;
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
  *montgomery = !plain;
  return 0;
}

// The sliding schedule for a 2048-bit modulus on the radix-2^52 IFMA
// kernels, R' = 2^2080: R'^2 = 2^4160 mod n from rr = 2^4096 mod n by two
// products (rr rr / R' = 2^6112, then by 2^128). The result (below 2n on
// the way out) is brought below n into out, 32 limbs, and then to result.
// The values are wiped at the end without a T_ call.
int SlidingWindowExp52(const CMPInt *base, const CMPInt *exponent, int bits, int W,
                       const Polls &polls, const Modulus &mod, const Limb *rr, Limb *out,
                       CMPInt *result) {
  constexpr int L = cmpm::kSingle52Limbs, m = cmpm::kSingle52Of;
  struct State {
    Limb n[L], rr[L], spare[L], acc[L], table[32 * L], wide[m + 1];
  } s;
  const cmpm::Kernels kern = cmpm::SingleKernels52();
  cmpm::ToRadix52Single(mod.n, m, s.n);
  cmpm::ToRadix52Single(rr, m, s.rr);
  ToLimbs(base, s.wide, m);
  cmpm::ToRadix52Single(s.wide, m, s.spare);
  kern.sqr(s.rr, s.rr, s.n, mod.n0, L, nullptr);
  for (int t = 0; t < L; ++t) s.acc[t] = 0;
  s.acc[128 / 52] = (Limb)1 << (128 % 52);
  kern.mul(s.rr, s.rr, s.acc, s.n, mod.n0, L, nullptr);
  kern.mul(s.table, s.spare, s.rr, s.n, mod.n0, L, nullptr);
  bool montgomery = false;
  int status = SlidingWindows(kern, s.n, mod.n0, L, exponent, bits, W, polls, s.table, s.spare,
                              s.acc, nullptr, &montgomery);
  if (status == 0) {
    if (montgomery) {
      for (int t = 0; t < L; ++t) s.spare[t] = 0;
      s.spare[0] = 1;
      kern.mul(s.acc, s.acc, s.spare, s.n, mod.n0, L, nullptr);
    }
    cmpm::FromRadix52Single(s.acc, s.wide, m + 1);
    cmpm::FinalSubtract(out, s.wide, s.wide[m], mod.n, m);
    status = FromLimbs(out, m, result);
  }
  VK_WipeUntraced(&s, sizeof s);
  return status;
}

// The sliding schedule for public exponents: odd powers in the table,
// windows that follow the exponent's bits.
int SlidingWindowExp(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus,
                     CMPInt *result, SurrenderContext *surrender, KernelChoice choice,
                     const MontModulus *known) {
  const int bits = CMP_BitLengthOfCMPInt(exponent);
  const Polls polls(surrender, bits);
  const int m = (modulus->length + 1) / 2;
  if (known != nullptr && known->m != m) known = nullptr;
  const int W = SlidingWidth(exponent, bits), entries = 1 << (W - 1);
  Workspace work;
  Limb *n, *table, *spare, *acc, *scratch, *div;
  int status = CarveSliding(&work, m, entries, &n, &table, &spare, &acc, &scratch, &div);
  if (status != 0) return status;
  const Modulus mod = LoadModulus(modulus, n, m, choice);
  status = CheckOperands(CMP_Compare(base, modulus) < 0, modulus, surrender);
  if (status != 0) return status;
  if (m == cmpm::kSingle52Of && choice == KernelChoice::Best && !IsZero(exponent) &&
      CpuFeaturesOfProcessor().avx512ifma) {
    // R^2 mod n by division when it is not kept.
    if (known == nullptr) MontRR(n, m, spare, div);
    return SlidingWindowExp52(base, exponent, bits, W, polls, mod,
                              known != nullptr ? known->rr : spare, acc, result);
  }
  const cmpm::Kernels &kern = mod.kern;
  // base R mod n, by R^2 mod n when it is known, else by division.
  if (known == nullptr) {
    ToMont(base, n, m, table, div);
  } else {
    ToLimbs(base, spare, m);
    kern.mul(table, spare, known->rr, n, mod.n0, m, scratch);
  }
  if (IsZero(exponent)) {
    acc[0] = 1;
    return Finish(mod, acc, spare, scratch, false, result);
  }
  ToLimbs(base, spare, m);
  bool montgomery = false;
  status = SlidingWindows(kern, n, mod.n0, m, exponent, bits, W, polls, table, spare, acc, scratch,
                          &montgomery);
  if (status != 0) return status;
  return Finish(mod, acc, spare, scratch, montgomery, result);
}

}  // namespace

int ModExpBlocks(const CMPInt *exponent, const CMPInt *modulus, CMPInt *result) {
  // The sliding schedule's carve, part for part.
  const int m = (modulus->length + 1) / 2;
  const int W = SlidingWidth(exponent, CMP_BitLengthOfCMPInt(exponent)), entries = 1 << (W - 1);
  Workspace work;
  Limb *n, *table, *spare, *acc, *scratch, *div;
  int status = CarveSliding(&work, m, entries, &n, &table, &spare, &acc, &scratch, &div);
  return status == 0 ? FromLimbs(acc, m, result) : status;
}

int ModExpWith(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus, CMPInt *result,
               SurrenderContext *surrender, ExpSchedule schedule, KernelChoice choice,
               const MontModulus *known) {
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  CMPWord coefficient;
  int status = CMP_ComputeMontCoeff(modulus, &coefficient);
  if (status != 0) return status;
  return schedule == ExpSchedule::Fixed
             ? FixedWindowExp(base, exponent, modulus, result, surrender, choice, known)
             : SlidingWindowExp(base, exponent, modulus, result, surrender, choice, known);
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
  // v (m2, q or qInv) is carved apart only when q or qInv outgrows p;
  // otherwise it is the division scratch, free once R^2 mod p is known, so
  // the block has the size it had before v existed: the application's
  // allocator sees the same blocks as before for keys of the usual shape.
  const bool apart = wide > m;
  Workspace work;
  Limb *pl, *rr, *a, *b, *spare, *scratch, *div, *v, *y;
  int status = work.Carve({{&pl, m},
                           {&rr, m},
                           {&a, m},
                           {&b, m},
                           {&spare, m},
                           {&scratch, KernelScratch(m)},
                           {&div, DivisionScratch(m)},
                           {&v, apart ? wide : 0},
                           {&y, m + mq + 1}});
  if (status != 0) return status;
  const Modulus mod = LoadModulus(p, pl, m, choice);
  const cmpm::Kernels &kern = mod.kern;
  const Limb n0 = mod.n0;
  if (knownP != nullptr && knownP->m == m)
    for (int i = 0; i < m; ++i) rr[i] = knownP->rr[i];
  else
    MontRR(pl, m, rr, div);
  if (!apart) v = div;  // wide <= m <= DivisionScratch(m)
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

// Both CRT halves at once on the IFMA kernel (cmp_mont52.h). The work sits
// where the exponentiation modulo p would run, with that exponentiation's
// polls, workspace and result; the half modulo q is held for the slot of
// the exponentiation modulo q, which carves, polls and writes its result as
// it would have. So a surrender callback and the application's allocator
// see what they see on the other kernels.
struct DualCRT {
  const CMPInt *x, *dP, *dQ;
  const MontModulus *knownP, *knownQ;
  SurrenderContext *surrender;
  Limb held[MontModulus::kMaxLimbs];  // x^dQ mod q between the two slots
  // The other kernels make no T_ call for it.
  ~DualCRT() { VK_WipeUntraced(held, sizeof held); }
};

bool DualCRTApplies(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                    const CMPInt *dQ, KernelChoice choice, const MontModulus *knownP,
                    const MontModulus *knownQ) {
  if (choice != KernelChoice::Best || !CpuFeaturesOfProcessor().avx512ifma) return false;
  if (knownP == nullptr || knownQ == nullptr || knownP->m != LimbCount(p) ||
      knownQ->m != LimbCount(q) || knownP->m != knownQ->m || !cmpm::DualExpFits(knownP->m))
    return false;
  // x mod q is worked out in the slot's columns (DualSlotP): 2 lx + m + 1
  // limbs of its entries m (for RSA, where x is below n = p q, 5 m + 1 of at
  // least 8 m).
  const int m = knownP->m, lx = LimbCount(x);
  return dP->length > 0 && dQ->length > 0 &&
         (m << FixedWidth(32 * dP->length, m)) >= 2 * lx + m + 1;
}

bool PollWindow(void *state, int hi, int lo) {
  return ((const Polls *)state)->CancelledWithin(hi, lo);
}

// The slot of x^dP mod p (base = x mod p): both halves.
int DualSlotP(DualCRT &d, const CMPInt *base, CMPInt *result) {
  if (CheckSurrender(d.surrender)) return CMP_CANCELLED;
  const int m = d.knownP->m, spanP = 32 * d.dP->length, spanQ = 32 * d.dQ->length;
  Workspace work;
  FixedParts parts;
  int status = CarveFixed(work, m, 1 << FixedWidth(spanP, m), parts);
  if (status != 0) return status;
  if (CheckSurrender(d.surrender)) return CMP_CANCELLED;
  const Polls polls(d.surrender, Polls::Wanted(d.surrender) ? CMP_BitLengthOfCMPInt(d.dP) : 0);
  const int span = spanP > spanQ ? spanP : spanQ;
  int W = FixedWidth(span, m);
  if (W > cmpm::kDualMaxWidth) W = cmpm::kDualMaxWidth;
  ToLimbs(base, parts.spare, m);
  // x mod q in the columns the other kernels scan (cleared with the
  // workspace), with no T_ call of its own.
  MontModulusReduceIn(d.knownQ, d.x, parts.div, parts.columns);
  const cmpm::DualHalf a{d.knownP->n, d.knownP->n0, d.knownP->rr, parts.spare, d.dP, parts.acc};
  const cmpm::DualHalf b{d.knownQ->n, d.knownQ->n0, d.knownQ->rr, parts.div, d.dQ, d.held};
  status = cmpm::DualFixedWindowExpIfma(
      a, b, m, span, W, Polls::Wanted(d.surrender) ? PollWindow : nullptr, (void *)&polls);
  if (status != 0) return status;
  return FromLimbs(parts.acc, m, result);
}

// The slot of x^dQ mod q: the held half, with the polls and workspace of
// its exponentiation.
int DualSlotQ(DualCRT &d, CMPInt *result) {
  if (CheckSurrender(d.surrender)) return CMP_CANCELLED;
  const int m = d.knownQ->m, spanQ = 32 * d.dQ->length;
  Workspace work;
  FixedParts parts;
  int status = CarveFixed(work, m, 1 << FixedWidth(spanQ, m), parts);
  if (status != 0) return status;
  if (CheckSurrender(d.surrender)) return CMP_CANCELLED;
  if (Polls::Wanted(d.surrender) &&
      Polls(d.surrender, CMP_BitLengthOfCMPInt(d.dQ)).CancelledWithin(spanQ - 1, 0))
    return CMP_CANCELLED;
  return FromLimbs(d.held, m, result);
}

// What may leak: the surrender polls of the two exponentiations are placed by
// the bit lengths of dP and dQ (as those of CMP_ModExpSecret by its exponent's,
// DSA's k among them), so a caller that counts its polls learns those lengths;
// the work itself depends on the word counts of p, q, dP, dQ and qInv alone. An
// even p or q fails in its exponentiation (CMP_BAD_MODULUS) before anything is
// recombined.
int ModExpCRTWith(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                  const CMPInt *dQ, const CMPInt *qInv, CMPInt *result, SurrenderContext *surrender,
                  KernelChoice choice, const MontModulus *knownP, const MontModulus *knownQ) {
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  Scratch t, m1, m2;
  DualCRT dual{x, dP, dQ, knownP, knownQ, surrender, {}};
  const bool both = DualCRTApplies(x, p, q, dP, dQ, choice, knownP, knownQ);
  int status = CMP_ModularReduce(x, p, t.get());
  if (status == 0)
    status =
        both ? DualSlotP(dual, t.get(), m1.get())
             : ModExpWith(t.get(), dP, p, m1.get(), surrender, ExpSchedule::Fixed, choice, knownP);
  if (status == 0) status = CMP_ModularReduce(x, q, t.get());
  if (status == 0)
    status =
        both ? DualSlotQ(dual, m2.get())
             : ModExpWith(t.get(), dQ, q, m2.get(), surrender, ExpSchedule::Fixed, choice, knownQ);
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
