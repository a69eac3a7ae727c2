// Basis record, context dispatcher, trace, half trace, z^2 + z = beta and
// random field elements.
#include "support/ct.h"
#include "support/memory.h"
#include "ec/f2m.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// Rounds up to whole 32-bit words: 163 bits take 6 words, and 0 bits take none.
unsigned int Words(int m) { return ((unsigned int)m + 31) / 32; }

// Needs a constructed record, since it reads the kind and both pointers. The kind is tested first
// because the union holds a plain degree for a normal basis. The record ends up empty with null
// pointers, so a second release does nothing.
void Release(BI *bi) {
  if (bi->kind == BI_POLYNOMIAL && bi->value.polynomial != nullptr) {
    F2PN_Destructor(bi->value.polynomial);
    VK_WipeAndFree(bi->value.polynomial, sizeof(F2PN));
  }
  if (bi->context != nullptr) {
    F2M_CXT_Destructor(bi->context);
    VK_WipeAndFree(bi->context, sizeof(F2M_CXT));
  }
  bi->kind = BI_EMPTY;
  bi->value.polynomial = nullptr;
  bi->context = nullptr;
}

// Returns null when allocation fails; otherwise the caller owns the result and must destroy it
// before freeing it.
F2PN *NewPolynomial() {
  auto *p = (F2PN *)T_malloc(sizeof(F2PN));
  if (p != nullptr) F2PN_Constructor(p);
  return p;
}

// b = a + a^2 + ... + a^(2^(m-1)) in b (t is scratch).
int TraceElement(F2M_CXT *c, const F2M *a, F2M *b) {
  // Each pass turns b into b^2 + a, so after i passes b = a + a^2 + ... + a^(2^i). a is read again
  // after b is overwritten, so the two must be distinct elements.
  int status = F2M_Move(a, b);
  for (int i = 1; status == 0 && i < c->m; i++) {
    status = c->square(c, b, b);
    if (status == 0) status = F2M_Add(b, a, b);
  }
  return status;
}

}  // namespace

BI *BI_Constructor(BI *bi) {
  bi->kind = BI_EMPTY;
  bi->value.polynomial = nullptr;
  bi->context = nullptr;
  return bi;
}

BI *BI_Destructor(BI *bi) {
  Release(bi);
  return bi;
}

int BI_OSToBI(BI *bi, int fieldType, const unsigned char *octets, unsigned int length, int *m) {
  Release(bi);
  if (fieldType == FT_F2_POLYNOMIAL) {
    F2PN *p = NewPolynomial();
    if (p == nullptr) return F2M_ERR_MEMORY;
    int status = F2PN_OSToF2PN(octets, length, p);
    if (status != 0) {
      F2PN_Destructor(p);
      VK_WipeAndFree(p, sizeof(F2PN));
      return status;
    }
    bi->kind = BI_POLYNOMIAL;
    bi->value.polynomial = p;
    *m = p->degree;
    return 0;
  }
  if (fieldType == FT_F2_ONB) {
    // At most four octets, most significant first, so v cannot overflow 32 bits: 01 2C gives m =
    // 300.
    if (length >= 5) return F2M_ERR_INPUT;
    std::uint32_t v = 0;
    for (unsigned int i = 0; i < length; i++) v = v << 8 | octets[i];
    // A degree that does not fit an int has no basis anyway.
    if (v > 0x7FFFFFFFu) return F2M_ERR_INPUT;
    bi->kind = BI_NORMAL;
    bi->value.m = (int)v;
    *m = (int)v;
    return 0;
  }
  return F2M_ERR_UNSUPPORTED;
}

int BI_BIToOS(BI *bi, int *fieldType, unsigned int maxLen, unsigned int *length,
              unsigned char *out) {
  if (bi->kind == BI_POLYNOMIAL) {
    *fieldType = FT_F2_POLYNOMIAL;
    return F2PN_F2PNToOS(bi->value.polynomial, maxLen, length, out);
  }
  if (bi->kind != BI_NORMAL) return F2M_ERR_UNSUPPORTED;
  *fieldType = FT_F2_ONB;
  std::uint32_t v = (std::uint32_t)bi->value.m;
  // Counts the octets without leading zeros: 163 needs one, 300 needs two (01 2C). Testing n < 4
  // first keeps the shift count below 32.
  unsigned int n = 0;
  while (n < 4 && (v >> (8 * n)) != 0) n++;
  if (n > maxLen) return F2M_ERR_OUTPUT_LEN;
  for (unsigned int i = 0; i < n; i++) out[i] = (unsigned char)(v >> (8 * (n - 1 - i)));
  *length = n;
  return 0;
}

int BI_IrreducPolyInfoToGenPolyBI(BI *bi, int m, unsigned int info) {
  Release(bi);
  F2PN *p = NewPolynomial();
  if (p == nullptr) return F2M_ERR_MEMORY;
  int status = F2PN_IrreducPolyInfoToGenPoly(m, info, p);
  if (status != 0) {
    F2PN_Destructor(p);
    VK_WipeAndFree(p, sizeof(F2PN));
    return status;
  }
  bi->kind = BI_POLYNOMIAL;
  bi->value.polynomial = p;
  return 0;
}

