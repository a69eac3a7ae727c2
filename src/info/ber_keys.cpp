// RSA and DSA keys in their DER envelopes: PKCS #8 PrivateKeyInfo for
// private keys, X.509 SubjectPublicKeyInfo for public keys. Setting a key
// from its encoding stores the plain form; asking for the encoding builds
// a fresh one from the plain form.
#include "asn1/asn1.h"
#include "support/memory.h"
#include "info/info_copy.h"
#include "info/ber_keys.h"
#include "info/key_info.h"
#include "support/bytes.h"

namespace veska {

namespace {

// Translates between DER key encodings and the plain RSA and DSA key records, in both directions.
// AddFromEncoding opens the envelope, picks the key form from its object identifier, decodes the
// contents and hands the record to the plain key type. MakeEncoding runs the other way: it asks
// the key for its plain record, encodes the contents and wraps them in a new envelope owned by the
// key's pool. A BERKeyType constant steers both, and the templates at the end bind one to each
// exported KeyInfoType. The ASN.1 templates and the values arrays must agree, since a template
// entry's index selects its array slot.
constexpr unsigned int SEQ = 0x30, INT = 0x02, OCT = 0x04, OID = 0x06, BITS = 0x03;

// Identifier contents only, without tag or length octets, because the OID template entries read
// and write contents. The length passed along is sizeof the array, so no terminator or padding may
// be added.
constexpr unsigned char RSA_ENCRYPTION_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                0x0D, 0x01, 0x01, 0x01};
// Recognized when reading an RSA public key but not written: MakeEncoding uses RSA_ENCRYPTION_OID
// for both RSA types.
constexpr unsigned char RSA_OID[] = {0x55, 0x08, 0x01, 0x01};
constexpr unsigned char DSA_KEY_OID[] = {0x2B, 0x0E, 0x03, 0x02, 0x0C};
constexpr unsigned char DSA_KEY_X957_OID[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};

const UINT2 PRIVATE_KEY_INFO_VERSION = 0;
const UINT2 RSA_PRIVATE_KEY_INFO_VERSION = 0;

// Fields are tag, decoder, encoder, slot index and name. The index is the position in the values
// array, so renumbering an entry means reordering the arrays in both AddFromEncoding and
// MakeEncoding.
#define VK_INTEGER(index, name) \
  { INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, index, name }

// PKCS #8: SEQUENCE { version, SEQUENCE { OID, ANY OPTIONAL }, OCTET STRING, [0] OPTIONAL }
const ASN_TEMPLATE PRIVATE_KEY_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERConstrainUINT2, OldBERSetUINT2, 1, "version"},
    {SEQ, nullptr, nullptr, 0, "privateKeyAlgorithm"},
    {OID, OldBERGetContents, OldBERSetContents, 2, "algorithm"},
    {ASN_ANY | ASN_OPTIONAL, nullptr, nullptr, 3, "parameters"},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {OCT, OldBERGetContents, OldBERSetContents, 4, "privateKey"},
    {0xA0 | ASN_TAGGED_CONSTRUCTED | ASN_OPTIONAL, nullptr, nullptr, 5, "attributes"},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// X.509: SEQUENCE { SEQUENCE { OID, ANY OPTIONAL }, BIT STRING }
const ASN_TEMPLATE PUBLIC_KEY_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {SEQ, nullptr, nullptr, 0, "algorithm"},
    {OID, OldBERGetContents, OldBERSetContents, 1, "algorithm"},
    {ASN_ANY | ASN_OPTIONAL, nullptr, nullptr, 2, "parameters"},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {BITS, OldBERGetBitString, OldBERSetBitString, 3, "subjectPublicKey"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// Slots 2 to 9 follow the order of the RSAPrivateKeyInfo addresses listed in both directions.
// Swapping two entries here alone would put a value in the wrong field, as all eight are plain
// integers.
const ASN_TEMPLATE RSA_PRIVATE_KEY_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERConstrainUINT2, OldBERSetUINT2, 1, "version"},
    VK_INTEGER(2, "modulus"),
    VK_INTEGER(3, "publicExponent"),
    VK_INTEGER(4, "privateExponent"),
    VK_INTEGER(5, "prime1"),
    VK_INTEGER(6, "prime2"),
    VK_INTEGER(7, "exponent1"),
    VK_INTEGER(8, "exponent2"),
    VK_INTEGER(9, "coefficient"),
    {ASN_END, nullptr, nullptr, 0, nullptr}};

