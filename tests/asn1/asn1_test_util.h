// Shared helpers and templates for the codec tests: templates that mirror
// real structures, hex helpers, and an OF iterator and collector.
#ifndef VESKA_TESTS_ASN1_UTIL_H
#define VESKA_TESTS_ASN1_UTIL_H

#include <string>
#include <vector>

#include "asn1/asn1.h"
#include "veska/status.h"
#include "veska/t_routines.h"
#include "support/test_bytes.h"

using namespace veska;

namespace asntest {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;

inline std::string ToHex(const unsigned char *p, unsigned int n) {
  static const char *d = "0123456789ABCDEF";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
inline std::string ToHex(const Bytes &b) {
  return ToHex(b.data(), static_cast<unsigned int>(b.size()));
}
inline std::string ToHex(const ITEM &i) { return ToHex(i.data, i.len); }

inline ITEM Item(const Bytes &b) {
  return {const_cast<unsigned char *>(b.data()), static_cast<unsigned int>(b.size())};
}

constexpr unsigned int SEQ = 0x30, SET = 0x31, INT = 0x02, OCT = 0x04, OID = 0x06, BITS = 0x03;

// AlgorithmIdentifier: SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY }.
inline const ASN_TEMPLATE ALG_ID[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                      {OID, OldBERGetContents, OldBERSetContents, 1, nullptr},
                                      {ASN_ANY, nullptr, nullptr, 2, nullptr},
                                      {ASN_END, nullptr, nullptr, 0, nullptr}};

// RSAPublicKey: SEQUENCE { modulus INTEGER, publicExponent INTEGER }.
inline const ASN_TEMPLATE RSA_PUB[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 1, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// RSAPrivateKey: SEQUENCE { version (must be 0), eight INTEGERs }.
inline const ASN_TEMPLATE RSA_PRIV[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERConstrainUINT2, OldBERSetUINT2, 1, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 3, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 4, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 5, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 6, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 7, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 8, nullptr},
    {INT, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 9, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// DigestInfo: SEQUENCE { digestAlgorithm (whole element), digest OCTET STRING }.
inline const ASN_TEMPLATE DIGEST_INFO[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                           {SEQ, nullptr, nullptr, 1, nullptr},
                                           {ASN_END, nullptr, nullptr, 0, nullptr},
                                           {OCT, OldBERGetContents, OldBERSetContents, 2, nullptr},
                                           {ASN_END, nullptr, nullptr, 0, nullptr}};

// PrivateKeyInfo: SEQUENCE { version, SEQUENCE { OID, ANY OPTIONAL },
// OCTET STRING, [0] OPTIONAL }.
inline const ASN_TEMPLATE PRIVATE_KEY_INFO[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT, OldBERConstrainUINT2, OldBERSetUINT2, 1, nullptr},
    {SEQ, nullptr, nullptr, 0, nullptr},
    {OID, OldBERGetContents, OldBERSetContents, 2, nullptr},
    {ASN_ANY | ASN_OPTIONAL, nullptr, nullptr, 3, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {OCT, OldBERGetContents, OldBERSetContents, 4, nullptr},
    {0xA0 | ASN_TAGGED_CONSTRUCTED | ASN_OPTIONAL, nullptr, nullptr, 5, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// SubjectPublicKeyInfo: SEQUENCE { SEQUENCE { OID, ANY OPTIONAL }, BIT STRING }.
inline const ASN_TEMPLATE PUBLIC_KEY_INFO[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {SEQ, nullptr, nullptr, 0, nullptr},
    {OID, OldBERGetContents, OldBERSetContents, 1, nullptr},
    {ASN_ANY | ASN_OPTIONAL, nullptr, nullptr, 2, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {BITS, OldBERGetBitString, OldBERSetBitString, 3, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// OF support: an iterator over ITEMs for encoding (the OF entry's slot) and
// a collector for decoding (the element entry's slot).
struct IntIter {
  const ITEM *src;
  unsigned int n;
  unsigned int next;
  ITEM *cur;  // the element entry's slot
};

inline int IterNext(ASN_EncodeCtx *ctx, unsigned int, const unsigned char *, void *slot) {
  auto *it = static_cast<IntIter *>(slot);
  if (it == nullptr) return 0;
  if (it->next < it->n) {
    *it->cur = it->src[it->next++];
    return 0;
  }
  return ASN_AddElementPointer(ctx, ASN_END, nullptr, nullptr, 0);
}

struct IntList {
  ITEM items[64];
  unsigned int n;
};

inline int CollectInt(ASN_ELEMENT *el, void *slot) {
  auto *list = static_cast<IntList *>(slot);
  if (list->n == 64) return ASN_E_MALFORMED;
  return OldBERGetCanonicalInteger(el, &list->items[list->n++]);
}

// SEQUENCE {
//   a [0] EXPLICIT INTEGER OPTIONAL,
//   b [1] IMPLICIT INTEGER,
//   c OCTET STRING,
//   d SET OF INTEGER,
//   e [2] IMPLICIT SEQUENCE OF INTEGER,
//   f BOOLEAN DEFAULT FALSE }
// Value slots: 1 a, 2 b, 3 c, 4 SET OF iterator, 5 its element, 6 SEQUENCE OF
// iterator, 7 its element, 8 f.
inline int DecodeFlag(ASN_ELEMENT *el, void *slot) {
  return _A_VeskaError(BERDecodeBool(el, slot));
}
inline int EncodeFlag(ASN_EncodeCtx *ctx, unsigned int id, const unsigned char *ext, void *slot) {
  // DEFAULT FALSE: only TRUE is written.
  if (slot == nullptr || *static_cast<int *>(slot) == 0) return 0;
  return _A_VeskaError(DEREncodeBool(ctx, id, ext, slot));
}
inline const ASN_TEMPLATE MIXED[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {0xA0 | ASN_OPTIONAL, nullptr, nullptr, 0, nullptr},
    {INT | ASN_OPTIONAL, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 1, nullptr},
    {0x81, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, nullptr},
    {OCT, OldBERGetContents, OldBERSetContents, 3, nullptr},
    {SET | ASN_OF, nullptr, IterNext, 4, nullptr},
    {INT, CollectInt, OldBERSetNonNegativeInteger, 5, nullptr},
    {0xA2 | ASN_TAGGED_CONSTRUCTED | ASN_OF, nullptr, IterNext, 6, nullptr},
    {INT, CollectInt, OldBERSetNonNegativeInteger, 7, nullptr},
    {0x01 | ASN_OPTIONAL, DecodeFlag, EncodeFlag, 8, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

}  // namespace asntest

#endif
