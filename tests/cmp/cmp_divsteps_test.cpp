// The division-step inverse against GMP's mpz_invert: moduli of 1 to 64
// limbs with the top bit set and not, and the values at the edges of the
// steps (0, 1, n - 1, a shared factor, few bits, an all-ones modulus),
// through the limb routine and the CMPInt one; the CMPInt one allocates
// what the binary method does.
#include <gmp.h>
#include <gtest/gtest.h>

#include <vector>

#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp_test_util.h"
#include "support/t_counting.h"

using namespace veska;
using namespace cmptest;

namespace {

std::vector<Limb> LimbsOf(mpz_srcptr z, int n) {
  std::vector<Limb> out(n, 0);
  size_t count = 0;
  mpz_export(out.data(), &count, -1, sizeof(Limb), 0, 0, z);
  return out;
}

enum class Value { Zero, One, MinusOne, Random, FewBits, SharedFactor };
constexpr Value kValues[] = {Value::Zero,   Value::One,     Value::MinusOne,
                             Value::Random, Value::FewBits, Value::SharedFactor};

TEST(CmpDivsteps, MatchesGmpFrom1To64Limbs) {
  Random rnd(28);
  for (int limbs = 1; limbs <= 64; limbs += limbs < 18 ? 1 : 5) {
    // The modulus's top bit set, a few bits short of the limb, all ones.
    for (int shape = 0; shape < 3; ++shape) {
      for (Value kind : kValues) {
        Mpz n, a, f, expect;
        const unsigned long bits = 64 * (unsigned long)limbs - (shape == 1 ? 1 + rnd.Below(40) : 0);
        mpz_urandomb(n, rnd.state, bits);
        mpz_setbit(n, bits - 1);
        mpz_setbit(n, 0);
        if (shape == 2) mpz_ui_pow_ui(n, 2, bits), mpz_sub_ui(n, n, 1);
        if (mpz_cmp_ui(n.v, 1) == 0) mpz_set_ui(n, 3);
        mpz_urandomm(a, rnd.state, n);
        switch (kind) {
          case Value::Zero:
            mpz_set_ui(a, 0);
            break;
          case Value::One:
            mpz_set_ui(a, 1);
            break;
          case Value::MinusOne:
            mpz_sub_ui(a, n, 1);
            break;
          case Value::FewBits:
            mpz_set_ui(a, 1 + rnd.Below(1000));
            mpz_mod(a, a, n);
            break;
          case Value::SharedFactor:  // n = f n', a = f a' (n keeps its length)
            mpz_set_ui(f, 3 + 2 * rnd.Below(50));
            mpz_fdiv_q(n, n, f);
            mpz_setbit(n, 0);
            mpz_mul(n, n, f);
            mpz_mul(a, a, f);
            mpz_mod(a, a, n);
            break;
          default:
            break;
        }
        const int m = (int)((mpz_sizeinbase(n, 2) + 63) / 64);
        const bool invertible = mpz_invert(expect, a, n) != 0;
        SCOPED_TRACE(::testing::Message()
                     << limbs << " limbs, shape " << shape << ", value " << (int)kind);

        std::vector<Limb> pl = LimbsOf(n, m), al = LimbsOf(a, m), r(m);
        DivstepModulus c;
        DivstepPrepare(pl.data(), m, &c);
        std::vector<std::int64_t> work(DivstepWork(c.s62));
        const Limb mask = DivstepInvert(&c, pl.data(), al.data(), r.data(), work.data());
        ASSERT_EQ(invertible ? ~(Limb)0 : 0, mask);
        if (invertible) {
          ASSERT_EQ(LimbsOf(expect, m), r);
        }
        // In place.
        DivstepInvert(&c, pl.data(), al.data(), al.data(), work.data());
        ASSERT_EQ(r, al);

        Int x, nn, out;
        FromMpz(&x, a);
        FromMpz(&nn, n);
        const int status = InvertOddSecret(&x, &nn, &out);
        if (invertible) {
          ASSERT_EQ(0, status);
          ASSERT_TRUE(Equals(expect, &out));
        } else {
          ASSERT_EQ(CMP_NO_INVERSE, status);
        }
      }
    }
  }
}

// Moduli of 204 to 256 bits take the shorter step bound of the start at
// 1/2: the curve primes and orders there, the lengths at both ends
// of that range, against GMP on the values at the edges and random ones.
TEST(CmpDivsteps, ShortBoundMatchesGmp) {
  const char *kModuli[] = {
      "ffffffffffffffffffffffffffffffff000000000000000000000001",          // P-224 p
      "ffffffffffffffffffffffffffff16a2e0b8f03e13dd29455c5c2a3d",          // P-224 n
      "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",  // P-256 p
      "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",  // P-256 n
      "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",  // brainpoolP256r1 p
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // 2^256 - 1
      "8000000000000000000000000000000000000000000000000000000000000001",  // 2^255 + 1
      "fffffffffffffffffffffffffffffffffffffffffffffffffff",               // 204 bits
      "800000000000000000000000000000000000000000000000001",               // 204 bits
      "7ffffffffffffffffffffffffffffffffffffffffffffffffff",               // 203 bits
  };
  Random rnd(30);
  for (const char *hex : kModuli) {
    Mpz n, a, expect;
    mpz_set_str(n, hex, 16);
    const int m = (int)((mpz_sizeinbase(n, 2) + 63) / 64);
    std::vector<Limb> pl = LimbsOf(n, m);
    DivstepModulus c;
    DivstepPrepare(pl.data(), m, &c);
    std::vector<std::int64_t> work(DivstepWork(c.s62));
    for (int i = 0; i < 300; ++i) {
      switch (i) {
        case 0:
          mpz_set_ui(a, 1);
          break;
        case 1:
          mpz_sub_ui(a, n, 1);
          break;
        case 2:  // 1/2
          mpz_add_ui(a, n, 1), mpz_fdiv_q_2exp(a, a, 1);
          break;
        case 3:  // a power of two
          mpz_set_ui(a, 0), mpz_setbit(a, mpz_sizeinbase(n, 2) - 2);
          break;
        default:
          mpz_urandomm(a, rnd.state, n);
          if (i % 3 == 0) mpz_fdiv_q_2exp(a, a, rnd.Below(mpz_sizeinbase(n, 2)));  // short values
      }
      SCOPED_TRACE(::testing::Message() << hex << ", case " << i);
      const bool invertible = mpz_invert(expect, a, n) != 0;
      std::vector<Limb> al = LimbsOf(a, m), r(m);
      ASSERT_EQ(invertible ? ~(Limb)0 : 0,
                DivstepInvert(&c, pl.data(), al.data(), r.data(), work.data()));
      if (invertible) {
        ASSERT_EQ(LimbsOf(expect, m), r);
      }
    }
  }
}

// Callers move between the two methods without changing their T_ traffic:
// the same allocations of the same sizes, each block cleared when freed.
TEST(CmpDivsteps, AllocatesWhatTheBinaryMethodDoes) {
  Random rnd(29);
  for (int words : {1, 2, 3, 16, 17, 32, 64, 128}) {
    for (bool invertible : {true, false}) {
      Mpz n, a;
      mpz_urandomb(n, rnd.state, 32 * (unsigned long)words);
      mpz_setbit(n, 32 * (unsigned long)words - 1);
      mpz_setbit(n, 0);
      if (!invertible) mpz_mul_ui(n, n, 3), mpz_set_ui(a, 3);
      if (invertible) mpz_set_ui(a, 2);
      Int x, nn;
      FromMpz(&x, a);
      FromMpz(&nn, n);
      std::vector<std::vector<size_t>> freed;
      std::vector<long> allocations;
      for (int method = 0; method < 2; ++method) {
        Int out;
        vktest::ResetCounts();
        const int status = method == 0 ? InvertOdd(&x, &nn, &out) : InvertOddSecret(&x, &nn, &out);
        EXPECT_EQ(invertible ? 0 : CMP_NO_INVERSE, status);
        allocations.push_back(vktest::Allocations());
        freed.emplace_back();
        for (const vktest::FreedBlock &b : vktest::Freed()) {
          EXPECT_TRUE(b.cleared);
          freed.back().push_back(b.size);
        }
        // The result's words as well.
        freed.back().push_back((size_t)out.v.space);
      }
      EXPECT_EQ(allocations[0], allocations[1]) << words << " words";
      EXPECT_EQ(freed[0], freed[1]) << words << " words";
    }
  }
}

}  // namespace
