// Diffie-Hellman and DSA methods: adapters to the DH key-agreement engine
// and the DSA key-generation, signing and verification engines. Each sets
// the engine's modular operations to the integer defaults before its Init.
#include "engines/dh.h"
#include "engines/dsa.h"
#include "engines/pqg.h"
#include "core/info_type.h"
#include "veska/catalogue.h"

namespace veska {

namespace {

// A signature is two numbers of 20 bytes, r then s, which gives the 40. The random length serves
// three uses below: key generation, the parameter seed and the per-signature secret.
constexpr unsigned int kDSAHashLen = 20, kDSASignatureLen = 40, kDSARandomLen = 20;

void DefaultOperations(A_ModularOperations *ops) {
  A_SetModularOperations(ops, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Installs an engine's destroy routine as the context destructor.
template <typename Ctx, void (*Destroy)(Ctx *)>
int SetDestructor(ResizeContext *rc) {
  // The lambda captures nothing, so it converts to the plain function pointer that the context
  // stores. Destroy is fixed at compile time by the template argument, which must therefore name
  // the same context type that the table's Query sizes. A null context is skipped.
  rc->destructor = [](void *ctx) {
    if (ctx != nullptr) Destroy(static_cast<Ctx *>(ctx));
  };
  return 0;
}

// ---- Diffie-Hellman key agreement -----------------------------------------------

int DHQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen, const void *,
            const void *info, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = sizeof(ALG_DHKeyAgreeContext);
  *secondSize = 0;
  *randomLen = ALG_DHRandomLength(static_cast<const DHKeyAgreeParams *>(info)->exponentBits);
  // The random length follows the exponent size in info, so it holds for these parameters and has
  // to be asked for again when they change. The zero second size means no second buffer is wanted.
  return 0;
}
int DHInit(void *ctx, void *, const void *, const void *info, const AlgorithmMethod *,
           VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ALG_DHKeyAgreeContext *>(ctx);
  DefaultOperations(&c->modOps);
  return ALG_DHKeyAgreeInit(c, static_cast<const DHKeyAgreeParams *>(info));
}
// The random bytes must be as many as DHQuery reported. Phase 2 takes none, so what it needs from
// this step has to stay in the context: both phases must run on the same one, in this order.
int DHPhase1(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             const unsigned char *random, SurrenderContext *s) {
  return ALG_DHKeyAgreePhase1(static_cast<ALG_DHKeyAgreeContext *>(ctx), out, outLen, maxOut,
                              random, s);
}
int DHPhase2(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             const unsigned char *other, unsigned int otherLen, SurrenderContext *s) {
  return ALG_DHKeyAgreePhase2(static_cast<ALG_DHKeyAgreeContext *>(ctx), out, outLen, maxOut, other,
                              otherLen, s);
}
int DHMaxOutputLen(void *ctx, unsigned int *len) {
  return ALG_DHKeyAgreeGetMaxOutputLen(static_cast<ALG_DHKeyAgreeContext *>(ctx), len);
}

// ---- DSA key generation -----------------------------------------------------------

int DSAKeyGenQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                   VK_ResultType *result1, VK_ResultType *result2, const void *,
                   const AlgorithmMethod *, VK_ExtendedError *) {
  *size = sizeof(ALG_DSAKeyGenContext);
  *secondSize = 0;
  *randomLen = kDSARandomLen;
  *result1 = {nullptr, &KIT_DSAPrivate};
  *result2 = {nullptr, &KIT_DSAPublic};
  return 0;
}
// The parameters come through info as a DSAParams record, the same type that DSAParamGenGenerate
// returns.
int DSAKeyGenInit(void *ctx, void *, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
                  SurrenderContext *) {
  auto *c = static_cast<ALG_DSAKeyGenContext *>(ctx);
  DefaultOperations(&c->modOps);
  return ALG_DSAKeyGenInit(c, static_cast<const DSAParams *>(info));
}
// The result is the context's key pair: the public record, then the private.
int DSAKeyGenGenerate(void *ctx, void **result, const unsigned char *random, SurrenderContext *s) {
  auto *c = static_cast<ALG_DSAKeyGenContext *>(ctx);
  DSAKeyInfo *publicKey, *privateKey;
  int status = ALG_DSAKeyGen(c, &publicKey, &privateKey, random, s);
  // The result points into the context, so it's good until the context is destroyed or used again,
  // and a caller who needs the keys longer must copy them. On failure *result is left alone.
  if (status == ALG_OK) *result = &c->keys;
  return status;
}

// ---- DH and DSA parameter generation ----------------------------------------------

constexpr unsigned int kDHMinPrimeBits = 256, kDHMaxPrimeBits = 2048;
// The upper limit is one bit below the largest prime size. Both ends of the range are allowed.
constexpr unsigned int kDHMinExponentBits = 128, kDHMaxExponentBits = 2047;
// The subprime is fixed at 160 bits, which is 8 times the 20-byte hash length, so callers choose
// the prime size alone.
constexpr unsigned int kDSAMinPrimeBits = 512, kDSAMaxPrimeBits = 2048, kDSASubprimeBits = 160;

// The DH method keeps the engine and the key-agreement record it returns.
struct DHParamGenCtx {
  ALG_PQGParamGenCtx engine;
  // Saved by DHParamGenInit, because the generate slot is not given info again.
  unsigned int exponentBits;
  // Kept in the context so that the pointer handed to the caller outlives the generate call.
  DHKeyAgreeParams result;
};

// SetDestructor needs a routine that takes the whole context type, hence this wrapper. It releases
// the engine part alone, so the result record must never own memory of its own.
void DHParamGenDestroy(DHParamGenCtx *ctx) { ALG_PQGParamGenCtxDestroy(&ctx->engine); }

int DHParamGenQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                    VK_ResultType *result1, VK_ResultType *result2, const void *info,
                    const AlgorithmMethod *, VK_ExtendedError *) {
  auto *params = static_cast<const DHParamGenParams *>(info);
  // Sizes out of range are refused before an output is written. This is where the range is
  // enforced: DHParamGenInit passes the sizes on without looking at them, so Query has to come
  // first with the same info.
  if (params->primeBits < kDHMinPrimeBits || params->primeBits > kDHMaxPrimeBits ||
      params->exponentBits < kDHMinExponentBits || params->exponentBits > kDHMaxExponentBits)
    return ALG_ERR_MODULUS_LEN;
  *size = sizeof(DHParamGenCtx);
  *secondSize = 0;
  *randomLen = 2 * ((params->primeBits + 7) / 8);
  *result1 = *result2 = {&AIT_DHKeyAgree, nullptr};
  // The random length is twice the prime's size in whole bytes: 1024 bits give 2 * 128 = 256, and
  // 1025 bits round up to 2 * 129 = 258. Both result types are the same, as there is one record to
  // describe.
  return 0;
}
int DHParamGenInit(void *ctx, void *, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
                   SurrenderContext *) {
  auto *c = static_cast<DHParamGenCtx *>(ctx);
  auto *params = static_cast<const DHParamGenParams *>(info);
  c->exponentBits = params->exponentBits;
  // The exponent size is also the second size given to the engine. The record is a local, so the
  // engine can't keep a pointer to it past this call.
  ALG_PQGParamGenParams engineParams = {params->primeBits, params->exponentBits};
  return ALG_PQGParamGenInit(&c->engine, &engineParams);
}
// The result: {prime p, base g, the requested exponent bits}; q is dropped.
int DHParamGenGenerate(void *ctx, void **result, const unsigned char *random, SurrenderContext *s) {
  auto *c = static_cast<DHParamGenCtx *>(ctx);
  DSAParams *pqg = nullptr;
  int status = ALG_PQGParamGen(&c->engine, &pqg, random, s);
  if (status != ALG_OK) return status;
  // The engine's record is rearranged into key-agreement form inside the context. A failed run
  // returns above, leaving both this record and *result as they were.
  c->result = {pqg->p, pqg->g, c->exponentBits};
  *result = &c->result;
  return ALG_OK;
}

int DSAParamGenQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                     VK_ResultType *result1, VK_ResultType *result2, const void *info,
                     const AlgorithmMethod *, VK_ExtendedError *) {
  auto *params = static_cast<const DSAParamGenParams *>(info);
  // Both limits are inclusive: 512 and 2048 pass, while 511 and 2049 give ALG_ERR_MODULUS_LEN.
  if (params->primeBits < kDSAMinPrimeBits || params->primeBits > kDSAMaxPrimeBits)
    return ALG_ERR_MODULUS_LEN;
  *size = sizeof(ALG_FIPS_PQGParamGenCtx);
  *secondSize = 0;
  *randomLen = kDSARandomLen;
  *result1 = {&AIT_DSAKeyGen, nullptr};
  *result2 = {nullptr, nullptr};
  // The seed length is the same for every prime size, unlike the DH method's. The result is typed
  // as key-generation info, so it can be fed straight to the DSA key-generation method; there is
  // no second result.
  return 0;
}
int DSAParamGenInit(void *ctx, void *, const void *info, const AlgorithmMethod *,
                    VK_ExtendedError *, SurrenderContext *) {
  ALG_FIPS_PQGParamGenParams params = {static_cast<const DSAParamGenParams *>(info)->primeBits,
                                       kDSASubprimeBits, kDSARandomLen};
  return ALG_FIPS_PQGParamGenInit(static_cast<ALG_FIPS_PQGParamGenCtx *>(ctx), &params);
}
int DSAParamGenGenerate(void *ctx, void **result, const unsigned char *seed, SurrenderContext *s) {
  DSAParams *pqg = nullptr;
  int status = ALG_FIPS_PQGParamGen(static_cast<ALG_FIPS_PQGParamGenCtx *>(ctx), &pqg, seed, s);
  // The record is handed on as the engine returned it, with no copy made here, and *result changes
  // only on success.
  if (status == ALG_OK) *result = pqg;
  return status;
}

