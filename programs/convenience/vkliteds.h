/* The DSA family of the convenience interface: DSA parameters and a key
 * pair from a seed, DSA with SHA-1, and the two file operations. The rules
 * of vklite.h hold; randomness comes from an MD2 generator fed the seed.
 *
 * Keys travel as DER: the public key an X.509 SubjectPublicKeyInfo with the
 * DSA parameters, the private key a PKCS #8 PrivateKeyInfo, or its
 * encryption under a password: DES-CBC with padding under a key made from
 * the password by SHA-1 with an 8-byte salt (the start of the SHA-1 digest
 * of the password and the DER key) and 1 iteration; the encryption's
 * parameters (a DER AlgorithmIdentifier, at most 64 bytes) travel beside
 * it. A null password means plain DER.
 *
 * A signature is the DER SEQUENCE { INTEGER r, INTEGER s }, at most 48
 * bytes; signature files of up to 512 bytes are read. */
#ifndef VESKA_PROGRAMS_VKLITEDS_H
#define VESKA_PROGRAMS_VKLITEDS_H

#include "veska.h"

#ifdef __cplusplus
extern "C" {
#endif

/* New parameters of primeBits and a key pair on them. The private key
 * (plain or encrypted) must fit privateKeyRoom bytes, else 536, after the
 * public key was copied out; the public key takes at most 3 * (primeBits /
 * 8) + 60 bytes. Without a password the PBE outputs are not touched. */
int VKL_MakeDSAKeyPairFromSeed(unsigned char *publicKey, unsigned int *publicKeyLen,
                               unsigned char *privateKey, unsigned int *privateKeyLen,
                               unsigned int privateKeyRoom, unsigned char *pbeParams,
                               unsigned int *pbeParamsLen, unsigned int primeBits,
                               const unsigned char *seed, unsigned int seedLen,
                               const unsigned char *password, unsigned int passwordLen);

/* DSA with SHA-1. The signing Final draws the per-signature secret from the
 * caller's random object, which must never repeat a state for two
 * signatures. The verifying Final answers 0 for a valid signature, 540 for
 * an invalid one. */
int VKL_SHAWithDSASignInit(VK_ALGORITHM_OBJ *handle, const unsigned char *privateKey,
                           unsigned int privateKeyLen, const unsigned char *password,
                           unsigned int passwordLen, const unsigned char *pbeParams,
                           unsigned int pbeParamsLen);
int VKL_SHAWithDSASignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int VKL_SHAWithDSASignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                            unsigned int *signatureLen, unsigned int maxSignatureLen,
                            VK_ALGORITHM_OBJ random);
int VKL_SHAWithDSAVerifyInit(VK_ALGORITHM_OBJ *handle, const unsigned char *publicKey,
                             unsigned int publicKeyLen);
int VKL_SHAWithDSAVerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                               unsigned int len);
int VKL_SHAWithDSAVerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                              unsigned int signatureLen);

/* File operations, with the rules of filevkl.h. The signing secret comes
 * from a generator fed the seed, then the private key, then each content
 * chunk: it changes with key and content, and the same inputs give the same
 * signature file. */
int VKL_SHAWithDSASignFile(const char *signatureFile, const char *contentFile,
                           const unsigned char *privateKey, unsigned int privateKeyLen,
                           const unsigned char *password, unsigned int passwordLen,
                           const unsigned char *pbeParams, unsigned int pbeParamsLen,
                           const unsigned char *seed, unsigned int seedLen);
int VKL_SHAWithDSAVerifyFile(const char *signatureFile, const char *contentFile,
                             const unsigned char *publicKey, unsigned int publicKeyLen);

#ifdef __cplusplus
}
#endif

#endif
