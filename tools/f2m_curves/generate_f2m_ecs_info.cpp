// Generates F2M_ECS_INFO, the a = 0 binary curves of the table path: one
// 260-octet record per degree m = 64 .. 384. Run once by hand; its output,
// src/ecgen/f2m_ecs_info.cpp, is checked in (tests validate it, nothing
// rebuilds it). README.md gives the rule and the commands.
//
//   generate_f2m_ecs_info search M [M2]   the accepted D of degrees M..M2
//   generate_f2m_ecs_info record M...     one line per degree: m D h l hex
//   generate_f2m_ecs_info emit FILE...    the source file from record lines
//   generate_f2m_ecs_info check D         the class polynomial of D both ways
//
// The class polynomial is the library's: its invariants
// (ECS_ClassInvariant) at the library's binary-field precision plus two
// words, multiplied out here by a product tree over GMP integers, every
// coefficient checked to lie within 2^-32 of an integer, and checked
// against ECS_ReducedClassPNForF2m at every start.
#include <gmp.h>
#include <gmpxx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ec/f2m.h"
#include "ec/f2mpn.h"
#include "ec/f2pn.h"
#include "ecgen/class_poly.h"
#include "ecgen/cm_f2m.h"
#include "ecgen/cm_fp.h"
#include "ecgen/f2m_table.h"
#include "engines/sha_random.h"

using namespace veska;

