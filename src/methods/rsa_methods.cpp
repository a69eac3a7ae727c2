// RSA methods: the raw public operation, the CRT private operation (plain,
// blinded, with the X9.31 remaps), key generation (plain and strong primes)
// and X9.31 block formatting.
#include <cstdint>

#include "support/memory.h"
#include "engines/rsa.h"
#include "engines/status.h"
#include "core/info_type.h"
#include "info/key_info.h"
#include "veska/catalogue.h"
#include "support/bytes.h"

namespace veska {

namespace {

// Upper limit in bits, inclusive, for moduli given in a key and for moduli to be generated.
// CheckModulus and both key generation queries answer ALG_ERR_MODULUS_LEN above it.
constexpr unsigned int kMaxModulusBits = 2048;

// Passes null for all six routines, so no caller-supplied arithmetic is installed. PublicInit and
// CRTInit run this on the context's operations record before the engine's own init receives the
// context.
void DefaultOperations(A_ModularOperations *ops) {
  A_SetModularOperations(ops, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Destroy is a template argument, so the lambda captures nothing and can convert to the plain
// function pointer that rc->destructor stores. One instantiation serves each context type.
template <typename Ctx, void (*Destroy)(Ctx *)>
int SetDestructor(ResizeContext *rc) {
  rc->destructor = [](void *ctx) {
    // The typed destroy routine is not called for a null context, so rc->destructor may be given
    // one.
    if (ctx != nullptr) Destroy(static_cast<Ctx *>(ctx));
  };
  return 0;
}

// The key forms begin with the modulus.
int CheckModulus(const void *keyInfo) {
  // This cast works for public and private keys alike only while the modulus ITEM stays the first
  // member. Moving it in RSAPrivateKeyInfo would make CRTQuery measure another field.
  const ITEM *modulus = static_cast<const ITEM *>(keyInfo);
  // Significant bits are counted, not octets, so leading zeros cost nothing. A modulus of 257
  // octets, a zero and then 0x80 or more, gives 8 * 255 + 8 = 2048 bits and passes. Only the upper
  // limit is tested here.
  return A_IntegerBits(modulus->data, modulus->len) > kMaxModulusBits ? ALG_ERR_MODULUS_LEN
                                                                      : ALG_OK;
}

// inLen rounded up to whole blocks of k; 6 when that passes 2^32 - 1 (as
// the CBC methods answer), rather than a wrapped length.
int MaxOutputLen(unsigned int k, unsigned int *outLen, unsigned int inLen) {
  // Guards the division below: a context whose blockLen is still 0 gets a status instead of a
  // divide by zero.
  if (k == 0) return ALG_ERR_NOT_INITIALIZED;
  // With k = 128, inLen 130 gives 257 / 128 = 2 blocks, so 256; inLen 0 gives 0. The cast comes
  // first so that the addition is done in 64 bits and cannot wrap.
  const std::uint64_t whole = ((std::uint64_t)inLen + k - 1) / k * k;
  // With k = 128 and inLen 0xFFFFFFFF the rounded length is exactly 2^32, one more than outLen can
  // hold. On both error returns outLen is left as it was.
  if (whole > 0xFFFFFFFFu) return ALG_ERR_LEN;
  *outLen = (unsigned int)whole;
  return ALG_OK;
}

// ---- Raw public operation (RSA_ENCRYPT / RSA_DECRYPT, X9.31 verification) ------------

int PublicQuery(unsigned int *size, const void *keyInfo, const void *, const AlgorithmMethod *,
                VK_ExtendedError *) {
  *size = sizeof(A_RSA_CTX);
  // The size is stored before the key is checked, so it is set even when the modulus is refused.
  // Callers must go by the status.
  return CheckModulus(keyInfo);
}
int PublicInit(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
               VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<A_RSA_CTX *>(ctx);
  // Must come before ALG_RSAInit, which is handed the same context with its operations record
  // already filled.
  DefaultOperations(&c->operations);
  return ALG_RSAInit(c, static_cast<const ITEM *>(keyInfo));
}
int PublicUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                 const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return ALG_RSAUpdate(static_cast<A_RSA_CTX *>(ctx), out, outLen, maxOut, in, inLen, s);
}
// Writes no data, since all output comes from Update. outLen is 0 whatever status the engine
// gives, and the output buffer and its size are ignored.
int PublicFinal(void *ctx, unsigned char *, unsigned int *outLen, unsigned int,
                SurrenderContext *) {
  *outLen = 0;
  return ALG_RSAFinal(static_cast<A_RSA_CTX *>(ctx));
}
int PublicMaxOutputLen(void *ctx, unsigned int *outLen, unsigned int inLen) {
  return MaxOutputLen(static_cast<A_RSA_CTX *>(ctx)->blockLen, outLen, inLen);
}
int PublicBlockLen(void *ctx, unsigned int *len) {
  *len = static_cast<A_RSA_CTX *>(ctx)->blockLen;
  return ALG_OK;
}
// X9.31 verification: the output remap after the raw operation.
int X931VerifyUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                     const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  auto *c = static_cast<A_RSA_CTX *>(ctx);
  int status = ALG_RSAUpdate(c, out, outLen, maxOut, in, inLen, s);
  // Update may succeed with no output, and then there is no block to remap. Otherwise the remap
  // works in place on out and takes outLen by pointer, so the length may change too. Its result
  // goes through ALG_ErrorCode because this slot answers in ALG_ status values.
  if (status == ALG_OK && *outLen != 0) status = ALG_ErrorCode(RSA_X931RemapOutput(c, out, outLen));
  return status;
}

// ---- CRT private operation ------------------------------------------------------------

int CRTQuery(unsigned int *size, const void *keyInfo, const void *, const AlgorithmMethod *,
             VK_ExtendedError *) {
  *size = sizeof(A_RSA_CRT_CTX);
  // Looks at the modulus alone. The other private key components are first handed on in CRTInit.
  return CheckModulus(keyInfo);
}
// The blinding choice is a template argument because the Init slot has no parameter for it.
// CRTInit<0> and CRTInit<1> keep the same signature and differ only in the last value passed to
// ALG_RSA_CRTInit.
template <unsigned int kBlinding>
int CRTInit(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
            VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<A_RSA_CRT_CTX *>(ctx);
  DefaultOperations(&c->operations);
  return ALG_RSA_CRTInit(c, static_cast<const RSAPrivateKeyInfo *>(keyInfo), kBlinding);
}
int CRTUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return ALG_RSA_CRTUpdate(static_cast<A_RSA_CRT_CTX *>(ctx), out, outLen, maxOut, in, inLen, s);
}
int CRTFinal(void *ctx, unsigned char *, unsigned int *outLen, unsigned int, SurrenderContext *) {
  *outLen = 0;
  return ALG_RSA_CRTFinal(static_cast<A_RSA_CRT_CTX *>(ctx));
}
int CRTMaxOutputLen(void *ctx, unsigned int *outLen, unsigned int inLen) {
  return MaxOutputLen(static_cast<A_RSA_CRT_CTX *>(ctx)->blockLen, outLen, inLen);
}
int CRTBlockLen(void *ctx, unsigned int *len) {
  *len = static_cast<A_RSA_CRT_CTX *>(ctx)->blockLen;
  return ALG_OK;
}
// X9.31 signing: the input remap on a copy of the block, the CRT operation,
// then the output remap. The remaps work on one whole block.
int X931SignUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  auto *c = static_cast<A_RSA_CRT_CTX *>(ctx);
  const unsigned int k = c->blockLen;
  // Each call must bring exactly one block. With a blockLen of 128, both 127 and 256 octets answer
  // ALG_ERR_LEN, and outLen is not written.
  if (inLen != k) return ALG_ERR_LEN;
  // The input remap writes to its block and in is const, so the work is done on a private copy.
  auto *block = static_cast<unsigned char *>(T_malloc(k));
  if (block == nullptr) return ALG_ERR_MEMORY;
  T_memcpy(block, in, k);
  // From here each step runs only if the one before succeeded, and the first failure is the status
  // returned. There is no early return, so the free below is reached on every path.
  int status = ALG_ErrorCode(RSA_CRT_X931RemapInput(c, block, k, s));
  if (status == ALG_OK) status = ALG_RSA_CRTUpdate(c, out, outLen, maxOut, block, k, s);
  if (status == ALG_OK) status = ALG_ErrorCode(RSA_CRT_X931RemapOutput(c, out, outLen));
  // Reached on success and failure alike, so the copy of the input block is wiped before its
  // memory is released. The length must be the k that was allocated.
  VK_WipeAndFree(block, k);
  return status;
}

