/* The elliptic-curve family of the convenience interface: key pairs from a
 * seed, EC-DSA with SHA-1, and DES envelopes whose key travels to the
 * recipient by EC encryption. The rules of vklite.h hold: objects live only
 * inside a recipe or in the caller's handle, every randomness comes from a
 * caller's seed through a SHA-1 generator, and codes pass through.
 *
 * Keys are ECKeyRecord values: the curve parameters and the key component
 * (the private scalar, big-endian, or the public point 04 || X || Y). With
 * f = (fieldElementBits + 7) / 8, a public point takes 2f + 1 bytes and a
 * scalar at most f bytes.
 *
 * A private scalar may be held encrypted under a password: DES-CBC with
 * padding under a key made from the password by MD5 with an 8-byte salt
 * (the start of the MD5 digest of the password and the plain scalar) and
 * 1000 iterations; the encryption's parameters (a DER AlgorithmIdentifier,
 * at most 64 bytes) travel beside it. The record's component then holds the
 * encryption, and the password and parameters are needed to use it. A null
 * password means a plain scalar.
 *
 * A signature is the DER SEQUENCE { INTEGER r, INTEGER s }: for an order of
 * b bits it takes at most 2 * (b / 8) + 8 bytes (each INTEGER may carry a
 * leading zero). An encrypted envelope key takes at most
 * (fieldElementBits + 7) / 4 + 29 bytes. */
#ifndef VESKA_PROGRAMS_VKLEC_H
#define VESKA_PROGRAMS_VKLEC_H

#include "veska.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A key pair on the curve. Without a password the PBE outputs are not
 * touched; with one the private output takes f + 8 bytes. */
int VKL_MakeECKeyPairFromSeed(unsigned char *publicKey, unsigned int *publicKeyLen,
                              unsigned char *privateKey, unsigned int *privateKeyLen,
                              const ECParameterRecord *params, unsigned char *pbeParams,
                              unsigned int *pbeParamsLen, const unsigned char *seed,
                              unsigned int seedLen, const unsigned char *password,
                              unsigned int passwordLen);

/* EC-DSA with SHA-1. The signing Final draws the per-signature secret from
 * a generator fed the seed alone: a seed must never serve two signatures
 * (VKL_ECDSAWithSHA1SignFile mixes in the key and the content itself). The
 * verifying Final answers 0 for a valid signature, 540 for an invalid one. */
int VKL_ECDSAWithSHA1SignInit(VK_ALGORITHM_OBJ *handle, const ECKeyRecord *privateKey,
                              const unsigned char *password, unsigned int passwordLen,
                              const unsigned char *pbeParams, unsigned int pbeParamsLen);
int VKL_ECDSAWithSHA1SignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                                unsigned int len);
int VKL_ECDSAWithSHA1SignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                               unsigned int *signatureLen, unsigned int maxSignatureLen,
                               const unsigned char *seed, unsigned int seedLen);
int VKL_ECDSAWithSHA1VerifyInit(VK_ALGORITHM_OBJ *handle, const ECKeyRecord *publicKey);
int VKL_ECDSAWithSHA1VerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                                  unsigned int len);
int VKL_ECDSAWithSHA1VerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                                 unsigned int signatureLen);

/* A DES envelope for an EC recipient: a DES key (546 when the seed gives a
 * weak one) and an IV drawn from the seed, the key encrypted to the
 * recipient (V || C || T), and a
 * DES-CBC object with padding left in *handle for VKL_BlockEncrypt. Opening
 * decrypts the key and leaves the object for VKL_BlockDecrypt. */
int VKL_SealDESWithECESEnvelopeSetup(VK_ALGORITHM_OBJ *handle, unsigned char *encryptedKey,
                                     unsigned int *encryptedKeyLen, unsigned char *iv,
                                     const unsigned char *seed, unsigned int seedLen,
                                     const ECKeyRecord *publicKey);
int VKL_OpenDESWithECESEnvelopeSetup(VK_ALGORITHM_OBJ *handle, const unsigned char *encryptedKey,
                                     unsigned int encryptedKeyLen, const unsigned char *iv,
                                     const ECKeyRecord *privateKey, const unsigned char *password,
                                     unsigned int passwordLen, const unsigned char *pbeParams,
                                     unsigned int pbeParamsLen);

/* File operations, with the layouts and rules of filevkl.h. The signing
 * secret comes from a generator fed the seed, then the private scalar, then
 * each content chunk: it changes with key and content, and the same inputs
 * give the same signature file. Signature and encrypted-key files longer
 * than their limits above are refused (520). */
int VKL_ECDSAWithSHA1SignFile(const char *signatureFile, const char *contentFile,
                              const ECKeyRecord *privateKey, const unsigned char *password,
                              unsigned int passwordLen, const unsigned char *pbeParams,
                              unsigned int pbeParamsLen, const unsigned char *seed,
                              unsigned int seedLen);
int VKL_ECDSAWithSHA1VerifyFile(const char *signatureFile, const char *contentFile,
                                const ECKeyRecord *publicKey);
int VKL_SealFileDESWithECESEnvelope(const char *encryptedKeyFile, const char *ivFile,
                                    const char *encryptedContentFile, const char *contentFile,
                                    const unsigned char *seed, unsigned int seedLen,
                                    const ECKeyRecord *publicKey);
int VKL_OpenFileDESWithECESEnvelope(const char *decryptedContentFile, const char *encryptedKeyFile,
                                    const char *ivFile, const char *encryptedContentFile,
                                    const ECKeyRecord *privateKey, const unsigned char *password,
                                    unsigned int passwordLen, const unsigned char *pbeParams,
                                    unsigned int pbeParamsLen);

#ifdef __cplusplus
}
#endif

#endif
