// The RSA and DES family of the convenience interface.
#include "vklite.h"

#include "demo_chooser.h"
#include "vkl_support.h"

using vkl::Alg;
using vkl::DestroyOnFailure;
using vkl::HandleGuard;
using vkl::Key;

namespace {

// Big-endian public exponent: 1 * 65536 + 0 * 256 + 1 = 65537. VKL_MakeRSAKeyPairFromSeed passes
// its address and size as an ITEM.
constexpr unsigned char kExponentF4[3] = {0x01, 0x00, 0x01};
// CipherSetup reads this many key bytes for both ciphers. Callers pass no key length, so a shorter
// buffer would be read past its end.
constexpr unsigned int kDESKeyLen = 8;
// Equals the 8 key bytes times 8 bits, so RC2 uses the full key that CipherSetup supplies.
constexpr unsigned int kRC2EffectiveBits = 64;
// Largest RSA or Diffie-Hellman block a Final or phase call may write.
constexpr unsigned int kMaxPublicKeyBlock = 257;
// Capacity handed to the encrypting and decrypting Final in BlockStep: two 8-byte blocks.
constexpr unsigned int kMaxLastBlocks = 16;

// The envelope's DES key travels in a PKCS #1 block of type 2.
constexpr vkl::KeyTransport kRSATransport = {
    .random = AI_MD2Random,
    .desKey = KI_DES8,
    .encrypt = AI_PKCS_RSAPublic,
    .decrypt = AI_PKCS_RSAPrivate,
    .maxEncryptedKey = kMaxPublicKeyBlock,
};

// Room a padded CBC update may need: the input in whole blocks plus two
// blocks (the partial block held from before and, when decrypting, the
// block held back). Computed wide, then capped to the 32-bit field.
unsigned int UpdateRoom(unsigned int inLen) {
  // For 13 input bytes this is 8 * (1 + 2) = 24; for 0 it is still 16. The result is passed as the
  // output capacity, although the caller's real buffer size is unknown here, so the caller must
  // truly provide that much.
  unsigned long long room = 8ull * (inLen / 8ull + 2ull);
  // The cap matters only near the top of the range: 0xffffffff input bytes give 4294967304, which
  // would wrap to 8 if it were simply narrowed.
  return room > 0xffffffffull ? 0xffffffffu : static_cast<unsigned int>(room);
}

// Shared body of the two block cipher setups. It creates the object, gives it algorithm and IV,
// then binds the key with the Init for the chosen direction. On success the object stays in
// *handle for BlockStep to use.
int CipherSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key, const unsigned char *iv,
                int cipher, bool encrypt) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  // The guard is set before the object exists, so that each return below, including the one for an
  // unknown cipher, is covered. Only the last line reports through Keep that the object may stay
  // with the caller.
  HandleGuard guard(handle);
  int status = VK_CreateAlgorithmObject(handle);
  if (status != 0) return status;
  unsigned char *ivBytes = const_cast<unsigned char *>(iv);
  // Built whichever cipher is chosen, but passed on only for RC2, whose info carries the effective
  // key bits beside the IV. DES takes the bare IV pointer.
  RC2CBCParams rc2 = {kRC2EffectiveBits, ivBytes};
  switch (cipher) {
    case VKL_CIPHER_DES_CBC:
      status = VK_SetAlgorithmInfo(*handle, AI_DES_CBCPadIV8, ivBytes);
      break;
    case VKL_CIPHER_RC2_CBC:
      status = VK_SetAlgorithmInfo(*handle, AI_RC2_CBCPad, &rc2);
      break;
    default:
      return VK_ERR_ALG_OPERATION;
  }
  if (status != 0) return status;
  // The key object is local to this recipe; later Update and Final calls work with *handle alone.
  Key secret;
  ITEM item = {const_cast<unsigned char *>(key), kDESKeyLen};
  status = secret.Make(KI_Item, &item);
  if (status == 0)
    status = encrypt ? VK_EncryptInit(*handle, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr)
                     : VK_DecryptInit(*handle, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  return guard.Keep(status);
}

