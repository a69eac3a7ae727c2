/* Info types of the symmetric ciphers: DES, DESX, triple DES, RC2, RC4 and
 * RC5, CBC with and without padding, the feedback modes, feedback ciphers
 * named by strings, and password-based encryption. Reached through
 * veska/info.h. */
#ifndef VESKA_INFO_SYMMETRIC_H
#define VESKA_INFO_SYMMETRIC_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------------
 * Types not listed with a record take none (the pointer passed may be null).
 * A record that is one unsigned word is passed as the address of an
 * unsigned int: AI_RC2 (effective key bits, at most 1024), AI_ECB (the block
 * length in its low 8 bits). The IV types AI_DES_CBC_IV8, AI_DESX_CBC_IV8,
 * AI_DES_EDE3_CBC_IV8, AI_DES_CBCPadIV8 and AI_CBC_IV8 take the address of
 * the 8 IV bytes. */

/* AI_RC2_CBC, AI_RC2_CBCPad: effectiveBits at most 1024. */
typedef struct RC2CBCParams {
  unsigned int effectiveBits;
  unsigned char *iv; /* 8 bytes */
} RC2CBCParams;

/* AI_RC5 (word size 32), AI_RC5_64 (word size 64): version at most 16,
 * rounds at most 255. */
typedef struct RC5Params {
  unsigned int version;
  unsigned int rounds;
  unsigned int wordSizeInBits;
} RC5Params;

/* AI_RC5_CBC: as RC5Params with word size 32, then the IV. */
typedef struct RC5CBCParams {
  unsigned int version;
  unsigned int rounds;
  unsigned int wordSizeInBits;
  unsigned char *iv; /* 8 bytes */
} RC5CBCParams;

/* AI_CFB, AI_CFB_PIPELINED. AI_CBC, AI_CBC_INTER_LEAVED, AI_OFB and
 * AI_OFB_PIPELINED take the IV ITEM alone. */
typedef struct FeedbackIVParams {
  ITEM iv;
  unsigned int transferSize; /* bits moved per step: 1, 8, or any other value for whole blocks */
} FeedbackIVParams;

/* AI_FeedbackCipher: a block cipher, a feedback mode and a padding named
 * by strings (compared in lower case), each cipher and mode with the record
 * of its own info type: "des" (no record), "des_ede" (none), "desx" (none),
 * "rc2" (AI_RC2), "rc5" (AI_RC5), "rc5_64" (AI_RC5_64), "gencrypt"
 * (AI_GenericCrypt); "cbc", "cbc_interleaved", "ofb", "ofb_pipelined" (IV
 * ITEM), "cfb", "cfb_pipelined" (FeedbackIVParams), "ecb" (block length
 * word); "nopad", "pad" (PKCS #5 style, 1 to blockLen bytes) or "stream"
 * (CFB modes with 1- or 8-bit transfer only). The IV may be replaced later
 * with AI_RESET_IV and a record of the mode's type. */
typedef struct FeedbackCipherParams {
  const char *encryptionMethodName;
  const void *encryptionParams;
  const char *feedbackMethodName;
  const void *feedbackParams;
  const char *paddingMethodName;
  const void *paddingParams; /* not used */
} FeedbackCipherParams;

/* AI_MD2WithDES_CBCPad, AI_MD5WithDES_CBCPad, AI_SHA1WithDES_CBCPad. */
typedef struct PBEParams {
  unsigned char *salt; /* 8 bytes */
  unsigned int iterationCount;
} PBEParams;

/* ---- Algorithm-info selectors and types -------------------------------------- */

