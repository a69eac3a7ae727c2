// Montgomery arithmetic in radix 2^52 with the 52-bit multiply-adds of
// AVX-512 IFMA (vpmadd52luq, vpmadd52huq), and the fixed-window
// exponentiation that runs two moduli at once on it; and the product for
// one 2048-bit modulus, which a public exponent's powers (RSA-2048's
// public operation) use through the 64-bit limbs' kernel interface.
//
// Layout: one operand holds a value modulo each of the two moduli, L limbs
// of 52 bits each, in V 512-bit vectors (L <= 4V, the lanes past limb
// L - 1 zero); lane 2j + h of vector k is limb 4k + j of half h. Both
// halves go through every instruction together, so every vector product
// works for both, and a limb of each half reaches every lane pair with one
// 128-bit broadcast.
//
// What may leak: nothing but the limb count and the exponent span. Every
// loop runs a count fixed by V, L, span and W; no branch or memory address
// depends on a limb, an exponent window or a carry (carries travel as
// vector data, and as mask bits added and shifted in general registers
// and applied by masked vector additions); the table is read whole for
// every window and the wanted entry kept by and-masks. The
// exponentiation's state is wiped before it returns.
#include "cmp/cmp_mont52.h"

#include "support/memory.h"

#if defined(__x86_64__) && defined(__GNUC__)
#if !defined(__clang__)
// GCC 12's AVX-512 shifts, shuffles and broadcasts start from a register it
// calls undefined and then warns about; their results never read it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace veska {

