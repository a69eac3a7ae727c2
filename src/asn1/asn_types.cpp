// Data-type handlers: contents, integers of several widths, bit strings,
// booleans, characters, kept SEQUENCEs, directory strings and whole
// encodings. Decoders point into the input and never copy; encoders append
// contents pieces (the encoder adds the header).
#include "asn1/asn1.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Static storage keeps this address valid after a handler returns, which matters because it is
// handed to ASN_AddElementPointer. It serves as the contents of zero, of false and of an empty
// named bit string, and as the sign octet of a large unsigned integer.
const unsigned char kZero = 0x00;

// Drops leading zero octets of a non-negative BER integer's contents.
// Empty contents or a set top bit (negative) are refused.
int UnsignedMagnitude(const ASN_ELEMENT *el, const unsigned char **data, unsigned int *len) {
  // The length test comes first because empty contents have no octet 0 to read.
  if (el->contentsLen == 0 || (el->contents[0] & 0x80) != 0) return ASN_E_MALFORMED;
  unsigned int skip = 0;
  while (skip < el->contentsLen && el->contents[skip] == 0) ++skip;
  *data = el->contents + skip;
  *len = el->contentsLen - skip;
  // Zero comes back with length 0, since all its octets are dropped; 00 81 02 comes back as 81 02.
  // Callers must check the length before reading an octet.
  return 0;
}

int DecodeUnsignedWord(const ASN_ELEMENT *el, unsigned int maxOctets, UINT4 *value) {
  const unsigned char *d = nullptr;
  unsigned int n = 0;
  int status = UnsignedMagnitude(el, &d, &n);
  if (status != 0) return status;
  // The limit applies after leading zeros are gone, so 00 FF FF still fits two octets. Callers
  // pass 2 or 4, so the shifts below lose no bits.
  if (n > maxOctets) return ASN_E_MALFORMED;
  UINT4 v = 0;
  for (unsigned int i = 0; i < n; ++i) v = (v << 8) | d[i];
  *value = v;
  return 0;
}

// Minimal unsigned contents of a word of width octets: 00 first when the
// top bit of the first kept octet is set.
int EncodeUnsignedWord(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                       UINT4 value, unsigned int width) {
  unsigned char buf[5];
  unsigned int n = 0;
  buf[n++] = 0;
  for (unsigned int i = width; i > 0; --i)
    buf[n++] = static_cast<unsigned char>(value >> (8 * (i - 1)));
  // The search starts past the spare 00 and keeps at least the last octet, so the value 0 is
  // written as a single 00.
  unsigned int skip = 1;
  while (skip + 1 < n && buf[skip] == 0) ++skip;
  // Stepping back takes in one 00 so that the value does not read as negative. For 0x80 with width
  // 2, buf is 00 00 80, skip goes to 2 and back to 1, and 00 80 is written.
  if ((buf[skip] & 0x80) != 0) --skip;
  return ASN_AddElement(ctx, identifier, ext, buf + skip, n - skip);
}

// Length of a two's-complement string after redundant sign octets go.
unsigned int SignedStart(const unsigned char *d, unsigned int n) {
  // The result is the number of octets to skip, not the length left; callers subtract it from n.
  // 00 7F and FF 80 give 1, while 00 80 and FF 7F give 0 because their first octet carries the
  // sign.
  unsigned int skip = 0;
  while (skip + 1 < n && ((d[skip] == 0x00 && (d[skip + 1] & 0x80) == 0) ||
                          (d[skip] == 0xFF && (d[skip + 1] & 0x80) != 0)))
    ++skip;
  return skip;
}

int CheckBitString(const ASN_BIT_STRING *bits) {
  if (bits->unusedBits > 7 || (bits->unusedBits != 0 && bits->len == 0)) return ASN_E_BAD_ARG;
  if (bits->len != 0 && bits->data == nullptr) return ASN_E_BAD_ARG;
  // AddBitString allocates len + 1 octets, which would wrap to 0 at this length.
  if (bits->len == 0xFFFFFFFFu) return ASN_E_BAD_ARG;
  return 0;
}

