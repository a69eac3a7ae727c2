// Differential tests against GMP on random operands of 1 to 130 words with
// edge values mixed in.
#include <gmp.h>
#include <gtest/gtest.h>

#include "cmp/cmp.h"
#include "cmp/cmp_limbs.h"
#include "cmp_test_util.h"

using namespace veska;

using namespace cmptest;

namespace {

// Each test draws random operands as GMP integers, copies them into CMP records with FromMpz, runs
// the same operation in both libraries and compares the results with Equals or through ToMpz.
// Status codes are checked as well as values, including the refusals for zero divisors, negative
// differences and missing inverses. The tests share only the constants here: each seeds its own
// Random with a fixed number, so a failure repeats and the tests can run in any order. Records are
// often reused as outputs, so a source that was overwritten is loaded again before its next use.
const int kMaxWords = 130;
// The round count is divided by kScale, so a larger scale means fewer random cases per test.
const int kRounds = 400 / kScale;

// The result record r is reused for the sum, the products and the difference, so each call must
// replace a value that may be longer than its own.
TEST(CmpOracle, AddSubtractMultiply) {
  Random rnd(1);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, b, expect;
    rnd.Operand(a, rnd.Words(kMaxWords));
    rnd.Operand(b, rnd.Words(kMaxWords));
    Int x, y, r;
    FromMpz(&x, a);
    FromMpz(&y, b);

    ASSERT_EQ(0, CMP_Add(&x, &y, &r));
    mpz_add(expect, a, b);
    ASSERT_TRUE(Equals(expect, &r));

    mpz_mul(expect, a, b);
    ASSERT_EQ(0, CMP_Multiply(&x, &y, &r));
    ASSERT_TRUE(Equals(expect, &r));
    mpz_mul(expect, a, a);
    // Passing the same record as both factors must give the plain square, so the product may not
    // depend on its inputs being distinct.
    ASSERT_EQ(0, CMP_Multiply(&x, &x, &r));
    ASSERT_TRUE(Equals(expect, &r));

    // CMP_Subtract has no negative results, so the larger value is put first here. Equal operands
    // count as aBig and give a difference of 0.
    const bool aBig = mpz_cmp(a, b) >= 0;
    mpz_sub(expect, aBig ? a : b, aBig ? b : a);
    ASSERT_EQ(0, CMP_Subtract(aBig ? &x : &y, aBig ? &y : &x, &r));
    ASSERT_TRUE(Equals(expect, &r));
    // The swapped order must be refused with CMP_NEGATIVE. Equal values are left out because their
    // difference is 0 in either order and succeeds.
    if (mpz_cmp(a, b) != 0) {
      ASSERT_EQ(CMP_NEGATIVE, CMP_Subtract(aBig ? &y : &x, aBig ? &x : &y, &r));
    }
    // GMP promises only the sign of mpz_cmp, while CMP_Compare is held to exactly 1, 0 or -1, so
    // the sign is mapped first.
    ASSERT_EQ(mpz_cmp(a, b) > 0 ? 1 : mpz_cmp(a, b) < 0 ? -1 : 0, CMP_Compare(&x, &y));

    // In place: x += y, then x -= y gives x back.
    ASSERT_EQ(0, CMP_AddInPlace(&y, &x));
    mpz_add(expect, a, b);
    ASSERT_TRUE(Equals(expect, &x));
    // This gives a back only if the in-place addition left y untouched, so the step checks the
    // addend as well as the sum.
    ASSERT_EQ(0, CMP_SubtractInPlace(&y, &x));
    ASSERT_TRUE(Equals(a, &x));
  }
}

