/* File operations of the RSA and DES family. Content is streamed in
 * 1024-byte chunks; any output name "-" is standard output. A signature is
 * the modulus length (files of up to 512 bytes are read). An envelope is
 * three files written in this order: the DES-CBC encryption of the content
 * (padded to a whole number of 8-byte blocks), the 8-byte IV, and the DES
 * key encrypted to the recipient (the modulus length; files of up to 1024
 * bytes are read). Output files take their names only when the whole
 * operation succeeded: after a failure an existing file keeps its bytes and
 * a new one does not appear (standard output has what was written to it).
 * An output that is one of the inputs or another output, under any name, is
 * refused (520) before anything is read or written. A file that cannot be
 * used is named, with the reason, on standard error.
 * Keys, passwords and PBE parameters are as in vklite.h. */
#ifndef VESKA_PROGRAMS_FILEVKL_H
#define VESKA_PROGRAMS_FILEVKL_H

#ifdef __cplusplus
extern "C" {
#endif

int VKL_MD5WithRSASignFile(const char *signatureFile, const char *contentFile,
                           const unsigned char *privateKey, unsigned int privateKeyLen,
                           const unsigned char *password, unsigned int passwordLen,
                           const unsigned char *pbeParams, unsigned int pbeParamsLen);

/* 0 for a valid signature, 540 for an invalid one. */
int VKL_MD5WithRSAVerifyFile(const char *signatureFile, const char *contentFile,
                             const unsigned char *publicKey, unsigned int publicKeyLen);

int VKL_SealFileDESWithRSAEnvelope(const char *encryptedKeyFile, const char *ivFile,
                                   const char *encryptedContentFile, const char *contentFile,
                                   const unsigned char *seed, unsigned int seedLen,
                                   const unsigned char *publicKey, unsigned int publicKeyLen);

int VKL_OpenFileDESWithRSAEnvelope(const char *decryptedContentFile, const char *encryptedKeyFile,
                                   const char *ivFile, const char *encryptedContentFile,
                                   const unsigned char *privateKey, unsigned int privateKeyLen,
                                   const unsigned char *password, unsigned int passwordLen,
                                   const unsigned char *pbeParams, unsigned int pbeParamsLen);

#ifdef __cplusplus
}
#endif

#endif