// Count octet, the data, the last octet's unused bits cleared.
int AddBitString(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                 const unsigned char *data, unsigned int len, unsigned int unused) {
  void *block = nullptr;
  // The block belongs to the context's pool, so no path here frees it.
  if (U_MemPoolMalloc(ctx->pool, len + 1, &block) != 0) return ASN_E_MEMORY;
  auto *b = static_cast<unsigned char *>(block);
  b[0] = static_cast<unsigned char>(unused);
  T_memcpy(b + 1, data, len);
  // The count octet shifts the data by one, so b[len] is the last data octet. With unused 3 the
  // mask clears the low three bits, turning FF into F8.
  if (len != 0) b[len] = static_cast<unsigned char>(b[len] & (0xFF << unused));
  return ASN_AddElementPointer(ctx, identifier, ext, b, len + 1);
}

}  // namespace

// ---------------------------------------------------------------- contents

int BERDecodeItem(ASN_ELEMENT *el, void *slot) {
  // The ITEM borrows the element's contents, so the input must outlive it.
  auto *item = static_cast<ITEM *>(slot);
  item->data = el->contents;
  item->len = el->contentsLen;
  return 0;
}

int DEREncodeItem(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                  void *slot) {
  const auto *item = static_cast<const ITEM *>(slot);
  // A null slot or null data means an absent field: nothing is added and the status is 0. Non-null
  // data of length 0 still adds an element.
  if (item == nullptr || item->data == nullptr) return 0;
  return ASN_AddElement(ctx, identifier, ext, item->data, item->len);
}

// The identifier and ext parameters are ignored because the item brings its own header. Unlike in
// DEREncodeItem, null data still adds an element, with length 0.
int DEREncodeFull(ASN_EncodeCtx *ctx, unsigned int, const unsigned char *, void *slot) {
  const auto *item = static_cast<const ITEM *>(slot);
  if (item == nullptr) return 0;
  return ASN_AddElement(ctx, ASN_PRE_ENCODED, nullptr, item->data,
                        item->data != nullptr ? item->len : 0);
}

// ---------------------------------------------------------------- bit strings

int BERDecodeBitString(ASN_ELEMENT *el, void *slot) {
  if (el->contentsLen == 0) return ASN_E_MALFORMED;
  unsigned int unused = el->contents[0];
  if (unused >= 8) return ASN_E_MALFORMED;
  auto *bits = static_cast<ASN_BIT_STRING *>(slot);
  // A lone count octet is the empty bit string; with no data octet to hold unused bits, the count
  // must be 0.
  if (el->contentsLen == 1) {
    if (unused != 0) return ASN_E_MALFORMED;
    *bits = {nullptr, 0, 0};
    return 0;
  }
  *bits = {el->contents + 1, el->contentsLen - 1, unused};
  return 0;
}

int DEREncodeBitString(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                       void *slot) {
  const auto *bits = static_cast<const ASN_BIT_STRING *>(slot);
  if (bits == nullptr) return 0;
  int status = CheckBitString(bits);
  if (status != 0) return status;
  return AddBitString(ctx, identifier, ext, bits->data, bits->len, bits->unusedBits);
}

// Dropping trailing zero bits makes equal sets of flags encode alike whatever length they were
// stored with. A0 00 with no unused bits stops at i = 1, finds 5 zero bits below the lowest set
// one and writes 05 A0.
int DEREncodeNamedBitString(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                            void *slot) {
  const auto *bits = static_cast<const ASN_BIT_STRING *>(slot);
  if (bits == nullptr) return 0;
  int status = CheckBitString(bits);
  if (status != 0) return status;
  // Trailing zero bits go: find the lowest set bit from the end.
  for (unsigned int i = bits->len; i > 0; --i) {
    // Masking the last octet keeps stray values in its unused bits from counting as set.
    unsigned int mask = i == bits->len ? (0xFFu << bits->unusedBits) & 0xFF : 0xFF;
    unsigned int v = bits->data[i - 1] & mask;
    if (v != 0) {
      unsigned int unused = 0;
      // v is not 0 here, so the loop stops after at most seven shifts.
      while ((v & 1) == 0) {
        v >>= 1;
        ++unused;
      }
      return AddBitString(ctx, identifier, ext, bits->data, i, unused);
    }
  }
  // With no set bit left, the contents are just a count octet of 0.
  return ASN_AddElementPointer(ctx, identifier, ext, &kZero, 1);
}

