// The elliptic-curve family of the convenience interface.
#include "vklec.h"

#include "demo_chooser.h"
#include "file_stream.h"
#include "vkl_support.h"
#include "vklite.h"

using vkl::Alg;
using vkl::Key;
using vkl::Scratch;

namespace {

// The padding block that password encryption adds: 1 to 8 bytes.
constexpr unsigned int kPaddingRoom = 8;

// The envelope's DES key travels by EC encryption; the key must not be
// weak or semi-weak.
constexpr vkl::KeyTransport kECTransport = {
    .random = AI_SHA1Random,
    .desKey = KI_DES8Strong,
    .encrypt = AI_EC_ES,
    .decrypt = AI_EC_ES,
    .maxEncryptedKey = 0,  // set per curve
};

// Rounds up to whole bytes, so a 163-bit field takes (163 + 7) / 8 = 21 bytes and a 160-bit one
// takes 20.
unsigned int FieldBytes(const ECParameterRecord &params) {
  return (params.fieldElementBits + 7) / 8;
}

// The order's bit length b.
unsigned int OrderBits(const ECParameterRecord &params) {
  const ITEM &order = params.order;
  // Leading zero bytes are skipped, so an order stored with padding gives the same length as one
  // stored without.
  unsigned int i = 0;
  while (i < order.len && order.data[i] == 0) ++i;
  // An order that is empty or all zero never enters the branch below and answers 0.
  unsigned int bits = 0;
  if (i < order.len) {
    // Whole bytes below the top one count 8 bits each, then the loop adds the significant bits of
    // the top byte. For 00 04 01, i is 1, so 8 * (3 - 1 - 1) = 8, and the top byte 04 adds 3,
    // giving 11.
    bits = 8 * (order.len - i - 1);
    for (unsigned int top = order.data[i]; top != 0; top >>= 1) ++bits;
  }
  return bits;
}

// DER SEQUENCE { r, s } for an order of b bits: r and s are below the
// order, so each INTEGER holds at most b / 8 + 1 bytes (a leading zero
// only when b is a multiple of 8), with a tag and a one-byte length
// (orders of up to 480 bits keep every length below 128):
// 2 + 2 * (2 + b / 8 + 1). No signature file is longer.
unsigned int SignatureLimit(const ECParameterRecord &params) {
  // The division comes before the doubling because each INTEGER is rounded on its own. For b =
  // 163, r and s take up to 21 bytes plus 2 of header each, 46 in all, and the SEQUENCE header
  // makes 48, which is 2 * 20 + 8.
  return 2 * (OrderBits(params) / 8) + 8;
}

// V || C || T for the 8 key bytes takes 2f + 1 + 8 + 20 bytes, within
// (bits + 7) / 4 + 29 since 2f <= (bits + 7) / 4.
unsigned int EncryptedKeyLimit(const ECParameterRecord &params) {
  // For a 163-bit field, f is 21 and the sum is 42 + 29 = 71, an exact fit. For 160 bits it gives
  // 41 + 29 = 70, one byte more than needed.
  return (params.fieldElementBits + 7) / 4 + 29;
}

// The record with its component replaced by the plain scalar (decrypted
// into plain when a password is given); the caller's record is untouched.
int PlainPrivateRecord(ECKeyRecord *record, Scratch &plain, const ECKeyRecord *privateKey,
                       const unsigned char *password, unsigned int passwordLen,
                       const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  // Checked before the copy below, which reads through the pointer. On this failure *record is
  // left unset, so callers must test the status before they use it.
  if (privateKey == nullptr) return VK_ERR_NULL_DATA;
  *record = *privateKey;
  // Only the component is redirected; the curve parameters stay as copied. With a password the
  // component's bytes are held in plain, so plain must outlive every use of the record.
  return vkl::PlainPrivateKey(vkl::kMD5Password, plain, &record->component,
                              privateKey->component.data, privateKey->component.len, password,
                              passwordLen, pbeParams, pbeParamsLen);
}

// A private-key object from the record, decrypting its scalar first when a
// password is given.
int MakePrivateKey(Key &key, const ECKeyRecord *privateKey, const unsigned char *password,
                   unsigned int passwordLen, const unsigned char *pbeParams,
                   unsigned int pbeParamsLen) {
  ECKeyRecord record;
  // Declared outside the calls that use it, so the decrypted scalar is still in place while Make
  // reads it and is wiped on every return.
  Scratch plain;
  int status = PlainPrivateRecord(&record, plain, privateKey, password, passwordLen, pbeParams,
                                  pbeParamsLen);
  if (status == 0) status = key.Make(KI_ECPrivate, &record);
  return status;
}

int MakeKey(Key &key, VK_KEY_INFO_SELECTOR type, const ECKeyRecord *record) {
  // Sealing relies on this test: it reads the record's params after MakeKey succeeds without
  // checking the pointer again.
  if (record == nullptr) return VK_ERR_NULL_DATA;
  return key.Make(type, record);
}

}  // namespace

