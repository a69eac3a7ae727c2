// Polynomials over Fp: growth, move, add, multiply, divide, reduce, gcd,
// modular powering and the extraction of a factor of given degree by random
// equal-degree splitting (Cantor and Zassenhaus).
#include "support/memory.h"
#include "ec/ec_random.h"
#include "ec/fp.h"
#include "cmp/cmp_words.h"

namespace veska {

using cmpw::IsZero;
using cmpw::Scratch;

namespace {

// Trials of the factor search before it gives up.
const int kMaxFactorTrials = 100;

using Poly = FpPNHolder;

// A freshly constructed or destroyed polynomial has capacity 0 and degree 0, so it fails here
// until FpPN_ReallocNoCopy has given it storage.
bool Usable(const FpPN *a) {
  return a->coefficients != nullptr && a->degree >= 0 && a->degree < a->capacity;
}

// Reads the constant term alone, so it relies on a trimmed degree: zeros stored under degree 3
// would not count as zero.
bool IsZeroPolynomial(const FpPN *a) { return a->degree == 0 && IsZero(&a->coefficients[0]); }

// r = (r - c u) mod p for c, u, r below p, with scratch t.
int SubtractProduct(const CMPInt *c, const CMPInt *u, const CMPInt *p, CMPInt *t, CMPInt *r) {
  // The product goes to t because r is still needed as the minuend.
  int status = CMP_ModMultiply(c, u, p, t);
  if (status == 0) status = CMP_ModSubtract(r, t, p, r);
  return status;
}

// Index of the highest non-zero coefficient at or below top, 0 if none.
int TrimmedDegree(const FpPN *r, int top) {
  while (top > 0 && IsZero(&r->coefficients[top])) --top;
  return top;
}

// Division with quotient optional: a = q b + r.
int DivideOrReduce(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *q, FpPN *r) {
  if (!Usable(a) || !Usable(b)) return CMP_BAD_ARGUMENT;
  // With da < db, q is zeroed before a is copied, so q == a would lose the dividend; r is the
  // working remainder and is overwritten throughout.
  if (r == a || r == b || q == a || q == b || (q != nullptr && q == r)) return CMP_BAD_ARGUMENT;
  int da = a->degree, db = b->degree;
  int status;
  // A dividend of lower degree is its own remainder, with quotient 0. No inverse is needed on this
  // path.
  if (da < db) {
    if (q != nullptr) {
      if ((status = FpPN_ReallocNoCopy(0, q)) != 0) return status;
      if ((status = CMP_CMPWordToCMPInt(0, &q->coefficients[0])) != 0) return status;
      q->degree = 0;
    }
    if ((status = FpPolynomialMove(a, r)) != 0) return status;
    r->degree = TrimmedDegree(r, da);
    return 0;
  }
  Scratch leadInv, c, t;
  Poly u;
  // Dividing by u = b / lead(b) takes one inversion in all: the remainder's top coefficient c is
  // then the multiple of u to subtract. Mod 7, with a = 3x + 5 and b = 2x + 4: leadInv = 4, u = x
  // + 2, c = 3, the quotient is 3 * 4 = 5 and the remainder 5 - 3 * 2 = 6.
  if ((status = CMP_BinaryInv(&b->coefficients[db], p, leadInv.get())) != 0) return status;
  if ((status = FpPN_ReallocNoCopy(db, u.get())) != 0) return status;
  for (int j = 0; j < db; ++j) {
    status = CMP_ModMultiply(&b->coefficients[j], leadInv.get(), p, &u->coefficients[j]);
    if (status != 0) return status;
  }
  if ((status = CMP_CMPWordToCMPInt(1, &u->coefficients[db])) != 0) return status;
  u->degree = db;
  if ((status = FpPolynomialMove(a, r)) != 0) return status;
  if (q != nullptr) {
    if ((status = FpPN_ReallocNoCopy(da - db, q)) != 0) return status;
    q->degree = da - db;
  }
  // Before each pass the coefficients of r above m are zero. The pass clears the one at m, and
  // base runs from da - db down to 0, so it writes each quotient coefficient once.
  for (int m = da; m >= db; --m) {
    int base = m - db;
    if ((status = CMP_Move(&r->coefficients[m], c.get())) != 0) return status;
    if (IsZero(c.get())) {
      // The zero has to be stored, since a reused q may still hold an old value here.
      if (q != nullptr && (status = CMP_CMPWordToCMPInt(0, &q->coefficients[base])) != 0)
        return status;
      continue;
    }
    if (q != nullptr &&
        (status = CMP_ModMultiply(c.get(), leadInv.get(), p, &q->coefficients[base])) != 0)
      return status;
    for (int j = 0; j < db; ++j) {
      status =
          SubtractProduct(c.get(), &u->coefficients[j], p, t.get(), &r->coefficients[base + j]);
      if (status != 0) return status;
    }
    // u is monic, so the top term becomes c - c * 1; the zero is written without computing it.
    if ((status = CMP_CMPWordToCMPInt(0, &r->coefficients[m])) != 0) return status;
  }
  // Coefficients from db up are now zero. Starting at db instead of db - 1 keeps the index valid
  // for a constant divisor, whose remainder is 0.
  r->degree = TrimmedDegree(r, db < da ? db : da);
  return 0;
}

// r = base^e mod f, square and multiply from the bit below the top of e,
// polling the surrender context on every set bit. base is reduced mod f first.
int ModExp(const FpPN *base, const CMPInt *e, const FpPN *f, const CMPInt *p, FpPN *r,
           SurrenderContext *surrender) {
  Poly b, t;
  int status = FpPolynomialMod(base, f, p, b.get());
  if (status != 0) return status;
  int bits = CMP_BitLengthOfCMPInt(e);
  if (bits == 0 || IsZero(e)) {
    // x^0 = 1 (0 modulo a constant f).
    if ((status = FpPN_ReallocNoCopy(0, r)) != 0) return status;
    r->degree = 0;
    return CMP_CMPWordToCMPInt(f->degree == 0 ? 0 : 1, &r->coefficients[0]);
  }
  // Starting from b accounts for the top bit of e. For e = 5 (binary 101), r goes b, b^2, b^4,
  // b^5.
  if ((status = FpPolynomialMove(b.get(), r)) != 0) return status;
  for (int i = bits - 2; i >= 0; --i) {
    // Products go through t because multiplication and reduction both refuse a result that is also
    // an operand. Reducing after each product keeps r below the degree of f.
    if ((status = FpPolynomialMul(r, r, p, t.get())) != 0) return status;
    if ((status = FpPolynomialMod(t.get(), f, p, r)) != 0) return status;
    int bit = 0;
    CMP_GetBit(i, e, &bit);
    if (bit == 0) continue;
    // A cancelled run leaves an intermediate power in r.
    if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
    if ((status = FpPolynomialMul(b.get(), r, p, t.get())) != 0) return status;
    if ((status = FpPolynomialMod(t.get(), f, p, r)) != 0) return status;
  }
  return 0;
}

}  // namespace

// Must run before any other call on f: FpPN_ReallocNoCopy reads the capacity and may free the old
// array.
void FpPN_Constructor(FpPN *f) {
  f->capacity = 0;
  f->degree = 0;
  f->coefficients = nullptr;
}

// Destroys all capacity integers, including those above the degree, then resets f to the empty
// state, so it can be grown again and a second call frees nothing.
void FpPN_Destructor(FpPN *f) {
  if (f->coefficients != nullptr) {
    for (int i = 0; i < f->capacity; ++i) CMP_Destructor(&f->coefficients[i]);
    T_free(f->coefficients);  // its integers are already cleared
  }
  FpPN_Constructor(f);
}

// Takes a degree, not a count: n needs n + 1 coefficients. If they fit, the old values and degree
// stay and the caller must overwrite them; otherwise the old contents are lost. A failed
// allocation leaves f empty.
int FpPN_ReallocNoCopy(int n, FpPN *f) {
  if (n < 0) return CMP_BAD_ARGUMENT;
  if (n < f->capacity) return 0;
  FpPN_Destructor(f);
  // This bound keeps the 32-bit byte count below from wrapping as long as a CMPInt takes fewer
  // than 256 bytes.
  if (n >= (1 << 24)) return CMP_MEMORY;
  int count = n + 1;
  CMPInt *c = (CMPInt *)T_malloc((unsigned int)count * (unsigned int)sizeof(CMPInt));
  if (c == nullptr) return CMP_MEMORY;
  // Every integer is constructed before f takes the array, so the destructor can walk all of them
  // if a later store fails.
  for (int i = 0; i < count; ++i) CMP_Constructor(&c[i]);
  f->coefficients = c;
  f->capacity = count;
  f->degree = 0;
  for (int i = 0; i < count; ++i) {
    int status = CMP_CMPWordToCMPInt(0, &c[i]);
    if (status != 0) {
      FpPN_Destructor(f);
      return status;
    }
  }
  return 0;
}

// Copies a and leaves it unchanged. The degree is taken over as it stands, leading zeros included,
// and is set only once every coefficient has been copied.
int FpPolynomialMove(const FpPN *a, FpPN *r) {
  if (a == r) return 0;
  if (!Usable(a)) return CMP_BAD_ARGUMENT;
  int status = FpPN_ReallocNoCopy(a->degree, r);
  for (int i = 0; status == 0 && i <= a->degree; ++i)
    status = CMP_Move(&a->coefficients[i], &r->coefficients[i]);
  if (status == 0) r->degree = a->degree;
  return status;
}

// The result keeps the longer degree even when leading terms cancel: mod 7, 3x + 4x comes back
// with degree 1 and a zero coefficient.
int FpPolynomialAdd(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *r) {
  if (!Usable(a) || !Usable(b)) return CMP_BAD_ARGUMENT;
  if (r == a || r == b) return CMP_BAD_ARGUMENT;
  const FpPN *longer = a->degree >= b->degree ? a : b;
  int low = a->degree < b->degree ? a->degree : b->degree;
  int status = FpPN_ReallocNoCopy(longer->degree, r);
  for (int i = 0; status == 0 && i <= longer->degree; ++i) {
    if (i <= low)
      status = CMP_ModAdd(&a->coefficients[i], &b->coefficients[i], p, &r->coefficients[i]);
    else
      status = CMP_Move(&longer->coefficients[i], &r->coefficients[i]);
  }
  if (status == 0) r->degree = longer->degree;
  return status;
}

// a and b may be the same polynomial, which is how ModExp squares. r must be separate because the
// inputs are read again for each k.
int FpPolynomialMul(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *r) {
  if (!Usable(a) || !Usable(b)) return CMP_BAD_ARGUMENT;
  if (r == a || r == b) return CMP_BAD_ARGUMENT;
  int da = a->degree, db = b->degree;
  int status = FpPN_ReallocNoCopy(da + db, r);
  if (status != 0) return status;
  // Each coefficient sums its products unreduced and is reduced once.
  Scratch sum, product;
  for (int k = 0; k <= da + db; ++k) {
    if ((status = CMP_CMPWordToCMPInt(0, sum.get())) != 0) return status;
    // The bounds keep i within a and k - i within b. With da = 2, db = 1 and k = 2, i runs from 1
    // to 2: a1 b1 + a2 b0.
    int lo = k - db > 0 ? k - db : 0, hi = k < da ? k : da;
    for (int i = lo; i <= hi; ++i) {
      status = CMP_Multiply(&a->coefficients[i], &b->coefficients[k - i], product.get());
      if (status == 0) status = CMP_AddInPlace(product.get(), sum.get());
      if (status != 0) return status;
    }
    if ((status = CMP_ModularReduce(sum.get(), p, &r->coefficients[k])) != 0) return status;
  }
  r->degree = da + db;
  return 0;
}

int FpPolynomialDiv(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *q, FpPN *r) {
  // DivideOrReduce takes a null q to mean remainder only, so a missing quotient has to be refused
  // here.
  if (q == nullptr) return CMP_BAD_ARGUMENT;
  return DivideOrReduce(a, b, p, q, r);
}

int FpPolynomialMod(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *r) {
  return DivideOrReduce(a, b, p, nullptr, r);
}

// Euclid's algorithm, with the result scaled to be monic. Coprime inputs therefore give the
// constant 1, which FpPolynomialFactor recognises by its degree 0.
int FpPolynomialGCD(const FpPN *a, const FpPN *b, const CMPInt *p, FpPN *g) {
  if (!Usable(a) || !Usable(b)) return CMP_BAD_ARGUMENT;
  if (g == a || g == b) return CMP_BAD_ARGUMENT;
  Poly w0, w1, w2;
  FpPN *x = w0.get(), *y = w1.get(), *z = w2.get();
  int status = FpPolynomialMove(a, x);
  if (status == 0) status = FpPolynomialMove(b, y);
  if (status != 0) return status;
  // Every reduction lowers the divisor's degree or ends on zero.
  while (!IsZeroPolynomial(y)) {
    if ((status = FpPolynomialMod(x, y, p, z)) != 0) return status;
    // Rotating the three pointers avoids copying and keeps z distinct from x and y, as the
    // division requires. If a has the lower degree, the first pass just swaps the two.
    FpPN *old = x;
    x = y;
    y = z;
    z = old;
  }
  int d = x->degree;
  Scratch inv;
  if ((status = CMP_BinaryInv(&x->coefficients[d], p, inv.get())) != 0) return status;
  if ((status = FpPN_ReallocNoCopy(d, g)) != 0) return status;
  for (int i = 0; i < d; ++i) {
    if ((status = CMP_ModMultiply(&x->coefficients[i], inv.get(), p, &g->coefficients[i])) != 0)
      return status;
  }
  if ((status = CMP_CMPWordToCMPInt(1, &g->coefficients[d])) != 0) return status;
  g->degree = d;
  return 0;
}

int FpPolynomialModExp(const FpPN *base, const CMPInt *e, const FpPN *f, const CMPInt *p, FpPN *r,
                       SurrenderContext *surrender) {
  if (!Usable(base) || !Usable(f)) return CMP_BAD_ARGUMENT;
  if (r == base || r == f) return CMP_BAD_ARGUMENT;
  return ModExp(base, e, f, p, r, surrender);
}

// The leading coefficient is fixed at 1, so the degree is exactly n; n = 0 gives the constant 1
// and draws nothing.
int FpRandomPolynomial(DigestRandomContext *random, int n, const CMPInt *p, FpPN *f) {
  if (n < 0) return CMP_BAD_ARGUMENT;
  int status = FpPN_ReallocNoCopy(n, f);
  for (int i = 0; status == 0 && i < n; ++i)
    status = CMP_GenRandomNumber(random, &f->coefficients[i], p);
  if (status == 0) status = CMP_CMPWordToCMPInt(1, &f->coefficients[n]);
  if (status == 0) f->degree = n;
  return status;
}

// Returns 0 for equal and 1 for different. An unusable polynomial differs even from itself, and
// degrees are compared untrimmed.
int FpPolynomialEqual(const FpPN *a, const FpPN *b) {
  if (!Usable(a) || !Usable(b) || a->degree != b->degree) return 1;
  for (int i = 0; i <= a->degree; ++i)
    if (CMP_Compare(&a->coefficients[i], &b->coefficients[i]) != 0) return 1;
  return 0;
}

// Expects f to be a product of distinct irreducible factors of degree d, with p odd. Modulo each
// factor t^e is 0, 1 or -1, so gcd(t^e - 1, h) collects the factors where it is 1. If f already
// has degree d it is returned as it is, not made monic.
int FpPolynomialFactor(DigestRandomContext *random, const FpPN *f, int d, const CMPInt *p, FpPN *g,
                       SurrenderContext *surrender) {
  if (!Usable(f) || d < 1 || g == f) return CMP_BAD_ARGUMENT;
  if (f->degree < d) return FP_FACTOR_NOT_FOUND;
  Poly h, t, u, gp, quotient, rest;
  Scratch e, pd, sq;
  int status = FpPolynomialMove(f, h.get());
  // e = (p^d - 1) / 2, p^d by square and multiply from the top bit of d.
  if (status == 0) status = CMP_CMPWordToCMPInt(1, pd.get());
  // Leading zero bits of d only square 1. For d = 5, pd goes p, p^2, p^5.
  for (int i = 31; status == 0 && i >= 0; --i) {
    if (status == 0) status = CMP_Multiply(pd.get(), pd.get(), sq.get());
    if (status == 0) status = CMP_Move(sq.get(), pd.get());
    if (status == 0 && ((unsigned)d >> i & 1u) != 0) {
      status = CMP_Multiply(pd.get(), p, sq.get());
      if (status == 0) status = CMP_Move(sq.get(), pd.get());
    }
  }
  // p^d is odd for odd p, so the halving is exact: p = 7 and d = 1 give e = 3.
  if (status == 0) status = CMP_SubtractCMPWord(1, pd.get());
  if (status == 0) status = CMP_ShiftRight1BitNotInPlace(pd.get(), e.get());
  if (status != 0) return status;

  int trials = 0;
  while (h->degree > d) {
    // The count covers the whole search and is not reset after a split.
    if (++trials > kMaxFactorTrials + 1) return FP_FACTOR_NOT_FOUND;
    // t: monic of degree 2d - 1 with random lower coefficients.
    if ((status = FpRandomPolynomial(random, 2 * d - 1, p, t.get())) != 0) return status;
    if ((status = ModExp(t.get(), e.get(), h.get(), p, u.get(), surrender)) != 0) return status;
    // A constant u cannot split h: u = 1 would make the gcd all of h, and the quotient kept below
    // would be a constant.
    if (u->degree == 0) continue;
    if ((status = FpSubtractCMPWord(1, p, &u->coefficients[0])) != 0) return status;
    if ((status = FpPolynomialGCD(u.get(), h.get(), p, gp.get())) != 0) return status;
    // The gcd has lower degree than h, because u was reduced mod h, so any gcd that is not
    // constant is a proper factor.
    if (gp->degree == 0) continue;
    // Keep the smaller side of the split.
    if (h->degree < 2 * gp->degree) {
      // With h of degree 6 and a gcd of degree 4, the quotient of degree 2 is kept; with a gcd of
      // degree 3, the gcd itself is.
      if ((status = FpPolynomialDiv(h.get(), gp.get(), p, quotient.get(), rest.get())) != 0)
        return status;
      status = FpPolynomialMove(quotient.get(), h.get());
    } else {
      status = FpPolynomialMove(gp.get(), h.get());
    }
    if (status != 0) return status;
  }
  // Only a lower-degree factor can end the loop early: f broke the promise.
  if (h->degree != d) return FP_FACTOR_NOT_FOUND;
  return FpPolynomialMove(h.get(), g);
}

}  // namespace veska
