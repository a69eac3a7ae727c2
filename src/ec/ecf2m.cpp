// Curve points over F2^m: records, the curve context, affine and projective
// sums and doublings, scalar multiplication, recovery of y from x, random
// points and octet strings.
#include "ec/ecf2m.h"

#include "cmp/cmp_words.h"
#include "support/ct.h"
#include "support/memory.h"
#include "ec/ec_mult.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Rounds up to whole 32-bit words: m = 163 gives 194 / 32 = 6. A degree of 0 or less gives 0, so
// loops over such an element do nothing.
unsigned int Words(int m) { return m <= 0 ? 0 : ((unsigned int)m + 31) / 32; }

// Stops at the first non-zero word, so its time depends on the value. The projective sum and
// ECF2mToAffine use ZeroMask for their Z coordinates instead.
bool IsZeroElement(const F2M *e) {
  for (unsigned int i = 0, n = Words(e->m); i < n; i++)
    if (e->words[i] != 0) return false;
  return true;
}

void Clear(F2M *e) { T_memset(e->words, 0, 4 * Words(e->m)); }

// All-ones when e = 0 (a = b), else 0, without a branch.
std::uint32_t ZeroMask(const F2M *e) { return ct::ZeroMaskWords(e->words, Words(e->m)); }

// The word count comes from a alone, so b must have the same degree.
std::uint32_t EqualMask(const F2M *a, const F2M *b) {
  return ct::EqualMaskWords(a->words, b->words, Words(a->m));
}

// Takes a into r when mask is all-ones and leaves r as it was when mask is 0. Other mask values
// are not allowed, since they would mix the two.
void SelectElement(F2M *r, const F2M *a, std::uint32_t mask) {
  ct::CopyIf(mask, r->words, a->words, Words(r->m));
}

// Only the integer layer's out-of-memory code has a binary-field counterpart here; other codes
// pass through unchanged.
int FoldCmp(int status) { return status == CMP_MEMORY ? F2M_ERR_MEMORY : status; }

// h = 3k.
int Triple(const CMPInt *k, CMPInt *h) {
  // The double goes through a scratch integer, so k is still intact for the second addition.
  cmpw::Scratch t;
  int status = CMP_Add(k, k, t.get());
  if (status == 0) status = CMP_Add(t.get(), k, h);
  return FoldCmp(status);
}

// Positions above the top bit read as 0. The signed binary loops need this, because they index k
// by the bit length of the longer 3k.
int Bit(const CMPInt *x, int i) {
  int b = 0;
  if (i >= CMP_BitLengthOfCMPInt(x)) return 0;
  CMP_GetBit(i, x, &b);
  return b;
}

// Element octets, most significant first, exactly L = ceil(m/8) of them.
void ElementToOctets(const F2M *e, unsigned int L, unsigned char *out) {
  for (unsigned int j = 0; j < L; j++) {
    std::uint32_t w = e->words[j / 4];
    // Stray bits above the degree must not reach the output. For m = 163, L is 21 and j = 20 takes
    // the low octet of word 5, cut to 3 bits, into out[0].
    if (j / 4 == Words(e->m) - 1) w &= ct::TopWordMask(e->m);
    out[L - 1 - j] = (unsigned char)(w >> (8 * (j % 4)));
  }
}

// (x, y, 1) or, negated, (x, x + y, 1).
int ProjFromAffine(const ECF2mCXT *c, const ECF2mPoint *P, bool negate, ECF2mProjPoint *Q) {
  // The infinity flag of P is not looked at, so callers must rule out the point at infinity first.
  // Q must already have the field's degree.
  int status = F2M_Move(&P->x, &Q->X);
  if (status == 0) status = F2M_Move(&P->y, &Q->Y);
  if (status == 0 && negate) F2M_Add(&P->x, &P->y, &Q->Y);
  if (status == 0) ECF2mSetOne(c, &Q->Z);
  return status;
}

int CheckDegrees(const ECF2mCXT *c, const ECF2mPoint *P) {
  // An unprepared context has no field, so this test must come before the degree is read through
  // the pointer.
  if (c->field == nullptr) return F2M_ERR_UNSUPPORTED;
  return P->x.m == c->field->m && P->y.m == c->field->m ? 0 : F2M_ERR_DEGREE;
}

// y^2 + x y + x^3 + a x^2 + b = 0.
int OnCurve(ECF2mCXT *c, const ECF2mPoint *P) {
  // Adds up all terms of the equation in t1; addition in characteristic 2 is its own inverse, so a
  // zero sum means both sides agree. It overwrites t[0] to t[2], so P must not live there.
  F2M_CXT *f = c->field;
  F2M *t0 = &c->t[0], *t1 = &c->t[1], *t2 = &c->t[2];
  int status = f->square(f, &P->x, t0);                     // x^2
  if (status == 0) status = f->multiply(f, t0, c->a, t1);   // a x^2
  if (status == 0) status = f->multiply(f, t0, &P->x, t2);  // x^3
  if (status != 0) return status;
  F2M_Add(t1, t2, t1);
  F2M_Add(t1, c->b, t1);
  status = f->square(f, &P->y, t0);
  if (status == 0) status = f->multiply(f, &P->x, &P->y, t2);
  if (status != 0) return status;
  F2M_Add(t1, t0, t1);
  F2M_Add(t1, t2, t1);
  return IsZeroElement(t1) ? 0 : ECF2M_NO_POINT;
}

}  // namespace