const ASN_TEMPLATE RSA_PUBLIC_KEY_TEMPLATE[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                                VK_INTEGER(1, "modulus"),
                                                VK_INTEGER(2, "publicExponent"),
                                                {ASN_END, nullptr, nullptr, 0, nullptr}};

// primeBits differs from key to key, so it is read as an ordinary integer and compared with p
// afterwards in DecodeDSAParams, unlike the fixed version numbers of the other templates.
const ASN_TEMPLATE DSA_PARAMETERS_TEMPLATE[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERGetUINT2, OldBERSetUINT2, 1, "primeBits"},
    VK_INTEGER(2, "p"),
    VK_INTEGER(3, "q"),
    VK_INTEGER(4, "g"),
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// Without primeBits the integers start at slot 1, not 2, so this form needs its own values array.
const ASN_TEMPLATE DSA_PARAMETERS_X957_TEMPLATE[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                                     VK_INTEGER(1, "p"),
                                                     VK_INTEGER(2, "q"),
                                                     VK_INTEGER(3, "g"),
                                                     {ASN_END, nullptr, nullptr, 0, nullptr}};

// SEQUENCE { x }; and the bare INTEGERs of y and of the X9.57 x.
const ASN_TEMPLATE DSA_PRIVATE_KEY_TEMPLATE[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                                 VK_INTEGER(1, "x"),
                                                 {ASN_END, nullptr, nullptr, 0, nullptr}};
// A single element with no enclosing SEQUENCE. It still uses slot 1, leaving slot 0 unused, so
// that one values array fits bare and wrapped DSA values alike.
const ASN_TEMPLATE DSA_Y_TEMPLATE[] = {VK_INTEGER(1, "y")};
const ASN_TEMPLATE DSA_PRIVATE_KEY_X957_TEMPLATE[] = {VK_INTEGER(1, "x")};
const ASN_TEMPLATE DSA_PUBLIC_KEY_X957_TEMPLATE[] = {VK_INTEGER(1, "y")};

#undef VK_INTEGER

}  // namespace

int DecodeKeyEnvelope(bool isPrivate, const ITEM &input, ITEM *oid, ITEM *params, ITEM *contents) {
  int status;
  if (isPrivate) {
    // Goes into the decoder already holding the one version this envelope uses, so it must be set
    // before the call.
    UINT2 version = PRIVATE_KEY_INFO_VERSION;
    void *values[] = {nullptr, &version, oid, params, contents, nullptr};
    status = _A_VeskaError(
        ASN_Decode(PRIVATE_KEY_TEMPLATE, nullptr, input.data, input.len, nullptr, values));
  } else {
    // The decoder fills a bit string record rather than an ITEM, so the public branch copies its
    // address and length into contents afterwards.
    ASN_BIT_STRING bits = {nullptr, 0, 0};
    void *values[] = {nullptr, oid, params, &bits};
    status = _A_VeskaError(
        ASN_Decode(PUBLIC_KEY_TEMPLATE, nullptr, input.data, input.len, nullptr, values));
    // Key octets are whole bytes. A bit string of 17 bits, for instance, would take 3 octets with
    // 7 unused bits and is refused.
    if (status == 0 && bits.unusedBits != 0) status = VK_ERR_INPUT_FORMAT;
    *contents = {bits.data, bits.len};
  }
  return status;
}

