// Field context for a polynomial basis: preparation, release, the
// multiply/square/reduce/invert slot routines.
#include "support/cpu.h"
#include "support/ct.h"
#include "support/memory.h"
#include "ec/f2m.h"
#include "ec/f2m_kernels.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Largest degree a context is prepared for: keeps the general reduction
// table (16 * m/4 elements of m bits) within a few megabytes.
constexpr int kMaxFieldDegree = 2048;

unsigned int Words(int m) { return ((unsigned int)m + 31) / 32; }   // W
unsigned int WordsPlus(int m) { return (unsigned int)m / 32 + 1; }  // W'
unsigned int ScratchWords(int m) { return 3 * WordsPlus(m) + 1; }   // B, C, F, G each

// Nibble groups of the general reduction: they start at 4*floor(m/4) and
// cover product bits up to 2m - 2.
int GroupCount(int m) { return (2 * m - 1 - 4 * (m / 4) + 3) / 4; }

std::uint32_t *AllocWords(unsigned int n) { return (std::uint32_t *)T_malloc(4 * n); }

// Reduces the 2W-word product modulo x^m + sum of x^e (e in ex, each below
// m, 0 included) by folding from the top, with the same steps whatever the
// product: every fold moves bits down by at least s = m - max(e), so a word
// a fold can land back in (s below 32) is folded ceil(32/s) times, and word
// m/32 (bits from m up) 32/s + 2 times; the passes that find nothing fold
// zeros.
void FoldSparse(std::uint32_t *z, int m, const int *ex, int ne) {
  const int W = (int)Words(m), mw = m / 32, mb = m % 32;
  int top = 0;
  for (int t = 0; t < ne; t++) top = ex[t] > top ? ex[t] : top;
  const int s = m - top;  // 1 <= s <= m
  const int passes = s >= 32 ? 1 : (32 + s - 1) / s;
  for (int j = 2 * W - 1; j > mw; j--) {
    for (int pass = 0; pass < passes; pass++) {
      std::uint32_t zz = z[j];
      z[j] = 0;
      for (int t = 0; t < ne; t++) {
        int sh = m - ex[t], n = sh / 32, d0 = sh % 32;  // 1 <= sh <= m, so j - n >= 1
        z[j - n] ^= zz >> d0;
        if (d0 != 0) z[j - n - 1] ^= zz << (32 - d0);
      }
    }
  }
  // Word mw: its bits from mb up are at or above m.
  const std::uint32_t keep = mb == 0 ? 0 : ((std::uint32_t)1 << mb) - 1;
  for (int pass = 0; pass < 32 / s + 2; pass++) {
    std::uint32_t zz = z[mw] >> mb;
    z[mw] &= keep;
    for (int t = 0; t < ne; t++) {
      int wpos = ex[t] / 32, bpos = ex[t] % 32;  // wpos + 1 <= W <= 2W - 1
      z[wpos] ^= zz << bpos;
      if (bpos != 0) z[wpos + 1] ^= zz >> (32 - bpos);
    }
  }
}

// Bit j of the low 16 bits of x moved to bit 2j.
std::uint32_t Spread16(std::uint32_t x) {
  x = (x | x << 8) & 0x00FF00FFu;
  x = (x | x << 4) & 0x0F0F0F0Fu;
  x = (x | x << 2) & 0x33333333u;
  x = (x | x << 1) & 0x55555555u;
  return x;
}

int Exponents(const F2M_CXT *c, int *ex) {
  if (c->kind == F2M_KIND_TRINOMIAL) {
    ex[0] = c->k;
    ex[1] = 0;
    return 2;
  }
  ex[0] = c->k;
  ex[1] = c->k2;
  ex[2] = c->k1;
  ex[3] = 0;
  return 4;
}

void ReduceSparse(F2M_CXT *c) {
  int ex[4];
  int ne = Exponents(c, ex);
  FoldSparse(c->product, c->m, ex, ne);
  c->product[Words(c->m) - 1] &= ct::TopWordMask(c->m);
}

void CopyOut(const F2M_CXT *c, F2M *r) {
  const unsigned int W = Words(c->m);
  T_memcpy(r->words, c->product, 4 * W);
  r->words[W - 1] &= ct::TopWordMask(c->m);
}

