// Curve construction by complex multiplication over binary fields F2^m: the
// discriminant search with its square-free test and class-number count, the
// curve y^2 + xy = x^3 + a x^2 + b from a root of the class polynomial
// reduced modulo 2, and a base point of prime order.
//
// Statuses are 0, the curve-generation codes of ecs_status.h, CMP_CANCELLED when the
// surrender context cancels, or codes of the integer and field layers.
#ifndef VESKA_ECGEN_CM_F2M_H
#define VESKA_ECGEN_CM_F2M_H

#include <cstdint>

#include "cmp/cmp.h"
#include "ec/ecf2m.h"
#include "ec/f2m.h"
#include "ecgen/cm_fp.h"
#include "ecgen/ecs_status.h"
#include "engines/digest_random.h"
#include "support/memory.h"

namespace veska {

// The search stops once D reaches this value (that D is still tried).
inline constexpr uint32_t kMaxDiscriminantF2m = 9000000;

// next = the first D of the search (D = 0: the smallest value >= 3m^2/4 that is
// 7 mod 8), else D + 8. ECS_RANGE_EXHAUSTED once D >= 9,000,000;
// ECS_BAD_DISCRIMINANT for a D that is not 7 mod 8.
int ECS_GetNextDForF2m(int m, uint32_t D, uint32_t *next);

// Class numbers of a run of determinants first, first + step, ...: the
// number of reduced forms A x^2 + 2B xy + C y^2 of each determinant,
// counted as ECS_GetClassGroup builds them (a form with pairFlag 1 counts
// twice) without building any. The run is sieved over the pairs (A, B), so
// a whole window costs about what the enumeration of one D costs.
class ClassNumbers {
 public:
  ClassNumbers() = default;
  ~ClassNumbers();
  ClassNumbers(const ClassNumbers &) = delete;
  ClassNumbers &operator=(const ClassNumbers &) = delete;

  // Room for `capacity` determinants; CMP_MEMORY when memory runs out.
  int Reserve(uint32_t capacity);
  // Counts first + step * k for k < count (count <= the reserved room,
  // step >= 1, the last determinant below 2^31).
  int Fill(uint32_t first, uint32_t step, uint32_t count);
  // The class number of D, which must be one of the filled determinants.
  bool Holds(uint32_t D) const;
  uint32_t At(uint32_t D) const { return h_[(D - first_) / step_]; }

 private:
  uint32_t *h_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t first_ = 0, step_ = 1, count_ = 0;
};

// The class number of one determinant, as above.
int ECS_GetClassGroupNumber(uint32_t D, uint32_t *h);

// The discriminant search from its start: the first D (square-free, m dividing
// its class number, 2^(m+2) = u^2 + D v^2 with u odd) whose order 2^m + 1 -+
// |u| is cofactor * order by ECS_CheckNearPrime and passes the MOV test.
// ECS_RANGE_EXHAUSTED when the range runs out, ECS_MOV when the accepted order
// fails the MOV test. Polls the surrender context once at the start and once
// per D.
int ECS_FindOrderOverF2m(int m, CMPWord cofactorBound, const CMPInt *bound, const CMPInt *minOrder,
                         uint32_t threshold, uint32_t *D, CMPInt *cofactor, CMPInt *order,
                         SurrenderContext *surrender);
// The same search resumed after *D (0: from the start), so a caller can
// look past a D it does not want.
int ECS_ContinueFindOrderOverF2m(int m, CMPWord cofactorBound, const CMPInt *bound,
                                 const CMPInt *minOrder, uint32_t threshold, uint32_t *D,
                                 CMPInt *cofactor, CMPInt *order, SurrenderContext *surrender);

// a and b (m bits, in the basis) of a curve with complex multiplication by D: b
// from a root j0 in F2^m of a factor of the class polynomial modulo 2, a = 0
// when 4 divides the cofactor. ECS_IMPRECISE from the polynomial steps.
int ECS_ConstructCurveOverF2m(DigestRandomContext *random, BI *basis, uint32_t D,
                              const CMPInt *cofactor, const CMPInt *order, F2M *a, F2M *b,
                              SurrenderContext *surrender);

// G = h P for a random point P of the curve (a, b), redrawn while G is O; 0
// when n G = O, ECS_BAD_BASE_POINT when not or when every draw of the bounded
// redraw loop gave O. G gets m-bit coordinates.
int ECS_PrimeOrderPointOverF2m(DigestRandomContext *random, BI *basis, const CMPInt *cofactor,
                               const CMPInt *order, F2M *a, F2M *b, ECF2mPoint *G);

// The curve of D, then its base point.
int ECS_GenCurveAndPointOverF2m(DigestRandomContext *random, BI *basis, uint32_t D,
                                const CMPInt *cofactor, const CMPInt *order, F2M *a, F2M *b,
                                ECF2mPoint *G, SurrenderContext *surrender);

// The whole construction over F2^m in the basis: the search with q = 2^m
// and the MOV threshold of m, the curve and the base point. The first
// failure is returned; nothing is retried.
int ECS_SetupOverF2m(DigestRandomContext *random, BI *basis, int m, CMPWord cofactorBound,
                     const CMPInt *minOrder, F2M *a, F2M *b, ECF2mPoint *G, CMPInt *cofactor,
                     CMPInt *order, SurrenderContext *surrender);

}  // namespace veska

#endif