int EncodeKeyEnvelope(bool isPrivate, VK_MemoryPool *pool, const ITEM &oid, const ITEM *params,
                      const ITEM &contents, ITEM **out) {
  void *block = nullptr;
  // The result ITEM comes from the pool before anything is encoded, so a later failure needs no
  // cleanup of it here.
  int status = VK_MemoryPoolAlloc(pool, &block, sizeof(ITEM));
  if (status != 0) return status;
  ITEM *result = static_cast<ITEM *>(block);
  *result = {nullptr, 0};
  // Local copies give the values array non-const addresses. They share the caller's octets, which
  // must stay in place until the encoding is done.
  ITEM id = oid, key = contents;
  void *paramsSlot = const_cast<ITEM *>(params);
  if (isPrivate) {
    UINT2 version = PRIVATE_KEY_INFO_VERSION;
    void *values[] = {nullptr, &version, &id, paramsSlot, &key, nullptr};
    status = _A_VeskaError(ASN_EncodeAlloc(PRIVATE_KEY_TEMPLATE, nullptr, values, result));
  } else {
    // The last field is the unused-bit count, 0 because contents is whole octets. This matches
    // what DecodeKeyEnvelope demands on reading.
    ASN_BIT_STRING bits = {key.data, key.len, 0};
    void *values[] = {nullptr, &id, paramsSlot, &bits};
    status = _A_VeskaError(ASN_EncodeAlloc(PUBLIC_KEY_TEMPLATE, nullptr, values, result));
  }
  // The encoding is a separate block from the ITEM, so it has to be handed to the pool as well.
  // The caller's pointer is set only once both steps have succeeded.
  if (status == 0)
    status = VK_MemoryPoolAdoptData(pool, reinterpret_cast<void **>(&result->data), result->len);
  if (status == 0) *out = result;
  return status;
}