// ---- Inversion for sparse moduli: binary extended Euclid in the context's
// scratch buffers, all W' words long. Invariants: g1*a = u and g2*a = v
// (mod f); each round lowers deg u + deg v, so at most 2m rounds.

bool IsOne(const std::uint32_t *x, unsigned int n) {
  if (x[0] != 1) return false;
  for (unsigned int i = 1; i < n; i++)
    if (x[i] != 0) return false;
  return true;
}

bool IsZeroWords(const std::uint32_t *x, unsigned int n) {
  for (unsigned int i = 0; i < n; i++)
    if (x[i] != 0) return false;
  return true;
}

int Degree(const std::uint32_t *x, unsigned int n) {
  for (unsigned int i = n; i-- > 0;)
    if (x[i] != 0) return (int)(32 * i) + 31 - __builtin_clz(x[i]);
  return -1;
}

void Xor(std::uint32_t *x, const std::uint32_t *y, unsigned int n) {
  for (unsigned int i = 0; i < n; i++) x[i] ^= y[i];
}

// x = x / X while X divides x, with g = g / X (mod f) alongside.
void HalveWhileEven(std::uint32_t *x, std::uint32_t *g, const std::uint32_t *f, unsigned int n) {
  while ((x[0] & 1) == 0) {
    F2M_ShiftRight(x, (int)n, 1, x);
    if (g[0] & 1) Xor(g, f, n);
    F2M_ShiftRight(g, (int)n, 1, g);
  }
}

int InverseSparse(F2M_CXT *c, const F2M *a, F2M *r) {
  if (a->m != c->m || r->m != c->m) return F2M_ERR_DEGREE;
  const int m = c->m;
  const unsigned int W = Words(m), n = WordsPlus(m);
  std::uint32_t *u = c->F, *v = c->G, *g1 = c->B, *g2 = c->C, *f = c->C + n;
  T_memset(u, 0, 4 * n);
  T_memcpy(u, a->words, 4 * W);
  u[W - 1] &= ct::TopWordMask(m);
  if (IsZeroWords(u, n)) {  // zero has no inverse: answer zero
    T_memset(r->words, 0, 4 * W);
    return 0;
  }
  int ex[4];
  int ne = Exponents(c, ex);
  T_memset(f, 0, 4 * n);
  f[m / 32] |= (std::uint32_t)1 << (m % 32);
  for (int t = 0; t < ne; t++) f[ex[t] / 32] |= (std::uint32_t)1 << (ex[t] % 32);
  T_memcpy(v, f, 4 * n);
  T_memset(g1, 0, 4 * n);
  T_memset(g2, 0, 4 * n);
  g1[0] = 1;
  int status = 0;
  while (!IsOne(u, n) && !IsOne(v, n)) {
    // A common factor with f (a reducible modulus) drives u or v to zero.
    if (IsZeroWords(u, n) || IsZeroWords(v, n)) {
      status = F2M_ERR_UNSUPPORTED;
      break;
    }
    HalveWhileEven(u, g1, f, n);
    HalveWhileEven(v, g2, f, n);
    if (IsOne(u, n) || IsOne(v, n)) break;
    if (Degree(u, n) > Degree(v, n)) {
      Xor(u, v, n);
      Xor(g1, g2, n);
    } else {
      Xor(v, u, n);
      Xor(g2, g1, n);
    }
  }
  if (status == 0) {
    T_memcpy(r->words, IsOne(u, n) ? g1 : g2, 4 * W);
    r->words[W - 1] &= ct::TopWordMask(m);
  }
  T_memset(c->B, 0, 4 * n);
  T_memset(c->C, 0, 8 * n);
  T_memset(c->F, 0, 4 * n);
  T_memset(c->G, 0, 4 * n);
  return status;
}

