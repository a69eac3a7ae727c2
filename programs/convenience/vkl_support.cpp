/*
 * Builds the signing, envelope and key-pair recipes from VK_ algorithm and key objects. Streaming
 * recipes come in three parts: an init fills the caller's handle, updates feed it, and a final
 * destroys it whatever the result; a failed update destroys it as well. Private keys arrive either
 * plain or encrypted under a password, and PlainPrivateKey turns both into one form before a key
 * object is made. A PasswordScheme selects the algorithms for that encryption, and it has to match
 * between encrypting and decrypting. Functions carry a status through their steps and stop at the
 * first nonzero one.
 */
#include "vkl_support.h"

#include <string.h>

#include "demo_chooser.h"

namespace vkl {

// Uses explicit_bzero because an ordinary memset on memory that is not read again may be optimised
// away. Null or a length of 0 does nothing.
void Wipe(void *p, unsigned int len) {
  if (p != nullptr && len != 0) explicit_bzero(p, len);
}

// Creates the object in h, then sets its type and info. If the second step fails, h still holds
// the created object. What h held before is not looked at, so use one holder for one object.
int Alg::Make(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
  int status = VK_CreateAlgorithmObject(&h);
  if (status == 0) status = VK_SetAlgorithmInfo(h, type, info);
  return status;
}

// The same two steps as Alg::Make, for a key object; the same rule of one object per holder
// applies.
int Key::Make(VK_KEY_INFO_SELECTOR type, const void *info) {
  int status = VK_CreateKeyObject(&h);
  if (status == 0) status = VK_SetKeyInfo(h, type, info);
  return status;
}

// Releases the earlier memory first, so a pointer taken from data() before this call is no longer
// valid. size_ is set only once the memory is there, and so matches what Release has to wipe.
int Scratch::Allocate(unsigned int len) {
  Release();
  data_ = static_cast<unsigned char *>(T_malloc(len));
  if (data_ == nullptr) return VK_ERR_MEMORY;
  size_ = len;
  return 0;
}

void Scratch::Release() {
  if (data_ == nullptr) return;
  // Must come before T_free and while size_ still holds the length.
  Wipe(data_, size_);
  T_free(data_);
  data_ = nullptr;
  size_ = 0;
}

// The generator has to be initialised before it takes input. The caller's seed is the only
// material fed in here, so what is drawn later rests on it.
int MakeSeededRandom(Alg &random, VK_ALGORITHM_INFO_SELECTOR type, const unsigned char *seed,
                     unsigned int seedLen) {
  int status = random.Make(type, nullptr);
  if (status == 0) status = VK_RandomInit(random.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = VK_RandomUpdate(random.h, seed, seedLen, nullptr);
  return status;
}

// Final writes directly behind Update's output and gets only the room that is left. If Update
// writes 8 bytes and Final 8 more, *outLen becomes 16 and Final was allowed maxOut - 8. *outLen is
// not touched on failure.
int EncryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                 unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                 VK_ALGORITHM_OBJ random) {
  unsigned int updateLen = 0, finalLen = 0;
  int status = VK_EncryptUpdate(alg, out, &updateLen, maxOut, in, inLen, random, nullptr);
  if (status == 0)
    status = VK_EncryptFinal(alg, out + updateLen, &finalLen, maxOut - updateLen, random, nullptr);
  if (status == 0) *outLen = updateLen + finalLen;
  return status;
}

// Joins the two parts as EncryptWhole does, but passes no random object. With padding removed, the
// total is less than inLen.
int DecryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                 unsigned int maxOut, const unsigned char *in, unsigned int inLen) {
  unsigned int updateLen = 0, finalLen = 0;
  int status = VK_DecryptUpdate(alg, out, &updateLen, maxOut, in, inLen, nullptr, nullptr);
  if (status == 0)
    status = VK_DecryptFinal(alg, out + updateLen, &finalLen, maxOut - updateLen, nullptr, nullptr);
  if (status == 0) *outLen = updateLen + finalLen;
  return status;
}

// cipher takes a salt and an iteration count when encrypting, and cipherBER exports them in
// encoded form and reads them back. The iterations field is used only for encrypting, so a changed
// count does not affect keys that were encrypted earlier.
const PasswordScheme kMD2Password = {
    .cipher = AI_MD2WithDES_CBCPad,
    .cipherBER = AI_MD2WithDES_CBCPadBER,
    .digest = AI_MD2,
    .digestLen = 16,
    .iterations = 1000,
};

