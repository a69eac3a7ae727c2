// BER decoder: reads an encoding along a template and fills the caller's
// value table. Nothing is copied; results point into the input.
//
// Bounds: every offset below is kept <= the length of the input region it
// indexes, and every length read from the input is compared with what is
// left before it is added, so no sum can wrap.
#include "asn1/asn1.h"
#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

struct DecodeState {
  void **values;
  void *context;
  bool stream;  // decoding a buffered stream: truncation is real truncation
};

void *SlotOf(const DecodeState *st, const ASN_TEMPLATE *e) { return st->values[e->valueIndex]; }

bool IsSkipMarker(const void *slot) { return slot == static_cast<const void *>(&ASN_NoEncoding); }

unsigned int EntryCount(const ASN_TEMPLATE *e) {
  unsigned int n = 0;
  _A_TemplateEntryCount(&n, e);
  return n;
}

// True when any sub-entry of a constructed entry wants a value. The entry's
// own slot does not count: a SEQUENCE entry whose parts nobody wants is
// stored whole.
bool SubtreeWantsValue(const DecodeState *st, const ASN_TEMPLATE *e) {
  unsigned int n = EntryCount(e);
  for (unsigned int i = 1; i < n; ++i)
    if (!_A_IsEnd(e[i].flags) && SlotOf(st, &e[i]) != nullptr) return true;
  return false;
}

bool MayBeAbsent(const DecodeState *st, const ASN_TEMPLATE *e) {
  return (e->flags & ASN_OPTIONAL) != 0 || IsSkipMarker(SlotOf(st, e));
}

int Fail(char **path, const ASN_TEMPLATE *e, int status) {
  _A_ExtendPath(path, e->fieldName, -1);
  return status;
}

// Hands the element to the entry's callback, or records where it lies.
int Store(const DecodeState *st, const ASN_TEMPLATE *e, void *slot, unsigned int identifier,
          const unsigned char *in, unsigned int elementLen, const unsigned char *contents,
          unsigned int contentsLen, char **path) {
  if (slot == nullptr) return 0;
  if (e->decode != nullptr) {
    ASN_ELEMENT el;
    el.tag = identifier;
    el.extendedTag = in + 1;
    el.context = st->context;
    el.contents = const_cast<unsigned char *>(contents);
    el.contentsLen = contentsLen;
    el.element = const_cast<unsigned char *>(in);
    el.elementLen = elementLen;
    el.fieldName = nullptr;
    int status = e->decode(&el, slot);
    if (status != 0) {
      *path = el.fieldName;
      _A_DropFirstComponent(path);
      return Fail(path, e, status);
    }
    T_free(el.fieldName);
    return 0;
  }
  auto *item = static_cast<ITEM *>(slot);
  item->data = const_cast<unsigned char *>(in);
  item->len = elementLen;
  return 0;
}