// One step of a padded CBC sequence. The input pointer chooses the phase: non-null runs an Update,
// null runs the Final and ends the sequence. An empty chunk must therefore still come with a
// non-null pointer, or it would finish the message early.
int BlockStep(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
              const unsigned char *in, unsigned int inLen, bool encrypt) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  // A missing length pointer counts as a failed step, so it ends the sequence too instead of
  // leaving the object behind.
  if (outLen == nullptr) return DestroyOnFailure(handle, VK_ERR_NULL_DATA);
  int status;
  if (in != nullptr) {
    status = encrypt ? VK_EncryptUpdate(*handle, out, outLen, UpdateRoom(inLen), in, inLen, nullptr,
                                        nullptr)
                     : VK_DecryptUpdate(*handle, out, outLen, UpdateRoom(inLen), in, inLen, nullptr,
                                        nullptr);
    // After a good Update the object is kept, because it carries the chaining state and any
    // partial block into the next call.
    if (status != 0) VK_DestroyAlgorithmObject(handle);
    return status;
  }
  status = encrypt ? VK_EncryptFinal(*handle, out, outLen, kMaxLastBlocks, nullptr, nullptr)
                   : VK_DecryptFinal(*handle, out, outLen, kMaxLastBlocks, nullptr, nullptr);
  // Runs whether or not the Final succeeded; its code is already saved in status and is what the
  // caller gets.
  VK_DestroyAlgorithmObject(handle);
  return status;
}

}  // namespace

extern "C" {

// Seeding and drawing are chained through status, so out is not written when seeding fails. Equal
// seeds and lengths give equal bytes: an 8-byte key and an 8-byte IV made by two calls need two
// different seeds.
int VKL_MakeKeyFromSeed(unsigned char *out, unsigned int outLen, const unsigned char *seed,
                        unsigned int seedLen) {
  Alg random;
  int status = vkl::MakeSeededRandom(random, AI_MD2Random, seed, seedLen);
  if (status == 0) status = VK_GenerateRandomBytes(random.h, out, outLen, nullptr);
  return status;
}

// The direction is fixed here for Init and again in VKL_BlockEncrypt for Update and Final, so an
// object from this setup belongs with that call and not with VKL_BlockDecrypt.
int VKL_BlockEncryptSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key,
                          const unsigned char *iv, int cipher) {
  return CipherSetup(handle, key, iv, cipher, true);
}

int VKL_BlockDecryptSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key,
                          const unsigned char *iv, int cipher) {
  return CipherSetup(handle, key, iv, cipher, false);
}

int VKL_BlockEncrypt(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                     const unsigned char *in, unsigned int inLen) {
  return BlockStep(handle, out, outLen, in, inLen, true);
}

int VKL_BlockDecrypt(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                     const unsigned char *in, unsigned int inLen) {
  return BlockStep(handle, out, outLen, in, inLen, false);
}

// Serves both directions: RC4 XORs the data with a key stream, so running the same operation under
// the same key restores the plain text. That is why only the encrypting calls appear here and in
// VKL_RC4Cipher.
int VKL_RC4CipherSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key, unsigned int keyLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  HandleGuard guard(handle);
  int status = VK_CreateAlgorithmObject(handle);
  if (status == 0) status = VK_SetAlgorithmInfo(*handle, AI_RC4, nullptr);
  // Declared outside the block that fills it, because VK_EncryptInit further down still needs the
  // key object.
  Key secret;
  if (status == 0) {
    ITEM item = {const_cast<unsigned char *>(key), keyLen};
    status = secret.Make(KI_Item, &item);
  }
  if (status == 0) status = VK_EncryptInit(*handle, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  return guard.Keep(status);
}

// Input and output are the same buffer, and a stream cipher gives one byte for each byte taken, so
// len serves as both input length and capacity. The reported output length is dropped for the same
// reason.
int VKL_RC4Cipher(VK_ALGORITHM_OBJ *handle, unsigned char *data, unsigned int len) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  unsigned int outLen = 0;
  if (data != nullptr)
    return DestroyOnFailure(
        handle, VK_EncryptUpdate(*handle, data, &outLen, len, data, len, nullptr, nullptr));
  // A stream cipher holds nothing back, so the Final gets no output buffer and a capacity of 0.
  int status = VK_EncryptFinal(*handle, nullptr, &outLen, 0, nullptr, nullptr);
  VK_DestroyAlgorithmObject(handle);
  return status;
}