TEST(CmpOracle, AliasedAddAndSubtractGrow) {
  // The sum over either addend and the difference over the subtrahend keep
  // their value even when the record has to grow.
  Random rnd(2);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, b, expect;
    rnd.Operand(a, rnd.Words(kMaxWords));
    rnd.Operand(b, rnd.Words(kMaxWords));
    {
      Int x, y;
      FromMpz(&x, a);
      FromMpz(&y, b);
      mpz_add(expect, a, b);
      ASSERT_EQ(0, CMP_Add(&x, &y, &y));
      ASSERT_TRUE(Equals(expect, &y));
      // y holds the sum after the first call, so b is loaded again before x becomes the output. x
      // still holds a at this point.
      FromMpz(&y, b);
      ASSERT_EQ(0, CMP_Add(&x, &y, &x));
      ASSERT_TRUE(Equals(expect, &x));
    }
    {
      Int x, y;
      FromMpz(&x, a);
      FromMpz(&y, b);
      // All three arguments are one record, so growing the output also moves both inputs. The
      // expected value is 2a.
      ASSERT_EQ(0, CMP_Add(&x, &x, &x));
      mpz_mul_2exp(expect, a, 1);
      ASSERT_TRUE(Equals(expect, &x));
    }
    // Only a >= b can be tested here, as a smaller minuend would be refused and leave no
    // difference to compare.
    if (mpz_cmp(a, b) >= 0) {
      Int x, y;
      FromMpz(&x, a);
      FromMpz(&y, b);
      mpz_sub(expect, a, b);
      ASSERT_EQ(0, CMP_Subtract(&x, &y, &y));
      ASSERT_TRUE(Equals(expect, &y));
    }
  }
  // A record with no spare room: its one word must survive the growth.
  auto exact = [](Int &x, CMPWord w) {
    // The old storage is released before the record is pointed at a new buffer of exactly four
    // bytes, one word. Any result longer than that forces a reallocation while the word is still
    // needed as an operand.
    CMP_Destructor(&x);
    CMPWord *one = (CMPWord *)T_malloc(4);
    one[0] = w;
    x.v = CMPInt{1, 1, one};
  };
  // Words are listed from the least significant up, so big is 2^96 - 1. Adding 5 gives 2^96 + 4,
  // which is the words 4, 0, 0, 1: the carry runs through all three words and the one-word record
  // must grow to four.
  Int big({0xffffffffu, 0xffffffffu, 0xffffffffu}), small;
  exact(small, 5);
  ASSERT_EQ(0, CMP_Add(&big, &small, &small));
  EXPECT_EQ((std::vector<CMPWord>{4, 0, 0, 1}), small.Words());
  exact(small, 5);
  ASSERT_EQ(0, CMP_Add(&small, &big, &small));
  EXPECT_EQ((std::vector<CMPWord>{4, 0, 0, 1}), small.Words());
  // 2^64 - 1 borrows through both zero words and leaves the top word 0, so the result is two words
  // of all ones. The output is the one-word subtrahend, which must grow before its value is lost.
  Int minuend({0, 0, 1});
  exact(small, 1);
  ASSERT_EQ(0, CMP_Subtract(&minuend, &small, &small));
  EXPECT_EQ((std::vector<CMPWord>{0xffffffffu, 0xffffffffu}), small.Words());
}

