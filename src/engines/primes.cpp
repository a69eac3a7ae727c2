// Random primes: a sieved window of 500 odd candidates after a random start,
// survivors tested by Miller-Rabin (bases from a private MD5 generator
// seeded with the candidate) and then by the Lucas test.
#include "engines/primes.h"

#include "cmp/cmp_limbs.h"
#include "support/memory.h"
#include "engines/engine_int.h"
#include "engines/status.h"
#include "support/bytes.h"

namespace veska {

const unsigned char listOfPrimes[kSmallPrimeCount] = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,
    71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157,
    163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

void ALG_GeneratePrimeArray(unsigned int count, unsigned int start, unsigned int end,
                            unsigned int *offsets, unsigned char *flags) {
  // Flag i stands for start + 2i; odd multiples of p are p flags apart.
  const unsigned int size = (end - start) / 2;
  T_memset(flags, 0, size);
  if (start == 3)
    for (unsigned int j = 0; j < count; ++j) offsets[j] = (listOfPrimes[j] - 3u) / 2u;
  for (unsigned int j = 0; j < count; ++j) {
    unsigned int i = offsets[j];
    for (; i < size; i += listOfPrimes[j]) flags[i] = 1;
    offsets[j] = i - size;
  }
  // The small primes marked themselves in the first block.
  if (start == 3)
    for (unsigned int j = 0; j < count; ++j) flags[(listOfPrimes[j] - 3u) / 2u] = 0;
}

int ALG_ByteVectorToCMPInt(const unsigned char *octets, unsigned int bits, CMPInt *result) {
  // u units of 16 bits; the big-endian image has the top unit first.
  const unsigned int units = (bits + 15) / 16;
  if (units == 0) return CMP_CMPWordToCMPInt(0, result) == 0 ? 0 : ALG_ERR_MEMORY;
  const unsigned int len = 2 * units;
  unsigned char *image = (unsigned char *)T_malloc(len);
  if (image == nullptr) return ALG_ERR_MEMORY;
  const bool halfTop = bits % 16 >= 1 && bits % 16 <= 8;
  for (unsigned int u = 0; u < units; ++u) {
    unsigned char *at = image + len - 2 * (u + 1);  // unit u, high octet first
    at[0] = octets[2 * u];
    at[1] = (u == units - 1 && halfTop) ? 0 : octets[2 * u + 1];
  }
  int status = CMP_OctetStringToCMPInt(image, len, result);
  VK_WipeAndFree(image, len);
  return ALG_ErrorCode(status);
}

int OddFactor(const CMPInt *n, CMPInt *m, int *s) {
  if (n->length == 0 || CMP_IsCMPEven(n)) return CMP_NOT_ODD;
  int status = CMP_Move(n, m);
  if (status == 0) status = CMP_SubtractCMPWord(1, m);
  if (status != 0) return status;
  // n = 1 leaves 0, which has no odd part.
  int word = 0;
  while (word < m->length && m->value[word] == 0) ++word;
  if (word == m->length) return CMP_NOT_ODD;
  const int count = 32 * word + __builtin_ctz(m->value[word]);
  *s = count;
  return CMP_ShiftRightByBits(count, m);
}

int GenUnifMD5Random(MD5RandomContext *generator, const CMPInt *n, CMPInt *result) {
  const int k = n->length;
  if (k == 0) return CMP_BAD_ARGUMENT;
  const int topBits = PublishedBitLength(n) % 32;
  int status = CMP_reallocNoCopy(k, result);
  if (status != 0) return status;
  // For n of 3 or more a draw is accepted with probability above 1/4 (the
  // top word is masked to n's length, at worst only 2 of 4 values fit), so
  // 256 draws fail to find a base about once in 2^106; n below 3 has none.
  unsigned char octets[4];
  for (int draw = 0; draw < 256; ++draw) {
    for (int i = 0; i < k; ++i) {
      A_MD5RandomGenerateBytes(generator, octets, 4);
      UINT4FromBigEndian(&result->value[i], 1, octets);
    }
    if (topBits != 0) result->value[k - 1] &= (1u << topBits) - 1u;
    // The draw comes from a generator seeded with n, which may be secret:
    // its length and its comparison with n are found by masks. Whether it
    // is kept is published (how many draws a round takes shows in its time).
    result->length = PublishedLength(result->value, k);
    CMPWord below, equal;
    CompareSecret(result, n, &below, &equal);
    VESKA_DECLASSIFY(&below, sizeof below);
    if (below == 0) continue;
    if (k == 1 && result->value[0] < 2) continue;
    VK_Wipe(octets, sizeof octets);
    return 0;
  }
  VK_Wipe(octets, sizeof octets);
  return CMP_BAD_ARGUMENT;
}

int RabinTestStep(int s, const CMPInt *a, const CMPInt *m, const CMPInt *n, int *passed,
                  SurrenderContext *surrender) {
  *passed = 0;
  EngineInt x, nMinusOne, square;
  int status = CMP_ModExp(a, m, n, x.get(), surrender);
  if (status == 0) status = CMP_Move(n, nMinusOne.get());
  if (status == 0) status = CMP_SubtractCMPWord(1, nMinusOne.get());
  for (int i = 0; status == 0 && i < s; ++i) {
    if (x->length == 1 && x->value[0] == 1) {
      *passed = i == 0 ? 1 : 0;
      return 0;
    }
    if (CMP_Compare(x.get(), nMinusOne.get()) == 0) {
      *passed = 1;
      return 0;
    }
    status = CMP_ModMultiply(x.get(), x.get(), n, x.get());
  }
  return status;
}

namespace {

// The generator is seeded with n's words from the least significant, each
// as four octets most significant first.
int SeedWithCandidate(MD5RandomContext *generator, const CMPInt *n) {
  const unsigned int len = 4u * (unsigned int)n->length;
  unsigned char *seed = (unsigned char *)T_malloc(len);
  if (seed == nullptr) return CMP_MEMORY;
  UINT4ToBigEndian(seed, n->value, (unsigned int)n->length);
  A_MD5RandomInit(generator);
  A_MD5RandomUpdate(generator, seed, len);
  VK_WipeAndFree(seed, len);
  return 0;
}

}  // namespace

int RabinTest(int trialDivision, int rounds, const CMPInt *n, int *isPrime,
              SurrenderContext *surrender, PrimeSecrecy secrecy) {
  *isPrime = 0;
  if (n->length == 0 || !OddPublished(n)) return 0;
  if (n->length == 1 && n->value[0] == 1) return 0;  // 1 is not prime
  MD5RandomContext generator;
  int status = SeedWithCandidate(&generator, n);
  if (status != 0) return status;
  bool decided = false;
  if (trialDivision) {
    for (unsigned int j = 0; j < kSmallPrimeCount && !decided; ++j) {
      if (n->length == 1 && n->value[0] == listOfPrimes[j]) {
        *isPrime = 1;
        decided = true;
        break;
      }
      CMPWord r;
      status = CMP_CMPWordModularReduce(n, listOfPrimes[j], &r);
      if (status != 0 || r == 0) decided = true;
    }
  }
  if (!decided && secrecy == PrimeSecrecy::kSecret) {
    // A secret candidate's rounds run on n - 1 itself: its odd part and
    // trailing zeros are never formed.
    EngineInt a;
    int passed = 1;
    for (int round = 0; status == 0 && passed && round < rounds; ++round) {
      status = GenUnifMD5Random(&generator, n, a.get());
      if (status == 0) status = MillerRabinSecret(a.get(), n, &passed, surrender);
    }
    if (status == 0 && passed) *isPrime = 1;
  } else if (!decided) {
    EngineInt m, a;
    int s = 0, passed = 1;
    status = OddFactor(n, m.get(), &s);
    for (int round = 0; status == 0 && passed && round < rounds; ++round) {
      status = GenUnifMD5Random(&generator, n, a.get());
      if (status == 0) status = RabinTestStep(s, a.get(), m.get(), n, &passed, surrender);
    }
    if (status == 0 && passed) *isPrime = 1;
  }
  VK_Wipe(&generator, sizeof generator);
  return status;
}

int ALG_PseudoPrime(const CMPInt *candidate, int *isPrime, SurrenderContext *surrender,
                    PrimeSecrecy secrecy) {
  *isPrime = 0;
  const int rounds = PublishedBitLength(candidate) < 1536 ? 8 : 6;
  int passed = 0;
  int status = RabinTest(0, rounds, candidate, &passed, surrender, secrecy);
  if (status != 0 || !passed) return status;
  status = secrecy == PrimeSecrecy::kSecret
               ? LucasTestWith(candidate, &passed, surrender, KernelChoice::Best, true)
               : CMP_LucasLehmerTest(candidate, &passed, surrender);
  if (status != 0) return ALG_ErrorCode(status);
  *isPrime = passed;
  return 0;
}

int CoprimeTo(const CMPInt *e, const CMPInt *t, PrimeSecrecy secrecy, CMPInt *g) {
  int status;
  if (secrecy == PrimeSecrecy::kPublic) {
    status = CMP_ComputeGCD(e, t, g);
  } else {
    // gcd(e, t) = gcd(e, t mod e), on e's length.
    EngineInt r;
    status = DivideSecret(t, e, nullptr, r.get());
    if (status == 0) status = GcdSecret(e, r.get(), g);
    // Whether the candidate is refused is public: the gcd with it.
    if (status == 0) VESKA_DECLASSIFY(g->value, (unsigned int)g->length * sizeof(CMPWord));
  }
  if (status != 0) return -status;
  return g->length == 1 && g->value[0] == 1 ? 1 : 0;
}

namespace {

constexpr int kWindowWords = (kPrimeWindow + 63) / 64;

}  // namespace

void MarkResidueClass(const SmallModulus &m, uint32_t f, uint64_t keep, uint64_t all,
                      unsigned int base, uint64_t *bits, int words) {
  const uint32_t p = m.p;
  // The multiples of p below 64: shifted by an offset below p, they mark
  // every index of the class in one word.
  uint64_t pattern = 0;
  for (uint32_t k = 0; k < 64; k += p) pattern |= (uint64_t)1 << k;
  const uint32_t step = ReduceSmall(m, 64);
  // o = (f - base) mod p, the class's first bit in word 0; f + p - (base mod
  // p) is below 2p.
  uint32_t o = f + p - ReduceSmall(m, base);
  o -= p & ~ct::LessMask<uint32_t>(o, p);
  for (int w = 0; w < words; ++w) {
    const uint64_t fits = ct::LessMask<uint64_t>(o, 64);
    bits[w] |= ((pattern << (o & 63)) & fits & keep) | all;
    // The next word starts 64 indices on: o - 64 mod p, o and step below p.
    const uint32_t d = o - step;
    o = d + (p & ct::TopBitMask<uint32_t>(d));
  }
}

namespace {

// First window index whose candidate P + 2k is divisible by the odd prime p,
// from r = P mod p: 2k = -r (mod p). Public values only.
inline unsigned int FirstMultipleIndex(CMPWord r, unsigned int p) {
  if (r == 0) return 0;
  if (r & 1u) return (p - r) / 2;
  return p - r / 2;
}

// The first candidate start + 2k of the window that the sieve left
// (composite(k) false), is coprime to e (or e and the candidate less one)
// and passes the tests.
template <typename Composite>
int SearchWindow(int subtractOne, unsigned int bits, const CMPInt *e, const CMPInt *start,
                 Composite composite, CMPInt *t, CMPInt *g, CMPInt *prime,
                 SurrenderContext *surrender, PrimeSecrecy secrecy) {
  int status;
  const bool secret = secrecy == PrimeSecrecy::kSecret;
  for (unsigned int k = 0; k < kPrimeWindow; ++k) {
    if (composite(k)) continue;
    // The candidate is start + 2k; t is it (or it less one) for the gcd.
    if ((status = CMP_Move(start, prime)) != 0) return status;
    if ((status = CMP_AddCMPWord(2 * k, prime)) != 0) return status;
    // Near the top of the range the window runs past 2^b: this and every
    // later candidate has b + 1 bits, so the draw has failed.
    if (CMP_BitLengthOfCMPInt(prime) > static_cast<int>(bits)) return ALG_ERR_RETRY;
    if ((status = CMP_Move(prime, t)) != 0) return status;
    if (subtractOne && (status = secret ? LessOneSecret(t, t) : CMP_SubtractCMPWord(1, t)) != 0)
      return status;
    const int coprime = CoprimeTo(e, t, secrecy, g);
    if (coprime < 0) return -coprime;
    if (coprime == 0) continue;
    int isPrime = 0;
    if ((status = ALG_PseudoPrime(prime, &isPrime, surrender, secrecy)) != 0) return status;
    if (isPrime) return 0;
  }
  return ALG_ERR_RETRY;
}

int PrimeFind(int subtractOne, int secondBit, int byteVector, const unsigned char *random,
              unsigned int bits, const CMPInt *e, CMPInt *prime, SurrenderContext *surrender,
              PrimeSecrecy secrecy) {
  if (bits < 2 || bits > 32 * 16384u) return ALG_ERR_DATA;
  EngineInt start, t, g;
  int status;
  if (byteVector) {
    status = ALG_ByteVectorToCMPInt(random, bits, start.get());
    if (status != 0) return status;
  } else {
    status = CMP_OctetStringToCMPInt(random, (bits + 7) / 8, start.get());
    if (status != 0) return status;
  }
  if (secondBit) status = CMP_SetBit((int)bits - 2, start.get());
  if (status == 0) status = CMP_SetBit((int)bits - 1, start.get());
  for (int top = CMP_BitLengthOfCMPInt(start.get()) - 1; status == 0 && top >= (int)bits; --top)
    status = CMP_ClearBit(top, start.get());
  if (status == 0) status = CMP_SetBit(0, start.get());
  if (status != 0) return status;

  // Sieve the window once by every odd prime below the bound.
  if (secrecy == PrimeSecrecy::kPublic) {
    unsigned char window[kPrimeWindow];
    T_memset(window, 0, sizeof window);
    ForEachSmallPrime([&](unsigned int p) {
      CMPWord r;
      status = CMP_CMPWordModularReduce(start.get(), p, &r);
      if (status != 0) return false;
      for (unsigned int k = FirstMultipleIndex(r, p); k < kPrimeWindow; k += p) window[k] = 1;
      return true;
    });
    if (status != 0) return status;
    return SearchWindow(
        subtractOne, bits, e, start.get(), [&](unsigned int k) { return window[k] != 0; }, t.get(),
        g.get(), prime, surrender, secrecy);
  }
  // A secret start: bit k is set when start + 2k has the factor, found by
  // masks from residues by multiply and shift. The flags of the candidates
  // after the one accepted stay secret; those before it are refused, which
  // is public.
  uint64_t window[kWindowWords] = {};
  ForEachSmallPrime([&](unsigned int p) {
    const SmallModulus m = SmallModulusOf(p);
    const uint32_t r = ResidueSmall(m, start->value, start->length);
    // start + 2k = 0 (mod p) for 2k = -r: k = (p - r) (p + 1) / 2 mod p.
    MarkResidueClass(m, MulSmall(m, p - r, (p + 1) / 2), ~(uint64_t)0, 0, 0, window, kWindowWords);
    return true;
  });
  status = SearchWindow(
      subtractOne, bits, e, start.get(),
      [&](unsigned int k) {
        uint64_t composite = (window[k / 64] >> (k % 64)) & 1;
        VESKA_DECLASSIFY(&composite, sizeof composite);
        return composite != 0;
      },
      t.get(), g.get(), prime, surrender, secrecy);
  VK_WipeUntraced(window, sizeof window);
  return status;
}

}  // namespace

int ALG_PrimeFind(int subtractOne, int secondBit, int byteVector, const unsigned char *random,
                  unsigned int bits, const CMPInt *e, CMPInt *prime, SurrenderContext *surrender,
                  PrimeSecrecy secrecy) {
  return ALG_ErrorCode(
      PrimeFind(subtractOne, secondBit, byteVector, random, bits, e, prime, surrender, secrecy));
}

}  // namespace veska