// ---- Records ----

void ECF2mConstructor(ECF2mPoint *P) {
  P->infinity = 0;
  F2M_Constructor(&P->x);
  F2M_Constructor(&P->y);
}

int ECF2mDesignate(int m, ECF2mPoint *P) {
  int status = F2M_Designate(m, &P->x);
  if (status == 0) status = F2M_Designate(m, &P->y);
  return status;
}

void ECF2mDestructor(ECF2mPoint *P) {
  F2M_Destructor(&P->x);
  F2M_Destructor(&P->y);
  P->infinity = 0;
}

void ECF2mConstructorProj(ECF2mProjPoint *P) {
  F2M_Constructor(&P->X);
  F2M_Constructor(&P->Y);
  F2M_Constructor(&P->Z);
}

int ECF2mDesignateProj(int m, ECF2mProjPoint *P) {
  int status = F2M_Designate(m, &P->X);
  if (status == 0) status = F2M_Designate(m, &P->Y);
  if (status == 0) status = F2M_Designate(m, &P->Z);
  return status;
}

void ECF2mDestructorProj(ECF2mProjPoint *P) {
  F2M_Destructor(&P->X);
  F2M_Destructor(&P->Y);
  F2M_Destructor(&P->Z);
}

void ECF2mCXTConstructor(ECF2mCXT *context) {
  context->field = nullptr;
  context->a = nullptr;
  context->b = nullptr;
  for (F2M &t : context->t) F2M_Constructor(&t);
  context->aNonZero = 0;
}

// Only the scratch elements are destroyed. The field, a and b are merely referenced, and their
// pointers are dropped.
void ECF2mCXTDestructor(ECF2mCXT *context) {
  for (F2M &t : context->t) F2M_Destructor(&t);
  context->field = nullptr;
  context->a = nullptr;
  context->b = nullptr;
  context->aNonZero = 0;
}

// The context keeps the pointers a and b instead of copying the elements, so both must outlive it.
// aNonZero is worked out once here; changing a later would leave it stale.
int ECF2mPrepareContext(F2M *a, F2M *b, BI *basis, ECF2mCXT *context) {
  F2M_CXT *field = nullptr;
  int status = F2M_PrepareContext(basis, &field);
  if (status != 0) return status;
  if (a->m != field->m || b->m != field->m) return F2M_ERR_DEGREE;
  for (F2M &t : context->t)
    if ((status = F2M_Designate(field->m, &t)) != 0) return status;
  // Set only after each step that can fail, so a freshly constructed context whose preparation
  // fails still has a null field, and CheckDegrees turns it away.
  context->field = field;
  context->a = a;
  context->b = b;
  context->aNonZero = IsZeroElement(a) ? 0 : 1;
  return 0;
}

// Infinity is held as (1, 1, 0). Z = 0 is what marks it: affine x is X / Z^2 and y is Y / Z^3,
// which have no value there.
void ECF2mSetInfinityProj(const ECF2mCXT *c, ECF2mProjPoint *Q) {
  ECF2mSetOne(c, &Q->X);
  ECF2mSetOne(c, &Q->Y);
  Clear(&Q->Z);
}

// Gives the same (1, 1, 0) as ECF2mSetInfinityProj, but by plain word stores, without the T_memset
// calls that Clear and ECF2mSetOne make. The branch depends on the basis kind only.
void ECF2mSetInfinityProjUntraced(const ECF2mCXT *c, ECF2mProjPoint *Q) {
  const unsigned int n = Words(Q->Z.m);
  const bool onb = c->field->kind == F2M_KIND_ONB;
  F2M *const coordinates[] = {&Q->X, &Q->Y};
  for (F2M *e : coordinates) {
    for (unsigned int i = 0; i < n; i++) e->words[i] = onb ? 0xFFFFFFFFu : 0;
    if (onb)
      e->words[n - 1] &= ct::TopWordMask(e->m);
    else
      e->words[0] = 1;
  }
  for (unsigned int i = 0; i < n; i++) Q->Z.words[i] = 0;
}

void ECF2mSetOne(const ECF2mCXT *context, F2M *e) {
  Clear(e);
  if (context->field->kind != F2M_KIND_ONB) {
    e->words[0] = 1;
    return;
  }
  // Normal basis: every one of the m bits.
  unsigned int n = Words(e->m);
  // In this basis the field's one is the sum of all basis elements. For m = 155 that is four full
  // words and a top word of 0x07FFFFFF; the trim keeps bits above the degree clear, as ECF2mIsOne
  // expects.
  T_memset(e->words, 0xFF, 4 * n);
  e->words[n - 1] &= ct::TopWordMask(e->m);
}

int ECF2mIsOne(const ECF2mCXT *context, const F2M *e) {
  // F2M_IsUnit answers 0 when the element is one, hence the comparison with 0.
  if (context->field->kind != F2M_KIND_ONB) return F2M_IsUnit(e) == 0;
  unsigned int n = Words(e->m);
  for (unsigned int i = 0; i + 1 < n; i++)
    if (e->words[i] != 0xFFFFFFFFu) return 0;
  return e->words[n - 1] == ct::TopWordMask(e->m);
}

