// EC encryption methods: adapters from the EC encryption tables to the EC
// encryption engines. One engine serves both field kinds; the prime-field
// (ECFP) and binary-field (ECF2POLY) methods differ only in their key form.
#include "ec/ec_es.h"
#include "engines/status.h"
#include "veska/catalogue.h"
#include "veska/info_ec.h"

namespace veska {

namespace {

template <typename Ctx, void (*Destroy)(Ctx *)>
int SetDestructor(ResizeContext *rc) {
  rc->destructor = [](void *ctx) {
    if (ctx != nullptr) Destroy(static_cast<Ctx *>(ctx));
  };
  return 0;
}

// The operation's info is its table slot: the address of the table ITEM
// pointer, or null.
const ITEM *TableOf(const void *info) {
  return info != nullptr ? *static_cast<ITEM *const *>(info) : nullptr;
}

// Both directions: the whole output comes from Update.
int NoFinalOutput(void *, unsigned char *, unsigned int *outLen, unsigned int, SurrenderContext *) {
  *outLen = 0;
  return 0;
}
int NoMaxOutputLen(void *, unsigned int *, unsigned int) { return 0; }

// ---- Encryption ----

int EncryptQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
                 VK_ExtendedError *) {
  *size = sizeof(ECESEncryptContext);
  return 0;
}
int EncryptInit(void *ctx, const void *keyInfo, const void *info, unsigned int,
                const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ECESEncryptContext *>(ctx);
  ECESEncryptConstructor(c);
  return ECESEncryptInit(c, static_cast<const ECKeyRecord *>(keyInfo), TableOf(info));
}
int Encrypt(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  return ECESEncrypt(static_cast<ECESEncryptContext *>(ctx), out, outLen, maxOut, in, inLen);
}
int EncryptBlockLen(void *ctx, unsigned int *len) {
  *len = static_cast<ECESEncryptContext *>(ctx)->group.L;
  return 0;
}
int EncryptRandomLen(void *ctx, unsigned int *len) {
  *len = ECScalarRandomLength(static_cast<ECESEncryptContext *>(ctx)->group.orderBits);
  return 0;
}
int PreEncrypt(void *ctx, const unsigned char *random, SurrenderContext *s) {
  return ECESPreEncrypt(static_cast<ECESEncryptContext *>(ctx), random, s);
}

// ---- Decryption ----

int DecryptQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
                 VK_ExtendedError *) {
  *size = sizeof(ECESDecryptContext);
  return 0;
}
int DecryptInit(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ECESDecryptContext *>(ctx);
  ECESDecryptConstructor(c);
  return ECESDecryptInit(c, static_cast<const ECKeyRecord *>(keyInfo));
}
int Decrypt(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            const unsigned char *in, unsigned int inLen, SurrenderContext *s) {
  return ECESDecrypt(static_cast<ECESDecryptContext *>(ctx), out, outLen, maxOut, in, inLen, s);
}
// V, the tag and a first block of C: 3 L + 1 octets to collect at first.
int DecryptBlockLen(void *ctx, unsigned int *len) {
  *len = 3 * static_cast<ECESDecryptContext *>(ctx)->group.L + 1;
  return 0;
}

}  // namespace

}  // namespace veska

using namespace veska;

extern "C" {

const AlgaECESTable A_EC_ES_ENCRYPT = {
    .Query = EncryptQuery,
    .Init = EncryptInit,
    .Update = Encrypt,
    .Final = NoFinalOutput,
    .GetMaxOutputLen = NoMaxOutputLen,
    .GetBlockLen = EncryptBlockLen,
    .SetContextDestructor = SetDestructor<ECESEncryptContext, ECESEncryptDestroy>,
    .GetRandomBlockLen = EncryptRandomLen,
    .PreUpdate = PreEncrypt};
const AlgaECESTable A_EC_ES_DECRYPT = {
    .Query = DecryptQuery,
    .Init = DecryptInit,
    .Update = Decrypt,
    .Final = NoFinalOutput,
    .GetMaxOutputLen = NoMaxOutputLen,
    .GetBlockLen = DecryptBlockLen,
    .SetContextDestructor = SetDestructor<ECESDecryptContext, ECESDecryptDestroy>,
    .GetRandomBlockLen = nullptr,
    .PreUpdate = nullptr};

const AlgorithmMethod AM_ECFP_ENCRYPT = {&AIT_EC_ES, 1, &KIT_ECFPPublic, &A_EC_ES_ENCRYPT};
const AlgorithmMethod AM_ECF2POLY_ENCRYPT = {&AIT_EC_ES, 1, &KIT_ECF2PolyPublic, &A_EC_ES_ENCRYPT};
const AlgorithmMethod AM_ECFP_DECRYPT = {&AIT_EC_ES, 0, &KIT_ECFPPrivate, &A_EC_ES_DECRYPT};
const AlgorithmMethod AM_ECF2POLY_DECRYPT = {&AIT_EC_ES, 0, &KIT_ECF2PolyPrivate, &A_EC_ES_DECRYPT};

}  // extern "C"
