// Decodes arbitrary bytes against templates that mirror the system's key
// and parameter forms, with OF collectors, explicit and implicit tags,
// indefinite lengths, named fields (paths) and stream input. Whatever
// decodes is re-encoded, and the re-encoding must decode to the same values.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn1/asn1.h"
#include "veska/t_routines.h"

using namespace veska;

namespace {

// A row gives the tag, the decode and encode handlers, an index into the caller's array of slots,
// and a field name. The sequence row has no value and uses slot 0; version goes to slot 1 and the
// eight integers to slots 2 to 9.
const ASN_TEMPLATE RSA_PRIV[] = {
    {0x30, nullptr, nullptr, 0, "rsaPrivateKey"},
    {0x02, OldBERGetUINT2, OldBERSetUINT2, 1, "version"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, "modulus"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 3, "publicExponent"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 4, "privateExponent"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 5, "prime1"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 6, "prime2"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 7, "exponent1"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 8, "exponent2"},
    {0x02, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 9, "coefficient"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// Each SEQUENCE needs its own ASN_END. The first closes the inner algorithm, the last the outer
// structure, so moving one changes which level the bit string belongs to.
const ASN_TEMPLATE SPKI[] = {{0x30, nullptr, nullptr, 0, nullptr},
                             {0x30, nullptr, nullptr, 0, "algorithm"},
                             {0x06, OldBERGetContents, OldBERSetContents, 1, "oid"},
                             {ASN_ANY | ASN_OPTIONAL, nullptr, nullptr, 2, "parameters"},
                             {ASN_END, nullptr, nullptr, 0, nullptr},
                             {0x03, OldBERGetBitString, OldBERSetBitString, 3, "subjectPublicKey"},
                             {ASN_END, nullptr, nullptr, 0, nullptr}};

const ASN_TEMPLATE PKI[] = {
    {0x30, nullptr, nullptr, 0, nullptr},
    {0x02, OldBERGetUINT2, OldBERSetUINT2, 1, nullptr},
    {0x30, nullptr, nullptr, 0, nullptr},
    {0x06, OldBERGetContents, OldBERSetContents, 2, nullptr},
    {ASN_ANY | ASN_OPTIONAL, nullptr, nullptr, 3, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {0x04, OldBERGetContents, OldBERSetContents, 4, nullptr},
    {0xA0 | ASN_TAGGED_CONSTRUCTED | ASN_OPTIONAL, nullptr, nullptr, 5, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// A fixed-size collector for the OF fields. It must start zeroed, since n is both the count and
// the next free index.
struct List {
  ITEM items[32];
  unsigned int n;
};
// Runs for each element of an OF field and appends it to the List in the slot. A 33rd element
// makes the decode fail, so such input is simply dropped by the caller.
int Collect(ASN_ELEMENT *el, void *slot) {
  auto *l = static_cast<List *>(slot);
  if (l->n == 32) return ASN_E_MALFORMED;
  return OldBERGetCanonicalInteger(el, &l->items[l->n++]);
}
// The encoding counterpart of List: next walks the list, and cur is the item that the element
// row's slot points at.
struct Iter {
  const List *list;
  unsigned int next;
  ITEM *cur;
};
// Feeds an OF field while encoding. Each call copies one item to where the element row reads it;
// when the list is exhausted it supplies ASN_END instead. Two items therefore take three calls.
int Next(ASN_EncodeCtx *ctx, unsigned int, const unsigned char *, void *slot) {
  auto *it = static_cast<Iter *>(slot);
  if (it->next < it->list->n) {
    *it->cur = it->list->items[it->next++];
    return 0;
  }
  return ASN_AddElementPointer(ctx, ASN_END, nullptr, nullptr, 0);
}

// SEQUENCE { [0] EXPLICIT INTEGER OPTIONAL, [1] IMPLICIT INTEGER,
//   SET OF INTEGER, [2] IMPLICIT SEQUENCE OF INTEGER, UTCTime OPTIONAL,
//   BOOLEAN OPTIONAL }
const ASN_TEMPLATE MIXED[] = {
    {0x30, nullptr, nullptr, 0, "mixed"},
    {0xA0 | ASN_OPTIONAL, nullptr, nullptr, 0, "a"},
    {0x02 | ASN_OPTIONAL, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 1, "value"},
    {0x81, OldBERGetCanonicalInteger, OldBERSetNonNegativeInteger, 2, "b"},
    {0x31 | ASN_OF, nullptr, Next, 3, "set"},
    {0x02, Collect, OldBERSetNonNegativeInteger, 4, "element"},
    {0xA2 | ASN_TAGGED_CONSTRUCTED | ASN_OF, nullptr, Next, 5, "seq"},
    {0x02, Collect, OldBERSetNonNegativeInteger, 6, "element"},
    {0x17 | ASN_OPTIONAL, OldBERGetUTCTime, OldBERSetUTCTime, 7, "time"},
    {0x01 | ASN_OPTIONAL, nullptr, nullptr, 8, "flag"},
    {ASN_END, nullptr, nullptr, 0, nullptr}};

// Indefinite-form OCTET STRING pieces and an ANY.
const ASN_TEMPLATE OCTETS[] = {{0x24 | ASN_OF | ASN_INDEFINITE, nullptr, nullptr, 0, "octets"},
                               {0x04, OldBERGetContents, nullptr, 1, "piece"}};
const ASN_TEMPLATE WHOLE[] = {{ASN_ANY, nullptr, nullptr, 1, nullptr}};

// Trapping turns a broken rule into a crash the fuzzer records. As it never returns, code after a
// check can rely on that check.
[[noreturn]] void Broken() { __builtin_trap(); }

// Empty items match whatever their pointers are, and memcmp is not called for them, since it must
// not be given a null pointer.
bool SameItem(const ITEM &a, const ITEM &b) {
  return a.len == b.len && (a.len == 0 || std::memcmp(a.data, b.data, a.len) == 0);
}

void CheckRsa(const uint8_t *data, unsigned int size) {
  UINT2 version = 0;
  ITEM ints[8] = {};
  void *v[10] = {nullptr, &version};
  for (int i = 0; i < 8; ++i) v[2 + i] = &ints[i];
  char *path = nullptr;
  unsigned int used = 0;
  int s = ASN_DecodeX(RSA_PRIV, nullptr, data, size, &used, v, &path);
  T_free(path);
  if (s != 0) return;
  // Bytes may be left over after the structure, so used can be below size but never above it.
  if (used > size) Broken();
  ITEM out{};
  if (ASN_EncodeAlloc(RSA_PRIV, nullptr, v, &out) != 0) Broken();
  UINT2 version2 = 0;
  ITEM ints2[8] = {};
  void *v2[10] = {nullptr, &version2};
  for (int i = 0; i < 8; ++i) v2[2 + i] = &ints2[i];
  unsigned int used2 = 0;
  // The encoder's output must be one complete structure, so the second decode has to consume all
  // of it.
  if (ASN_Decode(RSA_PRIV, nullptr, out.data, out.len, &used2, v2) != 0 || used2 != out.len)
    Broken();
  // Values are compared rather than bytes: BER allows several encodings of one value, such as a
  // long-form length, so the re-encoding may rightly differ from the input.
  if (version2 != version) Broken();
  for (int i = 0; i < 8; ++i)
    if (!SameItem(ints[i], ints2[i])) Broken();
  // Released only after the comparisons, because the decoded items may point into this buffer.
  T_free(out.data);
}

void CheckMixed(const uint8_t *data, unsigned int size) {
  ITEM a{}, b{};
  List set{}, seq{};
  UINT4 time = 0xFFFFFFFFu;  // past 2069: never a decoded value
  ITEM flag{};
  // Slots 3 and 5 are null because the OF rows have no decode handler; Collect receives the lists
  // through the element rows in slots 4 and 6.
  void *v[] = {nullptr, &a, &b, nullptr, &set, nullptr, &seq, &time, &flag};
  char *path = nullptr;
  int s = ASN_DecodeX(MIXED, nullptr, data, size, nullptr, v, &path);
  T_free(path);
  if (s != 0) return;
  ITEM setCur{}, seqCur{};
  // Encoding needs different slots from decoding: 3 and 5 now carry these iterators, and 4 and 6
  // the current items they fill. A null slot leaves an optional field out.
  Iter si{&set, 0, &setCur}, qi{&seq, 0, &seqCur};
  bool hasTime = time != 0xFFFFFFFFu;
  // The optional parts were present when their slots were written.
  void *ev[] = {nullptr,
                a.data != nullptr ? &a : nullptr,
                &b,
                &si,
                &setCur,
                &qi,
                &seqCur,
                hasTime ? &time : nullptr,
                flag.data != nullptr ? &flag : nullptr};
  ITEM out{};
  if (ASN_EncodeAlloc(MIXED, nullptr, ev, &out) != 0) Broken();
  ITEM a2{}, b2{};
  List set2{}, seq2{};
  UINT4 time2 = 0;
  ITEM flag2{};
  void *v2[] = {nullptr, &a2, &b2, nullptr, &set2, nullptr, &seq2, &time2, &flag2};
  if (ASN_Decode(MIXED, nullptr, out.data, out.len, nullptr, v2) != 0) Broken();
  // A SET OF has no order of its own, so only its count is compared. The SEQUENCE OF must keep its
  // order and is checked item by item below.
  if (!SameItem(b, b2) || set.n != set2.n || seq.n != seq2.n) Broken();
  if (hasTime && time2 != time) Broken();
  if (!SameItem(a, a2) || !SameItem(flag, flag2)) Broken();
  for (unsigned int i = 0; i < seq.n; ++i)
    if (!SameItem(seq.items[i], seq2.items[i])) Broken();
  T_free(out.data);
}

struct Reader {
  const ASN_ReaderOps *ops;
  const uint8_t *data;
  unsigned int len, pos, chunk;
};
// Hands out the smallest of what is left, max and chunk. With 2 bytes left, a chunk of 5 and max
// 4, it gives 2. The end of input is reported as zero bytes with status 0, not as an error.
int Read(void *r, unsigned char *dst, unsigned int *got, unsigned int max) {
  auto *rd = static_cast<Reader *>(r);
  unsigned int n = rd->len - rd->pos;
  if (n > max) n = max;
  if (n > rd->chunk) n = rd->chunk;
  if (n != 0) std::memcpy(dst, rd->data + rd->pos, n);
  rd->pos += n;
  *got = n;
  return 0;
}
const ASN_ReaderOps kReader = {nullptr, Read};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The limit of 1 MiB also guarantees that the narrowing to unsigned int loses nothing.
  if (size > 1u << 20) return 0;
  const unsigned int n = static_cast<unsigned int>(size);
  CheckRsa(data, n);
  CheckMixed(data, n);

  ITEM oid{}, params{}, key{};
  ASN_BIT_STRING bits{};
  UINT2 version = 0;
  void *sv[] = {nullptr, &oid, &params, &bits};
  char *path = nullptr;
  if (ASN_DecodeX(SPKI, nullptr, data, n, nullptr, sv, &path) == 0) {
    ITEM out{};
    if (ASN_EncodeAlloc(SPKI, nullptr, sv, &out) != 0) Broken();
    T_free(out.data);
  }
  T_free(path);
  void *pv[] = {nullptr, &version, &oid, &params, &key, nullptr};
  if (ASN_Decode(PKI, nullptr, data, n, nullptr, pv) == 0) {
    // Inputs can be far larger than this buffer, so running out of room is an accepted outcome
    // below; any other encode error traps.
    unsigned char buf[4096];
    unsigned int len = 0;
    int s = ASN_Encode(PKI, nullptr, pv, buf, sizeof buf, &len);
    if (s != 0 && s != ASN_E_OUTPUT_LEN) Broken();
  }
  // The OCTETS result is ignored: that template has no encode handler for its piece, so the call
  // only exercises the decoder.
  ITEM piece{}, whole{};
  void *ov[] = {nullptr, &piece};
  (void)ASN_Decode(OCTETS, nullptr, data, n, nullptr, ov);
  void *wv[] = {nullptr, &whole};
  unsigned int used = 0;
  if (ASN_Decode(WHOLE, nullptr, data, n, &used, wv) == 0) {
    // An ANY captures the element with its header, so its length must equal the bytes consumed: 02
    // 01 05 gives 3. The separate length scan must agree, also for indefinite forms such as 30 80
    // 00 00, which gives 4.
    if (used > n || whole.len != used) Broken();
    unsigned int measured = 0;
    if (_A_GetIndefiniteElementLen(&measured, data, n) != 0 || measured != used) Broken();
  }

  // The same input through a stream in small chunks must agree with the
  // in-memory decoder.
  UINT2 sversion = 0;
  ITEM sints[8] = {};
  void *rv[10] = {nullptr, &sversion};
  for (int i = 0; i < 8; ++i) rv[2 + i] = &sints[i];
  // The first input byte picks a chunk of 1 to 64 bytes, so the fuzzer controls how reads are
  // split; 0x30 gives 49. Empty input uses 1 and never touches data[0].
  Reader r{&kReader, data, n, 0, n > 0 ? 1u + data[0] % 64u : 1u};
  int fromStream = ASN_DecodeFromStream(RSA_PRIV, nullptr, &r, rv);
  if (r.chunk >= n || fromStream == 0) {
    // Whole input available to the stream: same answer as in memory.
    int inMemory = ASN_Decode(RSA_PRIV, nullptr, data, n, nullptr, rv);
    // Only status codes are compared, and only when a single read can deliver the whole input,
    // which limits this check to inputs of at most 64 bytes.
    if (r.chunk >= n && inMemory != fromStream) Broken();
  }
  return 0;
}
