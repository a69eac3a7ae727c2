/* The algorithm methods an application lists in its chooser. */
#ifndef VESKA_CATALOGUE_H
#define VESKA_CATALOGUE_H

#include "veska/methods.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Digests (AI_MD2, AI_MD5, AI_SHA1, AI_MD) and the MAC (AI_MAC). */
extern const AlgorithmMethod AM_MD2;
extern const AlgorithmMethod AM_MD5;
extern const AlgorithmMethod AM_SHA;
extern const AlgorithmMethod AM_MD;
extern const AlgorithmMethod AM_MAC;

/* Random generators: AI_MD2Random and AI_MD5Random (digest-counter
 * generators and the older _2X ones), AI_SHA1Random and AI_X962Random_V0
 * (the FIPS 186 generator over SHA-1). */
extern const AlgorithmMethod AM_MD2_RANDOM;
extern const AlgorithmMethod AM_MD2_RANDOM_2X;
extern const AlgorithmMethod AM_MD5_RANDOM;
extern const AlgorithmMethod AM_MD5_RANDOM_2X;
extern const AlgorithmMethod AM_SHA_RANDOM;

/* Block ciphers: the cipher part of AI_FeedbackCipher. Each table works
 * in its own direction only; the feedback modes that run the cipher forward
 * (CFB, OFB and their pipelined forms) take the encryption method when
 * decrypting. */
extern const AlgorithmMethod AM_DES_ENCRYPT;
extern const AlgorithmMethod AM_DES_DECRYPT;
extern const AlgorithmMethod AM_DESX_ENCRYPT;
extern const AlgorithmMethod AM_DESX_DECRYPT;
extern const AlgorithmMethod AM_DES_EDE_ENCRYPT;
extern const AlgorithmMethod AM_DES_EDE_DECRYPT;
extern const AlgorithmMethod AM_RC2_ENCRYPT;
extern const AlgorithmMethod AM_RC2_DECRYPT;
extern const AlgorithmMethod AM_RC5_ENCRYPT;
extern const AlgorithmMethod AM_RC5_DECRYPT;
extern const AlgorithmMethod AM_RC5_64ENCRYPT;
extern const AlgorithmMethod AM_RC5_64DECRYPT;

/* Whole-message ciphers: the CBC engines (AI_DES_CBC_IV8, AI_DES_EDE3_CBC_IV8,
 * AI_DESX_CBC_IV8, AI_RC2_CBC, AI_RC5_CBC; the padding and password-based
 * types choose the DES-CBC and RC2-CBC ones) and RC4 (AI_RC4). */
extern const AlgorithmMethod AM_DES_CBC_ENCRYPT;
extern const AlgorithmMethod AM_DES_CBC_DECRYPT;
extern const AlgorithmMethod AM_DES_EDE3_CBC_ENCRYPT;
extern const AlgorithmMethod AM_DES_EDE3_CBC_DECRYPT;
extern const AlgorithmMethod AM_DESX_CBC_ENCRYPT;
extern const AlgorithmMethod AM_DESX_CBC_DECRYPT;
extern const AlgorithmMethod AM_RC2_CBC_ENCRYPT;
extern const AlgorithmMethod AM_RC2_CBC_DECRYPT;
extern const AlgorithmMethod AM_RC5_CBC_ENCRYPT;
extern const AlgorithmMethod AM_RC5_CBC_DECRYPT;
extern const AlgorithmMethod AM_RC4_ENCRYPT;
extern const AlgorithmMethod AM_RC4_DECRYPT;

/* Feedback modes: the mode part of AI_FeedbackCipher. They take no key. */
extern const AlgorithmMethod AM_CBC_ENCRYPT;
extern const AlgorithmMethod AM_CBC_DECRYPT;
extern const AlgorithmMethod AM_CFB_ENCRYPT;
extern const AlgorithmMethod AM_CFB_DECRYPT;
extern const AlgorithmMethod AM_ECB_ENCRYPT;
extern const AlgorithmMethod AM_ECB_DECRYPT;
extern const AlgorithmMethod AM_OFB_ENCRYPT;
extern const AlgorithmMethod AM_OFB_DECRYPT;
extern const AlgorithmMethod AM_CBC_INTER_LEAVED_ENCRYPT;
extern const AlgorithmMethod AM_CBC_INTER_LEAVED_DECRYPT;
extern const AlgorithmMethod AM_CFB_PIPELINED_ENCRYPT;
extern const AlgorithmMethod AM_CFB_PIPELINED_DECRYPT;
extern const AlgorithmMethod AM_OFB_PIPELINED_ENCRYPT;
extern const AlgorithmMethod AM_OFB_PIPELINED_DECRYPT;

/* EC encryption (AI_EC_ES): encryption under a public key, decryption with
 * the private one, for prime fields (ECFP) and binary fields in either
 * basis (ECF2POLY). */
extern const AlgorithmMethod AM_ECFP_ENCRYPT;
extern const AlgorithmMethod AM_ECF2POLY_ENCRYPT;
extern const AlgorithmMethod AM_ECFP_DECRYPT;
extern const AlgorithmMethod AM_ECF2POLY_DECRYPT;

