// RSA engines: the raw public operation, the CRT private operation with
// optional blinding, the X9.31 block format and remaps, and key generation.
//
// Keys come as arrays of ITEMs of big-endian unsigned octets. Integer
// results are written as fixed-length big-endian blocks of the modulus
// length. Statuses are engine codes (engines/status.h) unless said
// otherwise.
#ifndef VESKA_ENGINES_RSA_H
#define VESKA_ENGINES_RSA_H

#include <cstdint>

#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "support/cpu.h"
#include "veska/info.h"
#include "veska/types.h"

namespace veska {

// ---- Raw public operation -----------------------------------------------------

struct A_RSA_CTX {
  std::uint32_t blockLen;   // k = byte length of the modulus
  unsigned char *buffer;    // k bytes: a partial input block
  std::uint32_t bufferLen;  // bytes waiting in buffer, always below k after a call
  CMPInt modulus;
  CMPInt exponent;
  A_ModularOperations operations;  // the engine calls ModExp
  MontModulus montN;               // n's Montgomery constants, set at Init
};

// key: {modulus, public exponent}. ALG_ERR_EXPONENT_ONE for e = 1,
// ALG_ERR_MEMORY without memory, ALG_ERR_DATA for an empty or zero modulus or
// an empty exponent.
int ALG_RSAInit(A_RSA_CTX *context, const ITEM *key);
int ALG_RSAUpdate(A_RSA_CTX *context, unsigned char *output, unsigned int *outputLen,
                  unsigned int maxOutputLen, const unsigned char *input, unsigned int inputLen,
                  SurrenderContext *surrender);
// ALG_ERR_LEN when a partial block is left.
int ALG_RSAFinal(A_RSA_CTX *context);
void ALG_RSAContextDestroy(A_RSA_CTX *context);

// ---- CRT private operation ------------------------------------------------------

struct A_RSA_CRT_CTX {
  std::uint32_t blinding;  // 1: every block is blinded
  std::uint32_t blockLen;  // k = byte length of n
  unsigned char *buffer;   // k bytes
  std::uint32_t bufferLen;
  CMPInt n, e, d, p, q, dP, dQ, qInv;  // d is loaded but not used
  A_ModularOperations operations;      // ModExpCRT; blinding: ModExp, ModInvert, ModMultiply
  // Montgomery constants of n, p and q, set at Init and cleared at destroy:
  // the default operations then skip their per-call divisions.
  MontModulus montN, montP, montQ;
  // 1 when n = p q with q qInv = 1 mod p (so p and q are coprime): checks
  // and inverses may then work modulo p and modulo q.
  std::uint32_t nIsPQ;
  // The KernelChoice of the CRT halves, made at Init from the processor's
  // features. (It sits in what was the record's tail padding: the record's
  // size, which the application's allocator sees, is unchanged.)
  std::uint32_t kernels;
};

// The key's parts by name (d is read but not used); blinding 0 or 1.
int ALG_RSA_CRTInit(A_RSA_CRT_CTX *context, const RSAPrivateKeyInfo *key, unsigned int blinding);
// The same with the processor features the CRT halves may use (tests pass
// kPortableOnly or a subset of the processor's).
int ALG_RSA_CRTInitWith(A_RSA_CRT_CTX *context, const RSAPrivateKeyInfo *key, unsigned int blinding,
                        const CpuFeatures &features);
int ALG_RSA_CRTUpdate(A_RSA_CRT_CTX *context, unsigned char *output, unsigned int *outputLen,
                      unsigned int maxOutputLen, const unsigned char *input, unsigned int inputLen,
                      SurrenderContext *surrender);
int ALG_RSA_CRTFinal(A_RSA_CRT_CTX *context);
void ALG_RSA_CRTContextDestroy(A_RSA_CRT_CTX *context);

// The operations' exponentiation (or product mod n); while that slot holds
// the default, the same computation on known's constants when it is set.
int RSAModExp(const A_ModularOperations *operations, const CMPInt *base, const CMPInt *exponent,
              const CMPInt *modulus, CMPInt *result, SurrenderContext *surrender,
              const MontModulus *known);
int RSAModMultiply(CMP_ModMultiplyFunction modMultiply, const CMPInt *a, const CMPInt *b,
                   const CMPInt *n, CMPInt *result, const MontModulus *known);

// x = x * r^e mod n and inverse = r^-1 mod n, r drawn from an MD5 generator
// seeded from p, q and x (the same block always gets the same r).
int BlindingMultiply(A_RSA_CRT_CTX *context, CMPInt *inverse, CMPInt *x,
                     SurrenderContext *surrender);

// Redraws of the blinding value before a block fails with ALG_ERR_DATA.
constexpr unsigned int kBlindingDraws = 32;

// ---- X9.31 -----------------------------------------------------------------------

// Writes the L-byte block for the H-byte hash and identifier id; the hash
// may already lie inside output. Writes nothing when L < H + 4.
void ALG_X931HashEncap(const unsigned char *hash, unsigned int hashLen, unsigned int blockLen,
                       unsigned int hashId, unsigned char *output);
// ALG_ERR_DATA unless the block has the format for hashLen and hashId; then the
// hash is copied out.
int ALG_X931HashExtract(const unsigned char *block, unsigned int hashLen, unsigned int blockLen,
                        unsigned int hashId, unsigned char *output);

// Integer statuses, CMP_CANCELLED when cancelled, ALG_ERR_DATA for an
// unrecognised representative.
int RSA_CRT_X931RemapInput(A_RSA_CRT_CTX *context, unsigned char *block, unsigned int blockLen,
                           SurrenderContext *surrender);
int RSA_CRT_X931RemapOutput(A_RSA_CRT_CTX *context, unsigned char *output, unsigned int *outputLen);
int RSA_X931RemapOutput(A_RSA_CTX *context, unsigned char *output, unsigned int *outputLen);

// ---- Key generation ------------------------------------------------------------

struct A_RSA_KEYGEN_CTX {
  std::uint32_t modulusBits;
  CMPInt n, e, d;
  CMPInt firstPrime, secondPrime;  // as found; the larger becomes p
  CMPInt dP, dQ, qInv;
  RSAPrivateKeyInfo result;  // points into resultBuffer
  unsigned char *resultBuffer;
  std::uint32_t resultBufferSize;
};

// Random bytes each engine reads.
unsigned int ALG_RSAKeyGenRandomLen(unsigned int modulusBits);
unsigned int ALG_StrongRSAKeyGenRandomLen(unsigned int modulusBits);

int ALG_RSAKeyGenInit(A_RSA_KEYGEN_CTX *context, int requireOddExponent,
                      const RSAKeyGenParams *params);
// The result lives in the context until it is destroyed. The random block
// is the caller's (the strong engine sets bits in it).
int ALG_RSAKeyGen(A_RSA_KEYGEN_CTX *context, RSAPrivateKeyInfo **result, unsigned char *random,
                  SurrenderContext *surrender);
int ALG_StrongRSAKeyGen(A_RSA_KEYGEN_CTX *context, RSAPrivateKeyInfo **result,
                        unsigned char *random, SurrenderContext *surrender);
// mode 1: d modulo (P - 1)(Q - 1); mode 0: modulo lcm(P - 1, Q - 1), halved
// for even e.
int ALG_RSAParameters(A_RSA_KEYGEN_CTX *context, const CMPInt *larger, const CMPInt *smaller,
                      int mode);
int ALG_SetRSAKeyGenResult(const CMPInt *larger, const CMPInt *smaller, A_RSA_KEYGEN_CTX *context,
                           RSAPrivateKeyInfo *result);
void ALG_RSAKeyGenContextDestroy(A_RSA_KEYGEN_CTX *context);

}  // namespace veska

#endif
