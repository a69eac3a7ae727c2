// The curve of a discriminant over F2^m: a root j0 in F2^m of the class
// polynomial reduced modulo 2 gives b, the cofactor decides a.
#include "ecgen/class_poly.h"
#include "ecgen/cm_f2m.h"
#include "ec/f2mpn.h"
#include "support/owned.h"

namespace veska {

namespace {

// Draws for an element of trace 1: half of all elements have it.
constexpr int kTraceDraws = 1000;

// Records released (their words cleared) when they leave scope.
using Poly = Owned<F2PN, F2PN_Constructor, F2PN_Destructor>;
using Element = Owned<F2M, F2M_Constructor, F2M_Destructor>;
using ClassGroup = Owned<ECS_ClassGroup, ECS_ClassGroupConstructor, ECS_ClassGroupDestructor>;

void Clear(F2M *e) {
  for (int i = 0; i < (e->m + 31) / 32; ++i) e->words[i] = 0;
}

// The one of the basis: the constant 1, or all m bits in a normal basis.
void SetOne(const F2M_CXT *context, F2M *e) {
  Clear(e);
  if (context->kind != F2M_KIND_ONB) {
    e->words[0] = 1;
    return;
  }
  for (int i = 0; i < e->m; ++i) e->words[i / 32] |= 1u << (i % 32);
}

// The smallest i in 1 .. m - 1 with x^(2^i) = x modulo W (the degree of
// the field that holds every root of W), else m.
int SplittingDegree(F2PN *W, int m, int *degree) {
  Poly x, xModW, s, t, q;
  int status = F2PN_realloc(1, x.get());
  if (status != 0) return status;
  x->words[0] = 2;
  x->degree = 1;
  if ((status = F2PN_Divide(x.get(), W, q.get(), xModW.get())) != 0) return status;
  if ((status = F2PN_Move(xModW.get(), s.get())) != 0) return status;
  for (int i = 1; i < m; ++i) {
    if ((status = F2PN_Square(s.get(), t.get())) != 0) return status;
    if ((status = F2PN_Divide(t.get(), W, q.get(), s.get())) != 0) return status;
    if ((status = F2PN_Add(s.get(), xModW.get(), t.get())) != 0) return status;
    if (t->degree == 0 && t->words[0] == 0) {
      *degree = i;
      return 0;
    }
  }
  *degree = m;
  return 0;
}

}  // namespace

int ECS_ConstructCurveOverF2m(DigestRandomContext *random, BI *basis, uint32_t D,
                              const CMPInt *cofactor, const CMPInt * /*order*/, F2M *a, F2M *b,
                              SurrenderContext *surrender) {
  F2M_CXT *context = nullptr;
  int status = F2M_PrepareContext(basis, &context);
  if (status != 0) return status;
  const int m = context->m;
  Element j0, square;
  if ((status = F2M_Designate(m, j0.get())) != 0) return status;
  if ((status = F2M_Designate(m, square.get())) != 0) return status;

  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
  ClassGroup group;
  if ((status = ECS_GetClassGroup(D, group.get())) != 0) return status;
  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
  Poly W2, g;
  if ((status = ECS_ReducedClassPNForF2m(D, group.get(), W2.get(), surrender)) != 0) return status;

  int i = 0;
  if ((status = SplittingDegree(W2.get(), m, &i)) != 0) return status;
  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
  if ((status = F2PN_Factor(random, W2.get(), i, g.get())) != 0) return status;
  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
  if ((status = F2mPN_FindRoot(random, context, g.get(), j0.get(), surrender)) != 0) return status;

  if ((status = F2M_Designate(m, a)) != 0) return status;
  if ((status = F2M_Designate(m, b)) != 0) return status;
  Clear(a);
  if ((cofactor->value[0] & 3) != 0) {
    // Curves whose order is not a multiple of 4 need a of trace 1 (odd m:
    // the one has it).
    if (m % 2 == 1) {
      SetOne(context, a);
    } else {
      int trace = 0;
      for (int draw = 0; trace == 0; ++draw) {
        if (draw == kTraceDraws) return ECS_IMPRECISE;
        if ((status = F2M_RandomElement(random, a)) != 0) return status;
        if ((status = F2M_Trace(context, a, &trace)) != 0) return status;
      }
    }
  }
  // b = j0^3, or j0 itself when 3 divides D.
  if (D % 3 == 0) return F2M_Move(j0.get(), b);
  status = context->square(context, j0.get(), square.get());
  if (status == 0) status = context->multiply(context, square.get(), j0.get(), b);
  return status;
}

}  // namespace veska
