// Encoded forms of algorithm info: X.509 AlgorithmIdentifiers (an object
// identifier and encoded parameters), the PKCS #3 and PKCS #5 parameters,
// and PKCS #1 DigestInfo.
#ifndef VESKA_INFO_BER_ALGID_H
#define VESKA_INFO_BER_ALGID_H

#include "asn1/asn1.h"
#include "core/info_type.h"

namespace veska {

// How a BER type turns its parameters into the plain type's info and back.
struct BERParameterTable {
  // Sets the plain type's info from the complete encoding of the parameters.
  int (*AddInfoFromParameters)(const AlgorithmInfoType *berType, VK_ALGORITHM_OBJ alg,
                               const ITEM *params);
  // The complete encoding of the parameters, in a T_malloc block the caller frees.
  int (*EncodeParametersAlloc)(const AlgorithmInfoType *berType, ITEM *out, VK_ALGORITHM_OBJ alg);
};

// The extra words of a BER algorithm-identifier type.
struct BERAlgorithmIDExtra {
  const unsigned char *oid;  // content octets
  unsigned int oidLen;
  const BERParameterTable *parameters;
  const AlgorithmInfoType *plainType;
};

extern const AlgorithmInfoTypeVTable AIT_BERAlgorithmID_V_TABLE;

// SEQUENCE { OBJECT IDENTIFIER, ANY } with slots 1 (identifier contents) and
// 2 (the parameters element whole).
extern const ASN_TEMPLATE ALGORITHM_ID_TEMPLATE[];

// The optional 16-bit integers of the DH and PBE parameters: mark the value
// present (ASN_OPTIONAL_UINT2) and decode it.
int BERGetValueLen(ASN_ELEMENT *element, void *slot);
int BERGetVersion(ASN_ELEMENT *element, void *slot);

// PKCS #5 PBEParameter with an optional leading version. With version null a
// present version is refused (VK_ERR_INPUT_FORMAT). The salt is the address of
// its 8 octets inside params.
int DecodePBEParams(unsigned int *version, int *versionPresent, unsigned char **salt,
                    unsigned int *iterationCount, const ITEM *params);
int EncodePBEParametersAlloc(ITEM *out, unsigned int version, int writeVersion,
                             const unsigned char *salt, unsigned int iterationCount);

}  // namespace veska

#endif
