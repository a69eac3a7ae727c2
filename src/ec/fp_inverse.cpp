// Inversion in the prime field by the integer layer's division steps
// (DivstepInvert): the work depends on the length of p alone, so a and its
// inverse may be secret.
#include "ec/fp_field.h"

#include "ec/fp_mont.h"
#include "support/memory.h"

namespace veska {

void FpInvertPrepare(FpField *f) { DivstepPrepare(f->p, f->n, &f->divstep); }

void FpInvPlain(const FpField *f, FpLimb *r, const FpLimb *a) {
  std::int64_t work[DivstepWork(kFpMaxLimbs * 64 / 62 + 1)];
  DivstepInvert(&f->divstep, f->p, a, r, work);
  VK_Wipe(work, sizeof work);
}

void FpInv(const FpField *f, FpLimb *r, const FpLimb *a) {
  // (a R)^-1 R^3 / R = a^-1 R.
  FpInvPlain(f, r, a);
  FpMul(f, r, r, f->rrr);
}

}  // namespace veska
