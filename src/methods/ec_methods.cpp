// Elliptic-curve methods: adapters from the method tables to the EC engines
// for key generation, EC Diffie-Hellman, EC-DSA and table building. One
// engine serves both field kinds; the prime-field (ECFP) and binary-field
// (ECF2POLY) methods differ only in the marker types they are listed under.
#include "ec/ec_protocols.h"
#include "engines/status.h"
#include "veska/catalogue.h"
#include "veska/info.h"
#include "veska/info_ec.h"

namespace veska {

namespace {

// Both ends are allowed, which admits MD5 (16 bytes), SHA-1 (20) and SHA-256 (32), but not SHA-384
// (48).
constexpr unsigned int kMinDigest = 16, kMaxDigest = 32;

template <typename Ctx, void (*Destroy)(Ctx *)>
int SetDestructor(ResizeContext *rc) {
  // The destroy routine is a template argument, so the lambda needs no capture and can be stored
  // as a plain function pointer.
  rc->destructor = [](void *ctx) {
    if (ctx != nullptr) Destroy(static_cast<Ctx *>(ctx));
  };
  return 0;
}

// Random octets of one secret scalar, sized by the order's octet string
// (never shorter than ceil(orderBits/8)), with the engines' 8 extra octets.
unsigned int ScalarRandomLength(const ECParamsInfo *info) {
  // Query runs before there is a group to ask for its exact bit count, so the length of the
  // encoded order stands in for it: a 20-octet order counts as 160 bits. Leading zero octets are
  // counted too, which can only make the request larger.
  return ECScalarRandomLength(8 * (int)info->key.params.order.len);
}

// ---- Key generation --------------------------------------------------------------

int KeyGenQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                VK_ResultType *result1, VK_ResultType *result2, const void *info,
                const AlgorithmMethod *, VK_ExtendedError *) {
  // The order's length is read from info below, so a null info is refused first, with none of the
  // outputs written.
  if (info == nullptr) return ALG_ERR_INFO;
  *size = sizeof(ECKeyGenContext);
  *secondSize = 0;
  *randomLen = ScalarRandomLength(static_cast<const ECParamsInfo *>(info));
  *result1 = {nullptr, &KIT_ECPrivate};
  *result2 = {nullptr, &KIT_ECPublic};
  // The result types are listed private first, then public, matching the record that
  // KeyGenGenerate returns. They name no field kind, as this Query serves both.
  return 0;
}
int KeyGenInit(void *ctx, void *, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
               SurrenderContext *) {
  auto *c = static_cast<ECKeyGenContext *>(ctx);
  // The context arrives as untyped memory, so the constructor has to put its members in a known
  // state before the engine's Init works on them. The other Init functions here keep the same
  // order.
  ECKeyGenConstructor(c);
  return ECKeyGenInit(c, static_cast<const ECParamsInfo *>(info));
}
// The result: the private record, then the public one.
int KeyGenGenerate(void *ctx, void **result, const unsigned char *random, SurrenderContext *s) {
  ECKeyPairRecords *keys = nullptr;
  int status = ECKeyGen(static_cast<ECKeyGenContext *>(ctx), &keys, random, s);
  // The key records belong to the engine side and are passed on without a copy. On failure *result
  // keeps its old value.
  if (status == 0) *result = keys;
  return status;
}

// ---- EC Diffie-Hellman ----------------------------------------------------------------

int DHQuery(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen, const void *,
            const void *info, const AlgorithmMethod *, VK_ExtendedError *) {
  // The null check comes before the parameters are read for the random length. DHInit has no such
  // check, so it relies on this Query having accepted the same info.
  if (info == nullptr) return ALG_ERR_INFO;
  *size = sizeof(ECDHContext);
  *secondSize = 0;
  *randomLen = ScalarRandomLength(static_cast<const ECParamsInfo *>(info));
  return 0;
}
int DHInit(void *ctx, void *, const void *, const void *info, const AlgorithmMethod *,
           VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ECDHContext *>(ctx);
  ECDHConstructor(c);
  return ECDHInit(c, static_cast<const ECParamsInfo *>(info));
}
// The random octets must be as many as DHQuery asked for. Phase 2 is given none and works from the
// same context, so this call has to come first.
int DHPhase1(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             const unsigned char *random, SurrenderContext *s) {
  return ECDHPhase1(static_cast<ECDHContext *>(ctx), out, outLen, maxOut, random, s);
}
int DHPhase2(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             const unsigned char *other, unsigned int otherLen, SurrenderContext *s) {
  return ECDHPhase2(static_cast<ECDHContext *>(ctx), out, outLen, maxOut, other, otherLen, s);
}

// ---- EC-DSA ------------------------------------------------------------------------------

// The operation's info is the table slot: the address of the table ITEM, or null.
const ITEM *TableOf(const void *info) {
  // There are two ways to get null here: no info at all, or a slot whose ITEM pointer is null. The
  // engines see the same thing in both cases.
  return info != nullptr ? *static_cast<ITEM *const *>(info) : nullptr;
}

int NotThisDirection() { return ALG_ERR_NOT_SUPPORTED; }

int SignQuery(unsigned int *size, const void *, const void *) {
  *size = sizeof(ECDSASignContext);
  return 0;
}
int SignInit(void *ctx, const void *keyInfo, const void *info, SurrenderContext *) {
  auto *c = static_cast<ECDSASignContext *>(ctx);
  ECDSASignConstructor(c);
  return ECDSASignInit(c, static_cast<const ECKeyRecord *>(keyInfo), TableOf(info));
}
int Sign(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
         const unsigned char *digest, unsigned int digestLen, const unsigned char *random,
         SurrenderContext *s) {
  auto *c = static_cast<ECDSASignContext *>(ctx);
  // The digest and the room are checked before the pre-sign, so a call with a wrong length fails
  // without using its random octets.
  if (digestLen < kMinDigest || digestLen > kMaxDigest) return ALG_ERR_LEN;
  // The signature is two numbers, each as long as the order: with an order of 21 octets, maxOut
  // must be at least 42. The group is read from the context, so SignInit must have succeeded
  // first.
  if (maxOut < 2 * ECDSAOrderLength(&c->group)) return ALG_ERR_OUTPUT_LEN;
  // Each signature runs its own pre-sign on the caller's random octets. They must never be
  // repeated, because two signatures with the same secret number reveal the private key.
  int status = ECDSAPresign(c, random, s);
  if (status != 0) return status;
  return ECDSASign(c, out, outLen, maxOut, digest, digestLen);
}
int SignVerifySlot(void *, int *, const unsigned char *, unsigned int, const unsigned char *,
                   unsigned int, SurrenderContext *) {
  // Fills the slot that the shared table type has for the other direction, so a wrong call returns
  // an error.
  return NotThisDirection();
}
// Selectors other than 0 and 2 fall through to the octet length. For a 163-bit order, selector 0
// gives 32, selector 1 gives 21 and selector 2 gives 163.
int SignBlockLen(void *ctx, int selector, unsigned int *len) {
  // 0: the digest room; 1: the order's octets; 2: the order's bits.
  const ECGroup &g = static_cast<ECDSASignContext *>(ctx)->group;
  *len = selector == 0   ? kMaxDigest
         : selector == 2 ? (unsigned int)g.orderBits
                         : ECDSAOrderLength(&g);
  return 0;
}
// By now the group is set up, so the exact bit count of the order is used, not the length of its
// encoding as in ScalarRandomLength. Call it after SignInit.
int SignRandomLen(void *ctx, unsigned int *len) {
  *len = ECScalarRandomLength(static_cast<ECDSASignContext *>(ctx)->group.orderBits);
  return 0;
}

int VerifyQuery(unsigned int *size, const void *, const void *) {
  *size = sizeof(ECDSAVerifyContext);
  return 0;
}
int VerifyInit(void *ctx, const void *keyInfo, const void *info, SurrenderContext *) {
  auto *c = static_cast<ECDSAVerifyContext *>(ctx);
  ECDSAVerifyConstructor(c);
  return ECDSAVerifyInit(c, static_cast<const ECKeyRecord *>(keyInfo), TableOf(info));
}
int Verify(void *ctx, int *result, const unsigned char *digest, unsigned int digestLen,
           const unsigned char *signature, unsigned int signatureLen, SurrenderContext *s) {
  *result = 0;
  // The result was cleared above, so a digest refused here can't be mistaken for a verified one,
  // even by a caller who looks at *result alone.
  if (digestLen < kMinDigest || digestLen > kMaxDigest) return ALG_ERR_LEN;
  // The signature's length is not checked here but passed on, so the engine has the last word on
  // it.
  return ECDSAVerify(static_cast<ECDSAVerifyContext *>(ctx), result, digest, digestLen, signature,
                     signatureLen, s);
}
int VerifySignSlot(void *, unsigned char *, unsigned int *, unsigned int, const unsigned char *,
                   unsigned int, const unsigned char *, SurrenderContext *) {
  return NotThisDirection();
}
// Gives the same answers as SignBlockLen, but needs its own function because the group has to be
// read through the verify context's type.
int VerifyBlockLen(void *ctx, int selector, unsigned int *len) {
  // 0: the digest room; 1: the order's octets; 2: the order's bits.
  const ECGroup &g = static_cast<ECDSAVerifyContext *>(ctx)->group;
  *len = selector == 0   ? kMaxDigest
         : selector == 2 ? (unsigned int)g.orderBits
                         : ECDSAOrderLength(&g);
  return 0;
}
// Verify takes no random octets; the slot still reports the length that signing with this group
// would need.
int VerifyRandomLen(void *ctx, unsigned int *len) {
  *len = ECScalarRandomLength(static_cast<ECDSAVerifyContext *>(ctx)->group.orderBits);
  return 0;
}

// ---- Table building -------------------------------------------------------------------------

int TableQuery(unsigned int *size, const void *info, const AlgorithmMethod *, VK_ExtendedError *) {
  // Both table Init functions go straight through info to the key record, so null has to be
  // stopped here.
  if (info == nullptr) return ALG_ERR_INFO;
  *size = sizeof(ECTableContext);
  return 0;
}
int BaseTableInit(void *ctx, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
                  SurrenderContext *) {
  auto *c = static_cast<ECTableContext *>(ctx);
  ECTableConstructor(c);
  // The base table depends on the curve alone, so just the curve parameters inside the key record
  // are passed on.
  return ECTableBaseInit(c, &static_cast<const ECParamsInfo *>(info)->key.params);
}
int PublicTableInit(void *ctx, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
                    SurrenderContext *) {
  auto *c = static_cast<ECTableContext *>(ctx);
  ECTableConstructor(c);
  // The whole key record is passed this time, since the table is built for a public key and not
  // just for the curve.
  return ECTablePublicInit(c, &static_cast<const ECParamsInfo *>(info)->key);
}
// There is no message to feed in: Init has already supplied everything the table is built from.
// The slot succeeds without doing anything, so callers can keep the usual Init, Update, Final
// sequence.
int TableUpdate(void *, void *, void *, void *) { return 0; }
int TableFinal(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               SurrenderContext *) {
  // The table is built here in one go, straight into the caller's buffer. Ask TableBufSize for the
  // room first, on the same context and after Init.
  return ECTableBuild(static_cast<ECTableContext *>(ctx), out, outLen, maxOut);
}
int TableBufSize(void *ctx, unsigned int *size) {
  return ECTableGetOutputLen(static_cast<ECTableContext *>(ctx), size);
}

}  // namespace

}  // namespace veska

