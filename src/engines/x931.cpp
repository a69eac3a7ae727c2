// ANSI X9.31 block format (6B BB .. BB BA hash id CC) and the remaps of the
// representative around the RSA operations.
#include "support/memory.h"
#include "engines/engine_int.h"
#include "engines/rsa.h"
#include "engines/status.h"

namespace veska {

namespace {

// Repeats the id in both nibbles, so id 3 gives 0x33; the cast keeps just the low byte.
inline unsigned char IdByte(unsigned int id) { return (unsigned char)((id << 4) | id); }

}  // namespace

// Reports nothing when the sizes do not fit: output is then left untouched, so the caller must
// have checked the lengths.
void ALG_X931HashEncap(const unsigned char *hash, unsigned int hashLen, unsigned int blockLen,
                       unsigned int hashId, unsigned char *output) {
  // The fixed bytes need four octets beside the hash.
  if (blockLen < 4 || hashLen > blockLen - 4) return;
  // With blockLen 128 and hashLen 20, pad is 104: BB fills bytes 1 to 104, BA is byte 105, the
  // hash takes 106 to 125, the id is 126 and CC is 127.
  const unsigned int pad = blockLen - hashLen - 4;  // 0xBB bytes
  // The hash moves first, and with memmove, because it may already lie inside output, where the
  // fixed bytes would overwrite it.
  if (hashLen > 0) T_memmove(output + blockLen - hashLen - 2, hash, hashLen);
  output[0] = hashLen == 0 ? 0x4B : 0x6B;
  T_memset(output + 1, 0xBB, pad);
  output[blockLen - hashLen - 3] = 0xBA;
  output[blockLen - 2] = IdByte(hashId);
  output[blockLen - 1] = 0xCC;
}

int ALG_X931HashExtract(const unsigned char *block, unsigned int hashLen, unsigned int blockLen,
                        unsigned int hashId, unsigned char *output) {
  // This bound also keeps the unsigned subtractions below from wrapping.
  if (blockLen < 4 || hashLen > blockLen - 4) return ALG_ERR_DATA;
  if (block[0] != (hashLen == 0 ? 0x4B : 0x6B)) return ALG_ERR_DATA;
  for (unsigned int i = 1; i <= blockLen - hashLen - 4; ++i)
    if (block[i] != 0xBB) return ALG_ERR_DATA;
  if (block[blockLen - hashLen - 3] != 0xBA) return ALG_ERR_DATA;
  if (block[blockLen - 2] != IdByte(hashId)) return ALG_ERR_DATA;
  if (block[blockLen - 1] != 0xCC) return ALG_ERR_DATA;
  // Output is written only after every fixed byte has matched, so a refused block leaves it alone.
  if (hashLen > 0) T_memcpy(output, block + blockLen - hashLen - 2, hashLen);
  return 0;
}

int RSA_CRT_X931RemapInput(A_RSA_CRT_CTX *context, unsigned char *block, unsigned int blockLen,
                           SurrenderContext *surrender) {
  // Only an even public exponent needs the remap; otherwise the block stays as it is.
  if (context->e.length == 0 || CMP_IsCMPOdd(&context->e)) return 0;
  EngineInt x;
  int status = CMP_OctetStringToCMPInt(block, blockLen, x.get());
  int symbol = 0;
  if (status == 0) status = CMP_EvaluateJacobiSymbol(&symbol, x.get(), &context->n, surrender);
  if (status != 0 || symbol == 1) return status;
  // A strong key's n is 5 mod 8, so (2/n) = -1 and halving makes the symbol 1.
  status = CMP_ShiftRightByBits(1, x.get());
  // The block ends in CC, so x is 12 mod 16 and halves exactly to 6 mod 8. The fixed length keeps
  // any leading zero bytes.
  unsigned int written;
  if (status == 0)
    status = CMP_CMPIntToFixedLenOctetStr(x.get(), blockLen, blockLen, &written, block);
  return status;
}

// Replaces s by the smaller of s and n - s, in place and at the same length. With n = 21, s = 15
// becomes 6, while s = 6 stays.
int RSA_CRT_X931RemapOutput(A_RSA_CRT_CTX *context, unsigned char *output,
                            unsigned int *outputLen) {
  if (*outputLen == 0) return 0;
  EngineInt s, other;
  int status = CMP_OctetStringToCMPInt(output, *outputLen, s.get());
  if (status != 0) return status;
  if (CMP_Compare(s.get(), &context->n) >= 0) return CMP_NOT_BELOW_MODULUS;
  if ((status = CMP_Subtract(&context->n, s.get(), other.get())) != 0) return status;
  if (CMP_Compare(s.get(), other.get()) <= 0) return 0;
  unsigned int written;
  return CMP_CMPIntToFixedLenOctetStr(other.get(), *outputLen, *outputLen, &written, output);
}

// Undoes both remaps by residue: the representative ends in CC, so it is 12 mod 16, and that tells
// which form t has.
int RSA_X931RemapOutput(A_RSA_CTX *context, unsigned char *output, unsigned int *outputLen) {
  const CMPInt *n = &context->modulus;
  EngineInt t, ir;
  int status = CMP_OctetStringToCMPInt(output, *outputLen, t.get());
  if (status != 0) return status;
  if (CMP_Compare(t.get(), n) >= 0) return ALG_ERR_DATA;
  const CMPWord low = t->value[0];
  if (context->exponent.length > 0 && CMP_IsCMPOdd(&context->exponent)) {
    if (low % 16 == 12) {
      status = CMP_Move(t.get(), ir.get());
    } else {
      if ((status = CMP_Subtract(n, t.get(), ir.get())) != 0) return status;
      if (ir->value[0] % 16 != 12) return ALG_ERR_DATA;
    }
  } else {
    // With n = 5 mod 8, the representative is 4 mod 8 and its half 6; their complements n - t are
    // 1 and 7.
    switch (low % 8) {
      case 4:
        status = CMP_Move(t.get(), ir.get());
        break;
      case 6:
        // Doubling 6 or 14 mod 16 gives 12 mod 16 again.
        status = CMP_Add(t.get(), t.get(), ir.get());
        break;
      case 7:
        status = CMP_Subtract(n, t.get(), ir.get());
        if (status == 0) status = CMP_Add(ir.get(), ir.get(), ir.get());
        break;
      case 1:
        status = CMP_Subtract(n, t.get(), ir.get());
        break;
      default:
        return ALG_ERR_DATA;
    }
  }
  if (status != 0) return status;
  // A genuine representative is below n; a forged doubling may not fit the
  // caller's buffer.
  if (CMP_Compare(ir.get(), n) >= 0) return ALG_ERR_DATA;
  return CMP_CMPIntToOctetString(ir.get(), *outputLen, outputLen, output);
}

}  // namespace veska