namespace {

constexpr uint32_t kLastD = 9000007;  // the first D = 7 mod 8 at or above 9,000,000
constexpr int kFirstDegree = 64, kLastDegree = 384;

void Die(const char *what, int m, int status) {
  std::fprintf(stderr, "m = %d: %s (%d)\n", m, what, status);
  std::exit(1);
}

// Class numbers of every D = 7 mod 8 up to kLastD, by the library's sieve.
struct ClassNumberTable {
  ClassNumbers h;
  ClassNumberTable() {
    const uint32_t count = kLastD / 8 + 1;
    if (h.Reserve(count) != 0 || h.Fill(7, 8, count) != 0) Die("class numbers", 0, 0);
  }
  uint32_t operator[](uint32_t D) const { return h.At(D); }
};

void ToMpz(const CMPInt *a, mpz_t r) {
  mpz_import(r, (size_t)a->length, -1, sizeof(CMPWord), 0, 0, a->value);
}

struct Search {
  uint32_t D = 0, h = 0, l = 0;  // l: N = 4 l n (1 for N = 4 n)
  mpz_t n;
  Search() { mpz_init(n); }
  ~Search() { mpz_clear(n); }
};

bool IsPrime(const mpz_t n) { return mpz_probab_prime_p(n, 40) != 0; }

// relaxed: N = 4 c n with any c <= 255, for a degree where no D of the
// range gives a prime c.
bool FindD(int m, const ClassNumberTable &h, bool relaxed, Search *out) {
  uint32_t t = (uint32_t)(3 * m * m / 4);
  mpz_t N, u, q;
  mpz_inits(N, u, q, nullptr);
  bool found = false;
  for (uint32_t D = t - t % 8 + 7; D <= kLastD && !found; D += 8) {
    if (ECS_IsSquareFree(D) == 0 || h[D] % m != 0) continue;
    CMPSignedInt su, sv, sw;
    int k = 0;
    CMPSI_Constructor(&su);
    CMPSI_Constructor(&sv);
    CMPSI_Constructor(&sw);
    int status = ECS_TestCM(D, m, nullptr, &su, &sv, &k, &sw);
    if (status == 0) ToMpz(&su.magnitude, u);
    CMPSI_Destructor(&su);
    CMPSI_Destructor(&sv);
    CMPSI_Destructor(&sw);
    if (status == ECS_NO_NORM_SOLUTION) continue;
    if (status != 0) Die("norm equation", m, status);
    if (mpz_even_p(u)) continue;
    mpz_set_ui(N, 1);
    mpz_mul_2exp(N, N, (mp_bitcnt_t)m);
    mpz_add_ui(N, N, 1);
    if (mpz_fdiv_ui(u, 4) == 1)
      mpz_sub(N, N, u);
    else
      mpz_add(N, N, u);
    if (mpz_fdiv_ui(N, 4) != 0) Die("order not a multiple of 4", m, (int)D);
    mpz_fdiv_q_2exp(q, N, 2);
    uint32_t l = 0;
    if (IsPrime(q)) {
      l = 1;
    } else {
      for (uint32_t p = 2; p <= 255 && l == 0; ++p) {
        if ((!relaxed && !ECS_IsSmallPrime(p)) || mpz_fdiv_ui(q, p) != 0) continue;
        mpz_divexact_ui(q, q, p);
        if (IsPrime(q))
          l = p;
        else
          mpz_mul_ui(q, q, p);
      }
    }
    if (l == 0) continue;
    out->D = D;
    out->h = h[D];
    out->l = l;
    mpz_set(out->n, q);
    found = true;
  }
  mpz_clears(N, u, q, nullptr);
  return found;
}

// ---- the class polynomial modulo 2 ----

// Polynomials over the integers in fixed point: coefficient i of x^i is
// poly[i] / 2^P.
using Poly = std::vector<mpz_class>;

size_t MaxBits(const Poly &a) {
  size_t bits = 0;
  for (const auto &c : a) bits = std::max(bits, mpz_sizeinbase(c.get_mpz_t(), 2));
  return bits;
}

// sum poly[i] 2^(B i), B a multiple of the limb size, |poly[i]| < 2^(B-1).
mpz_class Pack(const Poly &a, size_t slotLimbs) {
  size_t limbs = a.size() * slotLimbs;
  std::vector<mp_limb_t> pos(limbs, 0), neg(limbs, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    mpz_srcptr c = a[i].get_mpz_t();
    size_t n = mpz_size(c);
    const mp_limb_t *src = mpz_limbs_read(c);
    std::copy(src, src + n, (mpz_sgn(c) < 0 ? neg : pos).begin() + (long)(i * slotLimbs));
  }
  mpz_class p, q;
  mpz_import(p.get_mpz_t(), limbs, -1, sizeof(mp_limb_t), 0, 0, pos.data());
  mpz_import(q.get_mpz_t(), limbs, -1, sizeof(mp_limb_t), 0, 0, neg.data());
  return p - q;
}

// The balanced digits of z in base 2^B.
Poly Unpack(const mpz_class &z, size_t count, size_t slotLimbs) {
  mpz_class a = abs(z);
  size_t n = mpz_size(a.get_mpz_t());
  std::vector<mp_limb_t> limbs(std::max(n, count * slotLimbs) + 1, 0);
  std::copy(mpz_limbs_read(a.get_mpz_t()), mpz_limbs_read(a.get_mpz_t()) + n, limbs.begin());
  Poly out(count);
  mpz_class half, full, d;
  mpz_setbit(full.get_mpz_t(), (mp_bitcnt_t)(64 * slotLimbs));
  mpz_setbit(half.get_mpz_t(), (mp_bitcnt_t)(64 * slotLimbs - 1));
  int carry = 0;
  for (size_t i = 0; i < count; ++i) {
    mpz_import(d.get_mpz_t(), slotLimbs, -1, sizeof(mp_limb_t), 0, 0, &limbs[i * slotLimbs]);
    d += carry;
    carry = 0;
    if (d >= half) d -= full, carry = 1;
    out[i] = sgn(z) < 0 ? mpz_class(-d) : d;
  }
  return out;
}

// a b / 2^P, rounded.
Poly Multiply(const Poly &a, const Poly &b, int P) {
  size_t count = a.size() + b.size() - 1;
  size_t bits = MaxBits(a) + MaxBits(b) + 64;
  size_t slotLimbs = (bits + 63) / 64;
  mpz_class z = Pack(a, slotLimbs) * Pack(b, slotLimbs);
  Poly c = Unpack(z, count, slotLimbs);
  mpz_class half;
  mpz_setbit(half.get_mpz_t(), (mp_bitcnt_t)(P - 1));
  for (auto &x : c) {
    x += half;
    mpz_fdiv_q_2exp(x.get_mpz_t(), x.get_mpz_t(), (mp_bitcnt_t)P);
  }
  return c;
}

// r * 2^P for a real of the library.
mpz_class Fixed(const CMPReal *r, int P) {
  mpz_class v;
  ToMpz(&r->mantissa, v.get_mpz_t());
  int shift = P - 32 * r->point;
  if (shift >= 0)
    v <<= shift;
  else
    v >>= -shift;
  return r->sign != 0 ? mpz_class(-v) : v;
}

// The class polynomial of D modulo 2, degree h.
void ClassPolynomialModTwo(int m, uint32_t D, F2PN *out) {
  ECS_ClassGroup group;
  ECS_ClassGroupConstructor(&group);
  int status = ECS_GetClassGroup(D, &group);
  if (status != 0) Die("class group", m, status);
  int W = 0, terms = 0;
  if ((status = ECS_ClassPolynomialPrecision(&group, D, 0, &W, &terms)) != 0)
    Die("precision", m, status);
  W += 2;
  const int P = 32 * W;
  ECS_CI_CXT cx;
  ECS_CI_CXT_Constructor(&cx);
  if ((status = ECS_CI_CXT_Prepare(D, W, &cx)) != 0) Die("invariant constants", m, status);
  // The series length is the library's estimate for the full precision;
  // a third of it holds at a tenth of the precision. Checked on the form
  // with the largest A, whose series converges slowest.
  const int fewer = terms / 3 + 8;
  const ReducedForm *widest = group.head;
  for (const ReducedForm *f = group.head; f != nullptr; f = f->next)
    if (f->A > widest->A) widest = f;
  {
    CMPComplex full, cut;
    CMPC_Constructor(&full);
    CMPC_Constructor(&cut);
    status = ECS_ClassInvariant(D, widest->A, widest->B, widest->C, &cx, W, terms, &full);
    if (status == 0)
      status = ECS_ClassInvariant(D, widest->A, widest->B, widest->C, &cx, W, fewer, &cut);
    if (status != 0) Die("class invariant", m, status);
    mpz_class d1 = Fixed(&full.re, P) - Fixed(&cut.re, P),
              d2 = Fixed(&full.im, P) - Fixed(&cut.im, P);
    if (mpz_sizeinbase(d1.get_mpz_t(), 2) > 64 || mpz_sizeinbase(d2.get_mpz_t(), 2) > 64)
      Die("shortened series", m, (int)widest->A);
    CMPC_Destructor(&full);
    CMPC_Destructor(&cut);
  }
  std::vector<Poly> level;
  mpz_class one = mpz_class(1) << P;
  for (const ReducedForm *f = group.head; f != nullptr; f = f->next) {
    CMPComplex s;
    CMPC_Constructor(&s);
    status = ECS_ClassInvariant(D, f->A, f->B, f->C, &cx, W, fewer, &s);
    if (status != 0) Die("class invariant", m, status);
    mpz_class re = Fixed(&s.re, P), im = Fixed(&s.im, P);
    CMPC_Destructor(&s);
    if (f->pairFlag != 0) {
      // (t - s)(t - conj s)
      mpz_class norm = re * re + im * im;
      norm >>= P;
      level.push_back(Poly{norm, -2 * re, one});
    } else {
      level.push_back(Poly{-re, one});
    }
  }
  ECS_CI_CXT_Destructor(&cx);
  ECS_ClassGroupDestructor(&group);
  while (level.size() > 1) {
    std::vector<Poly> next;
    for (size_t i = 0; i + 1 < level.size(); i += 2)
      next.push_back(Multiply(level[i], level[i + 1], P));
    if (level.size() % 2 != 0) next.push_back(level.back());
    level.swap(next);
  }
  const Poly &c = level[0];
  int h = (int)c.size() - 1;
  if ((status = F2PN_realloc(h, out)) != 0) Die("memory", m, status);
  for (int k = 0; k < out->capacityBits / 32; ++k) out->words[k] = 0;
  mpz_class half = mpz_class(1) << (P - 1), r, e;
  for (int i = 0; i <= h; ++i) {
    r = c[i] + half;
    mpz_fdiv_q_2exp(r.get_mpz_t(), r.get_mpz_t(), (mp_bitcnt_t)P);
    e = abs(c[i] - (r << P));
    // Within 2^-32 of an integer, or the precision did not hold.
    if (mpz_sizeinbase(e.get_mpz_t(), 2) > (size_t)(P - 32) && e != 0)
      Die("coefficient not near an integer", m, i);
    if (mpz_odd_p(r.get_mpz_t())) out->words[i / 32] |= 1u << (i % 32);
  }
  if (c[h] != one) Die("not monic", m, h);
  out->degree = h;
  out->form = F2PN_GENERAL;
}

// ---- records ----

struct Random {
  SHARandomContext rc;
  explicit Random(int m) {
    A_SHARandomInit(&rc, nullptr);
    std::string seed = "veska binary curve table " + std::to_string(m);
    A_SHARandomUpdate(&rc, (const unsigned char *)seed.data(), (unsigned)seed.size());
  }
  ~Random() { A_SHARandomContextDestroy(&rc); }
  DigestRandomContext *get() { return &rc.generator; }
};

using Bytes = std::vector<unsigned char>;

Bytes Octets(F2M *e) {
  Bytes o((e->m + 7) / 8);
  unsigned int len = 0;
  if (F2M_FE2OS(e, (unsigned)o.size(), &len, o.data()) != 0 || len != o.size())
    Die("FE2OS", e->m, 0);
  return o;
}

// The least of the conjugates e^(2^i), as big-endian octets.
Bytes LeastConjugate(F2M_CXT *cx, F2M *e) {
  Bytes best = Octets(e);
  F2M t;
  F2M_Constructor(&t);
  F2M_Designate(e->m, &t);
  F2M_Move(e, &t);
  for (int i = 1; i < e->m; ++i) {
    cx->square(cx, &t, &t);
    best = std::min(best, Octets(&t));
  }
  F2M_Destructor(&t);
  return best;
}

int Room(int m) {
  int n = (m + 7) / 8;
  int images = (m == 347 || m == 353) ? 1 : 2;
  return 256 / n - images;
}

bool HasNormalBasis(int m) {
  BI bi;
  BI_Constructor(&bi);
  unsigned char o[2] = {(unsigned char)(m >> 8), (unsigned char)m};
  int mm = 0;
  F2M_CXT *cx = nullptr;
  bool ok = BI_OSToBI(&bi, FT_F2_ONB, o, 2, &mm) == 0 && F2M_PrepareContext(&bi, &cx) == 0;
  BI_Destructor(&bi);
  return ok;
}

// The normal-basis image of x. With r a root, in the polynomial basis, of
// the normal basis's minimal polynomial, alpha^(2^i) maps to r^(2^i); the
// coordinates c of x solve c M = x for the rows M_i = r^(2^i), and bit
// m - 1 - i of the image is c_i. (A root search in the normal basis itself
// costs hours at these degrees.)
Bytes NormalBasisImageOfX(int m, F2M_CXT *cx, DigestRandomContext *random) {
  F2PN g;
  F2PN_Constructor(&g);
  F2M r, x, c, image;
  for (F2M *e : {&r, &x, &c, &image}) {
    F2M_Constructor(e);
    F2M_Designate(m, e);
    for (int k = 0; k < (m + 31) / 32; ++k) e->words[k] = 0;
  }
  F2MT M, inverse;
  F2MT_Constructor(&M);
  F2MT_Constructor(&inverse);
  int status = ONBBasisPN(m, &g);
  if (status == 0) status = F2mPN_FindRoot(random, cx, &g, &r, nullptr);
  if (status == 0) status = F2MT_Designate(m, &M);
  if (status == 0) status = F2MT_Designate(m, &inverse);
  for (int i = 0; status == 0 && i < m; ++i) {
    status = F2M_Move(&r, &M.rows[i]);
    if (status == 0) status = cx->square(cx, &r, &r);
  }
  if (status == 0) status = F2MT_Invert(&M, &inverse);
  x.words[0] = 2;
  if (status == 0) status = F2MT_VectTimesMatrix(&x, &inverse, &c);
  if (status != 0) Die("normal-basis image", m, status);
  for (int i = 0; i < m; ++i)
    if ((c.words[i / 32] >> (i % 32)) & 1)
      image.words[(m - 1 - i) / 32] |= 1u << ((m - 1 - i) % 32);

  BI nb;
  BI_Constructor(&nb);
  unsigned char o[2] = {(unsigned char)(m >> 8), (unsigned char)m};
  int ignored = 0;
  F2M_CXT *ncx = nullptr;
  status = BI_OSToBI(&nb, FT_F2_ONB, o, 2, &ignored);
  if (status == 0) status = F2M_PrepareContext(&nb, &ncx);
  if (status != 0) Die("normal basis", m, status);
  Bytes least = LeastConjugate(ncx, &image);
  BI_Destructor(&nb);
  F2MT_Destructor(&M);
  F2MT_Destructor(&inverse);
  for (F2M *e : {&r, &x, &c, &image}) F2M_Destructor(e);
  F2PN_Destructor(&g);
  return least;
}

std::string Hex(const Bytes &b) {
  static const char *d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) s += d[c >> 4], s += d[c & 15];
  return s;
}

