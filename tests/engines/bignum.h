// GMP helpers for the prime and RSA tests: conversions between GMP
// integers, veska integers and big-endian octets, and a counting surrender
// function.
#ifndef VESKA_TESTS_ENGINES_BIGNUM_H
#define VESKA_TESTS_ENGINES_BIGNUM_H

#include <gmp.h>

#include <string>

#include "cmp/cmp.h"
#include "kat.h"

using namespace veska;

namespace engtest {

struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  explicit Mpz(unsigned long x) { mpz_init_set_ui(v, x); }
  explicit Mpz(const char *dec) { mpz_init_set_str(v, dec, 10); }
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

inline Mpz FromOctets(const unsigned char *p, std::size_t n) {
  Mpz z;
  if (n > 0) mpz_import(z, n, 1, 1, 1, 0, p);
  return z;
}
inline Mpz FromOctets(const Bytes &b) { return FromOctets(b.data(), b.size()); }

// Minimal big-endian octets (empty for 0), or exactly len octets.
inline Bytes ToOctets(mpz_srcptr z, std::size_t len = 0) {
  std::size_t n = (mpz_sizeinbase(z, 2) + 7) / 8;
  if (mpz_sgn(z) == 0) n = 0;
  Bytes out(len > n ? len : n, 0);
  std::size_t count = 0;
  if (n > 0) mpz_export(out.data() + (out.size() - n), &count, 1, 1, 1, 0, z);
  return out;
}

// Owning veska integer.
struct Int {
  CMPInt v;
  Int() { CMP_Constructor(&v); }
  explicit Int(mpz_srcptr z) {
    CMP_Constructor(&v);
    Bytes b = ToOctets(z, 1);  // at least one octet: 0 is "00"
    CMP_OctetStringToCMPInt(b.data(), (unsigned)b.size(), &v);
  }
  explicit Int(unsigned long x) : Int(Mpz(x)) {}
  ~Int() { CMP_Destructor(&v); }
  Int(const Int &) = delete;
  Int &operator=(const Int &) = delete;
  CMPInt *operator&() { return &v; }
  const CMPInt *operator&() const { return &v; }
  Mpz Z() const {
    Mpz z;
    for (int i = v.length - 1; i >= 0; --i) {
      mpz_mul_2exp(z, z, 32);
      mpz_add_ui(z, z, v.value[i]);
    }
    return z;
  }
};

// Surrender function that counts its polls and cancels from poll number
// cancelAt on (never when 0).
struct Surrender {
  long polls = 0;
  long cancelAt = 0;
  SurrenderContext context{&Surrender::Poll, this, nullptr};
  static int Poll(void *handle) {
    auto *self = static_cast<Surrender *>(handle);
    ++self->polls;
    return self->cancelAt != 0 && self->polls >= self->cancelAt ? 1 : 0;
  }
};

inline std::string Dec(mpz_srcptr z) {
  char *s = mpz_get_str(nullptr, 10, z);
  std::string out(s);
  void (*freefunc)(void *, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  freefunc(s, out.size() + 1);
  return out;
}

}  // namespace engtest

#endif
