// Polynomials over F2^m: the few operations the root search needs, all
// field arithmetic through the context's slots (any basis kind).
#include "ec/f2mpn.h"

#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Largest coefficient index a record may hold: keeps (count + 1) * 16 bytes
// well inside the T_ routines' 32-bit sizes and 2 * degree inside an int.
constexpr int kMaxCount = 1 << 20;

// A record whose coefficients may be read: array present, degree in range.
bool Valid(const F2mPN *p) {
  return p->capacity > 0 && p->coefficients != nullptr && p->m > 0 && p->degree >= 0 &&
         p->degree < p->capacity;
}

// F2M_IsZero answers 0 for zero, hence the comparison.
bool ElemZero(const F2M *e) { return F2M_IsZero(const_cast<F2M *>(e)) == 0; }

// Relies on an exact degree: a record with zero leading coefficients and a degree above 0 is not
// recognised, so operations that can cancel the top recompute the degree.
bool IsZeroPoly(const F2mPN *p) { return p->degree == 0 && ElemZero(&p->coefficients[0]); }

void Clear(F2M *e) { T_memset(e->words, 0, 4 * (((unsigned int)e->m + 31) / 32)); }

// The field's one: bit 0 in polynomial basis, all m bits in normal basis.
void SetOne(int kind, F2M *e) {
  unsigned int n = ((unsigned int)e->m + 31) / 32;
  Clear(e);
  if (kind == F2M_KIND_ONB) {
    T_memset(e->words, 0xff, 4 * n);
    // The bits from m up must stay clear, since IsOne compares whole words. For m = 155 the top
    // word keeps 27 bits.
    if (e->m % 32) e->words[n - 1] = (1u << (e->m % 32)) - 1;
  } else {
    e->words[0] = 1;
  }
}

bool IsOne(int kind, const F2M *e) {
  if (kind != F2M_KIND_ONB) return F2M_IsUnit(e) == 0;
  const unsigned int n = ((unsigned int)e->m + 31) / 32;
  for (unsigned int i = 0; i < n; i++) {
    std::uint32_t want = (i + 1 < n || e->m % 32 == 0) ? 0xffffffffu : (1u << (e->m % 32)) - 1;
    if (e->words[i] != want) return false;
  }
  return true;
}

// Hands the result built in `local` over to r.
void Take(F2mPN *local, F2mPN *r) {
  // r's old coefficients are released before the record is copied. Resetting local afterwards
  // leaves r the sole owner, so the caller may still run the destructor on local.
  F2mPN_Destructor(r);
  *r = *local;
  F2mPN_Constructor(local);
}

// Exchanges the records and with them the ownership of the arrays; no coefficient is copied.
void Swap(F2mPN *a, F2mPN *b) {
  F2mPN t = *a;
  *a = *b;
  *b = t;
}

}  // namespace

// Frees nothing, so it is for raw records or ones whose array has been handed on.
F2mPN *F2mPN_Constructor(F2mPN *p) {
  p->capacity = 0;
  p->degree = 0;
  p->m = 0;
  p->coefficients = nullptr;
  return p;
}

// Walks the whole capacity, not just up to the degree, because slots above the degree own storage
// too.
F2mPN *F2mPN_Destructor(F2mPN *p) {
  if (p->coefficients != nullptr) {
    for (int i = 0; i < p->capacity; i++) F2M_Destructor(&p->coefficients[i]);
    T_free(p->coefficients);  // the coefficients themselves were cleared
  }
  return F2mPN_Constructor(p);
}

// count is the highest index wanted, so count + 1 slots are made. A record that is already large
// enough and of the same m is kept as it is, old coefficients and degree included; otherwise the
// contents are dropped and the new slots start at zero.
int F2mPN_realloc(int count, int m, F2mPN *p) {
  if (p->coefficients != nullptr && count >= 0 && count < p->capacity && p->m == m) return 0;
  F2mPN_Destructor(p);
  if (count < 0 || count > kMaxCount) return F2M_ERR_MEMORY;
  const int slots = count + 1;
  F2M *c = (F2M *)T_malloc((unsigned int)slots * (unsigned int)sizeof(F2M));
  if (c == nullptr) return F2M_ERR_MEMORY;
  for (int i = 0; i < slots; i++) F2M_Constructor(&c[i]);
  for (int i = 0; i < slots; i++) {
    int status = F2M_Designate(m, &c[i]);
    if (status != 0) {
      for (int j = 0; j < i; j++) F2M_Destructor(&c[j]);
      T_free(c);
      return status;
    }
    Clear(&c[i]);
  }
  // The record is filled in only once every slot is ready, so a failure leaves it empty.
  p->coefficients = c;
  p->capacity = slots;
  p->degree = 0;
  p->m = m;
  return 0;
}

