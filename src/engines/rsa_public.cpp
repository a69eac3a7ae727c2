// Raw RSA public operation: y = x^e mod n on whole modulus-length blocks.
#include "support/memory.h"
#include "engines/engine_int.h"
#include "engines/rsa.h"
#include "engines/rsa_blocks.h"
#include "engines/status.h"

namespace veska {

namespace {

// Zero may be held as no words at all or as one zero word; both forms count.
bool IsZero(const CMPInt *x) { return x->length == 0 || (x->length == 1 && x->value[0] == 0); }

// One block. The exponentiation rejects a base not below n
// (CMP_NOT_BELOW_MODULUS, folded to ALG_ERR_DATA).
int PublicBlock(A_RSA_CTX *context, unsigned char *output, unsigned int room,
                const unsigned char *input, SurrenderContext *surrender) {
  const unsigned int k = context->blockLen;
  // Checked before any arithmetic, so a block that does not fit costs nothing and writes nothing.
  if (room < k) return ALG_ERR_OUTPUT_LEN;
  EngineInt x, y;
  int status = CMP_OctetStringToCMPInt(input, k, x.get());
  if (status == 0)
    status = RSAModExp(&context->operations, x.get(), &context->exponent, &context->modulus,
                       y.get(), surrender, &context->montN);
  unsigned int written;
  // The result is written at the full k octets, leading zeros included, so the output blocks stay
  // aligned: with k = 128, y = 5 comes out as 127 zero octets and then 05.
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(y.get(), k, room, &written, output);
  return ALG_ErrorCode(status);
}

}  // namespace

// Takes the Montgomery path only when the table still holds the default CMP_ModExp and known has
// been set up (m not 0); otherwise the table's function runs from the plain modulus. known must
// belong to the same modulus, as nothing here compares the two.
int RSAModExp(const A_ModularOperations *operations, const CMPInt *base, const CMPInt *exponent,
              const CMPInt *modulus, CMPInt *result, SurrenderContext *surrender,
              const MontModulus *known) {
  if (operations->ModExp != CMP_ModExp || known->m == 0)
    return operations->ModExp(base, exponent, modulus, result, surrender);
  // A sliding window follows the bits of the exponent, which suits the public exponent that the
  // blinding, the CRT check and PublicBlock pass.
  return ModExpWith(base, exponent, modulus, result, surrender, ExpSchedule::Sliding,
                    KernelChoice::Best, known);
}

// The same choice as in RSAModExp, for one product. result may be one of the factors: the blinding
// code passes x as both b and result.
int RSAModMultiply(CMP_ModMultiplyFunction modMultiply, const CMPInt *a, const CMPInt *b,
                   const CMPInt *n, CMPInt *result, const MontModulus *known) {
  if (modMultiply != CMP_ModMultiply || known->m == 0) return modMultiply(a, b, n, result);
  return MontModMultiply(known, a, b, result);
}

int ALG_RSAInit(A_RSA_CTX *context, const ITEM *key) {
  // These fields are set before the first step that can fail, so an early return leaves no member
  // indeterminate, and the null buffer makes Update answer ALG_ERR_NOT_INITIALIZED.
  context->montN.m = 0;
  CMP_Constructor(&context->modulus);
  CMP_Constructor(&context->exponent);
  context->buffer = nullptr;
  context->blockLen = 0;
  context->bufferLen = 0;
  // key points to two items: the modulus first, the public exponent second.
  int status = CMP_OctetStringToCMPInt(key[0].data, key[0].len, &context->modulus);
  if (status == 0) status = CMP_OctetStringToCMPInt(key[1].data, key[1].len, &context->exponent);
  if (status != 0) return ALG_ErrorCode(status);
  const CMPInt *e = &context->exponent;
  // With e = 1, y = x^1 mod n is x itself, so the output would be the plain input.
  if (e->length == 1 && e->value[0] == 1) return ALG_ERR_EXPONENT_ONE;
  // A zero modulus has no blocks: Update could never advance.
  if (IsZero(&context->modulus)) return ALG_ERR_DATA;
  // An exponent longer than the modulus only costs time: every operation
  // would run a multiplication per exponent bit.
  if (CMP_BitLengthOfCMPInt(e) > CMP_BitLengthOfCMPInt(&context->modulus))
    return ALG_ERR_EXPONENT_LEN;
  // Bits rounded up to octets, from the value and not from key[0].len: 1024 bits give k = 128,
  // 1025 bits give 129, and leading zero octets in the key add nothing.
  const std::uint32_t k = ((std::uint32_t)CMP_BitLengthOfCMPInt(&context->modulus) + 7) / 8;
  context->buffer = (unsigned char *)T_malloc(k);
  if (context->buffer == nullptr) return ALG_ERR_MEMORY;
  context->blockLen = k;
  context->bufferLen = 0;
  MontModulusSet(&context->montN, &context->modulus);
  return 0;
}

int ALG_RSAUpdate(A_RSA_CTX *context, unsigned char *output, unsigned int *outputLen,
                  unsigned int maxOutputLen, const unsigned char *input, unsigned int inputLen,
                  SurrenderContext *surrender) {
  *outputLen = 0;
  if (context->buffer == nullptr) return ALG_ERR_NOT_INITIALIZED;
  return RSAProcessBlocks(context->blockLen, context->buffer, &context->bufferLen, output,
                          outputLen, maxOutputLen, input, inputLen,
                          [&](unsigned char *out, unsigned int room, const unsigned char *in) {
                            return PublicBlock(context, out, room, in, surrender);
                          });
}

// Nothing is padded here: octets of a partial block still waiting make the total length an error.
// They stay in the buffer, as Final resets nothing.
int ALG_RSAFinal(A_RSA_CTX *context) { return context->bufferLen != 0 ? ALG_ERR_LEN : 0; }

void ALG_RSAContextDestroy(A_RSA_CTX *context) {
  MontModulusWipe(&context->montN);
  CMP_Destructor(&context->modulus);
  CMP_Destructor(&context->exponent);
  // blockLen is the buffer's allocated size, so it must be read here before it is cleared below.
  VK_WipeAndFree(context->buffer, context->blockLen);
  context->buffer = nullptr;
  context->blockLen = 0;
  context->bufferLen = 0;
}

}  // namespace veska
