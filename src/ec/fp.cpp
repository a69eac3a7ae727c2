// Prime-field helpers: word addition and subtraction, negation, square
// roots modulo an odd prime (IEEE P1363 A.2.5) and modulo 2^k, and the Lucas
// sequence V_k (IEEE P1363 A.2.4).
#include "ec/fp.h"

#include "cmp/cmp_words.h"

namespace veska {

using cmpw::IsOne;
using cmpw::IsZero;
using cmpw::Scratch;

namespace {

// Candidates P tried for the Lucas square root. Modulo a prime about half of
// them qualify, so the bound is only reached when p is not prime.
const int kMaxLucasCandidates = 1000;

// Low bits of x (x normalised, at least one word).
CMPWord Low(const CMPInt *x) { return x->length > 0 ? x->value[0] : 0; }

bool OddModulus(const CMPInt *p) {
  return p->length > 0 && (Low(p) & 1u) != 0 && !(p->length == 1 && Low(p) < 3);
}

// x reduced below p, into t when it is not already.
int Reduced(const CMPInt *x, const CMPInt *p, CMPInt *t, const CMPInt **out) {
  *out = x;
  if (CMP_Compare(x, p) < 0) return 0;
  int status = CMP_ModularReduce(x, p, t);
  *out = t;
  return status;
}

}  // namespace

int FpAddCMPWord(CMPWord w, const CMPInt *p, CMPInt *x) {
  int status = CMP_AddCMPWord(w, x);
  if (status != 0 || CMP_Compare(x, p) < 0) return status;
  Scratch t;
  if ((status = CMP_ModularReduce(x, p, t.get())) != 0) return status;
  return CMP_Move(t.get(), x);
}

int FpSubtractCMPWord(CMPWord w, const CMPInt *p, CMPInt *x) {
  if (x->length > 1 || Low(x) >= w) return CMP_SubtractCMPWord(w, x);
  // x < w: x = p - ((w - x) mod p), and 0 when w - x is a multiple of p.
  Scratch d, r;
  int status = CMP_CMPWordToCMPInt(w - Low(x), d.get());
  if (status == 0) status = CMP_ModularReduce(d.get(), p, r.get());
  if (status != 0) return status;
  if (IsZero(r.get())) return CMP_CMPWordToCMPInt(0, x);
  if ((status = CMP_Subtract(p, r.get(), d.get())) != 0) return status;
  return CMP_Move(d.get(), x);
}

int FpMinus(const CMPInt *a, const CMPInt *p, CMPInt *r) {
  if (IsZero(a)) return CMP_CMPWordToCMPInt(0, r);
  Scratch t;
  int status = CMP_Subtract(p, a, t.get());
  if (status != 0) return status;
  return CMP_Move(t.get(), r);
}

int FpSqrtExist(const CMPInt *a, const CMPInt *p) {
  if (!OddModulus(p)) return CMP_BAD_MODULUS;
  Scratch ra, e, t;
  const CMPInt *x;
  int status = Reduced(a, p, ra.get(), &x);
  if (status != 0) return status;
  if (IsZero(x)) return 0;
  if ((status = CMP_ShiftRight1BitNotInPlace(p, e.get())) != 0) return status;  // (p - 1) / 2
  if ((status = CMP_ModExp(x, e.get(), p, t.get(), nullptr)) != 0) return status;
  return IsOne(t.get()) ? 0 : FP_NO_SQUARE_ROOT;
}

int FpLucas(const CMPInt *P, const CMPInt *Q, const CMPInt *k, const CMPInt *p, CMPInt *V) {
  if (!OddModulus(p)) return CMP_BAD_MODULUS;
  Scratch pm, qm, delta, half, u, v, t1, t2, two;
  int status;
  if ((status = CMP_ModularReduce(P, p, pm.get())) != 0) return status;
  if ((status = CMP_ModularReduce(Q, p, qm.get())) != 0) return status;
  // delta = P^2 - 4Q mod p.
  if ((status = CMP_ModMultiply(pm.get(), pm.get(), p, delta.get())) != 0) return status;
  if ((status = CMP_ModAdd(qm.get(), qm.get(), p, t1.get())) != 0) return status;
  if ((status = CMP_ModAdd(t1.get(), t1.get(), p, t1.get())) != 0) return status;
  if ((status = CMP_ModSubtract(delta.get(), t1.get(), p, delta.get())) != 0) return status;
  if (IsZero(delta.get())) return FP_LUCAS_DEGENERATE;
  if ((status = CMP_CMPWordToCMPInt(2, two.get())) != 0) return status;
  if ((status = CMP_BinaryInv(two.get(), p, half.get())) != 0) return status;
  int bits = CMP_BitLengthOfCMPInt(k);
  if (bits == 0 || IsZero(k)) return CMP_ModularReduce(two.get(), p, V);  // V_0 = 2
  // (U, V) = (U_1, V_1) = (1, P), then down the bits of k below the top.
  if ((status = CMP_CMPWordToCMPInt(1, u.get())) != 0) return status;
  if ((status = CMP_Move(pm.get(), v.get())) != 0) return status;
  for (int i = bits - 2; i >= 0; --i) {
    // U_2j = U V, V_2j = (V^2 + delta U^2) / 2.
    if ((status = CMP_ModMultiply(v.get(), v.get(), p, t1.get())) != 0) return status;
    if ((status = CMP_ModMultiply(u.get(), u.get(), p, t2.get())) != 0) return status;
    if ((status = CMP_ModMultiply(t2.get(), delta.get(), p, t2.get())) != 0) return status;
    if ((status = CMP_ModAdd(t1.get(), t2.get(), p, t1.get())) != 0) return status;
    if ((status = CMP_ModMultiply(u.get(), v.get(), p, u.get())) != 0) return status;
    if ((status = CMP_ModMultiply(t1.get(), half.get(), p, v.get())) != 0) return status;
    int bit = 0;
    CMP_GetBit(i, k, &bit);
    if (bit == 0) continue;
    // U_j+1 = (P U + V) / 2, V_j+1 = (P V + delta U) / 2.
    if ((status = CMP_ModMultiply(pm.get(), u.get(), p, t1.get())) != 0) return status;
    if ((status = CMP_ModAdd(t1.get(), v.get(), p, t1.get())) != 0) return status;
    if ((status = CMP_ModMultiply(pm.get(), v.get(), p, t2.get())) != 0) return status;
    if ((status = CMP_ModMultiply(delta.get(), u.get(), p, v.get())) != 0) return status;
    if ((status = CMP_ModAdd(t2.get(), v.get(), p, t2.get())) != 0) return status;
    if ((status = CMP_ModMultiply(t1.get(), half.get(), p, u.get())) != 0) return status;
    if ((status = CMP_ModMultiply(t2.get(), half.get(), p, v.get())) != 0) return status;
  }
  return CMP_Move(v.get(), V);
}

int FpSqrt(const CMPInt *a, const CMPInt *p, CMPInt *r) {
  if (!OddModulus(p)) return CMP_BAD_MODULUS;
  Scratch ra, e, t, g, i, root;
  const CMPInt *x;
  int status = Reduced(a, p, ra.get(), &x);
  if (status != 0) return status;
  if (IsZero(x)) return CMP_CMPWordToCMPInt(0, r);
  if ((status = CMP_ShiftRight1BitNotInPlace(p, e.get())) != 0) return status;  // (p - 1) / 2
  if ((status = CMP_ModExp(x, e.get(), p, t.get(), nullptr)) != 0) return status;
  if (!IsOne(t.get())) return FP_NO_SQUARE_ROOT;

  CMPWord low = Low(p);
  if ((low & 3u) == 3u) {
    // r = a^((p + 1) / 4).
    if ((status = CMP_Move(p, e.get())) != 0) return status;
    if ((status = CMP_AddCMPWord(1, e.get())) != 0) return status;
    if ((status = CMP_ShiftRightByBits(2, e.get())) != 0) return status;
    if ((status = CMP_ModExp(x, e.get(), p, root.get(), nullptr)) != 0) return status;
  } else if ((low & 7u) == 5u) {
    // gamma = (2a)^((p - 5) / 8), i = 2a gamma^2, r = a gamma (i - 1).
    if ((status = CMP_ShiftRightByBits(2, e.get())) != 0) return status;  // (p - 5) / 8
    Scratch twoA;
    if ((status = CMP_ModAdd(x, x, p, twoA.get())) != 0) return status;
    if ((status = CMP_ModExp(twoA.get(), e.get(), p, g.get(), nullptr)) != 0) return status;
    if ((status = CMP_ModMultiply(g.get(), g.get(), p, i.get())) != 0) return status;
    if ((status = CMP_ModMultiply(i.get(), twoA.get(), p, i.get())) != 0) return status;
    if ((status = FpSubtractCMPWord(1, p, i.get())) != 0) return status;
    if ((status = CMP_ModMultiply(x, g.get(), p, t.get())) != 0) return status;
    if ((status = CMP_ModMultiply(t.get(), i.get(), p, root.get())) != 0) return status;
  } else {
    // p = 1 mod 8: the first P with P^2 - 4a a non-residue, then
    // r = V_((p + 1) / 2)(P, a) / 2.
    Scratch P, d, two, half;
    int found = 0;
    for (CMPWord c = 1; c <= (CMPWord)kMaxLucasCandidates && !found; ++c) {
      if (p->length == 1 && c >= Low(p)) break;
      if ((status = CMP_CMPWordToCMPInt(c * c, t.get())) != 0) return status;
      if ((status = CMP_ModularReduce(t.get(), p, g.get())) != 0) return status;
      if ((status = CMP_ModAdd(x, x, p, d.get())) != 0) return status;
      if ((status = CMP_ModAdd(d.get(), d.get(), p, d.get())) != 0) return status;
      if ((status = CMP_ModSubtract(g.get(), d.get(), p, d.get())) != 0) return status;
      if (IsZero(d.get())) continue;  // counts as a residue
      int symbol = 0;
      if ((status = CMP_EvaluateJacobiSymbol(&symbol, d.get(), p, nullptr)) != 0) return status;
      if (symbol == -1) {
        if ((status = CMP_CMPWordToCMPInt(c, P.get())) != 0) return status;
        found = 1;
      }
    }
    if (!found) return FP_NO_SQUARE_ROOT;
    if ((status = CMP_Move(p, e.get())) != 0) return status;
    if ((status = CMP_AddCMPWord(1, e.get())) != 0) return status;
    if ((status = CMP_ShiftRight1Bit(e.get())) != 0) return status;
    if ((status = FpLucas(P.get(), x, e.get(), p, t.get())) != 0) return status;
    if ((status = CMP_CMPWordToCMPInt(2, two.get())) != 0) return status;
    if ((status = CMP_BinaryInv(two.get(), p, half.get())) != 0) return status;
    if ((status = CMP_ModMultiply(t.get(), half.get(), p, root.get())) != 0) return status;
  }
  // The root must square back: a composite p can pass Euler's test.
  if ((status = CMP_ModMultiply(root.get(), root.get(), p, t.get())) != 0) return status;
  if (CMP_Compare(t.get(), x) != 0) return FP_NO_SQUARE_ROOT;
  return CMP_Move(root.get(), r);
}

int SqrtModPowerOfTwo(const CMPInt *a, int k, CMPInt *r) {
  if (k < 1) return CMP_BAD_ARGUMENT;
  if ((Low(a) & 7u) != 1u) return FP_NO_SQUARE_ROOT;
  Scratch x, s, m, t, u;
  int status = CMP_CMPWordToCMPInt(1, x.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(1, s.get());
  if (status == 0) status = CMP_PowerOfTwo(k, m.get());
  if (status != 0) return status;
  // Invariant: s = x^2 mod 2^k and x^2 = a mod 2^(i+1) on entry to step i.
  for (int i = 2; i <= k - 2; ++i) {
    int sb = 0, ab = 0;
    CMP_GetBit(i + 1, s.get(), &sb);
    CMP_GetBit(i + 1, a, &ab);
    if (sb == ab) continue;
    // (x + 2^i)^2 = x^2 + x 2^(i+1) + 2^(2i).
    if ((status = CMP_Move(x.get(), t.get())) != 0) return status;
    if ((status = CMP_ShiftLeftByBits(i + 1, t.get())) != 0) return status;
    if ((status = CMP_Add(s.get(), t.get(), s.get())) != 0) return status;
    if ((status = CMP_PowerOfTwo(2 * i, t.get())) != 0) return status;
    if ((status = CMP_Add(s.get(), t.get(), s.get())) != 0) return status;
    if ((status = CMP_ModularReduce(s.get(), m.get(), u.get())) != 0) return status;
    if ((status = CMP_Move(u.get(), s.get())) != 0) return status;
    if ((status = CMP_PowerOfTwo(i, t.get())) != 0) return status;
    if ((status = CMP_Add(x.get(), t.get(), x.get())) != 0) return status;
  }
  int top = 0;
  if (k >= 3) CMP_GetBit(k - 2, x.get(), &top);
  if (top) {
    // The other root below 2^(k-1): 2^(k-1) - x.
    if ((status = CMP_PowerOfTwo(k - 1, t.get())) != 0) return status;
    if ((status = CMP_Subtract(t.get(), x.get(), u.get())) != 0) return status;
    return CMP_Move(u.get(), r);
  }
  return CMP_Move(x.get(), r);
}

}  // namespace veska