// ---- DSA signing and verification ----------------------------------------------------

int NotThisDirection() { return ALG_ERR_NOT_SUPPORTED; }

int DSASignQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
                 VK_ExtendedError *) {
  *size = sizeof(ALG_DSASignContext);
  return 0;
}
int DSASignInit(void *ctx, const void *keyInfo, const void *, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ALG_DSASignContext *>(ctx);
  DefaultOperations(&c->modOps);
  return ALG_DSASignInit(c, static_cast<const DSAKeyInfo *>(keyInfo));
}
// The pre-sign runs first, so a failing one (ALG_ERR_RETRY included) lets the
// handler retry with fresh random bytes.
int DSASign(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            const unsigned char *hash, unsigned int hashLen, const unsigned char *random,
            SurrenderContext *s) {
  auto *c = static_cast<ALG_DSASignContext *>(ctx);
  // The random bytes become this signature's secret number. They must be fresh and unpredictable
  // for each call, since two signatures made with the same secret give away the private key.
  int status = ALG_DSAPresign(c, random, s);
  if (status != ALG_OK) return status;
  // The lengths are checked after the pre-sign, so a call that fails here has already used up its
  // random bytes. A 16-byte MD5 digest, for one, is turned away with ALG_ERR_LEN.
  if (hashLen != kDSAHashLen) return ALG_ERR_LEN;
  if (maxOut < kDSASignatureLen) return ALG_ERR_OUTPUT_LEN;
  *outLen = kDSASignatureLen;
  // The length is set before the engine runs, so *outLen reads 40 even if this call fails; go by
  // the status.
  return ALG_DSASign(c, out, hash);
}
int DSASignVerifySlot(void *, int *, const unsigned char *, unsigned int, const unsigned char *,
                      unsigned int, SurrenderContext *) {
  // Signing and verification share one table type, so the slot for the other direction is filled
  // with a function that refuses, and a stray call gets an error instead of a jump through null.
  return NotThisDirection();
}

int DSAVerifyQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
                   VK_ExtendedError *) {
  *size = sizeof(ALG_DSAVerifyContext);
  return 0;
}
int DSAVerifyInit(void *ctx, const void *keyInfo, const void *, const AlgorithmMethod *,
                  VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ALG_DSAVerifyContext *>(ctx);
  DefaultOperations(&c->modOps);
  return ALG_DSAVerifyInit(c, static_cast<const DSAKeyInfo *>(keyInfo));
}
int DSAVerify(void *ctx, int *result, const unsigned char *hash, unsigned int hashLen,
              const unsigned char *signature, unsigned int signatureLen, SurrenderContext *s) {
  // Both lengths must match exactly, because the engine call below isn't told either of them.
  // *result is not touched on this path, so read the status first.
  if (hashLen != kDSAHashLen || signatureLen != kDSASignatureLen) return ALG_ERR_LEN;
  return ALG_DSAVerify(static_cast<ALG_DSAVerifyContext *>(ctx), result, hash, signature, s);
}
int DSAVerifySignSlot(void *, unsigned char *, unsigned int *, unsigned int, const unsigned char *,
                      unsigned int, const unsigned char *, SurrenderContext *) {
  return NotThisDirection();
}

// The input block is one whole hash. The context is ignored, so the answer is the same before and
// after Init.
int DSABlockLen(void *, unsigned int *len) {
  *len = kDSAHashLen;
  return 0;
}
// Both DSA tables use this, though the verify slot itself takes no random bytes.
int DSARandomBlockLen(void *, unsigned int *len) {
  *len = kDSARandomLen;
  return 0;
}

}  // namespace