// z (2W words) = a * b (W words each, bits at m and above already clear).
// Largest W: kMaxFieldDegree / 32 = 64 words, 32 limbs.
void MulWords(const std::uint32_t *a, const std::uint32_t *b, unsigned int W, std::uint32_t *z,
              bool clmul) {
  std::uint64_t a64[32] = {}, b64[32] = {}, z64[64];
  const unsigned int n = (W + 1) / 2;
  for (unsigned int i = 0; i < n; i++) {
    std::uint32_t ah = 2 * i + 1 < W ? a[2 * i + 1] : 0, bh = 2 * i + 1 < W ? b[2 * i + 1] : 0;
    a64[i] = (std::uint64_t)a[2 * i] | (std::uint64_t)ah << 32;
    b64[i] = (std::uint64_t)b[2 * i] | (std::uint64_t)bh << 32;
  }
  if (clmul)
    veska::F2mMulLimbsClmul(a64, b64, n, z64);
  else
    veska::F2mMulLimbsPortable(a64, b64, n, z64);
  for (unsigned int k = 0; k < 2 * W; k++) z[k] = (std::uint32_t)(z64[k / 2] >> (32 * (k % 2)));
  VK_Wipe(a64, 8 * n);
  VK_Wipe(b64, 8 * n);
  VK_Wipe(z64, 16 * n);
}

// A modulus of three or five terms held in general form: x^m + x^k + 1, or
// x^m + x^k3 + x^k2 + x^k1 + 1 with its middle exponents at or below m/2.
// The word fold and the sparse inversion serve both like the trinomial and
// pentanomial forms. Answers the number of middle terms (1 or 3; 0 for any
// other shape) and the exponents in descending order.
int SparseTerms(const F2PN *f, int *k3, int *k2, int *k1) {
  const int m = f->degree;
  if ((f->words[0] & 1) == 0) return 0;
  int ex[3], n = 0;
  for (int e = m - 1; e >= 1; e--)
    if ((f->words[e / 32] >> (e % 32)) & 1) {
      if (n == 3) return 0;
      ex[n++] = e;
    }
  if (n == 0 || n == 2 || (n == 3 && ex[0] > m / 2)) return 0;  // x^m + 1 has no middle term
  *k3 = ex[0];
  *k2 = n == 3 ? ex[1] : 0;
  *k1 = n == 3 ? ex[2] : 0;
  return n;
}

}  // namespace

namespace {

// The fixed kernels of a trinomial or pentanomial context's modulus under
// its product choice, or null.
const veska::F2mFixedOps *FixedOps(const F2M_CXT *c) {
  const int k2 = c->kind == F2M_KIND_TRINOMIAL ? 0 : c->k2;
  const int k1 = c->kind == F2M_KIND_TRINOMIAL ? 0 : c->k1;
  return c->clmul ? veska::F2mClmulOps(c->m, c->k, k2, k1)
                  : veska::F2mPortableOps(c->m, c->k, k2, k1);
}

}  // namespace

int F2M_SelectKernels(F2M_CXT *context, int portableOnly) {
  F2M_CXT *c = context;
  if (c->kind != F2M_KIND_GENERAL && c->kind != F2M_KIND_TRINOMIAL &&
      c->kind != F2M_KIND_PENTANOMIAL)
    return 0;
  c->clmul = !portableOnly && CpuFeaturesOfProcessor().pclmul ? 1 : 0;
  const unsigned int W = Words(c->m);
  c->multiply = W == 6 ? F2M_Mul6WordOverF2 : F2M_MulOverF2;
  c->square = F2M_SquareOverF2;
  if (c->kind == F2M_KIND_GENERAL) {
    c->invert = F2M_Invert;
    return c->clmul;
  }
  c->invert = c->kind == F2M_KIND_TRINOMIAL ? F2M_TrinomialInverse : F2M_PentanomialInverse;
  const veska::F2mFixedOps *ops = FixedOps(c);
  if (ops != nullptr) {
    c->multiply = ops->multiply;
    c->square = ops->square;
    c->invert = ops->invert;
  }
  return c->clmul;
}

namespace {

// The fixed kernels whose slots the context has, or null.
const veska::F2mFixedOps *InstalledFixedOps(const F2M_CXT *context) {
  if (context->kind != F2M_KIND_TRINOMIAL && context->kind != F2M_KIND_PENTANOMIAL) return nullptr;
  const veska::F2mFixedOps *ops = FixedOps(context);
  return ops != nullptr && ops->multiply == context->multiply ? ops : nullptr;
}

}  // namespace

F2M_LadderOp F2M_FixedLadder(const F2M_CXT *context) {
  const veska::F2mFixedOps *ops = InstalledFixedOps(context);
  return ops != nullptr ? ops->ladder : nullptr;
}

F2M_SignedBinaryOp F2M_FixedSignedBinary(const F2M_CXT *context) {
  const veska::F2mFixedOps *ops = InstalledFixedOps(context);
  return ops != nullptr ? ops->signedBinary : nullptr;
}

