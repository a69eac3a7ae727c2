// Pieces every family of the convenience interface builds its recipes from:
// holders that destroy objects on every path, the seeded random object,
// password encryption of private keys, and a scratch buffer wiped before it
// is freed.
#ifndef VESKA_PROGRAMS_VKL_SUPPORT_H
#define VESKA_PROGRAMS_VKL_SUPPORT_H

#include "veska.h"

namespace vkl {

// Zeroes len bytes in a way the compiler cannot drop.
void Wipe(void *p, unsigned int len);

// An algorithm object destroyed when the holder goes.
class Alg {
 public:
  Alg() = default;
  Alg(const Alg &) = delete;
  Alg &operator=(const Alg &) = delete;
  ~Alg() { VK_DestroyAlgorithmObject(&h); }
  // Creates the object and sets its info.
  int Make(VK_ALGORITHM_INFO_SELECTOR type, const void *info);
  VK_ALGORITHM_OBJ h = nullptr;
};

// A key object destroyed when the holder goes.
class Key {
 public:
  Key() = default;
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  ~Key() { VK_DestroyKeyObject(&h); }
  // Creates the object and sets its key.
  int Make(VK_KEY_INFO_SELECTOR type, const void *info);
  VK_KEY_OBJ h = nullptr;
};

// Destroys the caller's object when the recipe fails: the holder is
// disarmed once the recipe has succeeded.
class HandleGuard {
 public:
  explicit HandleGuard(VK_ALGORITHM_OBJ *handle) : handle_(handle) {}
  HandleGuard(const HandleGuard &) = delete;
  HandleGuard &operator=(const HandleGuard &) = delete;
  ~HandleGuard() {
    if (handle_ != nullptr) VK_DestroyAlgorithmObject(handle_);
  }
  int Keep(int status) {
    if (status == 0) handle_ = nullptr;
    return status;
  }

 private:
  VK_ALGORITHM_OBJ *handle_;
};

// A T_malloc block wiped over its whole length before T_free.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  ~Scratch() { Release(); }
  // 518 when no block can be had.
  int Allocate(unsigned int len);
  void Release();
  unsigned char *data() { return data_; }
  unsigned int size() const { return size_; }

 private:
  unsigned char *data_ = nullptr;
  unsigned int size_ = 0;
};

// A random object of the given type (no info), initialised and fed the
// seed in one update.
int MakeSeededRandom(Alg &random, VK_ALGORITHM_INFO_SELECTOR type, const unsigned char *seed,
                     unsigned int seedLen);

// Runs a whole message through an initialised encrypting or decrypting
// object: one update, then the final with the room left; *outLen is the
// sum. The random object is for padding that draws bytes (may be null).
int EncryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                 unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                 VK_ALGORITHM_OBJ random);
int DecryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                 unsigned int maxOut, const unsigned char *in, unsigned int inLen);

// One family's password protection of private keys: the password-based
// cipher, its encoded form, the digest whose first 8 bytes are the salt
// and the iteration count.
struct PasswordScheme {
  VK_ALGORITHM_INFO_SELECTOR cipher;
  VK_ALGORITHM_INFO_SELECTOR cipherBER;
  VK_ALGORITHM_INFO_SELECTOR digest;
  unsigned int digestLen;
  unsigned int iterations;
};
extern const PasswordScheme kMD2Password;   // RSA keys: MD2, 1000 iterations
extern const PasswordScheme kMD5Password;   // EC scalars: MD5, 1000 iterations
extern const PasswordScheme kSHA1Password;  // DSA keys: SHA-1, 1 iteration

// Encrypts a private key under a password: the salt is the start of the
// digest of password then key; the parameters' DER goes to pbeOut (its
// length to *pbeOutLen), the encryption to out with room maxOut.
int EncryptUnderPassword(const PasswordScheme &scheme, unsigned char *pbeOut,
                         unsigned int *pbeOutLen, unsigned char *out, unsigned int *outLen,
                         unsigned int maxOut, const unsigned char *key, unsigned int keyLen,
                         const unsigned char *password, unsigned int passwordLen);

// Decrypts a password-encrypted key into plain (allocated to the input's
// length), given the parameters' DER.
int DecryptUnderPassword(const PasswordScheme &scheme, Scratch &plain, unsigned int *plainLen,
                         const unsigned char *in, unsigned int inLen, const unsigned char *password,
                         unsigned int passwordLen, const unsigned char *pbeParams,
                         unsigned int pbeParamsLen);

