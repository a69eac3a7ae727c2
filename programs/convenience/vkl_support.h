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
int EncryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                 const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random);
int DecryptWhole(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                 const unsigned char *in, unsigned int inLen);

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
extern const PasswordScheme kMD2Password;  // RSA keys: MD2, 1000 iterations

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
                         const unsigned char *in, unsigned int inLen,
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

}  // namespace vkl

#endif
