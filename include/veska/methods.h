/* The method contract: an AlgorithmMethod names the info type it implements,
 * its direction, the key form its Init takes and a table of entry points in
 * one of the fixed slot orders below. An application may define methods of
 * its own (a random method that returns fixed bytes makes tests exact).
 *
 * Every routine returns an engine status: 0 success, 1..20 failure (the
 * object layer converts them to public codes). */
#ifndef VESKA_METHODS_H
#define VESKA_METHODS_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Holder of a method's engine context. The destructor, when set, runs with
 * the context before the block is resized or released. */
typedef void (*VK_CONTEXT_DESTRUCTOR)(void *context);
typedef struct ResizeContext {
  void *context;
  unsigned int size;
  VK_CONTEXT_DESTRUCTOR destructor;
} ResizeContext;

typedef struct AlgorithmMethod {
  const AlgorithmInfoType *infoType; /* compared by address */
  int encryptFlag;                   /* 1 encrypt/sign/format/build, 0 otherwise */
  const KeyInfoType *keyInfoType;    /* key form Init takes, or NULL */
  const void *alga;                  /* one of the tables below */
} AlgorithmMethod;

/* Null-terminated list of methods; order is the tie-break. */
typedef const AlgorithmMethod *const *AlgorithmChooser;

typedef int (*VK_SET_CONTEXT_DESTRUCTOR)(ResizeContext *rc);

/* Whole encrypt/decrypt. */
typedef struct AlgaEncryptDecryptTable {
  int (*Query)(unsigned int *contextSize, const void *keyInfo, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *keyInfo, const void *info, unsigned int extra,
              const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*Update)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                const unsigned char *in, unsigned int inLen, SurrenderContext *surrender);
  int (*Final)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               SurrenderContext *surrender);
  int (*GetMaxOutputLen)(void *ctx, unsigned int *outLen, unsigned int inLen);
  int (*GetBlockLen)(void *ctx, unsigned int *blockLen);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor; /* or NULL */
} AlgaEncryptDecryptTable;

/* Block cipher: Encrypt and Decrypt work on one block and may work in place. */
enum {
  VK_CIPHER_DES = 1,
  VK_CIPHER_RC5 = 2,
  VK_CIPHER_RC2 = 3,
  VK_CIPHER_DES_EDE = 5,
  VK_CIPHER_DESX = 6,
  VK_CIPHER_RC5_64 = 8
};
typedef struct AlgaBlockCipherTable {
  int (*Query)(unsigned int *contextSize, const void *keyInfo, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *keyInfo, const void *info, unsigned int extra,
              const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*Encrypt)(void *ctx, unsigned char *outBlock, const unsigned char *inBlock);
  int (*Decrypt)(void *ctx, unsigned char *outBlock, const unsigned char *inBlock);
  int (*GetBlockLen)(void *ctx, unsigned int *blockLen);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor; /* NULL in every block table */
  int cipherId;                                   /* VK_CIPHER_... */
} AlgaBlockCipherTable;

/* Feedback mode: drives a block cipher given by its table and context. */
typedef struct AlgaFeedbackTable {
  int (*Query)(unsigned int *contextSize, const void *keyInfo, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *keyInfo, const void *info, unsigned int extra,
              const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*ResetIV)(void *ctx, const void *ivInfo);
  int (*Update)(void *ctx, const AlgaBlockCipherTable *blockTable, void *blockCtx,
                unsigned char *out, unsigned int *outLen, const unsigned char *in,
                unsigned int inLen, SurrenderContext *surrender);
  int (*Final)(void *ctx, const AlgaBlockCipherTable *blockTable, void *blockCtx);
  int (*GetBlockLen)(void *ctx, unsigned int *blockLen);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor;
} AlgaFeedbackTable;

/* Digest. */
typedef struct AlgaDigestTable {
  int (*Query)(unsigned int *contextSize, const void *info, const AlgorithmMethod *am,
               VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *info, const AlgorithmMethod *am, VK_ExtendedError *extErr,
              SurrenderContext *surrender);
  int (*Update)(void *ctx, const unsigned char *in, unsigned int inLen,
                SurrenderContext *surrender);
  int (*Final)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               SurrenderContext *surrender);
  int (*GetMaxOutputLen)(void *ctx, unsigned int *outLen);
} AlgaDigestTable;

/* Random generator. */
typedef struct AlgaRandomTable {
  int (*Query)(unsigned int *contextSize, const void *info, const AlgorithmMethod *am,
               VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *info, const AlgorithmMethod *am, VK_ExtendedError *extErr,
              SurrenderContext *surrender);
  int (*Update)(void *ctx, const unsigned char *seed, unsigned int seedLen,
                SurrenderContext *surrender);
  int (*GenerateBytes)(void *ctx, unsigned char *out, unsigned int len,
                       SurrenderContext *surrender);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor; /* or NULL */
} AlgaRandomTable;

/* Key agreement: a second context and a block of random bytes for Phase1. */
typedef struct AlgaKeyAgreeTable {
  int (*Query)(unsigned int *contextSize, unsigned int *secondContextSize, unsigned int *randomLen,
               const void *keyInfo, const void *info, const AlgorithmMethod *am,
               VK_ExtendedError *extErr);
  int (*Init)(void *ctx, void *secondCtx, const void *keyInfo, const void *info,
              const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*Phase1)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                const unsigned char *randomBytes, SurrenderContext *surrender);
  int (*Phase2)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                const unsigned char *otherPublic, unsigned int otherLen,
                SurrenderContext *surrender);
  int (*GetMaxOutputLen)(void *ctx, unsigned int *outLen); /* or NULL */
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor;
} AlgaKeyAgreeTable;

