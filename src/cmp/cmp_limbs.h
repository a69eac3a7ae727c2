// Integers as arrays of 64-bit limbs (least significant first) for the
// kernels that work a machine word at a time: moving CMPInt values in and
// out, long division, and the exponentiation entry points that take the
// kernel choice. Nothing here allocates unless it says so.
#ifndef VESKA_CMP_CMP_LIMBS_H
#define VESKA_CMP_CMP_LIMBS_H

#include <cstdint>
#include <initializer_list>

#include "cmp/cmp.h"
#include "support/ct.h"
#include "support/memory.h"

namespace veska {

typedef uint64_t Limb;

// Limbs holding x's words.
inline int LimbCount(const CMPInt *x) { return (x->length + 1) / 2; }

// out[0..m) = x, zero-filled above; x must fit m limbs.
inline void ToLimbs(const CMPInt *x, Limb *out, int m) {
  for (int i = 0; i < m; ++i) out[i] = 0;
  for (int i = 0; i < x->length; ++i) out[i / 2] |= (Limb)x->value[i] << (32 * (i % 2));
}

// Kernel scratch and division scratch, in limbs, for m-limb operands.
inline constexpr int KernelScratch(int m) { return 2 * m + 2; }
inline constexpr int DivisionScratch(int m) { return 5 * m + 3; }

// One part of a workspace: where its pointer goes and how many limbs.
struct LimbPart {
  Limb **at;
  int limbs;
};

// Everything one routine works on, in one zeroed block from T_malloc,
// carved into its parts in order; wiped and freed at the end of the scope.
class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;
  ~Workspace() {
    if (block_ != nullptr) VK_WipeAndFree(block_, bytes_);
  }
  // 0, or CMP_MEMORY when the parts pass 2^24 limbs or T_malloc fails.
  int Carve(std::initializer_list<LimbPart> parts) {
    long limbs = 0;
    for (const LimbPart &part : parts) limbs += part.limbs;
    if (limbs > (1 << 24)) return CMP_MEMORY;
    bytes_ = (unsigned int)limbs * (unsigned int)sizeof(Limb);
    block_ = (Limb *)T_malloc(bytes_);
    if (block_ == nullptr) return CMP_MEMORY;
    T_memset(block_, 0, bytes_);
    Limb *next = block_;
    for (const LimbPart &part : parts) *part.at = next, next += part.limbs;
    return 0;
  }

 private:
  Limb *block_ = nullptr;
  unsigned int bytes_ = 0;
};

// x = v[0..m); allocates x's words (CMP_MEMORY).
int FromLimbs(const Limb *v, int m, CMPInt *x);

// Long division of u (ul limbs) by v (vl limbs, top limb non-zero, ul >= vl):
// quotient to q (ul - vl + 1 limbs, may be null), remainder to r (vl limbs).
// work: ul + vl + 1 limbs.
void DivModLimbs(const Limb *u, int ul, const Limb *v, int vl, Limb *q, Limb *r, Limb *work);

// rr = R^2 mod v, R = 2^(64 vl), for v of vl limbs with its top limb
// non-zero. work: 5 vl + 3 limbs.
void MontRR(const Limb *v, int vl, Limb *rr, Limb *work);

// The Montgomery constants of one odd modulus, worked out once and kept
// with a key (RSA keeps them for n, p and q), so that exponentiations and
// products under that modulus skip the division for R^2 mod n. Moduli up to
// 2048 bits; m = 0 when nothing is kept (callers then work them out).
struct MontModulus {
  static constexpr int kMaxLimbs = 32;
  int m;    // limbs of n
  Limb n0;  // -n^-1 mod 2^64
  Limb n[kMaxLimbs];
  Limb rr[kMaxLimbs];  // R^2 mod n, R = 2^(64 m)
};

// Fills known for an odd n above 1 of at most kMaxLimbs limbs; otherwise
// sets known->m = 0. Allocates nothing. The division's scratch is wiped
// unless n is public (publicModulus: no T_ call at all).
void MontModulusSet(MontModulus *known, const CMPInt *n, bool publicModulus = false);
// Clears everything known kept (R^2 mod p tells p).
void MontModulusWipe(MontModulus *known);

// result = a b mod n for a and b below n, where known is set for n: two
// Montgomery products (the second by R^2), nothing allocated but the
// result's words. 0 or CMP_MEMORY.
int MontModMultiply(const MontModulus *known, const CMPInt *a, const CMPInt *b, CMPInt *result);

