// The OldBER template callbacks (one data-type handler each, result in
// public codes) and the mapping of codec statuses to public codes.
#include "asn1/asn1.h"
#include "veska/status.h"

namespace veska {

// Turns the codec's ASN_E_ statuses into public VK_ERR_ codes and wraps the BER decode and DER
// encode handlers so that their callers see those codes. Each generated wrapper hands its
// arguments unchanged to one handler and maps what it returns. Decoded values and encoded elements
// are entirely the handler's work.
int _A_VeskaError(int status) {
  switch (status) {
    case ASN_E_TRUNCATED:
      return VK_ERR_INPUT_LEN;
    case ASN_E_MALFORMED:
    case ASN_E_MISSING:
    case ASN_E_LEN_MISMATCH:
    case ASN_E_UNEXPECTED_TAG:
    case ASN_E_NO_STREAM:
      return VK_ERR_INPUT_FORMAT;
    case ASN_E_OUTPUT_LEN:
      return VK_ERR_OUTPUT_LEN;
    case ASN_E_MEMORY:
      return VK_ERR_MEMORY;
    // Encoding a UTCTime at or past 2070 ends here, while decoding one gives ASN_E_MALFORMED and
    // so VK_ERR_INPUT_FORMAT.
    case ASN_E_BAD_ARG:
    case ASN_E_NO_VALUE:
      return VK_ERR_DATA;
    default:
      // Success (0) passes through here, as does a status with no case above.
      return status;
  }
}

// slot is untyped, so it must point to what the handler casts it to, such as a UINT4 for
// OldBERGetUTCTime.
#define OLDBER_GET(name, handler) \
  int name(ASN_ELEMENT *el, void *slot) { return _A_VeskaError(handler(el, slot)); }
#define OLDBER_SET(name, handler)                                                               \
  int name(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext, void *slot) { \
    return _A_VeskaError(handler(ctx, identifier, ext, slot));                                  \
  }

OLDBER_GET(OldBERGetContents, BERDecodeItem)
OLDBER_SET(OldBERSetContents, DEREncodeItem)
OLDBER_GET(OldBERGetCanonicalInteger, BERDecodeUnsignedIntPointer)
OLDBER_SET(OldBERSetNonNegativeInteger, DEREncodeUnsignedInt)
OLDBER_GET(OldBERGetNonNegativeInteger, BERDecodeUnsignedInt)
OLDBER_GET(OldBERGetUINT2, BERDecodeUint2)
OLDBER_SET(OldBERSetUINT2, DEREncodeUint2)
OLDBER_GET(OldBERConstrainUINT2, BERConstraintUint2)
OLDBER_GET(OldBERGetBitString, BERDecodeBitString)
OLDBER_SET(OldBERSetBitString, DEREncodeBitString)
OLDBER_GET(OldBERGetUINT4, BERDecodeUint4)
OLDBER_SET(OldBERSetUINT4, DEREncodeUint4)
OLDBER_GET(OldBERGetUTCTime, BERDecodeUTCTime)
OLDBER_SET(OldBERSetUTCTime, DEREncodeUTCTime)
OLDBER_SET(OldBERSetNamedBitString, DEREncodeNamedBitString)
OLDBER_SET(OldBERSetEncoding, DEREncodeFull)

}  // namespace veska