// ---- Key generation ------------------------------------------------------------------

constexpr unsigned int kMinKeyBits = 256, kMinStrongBits = 512;

// Shared by both generators: the first result is typed as the private key, the second as the
// public key. Generate itself hands back a single RSAPrivateKeyInfo pointer.
void KeyResultTypes(VK_ResultType *result1, VK_ResultType *result2) {
  *result1 = {nullptr, &KIT_PKCS_RSAPrivate};
  *result2 = {nullptr, &KIT_RSAPublic};
}
int KeyGenQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                VK_ResultType *result1, VK_ResultType *result2, const void *info,
                const AlgorithmMethod *, VK_ExtendedError *) {
  unsigned int bits = static_cast<const RSAKeyGenParams *>(info)->modulusBits;
  // Both ends are allowed: 256 and 2048 pass, 255 and 2049 do not. The test comes before any
  // output is written, so a refused size leaves them all unset.
  if (bits < kMinKeyBits || bits > kMaxModulusBits) return ALG_ERR_MODULUS_LEN;
  *size = sizeof(A_RSA_KEYGEN_CTX);
  *secondSize = 0;
  *randomLen = ALG_RSAKeyGenRandomLen(bits);
  KeyResultTypes(result1, result2);
  return ALG_OK;
}
int KeyGenInit(void *ctx, void *, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
               SurrenderContext *) {
  // The 1 here and the 0 in StrongKeyGenInit are what set the two engine init calls apart. The
  // second context is unused, matching the secondSize of 0 from the query.
  return ALG_RSAKeyGenInit(static_cast<A_RSA_KEYGEN_CTX *>(ctx), 1,
                           static_cast<const RSAKeyGenParams *>(info));
}
// The random block must have the length KeyGenQuery reported for the same modulus size.
int KeyGenGenerate(void *ctx, void **result, const unsigned char *random, SurrenderContext *s) {
  RSAPrivateKeyInfo *key = nullptr;
  // The engine reads the block only; the handler's buffer is writable.
  int status = ALG_RSAKeyGen(static_cast<A_RSA_KEYGEN_CTX *>(ctx), &key,
                             const_cast<unsigned char *>(random), s);
  // The result is stored only on success, so after a failure the caller's pointer still has its
  // old value.
  if (status == ALG_OK) *result = key;
  return status;
}