TEST(CmpOracle, DivideAndReduce) {
  Random rnd(3);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, b, q, r;
    rnd.Operand(a, rnd.Words(kMaxWords));
    // About a third of the divisors are limited to 3 words, which gives long quotients over short
    // divisors besides the cases of similar size.
    rnd.Operand(b, rnd.Words(rnd.Below(3) == 0 ? 3 : kMaxWords));
    Int x, y, quotient, remainder, xCopy, yCopy;
    FromMpz(&x, a);
    FromMpz(&y, b);
    // The copies are made before any call, so the comparisons after the division can show that
    // neither the dividend nor the divisor was changed.
    FromMpz(&xCopy, a);
    FromMpz(&yCopy, b);
    if (mpz_sgn(b.v) == 0) {
      // The two routines report a zero divisor with different codes, and the round ends here
      // because GMP cannot divide by zero either.
      ASSERT_EQ(CMP_DIVIDE_BY_ZERO, CMP_Divide(&x, &y, &quotient, &remainder));
      ASSERT_EQ(CMP_BAD_MODULUS, CMP_ModularReduce(&x, &y, &remainder));
      continue;
    }
    mpz_tdiv_qr(q, r, a, b);
    ASSERT_EQ(0, CMP_Divide(&x, &y, &quotient, &remainder));
    ASSERT_TRUE(Equals(q, &quotient));
    ASSERT_TRUE(Equals(r, &remainder));
    ASSERT_EQ(0, CMP_Compare(&x, &xCopy));
    ASSERT_EQ(0, CMP_Compare(&y, &yCopy));
    ASSERT_EQ(0, CMP_ModularReduce(&x, &y, &remainder));
    ASSERT_TRUE(Equals(r, &remainder));

    // Adding 1 keeps w from being 0 and cannot overflow, as the largest sum is 0xffffffff. About a
    // quarter of the values are at most 65536, so short divisors are met as often as full-word
    // ones are not left out.
    CMPWord w = (CMPWord)(rnd.Below(4) == 0 ? rnd.Below(65536) + 1 : rnd.Below(0xffffffffu) + 1);
    CMPWord got = 0;
    ASSERT_EQ(0, CMP_CMPWordModularReduce(&x, w, &got));
    EXPECT_EQ(mpz_fdiv_ui(a, w), got);
    // Both single-word routines must give the same remainder for every w drawn here, small or full
    // width.
    ASSERT_EQ(0, CMP_FullCMPWordModReduce(&x, w, &got));
    EXPECT_EQ(mpz_fdiv_ui(a, w), got);
  }
}

// The shifts are chained on one value, so each step starts from the previous step's result and
// expect is carried along with it.
TEST(CmpOracle, Shifts) {
  Random rnd(4);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, expect;
    rnd.Operand(a, rnd.Words(kMaxWords));
    int bits = (int)rnd.Below(200);
    Int x;
    FromMpz(&x, a);
    ASSERT_EQ(0, CMP_ShiftLeftByBits(bits, &x));
    mpz_mul_2exp(expect, a, bits);
    ASSERT_TRUE(Equals(expect, &x));
    // Shifting back by 7 more than the left shift leaves a >> 7, so no bit may be lost on the way
    // up. With counts up to 206, both shifts cross word boundaries.
    ASSERT_EQ(0, CMP_ShiftRightByBits(bits + 7, &x));
    mpz_fdiv_q_2exp(expect, a, 7);
    ASSERT_TRUE(Equals(expect, &x));
    Int y;
    ASSERT_EQ(0, CMP_ShiftRight1BitNotInPlace(&x, &y));
    mpz_fdiv_q_2exp(expect, expect, 1);
    ASSERT_TRUE(Equals(expect, &y));
    int words = (int)rnd.Below(6);
    ASSERT_EQ(0, CMP_ShiftLeftByCMPWords(words, &y));
    mpz_mul_2exp(expect, expect, 32 * words);
    ASSERT_TRUE(Equals(expect, &y));
    // One word more goes out than came in, so the net effect is to drop the lowest word. A value
    // of one word or less must end as 0, and words = 0 tests a left shift by nothing.
    ASSERT_EQ(0, CMP_ShiftRightByCMPWords(words + 1, &y));
    mpz_fdiv_q_2exp(expect, expect, 32 * (words + 1));
    ASSERT_TRUE(Equals(expect, &y));
  }
}

