/* Algorithm-info and key-info types: the AI_ and KI_ selectors an
 * application passes to the set and get calls, the AIT_ and KIT_ type
 * objects its own methods may name, and the records each type takes.
 *
 * Every record is copied into the object when it is set: the caller may
 * change or release its own record afterwards. A get call returns the
 * object's copy, which lives as long as the object. Integers are big-endian
 * unsigned octet strings held in ITEMs; their copies lose leading zero
 * octets. Unsigned fields are 32-bit words. */
#ifndef VESKA_INFO_H
#define VESKA_INFO_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Algorithm-info records ------------------------------------------------
 * Types not listed with a record take none (the pointer passed may be null).
 * A record that is one unsigned word is passed as the address of an
 * unsigned int: AI_RC2 (effective key bits, at most 1024), AI_MAC (MAC
 * length, at least 2), AI_ECB (the block length in its low 8 bits). The IV
 * types AI_DES_CBC_IV8, AI_DESX_CBC_IV8, AI_DES_EDE3_CBC_IV8,
 * AI_DES_CBCPadIV8 and AI_CBC_IV8 take the address of the 8 IV bytes. */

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

/* AI_SHA1Random, AI_X962Random_V0 (or a null record): an optional modulus
 * q and an optional XSEED of 20 to 64 bytes (empty when not wanted). */
typedef struct SHARandomParams {
  ITEM q;
  ITEM XSEED;
} SHARandomParams;

/* AI_VSSecretSharing: threshold 2 to 255. */
typedef struct SecretSharingParams {
  unsigned int threshold;
} SecretSharingParams;

/* ---- Algorithm-info selectors and types ------------------------------------ */

