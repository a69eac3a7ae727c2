/*
 * Runs one party's side of a Diffie-Hellman agreement as a small state machine over big integers.
 * Init loads and checks p and g, phase 1 turns random bytes into x and writes g^x mod p, and phase
 * 2 raises the other party's value to that x. The private x stays in the context between the
 * phases, which is why their order is enforced. Calls made out of order and a zero x leave the
 * state as it was; other phase errors reset it, so that Init is needed again.
 */
#include "engines/dh.h"

namespace veska {

namespace {

// Compared with the bit length of p's value, so leading zero bytes in the encoding do not count.
constexpr int kMaxPrimeBits = 2048;

// The state a failing phase leaves: the context must be initialised again.
AlgaeStatus Fail(ALG_DHKeyAgreeContext *context, int status) {
  context->state = 0;
  return ALG_ErrorCode(status);
}

// Writes v as exactly (bits(p) + 7) / 8 bytes, zero-filled on the left.
int WriteLikeP(const ALG_DHKeyAgreeContext *context, const CMPInt *v, unsigned char *out,
               unsigned int *outLen, unsigned int maxOut) {
  // A 1023-bit p gives (1023 + 7) / 8 = 128 bytes. The fixed width keeps the output length from
  // depending on the value. It never exceeds primeLength, which the phases check maxOut against.
  unsigned int len = (static_cast<unsigned int>(CMP_BitLengthOfCMPInt(&context->p)) + 7) / 8;
  return CMP_CMPIntToFixedLenOctetStr(v, len, maxOut, outLen, out);
}

// ORs the words together without stopping at the first nonzero one, as v is the private x. A
// length of 0 counts as zero.
bool IsZero(const CMPInt *v) {
  CMPWord any = 0;
  for (int i = 0; i < v->length; ++i) any |= v->value[i];
  return any == 0;
}

}  // namespace

AlgaeStatus ALG_DHKeyAgreeInit(ALG_DHKeyAgreeContext *context, const DHKeyAgreeParams *params) {
  // Stays 0 until every check has passed, so a failed Init leaves a context the phases refuse. The
  // constructors run before the first return, so Destroy has constructed integers to work on even
  // then.
  context->state = 0;
  CMP_Constructor(&context->p);
  CMP_Constructor(&context->g);
  CMP_Constructor(&context->otherValue);
  CMP_Constructor(&context->x);
  CMP_Constructor(&context->result);
  // A private value of no bits would publish y = 1 and agree on z = 1.
  if (params->exponentBits == 0) return ALG_ERR_INFO;
  // The private value may not take more bytes than the prime: a 128-byte prime allows up to 1024
  // exponent bits, while 1025 would need 129 bytes. This also turns away an empty prime.
  if (params->prime.len < ALG_DHRandomLength(params->exponentBits)) return ALG_ERR_INFO;
  context->primeLength = params->prime.len;
  context->exponentBits = params->exponentBits;
  int status = CMP_OctetStringToCMPInt(params->prime.data, params->prime.len, &context->p);
  if (status == 0 && CMP_BitLengthOfCMPInt(&context->p) > kMaxPrimeBits) return ALG_ERR_MODULUS_LEN;
  if (status == 0)
    status = CMP_OctetStringToCMPInt(params->base.data, params->base.len, &context->g);
  if (status != 0) return ALG_ErrorCode(status);
  // Also rejects p = 0, since no g is below it.
  if (CMP_Compare(&context->g, &context->p) >= 0) return ALG_ERR_INFO;
  context->state = 1;
  return ALG_OK;
}

AlgaeStatus ALG_DHKeyAgreePhase1(ALG_DHKeyAgreeContext *context, unsigned char *out,
                                 unsigned int *outLen, unsigned int maxOut,
                                 const unsigned char *random, SurrenderContext *surrender) {
  if (context->state == 0) return ALG_ERR_NOT_INITIALIZED;
  // A second phase 1 here would replace the x that belongs to the public value already written.
  // After phase 2 (state 3) a new one may start.
  if (context->state == 2) return ALG_ERR_ORDER;
  // Resets the context, unlike the order errors above, so callers should size the buffer with
  // GetMaxOutputLen first.
  if (maxOut < context->primeLength) return Fail(context, ALG_ERR_OUTPUT_LEN);
  // x: the random bytes as a big-endian integer, bits from exponentBits up cleared.
  unsigned int n = ALG_DHRandomLength(context->exponentBits);
  int status = n == 0 ? CMP_CMPWordToCMPInt(0, &context->x)
                      : CMP_OctetStringToCMPInt(random, n, &context->x);
  // With exponentBits = 1021, n is 128 and bits 1021 to 1023 are cleared, so x < 2^1021. A
  // multiple of 8 clears nothing.
  for (unsigned int bit = context->exponentBits; status == 0 && bit < 8 * n; ++bit)
    status = CMP_ClearBit(static_cast<int>(bit), &context->x);
  // x = 0 would publish y = 1: the caller draws again, the state stays.
  if (status == 0 && IsZero(&context->x)) return ALG_ERR_RETRY;
  if (status == 0)
    status = context->modOps.ModExpSecret(&context->g, &context->x, &context->p, &context->result,
                                          surrender);
  if (status == 0) status = WriteLikeP(context, &context->result, out, outLen, maxOut);
  if (status != 0) return Fail(context, status);
  context->state = 2;
  return ALG_OK;
}

AlgaeStatus ALG_DHKeyAgreePhase2(ALG_DHKeyAgreeContext *context, unsigned char *out,
                                 unsigned int *outLen, unsigned int maxOut,
                                 const unsigned char *otherValue, unsigned int otherLen,
                                 SurrenderContext *surrender) {
  if (context->state == 0) return ALG_ERR_NOT_INITIALIZED;
  // States 2 and 3 both pass, so phase 2 can be run again with the same x.
  if (context->state == 1) return ALG_ERR_ORDER;
  if (maxOut < context->primeLength) return Fail(context, ALG_ERR_OUTPUT_LEN);
  // The other party's value must lie in 2 .. p - 2.
  if (otherLen == 0) return Fail(context, ALG_ERR_DATA);
  int status = CMP_OctetStringToCMPInt(otherValue, otherLen, &context->otherValue);
  if (status != 0) return Fail(context, status);
  // result serves as scratch for p - 1 until the exponentiation overwrites it.
  status = CMP_Move(&context->p, &context->result);
  if (status == 0) status = CMP_SubtractCMPWord(1, &context->result);
  if (status != 0) return Fail(context, status);
  // A bit length below 2 means 0 or 1. With p = 23 the values 2 to 21 pass; 0, 1 and 22 would
  // confine the secret to 0, 1 or p - 1 whatever x is.
  if (CMP_BitLengthOfCMPInt(&context->otherValue) < 2 ||
      CMP_Compare(&context->otherValue, &context->result) >= 0)
    return Fail(context, ALG_ERR_DATA);
  status = context->modOps.ModExpSecret(&context->otherValue, &context->x, &context->p,
                                        &context->result, surrender);
  if (status == 0) status = WriteLikeP(context, &context->result, out, outLen, maxOut);
  if (status != 0) return Fail(context, status);
  context->state = 3;
  return ALG_OK;
}

AlgaeStatus ALG_DHKeyAgreeGetMaxOutputLen(ALG_DHKeyAgreeContext *context, unsigned int *len) {
  // On this error *len is not written. Otherwise it gets the encoded prime length, which can
  // exceed the bytes a phase writes if the prime has leading zeros.
  if (context->state == 0) return ALG_ERR_NOT_INITIALIZED;
  *len = context->primeLength;
  return ALG_OK;
}

// Needs a context that Init has been called on, as the constructors run there. State 0 makes later
// phase calls fail instead of using destroyed integers.
void ALG_DHKeyAgreeContextDestroy(ALG_DHKeyAgreeContext *context) {
  CMP_Destructor(&context->p);
  CMP_Destructor(&context->g);
  CMP_Destructor(&context->otherValue);
  CMP_Destructor(&context->x);
  CMP_Destructor(&context->result);
  context->state = 0;
}

}  // namespace veska