std::string Record(int m, const ClassNumberTable &h) {
  Search found;
  if (!FindD(m, h, false, &found) && !FindD(m, h, true, &found)) Die("no D in range", m, 0);
  int n = (m + 7) / 8;
  int count = std::min<int>({(int)(found.h / m), 16, Room(m)});
  Random random(m);

  F2PN W, rest, g, q, r, f;
  for (F2PN *p : {&W, &rest, &g, &q, &r, &f}) F2PN_Constructor(p);
  ClassPolynomialModTwo(m, found.D, &W);

  BI bi;
  BI_Constructor(&bi);
  int status = BI_IrreducPolyInfoToGenPolyBI(&bi, m, PolynomialInfoFor(m));
  F2M_CXT *cx = nullptr;
  if (status == 0) status = F2M_PrepareContext(&bi, &cx);
  if (status != 0) Die("field", m, status);

  std::vector<Bytes> bs;
  F2PN_Move(&W, &rest);
  F2M j, b;
  F2M_Constructor(&j);
  F2M_Constructor(&b);
  F2M_Designate(m, &j);
  F2M_Designate(m, &b);
  for (int i = 0; i < count; ++i) {
    if ((status = F2PN_Factor(random.get(), &rest, m, &g)) != 0) Die("factor", m, status);
    if ((status = F2PN_Divide(&rest, &g, &q, &r)) != 0 || r.degree != 0 || (r.words[0] & 1) != 0)
      Die("factor division", m, status);
    F2PN_Move(&q, &rest);
    if ((status = F2mPN_FindRoot(random.get(), cx, &g, &j, nullptr)) != 0) Die("root", m, status);
    if (found.D % 3 == 0) {
      F2M_Move(&j, &b);
    } else {
      cx->square(cx, &j, &b);
      cx->multiply(cx, &b, &j, &b);
    }
    bs.push_back(LeastConjugate(cx, &b));
  }
  // Every value has n octets: compare exactly n (GCC cannot see that bound
  // in the vectors' own ordering and warns).
  std::sort(bs.begin(), bs.end(), [n](const Bytes &x, const Bytes &y) {
    return std::memcmp(x.data(), y.data(), (size_t)n) < 0;
  });
  if (std::unique(bs.begin(), bs.end()) != bs.end()) Die("repeated b", m, 0);

  Bytes rec(260, 0);
  for (int i = 0; i < count; ++i) std::copy(bs[i].begin(), bs[i].end(), rec.begin() + i * n);
  Bytes order(n);
  mpz_export(order.data() + n - (mpz_sizeinbase(found.n, 256)), nullptr, 1, 1, 1, 0, found.n);
  std::copy(order.begin(), order.end(), rec.begin() + count * n);
  if ((count + 2) * n <= 256 && HasNormalBasis(m)) {
    Bytes image = NormalBasisImageOfX(m, cx, random.get());
    std::copy(image.begin(), image.end(), rec.begin() + (count + 1) * n);
  }
  rec[256] = (unsigned char)count;
  rec[257] = (unsigned char)found.l;
  rec[258] = (unsigned char)(PolynomialInfoFor(m) >> 8);
  rec[259] = (unsigned char)PolynomialInfoFor(m);

  F2M_Destructor(&j);
  F2M_Destructor(&b);
  BI_Destructor(&bi);
  for (F2PN *p : {&W, &rest, &g, &q, &r, &f}) F2PN_Destructor(p);
  std::ostringstream line;
  line << m << " " << found.D << " " << found.h << " " << count << " " << Hex(rec);
  return line.str();
}

