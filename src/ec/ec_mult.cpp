// Fixed-base multiplication over acceleration sub-tables, the regular
// window multiplication for secret scalars, and the sub-table writers.
#include "ec/ec_mult.h"

#include <cstdint>
#include <initializer_list>

#include "cmp/cmp_words.h"
#include "ec/fp.h"
#include "support/bytes.h"
#include "support/ct.h"
#include "support/memory.h"
#include "engines/status.h"

namespace veska {

namespace {

constexpr int kMaxL = 72;       // fields of up to 576 bits (the engines take 384)
constexpr int kMaxDigits = 21;  // |D| for radix 64
constexpr int kWindow = 4;      // regular method: digits +-1, +-3, ..., +-15
constexpr int kOdd = 1 << (kWindow - 1);

int Log2(int radix) {
  int w = 0;
  while ((1 << w) < radix) ++w;
  return w;
}

// D in ascending order; answers |D|.
int DigitSet(int radix, int *digits) {
  int count = 0;
  for (int v = 1; v <= radix / 2; ++v) {
    int tz = __builtin_ctz((unsigned)v);
    if (tz % 2 == 0) digits[count++] = v;
  }
  return count;
}

unsigned int Ceil(int a, int b) { return (unsigned int)((a + b - 1) / b); }

// ---- Recoding into the table's digits ----

// Digit j: a row entry index, a multiplier 0, 1 or 2 and a sign mask.
struct Digit {
  int index;
  int multiplier;
  std::uint32_t negative;  // all-ones when the digit is negative
};

// k = sum c_j b^j with c_j in -b/2+1..b/2 and c_j = +-m d (m in {1, 2}, d in D);
// count = J + 1 digits. The lookup for |c_j| scans every candidate.
void Recode(const CMPInt *k, int w, int J, const int *digits, int size, Digit *out) {
  int radix = 1 << w;
  std::uint32_t carry = 0;
  for (int j = 0; j <= J; ++j) {
    std::uint32_t v = carry + (j < J ? CMP_GetBitsFromCMPInt(k, j * w, w) : 0);
    // v > b/2: digit v - b (negative or zero) and a carry.
    std::uint32_t overMask = ct::LessMask((std::uint32_t)radix / 2, v);
    std::uint32_t magnitude = ct::Select(overMask, (std::uint32_t)radix - v, v);
    carry = overMask & 1u;
    int index = 0, multiplier = 0;
    for (int t = 0; t < size; ++t) {
      std::uint32_t one = ct::EqualMask<std::uint32_t>(magnitude, (std::uint32_t)digits[t]);
      std::uint32_t two = ct::EqualMask<std::uint32_t>(magnitude, 2u * (std::uint32_t)digits[t]);
      index |= (int)((std::uint32_t)t & (one | two));
      multiplier |= (int)((1u & one) | (2u & two));
    }
    out[j].index = index;
    out[j].multiplier = multiplier;
    out[j].negative = overMask & ~ct::EqualMask<std::uint32_t>(magnitude, 0);
  }
}

// Reads entry `index` of the row of `rowLength` points at row into x || y,
// touching every entry of the row, eight octets at a time.
void ReadRow(const unsigned char *row, int rowLength, int index, unsigned int L,
             unsigned char *xy) {
  T_memset(xy, 0, 2 * L);
  const unsigned int whole = 2 * L / 8 * 8;
  for (int t = 0; t < rowLength; ++t) {
    std::uint64_t mask = ct::EqualMask((std::uint64_t)t, (std::uint64_t)index);
    const unsigned char *entry = row + (std::size_t)t * 2 * L;
    for (unsigned int i = 0; i < whole; i += 8)
      Store64LE(xy + i, Load64LE(xy + i) | (Load64LE(entry + i) & mask));
    for (unsigned int i = whole; i < 2 * L; ++i) xy[i] |= entry[i] & (unsigned char)mask;
  }
}

// The entry for a public scalar is read at its address.
void ReadEntry(const unsigned char *row, int rowLength, int index, unsigned int L, int secret,
               unsigned char *xy) {
  if (secret) return ReadRow(row, rowLength, index, L, xy);
  T_memcpy(xy, row + (std::size_t)index * 2 * L, 2 * L);
}

// y = p - y over L big-endian octets when mask is all-ones.
void NegateFp(unsigned char *y, const unsigned char *p, unsigned int L, unsigned char mask) {
  unsigned int borrow = 0;
  for (int i = (int)L - 1; i >= 0; --i) {
    unsigned int d = (unsigned int)p[i] - y[i] - borrow;
    borrow = (d >> 8) & 1u;
    y[i] = (unsigned char)((y[i] & ~mask) | ((unsigned char)d & mask));
  }
}

// ---- Prime-field points on limbs ----

// The CMPInt values of the Jacobian routines (Montgomery form, R = 2^(32k)
// for k words of p) on the field's limb kernels (R' = 2^(64n)), where the
// loops run. For even k, R' = R and the values pass unchanged; for odd k,
// R' = 2^32 R and they gain 2^32 on the way in. Results leave as affine
// points straight from the limbs.
struct FpLimbs {
  FpCurve c;
  int n = 0;
  bool shift = false;
  FpLimb in[kFpMaxLimbs] = {};  // 2^32 R' (mod p)

