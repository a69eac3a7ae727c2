// Optimal normal basis and bit matrices: the small tables and products
// worked out by hand, then for listed degrees of both types the identities
// that tie the basis to the polynomial basis of its normal polynomial
// (conversion commutes with multiplication, squaring is a rotation).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ec/f2m.h"
#include "veska/t_routines.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

struct Elem {
  F2M e;
  // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
  // does not allow.
  explicit Elem(int m) {
    F2M_Constructor(&e);
    EXPECT_EQ(F2M_Designate(m, &e), 0);
    // The tests set single bits or OR them in, so the words must start at zero. For m = 37 this
    // clears 8 octets.
    std::memset(e.words, 0, 4 * ((m + 31) / 32));
  }
  ~Elem() { F2M_Destructor(&e); }
  F2M *operator&() { return &e; }
  F2M *operator->() { return &e; }
};

// Owns what is prepared inside the record as well: a context obtained through it must not be used
// after the Basis goes out of scope.
struct Basis {
  BI bi;
  Basis() { BI_Constructor(&bi); }
  ~Basis() { BI_Destructor(&bi); }
  BI *operator&() { return &bi; }
};

// Element from a bit string written from bit m - 1 down.
void SetBits(F2M *e, const char *s) {
  std::memset(e->words, 0, 4 * ((e->m + 31) / 32));
  // Character i stands for bit m - 1 - i, so "100" with m = 3 sets bit 2. The string must have m
  // characters.
  for (int i = 0; i < e->m; i++)
    if (s[i] == '1') e->words[(e->m - 1 - i) / 32] |= 1u << ((e->m - 1 - i) % 32);
}

void RandomElem(std::mt19937 &rng, F2M *e) {
  unsigned int W = ((unsigned)e->m + 31) / 32;
  for (unsigned int i = 0; i < W; i++) e->words[i] = rng();
  // Clears the bits from m upward; m = 37 keeps 5 bits of the second word. A multiple of 32 is
  // skipped because its mask would be 0 and wipe a full word.
  if (e->m % 32) e->words[W - 1] &= (1u << (e->m % 32)) - 1;
}

// Encodes the degree big-endian, then prepares the context inside b. Failures are recorded without
// stopping, so callers check the result for null.
F2M_CXT *NormalContext(Basis &b, int m) {
  unsigned char o[1] = {(unsigned char)m};
  unsigned char o2[2] = {(unsigned char)(m >> 8), (unsigned char)m};
  int got = 0;
  EXPECT_EQ(m < 256 ? BI_OSToBI(&b, FT_F2_ONB, o, 1, &got) : BI_OSToBI(&b, FT_F2_ONB, o2, 2, &got),
            0);
  F2M_CXT *c = nullptr;
  EXPECT_EQ(F2M_PrepareContext(&b, &c), 0) << m;
  return c;
}

TEST(F2M_ONB, SmallTablesAndProducts) {
  struct Case {
    int m;
    std::vector<int> table;
  };
  // The tables read as column numbers, one for row 0 and two for each later row. For m = 3 that is
  // {1}, {0, 2}, {1, 2}: a symmetric matrix with 2m - 1 = 5 ones, the fewest a normal basis can
  // have.
  for (const Case &c : {Case{3, {1, 0, 2, 1, 2}}, Case{4, {2, 2, 3, 0, 1, 1, 3}}}) {
    F2PN p;
    F2PN_Constructor(&p);
    ASSERT_EQ(GenNormalPN(c.m, &p), 0);
    // No column is negative, so an entry left unwritten shows up as -1 in the comparison.
    std::vector<int> t(2 * c.m - 1, -1);
    ASSERT_EQ(F2M_GenONBMultTable(&p, (int)t.size(), t.data()), 0);
    EXPECT_EQ(t, c.table) << c.m;
    EXPECT_EQ(F2M_GenONBMultTable(&p, 2 * c.m - 2, t.data()), F2MT_ERR_TABLE_LEN);
    F2PN_Destructor(&p);
  }
  F2PN p;
  F2PN_Constructor(&p);
  ASSERT_EQ(GenNormalPN(3, &p), 0);  // x^3 + x^2 + 1
  EXPECT_EQ(p.degree, 3);
  EXPECT_EQ(p.words[0], 0xDu);
  EXPECT_EQ(GenNormalPN(163, &p), F2M_ERR_UNSUPPORTED);
  EXPECT_EQ(GenNormalPN(400, &p), F2M_ERR_UNSUPPORTED);
  F2PN_Destructor(&p);

  // Digit k of a product sums a[i + k] * b[j + k] over the ones (i, j) of the table's matrix,
  // indices mod m. For "100" * "010" with m = 3, the ones (0, 1) and (1, 2) contribute at k = 0
  // and k = 2, giving "101".
  const struct {
    int m;
    const char *a, *b, *r;
  } products[] = {{3, "100", "100", "010"},
                  {3, "100", "010", "101"},
                  {3, "111", "100", "100"},
                  {4, "1000", "1000", "0100"},
                  {4, "1000", "0100", "0001"}};
  for (const auto &pr : products) {
    Basis b;
    F2M_CXT *c = NormalContext(b, pr.m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, F2M_KIND_ONB);
    Elem a(pr.m), x(pr.m), r(pr.m), want(pr.m);
    SetBits(&a, pr.a);
    SetBits(&x, pr.b);
    SetBits(&want, pr.r);
    ASSERT_EQ(c->multiply(c, &a, &x, &r), 0);
    EXPECT_EQ(F2M_Compare(&r, &want), 0) << pr.m << " " << pr.a << "*" << pr.b;
  }
  // Degrees without a basis.
  for (int m : {163, 400, 0}) {
    Basis b;
    unsigned char o[2] = {(unsigned char)(m >> 8), (unsigned char)m};
    int got;
    // Reading the octets accepts a degree that has no basis; the refusal comes when the context is
    // prepared.
    ASSERT_EQ(BI_OSToBI(&b, FT_F2_ONB, o, 2, &got), 0);
    F2M_CXT *c;
    EXPECT_EQ(F2M_PrepareContext(&b, &c), F2M_ERR_UNSUPPORTED);
    EXPECT_EQ(b.bi.context, nullptr);
  }
}