/* Key, parameter and symmetric-key generation. Query names what Generate
 * produces: each result type is a key-info type (key pairs) or an
 * algorithm-info type (parameters), or neither. */
typedef struct VK_ResultType {
  const AlgorithmInfoType *algorithmInfoType;
  const KeyInfoType *keyInfoType;
} VK_ResultType;
typedef struct AlgaGenerateTable {
  int (*Query)(unsigned int *contextSize, unsigned int *secondContextSize, unsigned int *randomLen,
               VK_ResultType *resultType1, VK_ResultType *resultType2, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, void *secondCtx, const void *info, const AlgorithmMethod *am,
              VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*Generate)(void *ctx, void **result, const unsigned char *randomBytes,
                  SurrenderContext *surrender);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor; /* or NULL */
} AlgaGenerateTable;

/* Symmetric device key generation: Query reports the context size and the
 * random bytes Generate takes; Generate writes a KITExtendedToken record. */
typedef struct AlgaSymKeyGenTable {
  int (*Query)(unsigned int *contextSize, unsigned int *randomLen, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *info, const AlgorithmMethod *am, VK_ExtendedError *extErr,
              SurrenderContext *surrender);
  int (*Generate)(void *ctx, void **tokenRecord, const unsigned char *randomBytes,
                  SurrenderContext *surrender);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor; /* or NULL */
} AlgaSymKeyGenTable;

/* Sign/verify (DSA). */
typedef struct AlgaSignVerifyTable {
  int (*Query)(unsigned int *contextSize, const void *keyInfo, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *keyInfo, const void *info, const AlgorithmMethod *am,
              VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*Sign)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *in, unsigned int inLen, const unsigned char *randomBytes,
              SurrenderContext *surrender);
  int (*Verify)(void *ctx, int *result, const unsigned char *in, unsigned int inLen,
                const unsigned char *signature, unsigned int signatureLen,
                SurrenderContext *surrender);
  int (*GetBlockLen)(void *ctx, unsigned int *blockLen);
  int (*GetRandomBlockLen)(void *ctx, unsigned int *len);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor;
} AlgaSignVerifyTable;

/* Sign/verify (EC-DSA): the sign/verify order, with a Query and Init that
 * take no method or extended-error record, and a GetBlockLen that takes a
 * selector (0: the most digest bytes accepted; otherwise the order's length). */
typedef struct AlgaECDSATable {
  int (*Query)(unsigned int *contextSize, const void *keyInfo, const void *info);
  int (*Init)(void *ctx, const void *keyInfo, const void *info, SurrenderContext *surrender);
  int (*Sign)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *in, unsigned int inLen, const unsigned char *randomBytes,
              SurrenderContext *surrender);
  int (*Verify)(void *ctx, int *result, const unsigned char *in, unsigned int inLen,
                const unsigned char *signature, unsigned int signatureLen,
                SurrenderContext *surrender);
  int (*GetBlockLen)(void *ctx, int selector, unsigned int *blockLen);
  int (*GetRandomBlockLen)(void *ctx, unsigned int *len);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor;
} AlgaECDSATable;

/* EC encryption: the whole encrypt/decrypt order and two more slots, NULL in
 * the decryption tables. */
typedef struct AlgaECESTable {
  int (*Query)(unsigned int *contextSize, const void *keyInfo, const void *info,
               const AlgorithmMethod *am, VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *keyInfo, const void *info, unsigned int extra,
              const AlgorithmMethod *am, VK_ExtendedError *extErr, SurrenderContext *surrender);
  int (*Update)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                const unsigned char *in, unsigned int inLen, SurrenderContext *surrender);
  int (*Final)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               SurrenderContext *surrender);
  int (*GetMaxOutputLen)(void *ctx, unsigned int *outLen, unsigned int inLen);
  int (*GetBlockLen)(void *ctx, unsigned int *blockLen);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor;
  int (*GetRandomBlockLen)(void *ctx, unsigned int *len);
  int (*PreUpdate)(void *ctx, const unsigned char *randomBytes, SurrenderContext *surrender);
} AlgaECESTable;

/* Acceleration-table building. Update takes three caller words unchanged. */
typedef struct AlgaBuildTableTable {
  int (*Query)(unsigned int *contextSize, const void *info, const AlgorithmMethod *am,
               VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *info, const AlgorithmMethod *am, VK_ExtendedError *extErr,
              SurrenderContext *surrender);
  int (*Update)(void *ctx, void *word1, void *word2, void *word3);
  int (*Final)(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               SurrenderContext *surrender);
  int (*GetBufSize)(void *ctx, unsigned int *size);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor;
} AlgaBuildTableTable;

/* X9.31 block formatting: FormatData writes the block of the format length
 * for a hash, ExtractData checks a block and copies its hash out; the length
 * queries answer 15 unless the given length is the format length. */
typedef struct AlgaX931Table {
  int (*Query)(unsigned int *contextSize, const void *info, const AlgorithmMethod *am,
               VK_ExtendedError *extErr);
  int (*Init)(void *ctx, const void *info, const AlgorithmMethod *am, VK_ExtendedError *extErr,
              SurrenderContext *surrender);
  int (*FormatData)(void *ctx, unsigned char *block, const unsigned char *hash,
                    unsigned int hashLen);
  int (*ExtractData)(void *ctx, unsigned char *hash, const unsigned char *block,
                     unsigned int hashLen);
  int (*GetFormatLen)(void *ctx, unsigned int length, unsigned int *formatLen);
  int (*DecodeGetClearTextLen)(void *ctx, unsigned int length, unsigned int *formatLen);
  VK_SET_CONTEXT_DESTRUCTOR SetContextDestructor; /* or NULL */
} AlgaX931Table;

#ifdef __cplusplus
}
#endif

#endif
