// SHA-1 random generator (FIPS 186 Appendix 3.1 style).
#include "engines/sha_random.h"

#include <type_traits>

#include "support/memory.h"
#include "engines/status.h"
#include "veska/t_routines.h"

namespace veska {

static_assert(std::is_standard_layout<SHARandomContext>::value,
              "the generator record must sit at the start of the context");

namespace {

const DigestOps kSHARandomOps = {A_SHARandomDigestUpdate, A_SHARandomDigestFinal};

// The chaining value t of the generator: SHA-1's initial state.
constexpr unsigned char kT[20] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA,
                                  0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0xC3, 0xD2, 0xE1, 0xF0};

// xval = (xval + w + 1) mod 2^(8 * len), w aligned with the last 20 bytes.
// len >= 20.
void AddBlockPlusOne(unsigned char *xval, unsigned int len, const unsigned char w[20]) {
  unsigned int carry = 1;  // the + 1; carry stays at most 1 (255 + 255 + 1 < 512)
  for (unsigned int i = len, k = 20; i-- > 0;) {
    unsigned int s = (unsigned int)xval[i] + carry;
    if (k > 0) s += w[--k];
    xval[i] = (unsigned char)s;
    carry = s >> 8;
  }
}

// output (len > 0 bytes) = (output mod (q - 1)) + 1, exactly len bytes.
int ReduceModQ(const CMPInt *q, unsigned char *output, unsigned int len) {
  CMPInt x, qMinus1, r;
  CMP_Constructor(&x);
  CMP_Constructor(&qMinus1);
  CMP_Constructor(&r);
  unsigned int outLen = 0;
  int status = CMP_OctetStringToCMPInt(output, len, &x);
  if (status == 0) status = CMP_Move(q, &qMinus1);
  if (status == 0) status = CMP_SubtractCMPWord(1, &qMinus1);
  if (status == 0) status = CMP_ModularReduce(&x, &qMinus1, &r);
  if (status == 0) status = CMP_AddCMPWord(1, &r);
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(&r, len, len, &outLen, output);
  CMP_Destructor(&x);
  CMP_Destructor(&qMinus1);
  CMP_Destructor(&r);
  // Running out of memory is reported as such; other integer codes pass on
  // unconverted.
  return status == CMP_MEMORY ? ALG_ERR_MEMORY : status;
}

}  // namespace

void A_SHARandomDigestUpdate(void *context, const unsigned char *data, unsigned int len) {
  A_SHAUpdate(&static_cast<SHARandomContext *>(context)->digest, data, len);
}

void A_SHARandomDigestFinal(void *context, unsigned char *digest) {
  A_SHAFinal(&static_cast<SHARandomContext *>(context)->digest, digest);
}

int A_SHARandomInit(SHARandomContext *context, const SHARandomParams *params) {
  return A_SHARandomInitWith(context, params, CpuFeaturesOfProcessor());
}

int A_SHARandomInitWith(SHARandomContext *context, const SHARandomParams *params,
                        const CpuFeatures &features) {
  // Everything the destroy routine reads is set before anything can fail.
  CMP_Constructor(&context->q);
  context->xseed = nullptr;
  context->xseedLen = 0;
  A_DigestRandomInit(&context->generator, 20, context->buffers);
  A_SHAInitWith(&context->digest, features);
  context->g = A_SHAGCompressFor(features);
  context->generator.ops = &kSHARandomOps;
  if (params == nullptr) return ALG_OK;

  const ITEM &q = params->q, &xseed = params->XSEED;
  if (xseed.len != 0 && (xseed.data == nullptr || xseed.len < A_SHA_RANDOM_MIN_XSEED_LEN ||
                         xseed.len > A_SHA_RANDOM_MAX_XSEED_LEN))
    return ALG_ERR_INFO;
  int status = ALG_OK;
  if (q.len != 0) {
    if (q.data == nullptr) return ALG_ERR_INFO;
    status = ALG_ErrorCode(CMP_OctetStringToCMPInt(q.data, q.len, &context->q));
    // q - 1 is the modulus of the final reduction: it must not be 0 (or
    // below).
    if (status == ALG_OK && CMP_BitLengthOfCMPInt(&context->q) < 2) status = ALG_ERR_MODULUS_LEN;
  }
  if (status == ALG_OK && xseed.len != 0) {
    context->xseed = (unsigned char *)T_malloc(xseed.len);
    if (context->xseed == nullptr) {
      status = ALG_ERR_MEMORY;
    } else {
      T_memcpy(context->xseed, xseed.data, xseed.len);
      context->xseedLen = xseed.len;
    }
  }
  // A failed Init owns nothing.
  if (status != ALG_OK) CMP_Destructor(&context->q);
  return status;
}

void A_SHARandomUpdate(SHARandomContext *context, const unsigned char *seed, unsigned int len) {
  A_DigestRandomUpdate(&context->generator, seed, len);
}

int A_SHARandomGenerateBytes(SHARandomContext *context, unsigned char *output, unsigned int len) {
  DigestRandomContext *g = &context->generator;
  if (g->seeded) {
    A_SHAFinal(&context->digest, g->state);
    g->seeded = 0;
    g->outputAvailable = 0;
  }
  if (len == 0) return ALG_OK;

  // XVAL: XSEED copy XOR XKEY (in place; the copy carries the sequence on),
  // or XKEY itself.
  unsigned char *xval = g->state;
  unsigned int xvalLen = 20;
  if (context->xseedLen != 0) {
    xval = context->xseed;
    xvalLen = context->xseedLen;
    for (unsigned int i = 0; i < 20; i++) xval[i] ^= g->state[i];
  }

  // G runs on its own: the digest is between messages here (every message
  // the generator starts is finished before it draws), and G leaves it so.
  // xvalLen <= 64 (checked at Init).
  unsigned char w[20];
  for (unsigned int done = 0; done < len;) {
    context->g(kT, xval, xvalLen, w);
    unsigned int n = len - done < 20 ? len - done : 20;
    T_memcpy(output + done, w, n);
    done += n;
    AddBlockPlusOne(xval, xvalLen, w);
  }
  VK_Wipe(w, sizeof w);

  if (context->q.length > 0) {
    int status = ReduceModQ(&context->q, output, len);
    if (status != 0) {
      VK_Wipe(output, len);
      return status;
    }
  }
  return ALG_OK;
}

void A_SHARandomContextDestroy(SHARandomContext *context) {
  CMP_Destructor(&context->q);
  VK_WipeAndFree(context->xseed, context->xseedLen);
  context->xseed = nullptr;
  context->xseedLen = 0;
}

}  // namespace veska