// Searches down from bound, cut to the last slot, and stops at 0 for the zero polynomial.
// Coefficients above bound are not looked at, so the caller must know that they do not count.
int F2mPN_RecomputeDegree(int bound, F2mPN *p) {
  if (p->capacity <= 0 || p->coefficients == nullptr) {
    p->degree = 0;
    return 0;
  }
  int i = bound < p->capacity ? bound : p->capacity - 1;
  if (i < 0) i = 0;
  while (i > 0 && ElemZero(&p->coefficients[i])) i--;
  p->degree = i;
  return 0;
}

int F2mPN_Move(const F2mPN *a, F2mPN *r) {
  if (!Valid(a)) return F2M_ERR_DEGREE;
  if (a == r) return 0;
  if (a->degree >= r->capacity || r->m != a->m || r->coefficients == nullptr) {
    int status = F2mPN_realloc(a->degree, a->m, r);
    if (status != 0) return status;
  }
  // Slots of r above the new degree keep their old values; code that later raises the degree has
  // to write or clear them itself.
  for (int i = 0; i <= a->degree; i++) F2M_Move(&a->coefficients[i], &r->coefficients[i]);
  r->degree = a->degree;
  return 0;
}

int F2mPN_Add(const F2mPN *a, const F2mPN *b, F2mPN *r) {
  if (!Valid(a) || !Valid(b) || a->m != b->m) return F2M_ERR_DEGREE;
  const int hi = a->degree > b->degree ? a->degree : b->degree;
  F2mPN local;
  F2mPN_Constructor(&local);
  F2mPN *out = r;
  if ((r == a || r == b) && hi >= r->capacity) out = &local;  // growing would lose an operand
  if (hi >= out->capacity || out->m != a->m || out->coefficients == nullptr) {
    int status = F2mPN_realloc(hi, a->m, out);
    if (status != 0) return status;
  }
  for (int i = 0; i <= hi; i++) {
    F2M *c = &out->coefficients[i];
    if (i <= a->degree && i <= b->degree)
      F2M_Add(&a->coefficients[i], &b->coefficients[i], c);
    else
      F2M_Move(i <= a->degree ? &a->coefficients[i] : &b->coefficients[i], c);
  }
  // Equal leading terms cancel: (x^2 + x) + (x^2 + 1) gives x + 1, of degree 1.
  F2mPN_RecomputeDegree(hi, out);
  if (out == &local) Take(&local, r);
  return 0;
}

int F2mPN_Square(F2M_CXT *context, const F2mPN *a, F2mPN *r) {
  if (!Valid(a) || a->m != context->m) return F2M_ERR_DEGREE;
  const int d = a->degree;
  F2mPN local;
  F2mPN_Constructor(&local);
  // Writing coefficient 2i in place would destroy a coefficient of a that is still to be read: i =
  // 1 writes slot 2.
  F2mPN *out = r == a ? &local : r;
  int status = 0;
  if (2 * d >= out->capacity || out->m != a->m || out->coefficients == nullptr)
    status = F2mPN_realloc(2 * d, a->m, out);
  // In characteristic 2 the cross terms vanish, so (c1 x + c0)^2 = c1^2 x^2 + c0^2. The odd slots
  // are cleared because a reused record may hold old values there.
  for (int i = 0; status == 0 && i <= d; i++) {
    status = context->square(context, &a->coefficients[i], &out->coefficients[2 * i]);
    if (i < d) Clear(&out->coefficients[2 * i + 1]);
  }
  if (status != 0) {
    F2mPN_Destructor(&local);
    return status;
  }
  out->degree = 2 * d;
  if (out == &local) Take(&local, r);
  return 0;
}