// The plain bytes of a private key: the key itself without a password,
// else its decryption, held in plain (wiped before it is freed).
int PlainPrivateKey(const PasswordScheme &scheme, Scratch &plain, ITEM *out,
                    const unsigned char *privateKey, unsigned int privateKeyLen,
                    const unsigned char *password, unsigned int passwordLen,
                    const unsigned char *pbeParams, unsigned int pbeParamsLen);

// Sets a DER private key on key, decrypting it first when a password is
// given; the decrypted copy is wiped before it is freed.
int SetPrivateKeyDER(Key &key, VK_KEY_INFO_SELECTOR type, const PasswordScheme &scheme,
                     const unsigned char *privateKey, unsigned int privateKeyLen,
                     const unsigned char *password, unsigned int passwordLen,
                     const unsigned char *pbeParams, unsigned int pbeParamsLen);

// Copies an ITEM's bytes to a caller's output and stores the length.
int CopyOut(unsigned char *out, unsigned int *outLen, const ITEM *item);

// Destroys the caller's object when status is a failure; answers status.
int DestroyOnFailure(VK_ALGORITHM_OBJ *handle, int status);

// What a key-pair recipe hands out: the forms asked of the new keys, the
// family's password scheme and the room of the private-key output.
struct KeyPairOutput {
  VK_KEY_INFO_SELECTOR publicForm;
  VK_KEY_INFO_SELECTOR privateForm;
  const PasswordScheme *scheme;
  unsigned int privateRoom;
};

// Runs an initialised generator with the random object, copies out the
// public key, then the private key: plain without a password (536 when it
// does not fit the room), else encrypted under it. Without a password the
// PBE outputs are not touched.
int GenerateKeyPair(VK_ALGORITHM_OBJ generator, VK_ALGORITHM_OBJ random,
                    const KeyPairOutput &output, unsigned char *publicKey,
                    unsigned int *publicKeyLen, unsigned char *privateKey,
                    unsigned int *privateKeyLen, unsigned char *pbeParams,
                    unsigned int *pbeParamsLen, const unsigned char *password,
                    unsigned int passwordLen);

// The steps of the sign and verify triples: Init makes the caller's
// object with the info and runs its Init with the key (the object is
// destroyed on failure); Update destroys it on failure, Final always.
int SignatureInit(VK_ALGORITHM_OBJ *handle, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
                  VK_KEY_OBJ key, bool sign);
// SignatureInit for signing with a DER private key (decrypted first when a
// password is given, as SetPrivateKeyDER does).
int SignatureInitDER(VK_ALGORITHM_OBJ *handle, VK_ALGORITHM_INFO_SELECTOR type,
                     VK_KEY_INFO_SELECTOR keyType, const PasswordScheme &scheme,
                     const unsigned char *privateKey, unsigned int privateKeyLen,
                     const unsigned char *password, unsigned int passwordLen,
                     const unsigned char *pbeParams, unsigned int pbeParamsLen);
int SignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int VerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int SignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature, unsigned int *signatureLen,
              unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random);
int VerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                unsigned int signatureLen);

// How an envelope carries its DES key to the recipient: the random
// generator the seed feeds, the key type that adjusts the drawn key bytes,
// the public-key cipher's two directions and the room for the encrypted
// key.
struct KeyTransport {
  VK_ALGORITHM_INFO_SELECTOR random;
  VK_KEY_INFO_SELECTOR desKey;
  VK_ALGORITHM_INFO_SELECTOR encrypt;
  VK_ALGORITHM_INFO_SELECTOR decrypt;
  unsigned int maxEncryptedKey;
};

// Seals: a DES key then an IV drawn from the seed, the parity-adjusted key
// encrypted to the recipient (a public-key object), and a padded DES-CBC
// encrypting object left in *handle. On failure *handle stays null.
int SealDESEnvelope(const KeyTransport &transport, VK_ALGORITHM_OBJ *handle,
                    unsigned char *encryptedKey, unsigned int *encryptedKeyLen, unsigned char *iv,
                    const unsigned char *seed, unsigned int seedLen, VK_KEY_OBJ recipient);

// Opens: the DES key decrypted with the recipient's private-key object and
// a padded DES-CBC decrypting object left in *handle.
int OpenDESEnvelope(const KeyTransport &transport, VK_ALGORITHM_OBJ *handle,
                    const unsigned char *encryptedKey, unsigned int encryptedKeyLen,
                    const unsigned char *iv, VK_KEY_OBJ recipient);

}  // namespace vkl

#endif
