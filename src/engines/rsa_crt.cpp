// RSA private operation by the Chinese remainder theorem, optionally
// blinded: y = x^d mod n from p, q, dP, dQ and qInv.
#include <initializer_list>

#include "support/ct.h"
#include "support/memory.h"
#include "engines/engine_int.h"
#include "engines/rsa.h"
#include "engines/rsa_blocks.h"
#include "engines/status.h"

namespace veska {

namespace {

// Each part of the key and the integer the context keeps it in, n first.
struct KeyPart {
  ITEM RSAPrivateKeyInfo::*item;
  CMPInt A_RSA_CRT_CTX::*value;
};
constexpr KeyPart kKeyParts[] = {
    {&RSAPrivateKeyInfo::modulus, &A_RSA_CRT_CTX::n},
    {&RSAPrivateKeyInfo::publicExponent, &A_RSA_CRT_CTX::e},
    {&RSAPrivateKeyInfo::privateExponent, &A_RSA_CRT_CTX::d},
    {&RSAPrivateKeyInfo::prime1, &A_RSA_CRT_CTX::p},
    {&RSAPrivateKeyInfo::prime2, &A_RSA_CRT_CTX::q},
    {&RSAPrivateKeyInfo::exponent1, &A_RSA_CRT_CTX::dP},
    {&RSAPrivateKeyInfo::exponent2, &A_RSA_CRT_CTX::dQ},
    {&RSAPrivateKeyInfo::coefficient, &A_RSA_CRT_CTX::qInv},
};

bool IsZero(const CMPInt *x) { return x->length == 0 || (x->length == 1 && x->value[0] == 0); }

// y^e against the input x. An even e (X9.31 keys) gives y^e = x or n - x,
// whichever is a square; one faulty half still fails both.
bool MatchesInput(const A_RSA_CRT_CTX *context, const CMPInt *check, const CMPInt *x) {
  if (CMP_Compare(check, x) == 0) return true;
  if (CMP_IsCMPOdd(&context->e)) return false;
  EngineInt sum;
  return CMP_Add(check, x, sum.get()) == 0 && CMP_Compare(sum.get(), &context->n) == 0;
}

// The same test modulo p and modulo q where n = p q and the default
// exponentiation runs: by the Chinese remainder theorem it says the same as
// modulo n, on numbers of half the size, at about half the cost. 1 when y
// matches, 0 when not, -1 where the test does not apply. The halves of x
// and y are values modulo p and q (x mod q and q - x mod q add up to q):
// they are compared by masks and wiped before the return; only the answer
// is public.
int MatchesByHalves(const A_RSA_CRT_CTX *context, const CMPInt *y, const CMPInt *x) {
  if (!context->nIsPQ || context->operations.ModExp != CMP_ModExp || context->montN.m == 0 ||
      context->montP.m == 0 || context->montQ.m == 0 || IsZero(&context->e))
    return -1;
  Limb same = ~(Limb)0, negated = ct::MaskOf<Limb>(CMP_IsCMPOdd(&context->e) ? 0 : 1);
  Limb yh[MontModulus::kMaxLimbs], xh[MontModulus::kMaxLimbs], minus[MontModulus::kMaxLimbs];
  for (const MontModulus *h : {&context->montP, &context->montQ}) {
    MontModulusReduce(h, y, yh);
    MontModulusReduce(h, x, xh);
    MontPowPublic(h, yh, &context->e, yh);
    // minus = -x mod h: h - xh, or 0 for xh = 0.
    Limb borrow = 0;
    for (int i = 0; i < h->m; ++i) {
      unsigned __int128 d = (unsigned __int128)h->n[i] - xh[i] - borrow;
      minus[i] = (Limb)d;
      borrow = (Limb)(d >> 64) & 1;
    }
    const Limb some = ~ct::ZeroMaskWords(xh, (std::size_t)h->m);
    for (int i = 0; i < h->m; ++i) minus[i] &= some;
    same &= ct::EqualMaskWords(yh, xh, (std::size_t)h->m);
    negated &= ct::EqualMaskWords(yh, minus, (std::size_t)h->m);
  }
  // Without T_ calls: the application's T_ routines saw none here before.
  for (Limb *v : {yh, xh, minus}) VK_WipeUntraced(v, sizeof yh);
  bool match = (same | negated) != 0;
  VESKA_DECLASSIFY(&match, sizeof match);
  return match ? 1 : 0;
}

// n = p q with q qInv = 1 mod p, so p and q are coprime and a test modulo
// p and modulo q says what one modulo n says (a key with p = q, or with a
// common factor, passes the halves where n fails).
bool HalvesSpeakForN(const A_RSA_CRT_CTX *context) {
  if (context->montP.m == 0) return false;
  EngineInt pq, qModP, one;
  if (CMP_Multiply(&context->p, &context->q, pq.get()) != 0 ||
      CMP_Compare(pq.get(), &context->n) != 0)
    return false;
  if (CMP_ModularReduce(&context->q, &context->p, qModP.get()) != 0) return false;
  if (CMP_ModMultiply(qModP.get(), &context->qInv, &context->p, one.get()) != 0) return false;
  return one->length == 1 && one->value[0] == 1;
}

int CRTBlock(A_RSA_CRT_CTX *context, unsigned char *output, unsigned int room,
             const unsigned char *input, SurrenderContext *surrender) {
  const unsigned int k = context->blockLen;
  if (room < k) return ALG_ERR_OUTPUT_LEN;
  EngineInt x, y, inverse, check;
  int status = CMP_OctetStringToCMPInt(input, k, x.get());
  if (status != 0) return ALG_ErrorCode(status);
  if (CMP_Compare(x.get(), &context->n) >= 0) return ALG_ERR_DATA;
  if (context->blinding &&
      (status = BlindingMultiply(context, inverse.get(), x.get(), surrender)) != 0)
    return ALG_ErrorCode(status);
  if (context->operations.ModExpCRT == CMP_ModExpCRT)
    status = ModExpCRTWith(x.get(), &context->p, &context->q, &context->dP, &context->dQ,
                           &context->qInv, y.get(), surrender, (KernelChoice)context->kernels,
                           &context->montP, &context->montQ);
  else
    status = context->operations.ModExpCRT(x.get(), &context->p, &context->q, &context->dP,
                                           &context->dQ, &context->qInv, y.get(), surrender);
  // y leaves (unblinded first when blinding): what follows may branch on it.
  if (status == 0) {
    VESKA_DECLASSIFY(&y->length, sizeof y->length);
    VESKA_DECLASSIFY(y->value, (unsigned int)y->space * sizeof(CMPWord));
  }
  // A fault in one half would give a y from which gcd(y^e - x, n) factors
  // n: check y^e = x before y leaves (no polls, so their count stays).
  int matches = status == 0 ? MatchesByHalves(context, y.get(), x.get()) : -1;
  if (status == 0 && matches < 0) {
    status = RSAModExp(&context->operations, y.get(), &context->e, &context->n, check.get(),
                       nullptr, &context->montN);
    matches = status == 0 && MatchesInput(context, check.get(), x.get()) ? 1 : 0;
  }
  if (status == 0 && matches == 0) {
    VK_Wipe(y->value, (unsigned int)y->space * (unsigned int)sizeof(CMPWord));
    return ALG_ERR_DATA;
  }
  if (status == 0 && context->blinding)
    status = RSAModMultiply(CMP_ModMultiply, y.get(), inverse.get(), &context->n, y.get(),
                            &context->montN);
  unsigned int written;
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(y.get(), k, room, &written, output);
  return ALG_ErrorCode(status);
}

}  // namespace

int ALG_RSA_CRTInit(A_RSA_CRT_CTX *context, const RSAPrivateKeyInfo *key, unsigned int blinding) {
  return ALG_RSA_CRTInitWith(context, key, blinding, CpuFeaturesOfProcessor());
}

int ALG_RSA_CRTInitWith(A_RSA_CRT_CTX *context, const RSAPrivateKeyInfo *key, unsigned int blinding,
                        const CpuFeatures &features) {
  // Both halves at once on the IFMA kernel where the processor has it (the
  // integer layer takes it for the halves it fits), else the 64-bit limb
  // kernels with MULX or the AVX2 gather where it has those.
  KernelChoice kernels = KernelChoice::PortableOnly;
  if (features.avx512ifma)
    kernels = KernelChoice::Best;
  else if (features.adxBmi2 || features.avx2)
    kernels = KernelChoice::Limb64;
  context->kernels = (std::uint32_t)kernels;
  for (const KeyPart &part : kKeyParts) CMP_Constructor(&(context->*part.value));
  for (MontModulus *known : {&context->montN, &context->montP, &context->montQ}) known->m = 0;
  context->nIsPQ = 0;
  context->blinding = blinding;
  context->buffer = nullptr;
  context->bufferLen = 0;
  context->blockLen = 0;
  int status = CMP_OctetStringToCMPInt(key->modulus.data, key->modulus.len, &context->n);
  if (status != 0) return ALG_ErrorCode(status);
  if (IsZero(&context->n)) return ALG_ERR_DATA;
  const std::uint32_t k = ((std::uint32_t)CMP_BitLengthOfCMPInt(&context->n) + 7) / 8;
  context->buffer = (unsigned char *)T_malloc(k);
  if (context->buffer == nullptr) return ALG_ERR_MEMORY;
  context->blockLen = k;
  for (const KeyPart &part : kKeyParts) {
    if (part.value == &A_RSA_CRT_CTX::n) continue;  // read first, above
    const ITEM &item = key->*part.item;
    if ((status = CMP_OctetStringToCMPInt(item.data, item.len, &(context->*part.value))) != 0)
      return ALG_ErrorCode(status);
  }
  // Blinding raises to e: an exponent longer than n only costs time.
  if (CMP_BitLengthOfCMPInt(&context->e) > CMP_BitLengthOfCMPInt(&context->n))
    return ALG_ERR_EXPONENT_LEN;
  MontModulusSet(&context->montN, &context->n);
  MontModulusSet(&context->montP, &context->p);
  MontModulusSet(&context->montQ, &context->q);
  context->nIsPQ = HalvesSpeakForN(context);
  return 0;
}

int ALG_RSA_CRTUpdate(A_RSA_CRT_CTX *context, unsigned char *output, unsigned int *outputLen,
                      unsigned int maxOutputLen, const unsigned char *input, unsigned int inputLen,
                      SurrenderContext *surrender) {
  *outputLen = 0;
  if (context->buffer == nullptr) return ALG_ERR_NOT_INITIALIZED;
  return RSAProcessBlocks(context->blockLen, context->buffer, &context->bufferLen, output,
                          outputLen, maxOutputLen, input, inputLen,
                          [&](unsigned char *out, unsigned int room, const unsigned char *in) {
                            return CRTBlock(context, out, room, in, surrender);
                          });
}

int ALG_RSA_CRTFinal(A_RSA_CRT_CTX *context) { return context->bufferLen != 0 ? ALG_ERR_LEN : 0; }

void ALG_RSA_CRTContextDestroy(A_RSA_CRT_CTX *context) {
  for (const KeyPart &part : kKeyParts) CMP_Destructor(&(context->*part.value));
  for (MontModulus *known : {&context->montN, &context->montP, &context->montQ})
    MontModulusWipe(known);
  VK_WipeAndFree(context->buffer, context->blockLen);
  context->buffer = nullptr;
  context->blockLen = 0;
  context->bufferLen = 0;
}

}  // namespace veska