// For each degree: the polynomial basis of the basis's normal polynomial,
// and xi = alpha (bit m - 1) as the image of x.
TEST(F2M_ONB, AgreesWithPolynomialBasis) {
#ifdef VESKA_SANITIZE_BUILD
  const int vectors = 3;
#else
  const int vectors = 10;
#endif
  std::mt19937 rng(4);
  for (int m : {2, 3, 4, 5, 10, 18, 28, 155, 162, 191, 210, 233, 239}) {
    Basis nb;
    F2M_CXT *nc = NormalContext(nb, m);
    ASSERT_NE(nc, nullptr);
    // 162 and 210 multiply in the type I basis, the others in type II.
    bool typeOne = m == 4 || m == 10 || m == 28 || m == 162 || m == 210;
    F2PN f;
    F2PN_Constructor(&f);
    if (typeOne) {
      ASSERT_EQ(F2PN_realloc(m, &f), 0);
      for (int i = 0; i <= m / 32; i++) f.words[i] = ~0u;
      ASSERT_EQ(F2PN_RecomputeDegree(m, &f), 0);
    } else {
      ASSERT_EQ(GenType2PN(m, &f), 0);
    }
    Basis pb;
    pb.bi.kind = BI_POLYNOMIAL;
    // The record takes over f's words along with the structure, which is why f gets no destructor
    // call of its own.
    pb.bi.value.polynomial = (F2PN *)T_malloc(sizeof(F2PN));
    *pb.bi.value.polynomial = f;  // ownership moves
    F2M_CXT *pc;
    ASSERT_EQ(F2M_PrepareContext(&pb, &pc), 0);

    Elem xi(m), one(m), a(m), b(m), ab(m), na(m), nb2(m), nab(m), t(m);
    xi->words[(m - 1) / 32] = 1u << ((m - 1) % 32);
    // One has all bits set in a normal basis: the sum of the conjugates of alpha is its trace,
    // here 1.
    for (int i = 0; i < m; i++) one->words[i / 32] |= 1u << (i % 32);
    for (int v = 0; v < vectors; v++) {
      RandomElem(rng, &a);
      RandomElem(rng, &b);
      ASSERT_EQ(pc->multiply(pc, &a, &b, &ab), 0);
      // Converting with xi respects products because xi is a root of f, the modulus of the
      // polynomial basis. Both routes to a * b must therefore meet in the same element.
      ASSERT_EQ(F2M_ImportFromPolyToNormal(nc, &a, &xi, &na), 0);
      ASSERT_EQ(F2M_ImportFromPolyToNormal(nc, &b, &xi, &nb2), 0);
      ASSERT_EQ(F2M_ImportFromPolyToNormal(nc, &ab, &xi, &nab), 0);
      ASSERT_EQ(nc->multiply(nc, &na, &nb2, &t), 0);
      ASSERT_EQ(F2M_Compare(&t, &nab), 0) << m << " mul";
      ASSERT_EQ(pc->square(pc, &a, &ab), 0);
      ASSERT_EQ(F2M_ImportFromPolyToNormal(nc, &ab, &xi, &nab), 0);
      ASSERT_EQ(nc->square(nc, &na, &t), 0);
      ASSERT_EQ(F2M_Compare(&t, &nab), 0) << m << " sqr";
      // One is neutral, m squarings are the identity, inverses multiply to one.
      ASSERT_EQ(nc->multiply(nc, &na, &one, &t), 0);
      ASSERT_EQ(F2M_Compare(&t, &na), 0);
      ASSERT_EQ(F2M_Move(&na, &t), 0);
      // Squaring rotates by one place, so m of them return to the start. Writing over the operand
      // is exercised at the same time.
      for (int i = 0; i < m; i++) ASSERT_EQ(nc->square(nc, &t, &t), 0);
      ASSERT_EQ(F2M_Compare(&t, &na), 0);
      // F2M_IsZero returns 0 for a zero element, so this branch runs for nonzero ones. Zero does
      // occur in small fields: one element in four for m = 2.
      if (F2M_IsZero(&na) != 0) {
        ASSERT_EQ(nc->invert(nc, &na, &t), 0);
        ASSERT_EQ(nc->multiply(nc, &t, &na, &t), 0);
        ASSERT_EQ(F2M_Compare(&t, &one), 0) << m << " inv";
      }
    }
    ASSERT_EQ(nc->square(nc, &one, &t), 0);
    EXPECT_EQ(F2M_Compare(&t, &one), 0);
    int tr = -1;
    ASSERT_EQ(F2M_Trace(nc, &one, &tr), 0);
    // The trace of one is one added m times: 1 for m = 155, 0 for m = 162.
    EXPECT_EQ(tr, m % 2);
  }
}