// Laid out like the MD2 scheme, again with a 16-byte digest for the salt.
const PasswordScheme kMD5Password = {
    .cipher = AI_MD5WithDES_CBCPad,
    .cipherBER = AI_MD5WithDES_CBCPadBER,
    .digest = AI_MD5,
    .digestLen = 16,
    .iterations = 1000,
};

// The 20-byte digest fills the salt buffer completely, so a scheme with a longer one needs a
// larger kMaxDigestLen.
const PasswordScheme kSHA1Password = {
    .cipher = AI_SHA1WithDES_CBCPad,
    .cipherBER = AI_SHA1WithDES_CBCPadBER,
    .digest = AI_SHA1,
    .digestLen = 20,
    .iterations = 1,
};

namespace {

// Sizes the salt buffer, and must be at least the digestLen of each scheme.
constexpr unsigned int kMaxDigestLen = 20;
// Used for the DES key and also for the IV, which has the same length.
constexpr unsigned int kDESKeyLen = 8;

// The salt: the digest of password then key (its first 8 bytes are used).
int MakeSalt(const PasswordScheme &scheme, unsigned char *salt, const unsigned char *key,
             unsigned int keyLen, const unsigned char *password, unsigned int passwordLen) {
  // The salt depends on nothing but the password and the key, so no random object is needed and
  // equal inputs give an equal salt. The order of the two updates is part of the result.
  Alg digest;
  unsigned int saltLen = 0;
  int status = digest.Make(scheme.digest, nullptr);
  if (status == 0) status = VK_DigestInit(digest.h, nullptr, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = VK_DigestUpdate(digest.h, password, passwordLen, nullptr);
  if (status == 0) status = VK_DigestUpdate(digest.h, key, keyLen, nullptr);
  if (status == 0) status = VK_DigestFinal(digest.h, salt, &saltLen, scheme.digestLen, nullptr);
  return status;
}

}  // namespace

// Derives the salt, sets up the cipher with it, exports the parameters to pbeOut, then encrypts
// the key with the password as the secret. The caller must keep pbeOut, since DecryptUnderPassword
// needs it as pbeParams.
int EncryptUnderPassword(const PasswordScheme &scheme, unsigned char *pbeOut,
                         unsigned int *pbeOutLen, unsigned char *out, unsigned int *outLen,
                         unsigned int maxOut, const unsigned char *key, unsigned int keyLen,
                         const unsigned char *password, unsigned int passwordLen) {
  // Tested first so that a missing output is refused before any work is done on the password or
  // key.
  if (pbeOut == nullptr || pbeOutLen == nullptr) return VK_ERR_NULL_DATA;
  unsigned char salt[kMaxDigestLen];
  int status = MakeSalt(scheme, salt, key, keyLen, password, passwordLen);
  Alg pbe;
  if (status == 0) {
    // params points into salt, which therefore stays intact until the end of the function.
    PBEParams params = {salt, scheme.iterations};
    status = pbe.Make(scheme.cipher, &params);
  }
  if (status == 0) {
    void *encoded = nullptr;
    // Exported before the encryption, so pbeOut may already be filled when a later step fails.
    status = VK_GetAlgorithmInfo(&encoded, pbe.h, scheme.cipherBER);
    if (status == 0) status = CopyOut(pbeOut, pbeOutLen, static_cast<const ITEM *>(encoded));
  }
  Key secret;
  if (status == 0) {
    // The password goes in as raw bytes of the given length, with no need for a terminating zero.
    // The cast is there because ITEM holds a non-const pointer.
    ITEM item = {const_cast<unsigned char *>(password), passwordLen};
    status = secret.Make(KI_Item, &item);
  }
  if (status == 0) status = VK_EncryptInit(pbe.h, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = EncryptWhole(pbe.h, out, outLen, maxOut, key, keyLen, nullptr);
  // Reached on failures too, because the steps above skip ahead instead of returning.
  Wipe(salt, sizeof salt);
  return status;
}

// Rebuilds the cipher from the encoded parameters, so the salt and count come from pbeParams and
// not from the scheme. The result stays in plain, which the caller owns.
int DecryptUnderPassword(const PasswordScheme &scheme, Scratch &plain, unsigned int *plainLen,
                         const unsigned char *in, unsigned int inLen, const unsigned char *password,
                         unsigned int passwordLen, const unsigned char *pbeParams,
                         unsigned int pbeParamsLen) {
  Alg pbe;
  ITEM encoded = {const_cast<unsigned char *>(pbeParams), pbeParamsLen};
  int status = pbe.Make(scheme.cipherBER, &encoded);
  Key secret;
  if (status == 0) {
    ITEM item = {const_cast<unsigned char *>(password), passwordLen};
    status = secret.Make(KI_Item, &item);
  }
  // inLen is enough room because padded decryption shortens the data: 16 bytes of input give at
  // most 15 of output.
  if (status == 0) status = plain.Allocate(inLen);
  if (status == 0) status = VK_DecryptInit(pbe.h, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = DecryptWhole(pbe.h, plain.data(), plainLen, inLen, in, inLen);
  return status;
}

// Sets out to the plain key without copying it. out points either at the caller's privateKey or
// into plain, so both must outlive its use; plain stays unused when there is no password.
int PlainPrivateKey(const PasswordScheme &scheme, Scratch &plain, ITEM *out,
                    const unsigned char *privateKey, unsigned int privateKeyLen,
                    const unsigned char *password, unsigned int passwordLen,
                    const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  if (privateKey == nullptr) return VK_ERR_NULL_DATA;
  // A null password means that the key is not encrypted. An empty password that is not null still
  // goes through decryption.
  if (password == nullptr) {
    *out = {const_cast<unsigned char *>(privateKey), privateKeyLen};
    return 0;
  }
  unsigned int plainLen = 0;
  int status = DecryptUnderPassword(scheme, plain, &plainLen, privateKey, privateKeyLen, password,
                                    passwordLen, pbeParams, pbeParamsLen);
  if (status == 0) *out = {plain.data(), plainLen};
  return status;
}

// Makes the key object from a plain or password-encrypted encoding; type says which form the bytes
// have.
int SetPrivateKeyDER(Key &key, VK_KEY_INFO_SELECTOR type, const PasswordScheme &scheme,
                     const unsigned char *privateKey, unsigned int privateKeyLen,
                     const unsigned char *password, unsigned int passwordLen,
                     const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  // Declared out here, not in a narrower scope, because der may point into it until key.Make is
  // done.
  Scratch plain;
  ITEM der;
  int status = PlainPrivateKey(scheme, plain, &der, privateKey, privateKeyLen, password,
                               passwordLen, pbeParams, pbeParamsLen);
  if (status == 0) status = key.Make(type, &der);
  return status;
}

// Has no argument for the room in out. A caller that knows its limit has to compare item->len
// first, as GenerateKeyPair does for the private key.
int CopyOut(unsigned char *out, unsigned int *outLen, const ITEM *item) {
  if (out == nullptr || outLen == nullptr) return VK_ERR_NULL_DATA;
  T_memcpy(out, item->data, item->len);
  *outLen = item->len;
  return 0;
}

// Passes the status through, so an update can return it in one expression. On 0 the object stays
// usable for the next update.
int DestroyOnFailure(VK_ALGORITHM_OBJ *handle, int status) {
  if (status != 0) VK_DestroyAlgorithmObject(handle);
  return status;
}

// Generates both keys, then exports the public one and after it the private one. The public key
// may therefore have been written already when the private part fails.
int GenerateKeyPair(VK_ALGORITHM_OBJ generator, VK_ALGORITHM_OBJ random,
                    const KeyPairOutput &output, unsigned char *publicKey,
                    unsigned int *publicKeyLen, unsigned char *privateKey,
                    unsigned int *privateKeyLen, unsigned char *pbeParams,
                    unsigned int *pbeParamsLen, const unsigned char *password,
                    unsigned int passwordLen) {
  Key privateObj;
  Key publicObj;
  int status = VK_CreateKeyObject(&privateObj.h);
  if (status == 0) status = VK_CreateKeyObject(&publicObj.h);
  if (status == 0)
    status = VK_GenerateKeypair(generator, publicObj.h, privateObj.h, random, nullptr);
  void *encoded = nullptr;
  if (status == 0) status = VK_GetKeyInfo(&encoded, publicObj.h, output.publicForm);
  if (status == 0) status = CopyOut(publicKey, publicKeyLen, static_cast<const ITEM *>(encoded));
  if (status == 0) status = VK_GetKeyInfo(&encoded, privateObj.h, output.privateForm);
  if (status != 0) return status;
  // encoded was used for both exports and now refers to the private key.
  const ITEM *key = static_cast<const ITEM *>(encoded);
  // Without a password the key is copied as it is, and pbeParams, pbeParamsLen and output.scheme
  // are not used.
  if (password == nullptr) {
    // CopyOut cannot check this. With a privateRoom of 100, a key of 100 bytes is copied and one
    // of 101 is refused.
    if (key->len > output.privateRoom) return VK_ERR_OUTPUT_LEN;
    return CopyOut(privateKey, privateKeyLen, key);
  }
  // The plain branch gets this test from CopyOut; the encrypting branch has to make it here.
  if (privateKey == nullptr || privateKeyLen == nullptr) return VK_ERR_NULL_DATA;
  return EncryptUnderPassword(*output.scheme, pbeParams, pbeParamsLen, privateKey, privateKeyLen,
                              output.privateRoom, key->data, key->len, password, passwordLen);
}

// Creates the object, sets its algorithm, then starts it with the key. The last step fixes the
// direction: an object started for signing goes on to SignUpdate and SignFinal, one for verifying
// to VerifyUpdate and VerifyFinal.
int SignatureInit(VK_ALGORITHM_OBJ *handle, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
                  VK_KEY_OBJ key, bool sign) {
  // Tested before the store below. From then on the handle is null until an object has been
  // created, not some stale value of the caller's.
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  HandleGuard guard(handle);
  int status = VK_CreateAlgorithmObject(handle);
  if (status == 0) status = VK_SetAlgorithmInfo(*handle, type, const_cast<void *>(info));
  if (status == 0)
    status = sign ? VK_SignInit(*handle, key, DEMO_ALGORITHM_CHOOSER, nullptr)
                  : VK_VerifyInit(*handle, key, DEMO_ALGORITHM_CHOOSER, nullptr);
  return guard.Keep(status);
}

// For signing from an encoded private key. It first builds the key object, so a wrong password or
// a bad encoding ends the call with the handle null and no algorithm object made.
int SignatureInitDER(VK_ALGORITHM_OBJ *handle, VK_ALGORITHM_INFO_SELECTOR type,
                     VK_KEY_INFO_SELECTOR keyType, const PasswordScheme &scheme,
                     const unsigned char *privateKey, unsigned int privateKeyLen,
                     const unsigned char *password, unsigned int passwordLen,
                     const unsigned char *pbeParams, unsigned int pbeParamsLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  // Stays alive until SignatureInit has returned, since that call uses signer.h.
  Key signer;
  int status = SetPrivateKeyDER(signer, keyType, scheme, privateKey, privateKeyLen, password,
                                passwordLen, pbeParams, pbeParamsLen);
  if (status != 0) return status;
  return SignatureInit(handle, type, nullptr, signer.h, true);
}

// After a nonzero status the object is gone, and the caller must start again with an init.
int SignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  return DestroyOnFailure(handle, VK_SignUpdate(*handle, data, len, nullptr));
}

// Keeps the same rule as SignUpdate: the object survives only an update that succeeded.
int VerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  return DestroyOnFailure(handle, VK_VerifyUpdate(*handle, data, len, nullptr));
}

// Ends the signing in any case. One init gives one signature, and a failure such as too little
// room cannot be retried on the same handle.
int SignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature, unsigned int *signatureLen,
              unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  // A null signatureLen becomes a status here instead of an early return, so that the object is
  // still destroyed below.
  int status = signatureLen == nullptr ? VK_ERR_NULL_DATA
                                       : VK_SignFinal(*handle, signature, signatureLen,
                                                      maxSignatureLen, random, nullptr);
  VK_DestroyAlgorithmObject(handle);
  return status;
}

int VerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                unsigned int signatureLen) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  // Holds the verdict on the signature and is kept across the destroy call, which comes after it.
  int status = VK_VerifyFinal(*handle, signature, signatureLen, nullptr, nullptr);
  VK_DestroyAlgorithmObject(handle);
  return status;
}

// Draws a DES key and an IV, encrypts the key for the recipient, and leaves in handle an object
// ready to encrypt the content under that key. The transport gives the recipient algorithm and the
// room for the encrypted key.
int SealDESEnvelope(const KeyTransport &transport, VK_ALGORITHM_OBJ *handle,
                    unsigned char *encryptedKey, unsigned int *encryptedKeyLen, unsigned char *iv,
                    const unsigned char *seed, unsigned int seedLen, VK_KEY_OBJ recipient) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  // Checked after the handle is cleared, so the caller finds null there on this return as well.
  if (encryptedKeyLen == nullptr || iv == nullptr) return VK_ERR_NULL_DATA;
  HandleGuard guard(handle);
  unsigned char desKey[kDESKeyLen];
  Alg random;
  int status = MakeSeededRandom(random, transport.random, seed, seedLen);
  // The key is drawn first, the IV second.
  if (status == 0) status = VK_GenerateRandomBytes(random.h, desKey, kDESKeyLen, nullptr);
  Key secret;
  if (status == 0) status = secret.Make(transport.desKey, desKey);
  void *adjusted = nullptr;
  // The key is read back in the form the key object holds and replaces the drawn bytes, so the
  // recipient receives the same 8 bytes that secret stands for.
  if (status == 0) status = VK_GetKeyInfo(&adjusted, secret.h, KI_DES8);
  if (status == 0) T_memcpy(desKey, adjusted, kDESKeyLen);
  // Drawn from the same generator as the key. With a given seed, swapping the two draws would
  // change both values.
  if (status == 0) status = VK_GenerateRandomBytes(random.h, iv, kDESKeyLen, nullptr);
  Alg cipher;
  if (status == 0) status = cipher.Make(transport.encrypt, nullptr);
  if (status == 0) status = VK_EncryptInit(cipher.h, recipient, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0)
    status = EncryptWhole(cipher.h, encryptedKey, encryptedKeyLen, transport.maxEncryptedKey,
                          desKey, kDESKeyLen, random.h);
  // The content cipher is made last, once the encrypted key is complete.
  if (status == 0) status = VK_CreateAlgorithmObject(handle);
  if (status == 0) status = VK_SetAlgorithmInfo(*handle, AI_DES_CBCPadIV8, iv);
  if (status == 0) status = VK_EncryptInit(*handle, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  // The copy on the stack is cleared on success and on failure, as no step after its declaration
  // returns early.
  Wipe(desKey, sizeof desKey);
  return guard.Keep(status);
}