F2M_CXT *F2M_CXT_Constructor(F2M_CXT *context) {
  context->product = nullptr;
  for (auto &s : context->shifted) s = nullptr;
  context->m = 0;
  context->kind = F2M_KIND_NONE;
  context->k = 0;
  context->k2 = 0;
  context->k1 = 0;
  context->clmul = 0;
  context->B = context->C = context->F = context->G = nullptr;
  context->byteTable = nullptr;
  context->onbTable = nullptr;
  context->multiply = nullptr;
  context->square = nullptr;
  context->reduce = nullptr;
  context->invert = nullptr;
  context->groupsMinusOne = 0;
  context->reductionTable = nullptr;
  return context;
}

F2M_CXT *F2M_CXT_Destructor(F2M_CXT *context) {
  const int m = context->m;
  const unsigned int W = Words(m);
  if (context->kind == F2M_KIND_ONB) {
    VK_WipeAndFree(context->shifted[0], 16 * (unsigned int)m);
    VK_WipeAndFree(context->onbTable, 4 * (unsigned int)(2 * m - 1));
    context->shifted[0] = nullptr;
  } else {
    VK_WipeAndFree(context->product, 8 * W);
    for (auto &s : context->shifted) {
      VK_WipeAndFree(s, 4 * (W + 2));
      s = nullptr;
    }
  }
  std::uint32_t **scratch[4] = {&context->B, &context->C, &context->F, &context->G};
  for (auto p : scratch) {
    VK_WipeAndFree(*p, 4 * ScratchWords(m));
    *p = nullptr;
  }
  if (context->reductionTable != nullptr) {
    unsigned int count = 16 * (unsigned int)(context->groupsMinusOne + 1);
    for (unsigned int i = 0; i < count; i++) F2M_Destructor(&context->reductionTable[i]);
    VK_WipeAndFree(context->reductionTable, count * (unsigned int)sizeof(F2M));
  }
  F2M_CXT_Constructor(context);
  return context;
}