TEST(CmpOracle, OctetStrings) {
  Random rnd(5);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, back;
    rnd.Operand(a, rnd.Words(kMaxWords));
    size_t count = 0;
    // GMP gives size 1 for zero, so at least one octet follows the three zero octets put in front.
    std::vector<unsigned char> octets(mpz_sizeinbase(a, 256) + 3);
    mpz_export(octets.data() + 3, &count, 1, 1, 1, 0, a);
    // mpz_export writes nothing and sets count to 0 for the value 0, while the CMP encoding of
    // zero is one zero octet, so count is set to match.
    if (count == 0) octets[3] = 0, count = 1;
    // Leading zero octets are accepted.
    Int x;
    ASSERT_EQ(0, CMP_OctetStringToCMPInt(octets.data(), (unsigned int)count + 3, &x));
    ASSERT_TRUE(Equals(a, &x));
    std::vector<unsigned char> out(count + 8);
    unsigned int outLen = 0;
    // The output must be the shortest form although the input had leading zeros: 00 00 00 12 34
    // comes back as 12 34 with outLen 2.
    ASSERT_EQ(0, CMP_CMPIntToOctetString(&x, (unsigned int)out.size(), &outLen, out.data()));
    ASSERT_EQ(count, outLen);
    ASSERT_EQ(0, memcmp(out.data(), octets.data() + 3, count));
    // The fixed length adds its zeros at the front: 12 34 at length 7 becomes five zero octets,
    // then 12 34.
    ASSERT_EQ(0, CMP_CMPIntToFixedLenOctetStr(&x, (unsigned int)count + 5, (unsigned int)out.size(),
                                              &outLen, out.data()));
    ASSERT_EQ(count + 5, outLen);
    ASSERT_EQ(std::vector<unsigned char>(5, 0),
              std::vector<unsigned char>(out.begin(), out.begin() + 5));
    ASSERT_EQ(0, memcmp(out.data() + 5, octets.data() + 3, count));
  }
}

TEST(CmpOracle, ModularArithmetic) {
  Random rnd(6);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, b, n, expect;
    int nw = rnd.Words(kMaxWords);
    rnd.Operand(n, nw);
    // A zero modulus is replaced by 1, modulo which every result must be 0.
    if (mpz_sgn(n.v) == 0) mpz_set_ui(n, 1);
    // The operands may be a word longer than the modulus, so the routines have to reduce them and
    // cannot count on values below n.
    rnd.Operand(a, rnd.Words(nw + 1));
    rnd.Operand(b, rnd.Words(nw + 1));
    if (round % 5 == 0) mpz_set(a, n);  // operands equal to the modulus
    // Every tenth round is also a fifth one, so both operands equal n there and the sum, the
    // difference and the product must all be 0.
    if (round % 10 == 0) mpz_set(b, n);
    Int x, y, m, r;
    FromMpz(&x, a);
    FromMpz(&y, b);
    FromMpz(&m, n);
    ASSERT_EQ(0, CMP_ModAdd(&x, &y, &m, &r));
    mpz_add(expect, a, b);
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &r));
    ASSERT_EQ(0, CMP_ModAdd(&x, &x, &m, &r));
    mpz_mul_2exp(expect, a, 1);
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &r));
    ASSERT_EQ(0, CMP_ModSubtract(&x, &y, &m, &r));
    mpz_sub(expect, a, b);
    // mpz_mod gives a value from 0 to n - 1 even for a negative difference, for example 2 - 5 mod
    // 7 = 4, and CMP_ModSubtract must wrap the same way.
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &r));
    mpz_mul(expect, a, b);
    mpz_mod(expect, expect, n);
    ASSERT_EQ(0, CMP_ModMultiply(&x, &y, &m, &r));
    ASSERT_TRUE(Equals(expect, &r));
    // The result over either factor.
    ASSERT_EQ(0, CMP_ModMultiply(&x, &y, &m, &x));
    ASSERT_TRUE(Equals(expect, &x));
    // x was overwritten by the product, so a is loaded again before y takes its turn as the
    // output.
    FromMpz(&x, a);
    ASSERT_EQ(0, CMP_ModMultiply(&x, &y, &m, &y));
    ASSERT_TRUE(Equals(expect, &y));
  }
}