namespace cmpm {

bool DualExpFits(int m) { return m == 8 || m == 16; }

namespace {

constexpr std::uint64_t kMask52 = ((std::uint64_t)1 << 52) - 1;

// The 64-bit words of vectors, read and written as the vectors' own type
// may be (so stores either way stay ordered).
typedef std::uint64_t __attribute__((may_alias)) Word;

// out[stride l] = limb l of 52 bits of x (m 64-bit limbs, below 2^(52L)),
// for l below L.
void ToRadix52Words(const Limb *x, int m, int L, Word *out, int stride) {
  for (int l = 0; l < L; ++l) {
    const int bit = 52 * l, i = bit / 64, s = bit % 64;
    std::uint64_t v = i < m ? x[i] >> s : 0;
    if (s > 12 && i + 1 < m) v |= x[i + 1] << (64 - s);
    out[stride * l] = v & kMask52;
  }
}

// x (m 64-bit limbs) = the L limbs of 52 bits at in[stride l], whose value
// is below 2^(64m).
void FromRadix52Words(const Word *in, int stride, int L, Limb *x, int m) {
  for (int i = 0; i < m; ++i) x[i] = 0;
  for (int l = 0; l < L; ++l) {
    const int bit = 52 * l, i = bit / 64, s = bit % 64;
    const std::uint64_t v = in[stride * l];
    if (i < m) x[i] |= v << s;
    if (s > 12 && i + 1 < m) x[i + 1] |= v >> (64 - s);
  }
}

}  // namespace

void ToRadix52Single(const Limb *x, int m, Limb *w) { ToRadix52Words(x, m, kSingle52Limbs, w, 1); }

void FromRadix52Single(const Limb *w, Limb *x, int m) {
  FromRadix52Words(w, 1, kSingle52Limbs, x, m);
}

#if defined(__x86_64__) && defined(__GNUC__)

#define VESKA_IFMA __attribute__((target("avx512f,avx512vl,avx512ifma,bmi2")))
#define VESKA_IFMA_INLINE VESKA_IFMA inline __attribute__((always_inline))

namespace {

typedef __m512i Vec;

// Limb l of half h sits at word 2l + h of an operand.
inline Word *Words(Vec *v) { return (Word *)v; }

// Half h of w = x (m 64-bit limbs, below 2^(52L)), in L limbs of 52 bits.
void ToRadix52(const Limb *x, int m, int L, Vec *w, int h) {
  ToRadix52Words(x, m, L, Words(w) + h, 2);
}

// x (m 64-bit limbs) = half h of w, whose value is below 2^(64m).
void FromRadix52(Vec *w, int h, int L, Limb *x, int m) {
  FromRadix52Words(Words(w) + h, 2, L, x, m);
}

// out = acc with every limb brought below 2^52 and its excess carried up,
// per half (H = 2: two halves interleaved; H = 1: one value, a limb a
// lane). acc's lanes are below 2^60 and its value below 2^(52L), so the
// first pass leaves each limb below 2^52 + 2^12 and at most a carry of 1
// to ripple; that ripple is an addition on mask bits: a limb above 2^52 - 1
// makes a carry, one equal to it passes one on, so the limbs that take a
// carry are the bits of ((G << 1) + P) ^ P (per half, its limbs' bits
// gathered by pext).
template <int V, int H = 2>
VESKA_IFMA_INLINE void Normalize(const Vec *acc, Vec *out) {
  const Vec mask = _mm512_set1_epi64((long long)kMask52), zero = _mm512_setzero_si512();
  Vec lo[V];
  for (int k = 0; k < V; ++k) {
    const Vec below = k == 0 ? zero : _mm512_srli_epi64(acc[k - 1], 52);
    // The carries of the limbs one place down (H lanes up).
    const Vec up = _mm512_alignr_epi64(_mm512_srli_epi64(acc[k], 52), below, 8 - H);
    lo[k] = _mm512_add_epi64(_mm512_and_si512(acc[k], mask), up);
  }
  std::uint64_t g = 0, p = 0;
  for (int k = 0; k < V; ++k) {
    g |= (std::uint64_t)_mm512_cmpgt_epu64_mask(lo[k], mask) << (8 * k);
    p |= (std::uint64_t)_mm512_cmpeq_epu64_mask(lo[k], mask) << (8 * k);
  }
  std::uint64_t c;
  if constexpr (H == 1) {
    c = ((g << 1) + p) ^ p;
  } else {
    constexpr std::uint64_t kEven = 0x5555555555555555u, kOdd = ~kEven;
    const std::uint64_t g0 = _pext_u64(g, kEven), p0 = _pext_u64(p, kEven);
    const std::uint64_t g1 = _pext_u64(g, kOdd), p1 = _pext_u64(p, kOdd);
    c = _pdep_u64(((g0 << 1) + p0) ^ p0, kEven) | _pdep_u64(((g1 << 1) + p1) ^ p1, kOdd);
  }
  const Vec one = _mm512_set1_epi64(1);
  for (int k = 0; k < V; ++k) {
    const Vec plus = _mm512_mask_add_epi64(lo[k], (__mmask8)(c >> (8 * k)), lo[k], one);
    out[k] = _mm512_and_si512(plus, mask);
  }
}

// Limb i of both halves of b in every pair of lanes.
VESKA_IFMA_INLINE Vec BroadcastLimb(const Vec *b, int i) {
  return _mm512_broadcast_i32x4(_mm_loadu_si128((const __m128i *)((const Word *)b + 2 * i)));
}

// Pair j of v (limb j of both halves of a vector) in every pair of lanes.
template <int J>
VESKA_IFMA_INLINE Vec BroadcastPair(Vec v) {
  return _mm512_shuffle_i64x2(v, v, J * 0x55);
}

// Both moduli as the products use them: n, and in every pair of lanes
// -n^-1 mod 2^52 and the limbs n_0 and n_1.
template <int V>
struct Modulus52 {
  Vec n[V];
  Vec k0, n0, n1;
};

// r = a b / 2^(52L) mod n, almost: for a and b below 2n with 4n < 2^(52L)
// the result is below 2n (a b / 2^(52L) < n, plus at most n from the
// reduction). Word-serial over the limbs b_i of both halves: y = acc_0 k0
// mod 2^52, acc += n y, then acc drops its bottom limb, now 0 mod 2^52,
// and its carry goes to the next. What is worth one limb more than acc's
// place (the high halves of a b_i and of n y, and the low half of
// a b_(i+1)) gathers in next and joins acc with the drop.
//
// The limb each row starts from is kept apart, in every pair of lanes
// (t), so that y needs no shuffle: t for the next row is the limb above,
// x (taken from acc and next a row early), plus n_1 y, the high half of
// n_0 y, the next row's a_0 terms and the carry, which is
// (t + 2^52 - 1) >> 52 since t + (n_0 y mod 2^52) is 0 mod 2^52. A row
// then waits for y, one product and an addition; acc's own bottom limb
// goes stale (t holds it) until the last row puts t back.
//
// Every lane of acc gains under 2^54 + 2^12 a row, so L rows stay below
// 2^60. r may be a or b; a, b and n have limbs below 2^52, and the lanes
// past limb L - 1 are 0.
template <int V, int L>
VESKA_IFMA __attribute__((noinline)) void Amm(Vec *r, const Vec *a, const Vec *b,
                                              const Modulus52<V> &mod) {
  const Vec zero = _mm512_setzero_si512();
  const Vec below = _mm512_set1_epi64((long long)kMask52);
  Vec av[V], nv[V], acc[V], next[V];
  Vec bi = BroadcastLimb(b, 0);
  for (int k = 0; k < V; ++k) {
    av[k] = a[k], nv[k] = mod.n[k];
    acc[k] = _mm512_madd52lo_epu64(zero, av[k], bi);
  }
  const Vec a0 = BroadcastPair<0>(av[0]);
  Vec t = _mm512_madd52lo_epu64(zero, a0, bi);
  Vec x = BroadcastPair<1>(acc[0]);
  for (int i = 0; i < L; ++i) {
    const Vec bnext = i + 1 < L ? BroadcastLimb(b, i + 1) : zero;
    const Vec y = _mm512_madd52lo_epu64(zero, t, mod.k0);
    const Vec carry = _mm512_srli_epi64(_mm512_add_epi64(t, below), 52);
    for (int k = 0; k < V; ++k) {
      next[k] = _mm512_madd52lo_epu64(zero, av[k], bnext);
      next[k] = _mm512_madd52hi_epu64(next[k], av[k], bi);
    }
    const Vec up = _mm512_add_epi64(BroadcastPair<0>(next[0]), carry);
    for (int k = 0; k < V; ++k) acc[k] = _mm512_madd52lo_epu64(acc[k], nv[k], y);
    for (int k = 0; k < V; ++k) next[k] = _mm512_madd52hi_epu64(next[k], nv[k], y);
    t = _mm512_add_epi64(_mm512_madd52lo_epu64(x, mod.n1, y), _mm512_madd52hi_epu64(up, mod.n0, y));
    x = _mm512_add_epi64(BroadcastPair<2>(acc[0]), BroadcastPair<1>(next[0]));
    // Everything drops one limb (two lanes).
    for (int k = 0; k < V; ++k) {
      const Vec above = k + 1 < V ? acc[k + 1] : zero;
      acc[k] = _mm512_add_epi64(_mm512_alignr_epi64(above, acc[k], 2), next[k]);
    }
    bi = bnext;
  }
  acc[0] = _mm512_mask_blend_epi64(0x03, acc[0], t);
  Normalize<V>(acc, r);
}

// out = entry (ia in half 0, ib in half 1) of table: every entry is read
// in full and kept where its index matches, by masks made with arithmetic.
template <int V>
VESKA_IFMA void Gather(Vec *out, const Vec *table, int entries, std::uint64_t ia,
                       std::uint64_t ib) {
  const Vec want = _mm512_set_epi64((long long)ib, (long long)ia, (long long)ib, (long long)ia,
                                    (long long)ib, (long long)ia, (long long)ib, (long long)ia);
  const Vec one = _mm512_set1_epi64(1);
  Vec acc[V];
  for (int k = 0; k < V; ++k) acc[k] = _mm512_setzero_si512();
  for (int e = 0; e < entries; ++e) {
    // d = want - e is 0 in the lanes that want e; the top bit of
    // ~d & (d - 1) is set there only.
    const Vec d = _mm512_sub_epi64(want, _mm512_set1_epi64(e));
    const Vec keep = _mm512_srai_epi64(_mm512_andnot_si512(d, _mm512_sub_epi64(d, one)), 63);
    for (int k = 0; k < V; ++k)
      acc[k] =
          _mm512_or_si512(acc[k], _mm512_and_si512(_mm512_load_si512(table + e * V + k), keep));
  }
  for (int k = 0; k < V; ++k) out[k] = acc[k];
}

// Everything one exponentiation keeps, wiped at the end.
template <int V>
struct alignas(64) DualState {
  Modulus52<V> mod;
  Vec rr[V], one[V], acc[V], spare[V];
  Vec table[(1 << kDualMaxWidth) * V];
  Limb plain[16];
};

// L limbs of 52 bits in V vectors: 20 in 5 for 16-limb halves, 10 in 3 for
// 8-limb ones (4n < 2^(52L) either way).
template <int V, int L>
VESKA_IFMA int DualExp(const DualHalf &a, const DualHalf &b, int m, int span, int W,
                       WindowPoll poll, void *pollState) {
  DualState<V> s;
  for (Vec &v : s.mod.n) v = _mm512_setzero_si512();  // lanes past limb L - 1 stay 0
  for (Vec &v : s.rr) v = _mm512_setzero_si512();
  for (Vec &v : s.one) v = _mm512_setzero_si512();
  for (Vec &v : s.spare) v = _mm512_setzero_si512();
  const DualHalf *halves[2] = {&a, &b};
  for (int h = 0; h < 2; ++h) {
    ToRadix52(halves[h]->n, m, L, s.mod.n, h);
    ToRadix52(halves[h]->rr, m, L, s.rr, h);
    ToRadix52(halves[h]->base, m, L, s.spare, h);
  }
  const long long k0a = (long long)(a.n0 & kMask52), k0b = (long long)(b.n0 & kMask52);
  s.mod.k0 = _mm512_set_epi64(k0b, k0a, k0b, k0a, k0b, k0a, k0b, k0a);
  s.mod.n0 = BroadcastPair<0>(s.mod.n[0]);
  s.mod.n1 = BroadcastPair<1>(s.mod.n[0]);
  // R = 2^(52L), R^2 mod n from 2^(128m) mod n: a product of it by itself
  // is 2^(256m) / R, and one by 2^(208L - 256m) (below n: 64 bits for m =
  // 16, 32 for m = 8) then gives R^2.
  const int shift = 208 * L - 256 * m;
  Word *ones = Words(s.one);
  Amm<V, L>(s.rr, s.rr, s.rr, s.mod);
  ones[2 * (shift / 52)] = ones[2 * (shift / 52) + 1] = (std::uint64_t)1 << (shift % 52);
  Amm<V, L>(s.rr, s.rr, s.one, s.mod);
  ones[2 * (shift / 52)] = ones[2 * (shift / 52) + 1] = 0;
  ones[0] = ones[1] = 1;
  // Entry j = base^j R mod n (below 2n).
  const int entries = 1 << W;
  Vec *table = s.table;
  Amm<V, L>(table, s.rr, s.one, s.mod);
  Amm<V, L>(table + V, s.spare, s.rr, s.mod);
  for (int j = 2; j < entries; ++j) Amm<V, L>(table + j * V, table + (j - 1) * V, table + V, s.mod);
  // Windows of W bits from the bottom; the top one takes what is left.
  int lo = (span - 1) / W * W;
  int status = 0;
  if (poll != nullptr && poll(pollState, span - 1, lo)) {
    status = CMP_CANCELLED;
  } else {
    Gather<V>(s.acc, table, entries, CMP_GetBitsFromCMPInt(a.exponent, lo, span - lo),
              CMP_GetBitsFromCMPInt(b.exponent, lo, span - lo));
  }
  while (status == 0 && lo > 0) {
    if (poll != nullptr && poll(pollState, lo - 1, lo - W)) {
      status = CMP_CANCELLED;
      break;
    }
    lo -= W;
    for (int t = 0; t < W; ++t) Amm<V, L>(s.acc, s.acc, s.acc, s.mod);
    Gather<V>(s.spare, table, entries, CMP_GetBitsFromCMPInt(a.exponent, lo, W),
              CMP_GetBitsFromCMPInt(b.exponent, lo, W));
    Amm<V, L>(s.acc, s.acc, s.spare, s.mod);
  }
  if (status == 0) {
    // Out of Montgomery form: acc / R is at most n, n itself only for a
    // base of 0 mod n; the subtraction below takes that to 0.
    Amm<V, L>(s.acc, s.acc, s.one, s.mod);
    for (int h = 0; h < 2; ++h) {
      FromRadix52(s.acc, h, L, s.plain, m);
      FinalSubtract(halves[h]->out, s.plain, 0, halves[h]->n, m);
    }
  }
  // Without a T_ call: the other kernels' exponentiations make none here.
  VK_WipeUntraced(&s, sizeof s);
  return status;
}

// One modulus of 2048 bits in 40 limbs of 52 bits, five vectors: limb
// 8k + j in lane j of vector k, R = 2^2080.
constexpr int kV = kSingle52Limbs / 8;

// r = a b / R mod n, almost: for a and b below 2n (4n < R) the result is
// below 2n, and below n + 1 when b is below 2^52. Word-serial over the
// limbs b_i: y = acc_0 k0 mod 2^52, acc += a b_i + n y (low halves), acc
// drops its bottom limb, now 0 mod 2^52, whose carry joins the next; the
// high halves, one place up, are gathered apart and join after the drop.
// acc's bottom limb is followed in a general register, so y needs no
// shuffle. Every lane gains under 2^54 a row: 40 rows stay below 2^60.
VESKA_IFMA void Amm1(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int, Limb *) {
  const Vec zero = _mm512_setzero_si512();
  Vec av[kV], nv[kV], acc[kV];
  for (int k = 0; k < kV; ++k) {
    av[k] = _mm512_loadu_si512(a + 8 * k);
    nv[k] = _mm512_loadu_si512(n + 8 * k);
    acc[k] = zero;
  }
  const std::uint64_t a0 = a[0], m0 = n[0], k0 = n0 & kMask52;
  std::uint64_t bottom = 0;
  for (int i = 0; i < kSingle52Limbs; ++i) {
    const std::uint64_t bi = b[i];
    const Vec bv = _mm512_set1_epi64((long long)bi);
    Vec high[kV];
    for (int k = 0; k < kV; ++k) {
      acc[k] = _mm512_madd52lo_epu64(acc[k], av[k], bv);
      high[k] = _mm512_madd52hi_epu64(zero, av[k], bv);
    }
    const std::uint64_t t = bottom + ((a0 * bi) & kMask52);
    const std::uint64_t y = (t * k0) & kMask52;
    const std::uint64_t carry = (t + ((m0 * y) & kMask52)) >> 52;
    const Vec yv = _mm512_set1_epi64((long long)y);
    for (int k = 0; k < kV; ++k) {
      acc[k] = _mm512_madd52lo_epu64(acc[k], nv[k], yv);
      high[k] = _mm512_madd52hi_epu64(high[k], nv[k], yv);
    }
    // Drop the bottom limb: lane j takes lane j + 1.
    for (int k = 0; k < kV; ++k) {
      const Vec above = k + 1 < kV ? acc[k + 1] : zero;
      acc[k] = _mm512_add_epi64(_mm512_alignr_epi64(above, acc[k], 1), high[k]);
    }
    acc[0] = _mm512_add_epi64(acc[0], _mm512_zextsi128_si512(_mm_cvtsi64_si128((long long)carry)));
    bottom = (std::uint64_t)_mm_cvtsi128_si64(_mm512_castsi512_si128(acc[0]));
  }
  Normalize<kV, 1>(acc, acc);
  for (int k = 0; k < kV; ++k) _mm512_storeu_si512(r + 8 * k, acc[k]);
}

VESKA_IFMA void Amm1Square(Limb *r, const Limb *a, const Limb *n, Limb n0, int m, Limb *scratch) {
  Amm1(r, a, a, n, n0, m, scratch);
}

}  // namespace

Kernels SingleKernels52() { return Kernels{Amm1, Amm1Square}; }

int DualFixedWindowExpIfma(const DualHalf &a, const DualHalf &b, int m, int span, int W,
                           WindowPoll poll, void *state) {
  if (m == 16) return DualExp<5, 20>(a, b, m, span, W, poll, state);
  return DualExp<3, 10>(a, b, m, span, W, poll, state);
}

#else

int DualFixedWindowExpIfma(const DualHalf &, const DualHalf &, int, int, int, WindowPoll, void *) {
  return CMP_BAD_ARGUMENT;
}

Kernels SingleKernels52() { return Kernels{nullptr, nullptr}; }

#endif

}  // namespace cmpm

}  // namespace veska
