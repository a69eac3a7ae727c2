/* Info types of RSA, DSA and Diffie-Hellman: their operations, key and
 * parameter generation, key agreement, X9.31 formatting, and their keys,
 * plain and in DER envelopes. Reached through veska/info.h. */
#ifndef VESKA_INFO_PUBLIC_KEY_H
#define VESKA_INFO_PUBLIC_KEY_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Algorithm-info records ----------------------------------------------------- */

/* AI_RSAKeyGen, AI_RSAStrongKeyGen. */
typedef struct RSAKeyGenParams {
  unsigned int modulusBits;
  ITEM publicExponent;
} RSAKeyGenParams;

/* AI_DHParamGen. */
typedef struct DHParamGenParams {
  unsigned int primeBits;
  unsigned int exponentBits;
} DHParamGenParams;

/* AI_DSAParamGen. */
typedef struct DSAParamGenParams {
  unsigned int primeBits;
} DSAParamGenParams;

/* AI_DSAKeyGen. */
typedef struct DSAParams {
  ITEM p;
  ITEM q;
  ITEM g;
} DSAParams;

/* AI_DHKeyAgree: exponentBits must be below the bit length of prime. */
typedef struct DHKeyAgreeParams {
  ITEM prime;
  ITEM base;
  unsigned int exponentBits;
} DHKeyAgreeParams;

/* AI_FormatX931. */
typedef struct X931FormatParams {
  unsigned int blockLen;
  unsigned int hashId;
} X931FormatParams;

/* ---- Algorithm-info selectors and types -------------------------------------- */

/* RSA, DSA and the signature types: no record. */
int AI_RSAPublic(const AlgorithmInfoType **type);
int AI_RSAPrivate(const AlgorithmInfoType **type);
int AI_RSASignX931(const AlgorithmInfoType **type);
int AI_RSAVerifyX931(const AlgorithmInfoType **type);
int AI_PKCS_RSAPublic(const AlgorithmInfoType **type);
int AI_PKCS_RSAPrivate(const AlgorithmInfoType **type);
int AI_SET_OAEP_RSAPublic(const AlgorithmInfoType **type);
int AI_SET_OAEP_RSAPrivate(const AlgorithmInfoType **type);
int AI_DSA(const AlgorithmInfoType **type);
int AI_DSAWithSHA1(const AlgorithmInfoType **type);
int AI_MD5WithRSAEncryption(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_RSAPublic;
extern const AlgorithmInfoType AIT_RSAPrivate;
extern const AlgorithmInfoType AIT_RSASignX931;
extern const AlgorithmInfoType AIT_RSAVerifyX931;
extern const AlgorithmInfoType AIT_PKCS_RSAPublic;
extern const AlgorithmInfoType AIT_PKCS_RSAPrivate;
extern const AlgorithmInfoType AIT_SET_OAEP_RSAPublic;
extern const AlgorithmInfoType AIT_SET_OAEP_RSAPrivate;
extern const AlgorithmInfoType AIT_DSA;
extern const AlgorithmInfoType AIT_DSAWithSHA1;
extern const AlgorithmInfoType AIT_MD5WithRSAEncryption;

/* Generation and key agreement. */
int AI_RSAKeyGen(const AlgorithmInfoType **type);
int AI_RSAStrongKeyGen(const AlgorithmInfoType **type);
int AI_DHParamGen(const AlgorithmInfoType **type);
int AI_DSAParamGen(const AlgorithmInfoType **type);
int AI_DSAKeyGen(const AlgorithmInfoType **type);
int AI_DHKeyAgree(const AlgorithmInfoType **type);
int AI_FormatX931(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_RSAKeyGen;
extern const AlgorithmInfoType AIT_RSAStrongKeyGen;
extern const AlgorithmInfoType AIT_DHParamGen;
extern const AlgorithmInfoType AIT_DSAParamGen;
extern const AlgorithmInfoType AIT_DSAKeyGen;
extern const AlgorithmInfoType AIT_DHKeyAgree;
extern const AlgorithmInfoType AIT_FormatX931;

/* Encoded identifier (veska/info.h): Diffie-Hellman with PKCS #3
 * parameters. */
int AI_DHKeyAgreeBER(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_DHKeyAgreeBER;

/* ---- Key records ------------------------------------------------------------------ */

typedef struct RSAPublicKeyInfo {
  ITEM modulus;
  ITEM publicExponent;
} RSAPublicKeyInfo;

/* The order of PKCS #1. */
typedef struct RSAPrivateKeyInfo {
  ITEM modulus;
  ITEM publicExponent;
  ITEM privateExponent;
  ITEM prime1;
  ITEM prime2;
  ITEM exponent1;   /* d mod (p - 1) */
  ITEM exponent2;   /* d mod (q - 1) */
  ITEM coefficient; /* q^-1 mod p */
} RSAPrivateKeyInfo;

/* KI_DSAPrivate (value x), KI_DSAPublic (value y). */
typedef struct DSAKeyInfo {
  ITEM value;
  ITEM p;
  ITEM q;
  ITEM g;
} DSAKeyInfo;

/* ---- Key-info selectors and types ------------------------------------------------- */

int KI_RSAPublic(const KeyInfoType **type);
int KI_PKCS_RSAPrivate(const KeyInfoType **type);
int KI_DSAPrivate(const KeyInfoType **type);
int KI_DSAPublic(const KeyInfoType **type);
extern const KeyInfoType KIT_RSAPublic;
extern const KeyInfoType KIT_PKCS_RSAPrivate;
extern const KeyInfoType KIT_DSAPrivate;
extern const KeyInfoType KIT_DSAPublic;
/* The full RSA private key (an RSAPrivateKeyInfo layout with every
 * component), kept by a key set with a private RSA key. It cannot be set
 * (517) nor made on request (542); methods name it as their key form. */
extern const KeyInfoType KITFullPrivate;

/* ---- Keys in DER envelopes ---------------------------------------------------
 * The record is an ITEM holding the complete encoding: PKCS #8
 * PrivateKeyInfo for private keys, X.509 SubjectPublicKeyInfo for public
 * keys. Setting one stores the plain form; getting one encodes the key. */
int KI_PKCS_RSAPrivateBER(const KeyInfoType **type);
int KI_RSAPublicBER(const KeyInfoType **type);
int KI_DSAPrivateBER(const KeyInfoType **type);
int KI_DSAPublicBER(const KeyInfoType **type);
int KI_DSAPrivateX957BER(const KeyInfoType **type);
int KI_DSAPublicX957BER(const KeyInfoType **type);
extern const KeyInfoType KIT_PKCS_RSAPrivateBER;
extern const KeyInfoType KIT_RSAPublicBER;
extern const KeyInfoType KIT_DSAPrivateBER;
extern const KeyInfoType KIT_DSAPublicBER;
extern const KeyInfoType KIT_DSAPrivateX957BER;
extern const KeyInfoType KIT_DSAPublicX957BER;

#ifdef __cplusplus
}
#endif

#endif