// Shorter strings are padded with zeros at the low end and longer ones refused. For A0 with 5
// unused bits and bitCount 9, have is 3, v becomes 5, the shift is 6 and the value is 0x140. An
// empty string with bitCount 32 would need a shift by 32, undefined for a 32-bit word, so 0 is
// stored directly.
int ConvertBitStringToUINT4(const ASN_BIT_STRING *bits, unsigned int bitCount, UINT4 *value) {
  if (bits->len > 4 || bits->unusedBits > 7 || bitCount > 32) return ASN_E_MALFORMED;
  // An empty string ignores unusedBits, since subtracting it from 0 would wrap.
  unsigned int have = bits->len * 8 - (bits->len != 0 ? bits->unusedBits : 0);
  if (have > bitCount) return ASN_E_MALFORMED;
  UINT4 v = 0;
  for (unsigned int i = 0; i < bits->len; ++i) v = (v << 8) | bits->data[i];
  if (bits->len != 0) {
    v >>= bits->unusedBits;  // drop the unused bits
  }
  // Align: the first bit of the string becomes bit bitCount - 1.
  unsigned int shift = bitCount - have;
  *value = shift >= 32 ? 0 : static_cast<UINT4>(v << shift);
  return 0;
}

// ---------------------------------------------------------------- integers

int BERDecodeUint2(ASN_ELEMENT *el, void *slot) {
  UINT4 v = 0;
  int status = DecodeUnsignedWord(el, 2, &v);
  // The slot is written on success and otherwise keeps its old value.
  if (status == 0) *static_cast<UINT2 *>(slot) = static_cast<UINT2>(v);
  return status;
}

// Here the slot is an input: it holds the expected value, which is compared and left unchanged.
int BERConstraintUint2(ASN_ELEMENT *el, void *slot) {
  UINT4 v = 0;
  int status = DecodeUnsignedWord(el, 2, &v);
  if (status != 0) return status;
  return v == *static_cast<const UINT2 *>(slot) ? 0 : ASN_E_MALFORMED;
}

int DEREncodeUint2(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                   void *slot) {
  // A null slot means absent; a stored 0 is still written, as 00.
  if (slot == nullptr) return 0;
  return EncodeUnsignedWord(ctx, identifier, ext, *static_cast<const UINT2 *>(slot), 2);
}

int BERDecodeUint4(ASN_ELEMENT *el, void *slot) {
  UINT4 v = 0;
  int status = DecodeUnsignedWord(el, 4, &v);
  if (status == 0) *static_cast<UINT4 *>(slot) = v;
  return status;
}

int DEREncodeUint4(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                   void *slot) {
  if (slot == nullptr) return 0;
  return EncodeUnsignedWord(ctx, identifier, ext, *static_cast<const UINT4 *>(slot), 4);
}

int BERDecodeUint(ASN_ELEMENT *el, void *slot) { return BERDecodeUint4(el, slot); }

int DEREncodeUint(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                  void *slot) {
  return DEREncodeUint4(ctx, identifier, ext, slot);
}

// The caller sets both data and len beforehand; len is the fixed width and stays unchanged. The
// value is right-aligned behind zeros: with len 4, contents 00 81 02 become 00 00 81 02. A value
// needing more than len octets is refused.
int BERDecodeUnsignedInt(ASN_ELEMENT *el, void *slot) {
  const unsigned char *d = nullptr;
  unsigned int n = 0;
  int status = UnsignedMagnitude(el, &d, &n);
  if (status != 0) return status;
  auto *item = static_cast<ITEM *>(slot);
  if (n > item->len) return ASN_E_MALFORMED;
  T_memset(item->data, 0, item->len - n);
  T_memcpy(item->data + (item->len - n), d, n);
  return 0;
}

int BERDecodeUnsignedIntPointer(ASN_ELEMENT *el, void *slot) {
  const unsigned char *d = nullptr;
  unsigned int n = 0;
  int status = UnsignedMagnitude(el, &d, &n);
  if (status != 0) return status;
  auto *item = static_cast<ITEM *>(slot);
  // The cast only suits ITEM's non-const pointer; the octets still belong to the input. Zero gives
  // len 0, which DEREncodeUnsignedInt turns back into 00.
  item->data = const_cast<unsigned char *>(d);
  item->len = n;
  return 0;
}