int DecodeEntry(const DecodeState *st, const ASN_TEMPLATE *e, const unsigned char *in,
                unsigned int inLen, unsigned int *used, char **path, unsigned int depth) {
  *path = nullptr;
  *used = 0;
  if (depth > ASN_MAX_DEPTH) return Fail(path, e, ASN_E_MALFORMED);
  void *slot = SlotOf(st, e);
  if (IsSkipMarker(slot)) return 0;

  const unsigned int f = e->flags;
  unsigned int elementLen = 0, identifier = 0, extCount = 0;
  ITEM contents = {nullptr, 0};
  int status = _A_DecodeType(&elementLen, &identifier, &extCount, &contents, in, inLen);
  if (status != 0) {
    // A piecewise primitive that does not fit could only be read in parts
    // from a stream.
    if (status == ASN_E_TRUNCATED && (f & ASN_PIECES) != 0 && !st->stream) status = ASN_E_NO_STREAM;
    return Fail(path, e, status);
  }
  // headerLen <= inLen: the contents start inside (or at the end of) the input.
  const unsigned int headerLen = static_cast<unsigned int>(contents.data - in);
  const bool indefinite = elementLen == 0;

  if (_A_IsAny(f)) {
    if (indefinite) {
      status = _A_GetIndefiniteElementLen(&elementLen, in, inLen);
      if (status != 0) return Fail(path, e, status);
      contents.len = elementLen - headerLen - 2;  // measured element >= header + 2
    }
    status = Store(st, e, slot, identifier, in, elementLen, contents.data, contents.len, path);
    if (status == 0) *used = elementLen;
    return status;
  }

  if (identifier != (f & 0xFF)) {
    const ASN_TEMPLATE *next = e + 1;
    if ((f & ASN_INDEFINITE) != 0 && (f & ASN_OF) != 0 && _A_IsConstructed(f) &&
        !_A_IsEnd(next->flags) && (next->flags & 0x20) == 0 &&
        identifier == ((f & 0xFF) & ~0x20u)) {
      status = DecodeEntry(st, next, in, inLen, used, path, depth + 1);
      if (status != 0) return Fail(path, e, status);
      return 0;
    }
    if ((f & ASN_OPTIONAL) != 0) return 0;
    return Fail(path, e, ASN_E_UNEXPECTED_TAG);
  }

  if (!_A_IsConstructed(f)) {
    status = Store(st, e, slot, identifier, in, elementLen, contents.data, contents.len, path);
    if (status == 0) *used = elementLen;
    return status;
  }

  if (!SubtreeWantsValue(st, e)) {
    if (indefinite) {
      status = _A_GetIndefiniteElementLen(&elementLen, in, inLen);
      if (status != 0) return Fail(path, e, status);
      contents.len = elementLen - headerLen - 2;
    }
    status = Store(st, e, slot, identifier, in, elementLen, contents.data, contents.len, path);
    if (status == 0) *used = elementLen;
    return status;
  }

  // Children. pos and limit are offsets into in; pos <= limit <= inLen.
  unsigned int pos = headerLen;
  const unsigned int limit = indefinite ? inLen : elementLen;
  const bool wrapper = _A_IsExplicitWrapper(f);
  const bool of = !wrapper && (f & ASN_OF) != 0;
  const ASN_TEMPLATE *child = e + 1;
  long index = 0;
  bool attempted = false;
  for (;;) {
    if (indefinite) {
      if (limit - pos < 2) return Fail(path, e, ASN_E_TRUNCATED);
      if (in[pos] == 0 && in[pos + 1] == 0) break;
    } else if (pos == limit) {
      break;
    }
    if (wrapper && attempted) break;
    if (!wrapper && !of && _A_IsEnd(child->flags)) break;
    attempted = true;
    unsigned int childUsed = 0;
    char *childPath = nullptr;
    status = DecodeEntry(st, child, in + pos, limit - pos, &childUsed, &childPath, depth + 1);
    if (status != 0) {
      *path = childPath;
      _A_ExtendPath(path, e->fieldName, of ? index : -1);
      return status;
    }
    // An OF element that consumes nothing would repeat forever: stop, and
    // let the length check below report the octets left over.
    if (of && childUsed == 0) break;
    pos += childUsed;  // childUsed <= limit - pos
    ++index;
    if (!wrapper && !of) child += EntryCount(child);
  }

  unsigned int contentsLen = pos - headerLen;
  if (!indefinite) {
    if (pos != limit) return Fail(path, e, ASN_E_LEN_MISMATCH);
  } else {
    if (limit - pos < 2) return Fail(path, e, ASN_E_TRUNCATED);
    if (in[pos] != 0 || in[pos + 1] != 0) return Fail(path, e, ASN_E_LEN_MISMATCH);
    elementLen = pos + 2;
  }

  if (_A_OpensLevel(f)) {
    for (; !_A_IsEnd(child->flags); child += EntryCount(child)) {
      if (!MayBeAbsent(st, child)) {
        _A_ExtendPath(path, child->fieldName, -1);
        return Fail(path, e, ASN_E_MISSING);
      }
    }
  } else if (wrapper && !attempted && !MayBeAbsent(st, child)) {
    // An empty explicit wrapper does not hold its required entry.
    _A_ExtendPath(path, child->fieldName, -1);
    return Fail(path, e, ASN_E_MISSING);
  }

  status = Store(st, e, slot, identifier, in, elementLen, in + headerLen, contentsLen, path);
  if (status == 0) *used = elementLen;
  return status;
}

int DecodeTop(const ASN_TEMPLATE *tmpl, void *context, const unsigned char *input,
              unsigned int inputLen, unsigned int *usedLen, void **values, char **fieldPath,
              bool stream) {
  if (fieldPath != nullptr) *fieldPath = nullptr;
  DecodeState st = {values, context, stream};
  unsigned int used = 0;
  char *path = nullptr;
  int status = DecodeEntry(&st, tmpl, input, inputLen, &used, &path, 0);
  if (fieldPath != nullptr)
    *fieldPath = path;
  else
    T_free(path);
  if (status == 0 && usedLen != nullptr) *usedLen = used;
  return status;
}

}  // namespace