extern "C" {

int VKL_MakeECKeyPairFromSeed(unsigned char *publicKey, unsigned int *publicKeyLen,
                              unsigned char *privateKey, unsigned int *privateKeyLen,
                              const ECParameterRecord *params, unsigned char *pbeParams,
                              unsigned int *pbeParamsLen, const unsigned char *seed,
                              unsigned int seedLen, const unsigned char *password,
                              unsigned int passwordLen) {
  // FieldBytes reads params directly further down, so null has to be refused first.
  if (params == nullptr) return VK_ERR_NULL_DATA;
  Alg random;
  int status = vkl::MakeSeededRandom(random, AI_SHA1Random, seed, seedLen);
  Alg generator;
  // Each step runs only while status is 0, so the first failure is the one reported and nothing is
  // generated after it.
  if (status == 0) {
    InfoTypeAndInfo named = {AI_ECParameters, params};
    status = generator.Make(AI_ECKeyGen, &named);
  }
  if (status == 0) status = VK_GenerateInit(generator.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status != 0) return status;
  // The private-key output must have room for the scalar plus the longest padding. A 192-bit field
  // gives 24 + 8 = 32 bytes, all used when the scalar is encrypted, since a length that is a
  // multiple of 8 gains a full block.
  const vkl::KeyPairOutput output = {
      .publicForm = KI_ECPublicComponent,
      .privateForm = KI_ECPrivateComponent,
      .scheme = &vkl::kMD5Password,
      .privateRoom = FieldBytes(*params) + kPaddingRoom,
  };
  return vkl::GenerateKeyPair(generator.h, random.h, output, publicKey, publicKeyLen, privateKey,
                              privateKeyLen, pbeParams, pbeParamsLen, password, passwordLen);
}

int VKL_ECDSAWithSHA1SignInit(VK_ALGORITHM_OBJ *handle, const ECKeyRecord *privateKey,
                              const unsigned char *password, unsigned int passwordLen,
                              const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  // The handle is cleared next, before anything can fail, so a failure in building the key leaves
  // null. An object already in *handle is overwritten without being destroyed, so the caller must
  // have finished with it.
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  // This key object lasts only for the call: its holder destroys it on return, after success as
  // well as failure.
  Key signer;
  int status = MakePrivateKey(signer, privateKey, password, passwordLen, pbeParams, pbeParamsLen);
  if (status != 0) return status;
  InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
  return vkl::SignatureInit(handle, AI_EC_DSAWithDigest, &sha1, signer.h, true);
}

int VKL_ECDSAWithSHA1SignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                                unsigned int len) {
  // A failure destroys the object, so the sequence cannot be continued and must start again from
  // Init.
  return vkl::SignUpdate(handle, data, len);
}

int VKL_ECDSAWithSHA1SignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                               unsigned int *signatureLen, unsigned int maxSignatureLen,
                               const unsigned char *seed, unsigned int seedLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  // Randomness is needed only when the signature is produced, so the seed arrives here and not at
  // Init. Just the seed is fed in, with no key or content added, so each signature needs a seed of
  // its own.
  Alg random;
  int status = vkl::MakeSeededRandom(random, AI_SHA1Random, seed, seedLen);
  if (status != 0) {
    // SignFinal always destroys the object, but this path never reaches it, so the object has to
    // be destroyed here to keep the same promise.
    VK_DestroyAlgorithmObject(handle);
    return status;
  }
  return vkl::SignFinal(handle, signature, signatureLen, maxSignatureLen, random.h);
}

