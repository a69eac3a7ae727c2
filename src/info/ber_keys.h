// The DER envelopes of keys: PKCS #8 PrivateKeyInfo
//   SEQUENCE { version 0, SEQUENCE { OID, parameters ANY OPTIONAL },
//              privateKey OCTET STRING, [0] attributes OPTIONAL }
// and X.509 SubjectPublicKeyInfo
//   SEQUENCE { SEQUENCE { OID, parameters ANY OPTIONAL }, subjectPublicKey BIT STRING }.
#ifndef VESKA_INFO_BER_KEYS_H
#define VESKA_INFO_BER_KEYS_H

#include "core/objects.h"

namespace veska {

// The identifier's contents, the parameters element whole (empty when absent)
// and the key octets (a public key's bit string must have no unused bits:
// VK_ERR_INPUT_FORMAT). The ITEMs point into input. Codec failures as public
// codes.
int DecodeKeyEnvelope(bool isPrivate, const ITEM &input, ITEM *oid, ITEM *params, ITEM *contents);

// The envelope around contents as a new ITEM of the pool, its encoding
// handed to the pool too. params: a whole element, or null for none.
int EncodeKeyEnvelope(bool isPrivate, VK_MemoryPool *pool, const ITEM &oid, const ITEM *params,
                      const ITEM &contents, ITEM **out);

}  // namespace veska

#endif