TEST(CmpOracle, GcdAndInverses) {
  Random rnd(7);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, n, g, s, t, expect;
    int nw = rnd.Words(rnd.Below(2) ? 8 : kMaxWords);
    rnd.Operand(n, nw);
    rnd.Operand(a, rnd.Words(nw));
    if (rnd.Below(2)) mpz_setbit(n, 0);
    // When a is a multiple of a nonzero n the gcd is n itself, and the inverse part below then
    // sees a reduced to 0.
    if (rnd.Below(4) == 0) mpz_mul_ui(a, n, 1 + rnd.Below(5));  // a multiple
    Int x, m, r, u, v, gi;
    FromMpz(&x, a);
    FromMpz(&m, n);
    // The gcd of two zeros is refused, but one zero is allowed and gives the other value.
    if (mpz_sgn(a.v) == 0 && mpz_sgn(n.v) == 0) {
      ASSERT_EQ(CMP_GCD_OF_ZEROS, CMP_ComputeGCD(&x, &m, &r));
      ASSERT_EQ(CMP_GCD_OF_ZEROS, CMP_ComputeExtendedGCD(&x, &m, &u, &v, &gi));
      continue;
    }
    mpz_gcd(g, a, n);
    ASSERT_EQ(0, CMP_ComputeGCD(&x, &m, &r));
    ASSERT_TRUE(Equals(g, &r));
    ASSERT_EQ(0, CMP_ComputeExtendedGCD(&x, &m, &u, &v, &gi));
    ASSERT_TRUE(Equals(g, &gi));
    // u a = g (mod n), 0 <= u < n; v n = g (mod a), 0 <= v < a.
    Mpz uz, vz;
    ToMpz(uz, &u.v);
    ToMpz(vz, &v.v);
    if (mpz_sgn(n.v) != 0) {
      EXPECT_LT(mpz_cmp(uz, n), 0);
      // The cofactor is checked by its congruence because it need not be unique: for a = 4 and n =
      // 6 the gcd is 2, and both u = 2 (8 - 2 = 6) and u = 5 (20 - 2 = 18) fit below n.
      mpz_mul(t, uz, a);
      mpz_sub(t, t, g);
      EXPECT_TRUE(mpz_divisible_p(t, n));
    }
    if (mpz_sgn(a.v) != 0) {
      EXPECT_LT(mpz_cmp(vz, a), 0);
      mpz_mul(t, vz, n);
      mpz_sub(t, t, g);
      EXPECT_TRUE(mpz_divisible_p(t, a));
    }

    if (mpz_sgn(n.v) == 0) continue;
    // Both inverse routines get x already reduced below n.
    mpz_mod(a, a, n);
    FromMpz(&x, a);
    // Modulus 1 is treated as invertible with the result 0, whatever mpz_invert returns for it.
    bool invertible = mpz_invert(expect, a, n) != 0 || mpz_cmp_ui(n.v, 1) == 0;
    if (mpz_cmp_ui(n.v, 1) == 0) mpz_set_ui(expect, 0);
    int status = CMP_ModInvert(&x, &m, &r);
    if (invertible) {
      ASSERT_EQ(0, status);
      ASSERT_TRUE(Equals(expect, &r));
    } else {
      ASSERT_EQ(CMP_NO_INVERSE, status);
    }
    // The binary routine must give the same code and value as CMP_ModInvert, for even moduli as
    // well as odd ones.
    status = CMP_BinaryInv(&x, &m, &r);
    if (invertible) {
      ASSERT_EQ(0, status);
      ASSERT_TRUE(Equals(expect, &r));
    } else {
      ASSERT_EQ(CMP_NO_INVERSE, status);
    }
  }
}

