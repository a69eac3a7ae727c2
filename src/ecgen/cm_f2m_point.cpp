// A base point of prime order on a binary curve: h times a random point.
#include "ecgen/cm_f2m.h"

namespace veska {

namespace {

// A wrong order shows at the first point with h P != O; on a right one
// h P = O has odds about 1/n. The bound only stops a broken generator.
constexpr int kPointDraws = 1000;

}  // namespace

int ECS_PrimeOrderPointOverF2m(DigestRandomContext *random, BI *basis, const CMPInt *cofactor,
                               const CMPInt *order, F2M *a, F2M *b, ECF2mPoint *G) {
  ECF2mCXT curve;
  ECF2mCXTConstructor(&curve);
  ECF2mPoint P, check;
  ECF2mConstructor(&P);
  ECF2mConstructor(&check);
  int status = ECF2mPrepareContext(a, b, basis, &curve);
  const int m = status == 0 ? curve.field->m : 0;
  if (status == 0) status = ECF2mDesignate(m, &P);
  if (status == 0) status = ECF2mDesignate(m, &check);
  if (status == 0) status = ECF2mDesignate(m, G);
  for (int draw = 0; status == 0; ++draw) {
    if (draw == kPointDraws) {
      status = ECS_BAD_BASE_POINT;
      break;
    }
    status = ECF2mRandomElement(random, a, b, basis, &P);
    if (status == 0) status = ECF2mKTimes(&curve, &P, cofactor, G, nullptr);
    if (status != 0 || G->infinity != 0) continue;
    status = ECF2mKTimes(&curve, G, order, &check, nullptr);
    if (status == 0 && check.infinity == 0) status = ECS_BAD_BASE_POINT;
    break;
  }
  ECF2mDestructor(&P);
  ECF2mDestructor(&check);
  ECF2mCXTDestructor(&curve);
  return status;
}

}  // namespace veska