// Long division for any divisor with a non-zero leading coefficient, which is inverted once. q and
// r are replaced only on success. They must be different records, since each receives its own
// result.
int F2mPN_Divide(F2M_CXT *context, const F2mPN *a, const F2mPN *b, F2mPN *q, F2mPN *r) {
  if (!Valid(a) || !Valid(b) || a->m != context->m || b->m != a->m || q == r) return F2M_ERR_DEGREE;
  if (IsZeroPoly(b)) return F2MPN_ERR_DIVIDE_BY_ZERO;
  const int m = a->m, da = a->degree, db = b->degree;
  // Built in locals so that q or r may be an operand.
  F2mPN lq, lr;
  F2mPN_Constructor(&lq);
  F2mPN_Constructor(&lr);
  F2M inv, t, qc;
  F2M *temps[] = {&inv, &t, &qc};
  for (F2M *e : temps) F2M_Constructor(e);
  int status = 0;
  if (da < db) {
    // A fresh record is all zero with degree 0, which is the zero quotient; the remainder is then
    // a itself.
    status = F2mPN_realloc(1, m, &lq);  // q = 0
    if (status == 0) status = F2mPN_Move(a, &lr);
  } else {
    status = F2mPN_Move(a, &lr);
    if (status == 0) status = F2mPN_realloc(da, m, &lq);
    for (F2M *e : temps)
      if (status == 0) status = F2M_Designate(m, e);
    // Each quotient coefficient is the leading remainder coefficient times
    // c^-1; b itself is never touched.
    if (status == 0) status = context->invert(context, &b->coefficients[db], &inv);
    for (int i = da; status == 0 && i >= db; i--) {
      F2M *ri = &lr.coefficients[i];
      if (ElemZero(ri)) {
        Clear(&lq.coefficients[i - db]);
        continue;
      }
      status = context->multiply(context, ri, &inv, &qc);
      if (status != 0) break;
      F2M_Move(&qc, &lq.coefficients[i - db]);
      // Subtracts qc * b * x^(i - db) below the leading term. For i = 5 and db = 2, slots 3 and 4
      // take the products with b0 and b1; slot 5 cancels by construction and is just cleared.
      for (int j = i - db; status == 0 && j < i; j++) {
        status = context->multiply(context, &qc, &b->coefficients[j - i + db], &t);
        F2M_Add(&lr.coefficients[j], &t, &lr.coefficients[j]);
      }
      Clear(ri);
    }
    if (status == 0) {
      lq.degree = da - db;
      // The remainder has degree below db. For a constant divisor slot 0 was cleared as well, so
      // the result is zero.
      F2mPN_RecomputeDegree(db > 0 ? db - 1 : 0, &lr);
    }
  }
  for (F2M *e : temps) F2M_Destructor(e);
  if (status == 0) {
    Take(&lq, q);
    Take(&lr, r);
  }
  F2mPN_Destructor(&lq);
  F2mPN_Destructor(&lr);
  return status;
}

// Remainder only, for a monic b: the leading coefficient serves directly as the quotient digit,
// without an inversion. temp is the caller's scratch element, and nothing is allocated when r
// already has room. On cancellation or error r may hold an unreduced value.
int F2mPN_Mod(F2M_CXT *context, F2M *temp, const F2mPN *a, const F2mPN *b, F2mPN *r,
              SurrenderContext *surrender) {
  if (!Valid(a) || !Valid(b) || a->m != context->m || b->m != a->m || temp->m != a->m)
    return F2M_ERR_DEGREE;
  if (IsZeroPoly(b)) return F2MPN_ERR_DIVIDE_BY_ZERO;
  F2mPN local;
  F2mPN_Constructor(&local);
  // With a, b and r all the same record no copy is needed: the single round reads each coefficient
  // just before it cancels it, leaving zero.
  F2mPN *out = (r == b && a != b) ? &local : r;  // b must survive until the end
  int status = F2mPN_Move(a, out);
  const int da = a->degree, db = b->degree;
  if (status == 0 && da >= db) {
    // Asked once per reduction, not once per coefficient.
    if (CheckSurrender(surrender) != 0) status = CMP_CANCELLED;
    for (int i = da; status == 0 && i >= db; i--) {
      F2M *ri = &out->coefficients[i];
      if (ElemZero(ri)) continue;
      for (int k = i - db; status == 0 && k < i; k++) {
        status = context->multiply(context, ri, &b->coefficients[k - i + db], temp);
        F2M_Add(&out->coefficients[k], temp, &out->coefficients[k]);
      }
      Clear(ri);
    }
    if (status == 0) F2mPN_RecomputeDegree(db > 0 ? db - 1 : 0, out);
  }
  if (status == 0 && out == &local) Take(&local, r);
  F2mPN_Destructor(&local);
  return status;
}

