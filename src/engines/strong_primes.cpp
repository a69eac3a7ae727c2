// X9.31 strong primes: two auxiliary primes p1, p2 and a prime p with
// p = 1 mod p1 and p = -1 mod p2, searched on the lattice Y + k*d after a
// random start at least 2^(8n - 1) * sqrt(2).
#include "cmp/cmp_limbs.h"
#include "support/memory.h"
#include "engines/engine_int.h"
#include "engines/primes.h"
#include "engines/status.h"
#include "support/bytes.h"

namespace veska {

namespace {

// Top 32 bits of sqrt(2) * 2^31.
constexpr CMPWord kSqrtTwoTop = 0xB504F333u;

CMPWord Top32(const unsigned char *octets) {
  CMPWord w;
  UINT4FromBigEndian(&w, 1, octets);
  return w;
}

}  // namespace

CMPWord ALG_ComputeInverse(CMPWord a, CMPWord m) {
  if (m == 0) return 0;
  // Extended Euclid on signed 64-bit coefficients: |coefficients| <= m.
  int64_t r0 = m, r1 = a % m, t0 = 0, t1 = 1;
  while (r1 != 0) {
    int64_t q = r0 / r1, r2 = r0 - q * r1, t2 = t0 - q * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  if (r0 != 1) return 0;
  if (t0 <= 0) t0 += m;
  return (CMPWord)t0;
}

int CMP_GeneralizedModInvert(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  return GeneralizedModInvertSecret(x, n, result);
}

void ALG_GeneratePrimeRoster(const CMPInt *Y, const CMPInt *d, unsigned int count,
                             unsigned char *flags) {
  T_memset(flags, 0, count);
  // Segments of kWords words of flag bits, each sieved by every prime.
  constexpr int kWords = 64;
  uint64_t bits[kWords];
  for (unsigned int base = 0; base < count; base += 64 * kWords) {
    const unsigned int span = count - base < 64 * kWords ? count - base : 64 * kWords;
    const int words = (int)(span + 63) / 64;
    for (int w = 0; w < words; ++w) bits[w] = 0;
    ForEachSmallPrime([&](unsigned int p) {
      const SmallModulus m = SmallModulusOf(p);
      const uint32_t r = ResidueSmall(m, Y->value, Y->length);
      const uint32_t dp = ResidueSmall(m, d->value, d->length);
      // Y + k*d = 0 (mod p) for k = (p - r) * d^-1 mod p. Where p divides
      // the step, every candidate shares Y's residue: all or none.
      const uint64_t stepZero = ct::ZeroMask<uint64_t>(dp);
      const uint32_t f = MulSmall(m, p - r, InverseSmall(m, dp));
      MarkResidueClass(m, f, ~stepZero, stepZero & ct::ZeroMask<uint64_t>(r), base, bits, words);
      return true;
    });
    for (unsigned int k = 0; k < span; ++k)
      flags[base + k] = (unsigned char)((bits[k / 64] >> (k % 64)) & 1);
  }
  VK_WipeUntraced(bits, sizeof bits);
}

int ALG_FindPrimeOnLattice(const CMPInt *e, const CMPInt *Y, const CMPInt *d, unsigned int count,
                           unsigned int byteLen, CMPInt *result, SurrenderContext *surrender) {
  unsigned char *flags = (unsigned char *)T_malloc(count == 0 ? 1 : count);
  if (flags == nullptr) return ALG_ERR_MEMORY;
  ALG_GeneratePrimeRoster(Y, d, count, flags);
  const bool evenE = e->length > 0 && CMP_IsCMPEven(e);
  EngineInt t, g;
  int status = CMP_Move(Y, result);
  bool found = false;
  for (unsigned int k = 0; status == 0 && k < count; ++k) {
    if (k > 0 && (status = AddIfSecret(~(CMPWord)0, d, result)) != 0) break;
    // Whether a candidate is refused is public; the flags after the one
    // accepted are not.
    unsigned char composite = flags[k];
    VESKA_DECLASSIFY(&composite, sizeof composite);
    if (composite) continue;
    if ((status = CMP_Move(result, t.get())) != 0) break;
    if ((status = LessOneSecret(t.get(), t.get())) != 0) break;
    if (evenE) HalveSecret(t.get());
    const int coprime = CoprimeTo(e, t.get(), PrimeSecrecy::kSecret, g.get());
    if (coprime < 0) {
      status = -coprime;
      break;
    }
    if (coprime == 0) continue;
    int isPrime = 0;
    if ((status = ALG_PseudoPrime(result, &isPrime, surrender, PrimeSecrecy::kSecret)) != 0) break;
    if (isPrime) {
      found = true;
      break;
    }
  }
  VK_WipeAndFree(flags, count == 0 ? 1 : count);
  if (status != 0) return status;
  if (!found) return ALG_ERR_RETRY;
  if ((unsigned int)PublishedBitLength(result) > 8u * byteLen) return ALG_ERR_RETRY;
  return 0;
}

namespace {

// x^-1 mod n for the CRT coefficients of R, at the inverse's minimal
// length, which is published as every length of these values is.
int InverseOfSecret(const CMPInt *x, const CMPInt *n, CMPInt *result) {
  int status = CMP_GeneralizedModInvert(x, n, result);
  if (status == 0) VESKA_DECLASSIFY(&result->length, sizeof result->length);
  return status;
}

// p1 = p2 for secret p1 and p2, a verdict that is public.
bool EqualSecrets(const CMPInt *p1, const CMPInt *p2) {
  CMPWord less, equal;
  CompareSecret(p1, p2, &less, &equal);
  VESKA_DECLASSIFY(&equal, sizeof equal);
  return equal != 0;
}

}  // namespace

int ALG_ComputeRForOdd(CMPInt *M, const CMPInt *p1, const CMPInt *p2, CMPInt *R) {
  if (EqualSecrets(p1, p2)) return CMP_NOT_BELOW_MODULUS;
  EngineInt inv, a, b;
  int status = MultiplyAddSecret(p1, p2, nullptr, M);
  // a = p2 * (p2^-1 mod p1) = 1 mod p1, 0 mod p2; b likewise with the roles swapped.
  if (status == 0) status = InverseOfSecret(p2, p1, inv.get());
  if (status == 0) status = MultiplyAddSecret(p2, inv.get(), nullptr, a.get());
  if (status == 0) status = InverseOfSecret(p1, p2, inv.get());
  if (status == 0) status = MultiplyAddSecret(p1, inv.get(), nullptr, b.get());
  // Both are below M: R = a - b mod M.
  if (status == 0) status = ModSubtractSecret(a.get(), b.get(), M, R);
  return status;
}

int ALG_ComputeRForEven(CMPInt *M, unsigned int r8, const CMPInt *p1, const CMPInt *p2, CMPInt *R) {
  if (EqualSecrets(p1, p2)) return CMP_NOT_BELOW_MODULUS;
  EngineInt q, eight, inv, a, b, term;
  int status = MultiplyAddSecret(p1, p2, nullptr, q.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(8, eight.get());
  if (status == 0) status = MultiplyAddSecret(q.get(), eight.get(), nullptr, M);
  // r8 * q * (q^-1 mod 8): r8 mod 8, 0 mod p1 and p2.
  if (status == 0) status = InverseOfSecret(q.get(), eight.get(), inv.get());
  if (status == 0) status = MultiplyAddSecret(q.get(), inv.get(), nullptr, a.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(r8 % 8, inv.get());
  if (status == 0) status = MultiplyAddSecret(a.get(), inv.get(), nullptr, term.get());
  if (status == 0) status = DivideSecret(term.get(), M, nullptr, a.get());
  // + 8p2 * ((8p2)^-1 mod p1): 1 mod p1, 0 mod 8 and p2.
  if (status == 0) status = MultiplyAddSecret(p2, eight.get(), nullptr, b.get());
  if (status == 0) status = InverseOfSecret(b.get(), p1, inv.get());
  if (status == 0) status = MultiplyAddSecret(b.get(), inv.get(), nullptr, term.get());
  if (status == 0) status = DivideSecret(term.get(), M, nullptr, b.get());
  if (status == 0) status = ModAddSecret(a.get(), b.get(), M, term.get());
  // - 8p1 * ((8p1)^-1 mod p2): 1 mod p2, 0 mod 8 and p1.
  if (status == 0) status = MultiplyAddSecret(p1, eight.get(), nullptr, b.get());
  if (status == 0) status = InverseOfSecret(b.get(), p2, inv.get());
  if (status == 0) status = MultiplyAddSecret(b.get(), inv.get(), nullptr, a.get());
  if (status == 0) status = DivideSecret(a.get(), M, nullptr, b.get());
  if (status == 0) status = ModSubtractSecret(term.get(), b.get(), M, R);
  return status;
}

int ALG_CreateFIPS_XValue(unsigned char *random, unsigned int len) {
  if (len < 4) return ALG_ERR_RETRY;
  random[0] |= 0x80;
  return Top32(random) < kSqrtTwoTop ? ALG_ERR_RETRY : 0;
}

int ALG_ConstructPrime(const CMPInt *e, unsigned char *random, unsigned int n, const CMPInt *R,
                       const CMPInt *M, CMPInt *result, SurrenderContext *surrender) {
  if (n < 4) return ALG_ERR_RETRY;
  random[0] |= 0x80;
  const CMPWord top = Top32(random);
  if (top < kSqrtTwoTop) return ALG_ERR_RETRY;
  EngineInt X, Y, r, d;
  int status = CMP_OctetStringToCMPInt(random, n, X.get());
  if (status != 0) return status;
  if (top == kSqrtTwoTop) {
    // X^2 >= 2^(16n - 1), so X >= 2^(8n - 1) * sqrt(2); X is secret but for
    // its top word, and the verdict is public.
    EngineInt square, bound;
    status = MultiplyAddSecret(X.get(), X.get(), nullptr, square.get());
    if (status == 0) status = CMP_PowerOfTwo((int)(16 * n - 1), bound.get());
    if (status != 0) return status;
    CMPWord below, equal;
    CompareSecret(square.get(), bound.get(), &below, &equal);
    VESKA_DECLASSIFY(&below, sizeof below);
    if (below != 0) return ALG_ERR_RETRY;
  }
  // Y = the first value not below X that is R mod M: X - (X mod M) + R,
  // and M more where that is below X, that is where R < X mod M. X, R and
  // M are secret: the comparison and the additions go by masks.
  status = DivideSecret(X.get(), M, nullptr, r.get());
  if (status == 0) status = SubtractSecret(X.get(), r.get(), Y.get());
  if (status == 0) status = AddIfSecret(~(CMPWord)0, R, Y.get());
  if (status != 0) return status;
  CMPWord below, equal;
  CompareSecret(R, r.get(), &below, &equal);
  if ((status = AddIfSecret(below, M, Y.get())) != 0) return status;
  // M's parity is public (it is 8 p1 p2 for even e). An odd M makes Y odd
  // by one more M where it is even; an even M keeps Y = R mod 8, odd by
  // construction, so Y's parity is public there.
  const bool evenM = !OddPublished(M);
  if (evenM) {
    CMPWord odd = Y->value[0] & 1;
    VESKA_DECLASSIFY(&odd, sizeof odd);
    if (odd == 0) return ALG_ERR_FAILURE;
  } else {
    const CMPWord even = ct::MaskOf<CMPWord>((Y->value[0] & 1) ^ 1);
    if ((status = AddIfSecret(even, M, Y.get())) != 0) return status;
  }
  status = CMP_Move(M, d.get());
  if (status == 0 && !evenM) status = AddIfSecret(~(CMPWord)0, M, d.get());
  if (status != 0) return status;
  const unsigned int count = 45 * n > kPrimeWindow ? 45 * n : kPrimeWindow;
  return ALG_FindPrimeOnLattice(e, Y.get(), d.get(), count, n, result, surrender);
}

int ALG_ComputeTwoLargeFactors(const CMPInt *e, const unsigned char *random, unsigned int auxBits,
                               CMPInt *p1, CMPInt *p2, SurrenderContext *surrender) {
  const unsigned int auxLen = (auxBits + 7) / 8;
  EngineInt one;
  int status = CMP_CMPWordToCMPInt(1, one.get());
  if (status == 0)
    status = ALG_PrimeFind(0, 0, 0, random, auxBits, e, p1, surrender, PrimeSecrecy::kSecret);
  if (status == 0)
    status = ALG_PrimeFind(0, 0, 0, random + auxLen, auxBits, one.get(), p2, surrender,
                           PrimeSecrecy::kSecret);
  if (status == 0 && EqualSecrets(p1, p2)) status = ALG_ERR_RETRY;
  return status;
}

int ALG_GenerateStrongPrime(const CMPInt *e, unsigned int residue, unsigned char *random,
                            unsigned int auxBits, unsigned int byteLen, CMPInt *result,
                            SurrenderContext *surrender) {
  EngineInt p1, p2, R, M;
  int status = ALG_ComputeTwoLargeFactors(e, random, auxBits, p1.get(), p2.get(), surrender);
  if (status != 0) return status;
  if (residue == 0)
    status = ALG_ComputeRForOdd(M.get(), p1.get(), p2.get(), R.get());
  else
    status = ALG_ComputeRForEven(M.get(), residue, p1.get(), p2.get(), R.get());
  if (status != 0) return status;
  return ALG_ConstructPrime(e, random + 2 * ((auxBits + 7) / 8), byteLen, R.get(), M.get(), result,
                            surrender);
}

}  // namespace veska
