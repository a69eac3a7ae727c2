// Jacobi symbol (binary method) and the Lucas probable-prime test with
// Selfridge's parameter: P = 1, Q = (1 - D) / 4, n passes when U(n + 1) = 0.
#include "cmp/cmp.h"
#include "cmp/cmp_words.h"

using cmpw::IsOne;
using cmpw::IsZero;
using cmpw::Scratch;

// (2/n) for odd n, indexed by n mod 8.
static const int tab2[8] = {0, 1, 0, -1, 0, -1, 0, 1};

int CMP_EvaluateJacobiSymbol(int *result, const CMPInt *a, const CMPInt *n,
                             SurrenderContext *surrender) {
  Scratch r0, r1, r2;
  CMPInt *A = &r0, *N = &r1, *T = &r2;
  int status = CMP_Move(a, A);
  if (status == 0) status = CMP_Move(n, N);
  if (status != 0) return status;
  int s = 1;
  // Each pass at least halves N (N becomes A after A < N), so the loop ends.
  for (unsigned long counter = 1;; ++counter) {
    if (counter % 32 == 0 && CheckSurrender(surrender)) return CMP_CANCELLED;
    if (IsZero(A)) {
      *result = IsOne(N) ? s : 0;
      return 0;
    }
    int word = 0;
    while (A->value[word] == 0) ++word;
    int bit = __builtin_ctz(A->value[word]);
    CMP_ShiftRightByBits(32 * word + bit, A);
    if (bit & 1) s *= tab2[N->value[0] & 7u];
    if (IsZero(N)) {
      // (a/0): only a = 1 answers 1, as the n = 1 case does above.
      *result = IsOne(A) ? s : 0;
      return 0;
    }
    if ((status = CMP_ModularReduce(N, A, T)) != 0) return status;
    if ((A->value[0] & 3u) == 3u && (N->value[0] & 3u) == 3u) s = -s;
    CMPInt *oldN = N;
    N = A;
    A = T;
    T = oldN;
  }
}

// Integer square root by Newton's iteration from above; *square is 1 when
// n is a perfect square.
static int IsPerfectSquare(const CMPInt *n, int *square) {
  *square = 0;
  Scratch x, y, q, r;
  int bits = CMP_BitLengthOfCMPInt(n);
  int status = CMP_PowerOfTwo((bits + 1) / 2, &x);  // x >= sqrt(n)
  // Each step at least halves x - sqrt(n) once near, and it starts within a
  // factor 2: bits + 2 steps are more than enough.
  for (int i = 0; status == 0 && i < bits + 2; ++i) {
    if ((status = CMP_Divide(n, &x, &q, &r)) != 0) break;
    if ((status = CMP_Add(&x, &q, &y)) != 0) break;
    CMP_ShiftRightByBits(1, &y);
    if (CMP_Compare(&y, &x) >= 0) break;
    status = CMP_Move(&y, &x);
  }
  if (status != 0) return status;
  if ((status = CMP_Multiply(&x, &x, &y)) != 0) return status;
  *square = CMP_Compare(&y, n) == 0 ? 1 : 0;
  return 0;
}

int CMP_FindDParam(const CMPInt *n, int *d, CMPInt *dModN, SurrenderContext *surrender) {
  *d = 0;
  int square = 0;
  int status = IsPerfectSquare(n, &square);
  if (status != 0 || square) return status;
  // For a non-square the first D with symbol -1 is small; the bound only
  // guards against callers breaking the odd-n promise.
  Scratch magnitude, reduced;
  for (int mag = 5, sign = 1; mag < (1 << 20); mag += 2, sign = -sign) {
    if ((status = CMP_CMPWordToCMPInt((CMPWord)mag, &magnitude)) != 0) return status;
    if ((status = CMP_ModularReduce(&magnitude, n, &reduced)) != 0) return status;
    if (sign < 0 && !IsZero(&reduced)) {
      // (-|D|) mod n = n - (|D| mod n).
      if ((status = CMP_Subtract(n, &reduced, &magnitude)) != 0) return status;
      if ((status = CMP_Move(&magnitude, &reduced)) != 0) return status;
    }
    int symbol = 0;
    if ((status = CMP_EvaluateJacobiSymbol(&symbol, &reduced, n, surrender)) != 0) return status;
    if (symbol == -1) {
      *d = sign * mag;
      return CMP_Move(&reduced, dModN);
    }
  }
  return 0;
}

int CMP_LucasSquare(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u,
                    CMPInt *v) {
  Scratch uv, vv, uu;
  int status = CMP_ModMultiply(u, v, n, &uv);
  if (status == 0) status = CMP_ModMultiply(v, v, n, &vv);
  if (status == 0) status = CMP_ModMultiply(u, u, n, &uu);
  if (status == 0) status = CMP_ModMultiply(&uu, dModN, n, &uu);
  if (status == 0) status = CMP_ModAdd(&vv, &uu, n, v);
  if (status == 0) status = CMP_ModMultiply(v, half, n, v);
  if (status == 0) status = CMP_Move(&uv, u);
  return status;
}

int CMP_LucasMultBy11(const CMPInt *n, const CMPInt *dModN, const CMPInt *half, CMPInt *u,
                      CMPInt *v) {
  Scratch sum, du;
  int status = CMP_ModAdd(u, v, n, &sum);
  if (status == 0) status = CMP_ModMultiply(dModN, u, n, &du);
  if (status == 0) status = CMP_ModMultiply(&sum, half, n, u);
  if (status == 0) status = CMP_ModAdd(&du, v, n, &sum);
  if (status == 0) status = CMP_ModMultiply(&sum, half, n, v);
  return status;
}

int CMP_LucasLehmerTest(const CMPInt *n, int *result, SurrenderContext *surrender) {
  *result = 0;
  if (CMP_IsCMPEven(n) || IsOne(n)) return 0;
  Scratch dModN, half, k, u, v;
  int d = 0;
  int status = CMP_FindDParam(n, &d, &dModN, surrender);
  if (status != 0 || d == 0) return status;  // no D: n is a square, composite
  if ((status = CMP_Move(n, &k)) != 0) return status;
  if ((status = CMP_AddCMPWord(1, &k)) != 0) return status;
  if ((status = CMP_ShiftRight1BitNotInPlace(&k, &half)) != 0) return status;
  if ((status = CMP_CMPWordToCMPInt(1, &u)) != 0) return status;
  if ((status = CMP_CMPWordToCMPInt(1, &v)) != 0) return status;
  for (int i = CMP_BitLengthOfCMPInt(&k) - 2; i >= 0; --i) {
    if ((status = CMP_LucasSquare(n, &dModN, &half, &u, &v)) != 0) return status;
    int bit = 0;
    CMP_GetBit(i, &k, &bit);
    if (bit && (status = CMP_LucasMultBy11(n, &dModN, &half, &u, &v)) != 0) return status;
  }
  *result = IsZero(&u) ? 1 : 0;
  return 0;
}
