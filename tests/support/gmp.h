// The GMP integer the oracle tests share: it owns its mpz_t and converts to
// GMP's pointer types, so it goes straight into mpz_ calls.
#ifndef VESKA_TESTS_SUPPORT_GMP_H
#define VESKA_TESTS_SUPPORT_GMP_H

#include <gmp.h>

#include <cstddef>

#include "support/test_bytes.h"

namespace vktest {

struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  explicit Mpz(unsigned long x) { mpz_init_set_ui(v, x); }
  // Hex digits, no prefix.
  explicit Mpz(const char *hex) { mpz_init_set_str(v, hex, 16); }
  explicit Mpz(mpz_srcptr o) { mpz_init_set(v, o); }
  Mpz(const Mpz &o) { mpz_init_set(v, o.v); }
  Mpz &operator=(const Mpz &o) {
    mpz_set(v, o.v);
    return *this;
  }
  ~Mpz() { mpz_clear(v); }
  operator mpz_ptr() { return v; }
  operator mpz_srcptr() const { return v; }
  // For GMP's macros, which look into their argument.
  __mpz_struct *operator->() { return v; }
  const __mpz_struct *operator->() const { return v; }
};

inline Mpz MpzFromDecimal(const char *digits) {
  Mpz z;
  mpz_set_str(z, digits, 10);
  return z;
}

// The big-endian unsigned integer in n octets.
inline Mpz MpzFromOctets(const unsigned char *p, std::size_t n) {
  Mpz z;
  if (n > 0) mpz_import(z, n, 1, 1, 1, 0, p);
  return z;
}
inline Mpz MpzFromOctets(const Bytes &b) { return MpzFromOctets(b.data(), b.size()); }

// Big-endian octets of z >= 0: the fewest (none for 0), left-padded with
// zeros to at least minLen.
inline Bytes MpzToOctets(mpz_srcptr z, std::size_t minLen = 0) {
  std::size_t n = mpz_sgn(z) == 0 ? 0 : (mpz_sizeinbase(z, 2) + 7) / 8;
  Bytes out(minLen > n ? minLen : n, 0);
  std::size_t count = 0;
  if (n > 0) mpz_export(out.data() + (out.size() - n), &count, 1, 1, 1, 0, z);
  return out;
}

}  // namespace vktest

#endif
