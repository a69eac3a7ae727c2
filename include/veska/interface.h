/* The object interface. Every call answers a status
 * (include/veska/status.h), except the destroy calls and the extended-error
 * queries. Calls take the object first, except three whose output comes
 * first: VK_GetAlgorithmInfo and VK_GetKeyInfo (the info pointer, then the
 * object) and VK_EncodeDigestInfo (no object; the output buffer first).
 * Output buffers come with the address of the length written and the
 * buffer's size; a buffer that is too small is an error, never a
 * truncation. */
#ifndef VESKA_INTERFACE_H
#define VESKA_INTERFACE_H

#include "veska/methods.h"
#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Objects. The destroy calls accept a null or invalid handle and always
 * leave the caller's variable null.
 *
 * Threads: the library starts no threads and takes no locks. An algorithm,
 * key or random object is used by one thread at a time. A key object used
 * from several threads (one key given to algorithm objects in several
 * threads) needs the caller's lock around every call that takes it, Init
 * included: reading a key can build another form of it and cache it in the
 * key object. Methods, choosers and info-type selectors are constant and may
 * be shared by every thread. */
int VK_CreateAlgorithmObject(VK_ALGORITHM_OBJ *alg);
void VK_DestroyAlgorithmObject(VK_ALGORITHM_OBJ *alg);
int VK_CreateKeyObject(VK_KEY_OBJ *key);
void VK_DestroyKeyObject(VK_KEY_OBJ *key);

/* Info is copied in; what a get call returns lives in the object. */
int VK_SetAlgorithmInfo(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_INFO_SELECTOR selector,
                        const void *info);
int VK_GetAlgorithmInfo(void **info, VK_ALGORITHM_OBJ alg, VK_ALGORITHM_INFO_SELECTOR selector);
int VK_SetKeyInfo(VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR selector, const void *info);
int VK_GetKeyInfo(void **info, VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR selector);

/* A null or foreign handle reports a null item, length 0 and code 0. */
void VK_GetExtendedErrorInfo(VK_ALGORITHM_OBJ alg, ITEM *errorData, int *errorCode);
void VK_GetKeyExtendedErrorInfo(VK_KEY_OBJ key, ITEM *errorData, int *errorCode);

/* Encryption and decryption. */
int VK_EncryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                   SurrenderContext *surrender);
int VK_EncryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                     unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                     VK_ALGORITHM_OBJ random, SurrenderContext *surrender);
int VK_EncryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *surrender);
int VK_DecryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                   SurrenderContext *surrender);
int VK_DecryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                     unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                     VK_ALGORITHM_OBJ random, SurrenderContext *surrender);
int VK_DecryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *surrender);

/* Digests. */
int VK_DigestInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                  SurrenderContext *surrender);
int VK_DigestUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                    SurrenderContext *surrender);
int VK_DigestFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                   unsigned int maxOut, SurrenderContext *surrender);

/* Signatures. */
int VK_SignInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                SurrenderContext *surrender);
int VK_SignUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                  SurrenderContext *surrender);
int VK_SignFinal(VK_ALGORITHM_OBJ alg, unsigned char *signature, unsigned int *signatureLen,
                 unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random,
                 SurrenderContext *surrender);
int VK_VerifyInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                  SurrenderContext *surrender);
int VK_VerifyUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                    SurrenderContext *surrender);
int VK_VerifyFinal(VK_ALGORITHM_OBJ alg, const unsigned char *signature, unsigned int signatureLen,
                   VK_ALGORITHM_OBJ random, SurrenderContext *surrender);

/* Key-pair and parameter generation. */
int VK_GenerateInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *surrender);
int VK_GenerateKeypair(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                       VK_ALGORITHM_OBJ random, SurrenderContext *surrender);
int VK_GenerateParameters(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                          SurrenderContext *surrender);

/* Key agreement. */
int VK_KeyAgreeInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                    SurrenderContext *surrender);
int VK_KeyAgreePhase1(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                      unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *surrender);
int VK_KeyAgreePhase2(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                      unsigned int maxOut, const unsigned char *otherPublic, unsigned int otherLen,
                      SurrenderContext *surrender);

/* Random bytes. */
int VK_RandomInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *surrender);
int VK_RandomUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *seed, unsigned int seedLen,
                    SurrenderContext *surrender);
int VK_GenerateRandomBytes(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int len,
                           SurrenderContext *surrender);

/* Acceleration tables. */
int VK_BuildTableInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *surrender);
int VK_BuildTableUpdate(VK_ALGORITHM_OBJ alg, void *word1, void *word2, void *word3);
int VK_BuildTableGetBufSize(VK_ALGORITHM_OBJ alg, unsigned int *size, SurrenderContext *surrender);
int VK_BuildTableFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                       unsigned int maxOut, SurrenderContext *surrender);

/* PKCS #1 DigestInfo: SEQUENCE { the digest's DER AlgorithmIdentifier, the
 * digest }. Decoding points both items into the input (the identifier item
 * covers the complete element). */
int VK_EncodeDigestInfo(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                        const ITEM *algorithmId, const unsigned char *digest,
                        unsigned int digestLen);
int VK_DecodeDigestInfo(ITEM *algorithmId, ITEM *digest, const unsigned char *in,
                        unsigned int inLen);

#ifdef __cplusplus
}
#endif

#endif