int ECF2mMove(const ECF2mPoint *P, ECF2mPoint *Q) {
  if (P == Q) return 0;
  int status = F2M_Move(&P->x, &Q->x);
  if (status == 0) status = F2M_Move(&P->y, &Q->y);
  // Copied last, so a failed move leaves the old flag of Q. The coordinates are moved even for a
  // point at infinity.
  if (status == 0) Q->infinity = P->infinity;
  return status;
}

// Answers 0 for equal points and 1 when exactly one is at infinity. Otherwise 2 marks a different
// x and 4 a different y, so P against -P gives 4 when x is not 0, and points differing in both
// give 6.
int ECF2mCompare(const ECF2mPoint *P, const ECF2mPoint *Q) {
  if (P->infinity || Q->infinity) return P->infinity && Q->infinity ? 0 : 1;
  int r = 0;
  if (F2M_Compare(&P->x, &Q->x) != 0) r |= 2;
  if (F2M_Compare(&P->y, &Q->y) != 0) r |= 4;
  return r;
}

// ---- Affine arithmetic ----

int ECF2mDoubleAffine(ECF2mCXT *context, const ECF2mPoint *P, ECF2mPoint *R) {
  int status = CheckDegrees(context, P);
  if (status != 0) return status;
  // Points with x = 0 have order 2.
  if (P->infinity || IsZeroElement(&P->x)) {
    R->infinity = 1;
    return 0;
  }
  F2M_CXT *f = context->field;
  // All results are built in scratch and moved to R at the end, so R may be P, as the affine
  // multiplication loop relies on. The scratch elements t[0] to t[3] are overwritten.
  F2M *l = &context->t[0], *x3 = &context->t[1], *x2 = &context->t[2], *y3 = &context->t[3];
  // l = x + y/x; x3 = l^2 + l + a; y3 = x^2 + (l + 1) x3.
  status = f->invert(f, &P->x, l);
  if (status == 0) status = f->multiply(f, &P->y, l, l);
  if (status != 0) return status;
  F2M_Add(l, &P->x, l);
  status = f->square(f, l, x3);
  if (status == 0) status = f->square(f, &P->x, x2);
  if (status != 0) return status;
  F2M_Add(x3, l, x3);
  F2M_Add(x3, context->a, x3);
  if ((status = f->multiply(f, l, x3, y3)) != 0) return status;
  F2M_Add(y3, x3, y3);
  F2M_Add(y3, x2, y3);
  status = F2M_Move(x3, &R->x);
  if (status == 0) status = F2M_Move(y3, &R->y);
  if (status == 0) R->infinity = 0;
  return status;
}

int ECF2mAdd(ECF2mCXT *context, const ECF2mPoint *P, const ECF2mPoint *Q, ECF2mPoint *R) {
  int status = CheckDegrees(context, P);
  if (status == 0) status = CheckDegrees(context, Q);
  if (status == 0) status = CheckDegrees(context, R);
  if (status != 0) return status;
  // The flags are tested before any coordinate is compared, because the coordinates of a point at
  // infinity mean nothing.
  if (P->infinity) return ECF2mMove(Q, R);
  if (Q->infinity) return ECF2mMove(P, R);
  F2M_CXT *f = context->field;
  F2M *l = &context->t[0], *d = &context->t[1], *x3 = &context->t[2], *y3 = &context->t[3];
  // Two curve points with the same x are equal or negatives of each other, and the slope formula
  // would divide by 0 for both. The negative is tested first, so a point with x = 0, which is its
  // own negative, gives infinity here.
  if (F2M_Compare(&P->x, &Q->x) == 0) {
    F2M_Add(&P->x, &P->y, d);
    if (F2M_Compare(&Q->y, d) == 0) {  // Q = -P
      R->infinity = 1;
      return 0;
    }
    if (F2M_Compare(&P->y, &Q->y) == 0) return ECF2mDoubleAffine(context, P, R);
  }
  // l = (y1 + y2)/(x1 + x2); x3 = l^2 + l + x1 + x2 + a; y3 = l (x1 + x3) + x3 + y1.
  F2M_Add(&P->x, &Q->x, d);
  status = f->invert(f, d, l);
  if (status != 0) return status;
  // y3 serves as scratch for y1 + y2 until the slope is done; its real value is built only after
  // x3 is known.
  F2M_Add(&P->y, &Q->y, y3);
  if ((status = f->multiply(f, l, y3, l)) != 0) return status;
  if ((status = f->square(f, l, x3)) != 0) return status;
  F2M_Add(x3, l, x3);
  F2M_Add(x3, d, x3);
  F2M_Add(x3, context->a, x3);
  F2M_Add(&P->x, x3, y3);
  if ((status = f->multiply(f, l, y3, y3)) != 0) return status;
  F2M_Add(y3, x3, y3);
  F2M_Add(y3, &P->y, y3);
  // P is read up to the line above, so writing R last lets R be P or Q.
  status = F2M_Move(x3, &R->x);
  if (status == 0) status = F2M_Move(y3, &R->y);
  if (status == 0) R->infinity = 0;
  return status;
}

