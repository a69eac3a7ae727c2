// Prime search, primality tests and X9.31 strong primes.
//
// Random input always comes from the caller as octets, so every search is
// deterministic given its octets. Statuses are engine codes or integer
// codes as each routine says; a cancelled surrender check gives
// ALG_ERR_CANCEL (CMP_CANCELLED, the same value).
#ifndef VESKA_ENGINES_PRIMES_H
#define VESKA_ENGINES_PRIMES_H

#include "cmp/cmp.h"
#include "cmp/cmp_small_mod.h"
#include "engines/md5_random.h"

namespace veska {

// The 53 odd primes from 3 to 251.
constexpr unsigned int kSmallPrimeCount = 53;
extern const unsigned char listOfPrimes[kSmallPrimeCount];

// Odd numbers below this bound are sieved in blocks of kPrimeBlockSpan
// integers ([3, 515), [515, 1027), ...). Every composite below the bound
// has a factor of at most 251.
constexpr unsigned int kSmallPrimeBound = 64515;
constexpr unsigned int kPrimeBlockSpan = 512;
constexpr unsigned int kPrimeBlockFlags = kPrimeBlockSpan / 2;  // one per odd number

// Candidates of one sieve window: P + 2k for k = 0 .. 499.
constexpr unsigned int kPrimeWindow = 500;

// A probable prime of exactly bits bits from the random octets: byte-vector
// form when byteVector is 1, else ceil(bits / 8) big-endian octets. Bit bits -
// 2 is set when secondBit is 1. gcd(e, p - 1) = 1 when subtractOne is 1, gcd(e,
// p) = 1 when 0. ALG_ERR_RETRY when the window holds no such prime; integer
// failures are folded with ALG_ErrorCode.
//
// Whether the prime found is a secret (an RSA prime or one of its auxiliary
// primes). A secret one is searched with the same results, codes and polls,
// but nothing branches on or is addressed by the candidates' values: the
// sieve's residues by multiply and shift and its flags by masks,
// Miller-Rabin by MillerRabinSecret, the Lucas test's D by a masked scan,
// the gcd with e by GcdSecret after a DivideSecret by e. Whether a candidate
// is refused is public, and so is its bit length.
enum class PrimeSecrecy { kPublic, kSecret };
int ALG_PrimeFind(int subtractOne, int secondBit, int byteVector, const unsigned char *random,
                  unsigned int bits, const CMPInt *e, CMPInt *prime, SurrenderContext *surrender,
                  PrimeSecrecy secrecy = PrimeSecrecy::kPublic);
// gcd(e, t) = 1 for a public e above 0 and t as secrecy says: 1 when it is,
// 0 when not, or a CMP status (negated) on failure. The answer is public.
int CoprimeTo(const CMPInt *e, const CMPInt *t, PrimeSecrecy secrecy, CMPInt *g);

// Miller-Rabin (8 rounds below 1536 bits, 6 from there, no trial division)
// then the Lucas test; *isPrime 1 when both pass. The Miller-Rabin status
// comes back as an integer code, the Lucas status folded.
int ALG_PseudoPrime(const CMPInt *candidate, int *isPrime, SurrenderContext *surrender,
                    PrimeSecrecy secrecy = PrimeSecrecy::kPublic);

// Miller-Rabin with bases from an MD5 generator seeded with the candidate;
// integer status, *isPrime 1 for a probable prime, 0 at once for an even one.
// A secret candidate's rounds are MillerRabinSecret's (cmp_limbs.h); trial
// division, which divides by hardware, is for public candidates.
int RabinTest(int trialDivision, int rounds, const CMPInt *n, int *isPrime,
              SurrenderContext *surrender, PrimeSecrecy secrecy = PrimeSecrecy::kPublic);

// One round for n - 1 = 2^s * m (m odd) with base a, for a public n.
int RabinTestStep(int s, const CMPInt *a, const CMPInt *m, const CMPInt *n, int *passed,
                  SurrenderContext *surrender);

// n - 1 = 2^s * m with m odd, for an odd n (CMP_NOT_ODD when n is even or below 3).
int OddFactor(const CMPInt *n, CMPInt *m, int *s);

// A base in [0, n) drawn from the generator (in [2, n) for a one-word n).
int GenUnifMD5Random(MD5RandomContext *generator, const CMPInt *n, CMPInt *result);

// The integer of the byte-vector form: 16-bit units, least significant first,
// each unit's high octet first; when bits mod 16 is 1..8 the top unit takes one
// octet, as its high octet. Engine status (ALG_ERR_MEMORY on memory).
int ALG_ByteVectorToCMPInt(const unsigned char *octets, unsigned int bits, CMPInt *result);

// One block [start, end) of the small-prime sieve: flags[i] for start + 2i
// becomes 1 when that odd number is composite. offsets[j] carries the
// flag index of the next odd multiple of listOfPrimes[j] from block to block;
// the first block (start 3) initialises them. count is kSmallPrimeCount.
void ALG_GeneratePrimeArray(unsigned int count, unsigned int start, unsigned int end,
                            unsigned int *offsets, unsigned char *flags);

// Calls visit(p) for every odd prime p below kSmallPrimeBound, in order,
// until visit answers false. Keeps a few hundred bytes on the stack.
template <typename Visit>
void ForEachSmallPrime(Visit visit) {
  unsigned int offsets[kSmallPrimeCount];
  unsigned char flags[kPrimeBlockFlags];
  for (unsigned int start = 3; start < kSmallPrimeBound; start += kPrimeBlockSpan) {
    ALG_GeneratePrimeArray(kSmallPrimeCount, start, start + kPrimeBlockSpan, offsets, flags);
    for (unsigned int i = 0; i < kPrimeBlockFlags; ++i)
      if (flags[i] == 0 && !visit(start + 2 * i)) return;
  }
}

// Bit k of bits[0 .. words) stands for the candidate of index base + k; this
// sets the bits of every index congruent to f modulo the odd prime m.p (f
// below p) where keep is all-ones, and every bit where all is. Time and
// addresses depend on p, base and words alone, so f may be secret.
void MarkResidueClass(const SmallModulus &m, uint32_t f, uint64_t keep, uint64_t all,
                      unsigned int base, uint64_t *bits, int words);

// ---- Strong primes ----------------------------------------------------------

// flags[k] = 1 when Y + k*d (k < count) has an odd prime factor below
// kSmallPrimeBound. Y and d may be secret: their residues are taken by
// multiply and shift, d's inverses by powers, and the flags are set by
// masks, so nothing branches on or is addressed by them.
void ALG_GeneratePrimeRoster(const CMPInt *Y, const CMPInt *d, unsigned int count,
                             unsigned char *flags);

// The first probable prime Y + k*d (k < count) with gcd(e, p - 1) = 1 (gcd(e,
// (p - 1) / 2) = 1 for even e). ALG_ERR_RETRY when none or when it is longer
// than byteLen octets; ALG_ERR_MEMORY without memory for the flags; integer
// codes as they are.
int ALG_FindPrimeOnLattice(const CMPInt *e, const CMPInt *Y, const CMPInt *d, unsigned int count,
                           unsigned int byteLen, CMPInt *result, SurrenderContext *surrender);

// M = p1 * p2; R = 1 mod p1, -1 mod p2, 0 <= R < M. CMP_NOT_BELOW_MODULUS when
// p1 = p2.
int ALG_ComputeRForOdd(CMPInt *M, const CMPInt *p1, const CMPInt *p2, CMPInt *R);
// M = 8 * p1 * p2; R = r8 mod 8, 1 mod p1, -1 mod p2, 0 <= R < M.
int ALG_ComputeRForEven(CMPInt *M, unsigned int r8, const CMPInt *p1, const CMPInt *p2, CMPInt *R);

// The prime Y + k*d of the lattice of R mod M at or above X (X the n octets of
// random, whose first octet gets its top bit set in the caller's buffer).
// ALG_ERR_RETRY when X is below 2^(8n - 1) * sqrt(2).
int ALG_ConstructPrime(const CMPInt *e, unsigned char *random, unsigned int n, const CMPInt *R,
                       const CMPInt *M, CMPInt *result, SurrenderContext *surrender);

// X9.31 strong prime: auxiliary primes of auxBits bits from the first
// 2 * ceil(auxBits / 8) octets, then byteLen octets for the start. residue
// is 0 for odd e, else 3 or 7 (the prime's residue modulo 8).
int ALG_GenerateStrongPrime(const CMPInt *e, unsigned int residue, unsigned char *random,
                            unsigned int auxBits, unsigned int byteLen, CMPInt *result,
                            SurrenderContext *surrender);

// The two auxiliary primes alone (ALG_ERR_RETRY when equal).
int ALG_ComputeTwoLargeFactors(const CMPInt *e, const unsigned char *random, unsigned int auxBits,
                               CMPInt *p1, CMPInt *p2, SurrenderContext *surrender);
// ALG_ERR_RETRY when the first four octets (top bit forced) are below
// 0xB504F333.
int ALG_CreateFIPS_XValue(unsigned char *random, unsigned int len);
// x^-1 mod n for x of any size (reduced first when larger);
// CMP_NOT_BELOW_MODULUS when x = n. Constant time in x and n (both are
// secret wherever key generation asks: the primes, phi).
int CMP_GeneralizedModInvert(const CMPInt *x, const CMPInt *n, CMPInt *result);
// a^-1 mod m for public words (extended Euclid); 0 when a has no inverse.
CMPWord ALG_ComputeInverse(CMPWord a, CMPWord m);

}  // namespace veska

#endif