int F2M_PrepareContextPB(BI *basis) {
  if (basis == nullptr || basis->kind != BI_POLYNOMIAL || basis->context == nullptr ||
      basis->value.polynomial == nullptr)
    return F2M_ERR_UNSUPPORTED;
  F2M_CXT *c = basis->context;
  const F2PN *f = basis->value.polynomial;
  const int m = f->degree;
  if (c->kind != F2M_KIND_NONE || m < 2 || m > kMaxFieldDegree) return F2M_ERR_UNSUPPORTED;
  int k = 0, k2 = 0, k1 = 1, terms = 0;
  if (f->form == F2PN_TRINOMIAL) {
    k = f->k;
    if (k <= 0 || k >= m) return F2M_ERR_UNSUPPORTED;
  } else if (f->form == F2PN_PENTANOMIAL) {
    k = f->k > f->k2 ? f->k : f->k2;
    k2 = f->k > f->k2 ? f->k2 : f->k;
    if (k2 <= 1 || k >= m || k == k2) return F2M_ERR_UNSUPPORTED;
  } else if (f->form != F2PN_GENERAL || f->words == nullptr ||
             ((f->words[m / 32] >> (m % 32)) & 1) == 0) {
    return F2M_ERR_UNSUPPORTED;
  } else {
    terms = SparseTerms(f, &k, &k2, &k1);
  }
  c->m = m;
  c->kind = f->form == F2PN_TRINOMIAL || terms == 1     ? F2M_KIND_TRINOMIAL
            : f->form == F2PN_PENTANOMIAL || terms == 3 ? F2M_KIND_PENTANOMIAL
                                                        : F2M_KIND_GENERAL;
  const unsigned int W = Words(m);
  if ((c->product = AllocWords(2 * W)) == nullptr) return F2M_ERR_MEMORY;
  for (auto &s : c->shifted)
    if ((s = AllocWords(W + 2)) == nullptr) return F2M_ERR_MEMORY;

  if (c->kind != F2M_KIND_GENERAL) {
    c->k = k;
    c->k2 = k2;
    c->k1 = c->kind == F2M_KIND_PENTANOMIAL ? k1 : 0;
    std::uint32_t **scratch[4] = {&c->B, &c->C, &c->F, &c->G};
    for (auto p : scratch)
      if ((*p = AllocWords(ScratchWords(m))) == nullptr) return F2M_ERR_MEMORY;
    if (c->kind == F2M_KIND_TRINOMIAL)
      c->reduce = k <= m / 2 ? F2M_ModTNOverF2 : F2M_ModGenTNOverF2;
    else
      c->reduce = k <= m / 2 ? F2M_ModPentaNOverF2 : F2M_ModGenPentaNOverF2;
    F2M_SelectKernels(c, 0);
    return 0;
  }

  // General modulus: entry (g, v) of the table is the sum over the set bits
  // j of v of x^(p_g + j) mod f, counting only positions at or above m.
  const int N = GroupCount(m), p0 = 4 * (m / 4);
  const unsigned int count = 16 * (unsigned int)N;
  c->reductionTable = (F2M *)T_malloc(count * (unsigned int)sizeof(F2M));
  if (c->reductionTable == nullptr) return F2M_ERR_MEMORY;
  c->groupsMinusOne = N - 1;
  for (unsigned int i = 0; i < count; i++) F2M_Constructor(&c->reductionTable[i]);
  for (unsigned int i = 0; i < count; i++)
    if (F2M_Designate(m, &c->reductionTable[i]) != 0) return F2M_ERR_MEMORY;
  // u = x^pos mod f, starting at pos = m with the bits of f below m; kept in
  // product, which is free until the first operation.
  std::uint32_t *u = c->product;
  T_memcpy(u, f->words, 4 * W);
  u[W - 1] &= ct::TopWordMask(m);
  std::uint32_t *t = c->shifted[0];
  T_memcpy(t, u, 4 * W);
  for (int g = 0; g < N; g++) {
    F2M *row = &c->reductionTable[16 * g];
    T_memset(row[0].words, 0, 4 * W);
    for (int j = 0; j < 4; j++) {
      int pos = p0 + 4 * g + j, half = 1 << j;
      for (int i = 0; i < half; i++) {
        T_memcpy(row[half + i].words, row[i].words, 4 * W);
        if (pos >= m) Xor(row[half + i].words, u, W);
      }
      if (pos >= m) {  // u = u * x mod f
        bool top = (u[(m - 1) / 32] >> ((m - 1) % 32)) & 1;
        F2M_ShiftLeft(u, (int)W, 1, u);
        u[W - 1] &= ct::TopWordMask(m);
        if (top) Xor(u, t, W);
      }
    }
  }
  VK_Wipe(u, 8 * W);
  VK_Wipe(t, 4 * W);
  c->reduce = F2M_ModPNOverF2;
  F2M_SelectKernels(c, 0);
  return 0;
}

int F2M_MulOverF2(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r) {
  const int m = context->m;
  if (a->m != m || b->m != m || r->m != m) return F2M_ERR_DEGREE;
  const unsigned int W = Words(m);
  // Operands copied with their top bits masked: r may be a or b.
  std::uint32_t *x = context->shifted[0], *y = context->shifted[1];
  T_memcpy(x, a->words, 4 * W);
  T_memcpy(y, b->words, 4 * W);
  x[W - 1] &= ct::TopWordMask(m);
  y[W - 1] &= ct::TopWordMask(m);
  MulWords(x, y, W, context->product, context->clmul != 0);
  context->reduce(context);
  CopyOut(context, r);
  return 0;
}

int F2M_Mul6WordOverF2(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r) {
  // Six words make three limbs: the general routine is already unrolled
  // enough by the limb products.
  return F2M_MulOverF2(context, a, b, r);
}

int F2M_SquareOverF2(F2M_CXT *context, const F2M *a, F2M *r) {
  const int m = context->m;
  if (a->m != m || r->m != m) return F2M_ERR_DEGREE;
  const unsigned int W = Words(m);
  std::uint32_t *z = context->product;
  // Bits spread by shifts and masks, not read from a table: the element
  // may be secret.
  for (unsigned int i = 0; i < W; i++) {
    std::uint32_t w = a->words[i];
    if (i == W - 1) w &= ct::TopWordMask(m);
    z[2 * i] = Spread16(w & 0xFFFF);
    z[2 * i + 1] = Spread16(w >> 16);
  }
  context->reduce(context);
  CopyOut(context, r);
  return 0;
}