const AlgaKeyAgreeTable A_DH_KEY_AGREE = {
    .Query = DHQuery,
    .Init = DHInit,
    .Phase1 = DHPhase1,
    .Phase2 = DHPhase2,
    .GetMaxOutputLen = DHMaxOutputLen,
    .SetContextDestructor = SetDestructor<ALG_DHKeyAgreeContext, ALG_DHKeyAgreeContextDestroy>,
};
// This table and the next two have the same type and differ in context. Query, Init, Generate and
// the destructor of one table must agree on that context type, since the void pointers hide a
// mismatch from the compiler.
const AlgaGenerateTable A_DH_PARAM_GEN = {
    .Query = DHParamGenQuery,
    .Init = DHParamGenInit,
    .Generate = DHParamGenGenerate,
    .SetContextDestructor = SetDestructor<DHParamGenCtx, DHParamGenDestroy>,
};
const AlgaGenerateTable A_DSA_PARAM_GEN = {
    .Query = DSAParamGenQuery,
    .Init = DSAParamGenInit,
    .Generate = DSAParamGenGenerate,
    .SetContextDestructor = SetDestructor<ALG_FIPS_PQGParamGenCtx, ALG_FIPS_PQGParamGenCtxDestroy>,
};
const AlgaGenerateTable A_DSA_KEY_GEN = {
    .Query = DSAKeyGenQuery,
    .Init = DSAKeyGenInit,
    .Generate = DSAKeyGenGenerate,
    .SetContextDestructor = SetDestructor<ALG_DSAKeyGenContext, ALG_DSAKeyGenContextDestroy>,
};
const AlgaSignVerifyTable A_DSA_SIGN = {
    .Query = DSASignQuery,
    .Init = DSASignInit,
    .Sign = DSASign,
    .Verify = DSASignVerifySlot,
    .GetBlockLen = DSABlockLen,
    .GetRandomBlockLen = DSARandomBlockLen,
    .SetContextDestructor = SetDestructor<ALG_DSASignContext, ALG_DSASignContextDestroy>,
};
const AlgaSignVerifyTable A_DSA_VERIFY = {
    .Query = DSAVerifyQuery,
    .Init = DSAVerifyInit,
    .Sign = DSAVerifySignSlot,
    .Verify = DSAVerify,
    .GetBlockLen = DSABlockLen,
    .GetRandomBlockLen = DSARandomBlockLen,
    .SetContextDestructor = SetDestructor<ALG_DSAVerifyContext, ALG_DSAVerifyContextDestroy>,
};

extern "C" const AlgorithmMethod AM_DH_KEY_AGREE = {&AIT_DHKeyAgree, 0, nullptr, &A_DH_KEY_AGREE};
extern "C" const AlgorithmMethod AM_DH_PARAM_GEN = {&AIT_DHParamGen, 0, nullptr, &A_DH_PARAM_GEN};
extern "C" const AlgorithmMethod AM_DSA_PARAM_GEN = {&AIT_DSAParamGen, 0, nullptr,
                                                     &A_DSA_PARAM_GEN};
extern "C" const AlgorithmMethod AM_DSA_KEY_GEN = {&AIT_DSAKeyGen, 0, nullptr, &A_DSA_KEY_GEN};
// Signing and verification are listed under the same info type. The second field (1 for signing, 0
// for verifying) and the key form tell them apart, so the two must be changed together.
extern "C" const AlgorithmMethod AM_DSA_SIGN = {&AIT_DSA, 1, &KIT_DSAPrivate, &A_DSA_SIGN};
extern "C" const AlgorithmMethod AM_DSA_VERIFY = {&AIT_DSA, 0, &KIT_DSAPublic, &A_DSA_VERIFY};

}  // namespace veska
