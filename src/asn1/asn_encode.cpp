// DER encoder. Walking the template appends pieces (contents copies,
// pre-encoded elements, begin and end markers) to the context; when the
// outermost element is complete its lengths are computed, it is written
// into one buffer (SET contents put in DER order) and handed to the stream.
#include "asn1/asn1.h"
#include "support/memory.h"

namespace veska {

// Both markers are recognised by address, never by value. A piece whose data points at the first
// opens a constructed element, and an END piece whose data points at the second closes one whose
// contents must be sorted.
const unsigned char _A_BeginConstructed = 0;
const unsigned char _A_EndConstructedSet = 0;

namespace {

constexpr unsigned int kPieceGrow = 10;
// Extended identifier octets longer than this are refused (a 35-bit tag
// number needs five).
constexpr unsigned int kMaxExtendedTag = 16;

// A begin piece carries the element's real identifier, because its header is built from it later,
// so the data pointer is what tells it apart.
bool IsBegin(const ASN_PIECE *p) { return p->data == &_A_BeginConstructed; }
bool IsEndPiece(const ASN_PIECE *p) { return p->identifier == ASN_END; }
// The mask drops higher flags such as ASN_PIECES, so a pre-encoded piece that continues in the
// next one is still recognised.
bool IsPreEncoded(const ASN_PIECE *p) { return (p->identifier & 0x1FF) == ASN_PRE_ENCODED; }

// Number of extended identifier octets, or 0 when they do not end in time.
unsigned int ExtendedLen(const unsigned char *ext) {
  // The last octet is the first one with its top bit clear, so 0x81 0x00 gives 2. The caller must
  // supply such an octet or at least kMaxExtendedTag readable ones.
  for (unsigned int i = 0; i < kMaxExtendedTag; ++i)
    if ((ext[i] & 0x80) == 0) return i + 1;
  return 0;
}

// Counts the length field itself in its shortest form, as DER demands: 127 takes one octet (7F),
// 128 takes two (81 80) and 300 takes three (82 01 2C).
unsigned int LengthOctets(unsigned int len) {
  if (len < 0x80) return 1;
  if (len <= 0xFF) return 2;
  if (len <= 0xFFFF) return 3;
  if (len <= 0xFFFFFF) return 4;
  return 5;
}

// The first member of every stream object must be the pointer to its operations table, since that
// is what is read through the untyped pointer.
int WriteStream(void *stream, const unsigned char *octets, unsigned int len) {
  auto *ops = *static_cast<const ASN_OutputStreamOps *const *>(stream);
  return ops->write(stream, octets, len);
}

}  // namespace

// Works in three modes. A null output only measures. Null contents give the header alone, although
// contentsLen still goes into the length octets. Otherwise header and contents are both written.
// *len is set only once the total is known to fit maxLen, so a refused call leaves it as it was.
int _A_EncodeType(unsigned char *output, unsigned int *len, unsigned int maxLen,
                  unsigned int identifier, const unsigned char *extendedTag,
                  const unsigned char *contents, unsigned int contentsLen) {
  const unsigned int id = identifier & 0xFF;
  unsigned int ext = 0;
  if ((id & 0x1F) == 0x1F) {
    if (extendedTag == nullptr) return ASN_E_BAD_ARG;
    ext = ExtendedLen(extendedTag);
    if (ext == 0) return ASN_E_BAD_ARG;
  }
  const unsigned int lenOctets = LengthOctets(contentsLen);
  const unsigned int header = 1 + ext + lenOctets;  // at most 22
  // The sum is taken in 64 bits because contentsLen may be close to 2^32, and a wrapped 32-bit
  // total would pass the comparison with maxLen.
  unsigned long long total =
      header + (contents != nullptr ? static_cast<unsigned long long>(contentsLen) : 0ull);
  if (total > maxLen) return ASN_E_OUTPUT_LEN;
  *len = static_cast<unsigned int>(total);
  if (output == nullptr) return 0;
  unsigned int at = 0;
  output[at++] = static_cast<unsigned char>(id);
  for (unsigned int i = 0; i < ext; ++i) output[at++] = extendedTag[i];
  if (lenOctets == 1) {
    output[at++] = static_cast<unsigned char>(contentsLen);
  } else {
    // The first octet says how many length octets follow. For 300, lenOctets is 3, so this writes
    // 0x82 and the loop then writes 300 >> 8 = 0x01 and 0x2C.
    output[at++] = static_cast<unsigned char>(0x80 | (lenOctets - 1));
    for (unsigned int i = lenOctets - 1; i > 0; --i)
      output[at++] = static_cast<unsigned char>(contentsLen >> (8 * (i - 1)));
  }
  if (contents != nullptr) T_memcpy(output + at, contents, contentsLen);
  return 0;
}

// ---------------------------------------------------------------- context

int ASN_EncodeCtxConstructor(ASN_EncodeCtx *ctx, void *stream) {
  ctx->pieceCount = 0;
  ctx->pieceCapacity = 0;
  ctx->pieces = nullptr;
  ctx->outputSize = 0;
  ctx->output = nullptr;
  ctx->fieldName = nullptr;
  ctx->stream = stream;
  // The plain fields are set before this call can fail, because EncodeTop runs the destructor
  // whether or not construction succeeded.
  if (U_MemPoolCreate(&ctx->pool) != 0) return ASN_E_MEMORY;
  return 0;
}

void ASN_EncodeCtxDestructor(ASN_EncodeCtx *ctx) {
  VK_WipeAndFree(ctx->output, ctx->outputSize);
  ctx->output = nullptr;
  ctx->outputSize = 0;
  // Runs to pieceCapacity rather than pieceCount: records are allocated in batches and kept for
  // reuse when the count drops back to 0.
  for (unsigned int i = 0; i < ctx->pieceCapacity; ++i) T_free(ctx->pieces[i]);
  T_free(ctx->pieces);
  ctx->pieces = nullptr;
  ctx->pieceCount = ctx->pieceCapacity = 0;
  U_MemPoolZeroAndDestroy(&ctx->pool);
  T_free(ctx->fieldName);
  ctx->fieldName = nullptr;
}

// Stores the pointers, not the octets. Both data and extendedTag must stay valid until the
// outermost element has been assembled in FinishTop.
int ASN_AddElementPointer(ASN_EncodeCtx *ctx, unsigned int identifier,
                          const unsigned char *extendedTag, const unsigned char *data,
                          unsigned int len) {
  if ((identifier & 0x1F) == 0x1F && extendedTag == nullptr) return ASN_E_BAD_ARG;
  if (ctx->pieceCount == ctx->pieceCapacity) {
    // An array of pointers: the size of a pointer is meant.
    constexpr unsigned int kPointer = sizeof(ASN_PIECE *);  // NOLINT(bugprone-sizeof-expression)
    // Keeps (capacity + kPieceGrow) * kPointer within 32 bits. With 8-byte pointers the largest
    // capacity that may still grow is 0x1FFFFFFF - 10.
    constexpr unsigned int kMax = 0xFFFFFFFFu / kPointer - kPieceGrow;
    if (ctx->pieceCapacity > kMax) return ASN_E_MEMORY;
    unsigned int capacity = ctx->pieceCapacity + kPieceGrow;
    auto **pieces = static_cast<ASN_PIECE **>(T_malloc(capacity * kPointer));
    if (pieces == nullptr) return ASN_E_MEMORY;
    // The new records are allocated before the old array is touched, so running out of memory
    // frees only what was added here and leaves the context as it was.
    for (unsigned int i = ctx->pieceCapacity; i < capacity; ++i) {
      pieces[i] = static_cast<ASN_PIECE *>(T_malloc(sizeof(ASN_PIECE)));
      if (pieces[i] == nullptr) {
        for (unsigned int j = ctx->pieceCapacity; j < i; ++j) T_free(pieces[j]);
        T_free(pieces);
        return ASN_E_MEMORY;
      }
    }
    // Only the pointers move to the larger array. The records stay where they are, so an ASN_PIECE
    // pointer taken earlier remains good.
    for (unsigned int i = 0; i < ctx->pieceCapacity; ++i) pieces[i] = ctx->pieces[i];
    T_free(ctx->pieces);
    ctx->pieces = pieces;
    ctx->pieceCapacity = capacity;
  }
  ASN_PIECE *p = ctx->pieces[ctx->pieceCount++];
  p->data = data;
  p->len = len;
  p->identifier = identifier;
  p->extendedTag = extendedTag;
  return 0;
}

// Copies data into the context's pool, so the caller may reuse its buffer at once. The extendedTag
// octets are still held by pointer and must outlive the assembly.
int ASN_AddElement(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *extendedTag,
                   const unsigned char *data, unsigned int len) {
  if (len == 0) return ASN_AddElementPointer(ctx, identifier, extendedTag, data, len);
  void *copy = nullptr;
  if (U_MemPoolMallocAndCopy(ctx->pool, len, data, &copy) != 0) return ASN_E_MEMORY;
  return ASN_AddElementPointer(ctx, identifier, extendedTag, static_cast<unsigned char *>(copy),
                               len);
}

// ---------------------------------------------------------------- assembling

namespace {

// Per-piece scratch for one outermost element: for the first piece of an
// element its contents length and total length, and the index of its last
// piece; plus a stack of open BEGIN pieces.
struct Layout {
  // For a BEGIN piece this grows as each child closes. Construct later reuses the slots of
  // finished children as the length list for sorting.
  unsigned int *contents;
  // Header plus contents, or just the contents for a pre-encoded element, which brings its own
  // header.
  unsigned int *total;
  // Lets a walk jump over a whole element: the next sibling of the one at i starts at last[i] + 1.
  unsigned int *last;
  unsigned int *stack;
  unsigned int *start;  // where a constructed element's contents begin in the output
};

// Tests against the room left before adding, so the sum cannot wrap. On failure *sum is unchanged.
int AddChecked(unsigned int *sum, unsigned int add) {
  if (add > 0xFFFFFFFFu - *sum) return ASN_E_OUTPUT_LEN;
  *sum += add;
  return 0;
}

// Passing null for both output and contents makes _A_EncodeType report the header size alone.
int HeaderLen(const ASN_PIECE *p, unsigned int contentsLen, unsigned int *len) {
  return _A_EncodeType(nullptr, len, 0xFFFFFFFFu, p->identifier, p->extendedTag, nullptr,
                       contentsLen);
}

// Computes every element's lengths; refuses unbalanced piece lists.
int Measure(ASN_EncodeCtx *ctx, Layout *lay, unsigned int *grand) {
  ASN_PIECE **pc = ctx->pieces;
  const unsigned int n = ctx->pieceCount;
  unsigned int depth = 0;
  *grand = 0;
  // One pass is enough because children close before their parent. For BEGIN 0x30, two one-octet
  // INTEGERs and END, each INTEGER totals 3, contents[0] reaches 6, the header adds 2, and
  // total[0] and *grand become 8 with last[0] = 3.
  for (unsigned int i = 0; i < n; ++i) {
    unsigned int total = 0;
    unsigned int first = i;
    if (IsBegin(pc[i])) {
      lay->contents[i] = 0;
      lay->stack[depth++] = i;
      continue;
    }
    if (IsEndPiece(pc[i])) {
      if (depth == 0) return ASN_E_BAD_ARG;
      // The lengths belong to the BEGIN piece, so from here on first names that piece while i
      // stays on the END.
      first = lay->stack[--depth];
      unsigned int hdr = 0;
      int status = HeaderLen(pc[first], lay->contents[first], &hdr);
      if (status != 0) return status;
      total = lay->contents[first];
      if ((status = AddChecked(&total, hdr)) != 0) return status;
    } else {
      // A primitive element: pieces flagged 0x800 followed by one without.
      unsigned int sum = 0;
      // Only the first piece of the run supplies the identifier; the others just add contents. A
      // run cut off by a marker or by the end of the list is refused.
      unsigned int j = i;
      for (;; ++j) {
        if (j >= n || IsBegin(pc[j]) || IsEndPiece(pc[j])) return ASN_E_BAD_ARG;
        int status = AddChecked(&sum, pc[j]->len);
        if (status != 0) return status;
        if ((pc[j]->identifier & ASN_PIECES) == 0) break;
      }
      total = sum;
      if (!IsPreEncoded(pc[i])) {
        unsigned int hdr = 0;
        int status = HeaderLen(pc[i], sum, &hdr);
        if (status != 0) return status;
        if ((status = AddChecked(&total, hdr)) != 0) return status;
      }
      lay->contents[i] = sum;
      // Moves to the last piece of the run, both for last[first] below and so that the loop goes
      // on with the next element.
      i = j;
    }
    lay->total[first] = total;
    lay->last[first] = i;
    // A finished element counts towards the contents of the innermost open BEGIN, or towards the
    // grand total when none is open.
    int status = AddChecked(depth > 0 ? &lay->contents[lay->stack[depth - 1]] : grand, total);
    if (status != 0) return status;
  }
  return depth == 0 ? 0 : ASN_E_BAD_ARG;
}

void Reverse(unsigned char *p, unsigned int n) {
  // j is one past the upper element. The test i + 1 < j ends the loop at the middle and makes
  // lengths 0 and 1 do nothing.
  for (unsigned int i = 0, j = n; i + 1 < j; ++i, --j) {
    unsigned char t = p[i];
    p[i] = p[j - 1];
    p[j - 1] = t;
  }
}

// Moves the last bytes [mid, end) in front of [start, mid).
void Rotate(unsigned char *start, unsigned int headLen, unsigned int tailLen) {
  // Reversing each part and then the whole swaps the parts in place. With 1 2 3 | 4 5 the steps
  // give 3 2 1 5 4 and then 4 5 1 2 3.
  Reverse(start, headLen);
  Reverse(start + headLen, tailLen);
  Reverse(start, headLen + tailLen);
}

// DER order: octet by octet over the shorter length, then shorter first.
bool Less(const unsigned char *a, unsigned int alen, const unsigned char *b, unsigned int blen) {
  int c = T_memcmp(a, b, alen < blen ? alen : blen);
  return c < 0 || (c == 0 && alen < blen);
}

// Insertion sort of k consecutive encodings at region whose lengths are in
// lens, moving bytes by rotation (no scratch memory).
void SortChildren(unsigned char *region, unsigned int *lens, unsigned int k) {
  // Encodings before i are already in order. Take 02 01 05, 04 00, 02 01 03 with lens 3, 2, 3: the
  // second stays put, and the third sorts before the first, so the last 3 bytes rotate in front of
  // the first 5 and lens becomes 3, 3, 2.
  for (unsigned int i = 1; i < k; ++i) {
    unsigned int offI = 0;
    for (unsigned int j = 0; j < i; ++j) offI += lens[j];
    unsigned char *cur = region + offI;
    unsigned int curLen = lens[i];
    // Looks for the first sorted encoding that is strictly greater than the current one. Equal
    // encodings are passed over, so duplicates keep their order and cause no move.
    unsigned int at = 0, off = 0;
    while (at < i && !Less(cur, curLen, region + off, lens[at])) off += lens[at++];
    if (at == i) continue;
    Rotate(region + off, offI - off, curLen);
    // The lengths must follow the bytes, because later rounds find every offset by adding them up.
    for (unsigned int j = i; j > at; --j) lens[j] = lens[j - 1];
    lens[at] = curLen;
  }
}

void Construct(ASN_EncodeCtx *ctx, Layout *lay) {
  ASN_PIECE **pc = ctx->pieces;
  const unsigned int n = ctx->pieceCount;
  unsigned char *out = ctx->output;
  unsigned int pos = 0, depth = 0, hdr = 0;
  // Runs only after Measure has succeeded and with an output of at least the grand total. That is
  // why the calls below pass no real size limit and ignore the status, and why the stack cannot
  // underflow. Known lengths let each header be written ahead of its contents.
  for (unsigned int i = 0; i < n; ++i) {
    if (IsBegin(pc[i])) {
      _A_EncodeType(out + pos, &hdr, 0xFFFFFFFFu, pc[i]->identifier, pc[i]->extendedTag, nullptr,
                    lay->contents[i]);
      pos += hdr;
      lay->stack[depth++] = i;
      lay->start[i] = pos;
    } else if (IsEndPiece(pc[i])) {
      unsigned int b = lay->stack[--depth];
      // Sorting waits for the END because the children's bytes must be in place by then. An inner
      // set meets its END first, so it is already in final order when the outer one compares it.
      if (pc[i]->data == &_A_EndConstructedSet) {
        // The children's totals, gathered into the scratch slots of the
        // pieces between BEGIN and END (no longer needed).
        unsigned int k = 0;
        // Stepping to last[c] + 1 visits direct children only. Each child takes at least one
        // piece, so the slot being written never lies beyond c.
        for (unsigned int c = b + 1; c < i; c = lay->last[c] + 1)
          lay->contents[b + 1 + k++] = lay->total[c];
        SortChildren(out + lay->start[b], &lay->contents[b + 1], k);
      }
    } else {
      unsigned int j = lay->last[i];
      if (!IsPreEncoded(pc[i])) {
        _A_EncodeType(out + pos, &hdr, 0xFFFFFFFFu, pc[i]->identifier, pc[i]->extendedTag, nullptr,
                      lay->contents[i]);
        pos += hdr;
      }
      for (unsigned int m = i; m <= j; ++m) {
        T_memcpy(out + pos, pc[m]->data, pc[m]->len);
        pos += pc[m]->len;
      }
      i = j;
    }
  }
}

// Writes the outermost element to the stream, or the end-of-contents of an
// element that was begun on the stream.
int FinishTop(ASN_EncodeCtx *ctx) {
  const unsigned int n = ctx->pieceCount;
  if (n == 0) return 0;
  // A lone END means that Begin wrote an indefinite-length header straight to the stream and the
  // children were flushed one by one, so only the two end-of-contents octets remain.
  if (n == 1 && IsEndPiece(ctx->pieces[0])) {
    static const unsigned char kEoc[2] = {0, 0};
    ctx->pieceCount = 0;
    return WriteStream(ctx->stream, kEoc, 2);
  }
  // Five arrays of n entries share one block, and this keeps its size within 32 bits.
  if (n > 0xFFFFFFFFu / (5 * sizeof(unsigned int))) return ASN_E_MEMORY;
  auto *scratch = static_cast<unsigned int *>(
      T_malloc(5 * n * static_cast<unsigned int>(sizeof(unsigned int))));
  if (scratch == nullptr) return ASN_E_MEMORY;
  Layout lay = {scratch, scratch + n, scratch + 2 * n, scratch + 3 * n, scratch + 4 * n};
  unsigned int grand = 0;
  int status = Measure(ctx, &lay, &grand);
  // The buffer is kept from one outermost element to the next and only ever grows. Its old octets
  // are not needed, so they are wiped before the block may move.
  if (status == 0 && ctx->outputSize < grand) {
    VK_Wipe(ctx->output, ctx->outputSize);
    ctx->output = static_cast<unsigned char *>(T_realloc(ctx->output, grand));
    ctx->outputSize = ctx->output != nullptr ? grand : 0;
    if (ctx->output == nullptr) status = ASN_E_MEMORY;
  }
  if (status == 0) Construct(ctx, &lay);
  T_free(scratch);
  if (status != 0) return status;
  // The pool may be reset only after Construct, since pieces can point into it. Setting the count
  // to 0 makes the next element start at piece 0, which EncodeEntry takes as the sign to flush.
  U_MemPoolReset(ctx->pool, 1);
  ctx->pieceCount = 0;
  return WriteStream(ctx->stream, ctx->output, grand);
}

// ---------------------------------------------------------------- template walk

unsigned int EntryCount(const ASN_TEMPLATE *e) {
  unsigned int n = 0;
  _A_TemplateEntryCount(&n, e);
  return n;
}

// The entry itself and everything below it are searched: if a nested part is streamed before its
// size is known, every element around it needs an indefinite length too.
bool SubtreeIndefinite(const ASN_TEMPLATE *e) {
  unsigned int n = EntryCount(e);
  for (unsigned int i = 0; i < n; ++i)
    if (!_A_IsEnd(e[i].flags) && (e[i].flags & ASN_INDEFINITE) != 0) return true;
  return false;
}

// 0x31 is the universal SET identifier. An implicit tag such as 0xA0 replaces it, so in that case
// the template flags have to say that the contents are sorted.
bool Sorted(unsigned int f) {
  return (f & 0xFF) == 0x31 ||
         ((f & ASN_SORTED) != 0 && (f & ASN_TAGGED_CONSTRUCTED) != 0 && (f & 0x20) != 0);
}

// In the indefinite case the header, for example 30 80, goes out at once and no piece is added.
// The piece count therefore stays at 0 and each child is flushed as an outermost element of its
// own.
int Begin(ASN_EncodeCtx *ctx, const ASN_TEMPLATE *e) {
  if (SubtreeIndefinite(e)) {
    const unsigned char header[2] = {static_cast<unsigned char>(e->flags & 0xFF), 0x80};
    return WriteStream(ctx->stream, header, 2);
  }
  return ASN_AddElementPointer(ctx, e->flags & 0xFF, nullptr, &_A_BeginConstructed, 0);
}

int End(ASN_EncodeCtx *ctx, bool sorted) {
  return ASN_AddElementPointer(ctx, ASN_END, nullptr, sorted ? &_A_EndConstructedSet : nullptr, 0);
}

int Fail(char **path, const ASN_TEMPLATE *e, int status, long index = -1) {
  // The path is built from the inside out: each level adds its field name as the recursion
  // unwinds. The index is given only for elements of an OF.
  _A_ExtendPath(path, e->fieldName, index);
  return status;
}

// Takes over the field name the callback left in the context. Clearing ctx->fieldName keeps the
// context's destructor from freeing the same string.
int CallbackFailed(ASN_EncodeCtx *ctx, char **path, const ASN_TEMPLATE *e, int status) {
  T_free(*path);
  *path = ctx->fieldName;
  ctx->fieldName = nullptr;
  _A_DropFirstComponent(path);
  return Fail(path, e, status);
}

// Tries the sources of a value in order: the entry's callback, then an ITEM in its slot, then the
// sub-entries. An absent optional entry adds no pieces and returns 0. Whoever finds the list empty
// on entry also flushes the result.
int EncodeEntry(ASN_EncodeCtx *ctx, const ASN_TEMPLATE *e, void **values, char **path,
                unsigned int depth) {
  *path = nullptr;
  if (depth > ASN_MAX_DEPTH) return Fail(path, e, ASN_E_BAD_ARG);
  const unsigned int start = ctx->pieceCount;
  const unsigned int f = e->flags;
  void *slot = values[e->valueIndex];
  bool haveValue = false;
  int status = 0;

  if (e->encode != nullptr) {
    status = e->encode(ctx, f & 0x1FF, nullptr, slot);
    if (status != 0) return CallbackFailed(ctx, path, e, status);
    // The callback reports a value by adding pieces. Adding none means it has no value of its own,
    // and the sub-entries are tried next.
    if (ctx->pieceCount > start) {
      haveValue = true;
      if (ctx->pieceCount == start + 1 && IsEndPiece(ctx->pieces[start])) {
        // An iterator with nothing to give: an empty constructed element.
        ASN_PIECE *p = ctx->pieces[start];
        p->data = &_A_BeginConstructed;
        p->len = 0;
        p->identifier = f & 0xFF;
        p->extendedTag = nullptr;
        if ((status = End(ctx, false)) != 0) return Fail(path, e, status);
      }
    }
  } else if (slot != nullptr) {
    // The ITEM must hold a complete encoding, header included. One with null data still counts as
    // a value but contributes no octets.
    const ITEM *item = static_cast<const ITEM *>(slot);
    status = ASN_AddElementPointer(ctx, ASN_PRE_ENCODED, nullptr, item->data,
                                   item->data != nullptr ? item->len : 0);
    if (status != 0) return Fail(path, e, status);
    haveValue = true;
  }

  if (!haveValue) {
    // NOLINTNEXTLINE(bugprone-branch-clone): two cases of one refusal, in the chain's order
    if (!_A_IsConstructed(f)) {
      // A primitive has no sub-entries to fall back on, so without a value it must be optional.
      if ((f & ASN_OPTIONAL) == 0) return Fail(path, e, ASN_E_NO_VALUE);
    } else if (_A_IsExplicitWrapper(f)) {
      if ((status = Begin(ctx, e)) != 0) return Fail(path, e, status);
      const unsigned int inner = ctx->pieceCount;
      if ((status = EncodeEntry(ctx, e + 1, values, path, depth + 1)) != 0)
        return Fail(path, e, status);
      // Dropping the wrapper works only while its BEGIN is still a piece in the list. If Begin
      // streamed the header, inner equals start, the header cannot be taken back, and the wrapper
      // is closed normally.
      if ((f & ASN_OPTIONAL) != 0 && ctx->pieceCount == inner && inner == start + 1 &&
          IsBegin(ctx->pieces[start])) {
        // An optional wrapper around nothing is left out, not written empty.
        ctx->pieceCount = start;
      } else if ((status = End(ctx, false)) != 0) {
        return Fail(path, e, status);
      }
    } else if (_A_OpensLevel(f) && _A_IsEnd(e[1].flags)) {
      if ((f & ASN_OPTIONAL) == 0) return Fail(path, e, ASN_E_NO_VALUE);
    } else if ((f & ASN_OF) != 0) {
      // The callback is the only thing that can say when the elements end, so an OF entry cannot
      // be walked without one.
      if (e->encode == nullptr) return Fail(path, e, ASN_E_BAD_ARG);
      if ((status = Begin(ctx, e)) != 0) return Fail(path, e, status);
      // The callback has already run once above, before the first element. Each round encodes one
      // element and then calls it again to move on, so three elements take four calls.
      for (long index = 0;; ++index) {
        const unsigned int before = ctx->pieceCount;
        if ((status = EncodeEntry(ctx, e + 1, values, path, depth + 1)) != 0)
          return Fail(path, e, status, index);
        const unsigned int mid = ctx->pieceCount;
        if ((status = e->encode(ctx, f & 0x1FF, nullptr, slot)) != 0)
          return CallbackFailed(ctx, path, e, status);
        // The callback's own END piece closes the element, so End is not called here. For a sorted
        // type that piece is turned into the set marker.
        if (ctx->pieceCount > mid && IsEndPiece(ctx->pieces[ctx->pieceCount - 1])) {
          if (Sorted(f)) ctx->pieces[ctx->pieceCount - 1]->data = &_A_EndConstructedSet;
          break;
        }
        // An iterator that neither yields an element nor ends would loop
        // for ever.
        if (ctx->pieceCount == before) return Fail(path, e, ASN_E_BAD_ARG, index);
      }
    } else if (_A_OpensLevel(f)) {
      // Adding EntryCount steps over a child together with its sub-entries. If every child is
      // optional and absent, BEGIN and END still stand and give an empty element such as 30 00.
      if ((status = Begin(ctx, e)) != 0) return Fail(path, e, status);
      for (const ASN_TEMPLATE *child = e + 1; !_A_IsEnd(child->flags); child += EntryCount(child))
        if ((status = EncodeEntry(ctx, child, values, path, depth + 1)) != 0)
          return Fail(path, e, status);
      if ((status = End(ctx, Sorted(f))) != 0) return Fail(path, e, status);
    }
  }

  // Pieces present on entry mean an enclosing element is still being collected and will write this
  // one with it. Inside an indefinite element the list is empty, so each child goes out here by
  // itself.
  if (start > 0) return 0;
  status = FinishTop(ctx);
  return status != 0 ? Fail(path, e, status) : 0;
}

int EncodeTop(const ASN_TEMPLATE *tmpl, void **values, void *stream, char **fieldPath) {
  if (fieldPath != nullptr) *fieldPath = nullptr;
  ASN_EncodeCtx ctx;
  int status = ASN_EncodeCtxConstructor(&ctx, stream);
  char *path = nullptr;
  if (status == 0) status = EncodeEntry(&ctx, tmpl, values, &path, 0);
  // The path was detached from the context, so it survives this call. It then passes to the
  // caller, or is freed if nobody asked for it.
  ASN_EncodeCtxDestructor(&ctx);
  if (fieldPath != nullptr)
    *fieldPath = path;
  else
    T_free(path);
  return status;
}

// ---------------------------------------------------------------- streams

const ASN_OutputStreamOps kAllocOps = {ASN_AllocStreamWrite};
const ASN_OutputStreamOps kFixedOps = {ASN_FixedStreamWrite};

}  // namespace

int ASN_AllocStreamWrite(void *stream, const unsigned char *octets, unsigned int len) {
  auto *s = static_cast<ASN_AllocStream *>(stream);
  // Accepts a single write, so the whole encoding must arrive in one piece. A template with
  // ASN_INDEFINITE parts writes its header separately, and its second write is refused here.
  if (s->out->data != nullptr) return ASN_E_BAD_ARG;
  auto *block = static_cast<unsigned char *>(T_malloc(len));
  if (block == nullptr) return ASN_E_MEMORY;
  T_memcpy(block, octets, len);
  s->out->data = block;
  s->out->len = len;
  return 0;
}

int ASN_FixedStreamWrite(void *stream, const unsigned char *octets, unsigned int len) {
  auto *s = static_cast<ASN_FixedStream *>(stream);
  // The size is checked before the buffer or *outputLen is touched, so a refused write changes
  // neither.
  if (len > s->maxLen) return ASN_E_OUTPUT_LEN;
  *s->outputLen = len;
  T_memcpy(s->buffer, octets, len);
  return 0;
}

void ASN_AllocStreamConstructor(ASN_AllocStream *stream, ITEM *out) {
  stream->ops = &kAllocOps;
  stream->out = out;
}

void ASN_FixedStreamConstructor(ASN_FixedStream *stream, unsigned char *buffer,
                                unsigned int *outputLen, unsigned int maxLen) {
  stream->ops = &kFixedOps;
  stream->buffer = buffer;
  stream->outputLen = outputLen;
  stream->maxLen = maxLen;
  *outputLen = 0;
}

// ---------------------------------------------------------------- entry points

int ASN_EncodeAllocX(const ASN_TEMPLATE *tmpl, void *, void **values, ITEM *out, char **fieldPath) {
  // Must be null before encoding starts, because the stream treats a non-null pointer as a write
  // already made. On success the caller owns the block.
  out->data = nullptr;
  out->len = 0;
  ASN_AllocStream stream;
  ASN_AllocStreamConstructor(&stream, out);
  int status = EncodeTop(tmpl, values, &stream, fieldPath);
  // A block can exist despite the failure when the first write succeeded and a later step did not.
  if (status != 0 && out->data != nullptr) {
    VK_WipeAndFree(out->data, out->len);
    out->data = nullptr;
    out->len = 0;
  }
  return status;
}

int ASN_EncodeAlloc(const ASN_TEMPLATE *tmpl, void *context, void **values, ITEM *out) {
  return ASN_EncodeAllocX(tmpl, context, values, out, nullptr);
}

int ASN_EncodeX(const ASN_TEMPLATE *tmpl, void *, void **values, unsigned char *output,
                unsigned int maxLen, unsigned int *outputLen, char **fieldPath) {
  ASN_FixedStream stream;
  ASN_FixedStreamConstructor(&stream, output, outputLen, maxLen);
  int status = EncodeTop(tmpl, values, &stream, fieldPath);
  if (status != 0) *outputLen = 0;
  return status;
}

int ASN_Encode(const ASN_TEMPLATE *tmpl, void *context, void **values, unsigned char *output,
               unsigned int maxLen, unsigned int *outputLen) {
  return ASN_EncodeX(tmpl, context, values, output, maxLen, outputLen, nullptr);
}

// The stream may get several writes when the template has indefinite parts, so an error can come
// after some octets have already been delivered.
int ASN_EncodeToStreamX(const ASN_TEMPLATE *tmpl, void *, void **values, void *stream,
                        char **fieldPath) {
  return EncodeTop(tmpl, values, stream, fieldPath);
}

int ASN_EncodeToStream(const ASN_TEMPLATE *tmpl, void *context, void **values, void *stream) {
  return ASN_EncodeToStreamX(tmpl, context, values, stream, nullptr);
}

// Measures first, then allocates exactly that size. The caller owns *out on success; on failure it
// is null and *outLen is 0.
int ASN_EncodeAnyExtendedAlloc(unsigned int identifier, const unsigned char *extendedTag,
                               const unsigned char *contents, unsigned int contentsLen,
                               unsigned char **out, unsigned int *outLen) {
  *out = nullptr;
  *outLen = 0;
  unsigned int len = 0;
  // Measure with a stand-in contents pointer so the length counts them.
  int status = _A_EncodeType(nullptr, &len, 0xFFFFFFFFu, identifier, extendedTag,
                             contents != nullptr ? contents : &_A_BeginConstructed, contentsLen);
  if (status != 0) return status;
  auto *block = static_cast<unsigned char *>(T_malloc(len));
  if (block == nullptr) return ASN_E_MEMORY;
  // Empty contents are passed as null, so only the header is written, for example 05 00. The block
  // has the measured size, so the limit check passes.
  _A_EncodeType(block, &len, len, identifier, extendedTag, contentsLen != 0 ? contents : nullptr,
                contentsLen);
  *out = block;
  *outLen = len;
  return 0;
}

int ASN_EncodeAnyAlloc(unsigned int identifier, const unsigned char *contents,
                       unsigned int contentsLen, unsigned char **out, unsigned int *outLen) {
  // Low five bits all set announce a tag number in further octets, which this form has no way to
  // receive. 0x1F and 0xBF are both refused.
  if ((identifier & 0x1F) == 0x1F) {
    *out = nullptr;
    *outLen = 0;
    return ASN_E_BAD_ARG;
  }
  return ASN_EncodeAnyExtendedAlloc(identifier, nullptr, contents, contentsLen, out, outLen);
}

}  // namespace veska
