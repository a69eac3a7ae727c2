// Template walking, the constant encodings, error paths and the
// PrintableString test.
#include "asn1/asn1.h"
#include "veska/t_routines.h"

namespace veska {

namespace {
const unsigned char kNullOctets[2] = {0x05, 0x00};
}

const ITEM ASN_NullEncoding = {const_cast<unsigned char *>(kNullOctets), 2};
const ITEM ASN_NoEncoding = {nullptr, 0};

bool _A_IsEnd(unsigned int flags) { return flags == ASN_END; }

bool _A_IsAny(unsigned int flags) { return (flags & 0x1FF) == ASN_ANY; }

bool _A_IsConstructed(unsigned int flags) {
  return !_A_IsEnd(flags) && !_A_IsAny(flags) && (flags & 0x20) != 0;
}

// SEQUENCE, SET and TAGGED CONSTRUCTED entries hold their sub-entries up to
// their own END. INDEFINITE is an encoding choice only, so it does not
// change the shape of the template either.
bool _A_OpensLevel(unsigned int flags) {
  if (!_A_IsConstructed(flags)) return false;
  unsigned int shape = flags & ~(ASN_OPTIONAL | ASN_PIECES | ASN_REFILL | ASN_INDEFINITE);
  if (shape == 0x30 || shape == 0x31) return true;
  return (flags & ASN_TAGGED_CONSTRUCTED) != 0 && (flags & ASN_OF) == 0;
}

bool _A_IsExplicitWrapper(unsigned int flags) {
  return _A_IsConstructed(flags) && (flags & 0xC0) != 0 && (flags & ASN_TAGGED_CONSTRUCTED) == 0;
}

void _A_TemplateEntryCount(unsigned int *count, const ASN_TEMPLATE *entry) {
  long depth = 0;
  unsigned int n = 0;
  for (;; ++entry) {
    ++n;
    unsigned int f = entry->flags;
    if (_A_OpensLevel(f))
      ++depth;
    else if (_A_IsEnd(f))
      --depth;
    if (depth <= 0) {
      // An OF entry or an explicit wrapper owns the entry after it; the
      // walk goes on so that entry's subtree is counted too.
      if (_A_IsConstructed(f) && !_A_OpensLevel(f)) continue;
      break;
    }
  }
  *count = n;
}

int ASN_GetSubTemplate(const ASN_TEMPLATE *tmpl, unsigned int valueIndex,
                       const ASN_TEMPLATE **entry) {
  unsigned int total = 0;
  _A_TemplateEntryCount(&total, tmpl);
  *entry = nullptr;
  for (unsigned int i = 0; i < total; ++i) {
    if (!_A_IsEnd(tmpl[i].flags) && tmpl[i].valueIndex == valueIndex) {
      *entry = &tmpl[i];
      return 0;
    }
  }
  return 0;
}

void ASN_SetDecodeFieldName(ASN_ELEMENT *element, const char *name) {
  T_free(element->fieldName);
  element->fieldName = nullptr;
  if (name == nullptr) return;
  unsigned int n = T_strlen(name);
  auto *copy = static_cast<char *>(T_malloc(n + 1));
  if (copy == nullptr) return;
  T_memcpy(copy, name, n + 1);
  element->fieldName = copy;
}

void ASN_SetEncodeFieldName(ASN_EncodeCtx *ctx, const char *name) {
  T_free(ctx->fieldName);
  ctx->fieldName = nullptr;
  if (name == nullptr) return;
  unsigned int n = T_strlen(name);
  auto *copy = static_cast<char *>(T_malloc(n + 1));
  if (copy == nullptr) return;
  T_memcpy(copy, name, n + 1);
  ctx->fieldName = copy;
}

void _A_DropFirstComponent(char **path) {
  char *p = *path;
  if (p == nullptr) return;
  unsigned int n = T_strlen(p);
  unsigned int dot = 0;
  while (dot < n && p[dot] != '.') ++dot;
  if (dot >= n) {
    T_free(p);
    *path = nullptr;
    return;
  }
  // Keep what follows the first '.', moved to the front (with its NUL).
  T_memmove(p, p + dot + 1, n - dot);
}

void _A_ExtendPath(char **path, const char *name, long index) {
  if (name == nullptr) return;
  if (index >= 0) _A_DropFirstComponent(path);
  char digits[24];
  unsigned int ndig = 0;
  if (index >= 0) {
    unsigned long v = static_cast<unsigned long>(index);
    char rev[24];
    do {
      rev[ndig++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    for (unsigned int i = 0; i < ndig; ++i) digits[i] = rev[ndig - 1 - i];
  }
  unsigned int nameLen = T_strlen(name);
  unsigned int lowerLen = *path != nullptr ? T_strlen(*path) : 0;
  // name + "[" digits "]" + "." + lower + NUL; names are short constant
  // strings, but the sum is checked all the same.
  unsigned long long total = 1ull + nameLen + (index >= 0 ? ndig + 2ull : 0ull) +
                             (*path != nullptr ? lowerLen + 1ull : 0ull);
  if (total > 0xFFFFFFFFull) {
    T_free(*path);
    *path = nullptr;
    return;
  }
  auto *out = static_cast<char *>(T_realloc(nullptr, static_cast<unsigned int>(total)));
  if (out == nullptr) {
    T_free(*path);
    *path = nullptr;
    return;
  }
  unsigned int at = 0;
  T_memcpy(out + at, name, nameLen);
  at += nameLen;
  if (index >= 0) {
    out[at++] = '[';
    T_memcpy(out + at, digits, ndig);
    at += ndig;
    out[at++] = ']';
  }
  if (*path != nullptr) {
    out[at++] = '.';
    T_memcpy(out + at, *path, lowerLen);
    at += lowerLen;
  }
  out[at] = '\0';
  T_free(*path);
  *path = out;
}

int ASN_IsPrintableString(const unsigned char *chars, unsigned int len) {
  for (unsigned int i = 0; i < len; ++i) {
    unsigned char c = chars[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == ' ' || c == '\'' || c == '(' || c == ')' || c == '+' || c == ',' || c == '-' ||
              c == '.' || c == '/' || c == ':' || c == '=' || c == '?';
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace veska