TEST(F2M_ONB, BitMatrices) {
  std::mt19937 rng(8);
  F2MT a, inv, prod, copy, small;
  for (F2MT *M : {&a, &inv, &prod, &copy, &small}) F2MT_Constructor(M);
  // A row of 37 bits spans two words with the second partly filled, so word boundaries are
  // crossed.
  const int n = 37;
  ASSERT_EQ(F2MT_Designate(n, &a), 0);
  ASSERT_EQ(F2MT_Designate(n, &inv), 0);
  ASSERT_EQ(F2MT_Designate(n, &prod), 0);
  ASSERT_EQ(F2MT_Designate(n, &copy), 0);
  ASSERT_EQ(F2MT_Designate(n - 1, &small), 0);
  int inverted = 0;
  for (int round = 0; round < 20; round++) {
    for (int i = 0; i < n; i++) {
      RandomElem(rng, &a.rows[i]);
      // The product below uses this copy, so nothing depends on what F2MT_Invert leaves in a,
      // which is later reused for the identity.
      ASSERT_EQ(F2M_Move(&a.rows[i], &copy.rows[i]), 0);
    }
    int s = F2MT_Invert(&a, &inv);
    ASSERT_TRUE(s == 0 || s == F2MT_ERR_SINGULAR);
    if (s != 0) continue;
    inverted++;
    ASSERT_EQ(F2MT_Multiply(&copy, &inv, &prod), 0);
    ASSERT_EQ(F2MT_AssignIdentity(&a), 0);
    for (int i = 0; i < n; i++) ASSERT_EQ(F2M_Compare(&prod.rows[i], &a.rows[i]), 0);
  }
  // About 29 percent of large random bit matrices are invertible, so 20 rounds should give around
  // six. This guards against a run in which nearly all rounds were skipped as singular.
  EXPECT_GT(inverted, 2);
  // Two equal rows: singular. Sizes that differ: 2000.
  ASSERT_EQ(F2MT_AssignIdentity(&a), 0);
  ASSERT_EQ(F2M_Move(&a.rows[0], &a.rows[1]), 0);
  EXPECT_EQ(F2MT_Invert(&a, &inv), F2MT_ERR_SINGULAR);
  EXPECT_EQ(F2MT_Invert(&a, &small), F2MT_ERR_SIZE);
  EXPECT_EQ(F2MT_Multiply(&a, &small, &prod), F2MT_ERR_SIZE);
  for (F2MT *M : {&a, &inv, &prod, &copy, &small}) F2MT_Destructor(M);
}

TEST(F2M_ONB, AllocationFailuresLeakNothing) {
  long base = vktest::LiveBlocks();
  long runs = vktest::ForEachFailingAllocation([&](long) {
    // A plain BI instead of Basis, because the destructor must run before the live blocks are
    // compared with base, on failed runs too.
    BI bi;
    BI_Constructor(&bi);
    const unsigned char o[] = {11};
    int m;
    int s = BI_OSToBI(&bi, FT_F2_ONB, o, 1, &m);
    F2M_CXT *c = nullptr;
    if (s == 0) s = F2M_PrepareContext(&bi, &c);
    // A failed allocation must surface as the memory error, not as another code such as an
    // unsupported degree.
    EXPECT_TRUE(s == 0 || s == F2M_ERR_MEMORY) << s;
    BI_Destructor(&bi);
    EXPECT_EQ(vktest::LiveBlocks(), base);
    return s == 0;
  });
  EXPECT_GT(runs, 10);
  vktest::ResetCounts();
  {
    Basis b;
    ASSERT_NE(NormalContext(b, 11), nullptr);
  }
  for (const auto &fb : vktest::Freed()) EXPECT_TRUE(fb.cleared) << fb.size;
}

}  // namespace