int _A_DecodeType(unsigned int *elementLen, unsigned int *identifier, unsigned int *extendedCount,
                  ITEM *contents, const unsigned char *input, unsigned int inputLen) {
  if (inputLen == 0 || input == nullptr) return ASN_E_TRUNCATED;
  unsigned int pos = 1;
  const unsigned int id = input[0];
  unsigned int ext = 0;
  if ((id & 0x1F) == 0x1F) {
    // High tag number: octets with the top bit set continue it. Only their
    // count is kept, so a huge tag number cannot overflow anything.
    for (;;) {
      if (pos >= inputLen) return ASN_E_TRUNCATED;
      unsigned char c = input[pos++];
      ++ext;
      if ((c & 0x80) == 0) break;
    }
  }
  if (pos >= inputLen) return ASN_E_TRUNCATED;
  const unsigned char lenOctet = input[pos++];
  unsigned int contentsLen = 0;
  if (lenOctet < 0x80) {
    contentsLen = lenOctet;
  } else if (lenOctet == 0x80) {
    if ((id & 0x20) == 0) return ASN_E_MALFORMED;
    *elementLen = 0;
    *identifier = id;
    *extendedCount = ext;
    contents->data = const_cast<unsigned char *>(input + pos);
    contents->len = inputLen - pos;
    return 0;
  } else if (lenOctet <= 0x84) {
    unsigned int n = lenOctet & 0x7F;  // 1..4 octets: fits 32 bits
    if (n > inputLen - pos) return ASN_E_TRUNCATED;
    for (unsigned int i = 0; i < n; ++i) contentsLen = (contentsLen << 8) | input[pos++];
  } else {
    return ASN_E_MALFORMED;
  }
  // pos <= inputLen here; compare against what is left instead of adding.
  if (contentsLen > inputLen - pos) return ASN_E_TRUNCATED;
  *elementLen = pos + contentsLen;
  *identifier = id;
  *extendedCount = ext;
  contents->data = const_cast<unsigned char *>(input + pos);
  contents->len = contentsLen;
  return 0;
}

// Measures without recursion: one counter of open indefinite levels, so
// deep nesting costs no stack.
int _A_GetIndefiniteElementLen(unsigned int *elementLen, const unsigned char *input,
                               unsigned int inputLen) {
  unsigned int len = 0, id = 0, ext = 0;
  ITEM contents;
  int status = _A_DecodeType(&len, &id, &ext, &contents, input, inputLen);
  if (status != 0) return status;
  if (len != 0) {
    *elementLen = len;
    return 0;
  }
  unsigned int pos = static_cast<unsigned int>(contents.data - input);
  unsigned int open = 1;
  while (open > 0) {
    if (inputLen - pos < 2) return ASN_E_TRUNCATED;
    if (input[pos] == 0 && input[pos + 1] == 0) {
      pos += 2;
      --open;
      continue;
    }
    status = _A_DecodeType(&len, &id, &ext, &contents, input + pos, inputLen - pos);
    if (status != 0) return status;
    if (len == 0) {
      pos = static_cast<unsigned int>(contents.data - input);
      ++open;  // each level takes at least two octets: no overflow
    } else {
      pos += len;  // len <= inputLen - pos
    }
  }
  *elementLen = pos;
  return 0;
}

int ASN_Decode(const ASN_TEMPLATE *tmpl, void *context, const unsigned char *input,
               unsigned int inputLen, unsigned int *usedLen, void **values) {
  return DecodeTop(tmpl, context, input, inputLen, usedLen, values, nullptr, false);
}

int ASN_DecodeX(const ASN_TEMPLATE *tmpl, void *context, const unsigned char *input,
                unsigned int inputLen, unsigned int *usedLen, void **values, char **fieldPath) {
  return DecodeTop(tmpl, context, input, inputLen, usedLen, values, fieldPath, false);
}

int ASN_DecodeAny(unsigned int identifier, const unsigned char *input, unsigned int inputLen,
                  ITEM *contents) {
  unsigned int len = 0, id = 0, ext = 0;
  ITEM c;
  int status = _A_DecodeType(&len, &id, &ext, &c, input, inputLen);
  if (status != 0) return status;
  if (id != identifier || len == 0) return ASN_E_MALFORMED;
  *contents = c;
  return 0;
}

// ---------------------------------------------------------------- streams

