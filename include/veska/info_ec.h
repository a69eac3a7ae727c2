/* Elliptic-curve info: the records that carry curve parameters, keys and
 * parameter-generation requests, the EC algorithm-info and key-info types,
 * and the per-field marker types the EC methods are registered under.
 *
 * Field elements, integers and points are octet strings in ITEMs: integers
 * big-endian unsigned, points as point octet strings (an indicator octet
 * 04, 02 or 06, then X and, when not compressed, Y, each in the field's
 * length in octets). */
#ifndef VESKA_INFO_EC_H
#define VESKA_INFO_EC_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* fieldType of ECParameterRecord and ECParamGenInfo. */
enum {
  FT_FP = 0,           /* prime field */
  FT_F2_ONB = 1,       /* binary field, optimal normal basis */
  FT_F2_POLYNOMIAL = 2 /* binary field, polynomial basis */
};

/* compressIndicator: the point format. 0 writes 04 || X || Y; 1 (02,
 * compressed) and 2 (06, hybrid) are recognised and refused. */
enum { CI_NO_COMPRESS = 0 };

/* Curve domain parameters y^2 = x^3 + ax + b over Fp, or
 * y^2 + xy = x^3 + ax^2 + b over F2^m. */
typedef struct ECParameterRecord {
  unsigned int version;   /* carried unchanged */
  unsigned int fieldType; /* FT_FP, FT_F2_ONB or FT_F2_POLYNOMIAL */
  ITEM fieldInfo;         /* prime field: p; normal basis: m (one or two
                             octets); polynomial basis: the reduction
                             polynomial, bit i the coefficient of x^i */
  ITEM coeffA;            /* field elements */
  ITEM coeffB;
  ITEM base;     /* the base point G, a point octet string */
  ITEM order;    /* the order n of G */
  ITEM cofactor; /* h */
  unsigned int compressIndicator;
  unsigned int fieldElementBits; /* bit length of p, or m */
} ECParameterRecord;

/* A key on a curve: component is the private scalar (big-endian) or the
 * public point (a point octet string). */
typedef struct ECKeyRecord {
  ECParameterRecord params;
  ITEM component;
} ECKeyRecord;

/* What the EC algorithm-info types keep: the key record (its component is
 * set only by AI_ECPubKey) and the acceleration-table slot, the address of
 * an ITEM holding a precomputed table, null until one is set with
 * AI_ECAcceleratorTable. EC methods receive this record at Init. */
typedef struct ECParamsInfo {
  ECKeyRecord key;
  ITEM *accelTable;
} ECParamsInfo;

/* AI_ECParamGen: a request for new curve parameters. compressIndicator must
 * be 0; an orderBits of 0 means fieldElementBits - 7 and a maxCofactor of 0
 * means 255. useTable (binary fields) takes the curve from the built-in
 * table of curves with a = 0. */
typedef struct ECParamGenInfo {
  unsigned int version; /* 0 */
  unsigned int fieldType;
  unsigned int fieldElementBits;
  unsigned int compressIndicator;
  unsigned int orderBits;
  unsigned int maxCofactor;
  unsigned int useTable;
} ECParamGenInfo;

/* The record of the types that name another info type: key generation, EC
 * Diffie-Hellman and table building name the parameters (or public key)
 * by their selector and record; EC-DSA with digest names the digest. */
typedef struct InfoTypeAndInfo {
  VK_ALGORITHM_INFO_SELECTOR selector;
  const void *info;
} InfoTypeAndInfo;

/* ---- Algorithm-info types ---------------------------------------------------------
 * AI_ECParameters (ECParameterRecord): curve parameters alone; no operation
 *   runs on such an object (517). Getting it returns an ECParamsInfo.
 * AI_ECPubKey (ECKeyRecord): a public key, what a public-key table is built for.
 * AI_ECParamGen (ECParamGenInfo): new curve parameters.
 * AI_ECKeyGen, AI_EC_DHKeyAgree, AI_ECBuildAcceleratorTable (InfoTypeAndInfo
 *   naming AI_ECParameters or AI_ECParametersBER with its record): key-pair
 *   generation, EC Diffie-Hellman, a table for the base point.
 * AI_ECBuildPubKeyAccelTable (InfoTypeAndInfo naming AI_ECPubKey or
 *   AI_ECPubKeyBER): a table for a public key.
 * AI_EC_DSA, AI_EC_ES (no record): raw EC-DSA over a digest, EC encryption.
 * AI_EC_DSAWithDigest (InfoTypeAndInfo naming AI_SHA1, no record): EC-DSA
 *   over the SHA-1 digest of the message.
 * AI_ECAcceleratorTable (ITEM holding a table built by a table-building
 *   object): set once, after the info of key generation, EC-DSA, EC
 *   encryption or EC Diffie-Hellman and before Init. */