int VKL_ECDSAWithSHA1VerifyInit(VK_ALGORITHM_OBJ *handle, const ECKeyRecord *publicKey) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  Key verifier;
  int status = MakeKey(verifier, KI_ECPublic, publicKey);
  if (status != 0) return status;
  InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
  // The algorithm and digest match those of signing; the false argument selects the verifying
  // Init.
  return vkl::SignatureInit(handle, AI_EC_DSAWithDigest, &sha1, verifier.h, false);
}

int VKL_ECDSAWithSHA1VerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                                  unsigned int len) {
  return vkl::VerifyUpdate(handle, data, len);
}

int VKL_ECDSAWithSHA1VerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                                 unsigned int signatureLen) {
  // The object is destroyed whether or not the signature matches, so each verification needs its
  // own Init.
  return vkl::VerifyFinal(handle, signature, signatureLen);
}

int VKL_SealDESWithECESEnvelopeSetup(VK_ALGORITHM_OBJ *handle, unsigned char *encryptedKey,
                                     unsigned int *encryptedKeyLen, unsigned char *iv,
                                     const unsigned char *seed, unsigned int seedLen,
                                     const ECKeyRecord *publicKey) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  Key recipient;
  int status = MakeKey(recipient, KI_ECPublic, publicKey);
  if (status != 0) return status;
  // The shared constant carries no room for the encrypted key, because that depends on the curve;
  // a local copy takes the limit. The caller's encryptedKey buffer must hold that many bytes, 71
  // for a 163-bit field.
  vkl::KeyTransport transport = kECTransport;
  transport.maxEncryptedKey = EncryptedKeyLimit(publicKey->params);
  return vkl::SealDESEnvelope(transport, handle, encryptedKey, encryptedKeyLen, iv, seed, seedLen,
                              recipient.h);
}

int VKL_OpenDESWithECESEnvelopeSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *encryptedKey,
                                     unsigned int encryptedKeyLen, const unsigned char *iv,
                                     const ECKeyRecord *privateKey, const unsigned char *password,
                                     unsigned int passwordLen, const unsigned char *pbeParams,
                                     unsigned int pbeParamsLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  Key recipient;
  int status =
      MakePrivateKey(recipient, privateKey, password, passwordLen, pbeParams, pbeParamsLen);
  if (status != 0) return status;
  // The constant is passed as it stands: the per-curve limit is for writing an encrypted key,
  // while here the key is input and comes with its own length.
  return vkl::OpenDESEnvelope(kECTransport, handle, encryptedKey, encryptedKeyLen, iv, recipient.h);
}

int VKL_ECDSAWithSHA1SignFile(const char *signatureFile, const char *contentFile,
                              const ECKeyRecord *privateKey, const unsigned char *password,
                              unsigned int passwordLen, const unsigned char *pbeParams,
                              unsigned int pbeParamsLen, const unsigned char *seed,
                              unsigned int seedLen) {
  // The scalar is decrypted once into this record and used twice, to feed the random object and to
  // build the signing key.
  ECKeyRecord record;
  Scratch plain;
  int status = PlainPrivateRecord(&record, plain, privateKey, password, passwordLen, pbeParams,
                                  pbeParamsLen);
  // The signing secret follows the seed, the key and the content: a seed
  // typed twice cannot repeat it for another key or message.
  Alg random;
  if (status == 0) status = vkl::MakeSeededRandom(random, AI_SHA1Random, seed, seedLen);
  if (status == 0)
    status = VK_RandomUpdate(random.h, record.component.data, record.component.len, nullptr);
  // After a failure the record may never have been filled, so its params are read only when status
  // is 0.
  const unsigned int room = status == 0 ? SignatureLimit(record.params) : 0;
  Scratch signature;
  if (status == 0) status = signature.Allocate(room);
  if (status != 0) return status;
  return vkl::SignFile(
      signatureFile, contentFile, signature.data(),
      [&](VK_ALGORITHM_OBJ *h) {
        // The record already holds the plain scalar, so no password is passed; giving it again
        // would decrypt the scalar a second time.
        return VKL_ECDSAWithSHA1SignInit(h, &record, nullptr, 0, nullptr, 0);
      },
      VKL_ECDSAWithSHA1SignUpdate,
      [&](VK_ALGORITHM_OBJ *h, unsigned char *out, unsigned int *outLen) {
        // The public Final is not used here because it would build a new random object from the
        // seed alone, losing the key and content mixed into this one.
        return vkl::SignFinal(h, out, outLen, room, random.h);
      },
      random.h);
}