namespace {

int Decode(const ASN_TEMPLATE *tmpl, const ITEM &input, void **values) {
  return _A_VeskaError(ASN_Decode(tmpl, nullptr, input.data, input.len, nullptr, values));
}

// Clears out before encoding, so a caller can run its cleanup on the ITEM whether or not the
// encoder succeeded.
int EncodeAlloc(const ASN_TEMPLATE *tmpl, void **values, ITEM *out) {
  *out = {nullptr, 0};
  return _A_VeskaError(ASN_EncodeAlloc(tmpl, nullptr, values, out));
}

bool Matches(const ITEM &oid, const unsigned char *expected, unsigned int len) {
  ITEM e = {const_cast<unsigned char *>(expected), len};
  return VK_ItemEqual(&oid, &e) != 0;
}

// Which identifiers a type accepts and which form it writes.
enum class Form { kRSA, kDSA, kDSAX957 };

// form is what MakeEncoding writes and is also accepted on reading; acceptsOther widens reading
// only. A key read through the alternative identifier is therefore written back under the type's
// own one.
struct BERKeyType {
  bool isPrivate;
  Form form;
  bool acceptsOther;  // RSA public: 2.5.8.1.1; DSA: the other DSA identifier
};

// Reports through form which layout the contents have, which for DSA may differ from t.form.
// Example: kDSAPrivate given DSA_KEY_X957_OID returns true with kDSAX957, so the caller decodes
// X9.57 parameters and a bare x, while kDSAPrivateX957 given DSA_KEY_OID returns false.
bool Accepts(const BERKeyType &t, const ITEM &oid, Form *form) {
  switch (t.form) {
    case Form::kRSA:
      *form = Form::kRSA;
      // Both RSA identifiers lead to the same contents layout, so form is kRSA either way.
      return Matches(oid, RSA_ENCRYPTION_OID, sizeof RSA_ENCRYPTION_OID) ||
             (t.acceptsOther && Matches(oid, RSA_OID, sizeof RSA_OID));
    case Form::kDSA:
    case Form::kDSAX957:
      if (Matches(oid, DSA_KEY_X957_OID, sizeof DSA_KEY_X957_OID) &&
          (t.acceptsOther || t.form == Form::kDSAX957))
        return *form = Form::kDSAX957, true;
      if (Matches(oid, DSA_KEY_OID, sizeof DSA_KEY_OID) && (t.acceptsOther || t.form == Form::kDSA))
        return *form = Form::kDSA, true;
      return false;
  }
  return false;
}

// The template of a DSA key value in its form.
const ASN_TEMPLATE *ValueTemplate(bool isPrivate, Form form) {
  // Only the private value differs in shape between the forms: a bare INTEGER for X9.57, a
  // SEQUENCE holding x otherwise. Public y is a bare INTEGER in both.
  if (form == Form::kDSAX957)
    return isPrivate ? DSA_PRIVATE_KEY_X957_TEMPLATE : DSA_PUBLIC_KEY_X957_TEMPLATE;
  return isPrivate ? DSA_PRIVATE_KEY_TEMPLATE : DSA_Y_TEMPLATE;
}

// DSA parameters of either form into record.{p, q, g}.
int DecodeDSAParams(Form form, const ITEM &params, DSAKeyInfo *record) {
  if (form == Form::kDSAX957) {
    void *values[] = {nullptr, &record->p, &record->q, &record->g};
    return Decode(DSA_PARAMETERS_X957_TEMPLATE, params, values);
  }
  UINT2 primeBits = 0;
  void *values[] = {nullptr, &primeBits, &record->p, &record->q, &record->g};
  int status = Decode(DSA_PARAMETERS_TEMPLATE, params, values);
  // The stated size must equal the actual bit length of p. A 128-octet p whose first octet is 0x80
  // or above has 1024 bits, so a primeBits of 1023 or 1025 is an error.
  if (status == 0 && primeBits != A_IntegerBits(record->p.data, record->p.len))
    status = VK_ERR_INPUT_FORMAT;
  return status;
}

// The key is touched only by the final AddInfo call, so a malformed envelope, identifier,
// parameter set or value leaves it as it was. The record's ITEMs point into the caller's encoding,
// which must outlive that call.
int AddFromEncoding(const BERKeyType &t, VK_KEY_OBJ key, const void *info) {
  auto *input = static_cast<const ITEM *>(info);
  if (input == nullptr || !ItemIsValid(*input)) return VK_ERR_KEY_INFO_FORMAT;
  ITEM oid = {nullptr, 0}, params = {nullptr, 0}, contents = {nullptr, 0};
  int status = veska::DecodeKeyEnvelope(t.isPrivate, *input, &oid, &params, &contents);
  if (status != 0) return status;
  Form form;
  // A well-formed envelope for another algorithm gets its own code here, distinct from the format
  // errors of the decoder.
  if (!Accepts(t, oid, &form)) return VK_ERR_WRONG_KEY_INFO;

  // The RSA branches do not look at params, so the identifier and the contents alone decide the
  // result.
  if (form == Form::kRSA && t.isPrivate) {
    RSAPrivateKeyInfo record = {};
    UINT2 version = RSA_PRIVATE_KEY_INFO_VERSION;
    void *values[] = {nullptr,
                      &version,
                      &record.modulus,
                      &record.publicExponent,
                      &record.privateExponent,
                      &record.prime1,
                      &record.prime2,
                      &record.exponent1,
                      &record.exponent2,
                      &record.coefficient};
    status = Decode(RSA_PRIVATE_KEY_TEMPLATE, contents, values);
    return status != 0 ? status : KIT_PKCS_RSAPrivate.AddInfo(key, &record);
  }
  if (form == Form::kRSA) {
    RSAPublicKeyInfo record = {};
    void *values[] = {nullptr, &record.modulus, &record.publicExponent};
    status = Decode(RSA_PUBLIC_KEY_TEMPLATE, contents, values);
    return status != 0 ? status : KIT_RSAPublic.AddInfo(key, &record);
  }
  // One record serves both kinds of DSA key: value receives x for a private key and y for a public
  // one.
  DSAKeyInfo record = {};
  status = DecodeDSAParams(form, params, &record);
  if (status != 0) return status;
  void *values[] = {nullptr, &record.value};
  // Uses the form found by Accepts, not t.form, so that contents and parameters are read in the
  // same layout.
  const ASN_TEMPLATE *value = ValueTemplate(t.isPrivate, form);
  status = Decode(value, contents, values);
  if (status != 0) return status;
  return t.isPrivate ? KIT_DSAPrivate.AddInfo(key, &record) : KIT_DSAPublic.AddInfo(key, &record);
}

// The envelope around the key contents, handed to the key's pool.
int Envelope(const BERKeyType &t, VK_KEY_OBJ key, const unsigned char *oidBytes,
             unsigned int oidLen, ITEM params, ITEM contents, void **info) {
  // params is passed by address and so is never null: envelopes made here carry a parameters
  // element, which for RSA is the NULL encoding.
  ITEM oid = {const_cast<unsigned char *>(oidBytes), oidLen};
  ITEM *result = nullptr;
  int status =
      veska::EncodeKeyEnvelope(t.isPrivate, VK_KeyPool(key), oid, &params, contents, &result);
  if (status == 0) *info = result;
  return status;
}

// The key contents and the DSA parameters are temporary heap blocks, released here once the
// envelope has been built from them. The envelope itself belongs to the key's pool, and info is
// set only on success.
int MakeEncoding(const BERKeyType &t, void **info, VK_KEY_OBJ key) {
  void *plain = nullptr;
  ITEM contents = {nullptr, 0}, params = {nullptr, 0};
  int status;
  if (t.form == Form::kRSA) {
    status = VK_KeyGetInfo(key, &plain, t.isPrivate ? &KIT_PKCS_RSAPrivate : &KIT_RSAPublic);
    if (status != 0) return status;
    if (t.isPrivate) {
      auto *r = static_cast<RSAPrivateKeyInfo *>(plain);
      UINT2 version = RSA_PRIVATE_KEY_INFO_VERSION;
      void *values[] = {
          nullptr,    &version,   &r->modulus,   &r->publicExponent, &r->privateExponent,
          &r->prime1, &r->prime2, &r->exponent1, &r->exponent2,      &r->coefficient};
      status = EncodeAlloc(RSA_PRIVATE_KEY_TEMPLATE, values, &contents);
    } else {
      auto *r = static_cast<RSAPublicKeyInfo *>(plain);
      void *values[] = {nullptr, &r->modulus, &r->publicExponent};
      status = EncodeAlloc(RSA_PUBLIC_KEY_TEMPLATE, values, &contents);
    }
    // Not allocated here, which is why the RSA path returns before the T_free of params at the
    // end.
    params = ASN_NullEncoding;
    if (status == 0)
      status =
          Envelope(t, key, RSA_ENCRYPTION_OID, sizeof RSA_ENCRYPTION_OID, params, contents, info);
    // Runs after a failure too. For a private key this block holds the secret integers, so it is
    // wiped rather than merely freed.
    VK_WipeAndFree(contents.data, contents.len);
    return status;
  }
  status = VK_KeyGetInfo(key, &plain, t.isPrivate ? &KIT_DSAPrivate : &KIT_DSAPublic);
  if (status != 0) return status;
  auto *r = static_cast<DSAKeyInfo *>(plain);
  if (t.form == Form::kDSA) {
    unsigned int bits = A_IntegerBits(r->p.data, r->p.len);
    // primeBits is a 16-bit field, so 65535 bits is the limit; a larger p would be truncated by
    // the cast. Nothing has been allocated yet, so returning directly leaks nothing.
    if (bits > 0xFFFF) return VK_ERR_INPUT_FORMAT;
    UINT2 primeBits = static_cast<UINT2>(bits);
    void *values[] = {nullptr, &primeBits, &r->p, &r->q, &r->g};
    status = EncodeAlloc(DSA_PARAMETERS_TEMPLATE, values, &params);
  } else {
    void *values[] = {nullptr, &r->p, &r->q, &r->g};
    status = EncodeAlloc(DSA_PARAMETERS_X957_TEMPLATE, values, &params);
  }
  // Each step runs only if the previous one succeeded, and all outcomes fall through to the shared
  // cleanup.
  if (status == 0) {
    void *values[] = {nullptr, &r->value};
    const ASN_TEMPLATE *value = ValueTemplate(t.isPrivate, t.form);
    status = EncodeAlloc(value, values, &contents);
  }
  if (status == 0) {
    if (t.form == Form::kDSA)
      status = Envelope(t, key, DSA_KEY_OID, sizeof DSA_KEY_OID, params, contents, info);
    else
      status = Envelope(t, key, DSA_KEY_X957_OID, sizeof DSA_KEY_X957_OID, params, contents, info);
  }
  // The parameters p, q and g are public, so they are freed without wiping, unlike contents, which
  // may hold x.
  T_free(params.data);
  VK_WipeAndFree(contents.data, contents.len);
  return status;
}

// Fields are isPrivate, form, acceptsOther. The two plain DSA types read either DSA identifier,
// while the X9.57 types read only their own.
constexpr BERKeyType kRSAPrivate = {true, Form::kRSA, false};
constexpr BERKeyType kRSAPublic = {false, Form::kRSA, true};
constexpr BERKeyType kDSAPrivate = {true, Form::kDSA, true};
constexpr BERKeyType kDSAPublic = {false, Form::kDSA, true};
constexpr BERKeyType kDSAPrivateX957 = {true, Form::kDSAX957, false};
constexpr BERKeyType kDSAPublicX957 = {false, Form::kDSAX957, false};

// The KeyInfoType callbacks have no argument for a BERKeyType, so it is bound at compile time,
// giving each constant its own pair of functions.
template <const BERKeyType &T>
int AddInfo(VK_KEY_OBJ key, const void *info) {
  return AddFromEncoding(T, key, info);
}
template <const BERKeyType &T>
int MakeInfo(void **info, VK_KEY_OBJ key) {
  return MakeEncoding(T, info, key);
}

}  // namespace