int AI_ECParameters(const AlgorithmInfoType **type);
int AI_ECPubKey(const AlgorithmInfoType **type);
int AI_ECParamGen(const AlgorithmInfoType **type);
int AI_ECKeyGen(const AlgorithmInfoType **type);
int AI_EC_DHKeyAgree(const AlgorithmInfoType **type);
int AI_ECBuildAcceleratorTable(const AlgorithmInfoType **type);
int AI_ECBuildPubKeyAccelTable(const AlgorithmInfoType **type);
int AI_EC_DSA(const AlgorithmInfoType **type);
int AI_EC_ES(const AlgorithmInfoType **type);
int AI_EC_DSAWithDigest(const AlgorithmInfoType **type);
int AI_ECAcceleratorTable(const AlgorithmInfoType **type);
extern const AlgorithmInfoType AIT_ECParameters;
extern const AlgorithmInfoType AIT_ECPubKey;
extern const AlgorithmInfoType AIT_ECParamGen;
extern const AlgorithmInfoType AIT_ECKeyGen;
extern const AlgorithmInfoType AIT_EC_DHKeyAgree;
extern const AlgorithmInfoType AIT_ECBuildAcceleratorTable;
extern const AlgorithmInfoType AIT_ECBuildPubKeyAccelTable;
extern const AlgorithmInfoType AIT_EC_DSA;
extern const AlgorithmInfoType AIT_EC_ES;
extern const AlgorithmInfoType AIT_EC_DSADigest;
extern const AlgorithmInfoType AIT_ECAcceleratorTable;

/* ---- Key-info types ------------------------------------------------------------------
 * KI_ECPrivate, KI_ECPublic (ECKeyRecord): a key with its curve; a field
 *   type other than FT_FP, FT_F2_ONB and FT_F2_POLYNOMIAL is refused (527).
 * KI_ECPrivateComponent, KI_ECPublicComponent (ITEM): the scalar or point
 *   alone, kept as the key's KI_Item; made on request from a full key. */
int KI_ECPrivate(const KeyInfoType **type);
int KI_ECPublic(const KeyInfoType **type);
int KI_ECPrivateComponent(const KeyInfoType **type);
int KI_ECPublicComponent(const KeyInfoType **type);
extern const KeyInfoType KIT_ECPrivate;
extern const KeyInfoType KIT_ECPublic;
extern const KeyInfoType KIT_ECPrivateComponent;
extern const KeyInfoType KIT_ECPublicComponent;

/* ---- Encoded (DER) forms -------------------------------------------------------------
 * The record is an ITEM holding a complete encoding. The EC parameters are
 * SEQUENCE { version, fieldID SEQUENCE { OBJECT IDENTIFIER 01 01 t, p, m or
 * the polynomial }, SEQUENCE { a, b }, base, order, compressIndicator,
 * cofactor } with t = fieldType + 1; the key envelopes carry them as their
 * algorithm parameters.
 * AI_ECParametersBER: the parameters; setting one sets AI_ECParameters
 *   (the object runs nothing), getting one encodes the parameters.
 * AI_ECPubKeyBER: an X.509 SubjectPublicKeyInfo (identifier 01 02 02 01)
 *   holding the point; setting one sets AI_ECPubKey.
 * KI_ECPrivateBER: a PKCS #8 PrivateKeyInfo (identifier 01 03 02 01)
 *   holding the scalar; setting one sets KI_ECPrivate.
 * KI_ECPrivateComponentBER: a PKCS #8 PrivateKeyInfo with identifier
 *   01 03 02 02 and no parameters; setting one (or a KI_ECPrivateBER
 *   encoding) keeps the scalar alone. */
int AI_ECParametersBER(const AlgorithmInfoType **type);
int AI_ECPubKeyBER(const AlgorithmInfoType **type);
int KI_ECPrivateBER(const KeyInfoType **type);
int KI_ECPrivateComponentBER(const KeyInfoType **type);
extern const AlgorithmInfoType AIT_ECParametersBER;
extern const AlgorithmInfoType AIT_ECPubKeyBER;
extern const KeyInfoType KIT_ECPrivateBER;
extern const KeyInfoType KIT_ECPrivateCompBER;

/* ---- Markers ------------------------------------------------------------------
 * Address-only types that are never set: the EC methods name them as their
 * info type or key form, one for prime fields (FP) and one for binary
 * fields in either basis (F2Poly). */
extern const AlgorithmInfoType AIT_ECFPKeyGen;
extern const AlgorithmInfoType AIT_ECF2PolyKeyGen;
extern const AlgorithmInfoType AIT_ECFP_DHKeyAgree;
extern const AlgorithmInfoType AIT_ECF2PolyDHKeyAgree;
extern const AlgorithmInfoType AIT_ECFPParamGen;
extern const AlgorithmInfoType AIT_ECF2PolyParamGen;
extern const AlgorithmInfoType AIT_ECFPBldAccelTable;
extern const AlgorithmInfoType AIT_ECF2PolyBldAccelTable;
extern const AlgorithmInfoType AIT_ECFPBldPubKeyAccelTable;
extern const AlgorithmInfoType AIT_ECF2PolyBldPubKeyAccelTab;
/* Cached as the address of the acceleration-table slot (an ITEM *). */
extern const AlgorithmInfoType AIT_ECAcceleratorTablePointer;
/* Key forms: each is made only by being set through KI_ECPrivate or
 * KI_ECPublic (an ECKeyRecord); a request on another key gives 545. */
extern const KeyInfoType KIT_ECFPPrivate;
extern const KeyInfoType KIT_ECF2PolyPrivate;
extern const KeyInfoType KIT_ECFPPublic;
extern const KeyInfoType KIT_ECF2PolyPublic;

#ifdef __cplusplus
}
#endif

#endif
