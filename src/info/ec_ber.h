// The DER form of EC parameters, shared by the parameter, private-key and
// public-key encodings:
//
//   SEQUENCE { version INTEGER (16 bits),
//              fieldID SEQUENCE { fieldType OBJECT IDENTIFIER 01 01 t, fieldInfo },
//              curve SEQUENCE { a OCTET STRING, b OCTET STRING },
//              base OCTET STRING, order INTEGER,
//              compressIndicator INTEGER (16 bits), cofactor INTEGER }
//
// t is fieldType + 1; fieldInfo is INTEGER p (prime field), INTEGER m
// (normal basis) or OCTET STRING polynomial (polynomial basis). Integers
// are unsigned: leading zero octets are dropped when read and a 00 octet is
// written before a first octet of 80 or above.
#ifndef VESKA_INFO_EC_BER_H
#define VESKA_INFO_EC_BER_H

#include "core/info_type.h"

namespace veska {

// Decodes parameters into record, whose ITEMs then point into the input.
// identifier gets the field-type identifier's three content octets (its first
// two are not checked here). VK_ERR_ALG_INFO_FORMAT for a fieldID that is not a
// SEQUENCE beginning with a three-octet identifier ending 1, 2 or 3;
// VK_ERR_INPUT_FORMAT for a fieldInfo that is empty or begins with a zero
// octet; other codec failures as public codes.
int DecodeECParametersBER(const ITEM *parameters, ITEM *identifier, ECParameterRecord *record);
// The encoding in a T_malloc block (out) the caller frees.
// VK_ERR_WRONG_ALG_INFO for a field type above 2, VK_ERR_INPUT_FORMAT for a
// version or compress indicator above 16 bits.
int EncodeECParametersBERAlloc(const ECParameterRecord *record, ITEM *out);

// The fieldID element alone: fieldType and fieldInfo of record.
int DecodeFieldID(const ITEM *fieldID, ITEM *identifier, ECParameterRecord *record);
// The fieldID of record with the given identifier, in a T_malloc block.
int EncodeFieldID(const ITEM *identifier, const ECParameterRecord *record, ITEM *out);
// The field size in bits: prime field, the bit length of p; normal basis, m
// from one octet or two (big-endian); polynomial basis, the polynomial's
// degree. VK_ERR_INPUT_FORMAT for an empty fieldInfo or one with a leading zero
// octet.
int GetFieldBitsFromFieldInfo(unsigned int fieldType, const ITEM *fieldInfo, unsigned int *bits);

}  // namespace veska

#endif