// Odd moduli take the binary GCD on limbs: every size from one word to
// past a 4096-bit modulus, with the values where its steps are at their
// edges (1, n - 1, a shared factor, n with all bits set, x of few bits).
TEST(CmpOracle, InverseModuloOddNumbers) {
  Random rnd(9);
  for (int words = 1; words <= 130; words += words < 20 ? 1 : 7) {
    for (int kind = 0; kind < 6; ++kind) {
      Mpz n, a, f, expect;
      rnd.Operand(n, words);
      mpz_setbit(n, 0);
      if (kind == 3) {
        // 2^(32 words) - 1 sets every bit of n and is odd.
        mpz_ui_pow_ui(n, 2, 32 * (unsigned long)words);
        mpz_sub_ui(n, n, 1);
      }
      // Modulus 1 is replaced by 3, the next odd number, so its special case stays out of this
      // test.
      if (mpz_cmp_ui(n.v, 1) == 0) mpz_set_ui(n, 3);
      mpz_urandomm(a, rnd.state, n);
      if (kind == 0) mpz_set_ui(a, 1);
      if (kind == 1) mpz_sub_ui(a, n, 1);
      if (kind == 2) {  // a shared factor: no inverse
        // f is odd, from 3 to 101, so n stays odd after the multiplication. Both values then share
        // f: n = 9, a = 2, f = 3 become 27 and 6, with gcd 3 and no inverse.
        mpz_set_ui(f, 3 + 2 * rnd.Below(50));
        mpz_mul(n, n, f);
        mpz_mul(a, a, f);
        mpz_mod(a, a, n);
      }
      // A short n can be smaller than the value drawn, so it is reduced; it may become 0, which
      // GMP then judges as well.
      if (kind == 4) mpz_set_ui(a, 1 + rnd.Below(1000)), mpz_mod(a, a, n);
      Int x, m, r;
      FromMpz(&x, a);
      FromMpz(&m, n);
      int status = CMP_ModInvert(&x, &m, &r);
      // The binary method finishes by itself (no fallback to Euclid).
      Int direct;
      ASSERT_EQ(status, veska::InvertOdd(&x, &m, &direct));
      if (mpz_invert(expect, a, n) != 0) {
        ASSERT_EQ(0, status) << words << " words, kind " << kind;
        ASSERT_TRUE(Equals(expect, &r)) << words << " words, kind " << kind;
        ASSERT_TRUE(Normalised(&r.v));
      } else {
        ASSERT_EQ(CMP_NO_INVERSE, status) << words << " words, kind " << kind;
      }
    }
  }
}

// The secret-operand product: any a below R = 2^(64 limbs of n), b below n,
// operands that arrive with leading zero words; the result keeps n's word
// count. Even moduli and operands longer than n's limbs are refused.
TEST(CmpOracle, SecretModularProduct) {
  Random rnd(15);
  for (int words = 1; words <= 70; words += words < 12 ? 1 : 9) {
    for (int kind = 0; kind < 6; ++kind) {
      Mpz n, a, b, expect;
      rnd.Operand(n, words);
      mpz_setbit(n, 0);
      // Setting the top bit fixes n at exactly this many words, so R can be worked out from the
      // loop variable.
      mpz_setbit(n, 32 * (unsigned long)words - 1);
      // Words are paired into 64-bit limbs, rounding up: 3 words take 2 limbs, so R = 2^128 while
      // n has 96 bits, and a can be well above n.
      const unsigned long rBits = 64 * (unsigned long)((words + 1) / 2);
      mpz_urandomb(a, rnd.state, rBits);
      mpz_urandomm(b, rnd.state, n);
      if (kind == 0) mpz_set_ui(a, 0);
      if (kind == 1) mpz_ui_pow_ui(a, 2, rBits), mpz_sub_ui(a, a, 1);  // R - 1
      if (kind == 2) mpz_sub_ui(b, n, 1);
      if (kind == 3) mpz_set_ui(b, 1);
      Int x, y, m, r;
      FromMpz(&x, a);
      FromMpz(&y, b);
      FromMpz(&m, n);
      if (kind == 4) {  // b with leading zero words up to n's length
        // The room is made before the zero words are written, and the length is raised last
        // because the loop starts from the old one.
        ASSERT_EQ(0, CMP_realloc(m.v.length + 1, &y.v));
        for (int i = y.v.length; i < m.v.length; ++i) y.v.value[i] = 0;
        y.v.length = m.v.length;
      }
      ASSERT_EQ(0, veska::ModMultiplySecret(&x, &y, &m, &r)) << words << " words, kind " << kind;
      mpz_mul(expect, a, b);
      mpz_mod(expect, expect, n);
      // The length is fixed by n and not by the value, so even a product of 0 fills all of n's
      // words. The value is therefore compared through ToMpz.
      ASSERT_EQ(m.v.length, r.v.length);
      Mpz got;
      ToMpz(got, &r.v);
      ASSERT_EQ(0, mpz_cmp(got, expect)) << words << " words, kind " << kind;
    }
  }
  // Lowest word first, even is 2^32 + 16 and wide is 2^96. Four words make two limbs, more than
  // the single limb of the modulus 5.
  Int even{0x10, 0x1}, one{1}, wide{0, 0, 0, 1}, small{5};
  Int r;
  EXPECT_EQ(CMP_BAD_MODULUS, veska::ModMultiplySecret(&one, &one, &even, &r));
  EXPECT_EQ(CMP_BAD_ARGUMENT, veska::ModMultiplySecret(&wide, &one, &small, &r));
}