// out = x mod n on known's limbs, for x of at most 2 kMaxLimbs limbs.
void MontModulusReduce(const MontModulus *known, const CMPInt *x, Limb *out);
// The same in the caller's work: 2 lx + m + 1 limbs for x of lx limbs, left
// holding x and the division's remains (the caller clears it). No T_ call.
void MontModulusReduceIn(const MontModulus *known, const CMPInt *x, Limb *out, Limb *work);

// out = x^e mod n for x below n on known's kernels, e public and above 0:
// square and multiply along its bits. out may be x.
void MontPowPublic(const MontModulus *known, const Limb *x, const CMPInt *e, Limb *out);

// The recombination of the Chinese remainder theorem, for any m1 and m2:
// result = m2 + q ((m1 - m2) qInv mod p). Codes of the integer routines.
int CRTCombine(const CMPInt *m1, const CMPInt *m2, const CMPInt *p, const CMPInt *q,
               const CMPInt *qInv, CMPInt *result);

// x^-1 mod n for odd n above 1 and x below n, by the binary GCD on limbs:
// 0, CMP_NO_INVERSE or CMP_MEMORY; -1 if it could not finish (the caller
// then takes the Euclidean method).
int InvertOdd(const CMPInt *x, const CMPInt *n, CMPInt *result);

// Inversion by division steps (cmp_divsteps.cpp): constant time, the work
// fixed by the bit length of the odd modulus p. delta, the steps' balance,
// starts at 1 or at 1/2 (the shorter proven bound, where there is one).
enum class DivstepStart { kOne, kHalf };

// The constants of one p:
struct DivstepModulus {
  int n;        // limbs of p
  int s62;      // signed 62-bit limbs that hold values in (-2p, 2p)
  int batches;  // batches of 60 steps that always bring g to zero
  DivstepStart start;
  Limb pInv62;  // p^-1 mod 2^62
};

// For an odd p of n limbs whose top limb is not zero.
void DivstepPrepare(const Limb *p, int n, DivstepModulus *c);
// The same for a secret p whose bit length, bits, is public: nothing is
// read of its top limb.
void DivstepPrepareBits(const Limb *p, int n, int bits, DivstepModulus *c);

// Work of DivstepInvert, in 64-bit words.
inline constexpr int DivstepWork(int s62) { return 5 * s62; }

// r = a^-1 mod p for a below p (n limbs each; r may be a). Answers
// all-ones when gcd(a, p) = 1, else 0, and r is then some value that is
// not an inverse (0 for a = 0). work: DivstepWork(c->s62) words, left
// holding values of the computation (the caller wipes it).
Limb DivstepInvert(const DivstepModulus *c, const Limb *p, const Limb *a, Limb *r,
                   std::int64_t *work);

// InvertOdd's contract by division steps: x^-1 mod n for odd n above 1 and
// x below n, with no branch or address on x (only whether it has an
// inverse is public). 0, CMP_NO_INVERSE or CMP_MEMORY; it allocates what
// InvertOdd does (one block, then the result's words).
int InvertOddSecret(const CMPInt *x, const CMPInt *n, CMPInt *result);

// Inverses of secret values for any modulus (cmp_invert_secret.cpp): odd
// moduli by division steps, even ones (RSA's phi, p - 1) through the
// modulus's inverse modulo an odd x. Constant time in the values of x and
// n; public are their lengths, their parities and whether the inverse
// exists. The results and codes are those of the routine named:
// CMP_ModInvert's (x below n),
int ModInvertSecret(const CMPInt *x, const CMPInt *n, CMPInt *result);
// x reduced modulo n (CMP_ModularReduce), then CMP_ModInvert,
int ModInvertReducedSecret(const CMPInt *x, const CMPInt *n, CMPInt *result);
// and CMP_ModInvert for x below n, CMP_NOT_BELOW_MODULUS for x = n, the
// reduced inverse above n.
int GeneralizedModInvertSecret(const CMPInt *x, const CMPInt *n, CMPInt *result);

// Division and gcd of secrets (cmp_divide_secret.cpp, cmp_gcd_secret.cpp):
// the work is fixed by the lengths given, and no branch or address depends
// on the values. Public are the lengths alone.
//
// q = x / d and r = x mod d for x of xBits bits (in ceil(xBits / 64) limbs)
// and d of m limbs, d not zero (its top limb may be): q gets
// ceil(xBits / 64) limbs (q may be null), r gets m + 1 limbs, the top one 0.
void DivideBitsSecret(const Limb *x, int xBits, const Limb *d, int m, Limb *q, Limb *r);
// CMP_Divide's values for a non-zero d (CMP_DIVIDE_BY_ZERO for d = 0, which
// is public), either output may be null. The results are normalised, their
// lengths found without a branch and published; a caller that must not
// show them works on the limbs. 0, CMP_DIVIDE_BY_ZERO or CMP_MEMORY.
int DivideSecret(const CMPInt *x, const CMPInt *d, CMPInt *quotient, CMPInt *remainder);
// g = gcd(a, b) for a below 2^aBits and b below 2^bBits, both in m limbs
// (0 when both are 0). work: 3 m limbs, left holding values of the
// computation (the caller wipes it).
void GcdLimbsSecret(const Limb *a, int aBits, const Limb *b, int bBits, int m, Limb *g, Limb *work);
// CMP_ComputeGCD's value and codes: CMP_GCD_OF_ZEROS when both are 0 (which
// is public), else 0 or CMP_MEMORY; the result as DivideSecret's.
int GcdSecret(const CMPInt *a, const CMPInt *b, CMPInt *result);

