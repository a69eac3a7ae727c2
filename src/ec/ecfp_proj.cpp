// Jacobian point arithmetic over Fp in Montgomery form (IEEE P1363 A.10.4,
// A.10.5) and the signed binary scalar multiplication (A.10.9). Every
// intermediate value lives in the preallocated scratch, so the loops
// allocate nothing: the temporaries and coordinates are sized for the
// largest Montgomery product (3w + 3 words) and the sums work on fixed w-word
// vectors with one carry word.
#include "ec/ecfp.h"

#include "cmp/cmp_words.h"

namespace veska {

namespace {

// Room for CMP_MontProduct's double-length work on w-word operands.
int Space(const CMPInt *p) { return 3 * p->length + 4; }

CMPWord Word(const CMPInt *x, int i) { return i < x->length ? x->value[i] : 0; }

bool IsZero(const CMPInt *x) { return x->length <= 1 && (x->length == 0 || x->value[0] == 0); }

// r = a + b mod p for a, b < p; r may be a or b.
void AddMod(const CMPInt *a, const CMPInt *b, const CMPInt *p, CMPInt *r) {
  int k = p->length;
  uint64_t c = 0;
  for (int i = 0; i < k; ++i) {
    c += (uint64_t)Word(a, i) + Word(b, i);
    r->value[i] = (CMPWord)c;
    c >>= 32;
  }
  // a + b < 2p: one subtraction; its borrow cancels a carry out of word k - 1.
  if (c != 0 || cmpw::Compare(r->value, p->value, k) >= 0)
    cmpw::Sub(r->value, r->value, k, p->value, k);
  r->length = cmpw::Normalised(r->value, k);
}

// r = a - b mod p for a, b < p; r may be a or b.
void SubMod(const CMPInt *a, const CMPInt *b, const CMPInt *p, CMPInt *r) {
  int k = p->length;
  uint64_t borrow = 0;
  for (int i = 0; i < k; ++i) {
    uint64_t d = (uint64_t)Word(a, i) - Word(b, i) - borrow;
    r->value[i] = (CMPWord)d;
    borrow = (d >> 32) & 1;
  }
  // A borrow means the k words hold a - b + 2^(32k); adding p wraps back.
  if (borrow != 0) cmpw::Add(r->value, r->value, k, p->value, k);
  r->length = cmpw::Normalised(r->value, k);
}

// x = x / 2 mod p in place (p odd): add p when x is odd, then shift.
void HalveMod(const CMPInt *p, CMPInt *x) {
  int k = p->length;
  for (int i = x->length; i < k; ++i) x->value[i] = 0;
  CMPWord top = 0;
  if (x->value[0] & 1u) top = cmpw::Add(x->value, x->value, k, p->value, k);
  for (int i = 0; i + 1 < k; ++i) x->value[i] = (x->value[i] >> 1) | (x->value[i + 1] << 31);
  x->value[k - 1] = (x->value[k - 1] >> 1) | (top << 31);
  x->length = cmpw::Normalised(x->value, k);
}

// The same product on the field's 64-bit limbs (k = 2n words).
int MulLimbs(const CMPInt *a, const CMPInt *b, const veska::FpField *f, int k, CMPInt *r) {
  veska::FpLimb x[veska::kFpMaxLimbs] = {}, y[veska::kFpMaxLimbs] = {};
  veska::FpLimbsFromInt(a, k / 2, x);
  veska::FpLimbsFromInt(b, k / 2, y);
  veska::FpMul(f, x, x, y);
  veska::FpLimbsToInt(x, k / 2, r);
  return 0;
}

// r = a b / R mod p for a, b < p (r distinct from both), the same value as
// CMP_MontProduct. Interleaved word-by-word Montgomery multiplication with r's
// own words (k + 2 of them) as the accumulator, so nothing is allocated and
// no intermediate value is left outside the scratch.
int Mul(const CMPInt *a, const CMPInt *b, const ECFpMontCurve *c, CMPInt *r) {
  const CMPInt *p = c->p;
  const int k = p->length;
  if (r->space < k + 2) return CMP_MontProduct(a, b, p, c->coefficient, r);
  if (c->field != nullptr) return MulLimbs(a, b, c->field, k, r);
  const CMPWord *n = p->value, n0 = c->coefficient;
  CMPWord *t = r->value;
  for (int j = 0; j < k + 2; ++j) t[j] = 0;
  for (int i = 0; i < k; ++i) {
    // t += a b_i: each step is at most (2^32 - 1) + (2^32 - 1)^2 + (2^32 - 1) < 2^64.
    const uint64_t bi = Word(b, i);
    uint64_t carry = 0;
    for (int j = 0; j < k; ++j) {
      carry += (uint64_t)t[j] + (uint64_t)Word(a, j) * bi;
      t[j] = (CMPWord)carry;
      carry >>= 32;
    }
    carry += t[k];
    t[k] = (CMPWord)carry;
    t[k + 1] = (CMPWord)(carry >> 32);
    // t = (t + m p) / 2^32 with m chosen to clear the low word.
    const uint64_t m = (CMPWord)(t[0] * n0);
    carry = ((uint64_t)t[0] + m * n[0]) >> 32;
    for (int j = 1; j < k; ++j) {
      carry += (uint64_t)t[j] + m * n[j];
      t[j - 1] = (CMPWord)carry;
      carry >>= 32;
    }
    carry += t[k];
    t[k - 1] = (CMPWord)carry;
    t[k] = t[k + 1] + (CMPWord)(carry >> 32);
  }
  // t < 2p: one subtraction, whose borrow cancels a top word t[k] = 1.
  if (t[k] != 0 || cmpw::Compare(t, n, k) >= 0) cmpw::Sub(t, t, k, n, k);
  r->length = cmpw::Normalised(t, k);
  return 0;
}

int Sqr(const CMPInt *a, const ECFpMontCurve *c, CMPInt *r) { return Mul(a, a, c, r); }

int Copy(const ECFpProjPoint *P, ECFpProjPoint *R) {
  if (P == R) return 0;
  int status = CMP_Move(&P->X, &R->X);
  if (status == 0) status = CMP_Move(&P->Y, &R->Y);
  if (status == 0) status = CMP_Move(&P->Z, &R->Z);
  return status;
}

}  // namespace

int ECFpProjPointInit(const CMPInt *p, ECFpProjPoint *P) {
  CMP_Constructor(&P->X);
  CMP_Constructor(&P->Y);
  CMP_Constructor(&P->Z);
  int n = Space(p);
  int status = CMP_reallocNoCopy(n, &P->X);
  if (status == 0) status = CMP_reallocNoCopy(n, &P->Y);
  if (status == 0) status = CMP_reallocNoCopy(n, &P->Z);
  if (status != 0) {
    ECFpProjPointDestructor(P);
    return status;
  }
  P->X.value[0] = P->Y.value[0] = P->Z.value[0] = 0;
  P->X.length = P->Y.length = P->Z.length = 1;
  return 0;
}

void ECFpProjPointDestructor(ECFpProjPoint *P) {
  CMP_Destructor(&P->X);
  CMP_Destructor(&P->Y);
  CMP_Destructor(&P->Z);
}

int ECFpScratchInit(const CMPInt *a, const CMPInt *p, ECFpScratch *s, CMPInt *aM,
                    ECFpMontCurve *curve) {
  for (int i = 0; i < 9; ++i) CMP_Constructor(&s->t[i]);
  s->aIsZero = 0;
  s->aIsPMinus3 = 0;
  if (p->length <= 0 || IsZero(p)) return CMP_BAD_MODULUS;
  int status = CMP_ComputeMontCoeff(p, &curve->coefficient);
  if (status == 0) status = CMP_ConvertToMont(a, p, aM);
  for (int i = 0; status == 0 && i < 9; ++i) {
    status = CMP_reallocNoCopy(Space(p), &s->t[i]);
    if (status == 0) {
      s->t[i].value[0] = 0;
      s->t[i].length = 1;
    }
  }
  if (status == 0) {
    CMPWord one = 1;
    CMPInt oneInt = {1, 1, &one};
    status = CMP_ConvertToMont(&oneInt, p, &s->t[8]);
  }
  if (status != 0) {
    ECFpScratchDestructor(s);
    return status;
  }
  curve->p = p;
  curve->aM = aM;
  curve->field = p->length % 2 == 0 && veska::FpFieldInit(p, false, &s->field) == 0 &&
                         2 * s->field.n == p->length
                     ? &s->field
                     : nullptr;
  s->aIsZero = IsZero(a);
  if (!s->aIsZero) {
    // a = p - 3 exactly when a + 3 = p.
    SubMod(p, a, p, &s->t[0]);
    s->aIsPMinus3 = s->t[0].length == 1 && s->t[0].value[0] == 3;
  }
  return 0;
}

void ECFpScratchDestructor(ECFpScratch *s) {
  for (int i = 0; i < 9; ++i) CMP_Destructor(&s->t[i]);
}

int ECFpProjSetInfinity(const ECFpScratch *s, ECFpProjPoint *P) {
  int status = CMP_Move(&s->t[8], &P->X);
  if (status == 0) status = CMP_Move(&s->t[8], &P->Y);
  if (status == 0) status = CMP_CMPWordToCMPInt(0, &P->Z);
  return status;
}

int ECFpDoubleProj(const ECFpProjPoint *P, const ECFpMontCurve *c, ECFpScratch *s,
                   ECFpProjPoint *R) {
  if (IsZero(&P->Z)) return Copy(P, R);
  const CMPInt *p = c->p;
  CMPInt *t = s->t;
  int st;
  // M into t0.
  if (s->aIsPMinus3) {
    // M = 3 (X - Z^2)(X + Z^2).
    if ((st = Sqr(&P->Z, c, &t[1])) != 0) return st;
    SubMod(&P->X, &t[1], p, &t[2]);
    AddMod(&P->X, &t[1], p, &t[3]);
    if ((st = Mul(&t[2], &t[3], c, &t[1])) != 0) return st;
    AddMod(&t[1], &t[1], p, &t[0]);
    AddMod(&t[0], &t[1], p, &t[0]);
  } else {
    // M = 3 X^2 + a Z^4.
    if ((st = Sqr(&P->X, c, &t[1])) != 0) return st;
    AddMod(&t[1], &t[1], p, &t[0]);
    AddMod(&t[0], &t[1], p, &t[0]);
    if (!s->aIsZero) {
      if ((st = Sqr(&P->Z, c, &t[1])) != 0) return st;
      if ((st = Sqr(&t[1], c, &t[2])) != 0) return st;
      if ((st = Mul(&t[2], c->aM, c, &t[1])) != 0) return st;
      AddMod(&t[0], &t[1], p, &t[0]);
    }
  }
  // Z2 = 2 Y Z into t1; S = 4 X Y^2 into t3 (t2 keeps Y^2).
  if ((st = Mul(&P->Y, &P->Z, c, &t[1])) != 0) return st;
  AddMod(&t[1], &t[1], p, &t[1]);
  if ((st = Sqr(&P->Y, c, &t[2])) != 0) return st;
  if ((st = Mul(&P->X, &t[2], c, &t[3])) != 0) return st;
  AddMod(&t[3], &t[3], p, &t[3]);
  AddMod(&t[3], &t[3], p, &t[3]);
  // X2 = M^2 - 2 S into t4.
  if ((st = Sqr(&t[0], c, &t[4])) != 0) return st;
  AddMod(&t[3], &t[3], p, &t[5]);
  SubMod(&t[4], &t[5], p, &t[4]);
  // T = 8 Y^4 into t5; Y2 = M (S - X2) - T into t7.
  if ((st = Sqr(&t[2], c, &t[5])) != 0) return st;
  AddMod(&t[5], &t[5], p, &t[5]);
  AddMod(&t[5], &t[5], p, &t[5]);
  AddMod(&t[5], &t[5], p, &t[5]);
  SubMod(&t[3], &t[4], p, &t[6]);
  if ((st = Mul(&t[0], &t[6], c, &t[7])) != 0) return st;
  SubMod(&t[7], &t[5], p, &t[7]);
  if ((st = CMP_Move(&t[4], &R->X)) != 0) return st;
  if ((st = CMP_Move(&t[7], &R->Y)) != 0) return st;
  return CMP_Move(&t[1], &R->Z);
}

int ECFpAddProjWhenZ2is1(const ECFpProjPoint *Q, const CMPInt *x2, const CMPInt *y2,
                         const ECFpMontCurve *c, ECFpScratch *s, ECFpProjPoint *R) {
  CMPInt *t = s->t;
  const CMPInt *p = c->p;
  int st;
  if (IsZero(&Q->Z)) {
    if ((st = CMP_Move(x2, &R->X)) != 0) return st;
    if ((st = CMP_Move(y2, &R->Y)) != 0) return st;
    return CMP_Move(&t[8], &R->Z);
  }
  // U2 = x2 Z1^2 (t1), S2 = y2 Z1^3 (t3).
  if ((st = Sqr(&Q->Z, c, &t[0])) != 0) return st;
  if ((st = Mul(x2, &t[0], c, &t[1])) != 0) return st;
  if ((st = Mul(&t[0], &Q->Z, c, &t[2])) != 0) return st;
  if ((st = Mul(y2, &t[2], c, &t[3])) != 0) return st;
  // T = X1 + U2 (t0), M = Y1 + S2 (t2), W = X1 - U2 (t4), r = Y1 - S2 (t5).
  AddMod(&Q->X, &t[1], p, &t[0]);
  AddMod(&Q->Y, &t[3], p, &t[2]);
  SubMod(&Q->X, &t[1], p, &t[4]);
  SubMod(&Q->Y, &t[3], p, &t[5]);
  if (IsZero(&t[4])) {
    if (IsZero(&t[5])) return ECFpDoubleProj(Q, c, s, R);
    return ECFpProjSetInfinity(s, R);
  }
  // Z3 = Z1 W: the inputs of Q are no longer needed.
  if ((st = Mul(&Q->Z, &t[4], c, &t[1])) != 0) return st;
  if ((st = CMP_Move(&t[1], &R->Z)) != 0) return st;
  // X3 = r^2 - T W^2 (t7); V = T W^2 - 2 X3 (t6).
  if ((st = Sqr(&t[4], c, &t[3])) != 0) return st;
  if ((st = Mul(&t[0], &t[3], c, &t[6])) != 0) return st;
  if ((st = Sqr(&t[5], c, &t[7])) != 0) return st;
  SubMod(&t[7], &t[6], p, &t[7]);
  AddMod(&t[7], &t[7], p, &t[1]);
  SubMod(&t[6], &t[1], p, &t[6]);
  // Y3 = (V r - M W^3) / 2 (t1).
  if ((st = Mul(&t[6], &t[5], c, &t[1])) != 0) return st;
  if ((st = Mul(&t[3], &t[4], c, &t[0])) != 0) return st;
  if ((st = Mul(&t[2], &t[0], c, &t[3])) != 0) return st;
  SubMod(&t[1], &t[3], p, &t[1]);
  HalveMod(p, &t[1]);
  if ((st = CMP_Move(&t[7], &R->X)) != 0) return st;
  return CMP_Move(&t[1], &R->Y);
}

int ECFpAddProj(const ECFpProjPoint *P0, const ECFpProjPoint *P1, const ECFpMontCurve *c,
                ECFpScratch *s, ECFpProjPoint *R) {
  if (IsZero(&P0->Z)) return Copy(P1, R);
  if (IsZero(&P1->Z)) return Copy(P0, R);
  CMPInt *t = s->t;
  const CMPInt *p = c->p;
  int st;
  // U0 = X0 Z1^2 (t1), S0 = Y0 Z1^3 (t3), U1 = X1 Z0^2 (t2), S1 = Y1 Z0^3 (t5).
  if ((st = Sqr(&P1->Z, c, &t[0])) != 0) return st;
  if ((st = Mul(&P0->X, &t[0], c, &t[1])) != 0) return st;
  if ((st = Mul(&t[0], &P1->Z, c, &t[2])) != 0) return st;
  if ((st = Mul(&P0->Y, &t[2], c, &t[3])) != 0) return st;
  if ((st = Sqr(&P0->Z, c, &t[0])) != 0) return st;
  if ((st = Mul(&P1->X, &t[0], c, &t[2])) != 0) return st;
  if ((st = Mul(&t[0], &P0->Z, c, &t[4])) != 0) return st;
  if ((st = Mul(&P1->Y, &t[4], c, &t[5])) != 0) return st;
  // W (t0), r (t4), T (t6), M (t7).
  SubMod(&t[1], &t[2], p, &t[0]);
  SubMod(&t[3], &t[5], p, &t[4]);
  AddMod(&t[1], &t[2], p, &t[6]);
  AddMod(&t[3], &t[5], p, &t[7]);
  if (IsZero(&t[0])) {
    if (IsZero(&t[4])) return ECFpDoubleProj(P0, c, s, R);
    return ECFpProjSetInfinity(s, R);
  }
  // Z2 = Z0 Z1 W.
  if ((st = Mul(&P0->Z, &P1->Z, c, &t[1])) != 0) return st;
  if ((st = Mul(&t[1], &t[0], c, &t[2])) != 0) return st;
  if ((st = CMP_Move(&t[2], &R->Z)) != 0) return st;
  // W^2 (t1), W^3 (t2), T W^2 (t3), X2 = r^2 - T W^2 (t5), V = T W^2 - 2 X2 (t3).
  if ((st = Sqr(&t[0], c, &t[1])) != 0) return st;
  if ((st = Mul(&t[1], &t[0], c, &t[2])) != 0) return st;
  if ((st = Mul(&t[6], &t[1], c, &t[3])) != 0) return st;
  if ((st = Sqr(&t[4], c, &t[5])) != 0) return st;
  SubMod(&t[5], &t[3], p, &t[5]);
  AddMod(&t[5], &t[5], p, &t[1]);
  SubMod(&t[3], &t[1], p, &t[3]);
  // Y2 = (V r - M W^3) / 2 (t1).
  if ((st = Mul(&t[3], &t[4], c, &t[1])) != 0) return st;
  if ((st = Mul(&t[7], &t[2], c, &t[6])) != 0) return st;
  SubMod(&t[1], &t[6], p, &t[1]);
  HalveMod(p, &t[1]);
  if ((st = CMP_Move(&t[5], &R->X)) != 0) return st;
  return CMP_Move(&t[1], &R->Y);
}

int ECFpScalarMultNoTable(const CMPInt *xM, const CMPInt *yM, const CMPInt *k,
                          const ECFpMontCurve *c, ECFpScratch *s, ECFpProjPoint *Q) {
  cmpw::Scratch h, yNeg;
  int st = CMP_Add(k, k, h.get());
  if (st == 0) st = CMP_Add(h.get(), k, h.get());
  if (st == 0) st = CMP_reallocNoCopy(Space(c->p), yNeg.get());
  if (st != 0) return st;
  yNeg->value[0] = 0;
  yNeg->length = 1;
  SubMod(yNeg.get(), yM, c->p, yNeg.get());
  if ((st = ECFpProjSetInfinity(s, Q)) != 0) return st;
  // The top bit of h is set and the same bit of k is clear: the first step
  // makes Q = P.
  for (int i = CMP_BitLengthOfCMPInt(h.get()) - 1; i >= 1; --i) {
    if ((st = ECFpDoubleProj(Q, c, s, Q)) != 0) return st;
    int hb = 0, kb = 0;
    CMP_GetBit(i, h.get(), &hb);
    CMP_GetBit(i, k, &kb);
    if (hb == 1 && kb == 0)
      st = ECFpAddProjWhenZ2is1(Q, xM, yM, c, s, Q);
    else if (hb == 0 && kb == 1)
      st = ECFpAddProjWhenZ2is1(Q, xM, yNeg.get(), c, s, Q);
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace veska