// ---- Projective arithmetic ----

// Z1 = 0 gives Z2 = X1 Z1^2 = 0 by itself: no branch on the point.
int ECF2mDoubleProj(ECF2mCXT *context, const ECF2mProjPoint *P, ECF2mProjPoint *R) {
  F2M_CXT *f = context->field;
  F2M *t = context->t;
  // t0 = Z1^2, t1 = X1^2, t2 = X1^4, t3 = b Z1^8, t4 = Z2 = X1 Z1^2,
  // t5 = X2 = X1^4 + b Z1^8, t6 = U = Z2 + X1^2 + Y1 Z1, Y2 = X1^4 Z2 + U X2.
  int status = f->square(f, &P->Z, &t[0]);
  if (status == 0) status = f->square(f, &P->X, &t[1]);
  if (status == 0) status = f->square(f, &t[1], &t[2]);
  if (status == 0) status = f->square(f, &t[0], &t[3]);
  if (status == 0) status = f->square(f, &t[3], &t[3]);
  if (status == 0) status = f->multiply(f, context->b, &t[3], &t[3]);
  if (status == 0) status = f->multiply(f, &P->X, &t[0], &t[4]);
  if (status == 0) status = f->multiply(f, &P->Y, &P->Z, &t[6]);
  if (status != 0) return status;
  // Only scratch has been written so far, and P is not read after this point, so R may be P. X1 =
  // 0, the point of order 2, also gives Z2 = 0 and so infinity. The call uses t[0] to t[8], which
  // must not hold the input.
  F2M_Add(&t[2], &t[3], &t[5]);
  F2M_Add(&t[6], &t[4], &t[6]);
  F2M_Add(&t[6], &t[1], &t[6]);
  status = f->multiply(f, &t[2], &t[4], &t[7]);
  if (status == 0) status = f->multiply(f, &t[6], &t[5], &t[8]);
  if (status != 0) return status;
  F2M_Add(&t[7], &t[8], &R->Y);
  status = F2M_Move(&t[5], &R->X);
  if (status == 0) status = F2M_Move(&t[4], &R->Z);
  return status;
}

// Only the Z of P1 is tested for one, so a point lifted from affine form belongs in second place.
// The shorter path then saves one squaring and four multiplications.
int ECF2mAddProj(ECF2mCXT *context, const ECF2mProjPoint *P0, const ECF2mProjPoint *P1,
                 ECF2mProjPoint *R) {
  return ECF2mAddProjMixed(context, P0, P1, ECF2mIsOne(context, &P1->Z) != 0, R);
}

