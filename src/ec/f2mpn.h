// Polynomials over F2^m and the randomised root search (splitting by the
// trace map) that curve construction over binary fields uses.
#ifndef VESKA_EC_F2MPN_H
#define VESKA_EC_F2MPN_H

#include "cmp/cmp.h"
#include "ec/f2m.h"
#include "ec/f2pn.h"
#include "engines/digest_random.h"

namespace veska {

enum {
  F2MPN_ERR_DIVIDE_BY_ZERO = 1401,
  // No root found within the attempt bound (f has no root in F2^m); the
  // curve-generation retry code, as for the factor searches.
  F2MPN_ERR_NO_ROOT = 208
};

// Attempts in a row that may fail to split before the root search gives up.
enum { F2MPN_ROOT_ATTEMPTS = 101 };

struct F2mPN {
  int capacity;       // coefficient slots allocated
  int degree;         // the zero polynomial has degree 0 and coefficient 0 zero
  int m;              // bits of every coefficient
  F2M *coefficients;  // coefficient i of x^i at index i
};

F2mPN *F2mPN_Constructor(F2mPN *p);
// Destroys (clears) every coefficient, frees the array; fields back to 0.
F2mPN *F2mPN_Destructor(F2mPN *p);
// Room for coefficient `count` with m bits: nothing when count < capacity
// and m matches, else a fresh array of count + 1 zero coefficients, degree 0
// (old contents are lost).
int F2mPN_realloc(int count, int m, F2mPN *p);

int F2mPN_Move(const F2mPN *a, F2mPN *r);
int F2mPN_Add(const F2mPN *a, const F2mPN *b, F2mPN *r);
int F2mPN_Square(F2M_CXT *context, const F2mPN *a, F2mPN *r);
// a = q*b + r, degree(r) < degree(b); b is left as it was;
// F2MPN_ERR_DIVIDE_BY_ZERO for b = 0.
int F2mPN_Divide(F2M_CXT *context, const F2mPN *a, const F2mPN *b, F2mPN *q, F2mPN *r);
// r = a mod b for b with leading coefficient one (not read); temp is an
// m-bit scratch element. Polls surrender once when a reduction is needed.
int F2mPN_Mod(F2M_CXT *context, F2M *temp, const F2mPN *a, const F2mPN *b, F2mPN *r,
              SurrenderContext *surrender);
int F2mPN_GCD(F2M_CXT *context, const F2mPN *a, const F2mPN *b, F2mPN *g);
int F2mPN_ChangeToMonic(F2M_CXT *context, F2mPN *p);
int F2mPN_F2PNToF2mPN(int kind, const F2PN *f, int m, F2mPN *r);
int F2mPN_RecomputeDegree(int bound, F2mPN *p);
// root = a root in F2^m of the general-form binary polynomial f.
int F2mPN_FindRoot(DigestRandomContext *random, F2M_CXT *context, const F2PN *f, F2M *root,
                   SurrenderContext *surrender);

}  // namespace veska

#endif