int DEREncodeUnsignedInt(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                         void *slot) {
  const auto *item = static_cast<const ITEM *>(slot);
  if (item == nullptr) return 0;
  const unsigned char *d = item->data;
  // Null data counts as the value zero and is written as 00, whereas a null slot adds nothing.
  unsigned int n = d != nullptr ? item->len : 0;
  while (n > 0 && d[0] == 0) {
    ++d;
    --n;
  }
  if (n == 0) return ASN_AddElementPointer(ctx, identifier, ext, &kZero, 1);
  // A set top bit would read as negative, so a 00 goes out first as a separate piece, flagged with
  // ASN_PIECES, and the number follows under the plain identifier: 81 02 becomes 00 81 02.
  if ((d[0] & 0x80) != 0) {
    int status = ASN_AddElementPointer(ctx, identifier | ASN_PIECES, ext, &kZero, 1);
    if (status != 0) return status;
  }
  return ASN_AddElement(ctx, identifier, ext, d, n);
}

int BERDecodeInt(ASN_ELEMENT *el, void *slot) {
  if (el->contentsLen == 0) return ASN_E_MALFORMED;
  unsigned int skip = SignedStart(el->contents, el->contentsLen);
  unsigned int n = el->contentsLen - skip;
  // Redundant sign octets do not count, so 00 00 00 00 05 is accepted.
  if (n > 4) return ASN_E_MALFORMED;
  const unsigned char *d = el->contents + skip;
  // Starting from the sign fills the octets that are not present: 80 alone gives FFFFFF80, which
  // is -128. With four octets the starting value is shifted out entirely.
  UINT4 v = (d[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0;
  for (unsigned int i = 0; i < n; ++i) v = (v << 8) | d[i];
  *static_cast<std::int32_t *>(slot) = static_cast<std::int32_t>(v);
  return 0;
}

int DEREncodeInt(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                 void *slot) {
  if (slot == nullptr) return 0;
  UINT4 v = static_cast<UINT4>(*static_cast<const std::int32_t *>(slot));
  unsigned char buf[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  // 128 is 00 00 00 80 and keeps 00 80; -1 is four FF octets and keeps one.
  unsigned int skip = SignedStart(buf, 4);
  return ASN_AddElement(ctx, identifier, ext, buf + skip, 4 - skip);
}

// The sign is kept: the item gets the shortest two's-complement form, at least one octet, pointing
// into the input.
int BERDecodeLargeInt(ASN_ELEMENT *el, void *slot) {
  if (el->contentsLen == 0) return ASN_E_MALFORMED;
  unsigned int skip = SignedStart(el->contents, el->contentsLen);
  auto *item = static_cast<ITEM *>(slot);
  item->data = el->contents + skip;
  item->len = el->contentsLen - skip;
  return 0;
}

int DEREncodeLargeInt(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                      void *slot) {
  const auto *item = static_cast<const ITEM *>(slot);
  // Null data is an error here, not an absent field as in DEREncodeItem; length 0 with non-null
  // data is written as zero.
  if (item == nullptr || item->data == nullptr) return ASN_E_BAD_ARG;
  if (item->len == 0) return ASN_AddElementPointer(ctx, identifier, ext, &kZero, 1);
  unsigned int skip = SignedStart(item->data, item->len);
  return ASN_AddElement(ctx, identifier, ext, item->data + skip, item->len - skip);
}

int BERDecodeOptionalInt(ASN_ELEMENT *el, void *slot) {
  auto *rec = static_cast<ASN_OPTIONAL_INT *>(slot);
  // The flag is set before the value is decoded, so it means something only when the status is 0.
  // The two functions below work the same way.
  rec->present = 1;
  return BERDecodeInt(el, &rec->value);
}

int BERDecodeOptionalUint2(ASN_ELEMENT *el, void *slot) {
  auto *rec = static_cast<ASN_OPTIONAL_UINT2 *>(slot);
  rec->present = 1;
  return BERDecodeUint2(el, &rec->value);
}

int BERDecodeOptionalUint4(ASN_ELEMENT *el, void *slot) {
  auto *rec = static_cast<ASN_OPTIONAL_UINT4 *>(slot);
  rec->present = 1;
  return BERDecodeUint4(el, &rec->value);
}

// The contents are ignored, and only 1 is ever stored, so the slot must hold 0 beforehand for
// absence to show.
int BERIndicatePresent(ASN_ELEMENT *, void *slot) {
  *static_cast<int *>(slot) = 1;
  return 0;
}

// ---------------------------------------------------------------- small types

int BERDecodeChar(ASN_ELEMENT *el, void *slot) {
  if (el->contentsLen != 1) return ASN_E_MALFORMED;
  *static_cast<unsigned char *>(slot) = el->contents[0];
  return 0;
}

int DEREncodeChar(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                  void *slot) {
  if (slot == nullptr) return 0;
  const auto *c = static_cast<const unsigned char *>(slot);
  // A zero character stands for an absent field, so a decoded 00 is not written back.
  if (*c == 0) return 0;
  return ASN_AddElement(ctx, identifier, ext, c, 1);
}

int BERDecodeBool(ASN_ELEMENT *el, void *slot) {
  if (el->contentsLen != 1) return ASN_E_MALFORMED;
  *static_cast<int *>(slot) = el->contents[0] != 0 ? 1 : 0;
  return 0;
}

int DEREncodeBool(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                  void *slot) {
  if (slot == nullptr) return 0;
  // DER writes true as FF, while BERDecodeBool takes any non-zero octet as true.
  static const unsigned char kTrue = 0xFF;
  return ASN_AddElementPointer(ctx, identifier, ext,
                               *static_cast<const int *>(slot) != 0 ? &kTrue : &kZero, 1);
}

// The slot receives a new SEQUENCE encoding (T_malloc) the caller frees.
int BERDecodeSequence(ASN_ELEMENT *el, void *slot) {
  auto *item = static_cast<ITEM *>(slot);
  unsigned char *out = nullptr;
  unsigned int len = 0;
  // The element has contents but no header, so a fresh 0x30 header is put in front. The copy can
  // outlive the input, and the slot is untouched on failure.
  int status = ASN_EncodeAnyAlloc(0x30, el->contents, el->contentsLen, &out, &len);
  if (status != 0) return status;
  item->data = out;
  item->len = len;
  return 0;
}

int DEREncodeSequence(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                      void *slot) {
  const auto *item = static_cast<const ITEM *>(slot);
  if (item == nullptr) return 0;
  ITEM contents;
  // The stored 0x30 header is stripped so that the contents can go out under the caller's
  // identifier.
  if (ASN_DecodeAny(0x30, item->data, item->len, &contents) != 0) return ASN_E_MALFORMED;
  return ASN_AddElement(ctx, identifier, ext, contents.data, contents.len);
}

// ---------------------------------------------------------------- directory strings

namespace {

unsigned int CharWidth(unsigned int type) {
  switch (type) {
    case 19:
    case 20:
      return 1;
    case 28:
      return 4;
    case 30:
      return 2;
    // Width 0 marks an unsupported type; both directory string handlers reject it before dividing
    // by the width.
    default:
      return 0;
  }
}

const char *TypeName(unsigned int type) {
  switch (type) {
    case 19:
      return "printableString";
    case 20:
      return "t61String";
    case 28:
      return "universalString";
    // Callers have already rejected unsupported types through CharWidth, so only 30 lands here.
    default:
      return "bmpString";
  }
}

}  // namespace

int BERDecodeDirectoryString(ASN_ELEMENT *el, void *slot) {
  unsigned int type = el->tag & 0xFF;
  unsigned int width = CharWidth(type);
  if (width == 0) return ASN_E_DIRECTORY_STRING;
  // A partial character is refused: 10 octets of type 28 leave a remainder of 2.
  if (el->contentsLen % width != 0) {
    ASN_SetDecodeFieldName(el, TypeName(type));
    return ASN_E_DIRECTORY_STRING;
  }
  auto *rec = static_cast<ASN_DIRECTORY_STRING *>(slot);
  rec->type = type;
  // The count is in characters, not octets: 8 octets of type 30 give 4.
  rec->count = el->contentsLen / width;
  rec->data = el->contents;
  return 0;
}

int DEREncodeDirectoryString(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                             void *slot) {
  const auto *rec = static_cast<const ASN_DIRECTORY_STRING *>(slot);
  // The stored type picks the alternative: a call whose identifier has a different low octet adds
  // nothing and still succeeds.
  if (rec == nullptr || rec->type != (identifier & 0xFF)) return 0;
  unsigned int width = CharWidth(rec->type);
  // The width test must come first because it guards the division. The limit keeps count * width
  // from wrapping; for width 4 the count may reach 0x3FFFFFFF.
  if (width == 0 || rec->count > 0xFFFFFFFFu / width) return ASN_E_BAD_ARG;
  int status = ASN_AddElement(ctx, identifier, ext, rec->data, rec->count * width);
  if (status == ASN_E_MEMORY) ASN_SetEncodeFieldName(ctx, TypeName(rec->type));
  return status;
}

}  // namespace veska