TEST(CmpOracle, MontgomeryForm) {
  Random rnd(8);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, b, n, r, rinv, expect;
    int nw = rnd.Words(kMaxWords);
    rnd.Operand(n, nw);
    // Montgomery form needs an odd n, since R is a power of two and must have an inverse modulo n.
    mpz_setbit(n, 0);
    if (mpz_cmp_ui(n.v, 1) == 0) mpz_set_ui(n, 3);
    mpz_urandomm(a, rnd.state, n);
    mpz_urandomm(b, rnd.state, n);
    if (rnd.Below(4) == 0) mpz_sub_ui(a, n, 1);
    Int x, y, m, xm, ym, p, out;
    FromMpz(&x, a);
    FromMpz(&y, b);
    FromMpz(&m, n);
    CMPWord c = 0;
    ASSERT_EQ(0, CMP_ComputeMontCoeff(&m, &c));
    // The coefficient satisfies c n = -1 modulo 2^32, using only n's lowest word. For a lowest
    // word of 3, c is 0x55555555: the product is 0xffffffff, and adding 1 wraps to 0.
    EXPECT_EQ(1u, (CMPWord)(c * m.v.value[0] + 1) == 0 ? 1u : 0u);
    // R follows the record's actual word count, not nw, because the operand drawn may be shorter.
    mpz_ui_pow_ui(r, 2, 32 * (unsigned long)m.v.length);
    ASSERT_EQ(0, CMP_ConvertToMont(&x, &m, &xm));
    mpz_mul(expect, a, r);
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &xm));
    ASSERT_EQ(0, CMP_ConvertToMont(&y, &m, &ym));
    // (a R)(b R) / R = a b R, so one conversion back leaves a b. For n = 7, a = 3, b = 5 and one
    // word, R mod 7 = 4: the forms are 5 and 6, their product is 4, and converting back gives 1 =
    // 15 mod 7.
    ASSERT_EQ(0, CMP_MontProduct(&xm, &ym, &m, c, &p));
    ASSERT_EQ(0, CMP_ConvertFromMont(&p, &m, c, &out));
    mpz_mul(expect, a, b);
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &out));
    // Raw product and square: x y / R mod n.
    mpz_invert(rinv, r, n);
    // Here the plain values go in, so one factor 1/R stays in the result. In the same example 1/R
    // is 2, and 15 * 2 mod 7 = 2.
    ASSERT_EQ(0, CMP_MontProduct(&x, &y, &m, c, &p));
    mpz_mul(expect, a, b);
    mpz_mul(expect, expect, rinv);
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &p));
    ASSERT_EQ(0, CMP_MontSquare(&x, &m, c, &p));
    mpz_mul(expect, a, a);
    mpz_mul(expect, expect, rinv);
    mpz_mod(expect, expect, n);
    ASSERT_TRUE(Equals(expect, &p));
  }
}

TEST(CmpOracle, JacobiSymbol) {
  Random rnd(9);
  for (int round = 0; round < kRounds; ++round) {
    Mpz a, n;
    int nw = rnd.Words(rnd.Below(2) ? 4 : kMaxWords);
    rnd.Operand(n, nw);
    // The Jacobi symbol is defined for odd n only; a may be even, zero or longer than n.
    mpz_setbit(n, 0);
    rnd.Operand(a, rnd.Words(nw + 1));
    Int x, m;
    FromMpz(&x, a);
    FromMpz(&m, n);
    // 7 is not a possible symbol, so a call that returned success without writing its result would
    // fail the comparison.
    int symbol = 7;
    ASSERT_EQ(0, CMP_EvaluateJacobiSymbol(&symbol, &x, &m, nullptr));
    ASSERT_EQ(mpz_jacobi(a, n), symbol);
  }
}

}  // namespace