// Infinity on either side is taken by masks; equal U with unequal S (P1 =
// -P0) gives W = 0, so Z2 = Z0 W Z1 = 0 by itself. Equal points need the
// doubling: the regular multiplications meet them only at negligible odds,
// so that answer is declassified and taken by a branch.
int ECF2mAddProjMixed(ECF2mCXT *context, const ECF2mProjPoint *P0, const ECF2mProjPoint *P1,
                      int z1One, ECF2mProjPoint *R) {
  F2M_CXT *f = context->field;
  F2M *t = context->t;
  // Both masks are taken before any arithmetic and applied after it, so the general formula also
  // runs when an input is at infinity and its result is then replaced.
  const std::uint32_t inf0 = ZeroMask(&P0->Z), inf1 = ZeroMask(&P1->Z);
  int status = 0;
  // t1 = U0, t2 = S0, t4 = U1, t5 = S1.
  if (z1One) {
    // With Z1 = 1 the values U0 = X0 Z1^2 and S0 = Y0 Z1^3 are just X0 and Y0. z1One is the
    // caller's promise; a P1 at infinity is still handled by its mask.
    status = F2M_Move(&P0->X, &t[1]);
    if (status == 0) status = F2M_Move(&P0->Y, &t[2]);
  } else {
    status = f->square(f, &P1->Z, &t[0]);
    if (status == 0) status = f->multiply(f, &P0->X, &t[0], &t[1]);
    if (status == 0) status = f->multiply(f, &t[0], &P1->Z, &t[0]);
    if (status == 0) status = f->multiply(f, &P0->Y, &t[0], &t[2]);
  }
  if (status == 0) status = f->square(f, &P0->Z, &t[3]);
  if (status == 0) status = f->multiply(f, &P1->X, &t[3], &t[4]);
  if (status == 0) status = f->multiply(f, &t[3], &P0->Z, &t[3]);
  if (status == 0) status = f->multiply(f, &P1->Y, &t[3], &t[5]);
  if (status != 0) return status;
  // U0 = U1 and S0 = S1 compare the affine x and y without an inversion, both sides being scaled
  // to the common Z0 Z1. An input at infinity is masked out, since its U and S stand for no
  // coordinates.
  bool twice = (EqualMask(&t[1], &t[4]) & EqualMask(&t[2], &t[5]) & ~inf0 & ~inf1 & 1u) != 0;
  VESKA_DECLASSIFY(&twice, sizeof twice);
  // For equal points W and R are both 0, and the sum formula would give Z2 = 0, infinity, instead
  // of the double.
  if (twice) return ECF2mDoubleProj(context, P1, R);
  // t1 = W, t2 = R, t3 = L = Z0 W, t6 = V = R X1 + L Y1, t4 = Z2, t5 = T = R + Z2,
  // t7 = X2 = T R + W^3 (+ a Z2^2), then t2 = Y2 = T X2 + V L^2.
  F2M_Add(&t[1], &t[4], &t[1]);
  F2M_Add(&t[2], &t[5], &t[2]);
  status = f->multiply(f, &P0->Z, &t[1], &t[3]);
  if (status == 0) status = f->multiply(f, &t[2], &P1->X, &t[6]);
  if (status == 0) status = f->multiply(f, &t[3], &P1->Y, &t[7]);
  if (status != 0) return status;
  F2M_Add(&t[6], &t[7], &t[6]);
  status = z1One ? F2M_Move(&t[3], &t[4]) : f->multiply(f, &t[3], &P1->Z, &t[4]);
  if (status != 0) return status;
  F2M_Add(&t[2], &t[4], &t[5]);
  // This is the last use of R, which frees t[2] to receive Y2 below.
  status = f->multiply(f, &t[5], &t[2], &t[7]);
  if (status == 0) status = f->square(f, &t[1], &t[8]);
  if (status == 0) status = f->multiply(f, &t[8], &t[1], &t[8]);
  if (status != 0) return status;
  F2M_Add(&t[7], &t[8], &t[7]);
  // This branch depends on the curve alone. For a = 0 the term a Z2^2 vanishes, saving a squaring
  // and a multiplication.
  if (context->aNonZero) {
    status = f->square(f, &t[4], &t[8]);
    if (status == 0) status = f->multiply(f, context->a, &t[8], &t[8]);
    if (status != 0) return status;
    F2M_Add(&t[7], &t[8], &t[7]);
  }
  status = f->multiply(f, &t[5], &t[7], &t[2]);
  if (status == 0) status = f->square(f, &t[3], &t[8]);
  if (status == 0) status = f->multiply(f, &t[6], &t[8], &t[8]);
  if (status != 0) return status;
  F2M_Add(&t[2], &t[8], &t[2]);
  // (t7, t2, t4) = P1 when P0 is at infinity, P0 when P1 is; R may be P0.
  SelectElement(&t[7], &P1->X, inf0), SelectElement(&t[2], &P1->Y, inf0),
      SelectElement(&t[4], &P1->Z, inf0);
  // When both points are at infinity both masks apply, and this later selection leaves P0, which
  // is itself infinity.
  SelectElement(&t[7], &P0->X, inf1), SelectElement(&t[2], &P0->Y, inf1),
      SelectElement(&t[4], &P0->Z, inf1);
  // The selections still read P0 and P1, so R can be written only from here on.
  status = F2M_Move(&t[7], &R->X);
  if (status == 0) status = F2M_Move(&t[2], &R->Y);
  if (status == 0) status = F2M_Move(&t[4], &R->Z);
  return status;
}

// One mask drives all three coordinates, which must change together to remain a point. It has to
// be 0 or all-ones; r and a need the same degree.
void ECF2mSelectProj(ECF2mProjPoint *r, const ECF2mProjPoint *a, std::uint32_t mask) {
  SelectElement(&r->X, &a->X, mask);
  SelectElement(&r->Y, &a->Y, mask);
  SelectElement(&r->Z, &a->Z, mask);
}

int ECF2mToAffine(ECF2mCXT *c, const ECF2mProjPoint *Q, ECF2mPoint *R) {
  // Whether k P is the point at infinity is public (the callers answer it).
  bool atInfinity = ZeroMask(&Q->Z) != 0;
  VESKA_DECLASSIFY(&atInfinity, sizeof atInfinity);
  // Only the flag of R is written, so callers must test it before using the coordinates.
  if (atInfinity) {
    R->infinity = 1;
    return 0;
  }
  F2M_CXT *f = c->field;
  F2M *r = &c->t[0], *s = &c->t[1], *u = &c->t[2];
  // With r = 1/Z, the result is x = X r^2 and y = Y r^3. t[3] and t[4] are working room for the
  // inversion, so the values kept across it stay out of them.
  int status = F2M_InvertSecret(f, &Q->Z, r, &c->t[3], &c->t[4]);
  if (status == 0) status = f->square(f, r, s);
  if (status == 0) status = f->multiply(f, &Q->X, s, u);
  // s turns from r^2 into r^3, so x has to be computed on the line before.
  if (status == 0) status = f->multiply(f, s, r, s);
  if (status == 0) status = f->multiply(f, &Q->Y, s, &R->y);
  if (status == 0) status = F2M_Move(u, &R->x);
  if (status == 0) R->infinity = 0;
  return status;
}

// ---- Scalar multiplication ----

