// Shared helpers for the binary-field tests: a scripted random generator,
// conversions between veska records and OpenSSL BIGNUM polynomials, and an
// irreducibility test built only from OpenSSL's GF(2^m) routines.
#ifndef VESKA_TESTS_EC_F2M_TEST_UTIL_H
#define VESKA_TESTS_EC_F2M_TEST_UTIL_H

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ec/f2m.h"
#include "ec/f2pn.h"
#include "engines/digest_random.h"

using namespace veska;

namespace f2mtest {

using Bytes = std::vector<unsigned char>;

// A DigestRandomContext whose "digest" hands out scripted octets, then
// octets of a seeded generator (or zeros when `zeros` is set).
struct ScriptRandom {
  DigestRandomContext gen;  // first: the code under test sees only this
  unsigned char buffers[12];
  Bytes script;
  std::size_t pos = 0;
  std::mt19937 rng;
  bool zeros = false;
  long finals = 0;

  static void Update(void *, const unsigned char *, unsigned int) {}
  static void Final(void *context, unsigned char *digest) {
    auto *s = static_cast<ScriptRandom *>(context);
    s->finals++;
    for (int i = 0; i < 4; i++) {
      if (s->pos < s->script.size())
        digest[i] = s->script[s->pos++];
      else
        digest[i] = s->zeros ? 0 : (unsigned char)s->rng();
    }
  }
  explicit ScriptRandom(unsigned seed = 1, Bytes s = {}) : script(std::move(s)), rng(seed) {
    static const DigestOps ops = {Update, Final};
    for (auto &b : buffers) b = 0;
    A_DigestRandomInit(&gen, 4, buffers);
    gen.ops = &ops;
    gen.updatesLeft = 0;
  }
  long Drawn() const { return 4 * finals - (long)gen.outputAvailable; }
  DigestRandomContext *get() { return &gen; }
};

struct BnCtx {
  BN_CTX *ctx = BN_CTX_new();
  ~BnCtx() { BN_CTX_free(ctx); }
  operator BN_CTX *() const { return ctx; }
};

struct Bn {
  BIGNUM *b = BN_new();
  Bn() = default;
  Bn(const Bn &) = delete;
  ~Bn() { BN_free(b); }
  operator BIGNUM *() const { return b; }
};

// Polynomial from exponents (any order).
inline void SetExps(BIGNUM *b, const std::vector<int> &exps) {
  BN_zero(b);
  for (int e : exps) BN_set_bit(b, e);
}

inline Bytes BnBytes(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}

// Element <-> BIGNUM through the element's own octet form.
inline void ToBn(F2M *e, BIGNUM *b) {
  Bytes o((e->m + 7) / 8);
  unsigned int len = 0;
  ASSERT_EQ(F2M_FE2OS(e, (unsigned)o.size(), &len, o.data()), 0);
  ASSERT_EQ(len, o.size());
  BN_bin2bn(o.data(), (int)o.size(), b);
}
inline void FromBn(const BIGNUM *b, F2M *e) {
  Bytes o((e->m + 7) / 8);
  ASSERT_GE(BN_bn2binpad(b, o.data(), (int)o.size()), 0);
  ASSERT_EQ(F2M_OS2FE(o.data(), (unsigned)o.size(), e), 0);
}

// General-form F2PN <-> BIGNUM through the words directly.
inline void PolyFromBn(const BIGNUM *b, F2PN *p) {
  int bits = BN_num_bits(b);
  int degree = bits == 0 ? 0 : bits - 1;
  ASSERT_EQ(F2PN_realloc(degree, p), 0);
  unsigned int words = (unsigned)degree / 32 + 1;
  Bytes o(4 * words);
  BN_bn2binpad(b, o.data(), (int)o.size());
  for (unsigned int i = 0; i < words; i++) {
    const unsigned char *q = &o[o.size() - 4 * (i + 1)];
    p->words[i] =
        (std::uint32_t)q[0] << 24 | (std::uint32_t)q[1] << 16 | (std::uint32_t)q[2] << 8 | q[3];
  }
  p->degree = degree;
  p->form = F2PN_GENERAL;
}
inline void PolyToBn(const F2PN *p, BIGNUM *b) {
  BN_zero(b);
  for (int i = 0; i <= p->degree; i++)
    if ((p->words[i / 32] >> (i % 32)) & 1) BN_set_bit(b, i);
}

// Remainder and gcd by plain shift-and-add on BIGNUMs (OpenSSL's own
// BN_GF2m_mod and BN_GF2m_mod_inv take at most pentanomial moduli).
inline void Mod(BIGNUM *r, const BIGNUM *a, const BIGNUM *p) {
  Bn t;
  BN_copy(r, a);
  int dp = BN_num_bits(p) - 1;
  while (BN_num_bits(r) - 1 >= dp) {
    BN_lshift(t, p, BN_num_bits(r) - 1 - dp);
    BN_GF2m_add(r, r, t);
  }
}
inline void Gcd(BIGNUM *g, const BIGNUM *a, const BIGNUM *b) {
  Bn x, y, r;
  BN_copy(x, a);
  BN_copy(y, b);
  while (!BN_is_zero(y)) {
    Mod(r, x, y);
    BN_copy(x, y);
    BN_copy(y, r);
  }
  BN_copy(g, x);
}

// Rabin's test with OpenSSL arithmetic: f of degree n is irreducible iff
// x^(2^n) = x mod f and gcd(x^(2^(n/q)) - x, f) = 1 for each prime q | n.
inline bool OracleIrreducible(const BIGNUM *f) {
  int n = BN_num_bits(f) - 1;
  if (n < 1) return false;
  BnCtx ctx;
  Bn x, xm, s, d, g;
  BN_set_word(x, 2);
  Mod(xm, x, f);
  BN_copy(s, xm);
  for (int i = 0; i < n; i++) BN_GF2m_mod_sqr(s, s, f, ctx);
  if (BN_cmp(s, xm) != 0) return false;
  int rest = n;
  for (int q = 2; q <= rest; q++) {
    if (rest % q != 0) continue;
    while (rest % q == 0) rest /= q;
    BN_copy(s, xm);
    for (int i = 0; i < n / q; i++) BN_GF2m_mod_sqr(s, s, f, ctx);
    BN_GF2m_add(d, s, xm);
    Gcd(g, d, f);
    if (!BN_is_one(g)) return false;
  }
  return true;
}

}  // namespace f2mtest

#endif