/* Diffie-Hellman key agreement (AI_DHKeyAgree) and parameter generation
 * (AI_DHParamGen); DSA parameter generation (AI_DSAParamGen), key generation
 * (AI_DSAKeyGen), signing and verification (AI_DSA). */
extern const AlgorithmMethod AM_DH_KEY_AGREE;
extern const AlgorithmMethod AM_DH_PARAM_GEN;
extern const AlgorithmMethod AM_DSA_PARAM_GEN;
extern const AlgorithmMethod AM_DSA_KEY_GEN;
extern const AlgorithmMethod AM_DSA_SIGN;
extern const AlgorithmMethod AM_DSA_VERIFY;

/* Elliptic curves: prime fields (ECFP) and binary fields in either basis
 * (ECF2POLY). */
/* Curve-parameter generation (AI_ECParamGen) over prime fields by complex
 * multiplication; the random object must be bound to AM_MD2_RANDOM,
 * AM_MD5_RANDOM or AM_SHA_RANDOM. */
extern const AlgorithmMethod AM_ECFP_PARAM_GEN;
/* The same over binary fields in either basis, by complex multiplication or,
 * when the request sets useTable, from the built-in table of curves. */
extern const AlgorithmMethod AM_ECF2POLY_PARAM_GEN;
extern const AlgorithmMethod AM_ECFP_KEY_GEN;
extern const AlgorithmMethod AM_ECF2POLY_KEY_GEN;
extern const AlgorithmMethod AM_ECFP_DH_KEY_AGREE;
extern const AlgorithmMethod AM_ECF2POLY_DH_KEY_AGREE;
extern const AlgorithmMethod AM_ECFP_DSA_SIGN;
extern const AlgorithmMethod AM_ECF2POLY_DSA_SIGN;
extern const AlgorithmMethod AM_ECFP_DSA_VERIFY;
extern const AlgorithmMethod AM_ECF2POLY_DSA_VERIFY;
extern const AlgorithmMethod AM_ECFP_BLD_ACCEL_TABLE;
extern const AlgorithmMethod AM_ECF2POLY_BLD_ACCEL_TABLE;
extern const AlgorithmMethod AM_ECFP_BLD_PUB_KEY_ACC_TAB;
extern const AlgorithmMethod AM_ECF2POLY_BLD_PUB_KEY_ACC_TAB;

/* RSA: the raw public operation (AI_RSAPublic, key KI_RSAPublic), the CRT
 * private operation plain and blinded (AI_RSAPrivate, a private key), the
 * X9.31 signing and verification primitives (AI_RSASignX931,
 * AI_RSAVerifyX931), key generation (AI_RSAKeyGen, AI_RSAStrongKeyGen) and
 * X9.31 block formatting (AI_FormatX931, which builds no handler). */
extern const AlgorithmMethod AM_RSA_ENCRYPT;
extern const AlgorithmMethod AM_RSA_DECRYPT;
extern const AlgorithmMethod AM_RSA_CRT_ENCRYPT;
extern const AlgorithmMethod AM_RSA_CRT_DECRYPT;
extern const AlgorithmMethod AM_RSA_CRT_ENCRYPT_BLIND;
extern const AlgorithmMethod AM_RSA_CRT_DECRYPT_BLIND;
extern const AlgorithmMethod AM_RSA_CRT_X931_ENCRYPT;
extern const AlgorithmMethod AM_RSA_X931_DECRYPT;
extern const AlgorithmMethod AM_RSA_KEY_GEN;
extern const AlgorithmMethod AM_RSA_STRONG_KEY_GEN;
extern const AlgorithmMethod AM_FORMAT_X931;
extern const AlgorithmMethod AM_EXTRACT_X931;

/* Device (token) and hardware methods: every one answers 535, so a chooser
 * that lists them ahead of software methods falls through to those for keys
 * that hold no device form. */
extern const AlgorithmMethod AM_HW_RANDOM;
extern const AlgorithmMethod AM_TOKEN_DES_CBC_ENCRYPT;
extern const AlgorithmMethod AM_TOKEN_DES_CBC_DECRYPT;
extern const AlgorithmMethod AM_TOKEN_DES_EDE3_CBC_ENCRYPT;
extern const AlgorithmMethod AM_TOKEN_DES_EDE3_CBC_DECRYPT;
extern const AlgorithmMethod AM_TOKEN_RSA_PRV_ENCRYPT;
extern const AlgorithmMethod AM_TOKEN_RSA_PUB_DECRYPT;
extern const AlgorithmMethod AM_TOKEN_RSA_ENCRYPT;
extern const AlgorithmMethod AM_TOKEN_RSA_DECRYPT;
extern const AlgorithmMethod AM_TOKEN_RSA_CRT_ENCRYPT;
extern const AlgorithmMethod AM_TOKEN_RSA_CRT_DECRYPT;
extern const AlgorithmMethod AM_TOKEN_DSA_SIGN;
extern const AlgorithmMethod AM_TOKEN_DSA_VERIFY;
extern const AlgorithmMethod AM_RSA_KEY_TOKEN_GEN;
extern const AlgorithmMethod AM_DSA_KEY_TOKEN_GEN;
extern const AlgorithmMethod AM_SYMMETRIC_KEY_TOKEN_GEN;

#ifdef __cplusplus
}
#endif

#endif