int ECF2mScalarMultNoTable(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k,
                           ECF2mProjPoint *Q) {
  const int m = context->field->m;
  cmpw::Scratch h;
  ECF2mProjPoint plus, minus;
  ECF2mConstructorProj(&plus);
  ECF2mConstructorProj(&minus);
  // With h = 3k, the digits h_i - k_i for i >= 1 add up to (3k - k) / 2 = k, each being -1, 0 or
  // 1. For k = 7, h = 10101 and k = 00111 in binary give +, 0, 0, -, and the chain runs P, 2P, 4P,
  // 8P - P = 7P.
  int status = Triple(k, h.get());
  if (status == 0) status = ECF2mDesignateProj(m, &plus);
  if (status == 0) status = ECF2mDesignateProj(m, &minus);
  if (status == 0) status = ProjFromAffine(context, P, false, &plus);
  if (status == 0) status = ProjFromAffine(context, P, true, &minus);
  if (status == 0) ECF2mSetInfinityProj(context, Q);
  const int bits = status == 0 ? CMP_BitLengthOfCMPInt(h.get()) : 0;
  // The fixed kernels run the same chain on limbs; the F2M form's element
  // moves follow, as an application's T_ routines saw them.
  const F2M_SignedBinaryOp onLimbs = F2M_FixedSignedBinary(context->field);
  if (status == 0 && onLimbs != nullptr) {
    long moves = 0;
    status = onLimbs(&P->x, &P->y, context->a, context->b, k->value, k->length, h.get()->value,
                     h.get()->length, bits, &Q->X, &Q->Y, &Q->Z, &moves);
    // plus and minus are spent by now, so copying one into the other leaves Q as the kernel
    // computed it.
    for (long i = 0; status == 0 && i < moves; i++) status = F2M_Move(&plus.X, &minus.X);
    ECF2mDestructorProj(&plus);
    ECF2mDestructorProj(&minus);
    return status;
  }
  // Stops at bit 1: h and k have the same lowest bit, so that digit is 0, and dropping it is the
  // division by 2. Q stays projective for the caller to convert.
  for (int i = bits - 1; status == 0 && i >= 1; i--) {
    status = ECF2mDoubleProj(context, Q, Q);
    const int hb = Bit(h.get(), i), kb = Bit(k, i);
    if (status == 0 && hb && !kb) status = ECF2mAddProj(context, Q, &plus, Q);
    if (status == 0 && !hb && kb) status = ECF2mAddProj(context, Q, &minus, Q);
  }
  ECF2mDestructorProj(&plus);
  ECF2mDestructorProj(&minus);
  return status;
}

int ECF2mAffineScalarMultNoTable(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k,
                                 ECF2mPoint *R) {
  const int m = context->field->m;
  cmpw::Scratch h;
  ECF2mPoint minus, Q;
  ECF2mConstructor(&minus);
  ECF2mConstructor(&Q);
  int status = Triple(k, h.get());
  if (status == 0) status = ECF2mDesignate(m, &minus);
  if (status == 0) status = ECF2mDesignate(m, &Q);
  // The move brings the infinity flag of P along, so a P at infinity runs through the sums and
  // gives infinity.
  if (status == 0) status = ECF2mMove(P, &minus);
  if (status == 0) F2M_Add(&P->x, &P->y, &minus.y);
  // The coordinates of Q have a degree but no value yet. The flag is enough, as the affine
  // routines test it before reading them.
  Q.infinity = 1;
  const int bits = status == 0 ? CMP_BitLengthOfCMPInt(h.get()) : 0;
  // Uses the same digits of 3k and k as ECF2mScalarMultNoTable, but a doubling or sum of finite
  // points costs an inversion unless its result is infinity.
  for (int i = bits - 1; status == 0 && i >= 1; i--) {
    status = ECF2mDoubleAffine(context, &Q, &Q);
    const int hb = Bit(h.get(), i), kb = Bit(k, i);
    if (status == 0 && hb && !kb) status = ECF2mAdd(context, &Q, P, &Q);
    if (status == 0 && !hb && kb) status = ECF2mAdd(context, &Q, &minus, &Q);
  }
  // P is added throughout the loop, so R is written only after it and may be P.
  if (status == 0) status = ECF2mMove(&Q, R);
  ECF2mDestructor(&minus);
  ECF2mDestructor(&Q);
  return status;
}

F2M_LadderOp ECF2mLadderFor(const ECF2mCXT *context, const ECF2mPoint *P) {
  const F2M_LadderOp ladder = context->field != nullptr ? F2M_FixedLadder(context->field) : nullptr;
  if (ladder == nullptr || P->infinity || CheckDegrees(context, P) != 0) return nullptr;
  // The fixed ladder is not offered for x = 0 or x = 1, nor above for infinity or a wrong degree.
  // A null answer tells the caller to multiply another way.
  return IsZeroElement(&P->x) || F2M_IsUnit(&P->x) == 0 ? nullptr : ladder;
}

int ECF2mKTimes(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k, ECF2mPoint *R,
                const unsigned char *table) {
  int status = CheckDegrees(context, P);
  if (status == 0) status = CheckDegrees(context, R);
  if (status != 0) return status;
  // The fixed-base method over an acceleration sub-table built for P.
  if (table != nullptr) return veska::ECF2mScalarMultWithTable(context, k, 0, R, table, 0);
  // Settled here because the chain lifts P without looking at its infinity flag. The table path
  // above returns earlier and takes the point from the table, which must therefore belong to P.
  if (P->infinity || CMP_BitLengthOfCMPInt(k) == 0) {
    R->infinity = 1;
    return 0;
  }
  ECF2mProjPoint Q;
  ECF2mConstructorProj(&Q);
  status = ECF2mDesignateProj(context->field->m, &Q);
  if (status == 0) status = ECF2mScalarMultNoTable(context, P, k, &Q);
  if (status == 0) status = ECF2mToAffine(context, &Q, R);
  ECF2mDestructorProj(&Q);
  return status;
}