// Runs parameter generation from the seeded random object into a second algorithm object, then
// reads that object back in its DER form. A failed step skips all the later ones, so out is
// written only at the very end.
int VKL_MakeDHParamsFromSeed(unsigned char *out, unsigned int *outLen, unsigned int primeBits,
                             const unsigned char *seed, unsigned int seedLen) {
  Alg random;
  int status = vkl::MakeSeededRandom(random, AI_MD2Random, seed, seedLen);
  Alg generator;
  if (status == 0) {
    // The second field is one less than the prime length: 512 gives 511.
    DHParamGenParams params = {primeBits, primeBits - 1};
    status = generator.Make(AI_DHParamGen, &params);
  }
  if (status == 0) status = VK_GenerateInit(generator.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  // Starts as an empty object without algorithm info; VK_GenerateParameters is what fills it.
  Alg result;
  if (status == 0) status = VK_CreateAlgorithmObject(&result.h);
  if (status == 0) status = VK_GenerateParameters(generator.h, result.h, random.h, nullptr);
  void *encoded = nullptr;
  if (status == 0) status = VK_GetAlgorithmInfo(&encoded, result.h, AI_DHKeyAgreeBER);
  // The encoding is copied while result still exists, so the caller's bytes do not depend on an
  // object destroyed at return.
  if (status == 0) status = vkl::CopyOut(out, outLen, static_cast<const ITEM *>(encoded));
  return status;
}

// Leaves its object alive on success, because phase 2 must combine the private value made here
// with the other side's public value. Both calls must therefore use the same handle variable.
int VKL_DiffieHellman1(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                       const unsigned char *seed, unsigned int seedLen, const unsigned char *params,
                       unsigned int paramsLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  // Checked after the variable is nulled but before anything is created, so there is no object to
  // destroy on this path.
  if (outLen == nullptr) return VK_ERR_NULL_DATA;
  HandleGuard guard(handle);
  int status = VK_CreateAlgorithmObject(handle);
  if (status == 0) {
    ITEM encoded = {const_cast<unsigned char *>(params), paramsLen};
    status = VK_SetAlgorithmInfo(*handle, AI_DHKeyAgreeBER, &encoded);
  }
  if (status == 0) status = VK_KeyAgreeInit(*handle, nullptr, DEMO_ALGORITHM_CHOOSER, nullptr);
  // Needed for phase 1 only: it yields the private value, and VKL_DiffieHellman2 takes no random
  // object.
  Alg random;
  if (status == 0) status = vkl::MakeSeededRandom(random, AI_MD2Random, seed, seedLen);
  if (status == 0)
    status = VK_KeyAgreePhase1(*handle, out, outLen, kMaxPublicKeyBlock, random.h, nullptr);
  return guard.Keep(status);
}

// Ends the exchange on success as well as on failure. Agreeing with another party takes a new
// VKL_DiffieHellman1.
int VKL_DiffieHellman2(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                       const unsigned char *otherPublic, unsigned int otherLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  if (outLen == nullptr) return DestroyOnFailure(handle, VK_ERR_NULL_DATA);
  int status =
      VK_KeyAgreePhase2(*handle, out, outLen, kMaxPublicKeyBlock, otherPublic, otherLen, nullptr);
  VK_DestroyAlgorithmObject(handle);
  return status;
}

int VKL_ComputeDigestInit(VK_ALGORITHM_OBJ *handle, int digest) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  HandleGuard guard(handle);
  int status = VK_CreateAlgorithmObject(handle);
  if (status != 0) return status;
  switch (digest) {
    case VKL_DIGEST_MD2:
      status = VK_SetAlgorithmInfo(*handle, AI_MD2, nullptr);
      break;
    case VKL_DIGEST_MD5:
      status = VK_SetAlgorithmInfo(*handle, AI_MD5, nullptr);
      break;
    default:
      return VK_ERR_ALG_OPERATION;
  }
  // The null second argument is the key: MD2 and MD5 are unkeyed.
  if (status == 0) status = VK_DigestInit(*handle, nullptr, DEMO_ALGORITHM_CHOOSER, nullptr);
  return guard.Keep(status);
}

int VKL_ComputeDigestUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  return DestroyOnFailure(handle, VK_DigestUpdate(*handle, data, len, nullptr));
}

int VKL_ComputeDigestFinal(VK_ALGORITHM_OBJ *handle, unsigned char *out) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  // Not handed back, since both digests that Init accepts are 16 bytes long, which is also the
  // capacity passed below.
  unsigned int outLen = 0;
  int status = VK_DigestFinal(*handle, out, &outLen, 16, nullptr);
  VK_DestroyAlgorithmObject(handle);
  return status;
}