// Reverses SealDESEnvelope: it decrypts the DES key with the recipient's private key, then leaves
// in handle an object that decrypts the content with that key and the given IV.
int OpenDESEnvelope(const KeyTransport &transport, VK_ALGORITHM_OBJ *handle,
                    const unsigned char *encryptedKey, unsigned int encryptedKeyLen,
                    const unsigned char *iv, VK_KEY_OBJ recipient) {
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  HandleGuard guard(handle);
  Alg cipher;
  int status = cipher.Make(transport.decrypt, nullptr);
  Scratch desKey;
  // Takes the encrypted length as room, since the decrypted key is not longer: 128 bytes in, for
  // instance, yield 8 bytes of key.
  if (status == 0) status = desKey.Allocate(encryptedKeyLen);
  if (status == 0) status = VK_DecryptInit(cipher.h, recipient, DEMO_ALGORITHM_CHOOSER, nullptr);
  unsigned int desKeyLen = 0;
  if (status == 0)
    status = DecryptWhole(cipher.h, desKey.data(), &desKeyLen, encryptedKeyLen, encryptedKey,
                          encryptedKeyLen);
  Key secret;
  if (status == 0) {
    // Uses the length the decryption reported, not the size of the buffer, which is larger.
    ITEM item = {desKey.data(), desKeyLen};
    status = secret.Make(KI_Item, &item);
  }
  if (status == 0) status = VK_CreateAlgorithmObject(handle);
  if (status == 0)
    status = VK_SetAlgorithmInfo(*handle, AI_DES_CBCPadIV8, const_cast<unsigned char *>(iv));
  // Must follow the algorithm info, which brings the IV, and uses the DES key just recovered
  // instead of the recipient's key.
  if (status == 0) status = VK_DecryptInit(*handle, secret.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  return guard.Keep(status);
}

}  // namespace vkl