int F2M_PrepareContext(BI *bi, F2M_CXT **context) {
  // The context is built once and stays owned by the record, so callers must not free it or keep
  // it after the record is released or reloaded.
  if (bi->context != nullptr) {
    *context = bi->context;
    return 0;
  }
  if (bi->kind != BI_POLYNOMIAL && bi->kind != BI_NORMAL) return F2M_ERR_UNSUPPORTED;
  auto *c = (F2M_CXT *)T_malloc(sizeof(F2M_CXT));
  if (c == nullptr) return F2M_ERR_MEMORY;
  F2M_CXT_Constructor(c);
  // Attached before preparation because F2M_PrepareContextPB is handed only the record. A failure
  // detaches it again, so a later call starts afresh.
  bi->context = c;
  int status =
      bi->kind == BI_POLYNOMIAL ? F2M_PrepareContextPB(bi) : F2M_PrepareContextONB(bi->value.m, c);
  if (status != 0) {
    F2M_CXT_Destructor(c);
    VK_WipeAndFree(c, sizeof(F2M_CXT));
    bi->context = nullptr;
    return status;
  }
  *context = c;
  return 0;
}

int F2M_Trace(F2M_CXT *context, const F2M *a, int *t) {
  F2M b;
  F2M_Constructor(&b);
  int status = F2M_Designate(a->m, &b);
  if (status == 0) status = TraceElement(context, a, &b);
  // The trace is the field's 0 or 1. Bit 0 tells them apart in both bases: the one is the single
  // bit 0 in a polynomial basis and all m bits in a normal basis.
  if (status == 0) *t = (int)(b.words[0] & 1);
  F2M_Destructor(&b);
  return status;
}

// Each pass makes h = h^4 + a. For m = 5 two passes give h = a + a^4 + a^16, and h^2 + h = a +
// Tr(a), so for odd m this solves z^2 + z = a when the trace is 0. Working in h lets r be a.
int F2M_HalfTrace(F2M_CXT *context, const F2M *a, F2M *r) {
  F2M h;
  F2M_Constructor(&h);
  int status = F2M_Designate(a->m, &h);
  if (status == 0) status = F2M_Move(a, &h);
  for (int i = 0; status == 0 && i < (context->m - 1) / 2; i++) {
    status = context->square(context, &h, &h);
    if (status == 0) status = context->square(context, &h, &h);
    if (status == 0) status = F2M_Add(&h, a, &h);
  }
  if (status == 0) status = F2M_Move(&h, r);
  F2M_Destructor(&h);
  return status;
}

// The caller fixes the degree in e beforehand. For m = 163, L = 21 and W = 6: five rounds draw 4
// octets and the last draws 1.
int F2M_RandomElement(DigestRandomContext *random, F2M *e) {
  const unsigned int L = ((unsigned int)e->m + 7) / 8, W = Words(e->m);
  if (W == 0) return 0;
  T_memset(e->words, 0, 4 * W);
  unsigned char b[4];
  // Octet k is bits 8k..8k+7: a little-endian number.
  for (unsigned int k = 0; k < L; k += 4) {
    unsigned int n = L - k < 4 ? L - k : 4;
    A_DigestRandomGenerateBytes(random, b, n);
    for (unsigned int j = 0; j < n; j++) e->words[k / 4] |= (std::uint32_t)b[j] << (8 * j);
  }
  VK_Wipe(b, sizeof b);
  // Keeps the rule that bits at and above m are zero; for m = 163 only 3 bits of the top word
  // remain.
  e->words[W - 1] &= ct::TopWordMask(e->m);
  return 0;
}

int F2M_QuadraticEquation(DigestRandomContext *random, F2M_CXT *context, const F2M *beta, F2M *z) {
  const int m = context->m;
  if (beta->m != m || z->m != m) return F2M_ERR_DEGREE;
  F2M tr, w, tau, t2, t3, zz;
  F2M *all[] = {&tr, &w, &tau, &t2, &t3, &zz};
  int status = 0;
  // All six are constructed before any is sized, so the final loop can destroy every one even if
  // sizing stops early.
  for (F2M *e : all) F2M_Constructor(e);
  for (F2M *e : all)
    if (status == 0) status = F2M_Designate(m, e);
  if (status == 0) status = TraceElement(context, beta, &tr);
  // z^2 and z have equal trace, so z^2 + z always has trace 0 and a beta of trace 1 has no root.
  if (status == 0 && (tr.words[0] & 1)) status = F2M_ERR_NO_SOLUTION;
  if (status == 0 && (m & 1)) {
    status = F2M_HalfTrace(context, beta, &zz);
  } else if (status == 0) {
    // tau with Tr(tau) = 1; half of all elements qualify, so the bound is
    // never met by a working generator.
    int found = 0;
    for (int attempt = 0; status == 0 && !found && attempt < 256; attempt++) {
      F2M_RandomElement(random, &tau);
      status = TraceElement(context, &tau, &tr);
      found = status == 0 && (tr.words[0] & 1);
    }
    if (status == 0 && !found) status = F2M_ERR_NO_SOLUTION;
    if (status == 0) {
      T_memset(zz.words, 0, 4 * Words(m));
      status = F2M_Move(beta, &w);
    }
    // Runs z = z^2 + w^2 tau and w = w^2 + beta from z = 0, w = beta. After m - 1 passes w is
    // Tr(beta) = 0 and z is a root because Tr(tau) = 1. t3 keeps the old w^2, which is still
    // needed after the product overwrites w.
    for (int i = 1; status == 0 && i < m; i++) {
      if ((status = context->square(context, &zz, &t2)) != 0) break;
      if ((status = context->square(context, &w, &t3)) != 0) break;
      if ((status = context->multiply(context, &t3, &tau, &w)) != 0) break;
      F2M_Add(&t2, &w, &zz);
      F2M_Add(&t3, beta, &w);
    }
  }
  // z is written only on success, and last, so it may be the same element as beta. The other root
  // is z + 1.
  if (status == 0) status = F2M_Move(&zz, z);
  for (F2M *e : all) F2M_Destructor(e);
  return status;
}

}  // namespace veska