int VKL_MakeRSAKeyPairFromSeed(unsigned char *publicKey, unsigned int *publicKeyLen,
                               unsigned char *privateKey, unsigned int *privateKeyLen,
                               unsigned char *pbeParams, unsigned int *pbeParamsLen,
                               unsigned int modulusBits, const unsigned char *seed,
                               unsigned int seedLen, const unsigned char *password,
                               unsigned int passwordLen) {
  Alg random;
  int status = vkl::MakeSeededRandom(random, AI_MD2Random, seed, seedLen);
  Alg generator;
  if (status == 0) {
    RSAKeyGenParams params = {modulusBits,
                              {const_cast<unsigned char *>(kExponentF4), sizeof kExponentF4}};
    status = generator.Make(AI_RSAKeyGen, &params);
  }
  if (status == 0) status = VK_GenerateInit(generator.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  // Up to here none of the key or PBE outputs has been touched.
  if (status != 0) return status;
  // Room for the padded encryption of the PKCS #8 DER of a key this size.
  const vkl::KeyPairOutput output = {
      .publicForm = KI_RSAPublicBER,
      .privateForm = KI_PKCS_RSAPrivateBER,
      .scheme = &vkl::kMD2Password,
      .privateRoom = 2 * (modulusBits / 8) + 5 * ((modulusBits + 1) / 16) + 88,
  };
  // For a 1024-bit modulus privateRoom is 2 * 128 + 5 * 64 + 88 = 664 bytes. The generator and
  // random objects are locals of this function and must stay alive through this call.
  return vkl::GenerateKeyPair(generator.h, random.h, output, publicKey, publicKeyLen, privateKey,
                              privateKeyLen, pbeParams, pbeParamsLen, password, passwordLen);
}

// The key form and password scheme must be those used by VKL_MakeRSAKeyPairFromSeed, or a key made
// there could not be opened here.
int VKL_MD5WithRSASignInit(VK_ALGORITHM_OBJ *handle, const unsigned char *privateKey,
                           unsigned int privateKeyLen, const unsigned char *password,
                           unsigned int passwordLen, const unsigned char *pbeParams,
                           unsigned int pbeParamsLen) {
  return vkl::SignatureInitDER(handle, AI_MD5WithRSAEncryption, KI_PKCS_RSAPrivateBER,
                               vkl::kMD2Password, privateKey, privateKeyLen, password, passwordLen,
                               pbeParams, pbeParamsLen);
}

int VKL_MD5WithRSASignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                             unsigned int len) {
  return vkl::SignUpdate(handle, data, len);
}

int VKL_MD5WithRSASignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                            unsigned int *signatureLen) {
  // No random object is passed: this RSA signature is deterministic, unlike the DSA one.
  return vkl::SignFinal(handle, signature, signatureLen, kMaxPublicKeyBlock, nullptr);
}

int VKL_MD5WithRSAVerifyInit(VK_ALGORITHM_OBJ *handle, const unsigned char *publicKey,
                             unsigned int publicKeyLen) {
  // The handle is checked and nulled here, not left to SignatureInit, because a bad public key
  // returns before that call is reached.
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  Key verifier;
  ITEM der = {const_cast<unsigned char *>(publicKey), publicKeyLen};
  int status = verifier.Make(KI_RSAPublicBER, &der);
  if (status != 0) return status;
  // The final false selects verification.
  return vkl::SignatureInit(handle, AI_MD5WithRSAEncryption, nullptr, verifier.h, false);
}

int VKL_MD5WithRSAVerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                               unsigned int len) {
  return vkl::VerifyUpdate(handle, data, len);
}

int VKL_MD5WithRSAVerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                              unsigned int signatureLen) {
  return vkl::VerifyFinal(handle, signature, signatureLen);
}

int VKL_SealDESWithRSAEnvelopeSetup(VK_ALGORITHM_OBJ *handle, unsigned char *encryptedKey,
                                    unsigned int *encryptedKeyLen, unsigned char *iv,
                                    const unsigned char *seed, unsigned int seedLen,
                                    const unsigned char *publicKey, unsigned int publicKeyLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  // The recipient's key is parsed before anything is drawn or encrypted, so malformed DER leaves
  // encryptedKey and iv untouched.
  Key recipient;
  ITEM der = {const_cast<unsigned char *>(publicKey), publicKeyLen};
  int status = recipient.Make(KI_RSAPublicBER, &der);
  if (status != 0) return status;
  return vkl::SealDESEnvelope(kRSATransport, handle, encryptedKey, encryptedKeyLen, iv, seed,
                              seedLen, recipient.h);
}

int VKL_OpenDESWithRSAEnvelopeSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *encryptedKey,
                                    unsigned int encryptedKeyLen, const unsigned char *iv,
                                    const unsigned char *privateKey, unsigned int privateKeyLen,
                                    const unsigned char *password, unsigned int passwordLen,
                                    const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  Key recipient;
  // Recovers the private key first, decrypting it when a password is given. A wrong password or
  // damaged key therefore stops the call before the envelope is looked at.
  int status =
      vkl::SetPrivateKeyDER(recipient, KI_PKCS_RSAPrivateBER, vkl::kMD2Password, privateKey,
                            privateKeyLen, password, passwordLen, pbeParams, pbeParamsLen);
  if (status != 0) return status;
  // Uses the same transport description as sealing, so both sides agree on the key's padding and
  // form.
  return vkl::OpenDESEnvelope(kRSATransport, handle, encryptedKey, encryptedKeyLen, iv,
                              recipient.h);
}

}  // extern "C"