/* Ciphers without a record. */
int AI_DES(const AlgorithmInfoType **type);
int AI_DESX(const AlgorithmInfoType **type);
int AI_DES_EDE(const AlgorithmInfoType **type);
int AI_RC4(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_DES;
extern const AlgorithmInfoType AIT_DESX;
extern const AlgorithmInfoType AIT_DES_EDE;
extern const AlgorithmInfoType AIT_RC4;

/* Cipher parameters. The seven CBC types let AI_CBC_IV8 replace their IV. */
int AI_RC2(const AlgorithmInfoType **type);
int AI_RC2_CBC(const AlgorithmInfoType **type);
int AI_RC2_CBCPad(const AlgorithmInfoType **type);
int AI_RC5(const AlgorithmInfoType **type);
int AI_RC5_64(const AlgorithmInfoType **type);
int AI_RC5_CBC(const AlgorithmInfoType **type);
int AI_DES_CBC_IV8(const AlgorithmInfoType **type);
int AI_DESX_CBC_IV8(const AlgorithmInfoType **type);
int AI_DES_EDE3_CBC_IV8(const AlgorithmInfoType **type);
int AI_DES_CBCPadIV8(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_RC2;
extern const AlgorithmInfoType AIT_RC2_CBC;
extern const AlgorithmInfoType AIT_RC2_CBCPad;
extern const AlgorithmInfoType AIT_RC5;
extern const AlgorithmInfoType AIT_RC5_64;
extern const AlgorithmInfoType AIT_RC5_CBC;
extern const AlgorithmInfoType AIT_DES_CBC_IV8;
extern const AlgorithmInfoType AIT_DESX_CBC_IV8;
extern const AlgorithmInfoType AIT_DES_EDE3_CBC_IV8;
extern const AlgorithmInfoType AIT_DES_CBCPadIV8;

/* Feedback-mode IVs (the mode part of a feedback cipher) and IV
 * replacement on a live object. */
int AI_CBC(const AlgorithmInfoType **type);
int AI_CBC_INTER_LEAVED(const AlgorithmInfoType **type);
int AI_OFB(const AlgorithmInfoType **type);
int AI_OFB_PIPELINED(const AlgorithmInfoType **type);
int AI_CFB(const AlgorithmInfoType **type);
int AI_CFB_PIPELINED(const AlgorithmInfoType **type);
int AI_ECB(const AlgorithmInfoType **type);
int AI_CBC_IV8(const AlgorithmInfoType **type);
int AI_RESET_IV(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_CBC;
extern const AlgorithmInfoType AIT_CBC_INTER_LEAVED;
extern const AlgorithmInfoType AIT_OFB;
extern const AlgorithmInfoType AIT_OFB_PIPELINED;
extern const AlgorithmInfoType AIT_CFB;
extern const AlgorithmInfoType AIT_CFB_PIPELINED;
extern const AlgorithmInfoType AIT_ECB;
extern const AlgorithmInfoType AIT_CBC_IV8;
extern const AlgorithmInfoType AIT_RESET_IV;
/* Address-only key under which the IV types keep their re-init record. */
extern const AlgorithmInfoType AIT_INIT_VECTOR;

/* A block cipher in a feedback mode, named by strings. */
int AI_FeedbackCipher(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_FeedbackCipher;

/* Password-based encryption: digest of password and salt, DES-CBC, padding. */
int AI_MD2WithDES_CBCPad(const AlgorithmInfoType **type);
int AI_MD5WithDES_CBCPad(const AlgorithmInfoType **type);
int AI_SHA1WithDES_CBCPad(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_MD2WithDES_CBCPad;
extern const AlgorithmInfoType AIT_MD5WithDES_CBCPad;
extern const AlgorithmInfoType AIT_SHA1WithDES_CBCPad;

/* Encoded identifiers (veska/info.h): RC4 with NULL parameters, the
 * password-based types with PKCS #5 parameters. */
int AI_RC4_BER(const AlgorithmInfoType **type);
int AI_MD2WithDES_CBCPadBER(const AlgorithmInfoType **type);
int AI_MD5WithDES_CBCPadBER(const AlgorithmInfoType **type);
int AI_SHA1WithDES_CBCPadBER(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_RC4_BER;
extern const AlgorithmInfoType AIT_MD2WithDES_CBCPadBER;
extern const AlgorithmInfoType AIT_MD5WithDES_CBCPadBER;
extern const AlgorithmInfoType AIT_SHA1WithDES_CBCPadBER;

/* ---- DES keys ---------------------------------------------------------------------
 * KI_DES8 and KI_DES8Strong take the address of 8 bytes, KI_DES24Strong of
 * 24 bytes. They force odd parity on their copy; the strong ones refuse weak
 * and semi-weak keys (546). */
int KI_DES8(const KeyInfoType **type);
int KI_DES8Strong(const KeyInfoType **type);
int KI_DES24Strong(const KeyInfoType **type);
extern const KeyInfoType KIT_DES8;
extern const KeyInfoType KIT_DES8Strong;
extern const KeyInfoType KIT_DES24Strong;

#ifdef __cplusplus
}
#endif

#endif