int VKL_ECDSAWithSHA1VerifyFile(const char *signatureFile, const char *contentFile,
                                const ECKeyRecord *publicKey) {
  if (publicKey == nullptr) return VK_ERR_NULL_DATA;
  // The limit serves as both the buffer's size and the bound handed to VerifyFile for the
  // signature it reads.
  const unsigned int limit = SignatureLimit(publicKey->params);
  Scratch signature;
  int status = signature.Allocate(limit);
  if (status != 0) return status;
  return vkl::VerifyFile(
      signatureFile, contentFile, signature.data(), limit,
      [&](VK_ALGORITHM_OBJ *h) { return VKL_ECDSAWithSHA1VerifyInit(h, publicKey); },
      VKL_ECDSAWithSHA1VerifyUpdate, VKL_ECDSAWithSHA1VerifyFinal);
}

int VKL_SealFileDESWithECESEnvelope(const char *encryptedKeyFile, const char *ivFile,
                                    const char *encryptedContentFile, const char *contentFile,
                                    const unsigned char *seed, unsigned int seedLen,
                                    const ECKeyRecord *publicKey) {
  if (publicKey == nullptr) return VK_ERR_NULL_DATA;
  Scratch encryptedKey;
  // The setup function works out its limit from the same params, so the encrypted key it writes
  // fits this buffer.
  int status = encryptedKey.Allocate(EncryptedKeyLimit(publicKey->params));
  if (status != 0) return status;
  return vkl::SealFile(
      encryptedKeyFile, ivFile, encryptedContentFile, contentFile, encryptedKey.data(),
      [&](VK_ALGORITHM_OBJ *h, unsigned char *key, unsigned int *keyLen, unsigned char *iv) {
        return VKL_SealDESWithECESEnvelopeSetup(h, key, keyLen, iv, seed, seedLen, publicKey);
      });
}

int VKL_OpenFileDESWithECESEnvelope(const char *decryptedContentFile, const char *encryptedKeyFile,
                                    const char *ivFile, const char *encryptedContentFile,
                                    const ECKeyRecord *privateKey, const unsigned char *password,
                                    unsigned int passwordLen, const unsigned char *pbeParams,
                                    unsigned int pbeParamsLen) {
  // The setup function makes this check too, but the params are read here before it is called.
  if (privateKey == nullptr) return VK_ERR_NULL_DATA;
  Scratch encryptedKey;
  // The private record's params give the same limit as the public one's when both name the same
  // curve, so a key sealed for this recipient fits.
  int status = encryptedKey.Allocate(EncryptedKeyLimit(privateKey->params));
  if (status != 0) return status;
  return vkl::OpenFile(decryptedContentFile, encryptedKeyFile, ivFile, encryptedContentFile,
                       encryptedKey.data(), encryptedKey.size(),
                       [&](VK_ALGORITHM_OBJ *h, const unsigned char *key, unsigned int keyLen,
                           const unsigned char *iv) {
                         // The scalar is decrypted only when OpenFile calls this, and the plain
                         // copy is wiped before the setup function returns, so it is not held
                         // while the content is processed.
                         return VKL_OpenDESWithECESEnvelopeSetup(h, key, keyLen, iv, privateKey,
                                                                 password, passwordLen, pbeParams,
                                                                 pbeParamsLen);
                       });
}

}  // extern "C"
