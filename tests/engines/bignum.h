// GMP helpers for the prime and RSA tests: conversions between GMP
// integers, veska integers and big-endian octets, and a counting surrender
// function.
#ifndef VESKA_TESTS_ENGINES_BIGNUM_H
#define VESKA_TESTS_ENGINES_BIGNUM_H

#include <gmp.h>

#include <string>

#include "cmp/cmp.h"
#include "kat.h"
#include "support/gmp.h"

using namespace veska;

namespace engtest {

using vktest::Mpz;
using vktest::MpzFromDecimal;
using vktest::MpzFromOctets;
using vktest::MpzToOctets;

// Owning veska integer.
struct Int {
  CMPInt v;
  Int() { CMP_Constructor(&v); }
  explicit Int(mpz_srcptr z) {
    CMP_Constructor(&v);
    Bytes b = MpzToOctets(z, 1);  // at least one octet: 0 is "00"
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