// Sliding window over the bits of k with odd multiples up to 15P. For k = 45 = 101101 in binary,
// the window 1011 costs four doublings and adds 11P, the 0 doubles to 22P, and the last 1 gives
// 44P + P = 45P. Its steps follow the bits of k.
int ECF2mKTimes2(ECF2mCXT *context, const ECF2mPoint *P, const CMPInt *k, ECF2mPoint *R) {
  int status = CheckDegrees(context, P);
  if (status == 0) status = CheckDegrees(context, R);
  if (status != 0) return status;
  if (P->infinity || CMP_BitLengthOfCMPInt(k) == 0) {
    R->infinity = 1;
    return 0;
  }
  const int m = context->field->m;
  ECF2mPoint odd[8], twice;  // odd[i] = (2i + 1) P
  ECF2mProjPoint Q, T;
  // All constructors run before the first step that can fail, so the destructors at the end are
  // valid on every path through this block.
  for (ECF2mPoint &o : odd) ECF2mConstructor(&o);
  ECF2mConstructor(&twice);
  ECF2mConstructorProj(&Q);
  ECF2mConstructorProj(&T);
  for (ECF2mPoint &o : odd)
    if (status == 0) status = ECF2mDesignate(m, &o);
  if (status == 0) status = ECF2mDesignate(m, &twice);
  if (status == 0) status = ECF2mDesignateProj(m, &Q);
  if (status == 0) status = ECF2mDesignateProj(m, &T);
  if (status == 0) status = ECF2mMove(P, &odd[0]);
  if (status == 0) status = ECF2mDoubleAffine(context, P, &twice);
  for (int i = 1; status == 0 && i < 8; i++)
    status = ECF2mAdd(context, &odd[i - 1], &twice, &odd[i]);
  if (status == 0) ECF2mSetInfinityProj(context, &Q);
  // After an error this is -1, which skips the main loop and goes straight to the clean-up.
  int i = status == 0 ? CMP_BitLengthOfCMPInt(k) - 1 : -1;
  while (status == 0 && i >= 0) {
    if (!Bit(k, i)) {
      status = ECF2mDoubleProj(context, &Q, &Q);
      i--;
      continue;
    }
    // Window i..j of at most 4 bits ending in a set bit.
    int j = i - 3 < 0 ? 0 : i - 3;
    while (!Bit(k, j)) j++;
    // The window ends in a set bit, so v is odd and between 1 and 15, and (v - 1) / 2 stays within
    // the eight entries.
    int v = 0;
    for (int b = i; b >= j; b--) v = 2 * v + Bit(k, b);
    // One doubling per window bit makes room for v before its multiple is added.
    for (int b = i; status == 0 && b >= j; b--) status = ECF2mDoubleProj(context, &Q, &Q);
    const ECF2mPoint *add = &odd[(v - 1) / 2];
    // If P has a small order, an odd multiple can be infinity. Adding it changes nothing, and
    // ProjFromAffine could not represent it.
    if (status == 0 && !add->infinity) {
      status = ProjFromAffine(context, add, false, &T);
      if (status == 0) status = ECF2mAddProj(context, &Q, &T, &Q);
    }
    i = j - 1;
  }
  if (status == 0) status = ECF2mToAffine(context, &Q, R);
  for (ECF2mPoint &o : odd) ECF2mDestructor(&o);
  ECF2mDestructor(&twice);
  ECF2mDestructorProj(&Q);
  ECF2mDestructorProj(&T);
  return status;
}

// ---- Octet strings ----

int ECF2mEC2OS(const ECF2mPoint *P, BI *basis, unsigned int maxLen, int format,
               unsigned int *outLen, unsigned char *out) {
  (void)basis;
  // The point at infinity has no octet string.
  if (P->infinity) return ECF2M_BAD_ENCODING;
  const unsigned int L = ((unsigned int)P->x.m + 7) / 8;
  // Testing for 0 first keeps the unsigned maxLen - 1 from wrapping round to a huge room.
  if (maxLen < 1 || maxLen - 1 < L) return F2M_ERR_OUTPUT_LEN;
  // x is written before the format is judged, so the error returns below leave octets in out but
  // do not set *outLen.
  ElementToOctets(&P->x, L, out + 1);
  switch (format) {
    case 0:
      out[0] = 0x04;
      break;
    case 1:
      out[0] = 0x02;
      return F2M_ERR_POINT_FORMAT;
    case 2:
      out[0] = 0x06;
      return F2M_ERR_POINT_FORMAT;
    default:
      return F2M_ERR_UNKNOWN_FORMAT;
  }
  // Compares what is left after the lead octet and x, which the first test made non-negative. For
  // m = 163, L is 21 and the whole string needs 43 octets.
  if (maxLen - 1 - L < L || P->y.m != P->x.m) return F2M_ERR_OUTPUT_LEN;
  ElementToOctets(&P->y, L, out + 1 + L);
  *outLen = 2 * L + 1;
  return 0;
}

