/* Info types shared by every family: digests, the MAC, random generators,
 * secret sharing, raw key bytes and device (token) keys. Reached through
 * veska/info.h; the conventions every record follows are stated there. */
#ifndef VESKA_INFO_CORE_H
#define VESKA_INFO_CORE_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------------
 * AI_MAC takes the address of an unsigned int: the MAC length, at least 2. */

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

/* ---- Algorithm-info selectors and types -------------------------------------- */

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

/* The MAC. */
int AI_MAC(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_MAC;

/* Random generators and secret sharing. AI_SHA1Random and AI_X962Random_V0
 * name the same type. */
int AI_SHA1Random(const AlgorithmInfoType **type);
int AI_X962Random_V0(const AlgorithmInfoType **type);
int AI_VSSecretSharing(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_SHARandom;
extern const AlgorithmInfoType AIT_VSSecretSharing;

/* Encoded digest identifiers: an ITEM holding a complete AlgorithmIdentifier
 * (NULL parameters), as for every BER type (veska/info.h). */
int AI_MD5_BER(const AlgorithmInfoType **type);
int AI_SHA1_BER(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_MD5_BER;
extern const AlgorithmInfoType AIT_SHA1_BER;

/* ---- Raw key bytes ---------------------------------------------------------------
 * KI_Item takes an ITEM of raw bytes; KI_8Byte the address of 8 bytes,
 * KI_24Byte of 24 bytes. */
int KI_Item(const KeyInfoType **type);
int KI_8Byte(const KeyInfoType **type);
int KI_24Byte(const KeyInfoType **type);
extern const KeyInfoType KITItem;
extern const KeyInfoType KIT_8Byte;
extern const KeyInfoType KIT_24Byte;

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

int AI_HW_Random(const AlgorithmInfoType **type);      /* no record */
int AI_RSATokenKeyGen(const AlgorithmInfoType **type); /* RSAKeyGenParams */
int AI_DSATokenKeyGen(const AlgorithmInfoType **type); /* DSAParams */
int AI_SymKeyTokenGen(const AlgorithmInfoType **type); /* SymKeyTokenGenParams */
int AI_GenericCrypt(const AlgorithmInfoType **type);   /* ITEM */
extern const AlgorithmInfoType AIT_HW_RANDOM;
extern const AlgorithmInfoType AIT_RSATokenKeyGen;
extern const AlgorithmInfoType AIT_DSATokenKeyGen;
extern const AlgorithmInfoType AIT_SymKeyTokenGen;
extern const AlgorithmInfoType AIT_GenericCrypt;

#ifdef __cplusplus
}
#endif

#endif
