// Helpers shared by the integer tests: an owning CMPInt, conversions to and
// from GMP, random operands with edge values, a counting surrender function.
#ifndef VESKA_TESTS_CMP_TEST_UTIL_H
#define VESKA_TESTS_CMP_TEST_UTIL_H

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmp/cmp.h"
#include "veska/t_routines.h"
#include "support/gmp.h"

using namespace veska;
using vktest::Mpz;

namespace cmptest {

struct Int {
  CMPInt v;
  Int() { CMP_Constructor(&v); }
  explicit Int(std::initializer_list<CMPWord> words) {
    CMP_Constructor(&v);
    Set(std::vector<CMPWord>(words));
  }
  ~Int() { CMP_Destructor(&v); }
  Int(const Int &) = delete;
  Int &operator=(const Int &) = delete;
  CMPInt *operator&() { return &v; }
  // Little-endian words, normalised.
  void Set(const std::vector<CMPWord> &words) {
    int n = (int)words.size();
    EXPECT_EQ(0, CMP_reallocNoCopy(n + 1, &v));
    for (int i = 0; i < n; ++i) v.value[i] = words[i];
    v.length = n;
    while (v.length > 1 && v.value[v.length - 1] == 0) --v.length;
  }
  std::vector<CMPWord> Words() const { return std::vector<CMPWord>(v.value, v.value + v.length); }
};

// A record holding a normalised value: length >= 1 and top word non-zero
// unless the value is the one-word zero.
inline bool Normalised(const CMPInt *x) {
  return x->length >= 1 && x->length <= x->space &&
         (x->length == 1 || x->value[x->length - 1] != 0);
}

inline void ToMpz(mpz_ptr out, const CMPInt *x) {
  mpz_import(out, (size_t)x->length, -1, sizeof(CMPWord), 0, 0, x->value);
}

inline void FromMpz(CMPInt *x, mpz_srcptr z) {
  size_t count = (mpz_sizeinbase(z, 2) + 31) / 32;
  if (count == 0) count = 1;
  ASSERT_EQ(0, CMP_reallocNoCopy((int)count + 1, x));
  for (size_t i = 0; i < count; ++i) x->value[i] = 0;
  size_t written = 0;
  mpz_export(x->value, &written, -1, sizeof(CMPWord), 0, 0, z);
  x->length = (int32_t)count;
}

// Compares a CMPInt with a GMP value, and checks it is normalised.
inline ::testing::AssertionResult Equals(mpz_srcptr expected, const CMPInt *actual) {
  if (!Normalised(actual)) return ::testing::AssertionFailure() << "not normalised";
  Mpz got;
  ToMpz(got, actual);
  if (mpz_cmp(got, expected) == 0) return ::testing::AssertionSuccess();
  char *e = mpz_get_str(nullptr, 16, expected), *g = mpz_get_str(nullptr, 16, got);
  auto failure = ::testing::AssertionFailure() << "expected " << e << " got " << g;
  void (*freefunc)(void *, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  freefunc(e, strlen(e) + 1);
  freefunc(g, strlen(g) + 1);
  return failure;
}

// Random operands of 1..maxWords words; one in four is an edge value
// (0, 1, all-ones words, a single top bit, sparse words).
struct Random {
  gmp_randstate_t state;
  explicit Random(unsigned long seed) {
    gmp_randinit_default(state);
    gmp_randseed_ui(state, seed);
  }
  ~Random() { gmp_randclear(state); }
  unsigned long Below(unsigned long n) { return gmp_urandomm_ui(state, n); }
  void Operand(mpz_ptr z, int words) {
    switch (Below(8)) {
      case 0:
        mpz_set_ui(z, Below(3));  // 0, 1, 2
        return;
      case 1:
        mpz_ui_pow_ui(z, 2, 32 * (unsigned long)words);
        mpz_sub_ui(z, z, 1);  // all ones
        return;
      case 2:
        mpz_ui_pow_ui(z, 2, 32 * (unsigned long)words - 1 - Below(32));
        return;
      case 3:
        mpz_rrandomb(z, state, 32 * (unsigned long)words);  // long runs of ones and zeros
        return;
      default:
        mpz_urandomb(z, state, 32 * (unsigned long)words);
    }
  }
  int Words(int maxWords) { return 1 + (int)Below((unsigned long)maxWords); }
};

// A surrender function that counts its calls and answers stopAt's call with 1.
struct Counter {
  int calls = 0;
  int stopAt = -1;  // 1-based call number that answers non-zero; -1 never
  SurrenderContext context{&Counter::Call, this, nullptr};
  static int Call(void *handle) {
    Counter *self = (Counter *)handle;
    self->calls += 1;
    return self->calls == self->stopAt ? 7 : 0;
  }
};

#ifdef VESKA_SANITIZE_BUILD
constexpr int kScale = 4;  // fewer iterations under the sanitizers
#else
constexpr int kScale = 1;
#endif

}  // namespace cmptest

#endif
