// The class polynomial rounded to integers and reduced modulo p or modulo 2.
#include "ecgen/class_poly.h"
#include "ecgen/cmpr_util.h"

namespace veska {

using cmpr::IsZero;
using cmpr::Signed;

namespace {

// The complex polynomial, with every imaginary part checked to round to 0
// (either sign): ECS_IMPRECISE otherwise.
struct Rounded {
  CMPComplexPolynomial poly;
  Rounded() { CMPCP_Constructor(&poly); }
  ~Rounded() { CMPCP_Destructor(&poly); }
  Rounded(const Rounded &) = delete;
  Rounded &operator=(const Rounded &) = delete;

  int Compute(uint32_t D, const ECS_ClassGroup *group, int full, SurrenderContext *surrender) {
    int status = ECS_ReducedClassPolynomial(D, group, &poly, full, surrender);
    Signed v;
    for (int i = 0; status == 0 && i <= poly.degree; ++i) {
      status = CMPR_CMPRealToCMPSignedInt(&poly.coefficients[i].im, v.get());
      if (status == 0 && !IsZero(&v->magnitude)) status = ECS_IMPRECISE;
    }
    return status;
  }
  // Coefficient i rounded to an integer.
  int Coefficient(int i, CMPSignedInt *v) const {
    return CMPR_CMPRealToCMPSignedInt(&poly.coefficients[i].re, v);
  }
};

}  // namespace

int ECS_ReducedClassPNForFp(uint32_t D, const ECS_ClassGroup *group, const CMPInt *p, FpPN *out,
                            SurrenderContext *surrender) {
  Rounded rounded;
  int status = rounded.Compute(D, group, 1, surrender);
  int h = (int)group->h;
  if (status == 0) status = FpPN_ReallocNoCopy(h, out);
  Signed v;
  for (int i = 0; status == 0 && i <= h; ++i) {
    CMPInt *c = &out->coefficients[i];
    status = rounded.Coefficient(i, v.get());
    if (status == 0) status = CMP_ModularReduce(&v->magnitude, p, c);
    // v < 0: p - (|v| mod p), and 0 when p divides v.
    if (status == 0 && v->sign != 0 && !IsZero(c)) status = CMP_Subtract(p, c, c);
  }
  if (status == 0) out->degree = h;
  return status;
}

int ECS_ReducedClassPNForF2m(uint32_t D, const ECS_ClassGroup *group, F2PN *out,
                             SurrenderContext *surrender) {
  Rounded rounded;
  int status = rounded.Compute(D, group, 0, surrender);
  int h = (int)group->h;
  if (status == 0) status = F2PN_realloc(h, out);
  if (status != 0) return status;
  for (int k = 0; k < out->capacityBits / 32; ++k) out->words[k] = 0;
  Signed v;
  for (int i = 0; i <= h; ++i) {
    if ((status = rounded.Coefficient(i, v.get())) != 0) return status;
    out->words[i / 32] |= (v->magnitude.value[0] & 1u) << (i % 32);
  }
  out->degree = h;
  return 0;
}

}  // namespace veska