extern "C" {

// The explicit extern is needed because a const object at namespace scope otherwise has internal
// linkage and could not be used from other source files.
extern const KeyInfoType KIT_PKCS_RSAPrivateBER = {AddInfo<kRSAPrivate>, MakeInfo<kRSAPrivate>,
                                                   "KIT_PKCS_RSAPrivateBER"};
extern const KeyInfoType KIT_RSAPublicBER = {AddInfo<kRSAPublic>, MakeInfo<kRSAPublic>,
                                             "KIT_RSAPublicBER"};
extern const KeyInfoType KIT_DSAPrivateBER = {AddInfo<kDSAPrivate>, MakeInfo<kDSAPrivate>,
                                              "KIT_DSAPrivateBER"};
extern const KeyInfoType KIT_DSAPublicBER = {AddInfo<kDSAPublic>, MakeInfo<kDSAPublic>,
                                             "KIT_DSAPublicBER"};
extern const KeyInfoType KIT_DSAPrivateX957BER = {
    AddInfo<kDSAPrivateX957>, MakeInfo<kDSAPrivateX957>, "KIT_DSAPrivateX957BER"};
extern const KeyInfoType KIT_DSAPublicX957BER = {AddInfo<kDSAPublicX957>, MakeInfo<kDSAPublicX957>,
                                                 "KIT_DSAPublicX957BER"};

}  // extern "C"

VK_DEFINE_KI(KI_PKCS_RSAPrivateBER, KIT_PKCS_RSAPrivateBER)
VK_DEFINE_KI(KI_RSAPublicBER, KIT_RSAPublicBER)
VK_DEFINE_KI(KI_DSAPrivateBER, KIT_DSAPrivateBER)
VK_DEFINE_KI(KI_DSAPublicBER, KIT_DSAPublicBER)
VK_DEFINE_KI(KI_DSAPrivateX957BER, KIT_DSAPrivateX957BER)
VK_DEFINE_KI(KI_DSAPublicX957BER, KIT_DSAPublicX957BER)

}  // namespace veska