int F2mPN_ChangeToMonic(F2M_CXT *context, F2mPN *p) {
  if (!Valid(p) || p->m != context->m) return F2M_ERR_DEGREE;
  // A stale degree would have the code invert zero.
  if (ElemZero(&p->coefficients[p->degree])) F2mPN_RecomputeDegree(p->degree, p);
  if (IsZeroPoly(p)) return 0;  // nothing to divide by
  F2M *lead = &p->coefficients[p->degree];
  // The one of the context's own basis: in a normal basis the element with
  // only bit 0 set is not the one and must be divided out as well.
  if (IsOne(context->kind, lead)) return 0;
  F2M inv, t;
  F2M_Constructor(&inv);
  F2M_Constructor(&t);
  int status = F2M_Designate(p->m, &inv);
  if (status == 0) status = F2M_Designate(p->m, &t);
  if (status == 0) status = context->invert(context, lead, &inv);
  if (status == 0) {
    // The leading coefficient times its inverse is known, so it is set directly and the loop
    // covers just the lower ones. The inverse must already be computed, because lead is
    // overwritten here.
    SetOne(context->kind, lead);
    for (int i = 0; status == 0 && i < p->degree; i++) {
      status = context->multiply(context, &p->coefficients[i], &inv, &t);
      F2M_Move(&t, &p->coefficients[i]);
    }
  }
  F2M_Destructor(&inv);
  F2M_Destructor(&t);
  return status;
}

// Euclid's algorithm on copies, so g may be an operand. The result is monic, so coprime inputs
// give the constant one; if one input is zero the other is the answer, and two zeros give zero.
int F2mPN_GCD(F2M_CXT *context, const F2mPN *a, const F2mPN *b, F2mPN *g) {
  if (!Valid(a) || !Valid(b)) return F2M_ERR_DEGREE;
  F2mPN x, y, q, rem;
  F2mPN *all[] = {&x, &y, &q, &rem};
  for (F2mPN *p : all) F2mPN_Constructor(p);
  int status;
  if (IsZeroPoly(a)) {
    status = F2mPN_Move(b, &x);
  } else {
    status = F2mPN_Move(a, &x);
    if (status == 0) status = F2mPN_Move(b, &y);
    while (status == 0 && !IsZeroPoly(&y)) {
      status = F2mPN_Divide(context, &x, &y, &q, &rem);
      // The two exchanges turn (x, y, rem) into (y, rem, x). The degree of y falls each round
      // until it is zero. If x starts with the smaller degree, the first round merely swaps the
      // operands.
      Swap(&x, &y);
      Swap(&y, &rem);
    }
  }
  if (status == 0) status = F2mPN_ChangeToMonic(context, &x);
  if (status == 0) Take(&x, g);
  for (F2mPN *p : all) F2mPN_Destructor(p);
  return status;
}

int F2mPN_F2PNToF2mPN(int kind, const F2PN *f, int m, F2mPN *r) {
  if (f->form != F2PN_GENERAL) return F2PN_ERR_COMPACT;
  // A record without buffer is the zero polynomial; otherwise the degree
  // must lie inside the buffer.
  const bool empty = f->words == nullptr;
  if (f->degree < 0 || (empty && f->degree != 0) || (!empty && f->degree >= f->capacityBits))
    return F2M_ERR_DEGREE;
  int status = F2mPN_realloc(f->degree, m, r);
  if (status != 0) return status;
  // Each bit of f becomes the zero or the one of the target basis. Zeros are written out because
  // the reallocation may have kept old coefficients.
  for (int i = 0; i <= f->degree; i++) {
    if (!empty && (f->words[i / 32] >> (i % 32)) & 1)
      SetOne(kind, &r->coefficients[i]);
    else
      Clear(&r->coefficients[i]);
  }
  return F2mPN_RecomputeDegree(f->degree, r);
}

