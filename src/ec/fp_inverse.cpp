// Inversion modulo the field's odd modulus by division steps (Bernstein and
// Yang's safegcd): batches of 62 steps on the low words of f and g give a
// 2x2 matrix, applied to the full f, g and to the cofactors d, e, with d
// divided by 2^62 modulo p at each batch so that d a = f (mod p) holds
// throughout. The number of steps is the proven bound for bits(p), so time
// and memory addresses depend on the length of p alone: a and its inverse
// may be secret.
#include "ec/fp_field.h"

#include "ec/fp_mont.h"

namespace veska {

namespace {

typedef std::int64_t S64;
typedef std::uint64_t U64;
typedef __int128 S128;

constexpr U64 kM62 = ((U64)1 << 62) - 1;

// The matrix of one batch: 2^62 (f', g') = (u f + v g, q f + r g).
struct Matrix {
  S64 u, v, q, r;
};

// 62 division steps on the low words of f (odd) and g, from delta.
// Every step does the same instructions: the swap and the sum go by masks.
// |u| + |v| and |q| + |r| stay at most 2^62.
S64 Divsteps62(S64 delta, U64 f, U64 g, Matrix *t) {
  U64 u = 1, v = 0, q = 0, r = 1;
  for (int i = 0; i < 62; i++) {
    const U64 odd = (U64)0 - (g & 1);
    const U64 swap = odd & (U64)((S64)(0 - (U64)delta) >> 63);  // delta > 0 and g odd
    // When swapping: (delta, f, g, u, v, q, r) = (-delta, g, -f, q, r, -u, -v).
    delta = (S64)(((U64)delta ^ swap) - swap);
    U64 x = (f ^ g) & swap;
    f ^= x;
    g ^= x;
    g = (g ^ swap) - swap;
    x = (u ^ q) & swap;
    u ^= x;
    q ^= x;
    q = (q ^ swap) - swap;
    x = (v ^ r) & swap;
    v ^= x;
    r ^= x;
    r = (r ^ swap) - swap;
    // g odd: g += f (then g - f or g + f is even); halve it, double f's row.
    g += f & odd;
    q += u & odd;
    r += v & odd;
    g >>= 1;
    u <<= 1;
    v <<= 1;
    delta++;
  }
  t->u = (S64)u, t->v = (S64)v, t->q = (S64)q, t->r = (S64)r;
  return delta;
}

// (f, g) = (u f + v g, q f + r g) / 2^62, exact, on S signed 62-bit limbs
// (every limb below 2^62 but the top one, which carries the sign).
template <int S>
void UpdateFG(S64 *f, S64 *g, const Matrix &t) {
  S128 cf = (S128)t.u * f[0] + (S128)t.v * g[0];
  S128 cg = (S128)t.q * f[0] + (S128)t.r * g[0];
  cf >>= 62;  // the low 62 bits are zero
  cg >>= 62;
  for (int i = 1; i < S; i++) {
    cf += (S128)t.u * f[i] + (S128)t.v * g[i];
    cg += (S128)t.q * f[i] + (S128)t.r * g[i];
    f[i - 1] = (S64)((U64)cf & kM62);
    g[i - 1] = (S64)((U64)cg & kM62);
    cf >>= 62;
    cg >>= 62;
  }
  f[S - 1] = (S64)cf;
  g[S - 1] = (S64)cg;
}

// (d, e) = (u d + v e, q d + r e) / 2^62 mod p: a multiple of p chosen to
// clear the low 62 bits is added first. d and e stay in (-2p, p): the
// multiple also adds u p (v p, ...) when d (e) is negative.
template <int S>
void UpdateDE(S64 *d, S64 *e, const Matrix &t, const S64 *p, U64 pInv62) {
  const S64 sd = d[S - 1] >> 63, se = e[S - 1] >> 63;
  S64 md = (t.u & sd) + (t.v & se), me = (t.q & sd) + (t.r & se);
  S128 cd = (S128)t.u * d[0] + (S128)t.v * e[0];
  S128 ce = (S128)t.q * d[0] + (S128)t.r * e[0];
  md -= (S64)((pInv62 * (U64)cd + (U64)md) & kM62);
  me -= (S64)((pInv62 * (U64)ce + (U64)me) & kM62);
  cd += (S128)p[0] * md;
  ce += (S128)p[0] * me;
  cd >>= 62;
  ce >>= 62;
  for (int i = 1; i < S; i++) {
    cd += (S128)t.u * d[i] + (S128)t.v * e[i] + (S128)p[i] * md;
    ce += (S128)t.q * d[i] + (S128)t.r * e[i] + (S128)p[i] * me;
    d[i - 1] = (S64)((U64)cd & kM62);
    e[i - 1] = (S64)((U64)ce & kM62);
    cd >>= 62;
    ce >>= 62;
  }
  d[S - 1] = (S64)cd;
  e[S - 1] = (S64)ce;
}

// x += p when mask is all-ones, limbs renormalised.
template <int S>
void AddMasked(S64 *x, const S64 *p, S64 mask) {
  S64 c = 0;
  for (int i = 0; i < S - 1; i++) {
    c += x[i] + (p[i] & mask);
    x[i] = (S64)((U64)c & kM62);
    c >>= 62;
  }
  x[S - 1] += c + (p[S - 1] & mask);
}

// x = -x when mask is all-ones.
template <int S>
void NegateMasked(S64 *x, S64 mask) {
  S64 c = 0;
  for (int i = 0; i < S - 1; i++) {
    c += (x[i] ^ mask) - mask;
    x[i] = (S64)((U64)c & kM62);
    c >>= 62;
  }
  x[S - 1] = ((x[S - 1] ^ mask) - mask) + c;
}

// 64-bit limbs (n of them, value below 2^(62 S - 1)) to signed 62-bit ones
// and back.
template <int S>
void To62(const FpLimb *a, int n, S64 *r) {
  for (int i = 0; i < S; i++) {
    const int bit = 62 * i, w = bit / 64, s = bit % 64;
    U64 x = w < n ? a[w] >> s : 0;
    if (s > 2 && w + 1 < n) x |= a[w + 1] << (64 - s);
    r[i] = (S64)(x & kM62);
  }
}

template <int S>
void From62(const S64 *a, int n, FpLimb *r) {
  for (int w = 0; w < n; w++) {
    const int bit = 64 * w, i = bit / 62, s = bit % 62;
    U64 x = i < S ? (U64)a[i] >> s : 0;
    if (i + 1 < S) x |= (U64)a[i + 1] << (62 - s);
    if (s > 60 && i + 2 < S) x |= (U64)a[i + 2] << (124 - s);
    r[w] = x;
  }
}

// r = a^-1 mod p as a plain value (a plain, below p); 0 for a = 0. When
// gcd(a, p) != 1 the answer is some value that is not an inverse.
template <int S>
void Invert(const FpField *f, FpLimb *r, const FpLimb *a) {
  S64 F[S], G[S], D[S] = {0}, E[S] = {0}, P[S];
  To62<S>(f->p, f->n, P);
  To62<S>(f->p, f->n, F);
  To62<S>(a, f->n, G);
  E[0] = 1;
  S64 delta = 1;
  Matrix t;
  for (int b = 0; b < f->divstepBatches; b++) {
    delta = Divsteps62(delta, (U64)F[0] | (U64)F[1] << 62, (U64)G[0] | (U64)G[1] << 62, &t);
    UpdateDE<S>(D, E, t, P, f->pInv62);
    UpdateFG<S>(F, G, t);
  }
  // F = +-gcd(a, p) and d a = F: the inverse is d with F's sign. d lies in
  // (-2p, p); after the sign in (-2p, 2p), then two additions of p under
  // the mask of a negative d and one subtraction leave it in [0, p).
  NegateMasked<S>(D, F[S - 1] >> 63);
  AddMasked<S>(D, P, D[S - 1] >> 63);
  AddMasked<S>(D, P, D[S - 1] >> 63);
  S64 Q[S];
  for (int i = 0; i < S; i++) Q[i] = D[i];
  NegateMasked<S>(P, -1);
  AddMasked<S>(Q, P, -1);  // d - p: keep it when not negative
  const S64 keep = ~(Q[S - 1] >> 63);
  for (int i = 0; i < S; i++) D[i] ^= (D[i] ^ Q[i]) & keep;
  From62<S>(D, f->n, r);
}

}  // namespace

void FpInvertPrepare(FpField *f) {
  const int bits = 64 * f->n - __builtin_clzll(f->p[f->n - 1]);
  f->s62 = bits / 62 + 1;
  // Steps that always bring g to zero for f, g below 2^bits.
  const int steps = (49 * bits + 80) / 17;
  f->divstepBatches = (steps + 61) / 62;
  // p^-1 mod 2^62: Newton's iteration from a guess right to 3 bits.
  U64 y = f->p[0];
  for (int i = 0; i < 5; i++) y *= 2 - f->p[0] * y;
  f->pInv62 = y & kM62;
}

void FpInvPlain(const FpField *f, FpLimb *r, const FpLimb *a) {
  switch (f->s62) {
    case 1:
    case 2:
      return Invert<2>(f, r, a);
    case 3:
      return Invert<3>(f, r, a);
    case 4:
      return Invert<4>(f, r, a);
    case 5:
      return Invert<5>(f, r, a);
    case 6:
      return Invert<6>(f, r, a);
    case 7:
      return Invert<7>(f, r, a);
    case 8:
      return Invert<8>(f, r, a);
    case 9:
      return Invert<9>(f, r, a);
    default:
      return Invert<10>(f, r, a);
  }
}

void FpInv(const FpField *f, FpLimb *r, const FpLimb *a) {
  // (a R)^-1 R^3 / R = a^-1 R.
  FpInvPlain(f, r, a);
  FpMul(f, r, r, f->rrr);
}

}  // namespace veska