void F2M_ModPNOverF2(F2M_CXT *context) {
  const int m = context->m, N = context->groupsMinusOne + 1, p0 = 4 * (m / 4);
  const unsigned int W = Words(m);
  std::uint32_t *z = context->product;
  // Every nibble is read before any addition could reach it: additions only
  // touch bits below m, and group 0 is read first. The reduction is linear
  // in the nibble, so its entry is the sum of the rows of its set bits, each
  // added under a mask: no branch on the product and no row chosen by it.
  for (int g = 0; g < N; g++) {
    int pos = p0 + 4 * g;  // nibbles never straddle words
    if ((unsigned int)pos / 32 >= 2 * W) break;
    const std::uint32_t v = (z[pos / 32] >> (pos % 32)) & 15;
    for (int j = 0; j < 4; j++) {
      const std::uint32_t mask = ct::MaskOf((v >> j) & 1u),
                          *row = context->reductionTable[16 * g + (1 << j)].words;
      for (unsigned int i = 0; i < W; i++) z[i] ^= row[i] & mask;
    }
  }
  z[W - 1] &= ct::TopWordMask(m);
}

// The trinomial and pentanomial shapes share one word-folding reduction;
// it needs no chunking by middle exponent, so both variants are the same.
void F2M_ModTNOverF2(F2M_CXT *context) { ReduceSparse(context); }
void F2M_ModGenTNOverF2(F2M_CXT *context) { ReduceSparse(context); }
void F2M_ModPentaNOverF2(F2M_CXT *context) { ReduceSparse(context); }
void F2M_ModGenPentaNOverF2(F2M_CXT *context) { ReduceSparse(context); }

int F2M_TrinomialInverse(F2M_CXT *context, const F2M *a, F2M *r) {
  return InverseSparse(context, a, r);
}

int F2M_PentanomialInverse(F2M_CXT *context, const F2M *a, F2M *r) {
  return InverseSparse(context, a, r);
}

namespace {

// Itoh-Tsujii: a^-1 = (a^(2^(m-1) - 1))^2, built along the bits of m - 1 in
// the scratch elements beta and t (m bits each). The same squarings and
// products whatever a; zero gives zero.
int ItohTsujii(F2M_CXT *context, const F2M *a, F2M *r, F2M *beta, F2M *t) {
  const int m = context->m;
  if (a->m != m || r->m != m || beta->m != m || t->m != m) return F2M_ERR_DEGREE;
  int status = F2M_Move(a, beta);
  const unsigned int e = (unsigned int)m - 1;
  int top = e == 0 ? -1 : 31 - __builtin_clz(e);
  int s = 1;
  for (int bit = top - 1; status == 0 && bit >= 0; bit--) {
    status = F2M_Move(beta, t);
    for (int i = 0; status == 0 && i < s; i++) status = context->square(context, t, t);
    if (status == 0) status = context->multiply(context, t, beta, beta);
    s *= 2;
    if (status == 0 && ((e >> bit) & 1)) {
      status = context->square(context, beta, beta);
      if (status == 0) status = context->multiply(context, beta, a, beta);
      s += 1;
    }
  }
  if (status == 0) status = context->square(context, beta, r);
  return status;
}

}  // namespace

int F2M_Invert(F2M_CXT *context, const F2M *a, F2M *r) {
  const int m = context->m;
  if (a->m != m || r->m != m) return F2M_ERR_DEGREE;
  F2M beta, t;
  F2M_Constructor(&beta);
  F2M_Constructor(&t);
  int status = F2M_Designate(m, &beta);
  if (status == 0) status = F2M_Designate(m, &t);
  if (status == 0) status = ItohTsujii(context, a, r, &beta, &t);
  F2M_Destructor(&beta);
  F2M_Destructor(&t);
  return status;
}

int F2M_InvertSecret(F2M_CXT *context, const F2M *a, F2M *r, F2M *beta, F2M *t) {
  // The fixed kernels invert by Itoh-Tsujii on limbs; the binary Euclid of
  // the other sparse moduli takes steps that follow a.
  if (context->invert != F2M_TrinomialInverse && context->invert != F2M_PentanomialInverse &&
      context->invert != F2M_Invert)
    return context->invert(context, a, r);
  return ItohTsujii(context, a, r, beta, t);
}

}  // namespace veska
