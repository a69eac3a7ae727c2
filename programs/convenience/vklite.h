/* The convenience interface: one fixed recipe of object calls per
 * operation, for the demos. Every recipe creates the objects it needs, runs
 * its Init call with DEMO_ALGORITHM_CHOOSER and no surrender context, and
 * destroys what it made. Randomness comes only from a random object built
 * from the caller's seed, so the same seed gives the same result.
 *
 * Multi-call operations keep their state in one algorithm object whose
 * handle lives in a caller variable: Setup/Init calls null the variable and
 * store the new handle in it; Update calls destroy the object on failure and
 * Final calls always, leaving the variable null. Afterwards the sequence is
 * over and a further call answers 516.
 *
 * Every call answers 0 or the code of the first call that failed, unchanged;
 * this layer adds 517 (unknown cipher or digest number), 518 (no scratch
 * memory) and 548 (a null pointer where an output or key is needed).
 *
 * Output buffers come without a capacity unless one is named: the caller
 * gives room for the largest result stated beside each call.
 *
 * Private keys are PKCS #8 DER, or their password encryption: DES-CBC under
 * a key made from the password by MD2, with an 8-byte salt (the start of the
 * MD2 digest of the password and the DER key) and 1000 iterations. The
 * encryption's parameters travel beside it as a DER AlgorithmIdentifier and
 * are needed with the password to use the key. A null password means plain
 * DER. Public keys are X.509 SubjectPublicKeyInfo DER. */
#ifndef VESKA_PROGRAMS_VKLITE_H
#define VESKA_PROGRAMS_VKLITE_H

#include "veska.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Block ciphers of the envelope: 0 DES-CBC, 1 RC2-CBC (64 effective bits),
 * both with padding and an 8-byte key and IV. */
enum { VKL_CIPHER_DES_CBC = 0, VKL_CIPHER_RC2_CBC = 1 };
/* Digests: 0 MD2, 1 MD5, both 16 bytes. */
enum { VKL_DIGEST_MD2 = 0, VKL_DIGEST_MD5 = 1 };

/* Random bytes from a seed. */
int VKL_MakeKeyFromSeed(unsigned char *out, unsigned int outLen, const unsigned char *seed,
                        unsigned int seedLen);

/* Padded CBC: Setup, then VKL_BlockEncrypt with input any number of times
 * (output room: the input length rounded down to 8, plus 16), then with a
 * null input for the last block (room: 16). */
int VKL_BlockEncryptSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key,
                          const unsigned char *iv, int cipher);
int VKL_BlockDecryptSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key,
                          const unsigned char *iv, int cipher);
int VKL_BlockEncrypt(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                     const unsigned char *in, unsigned int inLen);
int VKL_BlockDecrypt(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                     const unsigned char *in, unsigned int inLen);

/* RC4 in place; a null data pointer ends the sequence. */
int VKL_RC4CipherSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *key, unsigned int keyLen);
int VKL_RC4Cipher(VK_ALGORITHM_OBJ *handle, unsigned char *data, unsigned int len);

/* Diffie-Hellman: parameters (DER AlgorithmIdentifier) from a seed; phase 1
 * writes this side's public value (at most 257 bytes), phase 2 the agreed
 * secret (at most 257 bytes). */
int VKL_MakeDHParamsFromSeed(unsigned char *out, unsigned int *outLen, unsigned int primeBits,
                             const unsigned char *seed, unsigned int seedLen);
int VKL_DiffieHellman1(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                       const unsigned char *seed, unsigned int seedLen, const unsigned char *params,
                       unsigned int paramsLen);
int VKL_DiffieHellman2(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                       const unsigned char *otherPublic, unsigned int otherLen);

/* Digests; the final writes 16 bytes. */
int VKL_ComputeDigestInit(VK_ALGORITHM_OBJ *handle, int digest);
int VKL_ComputeDigestUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int VKL_ComputeDigestFinal(VK_ALGORITHM_OBJ *handle, unsigned char *out);

/* An RSA key pair with public exponent 65537. Room: the public key
 * bits / 8 + 40 bytes; the private key 2 * (bits / 8) + 5 * ((bits + 1) / 16)
 * + 88 bytes; the PBE parameters 64 bytes. Without a password the PBE outputs
 * are not touched. */
int VKL_MakeRSAKeyPairFromSeed(unsigned char *publicKey, unsigned int *publicKeyLen,
                               unsigned char *privateKey, unsigned int *privateKeyLen,
                               unsigned char *pbeParams, unsigned int *pbeParamsLen,
                               unsigned int modulusBits, const unsigned char *seed,
                               unsigned int seedLen, const unsigned char *password,
                               unsigned int passwordLen);

/* MD5 with RSA. The signature is the modulus length (at most 257 bytes). The
 * verifying Final answers 0 for a valid signature, 540 for an invalid one. */
int VKL_MD5WithRSASignInit(VK_ALGORITHM_OBJ *handle, const unsigned char *privateKey,
                           unsigned int privateKeyLen, const unsigned char *password,
                           unsigned int passwordLen, const unsigned char *pbeParams,
                           unsigned int pbeParamsLen);
int VKL_MD5WithRSASignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int VKL_MD5WithRSASignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                            unsigned int *signatureLen);
int VKL_MD5WithRSAVerifyInit(VK_ALGORITHM_OBJ *handle, const unsigned char *publicKey,
                             unsigned int publicKeyLen);
int VKL_MD5WithRSAVerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                               unsigned int len);
int VKL_MD5WithRSAVerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                              unsigned int signatureLen);

/* A DES envelope for an RSA recipient: a DES key and IV drawn from the seed
 * (key first), the key encrypted to the recipient with PKCS #1 block type 2
 * (the modulus length, at most 257 bytes), and a DES-CBC object with padding
 * left in *handle for VKL_BlockEncrypt. Opening decrypts the key and leaves
 * the matching object for VKL_BlockDecrypt. */
int VKL_SealDESWithRSAEnvelopeSetup(VK_ALGORITHM_OBJ *handle, unsigned char *encryptedKey,
                                    unsigned int *encryptedKeyLen, unsigned char *iv,
                                    const unsigned char *seed, unsigned int seedLen,
                                    const unsigned char *publicKey, unsigned int publicKeyLen);
int VKL_OpenDESWithRSAEnvelopeSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *encryptedKey,
                                    unsigned int encryptedKeyLen, const unsigned char *iv,
                                    const unsigned char *privateKey, unsigned int privateKeyLen,
                                    const unsigned char *password, unsigned int passwordLen,
                                    const unsigned char *pbeParams, unsigned int pbeParamsLen);

#ifdef __cplusplus
}
#endif

#endif