// Strong primes: six seeds {13, 13, L, 13, 13, L} bytes, L = ceil((bits / 2) / 8).
constexpr unsigned int kSeedListWords = 7;
int StrongKeyGenQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                      VK_ResultType *result1, VK_ResultType *result2, const void *info,
                      const AlgorithmMethod *, VK_ExtendedError *) {
  unsigned int bits = static_cast<const RSAKeyGenParams *>(info)->modulusBits;
  // The range is tested before the multiple of 16, so 500 bits answers ALG_ERR_MODULUS_LEN while
  // 520 answers ALG_ERR_INFO.
  if (bits < kMinStrongBits || bits > kMaxModulusBits) return ALG_ERR_MODULUS_LEN;
  // Makes half the modulus a whole number of octets: 1024 / 2 = 512 bits is 64 octets, while 1000
  // / 2 = 500 bits is not whole.
  if (bits % 16 != 0) return ALG_ERR_INFO;
  *size = sizeof(A_RSA_KEYGEN_CTX);
  *secondSize = kSeedListWords * sizeof(std::uint32_t);
  *randomLen = ALG_StrongRSAKeyGenRandomLen(bits);
  KeyResultTypes(result1, result2);
  return ALG_OK;
}
int StrongKeyGenInit(void *ctx, void *second, const void *info, const AlgorithmMethod *,
                     VK_ExtendedError *, SurrenderContext *) {
  auto *params = static_cast<const RSAKeyGenParams *>(info);
  // 1024 bits gives (512 + 7) / 8 = 64. For sizes the query accepts, the division is already exact
  // and the + 7 changes nothing.
  std::uint32_t half = (params->modulusBits / 2 + 7) / 8;
  // The first word is the count of seeds and the other six are their lengths in order. For 1024
  // bits the list is {6, 13, 13, 64, 13, 13, 64}.
  const std::uint32_t list[kSeedListWords] = {6, 13, 13, half, 13, 13, half};
  // Copies 7 * 4 = 28 bytes, the secondSize given by the query. Changing the list means changing
  // kSeedListWords, which sizes both.
  T_memcpy(second, list, sizeof list);
  return ALG_RSAKeyGenInit(static_cast<A_RSA_KEYGEN_CTX *>(ctx), 0, params);
}
// Unlike in KeyGenGenerate, the random block may be altered by the call, so its contents must not
// be relied on afterwards.
int StrongKeyGenGenerate(void *ctx, void **result, const unsigned char *random,
                         SurrenderContext *s) {
  RSAPrivateKeyInfo *key = nullptr;
  // The strong engine sets bits in the block: it is the handler's own buffer.
  int status = ALG_StrongRSAKeyGen(static_cast<A_RSA_KEYGEN_CTX *>(ctx), &key,
                                   const_cast<unsigned char *>(random), s);
  if (status == ALG_OK) *result = key;
  return status;
}