int ECF2mOS2EC(void *unused, const unsigned char *octets, unsigned int length, F2M *a, F2M *b,
               BI *basis, int format, ECF2mPoint *P) {
  (void)unused;
  if (format != 0 && format != 2) return F2M_ERR_POINT_FORMAT;
  // The degree is taken from P, so the caller must designate P before the call.
  const int m = P->x.m;
  const unsigned int L = ((unsigned int)m + 7) / 8;
  if (m <= 0 || P->y.m != m || octets == nullptr || length != 2 * L + 1) return ECF2M_BAD_ENCODING;
  // Format 0 wants exactly 04; format 2 tests two bits of the lead octet, so both 06 and 07 pass.
  if (format == 0 ? octets[0] != 0x04 : (octets[0] & 0x06) != 0x06) return ECF2M_BAD_ENCODING;
  int status = F2M_OS2FE(octets + 1, L, &P->x);
  if (status == 0) status = F2M_OS2FE(octets + 1 + L, L, &P->y);
  if (status == F2M_ERR_INPUT) return ECF2M_BAD_ENCODING;
  if (status != 0) return status;
  // Bits at m and above belong to no element.
  const unsigned int W = Words(m);
  // For m = 163 the top word may use only its lowest 3 bits; a set bit above them in either
  // coordinate refuses the string.
  if ((P->x.words[W - 1] | P->y.words[W - 1]) & ~ct::TopWordMask(m)) return ECF2M_BAD_ENCODING;
  if (a == nullptr || b == nullptr || basis == nullptr) return ECF2M_BAD_ENCODING;
  // Only points of this curve pass.
  ECF2mCXT c;
  ECF2mCXTConstructor(&c);
  status = ECF2mPrepareContext(a, b, basis, &c);
  if (status == 0 && c.field->m != m) status = F2M_ERR_DEGREE;
  // P already holds the decoded coordinates here, so after a failure the caller must go by the
  // status and not use P.
  if (status == 0) status = OnCurve(&c, P);
  ECF2mCXTDestructor(&c);
  return status;
}

int ECF2mPointDecompress(DigestRandomContext *random, const F2M *x, int yBit, F2M *a, F2M *b,
                         BI *basis, ECF2mPoint *R) {
  ECF2mCXT c;
  ECF2mCXTConstructor(&c);
  R->infinity = 0;
  int status = ECF2mPrepareContext(a, b, basis, &c);
  if (status == 0 && (x->m != c.field->m || R->x.m != x->m || R->y.m != x->m))
    status = F2M_ERR_DEGREE;
  if (status == 0) status = F2M_Move(x, &R->x);
  // f is null when the preparation failed; each use below is guarded by a zero status.
  F2M_CXT *f = c.field;
  F2M *beta = &c.t[4], *z = &c.t[5], *one = &c.t[6];
  if (status == 0 && IsZeroElement(x)) {
    // y = sqrt(b) = b^(2^(m-1)).
    status = F2M_Move(b, &R->y);
    // Squaring m times gives an element back, so m - 1 squarings yield its square root. This y is
    // the only one for x = 0, and yBit plays no part.
    for (int i = 1; status == 0 && i < f->m; i++) status = f->square(f, &R->y, &R->y);
  } else if (status == 0) {
    // beta = x + a + b / x^2; z^2 + z = beta; y = x z.
    status = f->square(f, x, beta);
    if (status == 0) status = f->invert(f, beta, beta);
    if (status == 0) status = f->multiply(f, b, beta, beta);
    if (status == 0) {
      // Putting y = x z into the curve equation and dividing by x^2 leaves z^2 + z = x + a + b /
      // x^2. If that has no solution, no point has this x.
      F2M_Add(beta, x, beta);
      F2M_Add(beta, a, beta);
      status = F2M_QuadraticEquation(random, f, beta, z);
      if (status == F2M_ERR_NO_SOLUTION) status = ECF2M_NO_POINT;
    }
    // The two roots are z and z + 1, and adding one flips the lowest bit in either kind of basis.
    // yBit thus chooses between y and x + y, a point and its negative.
    if (status == 0 && (int)(z->words[0] & 1) != (yBit != 0 ? 1 : 0)) {
      ECF2mSetOne(&c, one);
      F2M_Add(z, one, z);
    }
    if (status == 0) status = f->multiply(f, x, z, &R->y);
  }
  ECF2mCXTDestructor(&c);
  return status;
}

int ECF2mRandomElement(DigestRandomContext *random, F2M *a, F2M *b, BI *basis, ECF2mPoint *R) {
  F2M x;
  F2M_Constructor(&x);
  int status = F2M_Designate(R->x.m, &x);
  // About half of all x name a point; a generator that finds none in this
  // many draws is broken.
  for (int attempt = 0; status == 0 && attempt < 1024; attempt++) {
    status = F2M_RandomElement(random, &x);
    if (status == 0) status = ECF2mPointDecompress(random, &x, 0, a, b, basis, R);
    // Success and real errors both end the search; only an x without a point leads to another
    // draw.
    if (status != ECF2M_NO_POINT) break;
    // The last attempt keeps its status, so 1024 draws without a point return ECF2M_NO_POINT.
    if (attempt < 1023) status = 0;
  }
  F2M_Destructor(&x);
  return status;
}

}  // namespace veska
