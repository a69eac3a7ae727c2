// The complex-multiplication construction over F2^m from the discriminant
// search to the base point.
#include "cmp/cmp_words.h"
#include "ecgen/cm_f2m.h"

namespace veska {

// The cofactor must be the one found together with D, as it is used twice: its low two bits choose
// a (4 gives a = 0, 2 gives an a of trace 1), then it multiplies the random point.
int ECS_GenCurveAndPointOverF2m(DigestRandomContext *random, BI *basis, uint32_t D,
                                const CMPInt *cofactor, const CMPInt *order, F2M *a, F2M *b,
                                ECF2mPoint *G, SurrenderContext *surrender) {
  int status = ECS_ConstructCurveOverF2m(random, basis, D, cofactor, order, a, b, surrender);
  if (status != 0) return status;
  // a and b are already written here and stay so if this step fails; it does not poll the
  // surrender context.
  return ECS_PrimeOrderPointOverF2m(random, basis, cofactor, order, a, b, G);
}

int ECS_SetupOverF2m(DigestRandomContext *random, BI *basis, int m, CMPWord cofactorBound,
                     const CMPInt *minOrder, F2M *a, F2M *b, ECF2mPoint *G, CMPInt *cofactor,
                     CMPInt *order, SurrenderContext *surrender) {
  cmpw::Scratch q;
  int status = CMP_PowerOfTwo(m, q.get());
  if (status != 0) return status;
  uint32_t D = 0;
  // q = 2^m serves only as the upper limit on the prime order; the search builds its own 2^m for
  // the MOV test.
  status = ECS_FindOrderOverF2m(m, cofactorBound, q.get(), minOrder, GetMOVThreshold((uint32_t)m),
                                &D, cofactor, order, surrender);
  if (status != 0) return status;
  return ECS_GenCurveAndPointOverF2m(random, basis, D, cofactor, order, a, b, G, surrender);
}

}  // namespace veska