int Emit(int argc, char **argv) {
  std::map<int, std::string> records;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i]);
    int m;
    uint32_t D, h;
    int count;
    std::string hex;
    while (in >> m >> D >> h >> count >> hex) records[m] = hex;
  }
  std::printf(
      "// The a = 0 binary curves of the table path, one 260-octet record per\n"
      "// degree 64 .. 384. Generated by tools/f2m_curves/generate_f2m_ecs_info.cpp;\n"
      "// do not edit by hand.\n"
      "#include \"ecgen/f2m_table.h\"\n\n"
      "namespace veska {\n\n"
      "const unsigned char F2M_ECS_INFO[kF2mEcsInfoRecords][kF2mEcsInfoOctets] = {\n");
  for (int m = kFirstDegree; m <= kLastDegree; ++m) {
    auto it = records.find(m);
    if (it == records.end()) {
      // Not generated: an empty record (no b values), which the table
      // path refuses like a degree outside the table.
      std::fprintf(stderr, "m = %d: no record\n", m);
      std::printf("    // m = %d: not generated\n    {0},\n", m);
      continue;
    }
    std::printf("    // m = %d\n    {", m);
    for (size_t k = 0; k < 260; ++k) {
      if (k != 0) std::printf(k % 16 == 0 ? ",\n     " : ", ");
      std::printf("0x%s", it->second.substr(2 * k, 2).c_str());
    }
    std::printf("},\n");
  }
  std::printf("};\n\n}  // namespace veska\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "emit") == 0) return Emit(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s search M [M2] | record M... | emit FILE...\n", argv[0]);
    return 2;
  }
  const ClassNumberTable h;
  // The product tree against the library's own expansion.
  for (uint32_t D :
       {8495u,
        argc > 2 && std::strcmp(argv[1], "check") == 0 ? (uint32_t)std::atoi(argv[2]) : 8495u}) {
    ECS_ClassGroup g;
    ECS_ClassGroupConstructor(&g);
    F2PN mine, theirs;
    F2PN_Constructor(&mine);
    F2PN_Constructor(&theirs);
    ECS_GetClassGroup(D, &g);
    ClassPolynomialModTwo(0, D, &mine);
    int status = ECS_ReducedClassPNForF2m(D, &g, &theirs, nullptr);
    if (status != 0 || mine.degree != theirs.degree) Die("class polynomial check", 0, (int)D);
    for (int k = 0; k <= mine.degree / 32; ++k)
      if (mine.words[k] != theirs.words[k]) Die("class polynomial check", 0, (int)D);
    F2PN_Destructor(&mine);
    F2PN_Destructor(&theirs);
    ECS_ClassGroupDestructor(&g);
  }
  if (std::strcmp(argv[1], "check") == 0) return 0;
  if (std::strcmp(argv[1], "search") == 0) {
    int first = std::atoi(argv[2]), last = argc > 3 ? std::atoi(argv[3]) : first;
    for (int m = first; m <= last; ++m) {
      Search s;
      if (!FindD(m, h, false, &s) && !FindD(m, h, true, &s)) {
        std::printf("%d none\n", m);
        continue;
      }
      std::printf("%d %u %u %u %d %lu\n", m, s.D, s.h, s.l,
                  std::min<int>({(int)(s.h / m), 16, Room(m)}),
                  (unsigned long)mpz_sizeinbase(s.n, 2));
      std::fflush(stdout);
    }
    return 0;
  }
  for (int i = 2; i < argc; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::string line = Record(std::atoi(argv[i]), h);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "m = %s: %.1f s\n", argv[i],
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return 0;
}