// ---- X9.31 formatting ---------------------------------------------------------------------

int X931Query(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = sizeof(X931FormatParams);
  return ALG_OK;
}
int X931Init(void *ctx, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
             SurrenderContext *) {
  // The context is just a copy of the parameters, so info need not outlive this call. Nothing else
  // is acquired, which is why both X9.31 tables have no destructor.
  T_memcpy(ctx, info, sizeof(X931FormatParams));
  return ALG_OK;
}
int X931Format(void *ctx, unsigned char *block, const unsigned char *hash, unsigned int hashLen) {
  auto *p = static_cast<const X931FormatParams *>(ctx);
  // The engine call gives no status, so this always answers ALG_OK. The length has to be agreed
  // beforehand through X931Len, as block arrives without a size.
  ALG_X931HashEncap(hash, hashLen, p->blockLen, p->hashId, block);
  return ALG_OK;
}
int X931Extract(void *ctx, unsigned char *hash, const unsigned char *block, unsigned int hashLen) {
  auto *p = static_cast<const X931FormatParams *>(ctx);
  // The reverse of X931Format, but this one can fail, and the engine's status is passed on. The
  // caller supplies the hash length it expects.
  return ALG_X931HashExtract(block, hashLen, p->blockLen, p->hashId, hash);
}
int X931Len(void *ctx, unsigned int length, unsigned int *formatLen) {
  auto *p = static_cast<const X931FormatParams *>(ctx);
  // Only the block length fixed at Init is accepted. With a blockLen of 128, a length of 128
  // answers 128 and any other answers ALG_ERR_INFO with formatLen untouched.
  if (length != p->blockLen) return ALG_ERR_INFO;
  *formatLen = p->blockLen;
  return ALG_OK;
}

}  // namespace

// Serves both AM_RSA_ENCRYPT and AM_RSA_DECRYPT, because the raw public operation is the same in
// either direction.
const AlgaEncryptDecryptTable A_RSA_CRYPT = {
    .Query = PublicQuery,
    .Init = PublicInit,
    .Update = PublicUpdate,
    .Final = PublicFinal,
    .GetMaxOutputLen = PublicMaxOutputLen,
    .GetBlockLen = PublicBlockLen,
    .SetContextDestructor = SetDestructor<A_RSA_CTX, ALG_RSAContextDestroy>,
};
const AlgaEncryptDecryptTable A_RSA_CRT_CRYPT = {
    .Query = CRTQuery,
    .Init = CRTInit<0>,
    .Update = CRTUpdate,
    .Final = CRTFinal,
    .GetMaxOutputLen = CRTMaxOutputLen,
    .GetBlockLen = CRTBlockLen,
    .SetContextDestructor = SetDestructor<A_RSA_CRT_CTX, ALG_RSA_CRTContextDestroy>,
};
// Differs from A_RSA_CRT_CRYPT only in Init, which turns blinding on; a change to one table
// usually belongs in the other.
const AlgaEncryptDecryptTable A_RSA_CRT_CRYPT_BLIND = {
    .Query = CRTQuery,
    .Init = CRTInit<1>,
    .Update = CRTUpdate,
    .Final = CRTFinal,
    .GetMaxOutputLen = CRTMaxOutputLen,
    .GetBlockLen = CRTBlockLen,
    .SetContextDestructor = SetDestructor<A_RSA_CRT_CTX, ALG_RSA_CRTContextDestroy>,
};
// The plain CRT table with Update replaced, so its context, lengths and destructor are those of
// the CRT operation.
const AlgaEncryptDecryptTable A_RSA_CRT_X931_ENCRYPT = {
    .Query = CRTQuery,
    .Init = CRTInit<0>,
    .Update = X931SignUpdate,
    .Final = CRTFinal,
    .GetMaxOutputLen = CRTMaxOutputLen,
    .GetBlockLen = CRTBlockLen,
    .SetContextDestructor = SetDestructor<A_RSA_CRT_CTX, ALG_RSA_CRTContextDestroy>,
};
const AlgaEncryptDecryptTable A_RSA_X931_DECRYPT = {
    .Query = PublicQuery,
    .Init = PublicInit,
    .Update = X931VerifyUpdate,
    .Final = PublicFinal,
    .GetMaxOutputLen = PublicMaxOutputLen,
    .GetBlockLen = PublicBlockLen,
    .SetContextDestructor = SetDestructor<A_RSA_CTX, ALG_RSAContextDestroy>,
};
const AlgaGenerateTable A_RSA_KEY_GEN = {
    .Query = KeyGenQuery,
    .Init = KeyGenInit,
    .Generate = KeyGenGenerate,
    .SetContextDestructor = SetDestructor<A_RSA_KEYGEN_CTX, ALG_RSAKeyGenContextDestroy>,
};
const AlgaGenerateTable A_RSA_STRONG_KEY_GEN = {
    .Query = StrongKeyGenQuery,
    .Init = StrongKeyGenInit,
    .Generate = StrongKeyGenGenerate,
    .SetContextDestructor = SetDestructor<A_RSA_KEYGEN_CTX, ALG_RSAKeyGenContextDestroy>,
};
const AlgaX931Table A_FORMAT_X931 = {
    .Query = X931Query,
    .Init = X931Init,
    .FormatData = X931Format,
    .ExtractData = nullptr,
    .GetFormatLen = X931Len,
    .DecodeGetClearTextLen = nullptr,
    .SetContextDestructor = nullptr,
};
// X931Len fills both length slots, so the clear text length reported is the whole block, an upper
// bound rather than the hash length.
const AlgaX931Table A_EXTRACT_X931 = {
    .Query = X931Query,
    .Init = X931Init,
    .FormatData = nullptr,
    .ExtractData = X931Extract,
    .GetFormatLen = X931Len,
    .DecodeGetClearTextLen = X931Len,
    .SetContextDestructor = nullptr,
};

