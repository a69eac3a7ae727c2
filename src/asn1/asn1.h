// The ASN.1 codec: template-driven BER decoding and DER encoding, the
// data-type handlers, the OldBER template callbacks with their status
// mappings, the codec's streams and its memory pool.
#ifndef VESKA_ASN1_ASN1_H
#define VESKA_ASN1_ASN1_H

#include <cstdint>

#include "veska/types.h"

namespace veska {

// ---------------------------------------------------------------- statuses
typedef int ASNStatus;

enum {
  ASN_OK = 0,
  ASN_E_TRUNCATED = 2048,   // input ends inside a header, length, element or before end-of-contents
  ASN_E_MALFORMED = 2049,   // unsupported length form, data-type rule broken
  ASN_E_OUTPUT_LEN = 2050,  // output too small, or an encoding length overflows
  ASN_E_MEMORY = 2051,      // out of memory
  ASN_E_BAD_ARG = 2052,     // impossible value or template misuse
  ASN_E_MISSING = 2053,     // a required element is missing (decoding)
  ASN_E_LEN_MISMATCH = 2054,    // children do not fill their parent's contents exactly
  ASN_E_UNEXPECTED_TAG = 2055,  // unexpected identifier for a required entry
  ASN_E_NO_STREAM = 2056,       // piecewise element with no input stream
  ASN_E_NO_VALUE = 2057,        // a required value is missing (encoding)
  ASN_E_DIRECTORY_STRING = 0x888
};

// Codec status to public code. Total; never fails.
int _A_VeskaError(int status);

// --------------------------------------------------------------- templates
// Flag bits of a template entry; the low eight bits are the identifier octet.
enum : unsigned int {
  ASN_ANY = 0x102,          // low nine bits: any identifier
  ASN_END = 0x103,          // whole word: closes the nearest open level
  ASN_PRE_ENCODED = 0x100,  // with identifier 0: a complete encoding (pieces)
  ASN_OPTIONAL = 0x200,
  ASN_OF = 0x400,
  ASN_PIECES = 0x800,
  ASN_TAGGED_CONSTRUCTED = 0x1000,
  ASN_SORTED = 0x2000,
  ASN_INDEFINITE = 0x4000,
  ASN_REFILL = 0x8000
};

struct ASN_ELEMENT;
struct ASN_EncodeCtx;

typedef int (*ASN_DECODE_FN)(ASN_ELEMENT *element, void *slot);
typedef int (*ASN_ENCODE_FN)(ASN_EncodeCtx *ctx, unsigned int identifier,
                             const unsigned char *extendedTag, void *slot);

struct ASN_TEMPLATE {
  unsigned int flags;
  ASN_DECODE_FN decode;
  ASN_ENCODE_FN encode;
  unsigned int valueIndex;
  const char *fieldName;
};

// A decoded element as handed to a decode callback. Pointers are into the
// caller's input; the field name, when a callback sets one, belongs to the
// codec (ASN_SetDecodeFieldName).
struct ASN_ELEMENT {
  unsigned int tag;
  const unsigned char *extendedTag;
  void *context;
  unsigned char *contents;
  unsigned int contentsLen;
  unsigned char *element;
  unsigned int elementLen;
  char *fieldName;
};

// The DER NULL (05 00), and the skip marker whose address in a slot tells
// the decoder the element is not expected.
extern const ITEM ASN_NullEncoding;
extern const ITEM ASN_NoEncoding;
#define ASN_NO_ENCODING_SLOT (const_cast<ITEM *>(&ASN_NoEncoding))

// Entries the entry and its sub-entries occupy, the closing END included.
void _A_TemplateEntryCount(unsigned int *count, const ASN_TEMPLATE *entry);
int ASN_GetSubTemplate(const ASN_TEMPLATE *tmpl, unsigned int valueIndex,
                       const ASN_TEMPLATE **entry);
// Name what failed, for error paths: any earlier name is freed and a copy
// of the string is kept (so a constant string may be passed). Without
// memory the name is simply lost.
void ASN_SetDecodeFieldName(ASN_ELEMENT *element, const char *name);
void ASN_SetEncodeFieldName(ASN_EncodeCtx *ctx, const char *name);
int ASN_IsPrintableString(const unsigned char *chars, unsigned int len);

// Entry classification shared by the decoder and the encoder.
bool _A_IsEnd(unsigned int flags);
bool _A_IsAny(unsigned int flags);
bool _A_IsConstructed(unsigned int flags);
bool _A_OpensLevel(unsigned int flags);
bool _A_IsExplicitWrapper(unsigned int flags);

// Rebuilds an error path as it passes up through an entry (index < 0: not
// an OF element). A failed allocation loses the path.
void _A_ExtendPath(char **path, const char *name, long index);
// Drops the first component of a path (a callback's own name).
void _A_DropFirstComponent(char **path);

// ------------------------------------------------------------------ memory pool
struct U_MemPoolEntry {
  void *block;
  unsigned int size;
  void (*destructor)(void *);
};

struct U_MemPool {
  unsigned int count;
  unsigned int capacity;
  U_MemPoolEntry *entries;
};

enum { U_MEMPOOL_ERROR = 600 };

int U_MemPoolCreate(U_MemPool **holder);
void U_MemPoolDestroy(U_MemPool **holder);
void U_MemPoolZeroAndDestroy(U_MemPool **holder);
void U_MemPoolReset(U_MemPool *pool, int zero);
int U_MemPoolMalloc(U_MemPool *pool, unsigned int size, void **block);
int U_MemPoolMallocAndZero(U_MemPool *pool, unsigned int size, void **block);
int U_MemPoolMallocAndCopy(U_MemPool *pool, unsigned int size, const void *source, void **block);
// Adopting records an existing block; when the entry array cannot grow the
// block is not recorded and stays the caller's (600).
int U_MemPoolAdoptBuffer(U_MemPool *pool, unsigned int size, void *block);
int U_MemPoolAdoptObject(U_MemPool *pool, void *object, void (*destructor)(void *));
int _U_MemPoolAdoptHelper(U_MemPool *pool, unsigned int size, void *block,
                          void (*destructor)(void *));
int U_MemPoolRealloc(U_MemPool *pool, unsigned int size, void **block);
int U_MemPoolZeroAndFree(U_MemPool *pool, void **block);
int U_MemPoolFree(U_MemPool *pool, void **block);
U_MemPoolEntry *_U_MemPoolFindObject(U_MemPool *pool, const void *block);

// ------------------------------------------------------------------ streams
// An output stream is any record whose first word points to its table.
struct ASN_OutputStreamOps {
  int (*write)(void *stream, const unsigned char *octets, unsigned int len);
};
// A reader: slot 1 reads up to max octets; fewer than asked marks the end.
struct ASN_ReaderOps {
  void *reserved;
  int (*read)(void *reader, unsigned char *dst, unsigned int *got, unsigned int max);
};

struct ASN_FlushStream;
struct ASN_FlushStreamOps {
  int (*flush)(ASN_FlushStream *fs, unsigned char **data, unsigned int *len);
};

struct ASN_FlushStream {
  const ASN_FlushStreamOps *ops;
  unsigned char *buffer;
  unsigned int reserved;
  unsigned int capacity;
  unsigned int held;
  unsigned int consumed;
  void *reader;
  int endOfInput;
};

void ASN_FlushStreamConstructor(ASN_FlushStream *fs, void *reader);
void ASN_FlushStreamDestructor(ASN_FlushStream *fs);
int ASN_FlushStreamFlush(ASN_FlushStream *fs, unsigned char **data, unsigned int *len);
int _A_FlushStreamFlushExtended(ASN_FlushStream *fs, unsigned char **data, unsigned int *len,
                                unsigned int elementLen);

struct ASN_AllocStream {
  const ASN_OutputStreamOps *ops;
  ITEM *out;
};
struct ASN_FixedStream {
  const ASN_OutputStreamOps *ops;
  unsigned char *buffer;
  unsigned int *outputLen;
  unsigned int maxLen;
};
int ASN_AllocStreamWrite(void *stream, const unsigned char *octets, unsigned int len);
int ASN_FixedStreamWrite(void *stream, const unsigned char *octets, unsigned int len);
void ASN_AllocStreamConstructor(ASN_AllocStream *stream, ITEM *out);
void ASN_FixedStreamConstructor(ASN_FixedStream *stream, unsigned char *buffer,
                                unsigned int *outputLen, unsigned int maxLen);

// ------------------------------------------------------------------ decoder
// Nesting bound of the decoder (template levels and measured indefinite
// levels); deeper input is refused as malformed.
enum { ASN_MAX_DEPTH = 64 };

int ASN_Decode(const ASN_TEMPLATE *tmpl, void *context, const unsigned char *input,
               unsigned int inputLen, unsigned int *usedLen, void **values);
int ASN_DecodeX(const ASN_TEMPLATE *tmpl, void *context, const unsigned char *input,
                unsigned int inputLen, unsigned int *usedLen, void **values, char **fieldPath);
int ASN_DecodeAny(unsigned int identifier, const unsigned char *input, unsigned int inputLen,
                  ITEM *contents);
int _A_DecodeType(unsigned int *elementLen, unsigned int *identifier, unsigned int *extendedCount,
                  ITEM *contents, const unsigned char *input, unsigned int inputLen);
int _A_GetIndefiniteElementLen(unsigned int *elementLen, const unsigned char *input,
                               unsigned int inputLen);
// Decodes one element read through a flush stream on the reader. The
// element is buffered whole (the buffer grows with the data actually read);
// results point into that buffer, which is zeroed and freed before return,
// so stream decoding is for templates whose callbacks consume the values.
int ASN_DecodeFromStream(const ASN_TEMPLATE *tmpl, void *context, void *reader, void **values);
int ASN_DecodeFromStreamX(const ASN_TEMPLATE *tmpl, void *context, void *reader, void **values,
                          char **fieldPath);

// ------------------------------------------------------------------ encoder
struct ASN_PIECE {
  const unsigned char *data;
  unsigned int len;
  unsigned int identifier;  // identifier octet or-ed with piece flags
  const unsigned char *extendedTag;
};

struct ASN_EncodeCtx {
  U_MemPool *pool;
  unsigned int pieceCount;
  unsigned int pieceCapacity;
  ASN_PIECE **pieces;
  unsigned int outputSize;
  unsigned char *output;
  char *fieldName;
  void *stream;
};

extern const unsigned char _A_BeginConstructed;
extern const unsigned char _A_EndConstructedSet;

int ASN_EncodeAlloc(const ASN_TEMPLATE *tmpl, void *context, void **values, ITEM *out);
int ASN_EncodeAllocX(const ASN_TEMPLATE *tmpl, void *context, void **values, ITEM *out,
                     char **fieldPath);
int ASN_Encode(const ASN_TEMPLATE *tmpl, void *context, void **values, unsigned char *output,
               unsigned int maxLen, unsigned int *outputLen);
int ASN_EncodeX(const ASN_TEMPLATE *tmpl, void *context, void **values, unsigned char *output,
                unsigned int maxLen, unsigned int *outputLen, char **fieldPath);
int ASN_EncodeToStream(const ASN_TEMPLATE *tmpl, void *context, void **values, void *stream);
int ASN_EncodeToStreamX(const ASN_TEMPLATE *tmpl, void *context, void **values, void *stream,
                        char **fieldPath);
int ASN_EncodeAnyAlloc(unsigned int identifier, const unsigned char *contents,
                       unsigned int contentsLen, unsigned char **out, unsigned int *outLen);
int ASN_EncodeAnyExtendedAlloc(unsigned int identifier, const unsigned char *extendedTag,
                               const unsigned char *contents, unsigned int contentsLen,
                               unsigned char **out, unsigned int *outLen);

int ASN_EncodeCtxConstructor(ASN_EncodeCtx *ctx, void *stream);
void ASN_EncodeCtxDestructor(ASN_EncodeCtx *ctx);
int ASN_AddElement(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                   const unsigned char *data, unsigned int len);
int ASN_AddElementPointer(ASN_EncodeCtx *ctx, unsigned int identifier,
                          const unsigned char *extendedTag, const unsigned char *data,
                          unsigned int len);
int _A_EncodeType(unsigned char *output, unsigned int *len, unsigned int maxLen,
                  unsigned int identifier, const unsigned char *extendedTag,
                  const unsigned char *contents, unsigned int contentsLen);

// ------------------------------------------------------------------ data types
struct ASN_BIT_STRING {
  unsigned char *data;
  unsigned int len;
  unsigned int unusedBits;
};

typedef std::uint16_t UINT2;
typedef std::uint32_t UINT4;

struct ASN_OPTIONAL_INT {
  int present;
  std::int32_t value;
};
struct ASN_OPTIONAL_UINT2 {
  int present;
  UINT2 value;
};
struct ASN_OPTIONAL_UINT4 {
  int present;
  UINT4 value;
};

// Directory strings: PrintableString 19, T61String 20, UniversalString 28,
// BMPString 30.
struct ASN_DIRECTORY_STRING {
  unsigned int type;
  unsigned int count;  // characters
  unsigned char *data;
};

struct ASN_GENERALIZED_TIME {
  unsigned int year, month, day, hour, minute, second;
  unsigned int microseconds;
  int zoneMinutes;  // local time minus UTC, in minutes
};

extern const unsigned int MONTH_LENS[12];

int BERDecodeItem(ASN_ELEMENT *element, void *slot);
int DEREncodeItem(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                  void *slot);
int BERDecodeBitString(ASN_ELEMENT *element, void *slot);
int DEREncodeBitString(ASN_EncodeCtx *ctx, unsigned int identifier,
                       const unsigned char *extendedTag, void *slot);
int DEREncodeNamedBitString(ASN_EncodeCtx *ctx, unsigned int identifier,
                            const unsigned char *extendedTag, void *slot);
int BERDecodeUint2(ASN_ELEMENT *element, void *slot);
int BERConstraintUint2(ASN_ELEMENT *element, void *slot);
int DEREncodeUint2(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                   void *slot);
int BERDecodeUint4(ASN_ELEMENT *element, void *slot);
int DEREncodeUint4(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                   void *slot);
int BERDecodeUint(ASN_ELEMENT *element, void *slot);
int DEREncodeUint(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                  void *slot);
int BERDecodeUnsignedInt(ASN_ELEMENT *element, void *slot);
int BERDecodeUnsignedIntPointer(ASN_ELEMENT *element, void *slot);
int DEREncodeUnsignedInt(ASN_EncodeCtx *ctx, unsigned int identifier,
                         const unsigned char *extendedTag, void *slot);
int BERDecodeInt(ASN_ELEMENT *element, void *slot);
int DEREncodeInt(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                 void *slot);
int BERDecodeLargeInt(ASN_ELEMENT *element, void *slot);
int DEREncodeLargeInt(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                      void *slot);
int BERDecodeOptionalInt(ASN_ELEMENT *element, void *slot);
int BERDecodeOptionalUint2(ASN_ELEMENT *element, void *slot);
int BERDecodeOptionalUint4(ASN_ELEMENT *element, void *slot);
int BERIndicatePresent(ASN_ELEMENT *element, void *slot);
int BERDecodeChar(ASN_ELEMENT *element, void *slot);
int DEREncodeChar(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                  void *slot);
int BERDecodeBool(ASN_ELEMENT *element, void *slot);
int DEREncodeBool(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                  void *slot);
int BERDecodeSequence(ASN_ELEMENT *element, void *slot);
int DEREncodeSequence(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                      void *slot);
int BERDecodeDirectoryString(ASN_ELEMENT *element, void *slot);
int DEREncodeDirectoryString(ASN_EncodeCtx *ctx, unsigned int identifier,
                             const unsigned char *extendedTag, void *slot);
int BERDecodeUTCTime(ASN_ELEMENT *element, void *slot);
int DEREncodeUTCTime(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                     void *slot);
int BERDecodeGeneralizedTime(ASN_ELEMENT *element, void *slot);
int DEREncodeGeneralizedTime(ASN_EncodeCtx *ctx, unsigned int identifier,
                             const unsigned char *extendedTag, void *slot);
int DEREncodeFull(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                  void *slot);
int ConvertBitStringToUINT4(const ASN_BIT_STRING *bits, unsigned int bitCount, UINT4 *value);

// ------------------------------------------------------------------ OldBER callbacks
int OldBERGetContents(ASN_ELEMENT *element, void *slot);
int OldBERSetContents(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                      void *slot);
int OldBERGetCanonicalInteger(ASN_ELEMENT *element, void *slot);
int OldBERSetNonNegativeInteger(ASN_EncodeCtx *ctx, unsigned int identifier,
                                const unsigned char *extendedTag, void *slot);
int OldBERGetNonNegativeInteger(ASN_ELEMENT *element, void *slot);
int OldBERGetUINT2(ASN_ELEMENT *element, void *slot);
int OldBERSetUINT2(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                   void *slot);
int OldBERConstrainUINT2(ASN_ELEMENT *element, void *slot);
int OldBERGetBitString(ASN_ELEMENT *element, void *slot);
int OldBERSetBitString(ASN_EncodeCtx *ctx, unsigned int identifier,
                       const unsigned char *extendedTag, void *slot);
int OldBERGetUINT4(ASN_ELEMENT *element, void *slot);
int OldBERSetUINT4(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                   void *slot);
int OldBERGetUTCTime(ASN_ELEMENT *element, void *slot);
int OldBERSetUTCTime(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                     void *slot);
int OldBERSetNamedBitString(ASN_EncodeCtx *ctx, unsigned int identifier,
                            const unsigned char *extendedTag, void *slot);
int OldBERSetEncoding(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                      void *slot);

}  // namespace veska

#endif