namespace {

constexpr unsigned int kFlushBuffer = 32000;
constexpr unsigned int kExtendSlack = 50;

int ReadMore(ASN_FlushStream *fs) {
  if (fs->endOfInput) return 0;
  unsigned int want = fs->capacity - fs->held;
  if (want == 0) return 0;
  unsigned int got = 0;
  auto *ops = *static_cast<const ASN_ReaderOps *const *>(fs->reader);
  int status = ops->read(fs->reader, fs->buffer + fs->held, &got, want);
  if (status != 0) return status;
  if (got > want) return ASN_E_BAD_ARG;  // a reader may not write past what was asked
  fs->held += got;
  if (got < want) fs->endOfInput = 1;
  return 0;
}

const ASN_FlushStreamOps kFlushOps = {ASN_FlushStreamFlush};

}  // namespace

void ASN_FlushStreamConstructor(ASN_FlushStream *fs, void *reader) {
  fs->ops = &kFlushOps;
  fs->buffer = nullptr;
  fs->reserved = 0;
  fs->capacity = 0;
  fs->held = 0;
  fs->consumed = 0;
  fs->reader = reader;
  fs->endOfInput = 0;
}

void ASN_FlushStreamDestructor(ASN_FlushStream *fs) {
  VK_WipeAndFree(fs->buffer, fs->capacity);
  fs->buffer = nullptr;
  fs->capacity = fs->held = fs->consumed = 0;
}

int ASN_FlushStreamFlush(ASN_FlushStream *fs, unsigned char **data, unsigned int *len) {
  if (fs->buffer == nullptr) {
    fs->buffer = static_cast<unsigned char *>(T_malloc(kFlushBuffer));
    if (fs->buffer == nullptr) return ASN_E_MEMORY;
    fs->capacity = fs->held = fs->consumed = kFlushBuffer;  // nothing unread yet
  }
  if (fs->consumed != 0) {
    unsigned int unread = fs->held - fs->consumed;
    T_memmove(fs->buffer, fs->buffer + fs->consumed, unread);
    fs->held = unread;
    fs->consumed = 0;
    int status = ReadMore(fs);
    if (status != 0) return status;
  }
  *data = fs->buffer;
  *len = fs->held;
  return 0;
}

int _A_FlushStreamFlushExtended(ASN_FlushStream *fs, unsigned char **data, unsigned int *len,
                                unsigned int elementLen) {
  if (elementLen == 0) return 0;
  if (elementLen > 0xFFFFFFFFu - kExtendSlack) return ASN_E_MEMORY;
  unsigned int capacity = elementLen + kExtendSlack;
  unsigned int unread = fs->held - fs->consumed;
  if (capacity < unread) capacity = unread;
  auto *grown = static_cast<unsigned char *>(T_malloc(capacity));
  if (grown == nullptr) return ASN_E_MEMORY;
  T_memcpy(grown, fs->buffer + fs->consumed, unread);
  VK_WipeAndFree(fs->buffer, fs->capacity);
  fs->buffer = grown;
  fs->capacity = capacity;
  fs->held = unread;
  fs->consumed = 0;
  int status = ReadMore(fs);
  if (status != 0) return status;
  *data = fs->buffer;
  *len = fs->held;
  return 0;
}

// The top element is buffered whole (the buffer grows by doubling while the
// reader keeps supplying octets, never straight to a declared length), then
// decoded as by ASN_Decode. Results point into the buffer, which is zeroed
// and freed before return: stream decoding is for callbacks.
int ASN_DecodeFromStreamX(const ASN_TEMPLATE *tmpl, void *context, void *reader, void **values,
                          char **fieldPath) {
  if (fieldPath != nullptr) *fieldPath = nullptr;
  ASN_FlushStream fs;
  ASN_FlushStreamConstructor(&fs, reader);
  unsigned char *data = nullptr;
  unsigned int len = 0;
  int status = ASN_FlushStreamFlush(&fs, &data, &len);
  while (status == 0) {
    unsigned int elementLen = 0;
    int measured = _A_GetIndefiniteElementLen(&elementLen, data, len);
    if (measured != ASN_E_TRUNCATED || fs.endOfInput) break;
    unsigned int target = fs.capacity <= 0x7FFFFFFFu ? fs.capacity * 2 : 0xFFFFFFFFu - kExtendSlack;
    unsigned int before = fs.held;
    status = _A_FlushStreamFlushExtended(&fs, &data, &len, target);
    // No room left to grow into: the element cannot be held.
    if (status == 0 && fs.held == before && !fs.endOfInput) break;
  }
  if (status == 0) status = DecodeTop(tmpl, context, data, len, nullptr, values, fieldPath, true);
  ASN_FlushStreamDestructor(&fs);
  return status;
}

int ASN_DecodeFromStream(const ASN_TEMPLATE *tmpl, void *context, void *reader, void **values) {
  return ASN_DecodeFromStreamX(tmpl, context, reader, values, nullptr);
}

}  // namespace veska