  int Init(const ECFpScratch &s, const ECFpMontCurve &curve, const CMPInt *p) {
    int status = 0;
    if (curve.field != nullptr)
      c.f = *curve.field;
    else
      status = FpFieldInit(p, false, &c.f);
    if (status != 0) return status;
    n = c.f.n;
    shift = 2 * n != p->length;
    if (shift) {
      Copy(in, c.f.one);
      for (int i = 0; i < 32; ++i) FpAdd(&c.f, in, in, in);
    }
    In(curve.aM, c.aM);
    c.aShape = s.aIsZero ? FP_A_ZERO : s.aIsPMinus3 ? FP_A_MINUS_3 : FP_A_GENERAL;
    c.scanAvx2 = false;  // no built-in table rows here
    return 0;
  }
  void Copy(FpLimb *r, const FpLimb *a) const {
    for (int i = 0; i < n; ++i) r[i] = a[i];
  }
  void In(const CMPInt *x, FpLimb *r) const {
    FpLimbsFromInt(x, n, r);
    if (shift) FpMul(&c.f, r, r, in);
  }
  // L big-endian octets (a table coordinate, L <= 8n) read without a
  // branch on their values.
  void InOctets(const unsigned char *x, unsigned int L, FpLimb *r) const {
    for (int i = 0; i < n; ++i) r[i] = 0;
    for (unsigned int i = 0; i < L; ++i) r[i / 8] |= (FpLimb)x[L - 1 - i] << (8 * (i % 8));
    if (shift) FpMul(&c.f, r, r, in);
  }
  // The affine point of J (its Z inverted in constant time).
  int ToAffine(const FpJacobian *J, ECFpPoint *R) const {
    return FpJacobianToAffine(&c, J, &R->x, &R->y, &R->infinity);
  }
  // (x, y, 1) from CMPInt coordinates.
  void InAffine(const CMPInt *x, const CMPInt *y, FpJacobian *J) const {
    In(x, J->X), In(y, J->Y);
    Copy(J->Z, c.f.one);
  }
  void SetInfinity(FpJacobian *J) const {
    Copy(J->X, c.f.one);
    Copy(J->Y, c.f.one);
    for (int i = 0; i < n; ++i) J->Z[i] = 0;
  }
  // r = mask ? a : r.
  void Select(FpJacobian *r, const FpJacobian *a, std::uint32_t mask) const {
    FpLimb m = (FpLimb)0 - (FpLimb)(mask & 1u);
    for (int i = 0; i < n; ++i) {
      r->X[i] = (a->X[i] & m) | (r->X[i] & ~m);
      r->Y[i] = (a->Y[i] & m) | (r->Y[i] & ~m);
      r->Z[i] = (a->Z[i] & m) | (r->Z[i] & ~m);
    }
  }
};

// The layout facts of one sub-table: w, J, |D|, D.
struct Layout {
  int w = 0, J = 0, size = 0;
  int digits[kMaxDigits];
};

// Radix must be the public radix or the base radix for L; else 15.
int ReadLayout(const unsigned char *table, int orderBits, const CMPInt *k, unsigned int L,
               Layout *lay) {
  int radix = table[0];
  if (radix != EC_PUBLIC_RADIX && radix != ECBaseRadix(L)) return ALG_ERR_INFO;
  lay->w = Log2(radix);
  lay->size = DigitSet(radix, lay->digits);
  int bits = orderBits > 0 ? orderBits : CMP_BitLengthOfCMPInt(k);
  lay->J = (int)Ceil(bits, lay->w);
  return 0;
}

// Big-endian octets of a secret-free value, exactly L.
int FixedOctets(const CMPInt *x, unsigned int L, unsigned char *out) {
  unsigned int written = 0;
  return CMP_CMPIntToFixedLenOctetStr(x, L, L, &written, out);
}

// A scalar with room for k + n, as a fixed word array (least significant first).
struct Scalar {
  CMPWord words[kMaxL / 4 + 2];
  int n = 0;
};

// k' = k when k is odd, else k + n (n odd): the same multiple of a point of
// order n, and always odd. n is added under a mask over a fixed word count,
// so k's value (and its leading zero words, when the caller keeps them)
// never shows.
int OddScalar(const CMPInt *k, const CMPInt *n, Scalar *s) {
  s->n = n->length + 1;
  if (s->n > (int)(sizeof s->words / sizeof s->words[0]) || k->length > s->n)
    return CMP_BAD_ARGUMENT;
  const CMPWord low = k->length > 0 ? k->value[0] : 0;
  const CMPWord even = ct::MaskOf<CMPWord>((low & 1u) ^ 1u);
  std::uint64_t carry = 0;
  for (int i = 0; i < s->n; ++i) {
    CMPWord a = i < k->length ? k->value[i] : 0, b = i < n->length ? n->value[i] : 0;
    carry += (std::uint64_t)a + (b & even);
    s->words[i] = (CMPWord)carry;
    carry >>= 32;
  }
  return 0;
}

// Signed odd digits d_0..d_{t-1} in +-{1, 3, ..., 2^w - 1} with k = sum d_i 2^(w i):
// d_i = (k mod 2^(w+1)) - 2^w, then k = 2 floor(k / 2^(w+1)) + 1.
void RegularRecode(Scalar *s, int t, int *digits) {
  for (int i = 0; i < t - 1; ++i) {
    int low = (int)(s->words[0] & ((1u << (kWindow + 1)) - 1));
    digits[i] = low - (1 << kWindow);
    // k >> (w + 1), then << 1 | 1.
    for (int j = 0; j < s->n; ++j) {
      CMPWord next = j + 1 < s->n ? s->words[j + 1] : 0;
      s->words[j] = (s->words[j] >> (kWindow + 1)) | (next << (32 - kWindow - 1));
    }
    for (int j = s->n - 1; j >= 0; --j) {
      CMPWord below = j > 0 ? s->words[j - 1] : 0;
      s->words[j] = (s->words[j] << 1) | (below >> 31);
    }
    s->words[0] |= 1u;
  }
  digits[t - 1] = (int)s->words[0];
}

// Entry of the +-odd table for a digit: 0..kOdd-1 positive, kOdd.. negative.
std::uint32_t EntryOf(int digit) {
  std::uint32_t neg = (std::uint32_t)digit >> 31;
  std::uint32_t mag = (std::uint32_t)((digit ^ -(int)neg) + (int)neg);
  return neg * kOdd + (mag - 1) / 2;
}

int RegularDigitCount(const CMPInt *n) {
  // k + n < 2^(bits(n) + 1); one more digit keeps the last one positive.
  return (int)Ceil(CMP_BitLengthOfCMPInt(n) + 1, kWindow) + 1;
}

}  // namespace

int ECBaseRadix(unsigned int L) { return L <= 31 ? 64 : L <= 38 ? 32 : 16; }

int ECDigitSetSize(int radix) {
  switch (radix) {
    case 64:
      return 21;
    case 32:
      return 11;
    case 16:
      return 5;
    case 4:
      return 1;
    default:
      return 0;
  }
}

unsigned int ECSubTableSize(int orderBits, unsigned int L, int radix) {
  int w = Log2(radix);
  unsigned int J = Ceil(orderBits, w);
  return 1 + (J * (unsigned int)ECDigitSetSize(radix) + 1) * 2 * L;
}

unsigned int ECTableSize(int type, int orderBits, unsigned int L) {
  unsigned int size = 1 + ECSubTableSize(orderBits, L, ECBaseRadix(L));
  if (type == EC_TABLE_PUBLIC) size += ECSubTableSize(orderBits, L, EC_PUBLIC_RADIX);
  return size;
}

// ---- Fixed-base multiplication ----

int ECFpScalarMultWithTable(const CMPInt *k, int orderBits, const CMPInt *a, const CMPInt *p,
                            ECFpPoint *R, const unsigned char *table, int secret) {
  unsigned int L = ((unsigned int)CMP_BitLengthOfCMPInt(p) + 7) / 8;
  if (L == 0 || L > kMaxL) return CMP_BAD_MODULUS;
  Layout lay;
  int status = ReadLayout(table, orderBits, k, L, &lay);
  if (status != 0) return status;
  auto *digits =
      static_cast<Digit *>(T_malloc((unsigned int)sizeof(Digit) * (unsigned int)(lay.J + 1)));
  if (digits == nullptr) return CMP_MEMORY;
  Recode(k, lay.w, lay.J, lay.digits, lay.size, digits);

  unsigned char pOctets[kMaxL], xy[2 * kMaxL];
  ECFpScratch s;
  ECFpMontCurve curve;
  cmpw::Scratch aM;
  status = ECFpScratchInit(a, p, &s, aM.get(), &curve);
  if (status == 0) status = FixedOctets(p, L, pOctets);
  // The sums run on limbs.
  FpLimbs lm;
  FpJacobian LA{}, LB{}, LT{}, LU{}, LQ{};
  if (status == 0) status = lm.Init(s, curve, p);
  if (status == 0) lm.SetInfinity(&LA), lm.SetInfinity(&LB);
  const unsigned char *points = table + 1;
  // One pass: A sums the digits of multiplier 2, B those of multiplier 1;
  // k P = 2 A + B. A secret digit adds to whichever accumulator it selects
  // by mask (a zero digit adds and keeps neither); a public one adds its
  // non-zero digits at their addresses.
  for (int j = 0; status == 0 && j <= lay.J; ++j) {
    const Digit &dg = digits[j];
    if (!secret && dg.multiplier == 0) continue;
    const unsigned char *row = points + (std::size_t)j * lay.size * 2 * L;
    ReadEntry(row, j < lay.J ? lay.size : 1, dg.index, L, secret, xy);
    NegateFp(xy + L, pOctets, L, (unsigned char)dg.negative);
    lm.InOctets(xy, L, LQ.X);
    lm.InOctets(xy + L, L, LQ.Y);
    lm.Copy(LQ.Z, lm.c.f.one);
    if (secret) {
      std::uint32_t two = ct::EqualMask<std::uint32_t>((std::uint32_t)dg.multiplier, 2),
                    one = ct::EqualMask<std::uint32_t>((std::uint32_t)dg.multiplier, 1);
      LU = LB;
      lm.Select(&LU, &LA, two);
      FpJacobianAddAffine(&lm.c, &LU, &LQ, &LT);
      lm.Select(&LA, &LT, two), lm.Select(&LB, &LT, one);
    } else {
      FpJacobian *acc = dg.multiplier == 2 ? &LA : &LB;
      FpJacobianAddAffine(&lm.c, acc, &LQ, acc);
    }
  }
  if (status == 0) {
    FpJacobianDouble(&lm.c, &LA, &LA);
    FpJacobianAdd(&lm.c, &LA, &LB, &LA);
    status = lm.ToAffine(&LA, R);
  }
  for (FpJacobian *J : {&LA, &LB, &LT, &LU, &LQ}) VK_Wipe(J, sizeof *J);
  VK_Wipe(xy, sizeof xy);
  VK_Wipe(digits, (unsigned int)sizeof(Digit) * (unsigned int)(lay.J + 1));
  T_free(digits);
  ECFpScratchDestructor(&s);
  return status;
}

int ECF2mScalarMultWithTable(ECF2mCXT *context, const CMPInt *k, int orderBits, ECF2mPoint *R,
                             const unsigned char *table, int secret) {
  if (context->field == nullptr) return F2M_ERR_UNSUPPORTED;
  const int m = context->field->m;
  unsigned int L = ((unsigned int)m + 7) / 8;
  if (L > kMaxL) return F2M_ERR_UNSUPPORTED;
  Layout lay;
  int status = ReadLayout(table, orderBits, k, L, &lay);
  if (status != 0) return status;
  auto *digits =
      static_cast<Digit *>(T_malloc((unsigned int)sizeof(Digit) * (unsigned int)(lay.J + 1)));
  if (digits == nullptr) return F2M_ERR_MEMORY;
  Recode(k, lay.w, lay.J, lay.digits, lay.size, digits);

  unsigned char xy[2 * kMaxL];
  ECF2mProjPoint A, B, T, S, U;
  ECF2mConstructorProj(&U);
  ECF2mConstructorProj(&A);
  ECF2mConstructorProj(&B);
  ECF2mConstructorProj(&T);
  ECF2mConstructorProj(&S);
  status = ECF2mDesignateProj(m, &A);
  if (status == 0) status = ECF2mDesignateProj(m, &B);
  if (status == 0) status = ECF2mDesignateProj(m, &T);
  if (status == 0) status = ECF2mDesignateProj(m, &S);
  if (status == 0) status = ECF2mDesignateProj(m, &U);
  if (status == 0) {
    ECF2mSetInfinityProj(context, &A);
    ECF2mSetInfinityProj(context, &B);
    ECF2mSetOne(context, &S.Z);
    // The masked selects of a secret digit read U before they fill it: it
    // starts defined, by plain stores (the T_ routines saw no clear here).
    ECF2mSetInfinityProjUntraced(context, &U);
  }
  const unsigned char *points = table + 1;
  // One pass, as over Fp: k P = 2 A + B.
  for (int j = 0; status == 0 && j <= lay.J; ++j) {
    const Digit &dg = digits[j];
    if (!secret && dg.multiplier == 0) continue;
    const unsigned char *row = points + (std::size_t)j * lay.size * 2 * L;
    ReadEntry(row, j < lay.J ? lay.size : 1, dg.index, L, secret, xy);
    // -(x, y) = (x, x + y).
    unsigned char mask = (unsigned char)dg.negative;
    for (unsigned int i = 0; i < L; ++i) xy[L + i] ^= xy[i] & mask;
    status = F2M_OS2FE(xy, L, &S.X);
    if (status == 0) status = F2M_OS2FE(xy + L, L, &S.Y);
    if (status != 0) break;
    if (secret) {
      std::uint32_t two = ct::EqualMask<std::uint32_t>((std::uint32_t)dg.multiplier, 2),
                    one = ct::EqualMask<std::uint32_t>((std::uint32_t)dg.multiplier, 1);
      ECF2mSelectProj(&U, &B, 0xFFFFFFFFu);
      ECF2mSelectProj(&U, &A, two);
      status = ECF2mAddProjMixed(context, &U, &S, 1, &T);
      if (status == 0) ECF2mSelectProj(&A, &T, two), ECF2mSelectProj(&B, &T, one);
    } else {
      ECF2mProjPoint *acc = dg.multiplier == 2 ? &A : &B;
      status = ECF2mAddProj(context, acc, &S, acc);
    }
  }
  if (status == 0) status = ECF2mDoubleProj(context, &A, &A);
  if (status == 0) status = ECF2mAddProjMixed(context, &A, &B, 0, &A);
  if (status == 0) status = ECF2mToAffine(context, &A, R);
  VK_Wipe(xy, sizeof xy);
  VK_Wipe(digits, (unsigned int)sizeof(Digit) * (unsigned int)(lay.J + 1));
  T_free(digits);
  ECF2mDestructorProj(&A);
  ECF2mDestructorProj(&B);
  ECF2mDestructorProj(&T);
  ECF2mDestructorProj(&S);
  ECF2mDestructorProj(&U);
  return status;
}

// ---- Regular window multiplication ----

namespace {

// Whether k < n (k of at most n's words and one more), public by design:
// every caller keeps k below n.
bool BelowOrder(const CMPInt *k, const CMPInt *n) {
  const int words = k->length > n->length ? k->length : n->length;
  std::uint64_t borrow = 0;
  for (int i = 0; i < words; ++i) {
    const std::uint64_t a = i < k->length ? k->value[i] : 0, b = i < n->length ? n->value[i] : 0;
    borrow = (a - b - borrow) >> 63;
  }
  bool below = borrow != 0;
  VESKA_DECLASSIFY(&below, sizeof below);
  return below;
}

// Whether the window method's last addition meets equal points and takes
// the doubling (its one branch on the scalar, declassified there too). Its
// sum before the last addition is (k' - d_0) P and the digit d_0 P, with
// k' = s (k or k + n, odd) and d_0 = (k' mod 2^(w+1)) - 2^w; every earlier
// sum is a multiple of 2^w of P below n/8 and meets no odd digit. So it
// doubles exactly when k = 2 d_0 mod n: 2 d_0 for d_0 > 0, n - 2|d_0| else.
bool LastAdditionDoubles(const CMPInt *k, const CMPInt *n, const Scalar *s) {
  const int d0 = (int)(s->words[0] & ((1u << (kWindow + 1)) - 1)) - (1 << kWindow);
  const CMPWord negative = ct::MaskOf<CMPWord>((CMPWord)d0 >> 31);
  // c = (n where d_0 < 0) + 2 d_0, as words; then c = k.
  const std::uint64_t low = (std::uint64_t)(std::uint32_t)(2 * d0);
  std::uint64_t carry = 0;
  CMPWord diff = 0;
  const int words = k->length > n->length ? k->length : n->length;
  for (int i = 0; i < words; ++i) {
    const CMPWord ni = i < n->length ? n->value[i] & negative : 0;
    carry += (std::uint64_t)ni + (i == 0 ? low : (std::uint64_t)negative);
    diff |= (CMPWord)carry ^ (i < k->length ? k->value[i] : 0);
    carry >>= 32;
  }
  bool doubles = ct::ZeroMask(diff) != 0;
  VESKA_DECLASSIFY(&doubles, sizeof doubles);
  return doubles;
}

// R = k P by the ladder, with the T_ calls the window method makes (the
// application's T_ routines see them) on points that hold nothing: its 19
// points allocated, P and the point at infinity set, its moves (building
// the table, each step's doublings and addition, the affine x) and the
// frees. t digits; doubles: the last addition takes the doubling.
int LadderWithWindowTraffic(ECF2mCXT *context, F2M_LadderOp ladder, const ECF2mPoint *P,
                            const CMPInt *k, const CMPInt *n, int t, bool doubles, ECF2mPoint *R) {
  const int m = context->field->m;
  ECF2mProjPoint pts[2 * kOdd + 3];  // the odd multiples, Q, S and 2 P
  for (auto &e : pts) ECF2mConstructorProj(&e);
  int status = 0;
  for (auto &e : pts)
    if (status == 0) status = ECF2mDesignateProj(m, &e);
  if (status == 0) {
    F2M *from = &pts[0].X, *to = &pts[1].X;
    auto moves = [&](int count) {
      for (int i = 0; i < count; ++i) F2M_Move(from, to);
    };
    F2M_Move(&P->x, &pts[0].X);
    F2M_Move(&P->y, &pts[0].Y);
    ECF2mSetOne(context, &pts[0].Z);
    // 2 P, P + 2 P .. 13 P + 2 P, then the negatives' X and Z.
    moves(2 + (kOdd - 1) * 3 + 2 * kOdd);
    ECF2mSetInfinityProj(context, &pts[2 * kOdd]);
    int infinity = 0;
    status = ladder(&P->x, &P->y, context->b, k->value, k->length, CMP_BitLengthOfCMPInt(n), &R->x,
                    &R->y, &infinity);
    if (status == 0) {
      R->infinity = infinity;
      // Per digit after the first: kWindow doublings (2 moves each) and an
      // addition (3, or the doubling's 2); then the affine x.
      moves((t - 1) * (2 * kWindow + 3) - (doubles ? 1 : 0) + (infinity ? 0 : 1));
    }
  }
  int digits[(8 * kMaxL + 1) / kWindow + 4];  // the window method's digits, wiped
  VK_Wipe(digits, sizeof digits);
  for (auto &e : pts) ECF2mDestructorProj(&e);
  return status;
}

}  // namespace

int ECF2mRegularMultiply(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k, const CMPInt *n,
                         ECF2mPoint *R) {
  if (context->field == nullptr) return F2M_ERR_UNSUPPORTED;
  if (P->infinity) {
    R->infinity = 1;
    return 0;
  }
  const int m = context->field->m;
  const int t = RegularDigitCount(n);
  int digits[(8 * kMaxL + 1) / kWindow + 4];
  if (t > (int)(sizeof digits / sizeof digits[0])) return F2M_ERR_UNSUPPORTED;
  Scalar s;
  int status = OddScalar(k, n, &s);
  if (status != 0) return status == CMP_MEMORY ? F2M_ERR_MEMORY : status;
  // The fixed fields' ladder where it serves (k below n): no table, no
  // selects, and the window method's T_ calls around it.
  const F2M_LadderOp ladder = ECF2mLadderFor(context, P);
  if (ladder != nullptr && BelowOrder(k, n)) {
    const bool doubles = LastAdditionDoubles(k, n, &s);
    VK_Wipe(&s, sizeof s);
    return LadderWithWindowTraffic(context, ladder, P, k, n, t, doubles, R);
  }
  RegularRecode(&s, t, digits);
  VK_Wipe(&s, sizeof s);

  ECF2mProjPoint odd[2 * kOdd], Q, S, twice;
  for (auto &e : odd) ECF2mConstructorProj(&e);
  ECF2mConstructorProj(&Q);
  ECF2mConstructorProj(&S);
  ECF2mConstructorProj(&twice);
  for (auto &e : odd)
    if (status == 0) status = ECF2mDesignateProj(m, &e);
  if (status == 0) status = ECF2mDesignateProj(m, &Q);
  if (status == 0) status = ECF2mDesignateProj(m, &S);
  if (status == 0) status = ECF2mDesignateProj(m, &twice);
  // The masked selects below read S before they fill it: it starts defined.
  if (status == 0) ECF2mSetInfinityProjUntraced(context, &S);
  if (status == 0) status = F2M_Move(&P->x, &odd[0].X);
  if (status == 0) status = F2M_Move(&P->y, &odd[0].Y);
  if (status == 0) ECF2mSetOne(context, &odd[0].Z);
  if (status == 0) status = ECF2mDoubleProj(context, &odd[0], &twice);
  for (int i = 1; status == 0 && i < kOdd; ++i)
    status = ECF2mAddProj(context, &odd[i - 1], &twice, &odd[i]);
  F2M_CXT *f = context->field;
  for (int i = 0; status == 0 && i < kOdd; ++i) {
    // -(X, Y, Z) = (X, Y + X Z, Z).
    ECF2mProjPoint *e = &odd[i], *ne = &odd[kOdd + i];
    status = F2M_Move(&e->X, &ne->X);
    if (status == 0) status = F2M_Move(&e->Z, &ne->Z);
    if (status == 0) status = f->multiply(f, &e->X, &e->Z, &ne->Y);
    if (status == 0) status = F2M_Add(&ne->Y, &e->Y, &ne->Y);
  }
  if (status == 0) {
    ECF2mSetInfinityProj(context, &Q);
    for (int e = 0; e < 2 * kOdd; ++e)
      ECF2mSelectProj(&Q, &odd[e],
                      ct::EqualMask<std::uint32_t>(EntryOf(digits[t - 1]), (std::uint32_t)e));
  }
  for (int i = t - 2; status == 0 && i >= 0; --i) {
    for (int d = 0; status == 0 && d < kWindow; ++d) status = ECF2mDoubleProj(context, &Q, &Q);
    std::uint32_t entry = EntryOf(digits[i]);
    for (int e = 0; status == 0 && e < 2 * kOdd; ++e)
      ECF2mSelectProj(&S, &odd[e], ct::EqualMask<std::uint32_t>(entry, (std::uint32_t)e));
    if (status == 0) status = ECF2mAddProjMixed(context, &Q, &S, 0, &Q);
  }
  if (status == 0) status = ECF2mToAffine(context, &Q, R);
  VK_Wipe(digits, sizeof digits);
  for (auto &e : odd) ECF2mDestructorProj(&e);
  ECF2mDestructorProj(&Q);
  ECF2mDestructorProj(&S);
  ECF2mDestructorProj(&twice);
  return status;
}

// ---- Two public scalars at once ----

namespace {

// Non-adjacent form of k, least significant digit first, in digits (room
// for bits(k) + 1); answers the digit count (0 for k = 0).
int NonAdjacentForm(const CMPInt *k, signed char *digits) {
  int words = k->length + 1;
  CMPWord v[kMaxL / 4 + 3] = {};
  if (words > (int)(sizeof v / sizeof v[0])) return -1;
  for (int i = 0; i < k->length; ++i) v[i] = k->value[i];
  int count = 0;
  auto nonZero = [&]() {
    for (int i = 0; i < words; ++i)
      if (v[i] != 0) return true;
    return false;
  };
  while (nonZero()) {
    signed char d = 0;
    if (v[0] & 1u) {
      d = (v[0] & 3u) == 1 ? 1 : -1;
      if (d == 1) {
        v[0] &= ~1u;
      } else {
        for (int i = 0; i < words && ++v[i] == 0; ++i) {}
      }
    }
    digits[count++] = d;
    for (int i = 0; i < words; ++i) v[i] = (v[i] >> 1) | (i + 1 < words ? v[i + 1] << 31 : 0);
  }
  return count;
}

}  // namespace

int ECFpTwinMultiply(const ECFpPoint *P1, const CMPInt *k1, const ECFpPoint *P2, const CMPInt *k2,
                     const CMPInt *a, const CMPInt *p, ECFpPoint *R) {
  signed char d1[8 * kMaxL + 8] = {}, d2[8 * kMaxL + 8] = {};
  int n1 = P1->infinity ? 0 : NonAdjacentForm(k1, d1);
  int n2 = P2->infinity ? 0 : NonAdjacentForm(k2, d2);
  if (n1 < 0 || n2 < 0 || n1 > (int)sizeof d1 || n2 > (int)sizeof d2) return CMP_BAD_ARGUMENT;
  ECFpScratch s;
  ECFpMontCurve curve;
  cmpw::Scratch aM, x1, y1, n1y, x2, y2, n2y;
  int status = ECFpScratchInit(a, p, &s, aM.get(), &curve);
  if (status == 0 && n1 > 0) {
    status = CMP_ConvertToMont(&P1->x, p, x1.get());
    if (status == 0) status = CMP_ConvertToMont(&P1->y, p, y1.get());
    if (status == 0) status = FpMinus(y1.get(), p, n1y.get());
  }
  if (status == 0 && n2 > 0) {
    status = CMP_ConvertToMont(&P2->x, p, x2.get());
    if (status == 0) status = CMP_ConvertToMont(&P2->y, p, y2.get());
    if (status == 0) status = FpMinus(y2.get(), p, n2y.get());
  }
  // The chain runs on limbs.
  FpLimbs lm;
  FpJacobian LQ{}, plus[2] = {}, minus[2] = {};
  if (status == 0) status = lm.Init(s, curve, p);
  if (status == 0) {
    if (n1 > 0)
      lm.InAffine(x1.get(), y1.get(), &plus[0]), lm.InAffine(x1.get(), n1y.get(), &minus[0]);
    if (n2 > 0)
      lm.InAffine(x2.get(), y2.get(), &plus[1]), lm.InAffine(x2.get(), n2y.get(), &minus[1]);
    lm.SetInfinity(&LQ);
    for (int i = (n1 > n2 ? n1 : n2) - 1; i >= 0; --i) {
      FpJacobianDouble(&lm.c, &LQ, &LQ);
      if (d1[i] != 0) FpJacobianAddAffine(&lm.c, &LQ, d1[i] > 0 ? &plus[0] : &minus[0], &LQ);
      if (d2[i] != 0) FpJacobianAddAffine(&lm.c, &LQ, d2[i] > 0 ? &plus[1] : &minus[1], &LQ);
    }
    status = lm.ToAffine(&LQ, R);
  }
  ECFpScratchDestructor(&s);
  return status;
}

int ECF2mTwinMultiply(ECF2mCXT *context, const ECF2mPoint *P1, const CMPInt *k1,
                      const ECF2mPoint *P2, const CMPInt *k2, ECF2mPoint *R) {
  if (context->field == nullptr) return F2M_ERR_UNSUPPORTED;
  signed char d1[8 * kMaxL + 8] = {}, d2[8 * kMaxL + 8] = {};
  int n1 = P1->infinity ? 0 : NonAdjacentForm(k1, d1);
  int n2 = P2->infinity ? 0 : NonAdjacentForm(k2, d2);
  if (n1 < 0 || n2 < 0) return F2M_ERR_UNSUPPORTED;
  const int m = context->field->m;
  // Each point as (x, y, 1) and its negative (x, x + y, 1).
  ECF2mProjPoint Q, plus[2], minus[2];
  const ECF2mPoint *P[2] = {P1, P2};
  ECF2mConstructorProj(&Q);
  for (int i = 0; i < 2; ++i) ECF2mConstructorProj(&plus[i]), ECF2mConstructorProj(&minus[i]);
  int status = ECF2mDesignateProj(m, &Q);
  for (int i = 0; i < 2 && status == 0; ++i) {
    status = ECF2mDesignateProj(m, &plus[i]);
    if (status == 0) status = ECF2mDesignateProj(m, &minus[i]);
    if (status == 0 && !P[i]->infinity) {
      status = F2M_Move(&P[i]->x, &plus[i].X);
      if (status == 0) status = F2M_Move(&P[i]->y, &plus[i].Y);
      if (status == 0) status = F2M_Move(&P[i]->x, &minus[i].X);
      if (status == 0) status = F2M_Add(&P[i]->x, &P[i]->y, &minus[i].Y);
      ECF2mSetOne(context, &plus[i].Z);
      ECF2mSetOne(context, &minus[i].Z);
    }
  }
  if (status == 0) ECF2mSetInfinityProj(context, &Q);
  for (int i = (n1 > n2 ? n1 : n2) - 1; status == 0 && i >= 0; --i) {
    status = ECF2mDoubleProj(context, &Q, &Q);
    if (status == 0 && d1[i] != 0)
      status = ECF2mAddProj(context, &Q, d1[i] > 0 ? &plus[0] : &minus[0], &Q);
    if (status == 0 && d2[i] != 0)
      status = ECF2mAddProj(context, &Q, d2[i] > 0 ? &plus[1] : &minus[1], &Q);
  }
  if (status == 0) status = ECF2mToAffine(context, &Q, R);
  ECF2mDestructorProj(&Q);
  for (int i = 0; i < 2; ++i) ECF2mDestructorProj(&plus[i]), ECF2mDestructorProj(&minus[i]);
  return status;
}

// ---- Writers ----

namespace {

// Writes the sub-table through two callbacks: Add (cur = cur + P), Double
// (work = 2 work), Copy (work = cur), Write (point number -> work or cur).
template <typename Ops>
int WriteSubTable(Ops &ops, int orderBits, unsigned int L, unsigned char *out, unsigned int *outLen,
                  unsigned int room, int radix) {
  int size = ECDigitSetSize(radix);
  if (size == 0 || orderBits < 1) return ALG_ERR_INFO;
  unsigned int total = ECSubTableSize(orderBits, L, radix);
  if (room < total) return CMP_OUTPUT_TOO_SMALL;
  int w = Log2(radix), J = (int)Ceil(orderBits, w);
  int digits[kMaxDigits];
  DigitSet(radix, digits);
  out[0] = (unsigned char)radix;
  unsigned char *points = out + 1;
  int status = 0;
  for (int v = 1, t = 0; status == 0 && t < size; ++v) {
    if (v > 1) status = ops.Add();
    if (status != 0 || v != digits[t]) continue;
    status = ops.Write(false, points + (std::size_t)t * 2 * L);
    if (status == 0) status = ops.Copy();
    int last = t == 0 ? J : J - 1;
    for (int j = 1; status == 0 && j <= last; ++j) {
      for (int d = 0; status == 0 && d < w; ++d) status = ops.Double();
      if (status == 0)
        status = ops.Write(true, points + ((std::size_t)t + (std::size_t)j * size) * 2 * L);
    }
    ++t;
  }
  if (status == 0) *outLen = total;
  return status;
}

struct FpOps {
  const CMPInt *p, *a, *b;
  unsigned int L;
  const ECFpPoint *P;
  ECFpPoint cur, work;
  int Add() { return ECFpAdd(&cur, P, a, b, p, &cur); }
  int Double() { return ECFpAdd(&work, &work, a, b, p, &work); }
  int Copy() { return ECFpMove(&cur, &work); }
  int Write(bool fromWork, unsigned char *at) {
    const ECFpPoint *q = fromWork ? &work : &cur;
    if (q->infinity) return ECFP_POINT_AT_INFINITY;
    cmpw::Scratch x, y;
    int status = CMP_ConvertToMont(&q->x, p, x.get());
    if (status == 0) status = CMP_ConvertToMont(&q->y, p, y.get());
    if (status == 0) status = FixedOctets(x.get(), L, at);
    if (status == 0) status = FixedOctets(y.get(), L, at + L);
    return status;
  }
};

struct F2mOps {
  ECF2mCXT *c;
  unsigned int L;
  const ECF2mPoint *P;
  ECF2mPoint cur, work;
  int Add() { return ECF2mAdd(c, &cur, P, &cur); }
  int Double() { return ECF2mAdd(c, &work, &work, &work); }
  int Copy() { return ECF2mMove(&cur, &work); }
  int Write(bool fromWork, unsigned char *at) {
    ECF2mPoint *q = fromWork ? &work : &cur;
    if (q->infinity) return ECF2M_NO_POINT;
    unsigned int written = 0;
    int status = F2M_FE2OS(&q->x, L, &written, at);
    if (status == 0) status = F2M_FE2OS(&q->y, L, &written, at + L);
    return status;
  }
};

}  // namespace

int ECFpPrecomp(const CMPInt *p, const CMPInt *a, const CMPInt *b, int orderBits,
                const ECFpPoint *P, unsigned char *out, unsigned int *outLen, unsigned int room,
                int radix) {
  unsigned int L = ((unsigned int)CMP_BitLengthOfCMPInt(p) + 7) / 8;
  FpOps ops{p, a, b, L, P, {}, {}};
  ECFpPointConstructor(&ops.cur);
  ECFpPointConstructor(&ops.work);
  int status = ECFpMove(P, &ops.cur);
  if (status == 0) status = WriteSubTable(ops, orderBits, L, out, outLen, room, radix);
  ECFpPointDestructor(&ops.cur);
  ECFpPointDestructor(&ops.work);
  return status;
}

int ECF2mPrecomp(ECF2mCXT *context, int orderBits, const ECF2mPoint *P, unsigned char *out,
                 unsigned int *outLen, unsigned int room, int radix) {
  if (context->field == nullptr) return F2M_ERR_UNSUPPORTED;
  const int m = context->field->m;
  unsigned int L = ((unsigned int)m + 7) / 8;
  F2mOps ops{context, L, P, {}, {}};
  ECF2mConstructor(&ops.cur);
  ECF2mConstructor(&ops.work);
  int status = ECF2mDesignate(m, &ops.cur);
  if (status == 0) status = ECF2mDesignate(m, &ops.work);
  if (status == 0) status = ECF2mMove(P, &ops.cur);
  if (status == 0) status = WriteSubTable(ops, orderBits, L, out, outLen, room, radix);
  ECF2mDestructor(&ops.cur);
  ECF2mDestructor(&ops.work);
  return status;
}

}  // namespace veska
