// Affine points over Fp: the affine sum, scalar multiplication (Jacobian in
// Montgomery form, one inversion at the end), recovery of y from x and the
// prime-field octet strings.
#include "ec/ecfp.h"

#include "cmp/cmp_limbs.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"
#include "ec/ec_mult.h"
#include "ec/fp.h"
#include "ec/fp_field.h"

namespace veska {

using cmpw::IsZero;
using cmpw::Scratch;

namespace {

int FoldAdd(int status) {
  return status == 0 || status == CMP_MEMORY ? status : ECFP_INTEGER_FAILURE;
}

int FoldDecompress(int status) {
  if (status == 0 || status == CMP_MEMORY) return status;
  return status == CMP_BAD_MODULUS ? ECFP_INTEGER_FAILURE : ECFP_NO_POINT;
}

unsigned int CoordinateLength(const CMPInt *p) {
  return ((unsigned int)CMP_BitLengthOfCMPInt(p) + 7u) / 8u;
}

// result = u v mod p: CMP_ModMultiply, or with f (p's field; u and v below
// p) two Montgomery products on its kernels, u v / R, then times R^2 / R,
// and CMP_ModMultiply's T_ calls (ModMultiplyBlocks) around them.
int ModMultiplyOn(const FpField *f, const CMPInt *u, const CMPInt *v, const CMPInt *p,
                  CMPInt *result) {
  if (f == nullptr) return CMP_ModMultiply(u, v, p, result);
  Limb ul[kFpMaxLimbs], vl[kFpMaxLimbs];
  FpLimbsFromInt(u, f->n, ul);
  FpLimbsFromInt(v, f->n, vl);
  FpMul(f, ul, ul, vl);
  FpMul(f, ul, ul, f->rr);
  return ModMultiplyBlocks(LimbCount(u), LimbCount(v), ul, f->n, result);
}

// rhs = x^3 + a x + b mod p (x and a below p when f is given).
int RightHandSide(const CMPInt *x, const CMPInt *a, const CMPInt *b, const CMPInt *p, CMPInt *rhs,
                  const FpField *f = nullptr) {
  Scratch t, u;
  int status = ModMultiplyOn(f, x, x, p, t.get());
  if (status == 0) status = ModMultiplyOn(f, t.get(), x, p, t.get());
  if (status == 0) status = ModMultiplyOn(f, a, x, p, u.get());
  if (status == 0) status = CMP_ModAdd(t.get(), u.get(), p, t.get());
  if (status == 0) status = CMP_ModAdd(t.get(), b, p, t.get());
  if (status == 0) status = CMP_Move(t.get(), rhs);
  return status;
}

// x3 = l^2 - x1 - x2, y3 = l (x1 - x3) - y1, into R.
int AddSub(const CMPInt *l, const ECFpPoint *P, const ECFpPoint *Q, const CMPInt *p, ECFpPoint *R) {
  Scratch x3, y3;
  int status = CMP_ModMultiply(l, l, p, x3.get());
  if (status == 0) status = CMP_ModSubtract(x3.get(), &P->x, p, x3.get());
  if (status == 0) status = CMP_ModSubtract(x3.get(), &Q->x, p, x3.get());
  if (status == 0) status = CMP_ModSubtract(&P->x, x3.get(), p, y3.get());
  if (status == 0) status = CMP_ModMultiply(l, y3.get(), p, y3.get());
  if (status == 0) status = CMP_ModSubtract(y3.get(), &P->y, p, y3.get());
  if (status == 0) status = CMP_Move(x3.get(), &R->x);
  if (status == 0) status = CMP_Move(y3.get(), &R->y);
  if (status == 0) R->infinity = 0;
  return status;
}

int AffineSum(const ECFpPoint *P, const ECFpPoint *Q, const CMPInt *a, const CMPInt *p,
              ECFpPoint *R) {
  if (P->infinity) return ECFpMove(Q, R);
  if (Q->infinity) return ECFpMove(P, R);
  Scratch num, den, inv, l, t;
  int status;
  if (CMP_Compare(&P->x, &Q->x) == 0) {
    if ((status = FpMinus(&Q->y, p, t.get())) != 0) return status;
    if ((status = CMP_ModularReduce(t.get(), p, num.get())) != 0) return status;
    if (CMP_Compare(&P->y, num.get()) == 0) {
      R->infinity = 1;
      return 0;
    }
  }
  if (CMP_Compare(&P->x, &Q->x) == 0 && CMP_Compare(&P->y, &Q->y) == 0) {
    // Tangent: l = (3 x1^2 + a) / (2 y1).
    status = CMP_ModMultiply(&P->x, &P->x, p, t.get());
    if (status == 0) status = CMP_ModAdd(t.get(), t.get(), p, num.get());
    if (status == 0) status = CMP_ModAdd(num.get(), t.get(), p, num.get());
    if (status == 0) status = CMP_ModAdd(num.get(), a, p, num.get());
    if (status == 0) status = CMP_ModAdd(&P->y, &P->y, p, den.get());
  } else {
    // Chord: l = (y2 - y1) / (x2 - x1); x1 = x2 here fails in the inverse.
    status = CMP_ModSubtract(&Q->y, &P->y, p, num.get());
    if (status == 0) status = CMP_ModSubtract(&Q->x, &P->x, p, den.get());
  }
  if (status == 0) status = CMP_BinaryInv(den.get(), p, inv.get());
  if (status == 0) status = CMP_ModMultiply(num.get(), inv.get(), p, l.get());
  if (status == 0) status = AddSub(l.get(), P, Q, p, R);
  return status;
}

// The signed binary method on CMPInt coordinates: primes longer than the
// limb arrays of fp_field.h.
int KTimesWords(const ECFpPoint *P, const CMPInt *k, const CMPInt *a, const CMPInt *p,
                ECFpPoint *R) {
  ECFpScratch s;
  ECFpMontCurve curve;
  ECFpProjPoint Q;
  Scratch aM, xM, yM, z, zi, t, u;
  int status = ECFpScratchInit(a, p, &s, aM.get(), &curve);
  if (status != 0) return status;
  status = ECFpProjPointInit(p, &Q);
  if (status != 0) {
    ECFpScratchDestructor(&s);
    return status;
  }
  status = CMP_ConvertToMont(&P->x, p, xM.get());
  if (status == 0) status = CMP_ConvertToMont(&P->y, p, yM.get());
  if (status == 0) status = ECFpScalarMultNoTable(xM.get(), yM.get(), k, &curve, &s, &Q);
  if (status == 0) {
    if (IsZero(&Q.Z)) {
      R->infinity = 1;
    } else {
      // x = X zi^2 / R, y = Y zi^3 / R with ordinary products: the factors R cancel.
      status = CMP_ConvertFromMont(&Q.Z, p, curve.coefficient, z.get());
      if (status == 0) status = CMP_BinaryInv(z.get(), p, zi.get());
      if (status == 0) status = CMP_MontSquare(zi.get(), p, curve.coefficient, t.get());
      if (status == 0) status = CMP_ModMultiply(t.get(), zi.get(), p, u.get());
      if (status == 0) status = CMP_ModMultiply(&Q.X, t.get(), p, &R->x);
      if (status == 0) status = CMP_ModMultiply(&Q.Y, u.get(), p, &R->y);
      if (status == 0) R->infinity = 0;
    }
  }
  ECFpProjPointDestructor(&Q);
  ECFpScratchDestructor(&s);
  return status;
}

}  // namespace

void ECFpPointConstructor(ECFpPoint *P) {
  P->infinity = 0;
  CMP_Constructor(&P->x);
  CMP_Constructor(&P->y);
}

void ECFpPointDestructor(ECFpPoint *P) {
  CMP_Destructor(&P->x);
  CMP_Destructor(&P->y);
}

int ECFpMove(const ECFpPoint *P, ECFpPoint *Q) {
  if (P == Q) return 0;
  if (!P->infinity) {
    // The coordinates of the point at infinity carry nothing to copy.
    int status = CMP_Move(&P->x, &Q->x);
    if (status == 0) status = CMP_Move(&P->y, &Q->y);
    if (status != 0) return status;
  }
  Q->infinity = P->infinity;
  return 0;
}

int ECFpAdd(const ECFpPoint *P, const ECFpPoint *Q, const CMPInt *a, const CMPInt *b,
            const CMPInt *p, ECFpPoint *R) {
  (void)b;
  return FoldAdd(AffineSum(P, Q, a, p, R));
}

int ECFpKTimes(const ECFpPoint *P, const CMPInt *k, const CMPInt *a, const CMPInt *b,
               const CMPInt *p, ECFpPoint *R, const unsigned char *table) {
  (void)b;
  // Any multiple of the point at infinity is the point at infinity.
  if (P->infinity) {
    R->infinity = 1;
    return 0;
  }
  // The fixed-base method over an acceleration sub-table built for P.
  if (table != nullptr) return veska::ECFpScalarMultWithTable(k, 0, a, p, R, table, 0);
  veska::FpCurve curve;
  int status = veska::FpCurveInit(a, p, false, &curve);
  if (status == CMP_BAD_ARGUMENT) return KTimesWords(P, k, a, p, R);
  veska::FpJacobian G, Q;
  if (status == 0) status = veska::FpJacobianFromAffine(&curve, &P->x, &P->y, &G);
  if (status == 0) status = veska::FpJacobianMulPublic(&curve, &G, k, &Q);
  if (status == 0) status = veska::FpJacobianToAffine(&curve, &Q, &R->x, &R->y, &R->infinity);
  return status;
}

int ECFpPointDecompress(const CMPInt *x, int yBit, const CMPInt *a, const CMPInt *b,
                        const CMPInt *p, CMPInt *y) {
  if (p->length <= 0 || IsZero(p)) return ECFP_INTEGER_FAILURE;
  // An x outside the field names no point.
  if (CMP_Compare(x, p) >= 0) return ECFP_NO_POINT;
  Scratch alpha, beta;
  int status = RightHandSide(x, a, b, p, alpha.get());
  if (status == 0) status = FpSqrt(alpha.get(), p, beta.get());
  if (status != 0) return FoldDecompress(status);
  if ((int)(beta->value[0] & 1u) == (yBit != 0 ? 1 : 0))
    return FoldDecompress(CMP_Move(beta.get(), y));
  return FoldDecompress(FpMinus(beta.get(), p, y));
}

int ECFpEC2OS(const ECFpPoint *P, const CMPInt *p, unsigned int maxLen, int format,
              unsigned int *outLen, unsigned char *out) {
  if (P->infinity) return ECFP_POINT_AT_INFINITY;
  unsigned int L = CoordinateLength(p), written = 0;
  if (maxLen < 1 || maxLen - 1 < L) return ECFP_OUTPUT_TOO_SMALL;
  if (CMP_CMPIntToFixedLenOctetStr(&P->x, L, L, &written, out + 1) != 0)
    return ECFP_OUTPUT_TOO_SMALL;
  switch (format) {
    case 0:
      out[0] = 0x04;
      break;
    case 1:
      out[0] = 0x02;
      return ECFP_FORMAT_UNSUPPORTED;
    case 2:
      out[0] = 0x06;
      return ECFP_FORMAT_UNSUPPORTED;
    default:
      return ECFP_BAD_FORMAT;
  }
  if (maxLen - 1 - L < L) return ECFP_OUTPUT_TOO_SMALL;
  if (CMP_CMPIntToFixedLenOctetStr(&P->y, L, L, &written, out + 1 + L) != 0)
    return ECFP_OUTPUT_TOO_SMALL;
  *outLen = 2 * L + 1;
  return 0;
}

int ECFpOS2EC(const unsigned char *octets, unsigned int length, const CMPInt *a, const CMPInt *b,
              const CMPInt *p, int format, ECFpPoint *P, const FpField *f) {
  // An unknown format is refused before anything is read.
  if (format < 0 || format > 2) return ECFP_FORMAT_UNSUPPORTED;
  unsigned int L = CoordinateLength(p);
  if (length != (format == 1 ? L + 1 : 2 * L + 1)) return ECFP_BAD_LENGTH;
  int status = CMP_OctetStringToCMPInt(octets + 1, L, &P->x);
  if (status != 0) return status == CMP_BAD_MODULUS ? ECFP_INTEGER_FAILURE : status;
  if (format == 1) return ECFP_FORMAT_UNSUPPORTED;
  if (format == 0 ? octets[0] != 0x04 : (octets[0] & 0x06) != 0x06) return ECFP_BAD_INDICATOR;
  status = CMP_OctetStringToCMPInt(octets + 1 + L, L, &P->y);
  if (status != 0) return status == CMP_BAD_MODULUS ? ECFP_INTEGER_FAILURE : status;
  // Only points of this curve pass: coordinates in the field and y^2 = x^3 + a x + b.
  if (CMP_Compare(&P->x, p) >= 0 || CMP_Compare(&P->y, p) >= 0) return ECFP_NO_POINT;
  Scratch rhs, lhs;
  status = RightHandSide(&P->x, a, b, p, rhs.get(), f);
  if (status == 0) status = ModMultiplyOn(f, &P->y, &P->y, p, lhs.get());
  if (status != 0) return FoldAdd(status);
  return CMP_Compare(lhs.get(), rhs.get()) == 0 ? 0 : ECFP_NO_POINT;
}

}  // namespace veska
