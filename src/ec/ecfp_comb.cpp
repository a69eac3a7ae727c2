// The fixed-base multiplication over the built-in tables and the regular
// window multiplication for secret scalars, both on a prepared curve's
// limbs. What may show: the word counts of k and n, the table and curve
// sizes, (declassified in the point formulas) whether a sum meets equal
// points, which regular chains reach only at negligible odds, and whether
// the point multiplied has an order below 32 (its odd multiples' build).
#include "ec/ecfp_comb.h"

#include <cstdint>

#include "support/ct.h"
#include "support/memory.h"
#include "ec/fp_mont.h"
#include "ec/fp_point.h"

namespace veska {

namespace {

typedef FpLimb Fe[kFpMaxLimbs];

// Bits [pos, pos + count) of k (count <= 32, pos >= 0); past k's words they
// are 0. The words read depend on pos and k's word count only.
FpLimb Bits(const CMPInt *k, int pos, int count) {
  const int word = pos / 32, shift = pos % 32;
  FpLimb lo = word < k->length ? k->value[word] : 0;
  FpLimb hi = word + 1 < k->length ? k->value[word + 1] : 0;
  return ((lo | hi << 32) >> shift) & (((FpLimb)1 << count) - 1);
}

// Signed digit j of k in base 2^w (Booth): from bits [w j - 1, w j + w) read
// as v, the digit is (v + 1) / 2 - 2^w top(v), in -2^(w-1) .. 2^(w-1).
// Answers its magnitude and an all-ones sign mask for a negative digit.
FpLimb Digit(const CMPInt *k, int j, int w, FpLimb *negative) {
  const FpLimb v = j == 0 ? Bits(k, 0, w) << 1 : Bits(k, w * j - 1, w + 1);
  const FpLimb top = (v >> w) & 1;
  const FpLimb neg = 0 - top;
  // top set: 2^(w+1) - 1 - v, the complement, so (that + 1) / 2 is |d|.
  const FpLimb u = (v & ~neg) | ((((FpLimb)2 << w) - 1 - v) & neg);
  *negative = neg;
  return (u >> 1) + (u & 1);
}

// Two limbs as one vector (16-octet registers on the common processors;
// the compiler splits them elsewhere).
typedef FpLimb Limb2 __attribute__((vector_size(16)));

// xy = entry mag - 1 of the row (mag = 0: all zero), every entry read, two
// limbs at a time.
template <int N>
void ScanRow(const FpLimb *row, int count, FpLimb mag, FpLimb *xy) {
  Limb2 acc[N] = {};
  for (int t = 0; t < count; t++) {
    const FpLimb m = ct::EqualMask<FpLimb>((FpLimb)t + 1, mag);
    const Limb2 mask = {m, m};
    const FpLimb *e = row + (std::size_t)t * 2 * N;
    for (int i = 0; i < N; i++) {
      Limb2 v;
      __builtin_memcpy(&v, e + 2 * i, sizeof v);  // an unaligned load
      acc[i] |= v & mask;
    }
  }
  for (int i = 0; i < N; i++) xy[2 * i] = acc[i][0], xy[2 * i + 1] = acc[i][1];
}

void ScanRowAny(bool avx2, int n, const FpLimb *row, int count, FpLimb mag, FpLimb *xy) {
  if (avx2 && FpScanEntriesAvx2(2 * n, row, count, mag, xy)) return;
  switch (n) {
    case 3:
      return ScanRow<3>(row, count, mag, xy);
    case 4:
      return ScanRow<4>(row, count, mag, xy);
    case 6:
      return ScanRow<6>(row, count, mag, xy);
    default:
      for (int i = 0; i < 2 * n; i++) xy[i] = 0;
      for (int t = 0; t < count; t++) {
        const FpLimb m = ct::EqualMask<FpLimb>((FpLimb)t + 1, mag);
        for (int i = 0; i < 2 * n; i++) xy[i] |= row[(std::size_t)t * 2 * n + i] & m;
      }
  }
}

// r = a where mask is all-ones.
void SelectPoint(int n, FpJacobian *r, const FpJacobian *a, FpLimb mask) {
  ct::CopyIf<FpLimb>(mask, r->X, a->X, (std::size_t)n);
  ct::CopyIf<FpLimb>(mask, r->Y, a->Y, (std::size_t)n);
  ct::CopyIf<FpLimb>(mask, r->Z, a->Z, (std::size_t)n);
}

// y = -y where mask is all-ones (p - y for y != 0).
void NegateIf(const FpField *f, FpLimb *y, FpLimb mask) {
  Fe zero = {}, ny;
  FpSub(f, ny, zero, y);
  ct::CopyIf<FpLimb>(mask, y, ny, (std::size_t)f->n);
}

void SetInfinity(const FpField *f, FpJacobian *R) {
  for (int i = 0; i < f->n; i++) R->X[i] = R->Y[i] = f->one[i], R->Z[i] = 0;
}

bool EqualValue(const CMPInt *x, const FpLimb *v, int n) {
  Fe limbs;
  if (x->length > 2 * n) return false;
  FpLimbsFromInt(x, n, limbs);
  for (int i = 0; i < n; i++)
    if (limbs[i] != v[i]) return false;
  return true;
}

}  // namespace

const FpCombTable *FpCombFind(const CMPInt *p, const CMPInt *a, const CMPInt *b, const CMPInt *gx,
                              const CMPInt *gy, const CMPInt *n) {
  for (const FpCombTable &t : kFpCombTables) {
    if (EqualValue(p, t.p, t.n) && EqualValue(a, t.a, t.n) && EqualValue(b, t.b, t.n) &&
        EqualValue(gx, t.gx, t.n) && EqualValue(gy, t.gy, t.n) && EqualValue(n, t.order, t.n))
      return &t;
  }
  return nullptr;
}

namespace {

// The rows' loop on the kernel set O, its sums inlined. fresh: R is the
// point at infinity, so the first row's entry is R itself (no sum).
template <class O>
void CombLoop(const FpCurve *c, const FpCombTable *t, const CMPInt *k, bool secret, bool fresh,
              FpJacobian *R) {
  const FpField *f = &c->f;
  const fpm::Point<O> pt{f};
  const int n = O::Limbs(f), half = 1 << (t->w - 1);
  const std::size_t rowSize = (std::size_t)half * 2 * n;
  FpJacobian Q, S;
  Fe ny;
  for (int i = 0; i < n; i++) Q.Z[i] = f->one[i];
  for (int j = 0; j < t->rows; j++) {
    FpLimb negative;
    const FpLimb mag = Digit(k, j, t->w, &negative);
    const FpLimb *row = t->points + (std::size_t)j * rowSize;
    if (secret) {
      FpLimb xy[2 * kFpMaxLimbs];
      ScanRowAny(c->scanAvx2, n, row, half, mag, xy);
      for (int i = 0; i < n; i++) Q.X[i] = xy[i], Q.Y[i] = xy[n + i];
    } else if (mag != 0) {
      const FpLimb *e = row + (std::size_t)(mag - 1) * 2 * n;
      for (int i = 0; i < n; i++) Q.X[i] = e[i], Q.Y[i] = e[n + i];
    } else {
      continue;
    }
    // y = p - y for a negative digit: the curves of the built-in tables have
    // prime order, so no entry has y = 0 (the empty entry of a zero digit
    // is left as it is).
    const FpLimb nonzero = ~ct::EqualMask<FpLimb>(mag, 0);
    negative &= nonzero;
    unsigned __int128 borrow = 0;
    for (int i = 0; i < n; i++) {
      borrow = (unsigned __int128)f->p[i] - Q.Y[i] - (FpLimb)(borrow >> 127);
      ny[i] = (FpLimb)borrow;
    }
    for (int i = 0; i < n; i++) Q.Y[i] ^= (Q.Y[i] ^ ny[i]) & negative;
    if (j == 0 && fresh)
      pt.Select(R, &Q, nonzero);  // a zero digit keeps infinity
    else
      pt.AddRow(c, R, Q.X, Q.Y, nonzero, &S);  // a zero digit keeps R
  }
  VK_Wipe(&Q, sizeof Q);
  VK_Wipe(&S, sizeof S);
  VK_Wipe(ny, sizeof ny);
}

}  // namespace

void FpCombMultiply(const FpCurve *c, const FpCombTable *t, const CMPInt *k, bool secret,
                    bool accumulate, FpJacobian *R) {
  if (!accumulate) SetInfinity(&c->f, R);
  fpm::WithOps(&c->f, [&](auto o) { CombLoop<decltype(o)>(c, t, k, secret, !accumulate, R); });
}

namespace {

constexpr int kWindow = 5;                // digits +-1, +-3, ..., +-31
constexpr int kOdd = 1 << (kWindow - 1);  // odd multiples kept
constexpr int kMaxDigits = (64 * kFpMaxLimbs + 1) / kWindow + 3;

// k' = k when k is odd, else k + n: the same multiple of a point of order
// n, always odd, on n's limb count plus one (n added under a mask).
void OddScalar(const CMPInt *k, const CMPInt *n, int limbs, FpLimb *s) {
  Fe kl, nl;
  FpLimbsFromInt(k, limbs, kl);
  FpLimbsFromInt(n, limbs, nl);
  const FpLimb even = (kl[0] & 1) - 1;
  unsigned __int128 carry = 0;
  for (int i = 0; i < limbs; i++) {
    carry += (unsigned __int128)kl[i] + (nl[i] & even);
    s[i] = (FpLimb)carry;
    carry >>= 64;
  }
  s[limbs] = (FpLimb)carry;
  VK_Wipe(kl, sizeof kl);
}

// Bits [pos, pos + kWindow) of s (count limbs; past them 0). pos is public.
FpLimb WindowBits(const FpLimb *s, int count, int pos) {
  const int word = pos / 64, shift = pos % 64;
  const FpLimb lo = word < count ? s[word] >> shift : 0;
  const FpLimb hi = shift != 0 && word + 1 < count ? s[word + 1] << (64 - shift) : 0;
  return (lo | hi) & ((1u << kWindow) - 1);
}

// Signed odd digits d_0 .. d_{t-1} with k' = sum d_i 2^(w i) for k' odd
// (s, limbs + 1 limbs). The recoding d_i = (r_i mod 2^(w+1)) - 2^w, r_(i+1)
// = (r_i - d_i) / 2^w = 2 floor(r_i / 2^(w+1)) + 1 from r_0 = k' keeps
// floor(r_i / 2^(w+1)) = floor(k' / 2^(w i + w + 1)), so d_i = 2 b_i + 1 -
// 2^w for the w bits b_i of k' from bit w i + 1, and the last digit is
// r_(t-1) = 2 b_(t-1) + 1 (k' has no bits above b_(t-1): the caller's t).
void RegularRecode(const FpLimb *s, int limbs, int t, int *digits) {
  for (int i = 0; i < t; i++) {
    const int b = (int)WindowBits(s, limbs + 1, kWindow * i + 1);
    digits[i] = 2 * b + 1 - (i < t - 1 ? 1 << kWindow : 0);
  }
}

// The table entry (|d| - 1) / 2 of an odd signed digit d, |d| = (d ^ sign)
// - sign, and d's sign as an all-ones mask for a negative d.
FpLimb OddEntry(int digit, FpLimb *sign) {
  *sign = (FpLimb)(std::int64_t)(digit >> 31);
  return ((((FpLimb)(std::int64_t)digit ^ *sign) - *sign) - 1) >> 1 & (kOdd - 1);
}

// odd[i] = (2i + 1) P, i < kOdd, for P finite: 2P, P brought to its Z
// (Z(2P) = 2 Y Z, so P = (X l^2, Y l^3, Z l) with l = 2 Y), then each next
// multiple by a co-Z sum with 2P (5M + 2S against the full sum's 11M + 5S),
// which leaves Z(odd[i]) = Z(odd[i-1]) h[i], h[i] = X(odd[i-1]) - X(2P).
// False where 2P is infinite or a sum meets equal x (P of order below
// 2 kOdd), where odd is not the multiples. twice is the caller's (it
// clears it). What may show: that answer, of P alone.
template <class O>
bool OddMultiplesCoZ(const FpCurve *c, const FpJacobian *P, FpJacobian *odd, FpJacobian *twice,
                     Fe *h) {
  const fpm::Point<O> pt{&c->f};
  Fe l, l2, l3;
  pt.Double(c, P, twice);
  FpLimb fail = pt.ZeroMask(twice->Z);
  pt.Add(l, P->Y, P->Y);
  pt.Sqr(l2, l);
  pt.Mul(l3, l2, l);
  pt.Mul(odd[0].X, P->X, l2);
  pt.Mul(odd[0].Y, P->Y, l3);
  pt.Copy(odd[0].Z, twice->Z);
  for (int i = 1; i < kOdd; i++) {
    pt.Sub(h[i], odd[i - 1].X, twice->X);
    fail |= pt.AddCoZ(twice, &odd[i - 1], &odd[i]);
  }
  VK_WipeUntraced(l, sizeof l);
  bool done = fail == 0;
  VESKA_DECLASSIFY(&done, sizeof done);
  return done;
}

// The odd multiples of OddMultiplesCoZ brought to the last one's Z, zt:
// (2i + 1) P = (X l^2, Y l^3, zt) with l = h[i+1] ... h[kOdd-1], into xy (x
// then y, n limbs each, an entry after the other); zt2 = zt^2, zt3 = zt^3.
// 4M + 1S an entry, against the 1M + 1S each later sum saves.
template <class O>
void SharedZ(const FpCurve *c, const FpJacobian *odd, const Fe *h, FpLimb *xy, FpLimb *zt,
             FpLimb *zt2, FpLimb *zt3) {
  const fpm::Point<O> pt{&c->f};
  const int n = O::Limbs(&c->f);
  Fe l, l2, l3;
  for (int i = kOdd - 1; i >= 0; i--) {
    FpLimb *x = xy + (std::size_t)i * 2 * n, *y = x + n;
    if (i == kOdd - 1) {
      pt.Copy(x, odd[i].X);
      pt.Copy(y, odd[i].Y);
      continue;
    }
    if (i == kOdd - 2)
      pt.Copy(l, h[i + 1]);
    else
      pt.Mul(l, l, h[i + 1]);
    pt.Sqr(l2, l);
    pt.Mul(l3, l2, l);
    pt.Mul(x, odd[i].X, l2);
    pt.Mul(y, odd[i].Y, l3);
  }
  pt.Copy(zt, odd[kOdd - 1].Z);
  pt.Sqr(zt2, zt);
  pt.Mul(zt3, zt2, zt);
  VK_WipeUntraced(l, sizeof l);
  VK_WipeUntraced(l2, sizeof l2);
  VK_WipeUntraced(l3, sizeof l3);
}

// The chain over entries with one Z (SharedZ's xy, zt): per digit below the
// top one, a run of kWindow doublings, the entry |d| read by a masked scan,
// its y negated under d's sign mask, and the sum with that Z's square and
// cube given.
template <class O>
void SharedZChain(const FpCurve *c, const int *digits, int t, const FpLimb *xy, const FpLimb *zt,
                  const FpLimb *zt2, const FpLimb *zt3, FpJacobian *R) {
  const fpm::Point<O> pt{&c->f};
  const int n = O::Limbs(&c->f);
  FpLimb e[2 * kFpMaxLimbs];
  // e = (x, y) of digit d's entry, y negated for a negative d.
  auto entry = [&](int digit) {
    // Every entry read.
    FpLimb sign;
    const FpLimb index = OddEntry(digit, &sign);
    ScanRowAny(c->scanAvx2, n, xy, kOdd, index + 1, e);
    // p - y = ~y + p + 1 under the sign, y + 0 + 0 else (no entry has y = 0:
    // its order is above 2), on one carry chain: a select of words the
    // compiler would vectorise through memory.
    unsigned char carry = (unsigned char)(sign & 1);
    for (int i = 0; i < n; i++)
      carry = fpm::AddCarry(carry, e[n + i] ^ sign, O::P(&c->f, i) & sign, &e[n + i]);
  };
  entry(digits[t - 1]);
  for (int i = 0; i < n; i++) R->X[i] = e[i], R->Y[i] = e[n + i], R->Z[i] = zt[i];
  for (int i = t - 2; i >= 0; i--) {
    pt.template DoubleRun<kWindow>(c, R);
    entry(digits[i]);
    pt.AddSharedZ(c, R, e, e + n, zt, zt2, zt3);
  }
  VK_WipeUntraced(e, sizeof e);
}

// The chain of FpRegularMultiply over entries of their own Z (the odd
// multiples of a point of small order), on the kernel set O: per digit
// below the top one, kWindow doublings and the full sum with the point
// select puts in S.
template <class O, class Select>
void RegularChain(const FpCurve *c, const int *digits, int t, const Select &select, FpJacobian *S,
                  FpJacobian *R) {
  const fpm::Point<O> pt{&c->f};
  for (int i = t - 2; i >= 0; i--) {
    pt.template DoubleRun<kWindow>(c, R);
    select(digits[i], S);
    pt.Add(c, R, S, R);
  }
}

// The clears of the AVX2 scan's blocks where the scan did not run: the
// same T_ calls as where it did, wherever it serves p's size, so they do
// not depend on the processor. Out of line, so that the multiplication
// itself is built as it is without them.
__attribute__((noinline)) void WipeScanBlocks(int n3, FpLimb *flat, unsigned int flatSize,
                                              FpLimb *xyz, unsigned int xyzSize) {
  if (FpScanAvx2Serves(n3))
    VK_Wipe(flat, flatSize), VK_Wipe(xyz, xyzSize);
  else
    VK_WipeUntraced(flat, flatSize);
}

}  // namespace

// Placed on 64 bytes: the P-256 chain inlined here ran some 5% slower at
// other placements, with the same instructions.
__attribute__((aligned(64))) int FpRegularMultiply(const FpCurve *c, const FpJacobian *P,
                                                   const CMPInt *k, const CMPInt *n,
                                                   FpJacobian *R) {
  const FpField *f = &c->f;
  const int limbs = (n->length + 1) / 2;
  // k' < 2^b for b = 32 max(words of k, words of n) + 1 (k is read on limbs
  // limbs). Each step takes k' to at most k' / 2^w + 1, so after t - 1 steps
  // with (t - 1) w >= b + 1 - w the last digit is below 2^(w-1) + 1: odd,
  // positive and in the table, with no digit spent on a zero top.
  const int words = k->length > n->length ? k->length : n->length;
  const int b = 32 * (words < 2 * limbs ? words : 2 * limbs) + 1;
  const int t = (b + 1 + kWindow - 1) / kWindow;
  if (limbs > kFpMaxLimbs || t > kMaxDigits) return CMP_BAD_ARGUMENT;
  FpLimb s[kFpMaxLimbs + 1];
  int digits[kMaxDigits];
  OddScalar(k, n, limbs, s);
  RegularRecode(s, limbs, t, digits);
  VK_Wipe(s, sizeof s);

  // odd[i] = (2i + 1) P. From the co-Z chain they are brought to one Z and
  // kept as (x, y) in flat; otherwise (P of small order) they stay apart,
  // and with AVX2 go end to end in flat, (X, Y, Z) an entry, for the scan.
  const int n3 = 3 * f->n;
  const bool avx2 = c->scanAvx2 && FpScanAvx2Serves(n3);
  FpJacobian odd[kOdd], twice, S;
  FpLimb flat[kOdd * 3 * kFpMaxLimbs], xyz[3 * kFpMaxLimbs];
  Fe h[kOdd], zt[3];
  SetInfinity(f, &S);  // the masked selects read S before they fill it
  bool coZ = false;
  fpm::WithOps(f, [&](auto o) {
    using O = decltype(o);
    coZ = OddMultiplesCoZ<O>(c, P, odd, &twice, h);
    if (!coZ) return;
    SharedZ<O>(c, odd, h, flat, zt[0], zt[1], zt[2]);
    SharedZChain<O>(c, digits, t, flat, zt[0], zt[1], zt[2], R);
  });
  if (!coZ) {
    odd[0] = *P;
    FpJacobianDouble(c, P, &twice);
    for (int i = 1; i < kOdd; i++) FpJacobianAdd(c, &odd[i - 1], &twice, &odd[i]);
    if (avx2) {
      for (int e = 0; e < kOdd; e++) {
        for (int i = 0; i < f->n; i++) {
          flat[e * n3 + i] = odd[e].X[i];
          flat[e * n3 + f->n + i] = odd[e].Y[i];
          flat[e * n3 + 2 * f->n + i] = odd[e].Z[i];
        }
      }
    }
    auto select = [&](int digit, FpJacobian *E) {
      // Every entry read.
      FpLimb sign;
      const FpLimb entry = OddEntry(digit, &sign);
      if (avx2) {
        FpScanEntriesAvx2(n3, flat, kOdd, entry + 1, xyz);
        for (int i = 0; i < f->n; i++)
          E->X[i] = xyz[i], E->Y[i] = xyz[f->n + i], E->Z[i] = xyz[2 * f->n + i];
      } else {
        for (int e = 0; e < kOdd; e++)
          SelectPoint(f->n, E, &odd[e], ct::EqualMask<FpLimb>((FpLimb)e, entry));
      }
      NegateIf(f, E->Y, sign);
    };
    SetInfinity(f, R);
    select(digits[t - 1], R);
    fpm::WithOps(f, [&](auto o) { RegularChain<decltype(o)>(c, digits, t, select, &S, R); });
  }
  VK_Wipe(odd, sizeof odd);
  if (avx2)
    VK_Wipe(flat, sizeof flat), VK_Wipe(xyz, sizeof xyz);
  else
    WipeScanBlocks(n3, flat, sizeof flat, xyz, sizeof xyz);
  VK_Wipe(&twice, sizeof twice);
  VK_Wipe(&S, sizeof S);
  VK_Wipe(digits, sizeof digits);
  VK_WipeUntraced(h, sizeof h);
  VK_WipeUntraced(zt, sizeof zt);
  return 0;
}

}  // namespace veska
