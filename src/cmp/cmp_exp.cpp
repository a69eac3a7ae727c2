// Modular exponentiation, CRT exponentiation, the power table, the
// modular-operations table and the surrender check.
#include "cmp/cmp.h"
#include "cmp/cmp_mont64.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"

namespace veska {

using cmpw::IsZero;
using cmpw::Scratch;

int CheckSurrender(SurrenderContext *surrender) {
  if (surrender == nullptr || surrender->Surrender == nullptr) return 0;
  return surrender->Surrender(surrender->handle) != 0 ? 1 : 0;
}

void A_SetModularOperations(A_ModularOperations *table, CMP_ModExpFunction modExp,
                            CMP_ModExpCRTFunction modExpCRT, CMP_ModInvertFunction modInvert,
                            CMP_ModReduceFunction modReduce, CMP_GCDFunction computeGCD,
                            CMP_ModMultiplyFunction modMultiply) {
  table->ModExp = modExp != nullptr ? modExp : CMP_ModExp;
  table->ModExpCRT = modExpCRT != nullptr ? modExpCRT : CMP_ModExpCRT;
  table->ModInvert = modInvert != nullptr ? modInvert : CMP_ModInvert;
  table->ModReduce = modReduce != nullptr ? modReduce : CMP_ModularReduce;
  table->ComputeGCD = computeGCD != nullptr ? computeGCD : CMP_ComputeGCD;
  table->ModMultiply = modMultiply != nullptr ? modMultiply : CMP_ModMultiply;
}

int CMP_ComputeLogOfTableSize(int bitLength) {
  if (bitLength < 4) return 1;
  if (bitLength < 16) return 2;
  if (bitLength < 64) return 3;
  return 4;
}

CMPWord CMP_GetBitsFromWord(CMPWord w, int low, int count) {
  if (low < 0 || low >= 32 || count <= 0) return 0;
  w >>= low;
  return count >= 32 ? w : w & (((CMPWord)1 << count) - 1);
}

CMPWord CMP_GetBitsFromCMPInt(const CMPInt *x, int low, int count) {
  if (low < 0 || count <= 0) return 0;
  if (count > 32) count = 32;
  int word = low / 32, bit = low % 32;
  uint64_t v = 0;
  if (word < x->length) v = x->value[word];
  if (word + 1 < x->length) v |= (uint64_t)x->value[word + 1] << 32;
  v >>= bit;
  return (CMPWord)(count >= 32 ? v : v & (((uint64_t)1 << count) - 1));
}

CMPWord CMP_GetMSBitFromWord(CMPWord w) {
  return w == 0 ? 0 : (CMPWord)1 << (31 - __builtin_clz(w));
}

void CMP_DestructExponentTable(int w, int **flags, CMPInt **table) {
  unsigned int size = 1u << w;
  if (*table != nullptr) {
    for (unsigned int i = 0; i < size; ++i) CMP_Destructor(&(*table)[i]);
    VK_WipeAndFree(*table, size * (unsigned int)sizeof(CMPInt));
    *table = nullptr;
  }
  if (*flags != nullptr) {
    VK_WipeAndFree(*flags, size * (unsigned int)sizeof(int));
    *flags = nullptr;
  }
}

int CMP_InitExponentTable(int w, const CMPInt *modulus, CMPWord coefficient, const CMPInt *base,
                          int **flags, CMPInt **table, SurrenderContext *surrender) {
  if (*flags != nullptr || *table != nullptr) return CMP_BAD_ARGUMENT;
  if (w < 1 || w > 16) return CMP_BAD_ARGUMENT;
  unsigned int size = 1u << w;
  *flags = (int *)T_malloc(size * (unsigned int)sizeof(int));
  if (*flags == nullptr) return CMP_MEMORY;
  *table = (CMPInt *)T_malloc(size * (unsigned int)sizeof(CMPInt));
  if (*table == nullptr) return CMP_MEMORY;
  for (unsigned int i = 0; i < size; ++i) {
    (*flags)[i] = 0;
    CMP_Constructor(&(*table)[i]);
  }
  CMPWord one = 1;
  CMPInt oneInt = {1, 1, &one};
  int status = CMP_ConvertToMont(&oneInt, modulus, &(*table)[0]);
  if (status != 0) return status;
  (*flags)[0] = 1;
  if ((status = CMP_ConvertToMont(base, modulus, &(*table)[1])) != 0) return status;
  (*flags)[1] = 1;
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  for (int i = 1; i < w; ++i) {
    unsigned int e = 1u << i;
    status = CMP_MontSquare(&(*table)[e / 2], modulus, coefficient, &(*table)[e]);
    if (status != 0) return status;
    (*flags)[e] = 1;
  }
  return 0;
}

// Smallest j in 1..f/2 with entries j and f - j present, or 0.
static int FindPair(int f, const int *flags) {
  for (int j = 1; j <= f / 2; ++j)
    if (flags[j] && flags[f - j]) return j;
  return 0;
}

int CMP_GenerateNewExponent(const CMPInt *modulus, CMPWord coefficient, int b, int *flags,
                            CMPInt *table) {
  if (flags[b]) return 0;
  flags[b] = 1;
  int j = FindPair(b, flags);
  if (j != 0)
    return CMP_MontProduct(&table[j], &table[b - j], modulus, coefficient, &table[b]);
  // Walk down the bits of b: prefix e taken so far, f the bits still to take.
  int e = 0, f = b;
  bool firstPass = true;
  while (f != 0) {
    if (!firstPass) {
      j = FindPair(f, flags);
      if (j != 0) {
        int status;
        if (!flags[f]) {
          flags[f] = 1;
          status = CMP_MontProduct(&table[j], &table[f - j], modulus, coefficient, &table[f]);
          if (status != 0) return status;
        }
        return CMP_MontProduct(&table[f], &table[e], modulus, coefficient, &table[b]);
      }
    }
    firstPass = false;
    int c = (int)CMP_GetMSBitFromWord((CMPWord)f);
    int next = e | c;
    // Powers of two are present from the start, so the first prefix is too.
    if (e != 0 && (!flags[next] || next == b)) {
      flags[next] = 1;
      int status = CMP_MontProduct(&table[c], &table[e], modulus, coefficient, &table[next]);
      if (status != 0) return status;
    }
    e = next;
    f &= ~c;
  }
  return 0;
}

namespace {

using cmpm::Limb;

inline int Bit(const CMPInt *x, int i) { return (int)((x->value[i / 32] >> (i % 32)) & 1u); }

// Sliding-window width for the kernel schedule (odd powers 1 .. 2^W - 1).
int SlidingWidth(int bits) {
  if (bits > 671) return 6;
  if (bits > 239) return 5;
  if (bits > 79) return 4;
  if (bits > 23) return 3;
  if (bits > 5) return 2;
  return 1;
}

// x (below n) into limbs in Montgomery form for R = 2^(64m): x * R mod n.
int ToLimbsMont(const CMPInt *x, const CMPInt *n, int m, Limb *out) {
  Scratch shifted, reduced;
  int status = CMP_reallocNoCopy(x->length + 2 * m + 1, &shifted);
  if (status == 0) status = CMP_Move(x, &shifted);
  if (status == 0) status = CMP_ShiftLeftByCMPWords(2 * m, &shifted);
  if (status == 0) status = CMP_ModularReduce(&shifted, n, &reduced);
  if (status != 0) return status;
  for (int i = 0; i < m; ++i) out[i] = 0;
  for (int i = 0; i < reduced.v.length; ++i) out[i / 2] |= (Limb)reduced.v.value[i] << (32 * (i % 2));
  return 0;
}

}  // namespace

int CMP_ModExp(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus,
               CMPInt *result, SurrenderContext *surrender) {
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  CMPWord coefficient;
  int status = CMP_ComputeMontCoeff(modulus, &coefficient);
  if (status != 0) return status;
  const int bits = CMP_BitLengthOfCMPInt(exponent);
  const int w = CMP_ComputeLogOfTableSize(bits);
  const int k = modulus->length, m = (k + 1) / 2;
  const int W = SlidingWidth(bits);
  const int entries = 1 << (W - 1);
  // Workspace: modulus, odd powers, base squared, accumulator, kernel scratch.
  const int limbs = m + entries * m + m + m + (2 * m + 2);
  if (limbs > (1 << 24)) return CMP_MEMORY;
  unsigned int bytes = (unsigned int)limbs * (unsigned int)sizeof(Limb);
  Limb *work = (Limb *)T_malloc(bytes);
  if (work == nullptr) return CMP_MEMORY;
  T_memset(work, 0, bytes);
  Limb *n = work, *table = n + m, *square = table + entries * m, *acc = square + m,
       *scratch = acc + m;
  for (int i = 0; i < k; ++i) n[i / 2] |= (Limb)modulus->value[i] << (32 * (i % 2));
  const Limb n0 = cmpm::NegInverse(n[0]);
  const cmpm::Kernels kern = cmpm::SelectKernels(m);

  // The table seeding: Montgomery 1 (so a modulus of 1 is 264) and the base.
  if (k == 1 && modulus->value[0] == 1) status = CMP_NOT_BELOW_MODULUS;
  if (status == 0 && CMP_Compare(base, modulus) >= 0) status = CMP_NOT_BELOW_MODULUS;
  if (status == 0 && CheckSurrender(surrender)) status = CMP_CANCELLED;
  if (status == 0) status = ToLimbsMont(base, modulus, m, table);

  // Polls fall before every fixed window of width w after the first one,
  // whose top bits are P0, P0 - w, ...; the sliding schedule polls once for
  // each of those bit positions it passes.
  const int first = bits < w ? bits : w;
  const int p0 = bits - first - 1;
  auto cancelledWithin = [&](int hi, int lo) {
    for (int p = hi; p >= lo; --p)
      if (p <= p0 && (p0 - p) % w == 0 && CheckSurrender(surrender)) return true;
    return false;
  };

  bool isZeroExponent = IsZero(exponent);
  if (status == 0 && !isZeroExponent) {
    if (entries > 1) {
      kern.sqr(square, table, n, n0, m, scratch);
      for (int i = 1; i < entries; ++i)
        kern.mul(table + i * m, table + (i - 1) * m, square, n, n0, m, scratch);
    }
    bool started = false;
    int i = bits - 1;
    while (i >= 0 && status == 0) {
      if (!Bit(exponent, i)) {
        if (cancelledWithin(i, i)) {
          status = CMP_CANCELLED;
          break;
        }
        kern.sqr(acc, acc, n, n0, m, scratch);
        --i;
        continue;
      }
      int j = i - W + 1 < 0 ? 0 : i - W + 1;
      while (!Bit(exponent, j)) ++j;
      if (cancelledWithin(i, j)) {
        status = CMP_CANCELLED;
        break;
      }
      int value = 0;
      for (int t = i; t >= j; --t) value = (value << 1) | Bit(exponent, t);
      const Limb *power = table + (value >> 1) * m;
      if (!started) {
        for (int t = 0; t < m; ++t) acc[t] = power[t];
        started = true;
      } else {
        for (int t = i; t >= j; --t) kern.sqr(acc, acc, n, n0, m, scratch);
        kern.mul(acc, acc, power, n, n0, m, scratch);
      }
      i = j - 1;
    }
    if (status == 0) {
      // Out of Montgomery form: multiply by 1.
      for (int t = 0; t < m; ++t) square[t] = 0;
      square[0] = 1;
      kern.mul(acc, acc, square, n, n0, m, scratch);
    }
  } else if (status == 0) {
    acc[0] = 1;  // x^0 = 1 below any modulus above 1
  }
  if (status == 0) status = CMP_reallocNoCopy(2 * m + 1, result);
  if (status == 0) {
    for (int i = 0; i < 2 * m; ++i) result->value[i] = (CMPWord)(acc[i / 2] >> (32 * (i % 2)));
    result->length = cmpw::Normalised(result->value, 2 * m);
  }
  VK_WipeAndFree(work, bytes);
  return status;
}

int CMP_ModExpCRT(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                  const CMPInt *dQ, const CMPInt *qInv, CMPInt *result,
                  SurrenderContext *surrender) {
  if (CheckSurrender(surrender)) return CMP_CANCELLED;
  Scratch t, m1, m2, h, r;
  int status = CMP_ModularReduce(x, p, &t);
  if (status == 0) status = CMP_ModExp(&t, dP, p, &m1, surrender);
  if (status == 0) status = CMP_ModularReduce(x, q, &t);
  if (status == 0) status = CMP_ModExp(&t, dQ, q, &m2, surrender);
  if (status == 0) status = CMP_ModSubtract(&m1, &m2, p, &t);
  if (status == 0 && CheckSurrender(surrender)) status = CMP_CANCELLED;
  if (status == 0) status = CMP_ModMultiply(&t, qInv, p, &h);
  if (status == 0) status = CMP_Multiply(&h, q, &r);
  if (status == 0) status = CMP_AddInPlace(&m2, &r);
  if (status == 0) status = CMP_Move(&r, result);
  return status;
}

}  // namespace veska