/* Digests and digest-based random generators: no record. */
int AI_MD(const AlgorithmInfoType **type);
int AI_MD2(const AlgorithmInfoType **type);
int AI_MD5(const AlgorithmInfoType **type);
int AI_SHA1(const AlgorithmInfoType **type);
int AI_MD2Random(const AlgorithmInfoType **type);
int AI_MD5Random(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_MD;
extern const AlgorithmInfoType AIT_MD2;
extern const AlgorithmInfoType AIT_MD5;
extern const AlgorithmInfoType AIT_SHA1;
extern const AlgorithmInfoType AIT_MD2Random;
extern const AlgorithmInfoType AIT_MD5Random;

/* Ciphers and RSA operations without a record. */
int AI_DES(const AlgorithmInfoType **type);
int AI_DESX(const AlgorithmInfoType **type);
int AI_DES_EDE(const AlgorithmInfoType **type);
int AI_RC4(const AlgorithmInfoType **type);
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
extern const AlgorithmInfoType AIT_DES;
extern const AlgorithmInfoType AIT_DESX;
extern const AlgorithmInfoType AIT_DES_EDE;
extern const AlgorithmInfoType AIT_RC4;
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
int AI_MAC(const AlgorithmInfoType **type);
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
extern const AlgorithmInfoType AIT_MAC;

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

/* Random generators and secret sharing. AI_SHA1Random and AI_X962Random_V0
 * name the same type. */
int AI_SHA1Random(const AlgorithmInfoType **type);
int AI_X962Random_V0(const AlgorithmInfoType **type);
int AI_VSSecretSharing(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_SHARandom;
extern const AlgorithmInfoType AIT_VSSecretSharing;

/* ---- Encoded (BER/DER) algorithm identifiers -------------------------------
 * The record is an ITEM holding a complete AlgorithmIdentifier. Setting one
 * sets the plain type it names (MD5, SHA-1 and RC4 with NULL parameters;
 * Diffie-Hellman with PKCS #3 parameters; the password-based types with
 * PKCS #5 parameters); getting one encodes what the object holds. */
int AI_MD5_BER(const AlgorithmInfoType **type);
int AI_SHA1_BER(const AlgorithmInfoType **type);
int AI_RC4_BER(const AlgorithmInfoType **type);
int AI_DHKeyAgreeBER(const AlgorithmInfoType **type);
int AI_MD2WithDES_CBCPadBER(const AlgorithmInfoType **type);
int AI_MD5WithDES_CBCPadBER(const AlgorithmInfoType **type);
int AI_SHA1WithDES_CBCPadBER(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_MD5_BER;
extern const AlgorithmInfoType AIT_SHA1_BER;
extern const AlgorithmInfoType AIT_RC4_BER;
extern const AlgorithmInfoType AIT_DHKeyAgreeBER;
extern const AlgorithmInfoType AIT_MD2WithDES_CBCPadBER;
extern const AlgorithmInfoType AIT_MD5WithDES_CBCPadBER;
extern const AlgorithmInfoType AIT_SHA1WithDES_CBCPadBER;

/* ---- Key records ------------------------------------------------------------
 * KI_Item takes an ITEM of raw bytes; KI_8Byte, KI_DES8 and KI_DES8Strong
 * take the address of 8 bytes, KI_24Byte and KI_DES24Strong of 24 bytes.
 * The DES types force odd parity on their copy; the strong ones refuse weak
 * and semi-weak keys (546). */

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

/* ---- Key-info selectors and types ------------------------------------------ */

int KI_Item(const KeyInfoType **type);
int KI_8Byte(const KeyInfoType **type);
int KI_24Byte(const KeyInfoType **type);
int KI_DES8(const KeyInfoType **type);
int KI_DES8Strong(const KeyInfoType **type);
int KI_DES24Strong(const KeyInfoType **type);
int KI_RSAPublic(const KeyInfoType **type);
int KI_PKCS_RSAPrivate(const KeyInfoType **type);
int KI_DSAPrivate(const KeyInfoType **type);
int KI_DSAPublic(const KeyInfoType **type);
extern const KeyInfoType KITItem;
extern const KeyInfoType KIT_8Byte;
extern const KeyInfoType KIT_24Byte;
extern const KeyInfoType KIT_DES8;
extern const KeyInfoType KIT_DES8Strong;
extern const KeyInfoType KIT_DES24Strong;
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

/* ---- Device (token) keys and device info types -------------------------------
 * No device is attached: every device method answers that the operation is
 * unsupported (535). The records name keys a device would hold; the
 * pass-through words belong to a device layer. */

/* KI_Token: two byte strings naming a device key. */
typedef struct TokenKeyInfo {
  ITEM first;
  ITEM second;
} TokenKeyInfo;

/* KI_ExtendedToken: a TokenKeyInfo, four pass-through words, a third byte
 * string and one more word. */
typedef struct ExtendedTokenKeyInfo {
  ITEM first;
  ITEM second;
  void *words[4];
  ITEM third;
  void *word;
} ExtendedTokenKeyInfo;

/* AI_SymKeyTokenGen: four pass-through words and the cipher's name ("des",
 * "desx", "rc2", "rc4", "rc5", "tripledes", "gencipher"; any case). */
typedef struct SymKeyTokenGenParams {
  void *words[4];
  const char *cipherName;
} SymKeyTokenGenParams;

int KI_Token(const KeyInfoType **type);
int KI_ExtendedToken(const KeyInfoType **type);
extern const KeyInfoType KITToken;
extern const KeyInfoType KITExtendedToken;
/* Clears and frees the byte strings of a token record the application
 * allocated with T_malloc (the second, then the first); null is ignored. */
void KI_FreeKeyToken(TokenKeyInfo *record);

int AI_HW_Random(const AlgorithmInfoType **type);             /* no record */
int AI_RSATokenKeyGen(const AlgorithmInfoType **type);        /* RSAKeyGenParams */
int AI_DSATokenKeyGen(const AlgorithmInfoType **type);        /* DSAParams */
int AI_SymKeyTokenGen(const AlgorithmInfoType **type);        /* SymKeyTokenGenParams */
int AI_GenericCrypt(const AlgorithmInfoType **type);          /* ITEM */
extern const AlgorithmInfoType AIT_HW_RANDOM;
extern const AlgorithmInfoType AIT_RSATokenKeyGen;
extern const AlgorithmInfoType AIT_DSATokenKeyGen;
extern const AlgorithmInfoType AIT_SymKeyTokenGen;
extern const AlgorithmInfoType AIT_GenericCrypt;

#ifdef __cplusplus
}
#endif

#endif
