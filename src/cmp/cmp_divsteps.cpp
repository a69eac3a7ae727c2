// Inversion modulo an odd p by division steps (Bernstein and Yang's
// safegcd), for any length: batches of 60 steps on the low words of f and
// g give a 2x2 matrix (times 4), applied to the full f, g and to the
// cofactors d, e, with d divided by 2^62 modulo p at each batch so that
// d a = f (mod p) holds throughout. The number of steps is the proven bound for bits(p), so
// time and memory addresses depend on the length of p alone: a and its
// inverse may be secret. Values live in signed 62-bit limbs (every limb
// below 2^62 but the top one, which carries the sign).
#include "cmp/cmp_limbs.h"
#include "support/ct.h"
#include "support/memory.h"

namespace veska {

namespace {

typedef std::int64_t S64;
typedef std::uint64_t U64;
typedef __int128 S128;

constexpr U64 kM62 = ((U64)1 << 62) - 1;

// Division steps in a batch (DivstepBatch).
constexpr int kBatchSteps = 60;

// Division steps from delta = 1/2 that bring g to zero for every odd f and
// g below f, both below 2^256.
constexpr int kHalfStartSteps256 = 590;

// The matrix of one batch: 2^62 (f', g') = (u f + v g, q f + r g).
struct Matrix {
  S64 u, v, q, r;
};

// 30 division steps on the low words of f (odd) and g. The state is eta:
// -delta for delta starting at 1, -(delta + 1/2) for delta starting at 1/2;
// a step swaps when eta < 0 and g is odd, and then eta goes to -eta - 1 (to
// -eta - 2 for the half start: adjust 1 or 0), else to eta - 1. Every step
// does the same instructions, the sums and the swap chosen by masks:
// g += f, or g -= f when eta < 0, when g is odd; f = g (the old g) on a
// swap. A row (u, v) stays in one word as u + 2^32 v: the steps are linear
// in it, and |u| + |v| <= 2^30 after 30 steps keeps both halves apart.
S64 Divsteps30(S64 eta, S64 adjust, U64 *fp, U64 *gp, Matrix *t) {
  U64 f = *fp, g = *gp, uv = 1, qr = (U64)1 << 32;
  for (int i = 0; i < 30; i++) {
    const U64 negative = ct::TopBitMask<U64>((U64)eta);
    const U64 odd = ct::MaskOf<U64>(g & 1);
    const U64 swap = negative & odd;
    const U64 fNext = f ^ ((f ^ g) & swap), uvNext = uv ^ ((uv ^ qr) & swap);
    g += ((f ^ negative) - negative) & odd;
    qr += ((uv ^ negative) - negative) & odd;
    eta = (S64)(((U64)eta ^ swap) - 1 + (swap & (U64)adjust));
    f = fNext;
    uv = uvNext;
    g >>= 1;
    uv <<= 1;
  }
  *fp = f, *gp = g;
  // The low half sign-extended, the rest the high half.
  t->u = (S64)(std::int32_t)(std::uint32_t)uv, t->v = ((S64)uv - t->u) >> 32;
  t->q = (S64)(std::int32_t)(std::uint32_t)qr, t->r = ((S64)qr - t->q) >> 32;
  return eta;
}

// A batch: 60 division steps as two runs of 30 on the same words (after i
// steps the low 64 - i bits of f and g are right, and the steps ahead read
// no more), then 4 times the product of the two runs' matrices, so that the
// batch divides by 2^62 as the 62-bit limbs want. |u| + |v| and |q| + |r|
// stay at most 2^62.
S64 DivstepBatch(S64 eta, S64 adjust, U64 f, U64 g, Matrix *t) {
  Matrix a, b;
  eta = Divsteps30(eta, adjust, &f, &g, &a);
  eta = Divsteps30(eta, adjust, &f, &g, &b);
  t->u = 4 * (b.u * a.u + b.v * a.q);
  t->v = 4 * (b.u * a.v + b.v * a.r);
  t->q = 4 * (b.q * a.u + b.r * a.q);
  t->r = 4 * (b.q * a.v + b.r * a.r);
  return eta;
}

// S limbs: fixed at compile time, or 0 for the run-time count s.
#define VK_LIMBS(S, s) const int n62 = (S) > 0 ? (S) : (s)

// (f, g) = (u f + v g, q f + r g) / 2^62, exact: the low 62 bits of both
// sums are zero by the choice of the matrix.
template <int S>
void UpdateFG(S64 *f, S64 *g, const Matrix &t, int s) {
  VK_LIMBS(S, s);
  S128 cf = (S128)t.u * f[0] + (S128)t.v * g[0];
  S128 cg = (S128)t.q * f[0] + (S128)t.r * g[0];
  cf >>= 62;
  cg >>= 62;
  for (int i = 1; i < n62; i++) {
    cf += (S128)t.u * f[i] + (S128)t.v * g[i];
    cg += (S128)t.q * f[i] + (S128)t.r * g[i];
    f[i - 1] = (S64)((U64)cf & kM62);
    g[i - 1] = (S64)((U64)cg & kM62);
    cf >>= 62;
    cg >>= 62;
  }
  f[n62 - 1] = (S64)cf;
  g[n62 - 1] = (S64)cg;
}

// (d, e) = (u d + v e, q d + r e) / 2^62 mod p: a multiple of p chosen to
// clear the low 62 bits is added first. d and e stay in (-2p, p): the
// multiple also adds u p (v p, ...) when d (e) is negative.
template <int S>
void UpdateDE(S64 *d, S64 *e, const Matrix &t, const S64 *p, U64 pInv62, int s) {
  VK_LIMBS(S, s);
  const S64 sd = (S64)ct::TopBitMask<U64>((U64)d[n62 - 1]);
  const S64 se = (S64)ct::TopBitMask<U64>((U64)e[n62 - 1]);
  S64 md = (t.u & sd) + (t.v & se), me = (t.q & sd) + (t.r & se);
  S128 cd = (S128)t.u * d[0] + (S128)t.v * e[0];
  S128 ce = (S128)t.q * d[0] + (S128)t.r * e[0];
  md -= (S64)((pInv62 * (U64)cd + (U64)md) & kM62);
  me -= (S64)((pInv62 * (U64)ce + (U64)me) & kM62);
  cd += (S128)p[0] * md;
  ce += (S128)p[0] * me;
  cd >>= 62;
  ce >>= 62;
  for (int i = 1; i < n62; i++) {
    cd += (S128)t.u * d[i] + (S128)t.v * e[i] + (S128)p[i] * md;
    ce += (S128)t.q * d[i] + (S128)t.r * e[i] + (S128)p[i] * me;
    d[i - 1] = (S64)((U64)cd & kM62);
    e[i - 1] = (S64)((U64)ce & kM62);
    cd >>= 62;
    ce >>= 62;
  }
  d[n62 - 1] = (S64)cd;
  e[n62 - 1] = (S64)ce;
}

// x += p when mask is all-ones, limbs renormalised.
template <int S>
void AddMasked(S64 *x, const S64 *p, S64 mask, int s) {
  VK_LIMBS(S, s);
  S64 c = 0;
  for (int i = 0; i < n62 - 1; i++) {
    c += x[i] + (p[i] & mask);
    x[i] = (S64)((U64)c & kM62);
    c >>= 62;
  }
  x[n62 - 1] += c + (p[n62 - 1] & mask);
}

// x = -x when mask is all-ones.
template <int S>
void NegateMasked(S64 *x, S64 mask, int s) {
  VK_LIMBS(S, s);
  S64 c = 0;
  for (int i = 0; i < n62 - 1; i++) {
    c += (x[i] ^ mask) - mask;
    x[i] = (S64)((U64)c & kM62);
    c >>= 62;
  }
  x[n62 - 1] = ((x[n62 - 1] ^ mask) - mask) + c;
}

// The sign of x as a mask.
inline S64 SignMask(const S64 *x, int s) { return (S64)ct::TopBitMask<U64>((U64)x[s - 1]); }

// On entry F = P = p, G = a, D = 0, E = 1; on return D = a^-1 mod p in
// [0, p) when gcd(a, p) = 1, the answer all-ones; else 0 (D is then some
// value that is not an inverse). F, G, E and P are spent.
template <int S>
Limb Invert(const DivstepModulus *c, S64 *F, S64 *G, S64 *D, S64 *E, S64 *P) {
  VK_LIMBS(S, c->s62);
  const S64 adjust = c->start == DivstepStart::kOne ? 1 : 0;
  S64 eta = -1;
  Matrix t;
  for (int b = 0; b < c->batches; b++) {
    eta = DivstepBatch(eta, adjust, (U64)F[0] | (U64)F[1] << 62, (U64)G[0] | (U64)G[1] << 62, &t);
    UpdateDE<S>(D, E, t, P, c->pInv62, n62);
    UpdateFG<S>(F, G, t, n62);
  }
  // F = +-gcd(a, p) and d a = F: the inverse is d with F's sign. d lies in
  // (-2p, p); after the sign in (-2p, 2p), then two additions of p under
  // the mask of a negative d and one subtraction leave it in [0, p).
  const S64 sign = SignMask(F, n62);
  NegateMasked<S>(F, sign, n62);
  NegateMasked<S>(D, sign, n62);
  AddMasked<S>(D, P, SignMask(D, n62), n62);
  AddMasked<S>(D, P, SignMask(D, n62), n62);
  S64 *Q = G;  // g is zero by now
  for (int i = 0; i < n62; i++) Q[i] = D[i];
  NegateMasked<S>(P, -1, n62);
  AddMasked<S>(Q, P, -1, n62);  // d - p: keep it when not negative
  const S64 keep = ~SignMask(Q, n62);
  for (int i = 0; i < n62; i++) D[i] ^= (D[i] ^ Q[i]) & keep;
  // |F| = 1 exactly when a is invertible.
  U64 rest = (U64)F[0] ^ 1;
  for (int i = 1; i < n62; i++) rest |= (U64)F[i];
  return ct::ZeroMask<U64>(rest);
}

#undef VK_LIMBS

// The 62-bit limbs from s on: fixed counts for the field sizes of the
// curves, the run-time count above.
Limb InvertFor(const DivstepModulus *c, S64 *F, S64 *G, S64 *D, S64 *E, S64 *P) {
  switch (c->s62) {
    case 2:
      return Invert<2>(c, F, G, D, E, P);
    case 3:
      return Invert<3>(c, F, G, D, E, P);
    case 4:
      return Invert<4>(c, F, G, D, E, P);
    case 5:
      return Invert<5>(c, F, G, D, E, P);
    case 6:
      return Invert<6>(c, F, G, D, E, P);
    case 7:
      return Invert<7>(c, F, G, D, E, P);
    case 8:
      return Invert<8>(c, F, G, D, E, P);
    case 9:
      return Invert<9>(c, F, G, D, E, P);
    case 10:
      return Invert<10>(c, F, G, D, E, P);
    default:
      return Invert<0>(c, F, G, D, E, P);
  }
}

// r[0..s) = the value of the count words of a (32-bit CMPInt words or
// 64-bit limbs) in 62-bit limbs; the value must fit s of them.
template <typename W>
void To62(const W *a, int count, S64 *r, int s) {
  constexpr int kBits = 8 * (int)sizeof(W);
  for (int i = 0; i < s; ++i) {
    const int bit = 62 * i;
    U64 x = 0;
    for (int w = bit / kBits; w < count && w * kBits < bit + 62; ++w) {
      const int shift = w * kBits - bit;
      x |= shift < 0 ? (U64)a[w] >> -shift : (U64)a[w] << shift;
    }
    r[i] = (S64)(x & kM62);
  }
}

// r[0..n) = the non-negative value in the s 62-bit limbs of a.
void From62(const S64 *a, int s, Limb *r, int n) {
  for (int w = 0; w < n; w++) {
    const int bit = 64 * w, i = bit / 62, shift = bit % 62;
    U64 x = i < s ? (U64)a[i] >> shift : 0;
    if (i + 1 < s) x |= (U64)a[i + 1] << (62 - shift);
    if (shift > 60 && i + 2 < s) x |= (U64)a[i + 2] << (124 - shift);
    r[w] = x;
  }
}

// The parts of the work: F, G, D, E and P, s limbs each.
struct Parts {
  S64 *F, *G, *D, *E, *P;
  Parts(S64 *work, int s)
      : F(work), G(work + s), D(work + 2 * s), E(work + 3 * s), P(work + 4 * s) {}
};

// The constants for an odd modulus of bits bits whose low limb is low.
void PrepareFor(int bits, U64 low, int n, DivstepModulus *c) {
  c->n = n;
  // Values in (-2p, 2p) with a sign bit, and the two low limbs the steps
  // read.
  c->s62 = bits / 62 + 1 < 2 ? 2 : bits / 62 + 1;
  // Steps that always bring g to zero for f, g below 2^bits: the proven
  // bound for delta starting at 1, or for the start at 1/2, whose bound
  // for 256-bit inputs (590, by the convex-hull computation of Bernstein
  // and Yang's method) is the smaller one from 204 bits up to 256.
  int steps = (49 * bits + 80) / 17;
  c->start = DivstepStart::kOne;
  if (bits <= 256 && steps > kHalfStartSteps256) {
    c->start = DivstepStart::kHalf;
    steps = kHalfStartSteps256;
  }
  c->batches = (steps + kBatchSteps - 1) / kBatchSteps;
  // p^-1 mod 2^62: Newton's iteration from a guess right to 3 bits.
  U64 y = low;
  for (int i = 0; i < 5; i++) y *= 2 - low * y;
  c->pInv62 = y & kM62;
}

}  // namespace

void DivstepPrepare(const Limb *p, int n, DivstepModulus *c) {
  PrepareFor(64 * n - __builtin_clzll(p[n - 1]), p[0], n, c);
}

void DivstepPrepareBits(const Limb *p, int n, int bits, DivstepModulus *c) {
  PrepareFor(bits, p[0], n, c);
}

Limb DivstepInvert(const DivstepModulus *c, const Limb *p, const Limb *a, Limb *r,
                   std::int64_t *work) {
  const int s = c->s62;
  Parts v(work, s);
  To62(p, c->n, v.P, s);
  To62(p, c->n, v.F, s);
  To62(a, c->n, v.G, s);
  for (int i = 0; i < s; i++) v.D[i] = 0, v.E[i] = 0;
  v.E[0] = 1;
  const Limb invertible = InvertFor(c, v.F, v.G, v.D, v.E, v.P);
  From62(v.D, s, r, c->n);
  return invertible;
}

int InvertOddSecret(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  // The block of the binary method's workspace (see InvertOdd), so that a
  // caller that moves from one to the other allocates the same: the 62-bit
  // parts and the result's len limbs fit it for every length.
  const int len = LimbCount(n) + 1;
  const unsigned int bytes = (unsigned int)(7 * len + 2) * (unsigned int)sizeof(Limb);
  Limb *block = (Limb *)T_malloc(bytes);
  if (block == nullptr) return CMP_MEMORY;
  T_memset(block, 0, bytes);
  DivstepModulus c;
  const Limb low = (Limb)n->value[0] | (n->length > 1 ? (Limb)n->value[1] << 32 : 0);
  PrepareFor(PublishedBitLength(n), low, LimbCount(n), &c);
  S64 *work = (S64 *)block;
  Limb *out = block + 5 * c.s62;
  Parts v(work, c.s62);
  To62(n->value, n->length, v.P, c.s62);
  To62(n->value, n->length, v.F, c.s62);
  To62(x->value, x->length, v.G, c.s62);
  v.E[0] = 1;
  Limb invertible = InvertFor(&c, v.F, v.G, v.D, v.E, v.P);
  VESKA_DECLASSIFY(&invertible, sizeof invertible);
  int status = CMP_NO_INVERSE;
  if (invertible != 0) {
    From62(v.D, c.s62, out, len);
    status = FromLimbs(out, len, result);
  }
  VK_WipeAndFree(block, bytes);
  return status;
}

}  // namespace veska