// Arithmetic of secrets whose lengths are public (cmp_arith_secret.cpp):
// loops fixed by the operands' lengths, and each result normalised with its
// length found without a branch and published. The result is distinct
// from the operands.
// result = a b + c (c may be null): CMP_Multiply's value (and CMP_Add's
// after it). 0 or CMP_MEMORY.
int MultiplyAddSecret(const CMPInt *a, const CMPInt *b, const CMPInt *c, CMPInt *result);
// result = a - b mod n for a and b below n: CMP_ModSubtract's value. 0,
// CMP_BAD_ARGUMENT (a or b longer than n) or CMP_MEMORY.
int ModSubtractSecret(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);
// result = a + b mod n for a and b below n: CMP_ModAdd's value. 0,
// CMP_BAD_ARGUMENT (a or b longer than n) or CMP_MEMORY.
int ModAddSecret(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);
// *less all-ones when a < b, *equal all-ones when a = b, else 0: one pass
// over the longer's words, public lengths.
void CompareSecret(const CMPInt *a, const CMPInt *b, CMPWord *less, CMPWord *equal);
// a and b exchanged where swap is all-ones, for a and b of the same length.
void SwapIfSecret(CMPWord swap, CMPInt *a, CMPInt *b);
// x = x + a where add is all-ones, x unchanged where it is 0; the length
// as the others' (x may gain a word of space). 0 or CMP_MEMORY.
int AddIfSecret(CMPWord add, const CMPInt *a, CMPInt *x);
// result = a - b (CMP_Subtract's value; CMP_NEGATIVE for b above a,
// which is public), result may be a. 0, CMP_NEGATIVE or CMP_MEMORY.
int SubtractSecret(const CMPInt *a, const CMPInt *b, CMPInt *result);
// x = x / 2 (rounded down), its length as the others'.
void HalveSecret(CMPInt *x);
// result = x - 1 (CMP_Subtract's value and codes), result may be x. The
// parity of x is public: an odd x only loses its low bit, and an even one
// (never a prime) takes the subtraction.
int LessOneSecret(const CMPInt *x, CMPInt *result);

// Whether x (length at least 1) is odd, published: a candidate prime's
// parity is public, every one being odd by construction.
inline bool OddPublished(const CMPInt *x) {
  CMPWord odd = x->value[0] & 1;
  VESKA_DECLASSIFY(&odd, sizeof odd);
  return odd != 0;
}

// The length of v[0..len) normalised (at least 1), found without a branch
// on the words, and published.
int PublishedLength(const CMPWord *v, int len);

// The bit length of x (CMP_BitLengthOfCMPInt's, 0 for 0), found without a
// branch on the words and then published: for the secret-value routines,
// which take bit lengths as public.
inline int PublishedBitLength(const CMPInt *x) {
  uint32_t bits = 0;
  for (int i = 0; i < x->length; ++i) {
    const CMPWord w = x->value[i];
    const uint32_t here = (uint32_t)(32 * i + 32 - __builtin_clz(w | 1));
    bits = ct::Select<uint32_t>(~ct::ZeroMask<uint32_t>(w), here, bits);
  }
  VESKA_DECLASSIFY(&bits, sizeof bits);
  return (int)bits;
}

// result = a b mod n (n normalised, non-zero) on limbs; result may be a or
// b. 0 or CMP_MEMORY.
int ModMultiplyLimbs(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);

// result = a b mod n for odd n, a below 2^(64 LimbCount(n)) and b below n,
// with neither branches nor addresses on the values of a and b. The result
// keeps n's word count (leading zero words included, so its length says
// nothing about it): only the secret-value routines take it as it is.
// 0, CMP_BAD_MODULUS, CMP_BAD_ARGUMENT (a or b longer than n's limbs) or
// CMP_MEMORY.
int ModMultiplySecret(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *result);

