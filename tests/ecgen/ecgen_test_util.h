// Helpers of the curve-generation tests: conversions between the signed,
// real and complex values and GMP integers.
#ifndef VESKA_TESTS_ECGEN_TEST_UTIL_H
#define VESKA_TESTS_ECGEN_TEST_UTIL_H

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>

#include "ecgen/cmpr_util.h"
#include "engines/md5_random.h"

namespace ecgentest {

using namespace veska;

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  explicit Mpz(const char *hex) { mpz_init_set_str(z, hex, 16); }
  explicit Mpz(long v) { mpz_init_set_si(z, v); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz &) = delete;
  Mpz &operator=(const Mpz &) = delete;
  operator mpz_ptr() { return z; }
  operator mpz_srcptr() const { return z; }
};

// |z| into x, normalised.
inline void FromMpz(CMPInt *x, mpz_srcptr z) {
  size_t count = (mpz_sizeinbase(z, 2) + 31) / 32;
  if (mpz_sgn(z) == 0) count = 1;
  ASSERT_EQ(0, CMP_reallocNoCopy((int)count + 1, x));
  for (size_t i = 0; i <= count; ++i) x->value[i] = 0;
  size_t written = 0;
  mpz_export(x->value, &written, -1, sizeof(CMPWord), 0, 0, z);
  x->length = (int32_t)count;
}

inline void ToMpz(mpz_ptr out, const CMPInt *x) {
  mpz_import(out, (size_t)x->length, -1, sizeof(CMPWord), 0, 0, x->value);
}

inline void SetSigned(CMPSignedInt *s, mpz_srcptr z) {
  FromMpz(&s->magnitude, z);
  s->sign = mpz_sgn(z) < 0 ? 1 : 0;
}

inline void SignedToMpz(mpz_ptr out, const CMPSignedInt *s) {
  ToMpz(out, &s->magnitude);
  if (s->sign != 0) mpz_neg(out, out);
}

// x = z * 2^(-32 point).
inline void SetReal(CMPReal *x, mpz_srcptr z, int point) {
  FromMpz(&x->mantissa, z);
  x->sign = mpz_sgn(z) < 0 ? 1 : 0;
  x->point = point;
}

inline void SetReal(CMPReal *x, const char *signedHex, int point) {
  Mpz z;
  mpz_set_str(z, signedHex, 16);
  SetReal(x, z, point);
}

// x * 2^(32 P), exact when x has at most P fractional words (else floored
// on the magnitude).
inline void RealToMpz(mpz_ptr out, const CMPReal *x, int P) {
  ToMpz(out, &x->mantissa);
  int shift = 32 * (P - x->point);
  if (shift >= 0)
    mpz_mul_2exp(out, out, (mp_bitcnt_t)shift);
  else
    mpz_fdiv_q_2exp(out, out, (mp_bitcnt_t)-shift);
  if (x->sign != 0) mpz_neg(out, out);
}

// An MD5 counter generator seeded with a string: the random source of the
// generation code.
struct Random {
  MD5RandomContext c;
  explicit Random(const char *seed) {
    A_MD5RandomInit(&c);
    A_MD5RandomUpdate(&c, reinterpret_cast<const unsigned char *>(seed),
                      (unsigned)std::strlen(seed));
  }
  DigestRandomContext *operator&() { return &c.generator; }
};

inline bool Normalised(const CMPInt *x) {
  return x->length >= 1 && x->length <= x->space &&
         (x->length == 1 || x->value[x->length - 1] != 0);
}

}  // namespace ecgentest

#endif
