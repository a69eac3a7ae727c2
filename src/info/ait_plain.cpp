// Info types without a record: digests, digest random generators, the
// whole-message ciphers and RSA operations, DSA and the RSA signature. Each
// caches {type, null}. The handlers are built by the NewHandler slots,
// named in the comments, as their classes arrive.
#include "handlers/choose.h"
#include "handlers/dsa.h"
#include "handlers/dsa_with_digest.h"
#include "handlers/rsa_encryption.h"
#include "handlers/rsa_signature.h"
#include "handlers/whole_cipher.h"
#include "core/info_type.h"
#include "info/new_handler.h"

namespace veska {

namespace {

// A NewHandler over a handler factory that needs only the extended-error record.
template <AlgorithmHandler *(*Factory)(VK_ExtendedError *)>
AlgorithmHandler *AITHandlerOf(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg) {
  // The type is not passed on, so types sharing one instance would get the same handler. That is
  // why the RSA tables below have a factory and a table for each direction.
  return Factory(&alg->algorithm.extendedError);
}

// The digest types below share this table and have equal flags and extras, so only a type's own
// address and name tell it from the others.
constexpr AlgorithmInfoTypeVTable AITChooseDigestNull_V_TABLE = {
    AITNullAddInfo, AITNullNewHandler<AHChooseDigest>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AITChooseRandomNull_V_TABLE = {
    AITNullAddInfo, AITNullNewHandler<AHChooseRandom>, VK_AlgorithmInfoTypeMakeError};
// The same lookup-based slot also serves types that do cache a record, such as AIT_RSAKeyGen; here
// the cached info is null.
constexpr AlgorithmInfoTypeVTable AITChooseEncryptNull_V_TABLE = {
    AITNullAddInfo, AITLookupNewHandler<AHChooseEncrypt>, VK_AlgorithmInfoTypeMakeError};
// DES, DESX and triple DES alone: their block-cipher methods are never bound.
constexpr AlgorithmInfoTypeVTable AITChooseWholeCipherNull_V_TABLE = {
    AITNullAddInfo, AITLookupNewHandler<AHChooseWholeCipher>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_PKCS_RSAPublic_V_TABLE = {
    AITNullAddInfo, AITHandlerOf<AH_RSAEncrypPublic>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_PKCS_RSAPrivate_V_TABLE = {
    AITNullAddInfo, AITHandlerOf<AH_RSAEncrypPrivate>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_SET_OAEP_RSAPublic_V_TABLE = {
    AITNullAddInfo, AITHandlerOf<AH_RSAEncryptPublicSetConstr>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_SET_OAEP_RSAPrivate_V_TABLE = {
    AITNullAddInfo, AITHandlerOf<AH_RSAEncryptPrivateSetConstr>, VK_AlgorithmInfoTypeMakeError};
constexpr AlgorithmInfoTypeVTable AIT_DSA_V_TABLE = {AITNullAddInfo, AITNullNewHandler<AHChooseDSA>,
                                                     VK_AlgorithmInfoTypeMakeError};
// Unlike the RSA signature type, the type using this table has a null extra, so the digest cannot
// be chosen through it.
constexpr AlgorithmInfoTypeVTable AIT_DSAWithSHA1_V_TABLE = {
    AITNullAddInfo, AITNullNewHandler<AH_DSAWithSHA>, VK_AlgorithmInfoTypeMakeError};
// The signature handler over the type's digest and its BER type.
AlgorithmHandler *AIT_RSASignatureNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  // A type using this table must carry an AITDigestExtra, since extra is cast and read
  // unconditionally.
  auto *extra = static_cast<const AITDigestExtra *>(type->extra);
  return new AH_RSASignature(&alg->algorithm.extendedError, extra->digestType,
                             extra->digestBERType);
}
// The digest comes from the type and not from the table, so one table can serve a signature type
// for each digest.
constexpr AlgorithmInfoTypeVTable AIT_RSASignature_V_TABLE = {
    AITNullAddInfo, AIT_RSASignatureNewHandler, VK_AlgorithmInfoTypeMakeError};

}  // namespace

VK_DEFINE_AIT(AIT_MD, AITChooseDigestNull_V_TABLE, 0, nullptr);
// Also the key-derivation digest of AIT_MD2WithDES_CBCPad, which refers to it by address.
VK_DEFINE_AIT(AIT_MD2, AITChooseDigestNull_V_TABLE, 0, nullptr);
// The extras of AIT_MD5WithDES_CBCPad and AIT_MD5WithRSAEncryption point at this type, and it is
// the plain type of AIT_MD5_BER.
VK_DEFINE_AIT(AIT_MD5, AITChooseDigestNull_V_TABLE, 0, nullptr);
// AIT_SHA1_BER sets its info under this type, so an object set from a BER identifier and one set
// through AI_SHA1 hold the same kind of entry.
VK_DEFINE_AIT(AIT_SHA1, AITChooseDigestNull_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_MD, AIT_MD)
VK_DEFINE_AI(AI_MD2, AIT_MD2)
VK_DEFINE_AI(AI_MD5, AIT_MD5)
VK_DEFINE_AI(AI_SHA1, AIT_SHA1)

VK_DEFINE_AIT(AIT_MD2Random, AITChooseRandomNull_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_MD5Random, AITChooseRandomNull_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_MD2Random, AIT_MD2Random)
VK_DEFINE_AI(AI_MD5Random, AIT_MD5Random)

VK_DEFINE_AIT(AIT_DES, AITChooseWholeCipherNull_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DESX, AITChooseWholeCipherNull_V_TABLE, 0, nullptr);
// Like AIT_DES and AIT_DESX, this type can also be the block part of AI_FeedbackCipher. There its
// AddInfo is run and its null info becomes blockInfo, while the handler is made by the feedback
// cipher's type and not through this table.
VK_DEFINE_AIT(AIT_DES_EDE, AITChooseWholeCipherNull_V_TABLE, 0, nullptr);
// RC4 is a stream cipher, so it has no entry in the feedback cipher's block table. AIT_RC4_BER
// names it as its plain type.
VK_DEFINE_AIT(AIT_RC4, AITChooseEncryptNull_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RSAPublic, AITChooseEncryptNull_V_TABLE, 0, nullptr);
// Public and private RSA share a table, so the direction is carried by the type's identity alone.
VK_DEFINE_AIT(AIT_RSAPrivate, AITChooseEncryptNull_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RSASignX931, AITChooseEncryptNull_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_RSAVerifyX931, AITChooseEncryptNull_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_DES, AIT_DES)
VK_DEFINE_AI(AI_DESX, AIT_DESX)
VK_DEFINE_AI(AI_DES_EDE, AIT_DES_EDE)
VK_DEFINE_AI(AI_RC4, AIT_RC4)
VK_DEFINE_AI(AI_RSAPublic, AIT_RSAPublic)
VK_DEFINE_AI(AI_RSAPrivate, AIT_RSAPrivate)
VK_DEFINE_AI(AI_RSASignX931, AIT_RSASignX931)
VK_DEFINE_AI(AI_RSAVerifyX931, AIT_RSAVerifyX931)

VK_DEFINE_AIT(AIT_PKCS_RSAPublic, AIT_PKCS_RSAPublic_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_PKCS_RSAPrivate, AIT_PKCS_RSAPrivate_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_SET_OAEP_RSAPublic, AIT_SET_OAEP_RSAPublic_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_SET_OAEP_RSAPrivate, AIT_SET_OAEP_RSAPrivate_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_PKCS_RSAPublic, AIT_PKCS_RSAPublic)
VK_DEFINE_AI(AI_PKCS_RSAPrivate, AIT_PKCS_RSAPrivate)
VK_DEFINE_AI(AI_SET_OAEP_RSAPublic, AIT_SET_OAEP_RSAPublic)
VK_DEFINE_AI(AI_SET_OAEP_RSAPrivate, AIT_SET_OAEP_RSAPrivate)

VK_DEFINE_AIT(AIT_DSA, AIT_DSA_V_TABLE, 0, nullptr);
VK_DEFINE_AIT(AIT_DSAWithSHA1, AIT_DSAWithSHA1_V_TABLE, 0, nullptr);
VK_DEFINE_AI(AI_DSA, AIT_DSA)
VK_DEFINE_AI(AI_DSAWithSHA1, AIT_DSAWithSHA1)

namespace {
// The digest's BER type (AIT_MD5_BER) joins with the BER info types.
constexpr AITDigestExtra kMD5WithRSAExtra = {&AIT_MD5, &AIT_MD5_BER};
}  // namespace

// Making a handler for this type passes &AIT_MD5 and &AIT_MD5_BER to AH_RSASignature. Only
// addresses are taken, so it does not matter which file's objects are initialised first. A further
// digest needs its own extra and type but no new table.
VK_DEFINE_AIT(AIT_MD5WithRSAEncryption, AIT_RSASignature_V_TABLE, 0, &kMD5WithRSAExtra);
VK_DEFINE_AI(AI_MD5WithRSAEncryption, AIT_MD5WithRSAEncryption)

}  // namespace veska