int F2mPN_FindRoot(DigestRandomContext *random, F2M_CXT *context, const F2PN *f, F2M *root,
                   SurrenderContext *surrender) {
  // Splits f by traces. For a root u in the field, T(u) is the trace of t u, which is 0 or 1, so
  // gcd(T, H) collects the roots of trace 0. A random t separates two different roots about half
  // the time, and H shrinks to one of the factors until it is linear.
  const int m = context->m;
  if (root->m != m) return F2M_ERR_DEGREE;
  F2mPN H, T, R, W, G, Q, Rm;
  F2mPN *all[] = {&H, &T, &R, &W, &G, &Q, &Rm};
  for (F2mPN *p : all) F2mPN_Constructor(p);
  F2M temp;
  F2M_Constructor(&temp);
  int status = F2mPN_F2PNToF2mPN(context->kind, f, m, &H);
  // Working room up front, so the reductions allocate nothing.
  if (status == 0) status = F2M_Designate(m, &temp);
  // T stays below the degree of H after each reduction, so its square fits in twice that degree. H
  // only shrinks, so this room suffices to the end.
  if (status == 0) status = F2mPN_realloc(2 * H.degree, m, &T);
  if (status == 0) status = F2mPN_realloc(2 * H.degree, m, &W);
  if (status == 0) status = F2mPN_realloc(1, m, &R);
  // A non-zero constant has no root (the zero polynomial has them all: 0).
  if (status == 0 && H.degree == 0 && !ElemZero(&H.coefficients[0])) status = F2MPN_ERR_NO_ROOT;
  int failures = 0;
  while (status == 0 && H.degree > 1) {
    // Bounded: an f with no root in F2^m would never split down to degree 1.
    if (failures++ >= F2MPN_ROOT_ATTEMPTS) {
      status = F2MPN_ERR_NO_ROOT;
      break;
    }
    if (CheckSurrender(surrender) != 0) {
      status = CMP_CANCELLED;
      break;
    }
    // R = t*x; T = sum over i < m of (t*x)^(2^i) mod H.
    status = F2M_RandomElement(random, &R.coefficients[1]);
    if (status != 0) break;
    Clear(&R.coefficients[0]);
    R.degree = 1;
    // A random t of zero drops the degree to 0; then T is zero, the gcd is H itself, and the round
    // counts as a failed attempt.
    F2mPN_RecomputeDegree(1, &R);
    status = F2mPN_Move(&R, &T);
    for (int i = 1; status == 0 && i < m; i++) {
      // Each round maps T to T^2 + R, which adds one more power: R, then R^2 + R, then R^4 + R^2 +
      // R. After m - 1 rounds all m terms are present. Reducing every time keeps the degree from
      // doubling.
      status = F2mPN_Square(context, &T, &W);
      if (status == 0) status = F2mPN_Add(&W, &R, &W);
      if (status == 0) status = F2mPN_Mod(context, &temp, &W, &H, &T, surrender);
    }
    if (status == 0) status = F2mPN_GCD(context, &T, &H, &G);
    // A gcd of degree 0 or of the full degree separates nothing, so another t is drawn. An error
    // also comes through here and ends the loop at its condition.
    if (status != 0 || G.degree == 0 || G.degree >= H.degree) continue;
    // Keep the smaller factor (G on a tie); both stay monic.
    if (H.degree < 2 * G.degree) {
      // With H of degree 5 and G of degree 3 the quotient of degree 2 is kept. G divides H, so the
      // remainder is zero and is ignored.
      status = F2mPN_Divide(context, &H, &G, &Q, &Rm);
      if (status == 0) Swap(&H, &Q);
    } else {
      Swap(&H, &G);
    }
    // The limit counts failures in a row; each split starts it afresh and at least halves the
    // degree.
    failures = 0;
  }
  // H is now monic and linear, x + c, and in characteristic 2 its root is c itself. For the zero
  // polynomial slot 0 is zero, which is the root answered.
  if (status == 0) F2M_Move(&H.coefficients[0], root);
  F2M_Destructor(&temp);
  for (F2mPN *p : all) F2mPN_Destructor(p);
  return status;
}

}  // namespace veska
