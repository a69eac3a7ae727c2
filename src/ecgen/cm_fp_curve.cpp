// The curve of a discriminant over Fp: (a0, b0) from the class polynomial,
// the random scaling that picks the curve or one of its twists, the base
// point, and the search over discriminants that ends in a = p - 3.
#include "ec/ec_random.h"
#include "ecgen/class_poly.h"
#include "ecgen/cm_fp.h"
#include "ecgen/cmpr_util.h"

namespace veska {

using cmpw::IsZero;
using cmpw::Scratch;

namespace {

using Poly = FpPNHolder;
using Point = ECFpPointHolder;

using ClassGroup = Owned<ECS_ClassGroup, ECS_ClassGroupConstructor, ECS_ClassGroupDestructor>;

// r = x * w mod p for a word w (r may be x).
int MulWord(const CMPInt *x, CMPWord w, const CMPInt *p, CMPInt *r) {
  Scratch c;
  int status = CMP_CMPWordToCMPInt(w, c.get());
  if (status == 0) status = CMP_ModularReduce(c.get(), p, c.get());
  if (status == 0) status = CMP_ModMultiply(x, c.get(), p, r);
  return status;
}

// r = x^e mod p for a word e.
int PowWord(const CMPInt *x, CMPWord e, const CMPInt *p, CMPInt *r) {
  Scratch exponent;
  int status = CMP_CMPWordToCMPInt(e, exponent.get());
  return status != 0 ? status : CMP_ModExp(x, exponent.get(), p, r, nullptr);
}

// (a0, b0) = (-3 X (V + 16), 2 X^2 (V - 8)) with X = V + 64: the curve of
// the class invariant V.
int CurveOfInvariant(const CMPInt *V, const CMPInt *p, CMPInt *a0, CMPInt *b0) {
  Scratch x, y, t;
  int status = CMP_Move(V, x.get());
  if (status == 0) status = FpAddCMPWord(64, p, x.get());
  if (status == 0) status = CMP_Move(V, y.get());
  if (status == 0) status = FpAddCMPWord(16, p, y.get());
  if (status == 0) status = CMP_ModMultiply(x.get(), y.get(), p, t.get());
  if (status == 0) status = MulWord(t.get(), 3, p, t.get());
  if (status == 0) status = FpMinus(t.get(), p, a0);
  if (status == 0) status = CMP_Move(V, y.get());
  if (status == 0) status = FpSubtractCMPWord(8, p, y.get());
  if (status == 0) status = CMP_ModMultiply(x.get(), x.get(), p, t.get());
  if (status == 0) status = CMP_ModMultiply(t.get(), y.get(), p, t.get());
  if (status == 0) status = MulWord(t.get(), 2, p, b0);
  return status;
}

// ---- Arithmetic in Fp[t]/(g) -------------------------------------------------------

// Coefficient i, 0 above the degree.
const CMPInt *CoefficientOf(const FpPN *a, int i, const CMPInt *zero) {
  return i <= a->degree ? &a->coefficients[i] : zero;
}

// r = a b mod g.
int MulMod(const FpPN *a, const FpPN *b, const FpPN *g, const CMPInt *p, FpPN *r) {
  Poly product;
  int status = FpPolynomialMul(a, b, p, product.get());
  return status != 0 ? status : FpPolynomialMod(product.get(), g, p, r);
}

// a = a * w for a word w.
int ScaleByWord(FpPN *a, CMPWord w, const CMPInt *p) {
  int status = 0;
  for (int i = 0; status == 0 && i <= a->degree; ++i)
    status = MulWord(&a->coefficients[i], w, p, &a->coefficients[i]);
  return status;
}

// r = V + c (c a signed word), a copy of V with its constant term moved.
int AddConstant(const FpPN *V, int c, const CMPInt *p, FpPN *r) {
  int status = FpPolynomialMove(V, r);
  if (status != 0) return status;
  CMPInt *c0 = &r->coefficients[0];
  return c >= 0 ? FpAddCMPWord((CMPWord)c, p, c0) : FpSubtractCMPWord((CMPWord)-c, p, c0);
}

}  // namespace

int ECS_ConstructCurveSub1(DigestRandomContext *random, const CMPInt *p, uint32_t D, const FpPN *w,
                           CMPInt *a0, CMPInt *b0, SurrenderContext *surrender) {
  Poly g;
  int status = FpPolynomialFactor(random, w, 1, p, g.get(), surrender);
  if (status != 0) return status;
  // t0 = -g0 / g1.
  Scratch t0, inv, V, factor;
  status = CMP_BinaryInv(&g->coefficients[1], p, inv.get());
  if (status == 0) status = CMP_ModMultiply(&g->coefficients[0], inv.get(), p, t0.get());
  if (status == 0) status = FpMinus(t0.get(), p, t0.get());
  int G = 0, I = 0, K = 0;
  if (status == 0) status = ECS_ComputeGIK(D, &G, &I, &K);
  // V = 2^(4I/K) t0^(24/(GK)), negated for odd D.
  if (status == 0) status = PowWord(t0.get(), (CMPWord)(24 / (G * K)), p, V.get());
  if (status == 0) status = CMP_PowerOfTwo(4 * I / K, factor.get());
  if (status == 0) status = CMP_ModularReduce(factor.get(), p, inv.get());
  if (status == 0) status = CMP_ModMultiply(V.get(), inv.get(), p, V.get());
  if (status == 0 && D % 2 == 1) status = FpMinus(V.get(), p, V.get());
  if (status == 0) status = CurveOfInvariant(V.get(), p, a0, b0);
  return status;
}

int ECS_ConstructCurveSub2(DigestRandomContext *random, const CMPInt *p, uint32_t D, const FpPN *w,
                           CMPInt *a0, CMPInt *b0, SurrenderContext *surrender) {
  Poly g, t, V, X, Y, A, B, alpha, beta, s;
  int status = FpPolynomialFactor(random, w, 3, p, g.get(), surrender);
  // V = -t^24 when 3 does not divide D, else -256 t^8.
  Scratch e;
  bool third = D % 3 == 0;
  if (status == 0) status = FpPN_ReallocNoCopy(1, t.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(0, &t->coefficients[0]);
  if (status == 0) status = CMP_CMPWordToCMPInt(1, &t->coefficients[1]);
  if (status == 0) {
    t->degree = 1;
    status = CMP_CMPWordToCMPInt(third ? 8 : 24, e.get());
  }
  if (status == 0) status = FpPolynomialModExp(t.get(), e.get(), g.get(), p, V.get(), surrender);
  if (status == 0 && third) status = ScaleByWord(V.get(), 256, p);
  for (int i = 0; status == 0 && i <= V->degree; ++i)
    status = FpMinus(&V->coefficients[i], p, &V->coefficients[i]);
  // A = -3 (V + 64)(V + 256), B = 2 (V + 64)^2 (V - 512).
  if (status == 0) status = AddConstant(V.get(), 64, p, X.get());
  if (status == 0) status = AddConstant(V.get(), 256, p, Y.get());
  if (status == 0) status = MulMod(X.get(), Y.get(), g.get(), p, A.get());
  if (status == 0) status = ScaleByWord(A.get(), 3, p);
  for (int i = 0; status == 0 && i <= A->degree; ++i)
    status = FpMinus(&A->coefficients[i], p, &A->coefficients[i]);
  if (status == 0) status = MulMod(X.get(), X.get(), g.get(), p, s.get());
  if (status == 0) status = AddConstant(V.get(), -512, p, Y.get());
  if (status == 0) status = MulMod(s.get(), Y.get(), g.get(), p, B.get());
  if (status == 0) status = ScaleByWord(B.get(), 2, p);
  // alpha = A^3, beta = B^2.
  if (status == 0) status = MulMod(A.get(), A.get(), g.get(), p, s.get());
  if (status == 0) status = MulMod(s.get(), A.get(), g.get(), p, alpha.get());
  if (status == 0) status = MulMod(B.get(), B.get(), g.get(), p, beta.get());
  if (status != 0) return status;
  Scratch zero, t2;
  if ((status = CMP_CMPWordToCMPInt(0, zero.get())) != 0) return status;
  for (int i = 0; i < 3; ++i) {
    const CMPInt *ai = CoefficientOf(alpha.get(), i, zero.get());
    if (IsZero(ai)) continue;
    const CMPInt *bi = CoefficientOf(beta.get(), i, zero.get());
    status = CMP_ModMultiply(ai, bi, p, a0);
    if (status == 0) status = CMP_ModMultiply(a0, bi, p, b0);
    return status;
  }
  // A = 0 in Fp[t]/(g): the factor gives no curve.
  return ECS_IMPRECISE;
}

int ECS_ConstructCurveOverFp(DigestRandomContext *random, const CMPInt *p, uint32_t D, int k,
                             CMPInt *a0, CMPInt *b0, SurrenderContext *surrender) {
  if (D == 1 || D == 3) {
    int status = CMP_CMPWordToCMPInt(D == 1 ? 1 : 0, a0);
    return status != 0 ? status : CMP_CMPWordToCMPInt(D == 1 ? 0 : 1, b0);
  }
  ClassGroup group;
  Poly w;
  int status = ECS_GetClassGroup(D, group.get());
  if (status == 0) status = ECS_ReducedClassPNForFp(D, group.get(), p, w.get(), surrender);
  if (status != 0) return status;
  if (k == 1) return ECS_ConstructCurveSub1(random, p, D, w.get(), a0, b0, surrender);
  if (k == 4) return ECS_ConstructCurveSub2(random, p, D, w.get(), a0, b0, surrender);
  return ECS_NO_NORM_SOLUTION;
}

namespace {

// One point step on the scaled curve: a point P from a random x (and a random
// sign bit), G = cofactor * P; 0 when order * G = O, ECS_BAD_BASE_POINT when
// not or when kMaxPointDraws draws give no usable point.
int BasePoint(DigestRandomContext *random, const CMPInt *p, const CMPInt *a, const CMPInt *b,
              const CMPInt *cofactor, const CMPInt *order, ECFpPoint *G) {
  Scratch xBit;
  Point P, R;
  for (int draw = 0; draw < kMaxPointDraws; ++draw) {
    int status = CMP_GenRandomNumber(random, xBit.get(), p);
    if (status == 0) status = CMP_GenRandomNumber(random, &P->x, p);
    if (status != 0) return status;
    status = ECFpPointDecompress(&P->x, (int)(xBit->value[0] & 1u), a, b, p, &P->y);
    if (status == ECFP_NO_POINT) continue;
    if (status != 0) return status;
    P->infinity = 0;
    if ((status = ECFpKTimes(P.get(), cofactor, a, b, p, G, nullptr)) != 0) return status;
    if (G->infinity != 0) continue;
    if ((status = ECFpKTimes(G, order, a, b, p, R.get(), nullptr)) != 0) return status;
    return R->infinity != 0 ? 0 : ECS_BAD_BASE_POINT;
  }
  return ECS_BAD_BASE_POINT;
}

}  // namespace

int ECS_GenCurveAndPointOverFp(DigestRandomContext *random, const CMPInt *p, uint32_t D, int k,
                               const CMPInt *cofactor, const CMPInt *order, CMPInt *a, CMPInt *b,
                               ECFpPoint *G, SurrenderContext *surrender) {
  int status = CheckSurrender(surrender);
  Scratch a0, b0, r, t;
  if (status == 0)
    status = ECS_ConstructCurveOverFp(random, p, D, k, a0.get(), b0.get(), surrender);
  if (status != 0) return status;
  for (int scaling = 0; scaling < kMaxCurveScalings; ++scaling) {
    if ((status = CheckSurrender(surrender)) != 0) return status;
    if ((status = CMP_GenRandomNumber(random, r.get(), p)) != 0) return status;
    // r = 0 scales to a singular curve.
    if (IsZero(r.get())) continue;
    if (D == 1) {
      status = CMP_Move(r.get(), a);
      if (status == 0) status = CMP_CMPWordToCMPInt(0, b);
    } else if (D == 3) {
      status = CMP_CMPWordToCMPInt(0, a);
      if (status == 0) status = CMP_Move(r.get(), b);
    } else {
      status = CMP_ModMultiply(r.get(), r.get(), p, t.get());
      if (status == 0) status = CMP_ModMultiply(t.get(), a0.get(), p, a);
      if (status == 0) status = CMP_ModMultiply(t.get(), r.get(), p, t.get());
      if (status == 0) status = CMP_ModMultiply(t.get(), b0.get(), p, b);
    }
    if (status == 0) status = BasePoint(random, p, a, b, cofactor, order, G);
    if (status != ECS_BAD_BASE_POINT) return status;
  }
  return ECS_BAD_BASE_POINT;
}

namespace {

// Moves (a, b, G) to the isomorphic curve with a = p - 3: x u^-2, y u^-3, b
// u^-6 with u^4 = a / (p - 3). ECS_NO_RESCALE when u does not exist in Fp.
int RescaleToMinus3(const CMPInt *p, CMPInt *a, CMPInt *b, ECFpPoint *G) {
  Scratch pMinus3, s, u2, u, uInv, uInv2, uInv3, u2Inv, u6Inv;
  int status = CMP_Move(p, pMinus3.get());
  if (status == 0) status = CMP_SubtractCMPWord(3, pMinus3.get());
  if (status == 0) status = CMP_BinaryInv(pMinus3.get(), p, s.get());
  if (status == 0) status = CMP_ModMultiply(a, s.get(), p, s.get());
  if (status == 0) status = FpSqrt(s.get(), p, u2.get());
  if (status == 0) status = FpSqrt(u2.get(), p, u.get());
  if (status == FP_NO_SQUARE_ROOT) return ECS_NO_RESCALE;
  if (status == 0) status = CMP_BinaryInv(u.get(), p, uInv.get());
  if (status == 0) status = CMP_ModMultiply(uInv.get(), uInv.get(), p, uInv2.get());
  if (status == 0) status = CMP_ModMultiply(uInv2.get(), uInv.get(), p, uInv3.get());
  if (status == 0) status = CMP_BinaryInv(u2.get(), p, u2Inv.get());
  if (status == 0) status = CMP_ModMultiply(u2Inv.get(), u2Inv.get(), p, u6Inv.get());
  if (status == 0) status = CMP_ModMultiply(u6Inv.get(), u2Inv.get(), p, u6Inv.get());
  if (status == 0) status = CMP_Move(pMinus3.get(), a);
  if (status == 0) status = CMP_ModMultiply(&G->x, uInv2.get(), p, &G->x);
  if (status == 0) status = CMP_ModMultiply(&G->y, uInv3.get(), p, &G->y);
  if (status == 0) status = CMP_ModMultiply(b, u6Inv.get(), p, b);
  return status;
}

}  // namespace

int ECS_SetupOverFp(DigestRandomContext *random, const CMPInt *p, CMPWord cofactorBound,
                    const CMPInt *minOrder, CMPInt *a, CMPInt *b, ECFpPoint *G, CMPInt *cofactor,
                    CMPInt *order, SurrenderContext *surrender, uint32_t *lastD) {
  Scratch bound;
  int status = CMP_Add(p, p, bound.get());
  if (status != 0) return status;
  uint32_t threshold = GetMOVThreshold((uint32_t)CMP_BitLengthOfCMPInt(p));
  uint32_t D = 0;
  // D grows on every pass and the discriminant search ends the range.
  while (true) {
    int k = 0;
    status = ECS_FindOrderOverFp(p, cofactorBound, bound.get(), minOrder, threshold, &D, &k,
                                 cofactor, order);
    if (lastD != nullptr) *lastD = D;
    if (status != 0) return status;
    status = ECS_GenCurveAndPointOverFp(random, p, D, k, cofactor, order, a, b, G, surrender);
    if (status == ECS_IMPRECISE || status == ECS_BAD_BASE_POINT) continue;
    if (status != 0) return status;
    if (D == 3 || IsZero(a)) return 0;
    status = RescaleToMinus3(p, a, b, G);
    if (status == ECS_NO_RESCALE) continue;
    return status;
  }
}

}  // namespace veska