// In the cipher entries the second field is 1 to encrypt and 0 to decrypt. It is what separates
// two methods that share one table.
extern "C" const AlgorithmMethod AM_RSA_ENCRYPT = {&AIT_RSAPublic, 1, &KIT_RSAPublic, &A_RSA_CRYPT};
extern "C" const AlgorithmMethod AM_RSA_DECRYPT = {&AIT_RSAPublic, 0, &KIT_RSAPublic, &A_RSA_CRYPT};
extern "C" const AlgorithmMethod AM_RSA_CRT_ENCRYPT = {&AIT_RSAPrivate, 1, &KITFullPrivate,
                                                       &A_RSA_CRT_CRYPT};
extern "C" const AlgorithmMethod AM_RSA_CRT_DECRYPT = {&AIT_RSAPrivate, 0, &KITFullPrivate,
                                                       &A_RSA_CRT_CRYPT};
extern "C" const AlgorithmMethod AM_RSA_CRT_ENCRYPT_BLIND = {&AIT_RSAPrivate, 1, &KITFullPrivate,
                                                             &A_RSA_CRT_CRYPT_BLIND};
extern "C" const AlgorithmMethod AM_RSA_CRT_DECRYPT_BLIND = {&AIT_RSAPrivate, 0, &KITFullPrivate,
                                                             &A_RSA_CRT_CRYPT_BLIND};
extern "C" const AlgorithmMethod AM_RSA_CRT_X931_ENCRYPT = {&AIT_RSASignX931, 1, &KITFullPrivate,
                                                            &A_RSA_CRT_X931_ENCRYPT};
extern "C" const AlgorithmMethod AM_RSA_X931_DECRYPT = {&AIT_RSAVerifyX931, 0, &KIT_RSAPublic,
                                                        &A_RSA_X931_DECRYPT};
// Key generation starts from no key, so the key info type is null; the sizes come from the info
// type's parameters.
extern "C" const AlgorithmMethod AM_RSA_KEY_GEN = {&AIT_RSAKeyGen, 0, nullptr, &A_RSA_KEY_GEN};
extern "C" const AlgorithmMethod AM_RSA_STRONG_KEY_GEN = {&AIT_RSAStrongKeyGen, 0, nullptr,
                                                          &A_RSA_STRONG_KEY_GEN};
// Formatting and extraction take the same parameters and so share AIT_FormatX931; the flag and the
// table tell them apart.
extern "C" const AlgorithmMethod AM_FORMAT_X931 = {&AIT_FormatX931, 1, nullptr, &A_FORMAT_X931};
extern "C" const AlgorithmMethod AM_EXTRACT_X931 = {&AIT_FormatX931, 0, nullptr, &A_EXTRACT_X931};

}  // namespace veska