// Which Montgomery kernels an exponentiation may use: the fastest the
// processor runs (for the CRT halves the radix-2^52 IFMA kernel where it
// applies), the fastest on 64-bit limbs (MULX where the processor has it),
// or only the portable ones. Tests run all three on the same vectors.
enum class KernelChoice { Best, Limb64, PortableOnly };

// How the exponent is walked. Sliding windows follow the exponent's bits
// and suit public exponents; Fixed runs the same squarings and products
// for every exponent of a bit length and reads its table by scanning every
// entry, so no branch or memory address depends on the exponent's bits.
enum class ExpSchedule { Sliding, Fixed };

// CMP_ModExp with the schedule and kernels named: same results, codes and
// surrender polls. The result's words are written up to twice the limbs of
// the modulus (zeros above its length), and its length is found without a
// branch on them.
// known, when set for the modulus, gives its Montgomery constants.
int ModExpWith(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus, CMPInt *result,
               SurrenderContext *surrender, ExpSchedule schedule, KernelChoice choice,
               const MontModulus *known = nullptr);

// The T_ calls CMP_ModExp makes for this exponent and modulus, without its
// work or its polls: its workspace taken and zeroed, result given the
// modulus's limbs (the value left is 0), the workspace wiped and freed. For
// callers that compute the power another way while the application's
// allocator sees the same blocks as before. 0 or CMP_MEMORY.
int ModExpBlocks(const CMPInt *exponent, const CMPInt *modulus, CMPInt *result);
// The same for CMP_ModMultiply of factors of aLimbs and bLimbs limbs:
// its block taken, result = v (m limbs; aLimbs + bLimbs of them when that
// is fewer, as CMP_ModMultiply writes a short product) written, the block
// wiped and freed.
int ModMultiplyBlocks(int aLimbs, int bLimbs, const Limb *v, int m, CMPInt *result);

// CMP_ModExpCRT (fixed windows) with the kernels named; knownP and knownQ,
// when set, give the constants of p and q. With Best, on a processor with
// AVX-512 IFMA, both halves run at once on the radix-2^52 kernel when p and
// q are kept, of 8 limbs each or of 16 each, and x has at most 2 kMaxLimbs
// limbs: same results, codes, polls and allocations.
int ModExpCRTWith(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dP,
                  const CMPInt *dQ, const CMPInt *qInv, CMPInt *result, SurrenderContext *surrender,
                  KernelChoice choice, const MontModulus *knownP = nullptr,
                  const MontModulus *knownQ = nullptr);

// out = x1^e1 x2^e2 mod n on known's kernels, for x1 and x2 below n and
// public exponents of at most 64 kMaxLimbs bits (CMP_BAD_ARGUMENT above):
// one chain of squarings with the sliding windows of both exponents
// interleaved. Variable time: every value here is public. Polls as
// CMP_ModExp(x1, e1) then CMP_ModExp(x2, e2) would, as many times, and
// answers CMP_CANCELLED when one says stop (out then unwritten); else 0.
// Allocates nothing; out may be x1 or x2.
int MontPowPublic2(const MontModulus *known, const Limb *x1, const CMPInt *e1, const Limb *x2,
                   const CMPInt *e2, Limb *out, SurrenderContext *surrender,
                   KernelChoice choice = KernelChoice::Best);

// One Miller-Rabin round for a secret odd n above 2 and a base below n:
// *passed 1 when base^t = 1 or base^(2^j t) = -1 for some j < s, where
// n - 1 = 2^s t with t odd. The power runs over the bits of n - 1 itself:
// fixed windows down to its last 32 bits, then a bit at a time, checking
// each value against 1 and -1 by masks, so neither s nor where the chain
// meets -1 shows; only when s passes 32 (odds 2^-32) does every bit go one
// at a time. Polls as CMP_ModExp(base, t, n) would, as many times. 0,
// CMP_BAD_MODULUS, CMP_NOT_BELOW_MODULUS, CMP_CANCELLED or CMP_MEMORY.
int MillerRabinSecret(const CMPInt *base, const CMPInt *n, int *passed, SurrenderContext *surrender,
                      KernelChoice choice = KernelChoice::Best);

// CMP_LucasLehmerTest with the kernels named: the ladder runs in
// Montgomery form on n's limbs. Same results and codes. With secretN, D is
// chosen from the first 64 entries of its list by masks, every entry's
// Jacobi symbol taken, so no branch or address shows which one it is; only
// when none fits (a square, or a prime at odds near 2^-59) does the search
// go on by the public path.
int LucasTestWith(const CMPInt *n, int *result, SurrenderContext *surrender, KernelChoice choice,
                  bool secretN = false);

}  // namespace veska

#endif