using namespace veska;

extern "C" {

const AlgaGenerateTable A_EC_KEY_GEN = {
    .Query = KeyGenQuery,
    .Init = KeyGenInit,
    .Generate = KeyGenGenerate,
    .SetContextDestructor = SetDestructor<ECKeyGenContext, ECKeyGenDestroy>};
// There is no function for the maximum output length, so code that uses this table must test that
// slot for null before calling it.
const AlgaKeyAgreeTable A_EC_DH_KEY_AGREE = {
    .Query = DHQuery,
    .Init = DHInit,
    .Phase1 = DHPhase1,
    .Phase2 = DHPhase2,
    .GetMaxOutputLen = nullptr,
    .SetContextDestructor = SetDestructor<ECDHContext, ECDHDestroy>};
const AlgaECDSATable A_EC_DSA_SIGN = {
    .Query = SignQuery,
    .Init = SignInit,
    .Sign = Sign,
    .Verify = SignVerifySlot,
    .GetBlockLen = SignBlockLen,
    .GetRandomBlockLen = SignRandomLen,
    .SetContextDestructor = SetDestructor<ECDSASignContext, ECDSASignDestroy>};
const AlgaECDSATable A_EC_DSA_VERIFY = {
    .Query = VerifyQuery,
    .Init = VerifyInit,
    .Sign = VerifySignSlot,
    .Verify = Verify,
    .GetBlockLen = VerifyBlockLen,
    .GetRandomBlockLen = VerifyRandomLen,
    .SetContextDestructor = SetDestructor<ECDSAVerifyContext, ECDSAVerifyDestroy>};
const AlgaBuildTableTable A_EC_BLD_ACCEL_TABLE = {
    .Query = TableQuery,
    .Init = BaseTableInit,
    .Update = TableUpdate,
    .Final = TableFinal,
    .GetBufSize = TableBufSize,
    .SetContextDestructor = SetDestructor<ECTableContext, ECTableDestroy>};
// This differs from the table above in its Init alone; size, output and destruction are shared
// because both use ECTableContext.
const AlgaBuildTableTable A_EC_BLD_PUB_KEY_ACC_TAB = {
    .Query = TableQuery,
    .Init = PublicTableInit,
    .Update = TableUpdate,
    .Final = TableFinal,
    .GetBufSize = TableBufSize,
    .SetContextDestructor = SetDestructor<ECTableContext, ECTableDestroy>};

// The prime-field and binary-field records share one table, so a change to its functions affects
// both kinds.
const AlgorithmMethod AM_ECFP_KEY_GEN = {&AIT_ECFPKeyGen, 0, nullptr, &A_EC_KEY_GEN};
const AlgorithmMethod AM_ECF2POLY_KEY_GEN = {&AIT_ECF2PolyKeyGen, 0, nullptr, &A_EC_KEY_GEN};
const AlgorithmMethod AM_ECFP_DH_KEY_AGREE = {&AIT_ECFP_DHKeyAgree, 0, nullptr, &A_EC_DH_KEY_AGREE};
const AlgorithmMethod AM_ECF2POLY_DH_KEY_AGREE = {&AIT_ECF2PolyDHKeyAgree, 0, nullptr,
                                                  &A_EC_DH_KEY_AGREE};
// The four EC-DSA records share one info type, so the second field and the key form are what
// separate signing from verifying and one field kind from the other.
const AlgorithmMethod AM_ECFP_DSA_SIGN = {&AIT_EC_DSA, 1, &KIT_ECFPPrivate, &A_EC_DSA_SIGN};
const AlgorithmMethod AM_ECF2POLY_DSA_SIGN = {&AIT_EC_DSA, 1, &KIT_ECF2PolyPrivate, &A_EC_DSA_SIGN};
const AlgorithmMethod AM_ECFP_DSA_VERIFY = {&AIT_EC_DSA, 0, &KIT_ECFPPublic, &A_EC_DSA_VERIFY};
const AlgorithmMethod AM_ECF2POLY_DSA_VERIFY = {&AIT_EC_DSA, 0, &KIT_ECF2PolyPublic,
                                                &A_EC_DSA_VERIFY};
const AlgorithmMethod AM_ECFP_BLD_ACCEL_TABLE = {&AIT_ECFPBldAccelTable, 1, nullptr,
                                                 &A_EC_BLD_ACCEL_TABLE};
const AlgorithmMethod AM_ECF2POLY_BLD_ACCEL_TABLE = {&AIT_ECF2PolyBldAccelTable, 1, nullptr,
                                                     &A_EC_BLD_ACCEL_TABLE};
// No key form is named although a public key is needed, because the key comes in through info with
// the curve parameters.
const AlgorithmMethod AM_ECFP_BLD_PUB_KEY_ACC_TAB = {&AIT_ECFPBldPubKeyAccelTable, 1, nullptr,
                                                     &A_EC_BLD_PUB_KEY_ACC_TAB};
const AlgorithmMethod AM_ECF2POLY_BLD_PUB_KEY_ACC_TAB = {&AIT_ECF2PolyBldPubKeyAccelTab, 1, nullptr,
                                                         &A_EC_BLD_PUB_KEY_ACC_TAB};

}  // extern "C"
