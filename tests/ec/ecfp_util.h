// Helpers of the prime-field tests: owning integers and polynomials,
// conversions to GMP and OpenSSL, a seeded MD5 random generator, a counting
// surrender function.
#ifndef VESKA_TESTS_EC_ECFP_UTIL_H
#define VESKA_TESTS_EC_ECFP_UTIL_H

#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "cmp/cmp.h"
#include "ec/ecfp.h"
#include "ec/fp.h"
#include "engines/md5_random.h"
#include "support/gmp.h"

using namespace veska;
using vktest::Mpz;

namespace ecfptest {

#ifdef VESKA_SANITIZE_BUILD
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

// Copying is deleted because a member-wise copy would leave two owners of one word buffer, both
// running CMP_Destructor. The overloaded & yields the inner CMPInt, so an Int is passed to library
// calls like a plain one.
struct Int {
  CMPInt v;
  Int() { CMP_Constructor(&v); }
  ~Int() { CMP_Destructor(&v); }
  Int(const Int &) = delete;
  Int &operator=(const Int &) = delete;
  CMPInt *operator&() { return &v; }
};

inline void ToMpz(mpz_ptr out, const CMPInt *x) {
  // Order -1 takes the least significant word first, and the result is never negative.
  mpz_import(out, (size_t)x->length, -1, sizeof(CMPWord), 0, 0, x->value);
}

inline void FromMpz(CMPInt *x, mpz_srcptr z) {
  // Rounds the bit length up to words: 33 bits give (33 + 31) / 32 = 2.
  size_t count = (mpz_sizeinbase(z, 2) + 31) / 32;
  if (count == 0) count = 1;
  ASSERT_EQ(0, CMP_reallocNoCopy((int)count + 1, x));
  // mpz_export writes nothing for zero, so the words are cleared beforehand and the length comes
  // from count. Zero thus ends as one zero word.
  for (size_t i = 0; i < count; ++i) x->value[i] = 0;
  size_t written = 0;
  mpz_export(x->value, &written, -1, sizeof(CMPWord), 0, 0, z);
  x->length = (int32_t)count;
}

inline bool Same(mpz_srcptr expected, const CMPInt *actual) {
  Mpz got;
  ToMpz(got, actual);
  // Equal value is not enough: {5, 0} with length 2 equals 5 but fails here, because the top word
  // may be zero only at length 1. Length 0 fails too.
  bool normal =
      actual->length >= 1 && (actual->length == 1 || actual->value[actual->length - 1] != 0);
  return normal && mpz_cmp(got, expected) == 0;
}

inline void BnToMpz(mpz_ptr out, const BIGNUM *b) {
  // The extra octet keeps the buffer non-empty for zero, where BN_num_bytes is 0.
  std::vector<unsigned char> buf((size_t)BN_num_bytes(b) + 1);
  int n = BN_bn2bin(b, buf.data());
  mpz_import(out, (size_t)n, 1, 1, 0, 0, buf.data());
}

inline void MpzToBn(BIGNUM *b, mpz_srcptr z) {
  std::vector<unsigned char> buf(mpz_sizeinbase(z, 256) + 1);
  size_t n = 0;
  mpz_export(buf.data(), &n, 1, 1, 0, 0, z);
  BN_bin2bn(buf.data(), (int)n, b);
}

inline void SetU64(CMPInt *x, uint64_t v) {
  ASSERT_EQ(0, CMP_reallocNoCopy(3, x));
  x->value[0] = (CMPWord)v;
  x->value[1] = (CMPWord)(v >> 32);
  // Keeps the form that Same demands: 0x100000005 becomes {5, 1} with length 2, while 7 and 0 get
  // length 1.
  x->length = x->value[1] != 0 ? 2 : 1;
}

inline uint64_t GetU64(const CMPInt *x) {
  // A longer value fails the test but does not stop it; the words above the second are then
  // ignored.
  EXPECT_LE(x->length, 2);
  uint64_t v = x->length > 0 ? x->value[0] : 0;
  if (x->length > 1) v |= (uint64_t)x->value[1] << 32;
  return v;
}

// Polynomial owned by the test, built from GMP coefficients (constant first).
struct Poly {
  FpPN f;
  Poly() { FpPN_Constructor(&f); }
  ~Poly() { FpPN_Destructor(&f); }
  Poly(const Poly &) = delete;
  Poly &operator=(const Poly &) = delete;
  FpPN *operator&() { return &f; }
  void Set(const std::vector<uint64_t> &c) {
    // Takes the degree, not the number of coefficients: {3, 0, 1} is x^2 + 3 and asks for degree
    // 2. Zero leading coefficients are not trimmed.
    ASSERT_EQ(0, FpPN_ReallocNoCopy((int)c.size() - 1, &f));
    for (size_t i = 0; i < c.size(); ++i) SetU64(&f.coefficients[i], c[i]);
    f.degree = (int)c.size() - 1;
  }
  std::vector<uint64_t> Get() const {
    std::vector<uint64_t> c;
    for (int i = 0; i <= f.degree; ++i) c.push_back(GetU64(&f.coefficients[i]));
    return c;
  }
};

// A seeded MD5 digest-counter generator.
struct Random {
  MD5RandomContext ctx;
  explicit Random(const std::string &seed) {
    A_MD5RandomInit(&ctx);
    A_MD5RandomUpdate(&ctx, (const unsigned char *)seed.data(), (unsigned int)seed.size());
  }
  DigestRandomContext *operator&() { return &ctx.generator; }
};

struct Counter {
  int calls = 0;
  // The count starts at 1 on the first call, so -1 never matches. With 3, the third call alone
  // returns 1.
  int stopAt = -1;
  // Holds this object's address, so a Counter must stay in place while the context is in use; a
  // copy would still count into the original.
  SurrenderContext context{&Counter::Call, this, nullptr};
  static int Call(void *handle) {
    Counter *self = (Counter *)handle;
    self->calls += 1;
    return self->calls == self->stopAt ? 1 : 0;
  }
};

}  // namespace ecfptest

#endif
