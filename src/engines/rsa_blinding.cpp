// Blinding of the RSA private operation: x becomes x * r^e mod n. r comes
// from an MD5 generator seeded with MD5(p || MD5(q || x)) (each prime
// zero-filled to a 64-byte multiple), so a block always gets the same r.
#include "support/memory.h"
#include "engines/engine_int.h"
#include "engines/md5.h"
#include "engines/md5_random.h"
#include "engines/rsa.h"
#include "engines/status.h"

namespace veska {

namespace {

unsigned int ByteLen(const CMPInt *x) { return ((unsigned int)CMP_BitLengthOfCMPInt(x) + 7) / 8; }
unsigned int Round64(unsigned int len) { return (len + 63) / 64 * 64; }

// Writes x's minimal octets at the start of the zeroed buffer.
int WriteMinimal(const CMPInt *x, unsigned char *buffer, unsigned int size, unsigned int *len) {
  T_memset(buffer, 0, size);
  *len = 0;
  if (ByteLen(x) == 0) return 0;
  return CMP_CMPIntToOctetString(x, size, len, buffer);
}

struct BlindingState {
  A_MD5_CTX md5;
  MD5RandomContext generator;
  unsigned char h[16];
  ~BlindingState() { VK_Wipe(this, sizeof *this); }
};

// r^-1 mod n from its inverses modulo p and modulo q (two half-size
// inverses cost about half of one modulo n), recombined as the CRT result
// is and checked by r r^-1 = 1 mod n. With n = p q, r has no inverse modulo
// n exactly when it has none modulo p or q. -1 where this does not apply or
// the check fails (a faulty qInv): the caller then inverts modulo n.
int InverseByHalves(const A_RSA_CRT_CTX *context, const CMPInt *r, CMPInt *inverse) {
  if (!context->nIsPQ || context->operations.ModInvert != CMP_ModInvert || context->montN.m == 0 ||
      context->montP.m == 0 || context->montQ.m == 0)
    return -1;
  EngineInt reduced, ip, iq, check;
  int status = CMP_ModularReduce(r, &context->p, reduced.get());
  if (status == 0) status = InvertOddSecret(reduced.get(), &context->p, ip.get());
  if (status == 0) status = CMP_ModularReduce(r, &context->q, reduced.get());
  if (status == 0) status = InvertOddSecret(reduced.get(), &context->q, iq.get());
  if (status == 0)
    status = CRTCombine(ip.get(), iq.get(), &context->p, &context->q, &context->qInv, inverse);
  if (status == 0) status = MontModMultiply(&context->montN, r, inverse, check.get());
  if (status == 0 && !(check->length == 1 && check->value[0] == 1)) return -1;
  return status;
}

}  // namespace

int BlindingMultiply(A_RSA_CRT_CTX *context, CMPInt *inverse, CMPInt *x,
                     SurrenderContext *surrender) {
  const unsigned int nLen = ByteLen(&context->n);
  const unsigned int pLen = Round64(ByteLen(&context->p)), qLen = Round64(ByteLen(&context->q));
  unsigned int size = nLen;
  if (pLen > size) size = pLen;
  if (qLen > size) size = qLen;
  unsigned char *buffer = (unsigned char *)T_malloc(size);
  if (buffer == nullptr) return ALG_ERR_MEMORY;
  BlindingState state;
  EngineInt r, t;
  unsigned int len;

  // h = MD5(q padded || x), then MD5(p padded || h).
  int status = WriteMinimal(&context->q, buffer, size, &len);
  if (status == 0) {
    A_MD5Init(&state.md5);
    A_MD5Update(&state.md5, buffer, qLen);
    status = WriteMinimal(x, buffer, size, &len);
  }
  if (status == 0) {
    A_MD5Update(&state.md5, buffer, len);
    A_MD5Final(&state.md5, state.h);
    status = WriteMinimal(&context->p, buffer, size, &len);
  }
  if (status == 0) {
    A_MD5Update(&state.md5, buffer, pLen);
    A_MD5Update(&state.md5, state.h, 16);
    A_MD5Final(&state.md5, state.h);
    A_MD5RandomInit(&state.generator);
    A_MD5RandomUpdate(&state.generator, state.h, 16);
  }

  // r below n (top byte cleared); redrawn while it has no inverse. A
  // one-byte modulus only ever gives r = 0, hence the bound.
  bool found = false;
  for (unsigned int draw = 0; status == 0 && !found && draw < kBlindingDraws; ++draw) {
    A_MD5RandomGenerateBytes(&state.generator, buffer, nLen);
    buffer[0] = 0;
    status = CMP_OctetStringToCMPInt(buffer, nLen, r.get());
    if (status == 0)
      status = RSAModExp(&context->operations, r.get(), &context->e, &context->n, t.get(),
                         surrender, &context->montN);
    if (status == 0) {
      status = InverseByHalves(context, r.get(), inverse);
      if (status == -1) status = context->operations.ModInvert(r.get(), &context->n, inverse);
      if (status == 0)
        found = true;
      else if (status == CMP_NO_INVERSE)
        status = 0;
    }
  }
  if (status == 0 && !found) status = ALG_ERR_DATA;
  if (status == 0)
    status = RSAModMultiply(context->operations.ModMultiply, t.get(), x, &context->n, x,
                            &context->montN);
  VK_WipeAndFree(buffer, size);
  return status;
}

}  // namespace veska
