// Montgomery constants of a modulus kept with a key, and the products and
// public powers modulo n that use them.
#include "cmp/cmp_limbs.h"
#include "cmp/cmp_mont64.h"
#include "support/ct.h"
#include "support/memory.h"

namespace veska {

void MontRR(const Limb *v, int vl, Limb *rr, Limb *work) {
  Limb *u = work;  // 2^(128 vl): 2 vl + 1 limbs
  for (int i = 0; i < 2 * vl; ++i) u[i] = 0;
  u[2 * vl] = 1;
  DivModLimbs(u, 2 * vl + 1, v, vl, nullptr, rr, work + 2 * vl + 1);
}

void cmpm::RRSecret(const Kernels &kern, const Limb *n, Limb n0, int m, int bits, Limb *rr, Limb *t,
                    Limb *scratch) {
  for (int i = 0; i < m; ++i) rr[i] = 0;
  rr[(bits - 1) / 64] = (Limb)1 << ((bits - 1) % 64);  // below n, which has bits bits
  // 64 m - bits + 2 doublings make 2^(64 m + 1) mod n = 2 R mod n; each
  // takes n away where 2x is not below it (a bit out of the top, or no
  // borrow).
  for (int d = 0; d < 64 * m - bits + 2; ++d) {
    const Limb top = rr[m - 1] >> 63;
    for (int i = m - 1; i > 0; --i) rr[i] = (rr[i] << 1) | (rr[i - 1] >> 63);
    rr[0] <<= 1;
    FinalSubtract(t, rr, top, n, m);
    for (int i = 0; i < m; ++i) rr[i] = t[i];
  }
  // The form of 2^k is 2^k R: a square doubles k, a product by the form of
  // 2 adds one. From k = 1 along the bits of 64 m to k = 64 m: R^2.
  for (int i = 0; i < m; ++i) t[i] = rr[i];
  const unsigned int w = 64u * (unsigned int)m;
  for (int b = 30 - __builtin_clz(w); b >= 0; --b) {
    kern.sqr(rr, rr, n, n0, m, scratch);
    if ((w >> b) & 1) kern.mul(rr, rr, t, n, n0, m, scratch);
  }
}

void MontModulusSet(MontModulus *known, const CMPInt *n, bool publicModulus) {
  known->m = 0;
  const int m = LimbCount(n);
  if (m < 1 || m > MontModulus::kMaxLimbs || n->value[n->length - 1] == 0 || CMP_IsCMPEven(n))
    return;
  if (n->length == 1 && n->value[0] == 1) return;
  Limb work[5 * MontModulus::kMaxLimbs + 3];
  ToLimbs(n, known->n, m);
  MontRR(known->n, m, known->rr, work);
  if (!publicModulus) VK_Wipe(work, sizeof work);
  known->n0 = cmpm::NegInverse(known->n[0]);
  known->m = m;
}

void MontModulusWipe(MontModulus *known) { VK_Wipe(known, sizeof *known); }

int MontModMultiply(const MontModulus *known, const CMPInt *a, const CMPInt *b, CMPInt *result) {
  const int m = known->m;
  if (LimbCount(a) > m || LimbCount(b) > m) return CMP_BAD_ARGUMENT;
  Limb al[MontModulus::kMaxLimbs], bl[MontModulus::kMaxLimbs];
  Limb scratch[2 * MontModulus::kMaxLimbs + 2];
  ToLimbs(a, al, m);
  ToLimbs(b, bl, m);
  const cmpm::Kernels kern = cmpm::SelectKernels(m);
  // a b < R n, so the first product, a b / R mod n, is below n; the product
  // by R^2 takes out the 1 / R.
  kern.mul(al, al, bl, known->n, known->n0, m, scratch);
  kern.mul(al, al, known->rr, known->n, known->n0, m, scratch);
  const int status = FromLimbs(al, m, result);
  VK_Wipe(al, sizeof al);
  VK_Wipe(bl, sizeof bl);
  VK_Wipe(scratch, sizeof scratch);
  return status;
}

void MontModulusReduceIn(const MontModulus *known, const CMPInt *x, Limb *out, Limb *work) {
  const int m = known->m, lx = LimbCount(x);
  if (lx < m) {
    ToLimbs(x, out, m);
    return;
  }
  Limb *u = work;  // x, then the division's lx + m + 1 limbs
  ToLimbs(x, u, lx);
  DivModLimbs(u, lx, known->n, m, nullptr, out, work + lx);
}

void MontModulusReduce(const MontModulus *known, const CMPInt *x, Limb *out) {
  if (LimbCount(x) < known->m) {
    ToLimbs(x, out, known->m);  // nothing to divide, nothing to clear
    return;
  }
  // x's room and the division's, cleared as two blocks (the T_ calls the
  // callers' sequences hold).
  constexpr int kRoom = 2 * MontModulus::kMaxLimbs, kDivision = 3 * MontModulus::kMaxLimbs + 1;
  Limb work[kRoom + kDivision];
  MontModulusReduceIn(known, x, out, work);
  VK_Wipe(work, kRoom * sizeof(Limb));
  VK_Wipe(work + kRoom, kDivision * sizeof(Limb));
}

void MontPowPublic(const MontModulus *known, const Limb *x, const CMPInt *e, Limb *out) {
  const int m = known->m;
  const cmpm::Kernels kern = cmpm::SelectKernels(m);
  Limb base[MontModulus::kMaxLimbs], acc[MontModulus::kMaxLimbs];
  Limb scratch[2 * MontModulus::kMaxLimbs + 2];
  kern.mul(base, x, known->rr, known->n, known->n0, m, scratch);  // x R
  for (int i = 0; i < m; ++i) acc[i] = base[i];
  const int bits = CMP_BitLengthOfCMPInt(e);
  for (int bit = bits - 2; bit >= 1; --bit) {
    kern.sqr(acc, acc, known->n, known->n0, m, scratch);
    if ((e->value[bit / 32] >> (bit % 32)) & 1u)
      kern.mul(acc, acc, base, known->n, known->n0, m, scratch);
  }
  if (bits >= 2) kern.sqr(acc, acc, known->n, known->n0, m, scratch);
  // Out of Montgomery form with the last product: by x itself (not x R) for
  // an odd e, else by 1.
  for (int i = 0; i < m; ++i) base[i] = 0;
  base[0] = 1;
  const Limb *last = bits >= 2 && (e->value[0] & 1u) ? x : base;
  kern.mul(out, acc, last, known->n, known->n0, m, scratch);
  VK_Wipe(acc, sizeof acc);
  VK_Wipe(scratch, sizeof scratch);
}

namespace {

int BitOf(const CMPInt *x, int i) { return (int)((x->value[i / 32] >> (i % 32)) & 1u); }

// Window width for one exponent of a simultaneous power: the odd powers up
// to 2^W - 1 cost 2^(W-1) products, each window one.
int JointWidth(int bits) {
  if (bits > 239) return 5;
  if (bits > 79) return 4;
  if (bits > 23) return 3;
  if (bits > 5) return 2;
  return 1;
}
constexpr int kMaxWidth = 5;

// digit[j] = the odd value of the window a left-to-right sliding walk of e
// (bits long, width W) closes at bit j; 0 where none closes.
void Windows(const CMPInt *e, int bits, int W, unsigned char *digit) {
  for (int i = 0; i < bits; ++i) digit[i] = 0;
  for (int i = bits - 1; i >= 0;) {
    if (!BitOf(e, i)) {
      --i;
      continue;
    }
    int j = i - W + 1 < 0 ? 0 : i - W + 1;
    while (!BitOf(e, j)) ++j;
    int v = 0;
    for (int t = i; t >= j; --t) v = (v << 1) | BitOf(e, t);
    digit[j] = (unsigned char)v;
    i = j - 1;
  }
}

// The bit positions at which CMP_ModExp polls for an exponent of bits bits:
// P0, P0 - w, ... down to 0.
struct PollPlan {
  int p0, w;
  bool At(int p) const { return p <= p0 && (p0 - p) % w == 0; }
};
PollPlan PollsOf(int bits) {
  const int w = CMP_ComputeLogOfTableSize(bits);
  return {bits - (bits < w ? bits : w) - 1, w};
}

// table[k] = x^(2k + 1) R mod n for k below 2^(W-1).
void OddPowers(const cmpm::Kernels &kern, const MontModulus *known, const Limb *x, int W,
               Limb *table, Limb *square, Limb *scratch) {
  const int m = known->m;
  kern.mul(table, x, known->rr, known->n, known->n0, m, scratch);
  if (W == 1) return;
  kern.sqr(square, table, known->n, known->n0, m, scratch);
  for (int k = 1; k < 1 << (W - 1); ++k)
    kern.mul(table + k * m, table + (k - 1) * m, square, known->n, known->n0, m, scratch);
}

}  // namespace

int MontPowPublic2(const MontModulus *known, const Limb *x1, const CMPInt *e1, const Limb *x2,
                   const CMPInt *e2, Limb *out, SurrenderContext *surrender, KernelChoice choice) {
  constexpr int kMaxBits = 64 * MontModulus::kMaxLimbs;
  const int m = known->m, b1 = CMP_BitLengthOfCMPInt(e1), b2 = CMP_BitLengthOfCMPInt(e2);
  if (b1 > kMaxBits || b2 > kMaxBits) return CMP_BAD_ARGUMENT;
  const bool polling = surrender != nullptr && surrender->Surrender != nullptr;
  // Each exponentiation polls when it starts and once its table is seeded.
  for (int i = 0; polling && i < 4; ++i)
    if (CheckSurrender(surrender)) return CMP_CANCELLED;
  const cmpm::Kernels kern = cmpm::SelectKernels(m, choice == KernelChoice::PortableOnly);
  const int W1 = JointWidth(b1), W2 = JointWidth(b2);
  unsigned char d1[kMaxBits], d2[kMaxBits];
  Windows(e1, b1, W1, d1);
  Windows(e2, b2, W2, d2);
  Limb t1[(1 << (kMaxWidth - 1)) * MontModulus::kMaxLimbs];
  Limb t2[(1 << (kMaxWidth - 1)) * MontModulus::kMaxLimbs];
  Limb acc[MontModulus::kMaxLimbs], scratch[2 * MontModulus::kMaxLimbs + 2];
  OddPowers(kern, known, x1, W1, t1, acc, scratch);
  OddPowers(kern, known, x2, W2, t2, acc, scratch);
  const PollPlan q1 = PollsOf(b1), q2 = PollsOf(b2);
  bool started = false;
  // The window of one exponent that closes at bit i, if any.
  auto multiply = [&](const unsigned char *digit, int bits, const Limb *table, int i) {
    if (i >= bits || digit[i] == 0) return;
    const Limb *power = table + (digit[i] >> 1) * m;
    if (started) {
      kern.mul(acc, acc, power, known->n, known->n0, m, scratch);
    } else {
      for (int t = 0; t < m; ++t) acc[t] = power[t];
      started = true;
    }
  };
  for (int i = (b1 > b2 ? b1 : b2) - 1; i >= 0; --i) {
    if (polling &&
        ((q1.At(i) && CheckSurrender(surrender)) || (q2.At(i) && CheckSurrender(surrender))))
      return CMP_CANCELLED;
    if (started) kern.sqr(acc, acc, known->n, known->n0, m, scratch);
    multiply(d1, b1, t1, i);
    multiply(d2, b2, t2, i);
  }
  // Out of Montgomery form by a product with 1 (x^0 y^0 = 1 directly).
  for (int t = 0; t < m; ++t) out[t] = 0;
  out[0] = 1;
  if (started) kern.mul(out, acc, out, known->n, known->n0, m, scratch);
  return 0;
}

}  // namespace veska
