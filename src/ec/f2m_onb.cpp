// Optimal normal basis: degree lists, normal polynomials, the lambda
// multiplication table (by linear algebra over F2), rotation squaring,
// word-vector multiplication, and the F2 bit matrices the table needs.
#include "support/ct.h"
#include "support/memory.h"
#include "ec/f2m.h"
#include "veska/t_routines.h"

namespace veska {

// Degrees m where m + 1 is prime and 2 generates the non-zero residues modulo m + 1, so the
// all-ones polynomial is irreducible and its root generates the basis. The length 32 is repeated
// as a literal at the InList calls and must change with the array.
const int ONB_TYPE1_TABLE[32] = {2,   4,   10,  12,  18,  28,  36,  52,  58,  60,  66,
                                 82,  100, 106, 130, 138, 148, 162, 172, 178, 180, 196,
                                 210, 226, 268, 292, 316, 346, 348, 372, 378, 388};

// Degrees served by the recurrence in GenType2PN. 2, 18, 210 and 378 stand in both lists, so the
// order in which a caller searches them decides which polynomial it gets.
const int ONB_TYPE2_TABLE[82] = {
    2,   3,   5,   6,   9,   11,  14,  18,  23,  26,  29,  30,  33,  35,  39,  41,  50,
    51,  53,  65,  69,  74,  81,  83,  86,  89,  90,  95,  98,  99,  105, 113, 119, 131,
    134, 135, 146, 155, 158, 173, 174, 179, 183, 186, 189, 191, 194, 209, 210, 221, 230,
    231, 233, 239, 243, 245, 251, 254, 261, 270, 273, 278, 281, 293, 299, 303, 306, 309,
    323, 326, 329, 330, 338, 350, 354, 359, 371, 375, 378, 386, 393, 398};

namespace {

// Degrees with a precomputed table, and whether that table belongs to the
// type I (all-ones) polynomial. Their tables are produced here by the same
// generation from the named polynomial, which gives the same values.
const int kPopDegree[7] = {155, 158, 162, 191, 209, 210, 239};
// Runs parallel to kPopDegree. The flag for 210 matters most: that degree is in both lists,
// GenNormalPN picks type II for it, and this flag picks type I.
const bool kPopTypeOne[7] = {false, false, true, false, false, true, false};

unsigned int Words(int m) { return ((unsigned int)m + 31) / 32; }

bool InList(const int *list, int n, int m) {
  for (int i = 0; i < n; i++)
    if (list[i] == m) return true;
  return false;
}

// No range check: i must lie inside the words of e. It may exceed m - 1 within the top word, as in
// the Horner loop of the import.
int Bit(const F2M *e, int i) { return (int)((e->words[i / 32] >> (i % 32)) & 1); }

void Clear(F2M *e) { T_memset(e->words, 0, 4 * Words(e->m)); }

void XorInto(F2M *r, const F2M *a) {
  for (unsigned int i = 0, n = Words(r->m); i < n; i++) r->words[i] ^= a->words[i];
}

// Builds the polynomial by filling whole words. Bits 0 to m need m / 32 + 1 words, which is one
// more than Words(m) when m is a multiple of 32.
int AllOnesPN(int m, F2PN *p) {
  if (p->form != F2PN_GENERAL) F2PN_Destructor(p);
  int status = F2PN_realloc(m, p);
  if (status != 0) return status;
  unsigned int n = (unsigned int)m / 32 + 1;
  for (unsigned int i = 0; i < n; i++) p->words[i] = 0xFFFFFFFFu;
  p->degree = m;
  return F2PN_RecomputeDegree(m, p);
}

// The table from the polynomial-basis field of f (alpha = x).
int GenerateTable(F2PN *f, int *table) {
  // The rows of A are the conjugates alpha^(2^i) written in the polynomial basis, so a row vector
  // times A^-1 rewrites an element as a sum of conjugates. Applying that to the rows of C gives,
  // in row i and bit j, the coefficient of alpha^(2^j) in alpha * alpha^(2^i). The table lists the
  // positions of the ones in that matrix, rearranged for the multiplication.
  const int m = f->degree;
  BI bi;
  BI_Constructor(&bi);
  F2MT A, B, C;
  F2MT_Constructor(&A);
  F2MT_Constructor(&B);
  F2MT_Constructor(&C);
  F2M d;
  F2M_Constructor(&d);
  F2M_CXT *c = nullptr;
  // Starts as the memory error so that a failed allocation skips each guarded step below and still
  // reaches the destructors.
  int status = F2M_ERR_MEMORY;
  bi.value.polynomial = (F2PN *)T_malloc(sizeof(F2PN));
  if (bi.value.polynomial != nullptr) {
    bi.kind = BI_POLYNOMIAL;
    F2PN_Constructor(bi.value.polynomial);
    status = F2PN_Move(f, bi.value.polynomial);
  }
  if (status == 0) status = F2M_PrepareContext(&bi, &c);
  if (status == 0) status = F2MT_Designate(m, &A);
  if (status == 0) status = F2MT_Designate(m, &B);
  if (status == 0) status = F2MT_Designate(m, &C);
  if (status == 0) status = F2M_Designate(m, &d);
  if (status == 0) {
    Clear(&d);
    d.words[0] = 2;  // alpha = x
  }
  for (int i = 0; status == 0 && i < m; i++) {
    // Row i of A is alpha^(2^i) and row i of C alpha * alpha^(2^i); row 0
    // of A is alpha itself.
    F2M_Move(&d, &A.rows[i]);
    // Row 0 of A is read here from the first pass on, so the move above has to come before this
    // product.
    status = c->multiply(c, &d, &A.rows[0], &C.rows[i]);
    if (status == 0) status = c->square(c, &d, &d);
  }
  // The inversion reduces A to the identity, so its rows are free to take the products of C and B
  // next.
  if (status == 0) status = F2MT_Invert(&A, &B);
  for (int i = 0; status == 0 && i < m; i++)
    status = F2MT_VectTimesMatrix(&C.rows[i], &B, &A.rows[i]);
  if (status == 0) {
    // Entry 0 is the j paired with coefficient 0 of a; entries 2i - 1 and 2i are the two j paired
    // with coefficient i. For x^2 + x + 1, row 0 of the matrix has bit 1 and row 1 has bits 0 and
    // 1, which gives the table {1, 0, 1}: c[0] = a[0] b[1] + a[1] (b[0] + b[1]).
    int found = 0;
    for (int j = 0; j < m && !found; j++)
      if (Bit(&A.rows[j], 0)) table[0] = j, found = 1;
    for (int i = 1; i < m && found; i++) {
      int count = 0;
      for (int j = 0; j < m && count < 2; j++)
        if (Bit(&A.rows[((j - i) % m + m) % m], m - i)) table[2 * i - 1 + count++] = j;
      found = count == 2;
    }
    if (!found) status = F2MT_ERR_SINGULAR;  // not a normal polynomial
  }
  F2M_Destructor(&d);
  F2MT_Destructor(&A);
  F2MT_Destructor(&B);
  F2MT_Destructor(&C);
  BI_Destructor(&bi);
  return status;
}

}  // namespace

// Three records rotate through the roles of previous, current and next, and after m - 1 rounds
// f[cur] is f(m). For m = 3: f2 = x^2 + x + 1, then f3 = x f2 + f1 = x^3 + x^2 + 1.
int GenType2PN(int m, F2PN *polynomial) {
  // f0 = 1, f1 = x + 1, f(i+1) = x*f(i) + f(i-1).
  F2PN f[3], x;
  for (auto &p : f) F2PN_Constructor(&p);
  F2PN_Constructor(&x);
  int status = F2PN_realloc(m + 1, &f[0]);
  if (status == 0) status = F2PN_realloc(m + 1, &f[1]);
  if (status == 0) status = F2PN_realloc(1, &x);
  if (status == 0) {
    f[0].words[0] = 1;
    f[0].degree = 0;
    f[1].words[0] = 3;
    f[1].degree = 1;
    x.words[0] = 2;
    x.degree = 1;
  }
  int prev = 0, cur = 1, next = 2;
  for (int i = 1; status == 0 && i < m; i++) {
    status = F2PN_Multiply(&x, &f[cur], &f[next]);
    if (status == 0) status = F2PN_Add(&f[next], &f[prev], &f[next]);
    int t = prev;
    prev = cur;
    cur = next;
    next = t;
  }
  if (status == 0) status = F2PN_Move(&f[cur], polynomial);
  for (auto &p : f) F2PN_Destructor(&p);
  F2PN_Destructor(&x);
  return status;
}

// Type II is tried first and so wins for a degree in both lists.
int GenNormalPN(int m, F2PN *polynomial) {
  if (InList(ONB_TYPE2_TABLE, 82, m)) return GenType2PN(m, polynomial);
  if (InList(ONB_TYPE1_TABLE, 32, m)) return AllOnesPN(m, polynomial);
  return F2M_ERR_UNSUPPORTED;
}

// Differs from GenNormalPN in one degree, 210, where it answers the all-ones polynomial.
int ONBBasisPN(int m, F2PN *polynomial) {
  for (int i = 0; i < 7; i++)
    if (kPopDegree[i] == m)
      return kPopTypeOne[i] ? AllOnesPN(m, polynomial) : GenType2PN(m, polynomial);
  return GenNormalPN(m, polynomial);
}

int F2M_GenONBMultTable(F2PN *normalPolynomial, int tableLength, int *table) {
  const int m = normalPolynomial->degree;
  if (normalPolynomial->form != F2PN_GENERAL || m < 2) return F2M_ERR_UNSUPPORTED;
  // One entry for coefficient 0 and two for each of the other m - 1.
  if (tableLength < 2 * m - 1) return F2MT_ERR_TABLE_LEN;
  if (!InList(kPopDegree, 7, m)) return GenerateTable(normalPolynomial, table);
  // A degree with a built-in table multiplies in that table's basis,
  // whatever polynomial the caller derived.
  F2PN p;
  F2PN_Constructor(&p);
  int status = ONBBasisPN(m, &p);
  if (status == 0) status = GenerateTable(&p, table);
  F2PN_Destructor(&p);
  return status;
}

int F2M_PrepareContextONB(int m, F2M_CXT *context) {
  // Only listed degrees (all below 400) have a basis; checked before any
  // size is derived from m.
  if (context->kind != F2M_KIND_NONE) return F2M_ERR_UNSUPPORTED;
  if (!InList(ONB_TYPE2_TABLE, 82, m) && !InList(ONB_TYPE1_TABLE, 32, m))
    return F2M_ERR_UNSUPPORTED;
  // Set before the allocations, so a context whose preparation failed is still marked and a second
  // call on it is refused.
  context->kind = F2M_KIND_ONB;
  context->m = m;
  // Room for 4m words: the m word vectors of each operand, stored twice in a row. F2M_MulONB uses
  // this as scratch, so one context cannot serve two products at the same time.
  context->shifted[0] = (std::uint32_t *)T_malloc(16 * (unsigned int)m);
  if (context->shifted[0] == nullptr) return F2M_ERR_MEMORY;
  context->onbTable = (int *)T_malloc(4 * (unsigned int)(2 * m - 1));
  if (context->onbTable == nullptr) return F2M_ERR_MEMORY;
  context->multiply = F2M_MulONB;
  context->square = F2M_SquareONB;
  // A normal-basis product comes out of the table at full length m, with nothing to reduce.
  context->reduce = nullptr;
  context->invert = F2M_Invert;
  F2PN p;
  F2PN_Constructor(&p);
  int status = GenNormalPN(m, &p);
  if (status == 0) status = F2M_GenONBMultTable(&p, 2 * m - 1, context->onbTable);
  F2PN_Destructor(&p);
  return status;
}

// Coefficient k, that of alpha^(2^k), is kept in bit m - 1 - k. Squaring turns alpha^(2^k) into
// alpha^(2^(k+1)), so each bit moves down one place and the last wraps to the top: for m = 5,
// 00011 becomes 10001.
int F2M_SquareONB(F2M_CXT *context, const F2M *a, F2M *r) {
  const int m = context->m;
  if (a->m != m || r->m != m) return F2M_ERR_DEGREE;
  const unsigned int W = Words(m);
  // A stray bit m would otherwise shift into bit m - 1 and mix with the coefficient that wraps
  // around to it.
  a->words[W - 1] &= ct::TopWordMask(m);  // the element's own invariant
  // Rotate right by one: bit 0 goes to bit m - 1.
  std::uint32_t low = a->words[0] & 1;
  F2M_ShiftRight(a->words, (int)W, 1, r->words);
  r->words[(m - 1) / 32] |= low << ((m - 1) % 32);
  return 0;
}

// vectors[t] holds the 32 coefficients from t on, cyclically, the first in bit 31. For m below 32
// the index wraps more than once within a word.
void F2M_PreWordVects(const F2M *a, std::uint32_t *vectors) {
  const int m = a->m;
  for (int t = 0; t < m; t++) {
    std::uint32_t w = 0;
    int idx = t;  // coefficient index (t + u) mod m
    for (int u = 0; u < 32; u++) {
      w |= (std::uint32_t)Bit(a, m - 1 - idx) << (31 - u);
      if (++idx == m) idx = 0;
    }
    vectors[t] = w;
  }
}

// Computes 32 coefficients at a time: the formula for c[k] is that for c[0] with its indices moved
// by k, so one AND of two word vectors gives the same term for 32 consecutive k. r is written only
// after both operands are expanded, so it may be either of them.
int F2M_MulONB(F2M_CXT *context, const F2M *a, const F2M *b, F2M *r) {
  const int m = context->m;
  if (a->m != m || b->m != m || r->m != m) return F2M_ERR_DEGREE;
  const int *lambda = context->onbTable;
  std::uint32_t *A = context->shifted[0], *B = A + 2 * m;
  F2M_PreWordVects(a, A);
  F2M_PreWordVects(b, B);
  // The second copy spares a reduction modulo m: k0, i and the table entries are all below m, so
  // each sum stays below 2m.
  T_memcpy(A + m, A, 4 * (unsigned int)m);
  T_memcpy(B + m, B, 4 * (unsigned int)m);
  const unsigned int W = Words(m);
  // Coefficients in the top word. For m = 155 this is 27, and k0 runs through 0, 27, 59, 91 and
  // 123, whose last window ends at coefficient 154.
  const int s = m % 32 == 0 ? 32 : m % 32;
  for (unsigned int w = 0; w < W; w++) {
    // Word w from the top: coefficients c[k0] .. c[k0 + 31], bit 31 down.
    int k0 = w == 0 ? 0 : s + 32 * (int)(w - 1);
    std::uint32_t acc = A[k0] & B[k0 + lambda[0]];
    for (int i = 1; i < m; i++)
      acc ^= A[k0 + i] & (B[k0 + lambda[2 * i - 1]] ^ B[k0 + lambda[2 * i]]);
    // In the top word only the first s coefficients belong to the result; the shift drops the
    // others and aligns these at bit 0.
    r->words[W - 1 - w] = w == 0 ? acc >> (32 - s) : acc;
  }
  return 0;
}

int F2M_ImportFromPolyToNormal(F2M_CXT *normalContext, F2M *a, const F2M *xImage, F2M *r) {
  const int m = normalContext->m;
  if (a->m != m || xImage->m != m || r->m != m) return F2M_ERR_DEGREE;
  const unsigned int W = Words(m);
  a->words[W - 1] &= ct::TopWordMask(m);
  F2M acc, one;
  F2M_Constructor(&acc);
  F2M_Constructor(&one);
  int status = F2M_Designate(m, &acc);
  if (status == 0) status = F2M_Designate(m, &one);
  if (status == 0) {
    Clear(&acc);
    // In a normal basis the one is the sum of all conjugates, hence m set bits.
    for (unsigned int i = 0; i < W; i++) one.words[i] = 0xFFFFFFFFu;
    one.words[W - 1] &= ct::TopWordMask(m);
  }
  // Horner's rule over every bit of the W words, top bit first.
  for (int i = 32 * (int)W - 1; status == 0 && i >= 0; i--) {
    // xImage is x written in the normal basis. The mask above cleared the bits from m up, so the
    // first rounds multiply zero and change nothing.
    status = normalContext->multiply(normalContext, &acc, xImage, &acc);
    if (status == 0 && Bit(a, i)) XorInto(&acc, &one);
  }
  if (status == 0) status = F2M_Move(&acc, r);
  F2M_Destructor(&acc);
  F2M_Destructor(&one);
  return status;
}

// ---- Bit matrices ----

F2MT *F2MT_Constructor(F2MT *M) {
  M->n = 0;
  M->rows = nullptr;
  return M;
}

// Leaves the record empty, so a second call does nothing. M->n gives both the rows to destroy and
// the size to wipe.
F2MT *F2MT_Destructor(F2MT *M) {
  if (M->rows != nullptr) {
    for (int i = 0; i < M->n; i++) F2M_Destructor(&M->rows[i]);
    VK_WipeAndFree(M->rows, (unsigned int)M->n * (unsigned int)sizeof(F2M));
  }
  return F2MT_Constructor(M);
}

int F2MT_Designate(int n, F2MT *M) {
  if (n <= 0 || n > 4096) return F2M_ERR_UNSUPPORTED;
  F2MT_Destructor(M);
  M->rows = (F2M *)T_malloc((unsigned int)n * (unsigned int)sizeof(F2M));
  if (M->rows == nullptr) return F2M_ERR_MEMORY;
  M->n = n;  // set first: the destructor frees the rows already made
  // All rows are constructed before the first is given storage, so after a failure halfway the
  // destructor meets no raw memory.
  for (int i = 0; i < n; i++) F2M_Constructor(&M->rows[i]);
  for (int i = 0; i < n; i++)
    if (F2M_Designate(n, &M->rows[i]) != 0) return F2M_ERR_MEMORY;
  return 0;
}

int F2MT_AssignIdentity(F2MT *M) {
  for (int i = 0; i < M->n; i++) {
    Clear(&M->rows[i]);
    M->rows[i].words[i / 32] = (std::uint32_t)1 << (i % 32);
  }
  return 0;
}

// Gauss-Jordan elimination. Each step is applied to both matrices, which keeps inverse * (original
// A) equal to the current A; once A is the identity, the other is the inverse. A is used up, and
// after a singular result both hold intermediate values.
int F2MT_Invert(F2MT *A, F2MT *inverse) {
  const int n = A->n;
  if (inverse->n != n) return F2MT_ERR_SIZE;
  F2MT_AssignIdentity(inverse);
  for (int i = 0; i < n; i++) {
    int j = i;
    while (j < n && !Bit(&A->rows[j], i)) j++;
    if (j == n) return F2MT_ERR_SINGULAR;
    if (j != i) {  // exchanging the records exchanges the rows
      F2M t = A->rows[i];
      A->rows[i] = A->rows[j];
      A->rows[j] = t;
      t = inverse->rows[i];
      inverse->rows[i] = inverse->rows[j];
      inverse->rows[j] = t;
    }
    // Rows above the pivot are cleared as well, so no back substitution is needed.
    for (int k = 0; k < n; k++) {
      if (k == i || !Bit(&A->rows[k], i)) continue;
      XorInto(&A->rows[k], &A->rows[i]);
      XorInto(&inverse->rows[k], &inverse->rows[i]);
    }
  }
  return 0;
}

// Over F2 the product is the XOR of those rows of M whose bit is set in v.
int F2MT_VectTimesMatrix(const F2M *v, const F2MT *M, F2M *r) {
  if (v->m != M->n || r->m != M->n) return F2MT_ERR_SIZE;
  F2M acc;
  F2M_Constructor(&acc);
  int status = F2M_Designate(M->n, &acc);
  if (status != 0) return status;
  Clear(&acc);
  for (int i = 0; i < M->n; i++)
    if (Bit(v, i)) XorInto(&acc, &M->rows[i]);
  F2M_Move(&acc, r);  // r may be v
  F2M_Destructor(&acc);
  return 0;
}

// Row i of A is read before row i of C is written, so C may be A. It must not be B, which is
// needed whole for each row.
int F2MT_Multiply(const F2MT *A, const F2MT *B, F2MT *C) {
  if (A->n != B->n || A->n != C->n) return F2MT_ERR_SIZE;
  for (int i = 0; i < A->n; i++) {
    int status = F2MT_VectTimesMatrix(&A->rows[i], B, &C->rows[i]);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace veska
