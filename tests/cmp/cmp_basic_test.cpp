// The integer record and the routines' edge cases: codes, lengths, growth,
// aliasing, allocation failures and cleared releases.
#include <gtest/gtest.h>

#include <vector>

#include "cmp/cmp.h"
#include "cmp_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace cmptest;

namespace {

// Words are listed least significant first throughout, so W{0, 1} stands for 2^32 and the last
// word is the top one.
typedef std::vector<CMPWord> W;
typedef std::vector<unsigned char> Bytes;

TEST(CmpRecord, LifeCycle) {
  CMPInt x;
  CMP_Constructor(&x);
  EXPECT_EQ(0, x.space);
  EXPECT_EQ(0, x.length);
  EXPECT_EQ(nullptr, x.value);
  EXPECT_EQ(0, CMP_BitLengthOfCMPInt(&x));
  // Dropping the counts here makes the list checked at the end hold just the arrays released from
  // this point on.
  vktest::ResetCounts();
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0xdeadbeefu, &x));
  EXPECT_EQ(2, x.space);
  ASSERT_EQ(0, CMP_realloc(5, &x));  // growth with copy keeps the value
  EXPECT_EQ(5, x.space);
  EXPECT_EQ(0xdeadbeefu, x.value[0]);
  ASSERT_EQ(0, CMP_realloc(3, &x));  // never shrinks
  EXPECT_EQ(5, x.space);
  // The no-copy variant gives up the value, so the length falls to 0 although the space grows.
  ASSERT_EQ(0, CMP_reallocNoCopy(9, &x));
  EXPECT_EQ(0, x.length);
  // A nonzero word goes in by hand so that the destructor has something to clear. The three
  // releases expected below are the arrays of 2, 5 and 9 words; the call asking for 3 words
  // released none.
  x.value[0] = 7;
  x.length = 1;
  CMP_Destructor(&x);
  EXPECT_EQ(nullptr, x.value);
  EXPECT_EQ(0, x.space);
  // Every released array was cleared first.
  ASSERT_EQ(3u, vktest::Freed().size());
  for (auto &f : vktest::Freed()) EXPECT_TRUE(f.cleared);
  CMP_free(&x);  // an empty record is fine

  // Failing growth: the old array is cleared and released, the record empty.
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(5, &x));
  // The count includes the array x holds now. The failed growth must give that array back, hence
  // live - 1 afterwards.
  long live = vktest::LiveBlocks();
  vktest::FailAllocation(0);
  EXPECT_EQ(CMP_MEMORY, CMP_realloc(10, &x));
  vktest::FailAllocation(-1);
  EXPECT_EQ(0, x.space);
  EXPECT_EQ(nullptr, x.value);
  EXPECT_EQ(live - 1, vktest::LiveBlocks());
  // This time growth fails on a record that is already empty, and it must stay empty.
  vktest::FailAllocation(0);
  EXPECT_EQ(CMP_MEMORY, CMP_reallocNoCopy(10, &x));
  vktest::FailAllocation(-1);
  EXPECT_EQ(0, x.space);
}

TEST(CmpRecord, ValuesAndBits) {
  Int x, y;
  EXPECT_EQ(CMP_BAD_ARGUMENT, CMP_PowerOfTwo(-1, &x));
  ASSERT_EQ(0, CMP_PowerOfTwo(0, &x));
  EXPECT_EQ(W{1}, x.Words());
  ASSERT_EQ(0, CMP_PowerOfTwo(32, &x));
  // Bit 32 is bit 0 of the second word, so the value takes two words and its bit length is 33.
  EXPECT_EQ((W{0, 1}), x.Words());
  EXPECT_EQ(33, CMP_BitLengthOfCMPInt(&x));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(0, &y));
  // Zero held as one word has bit length 1, the same as the value one; only the empty record gives
  // 0.
  EXPECT_EQ(1, CMP_BitLengthOfCMPInt(&y));
  ASSERT_EQ(0, CMP_CMPWordToCMPInt(1, &y));
  EXPECT_EQ(1, CMP_BitLengthOfCMPInt(&y));

  // Equal values of different space compare equal.
  Int big;
  // With 40 words of space against the few x needs, the comparison below has to go by length and
  // words, not by space.
  ASSERT_EQ(0, CMP_reallocNoCopy(40, &big));
  ASSERT_EQ(0, CMP_Move(&x, &big));
  EXPECT_EQ(0, CMP_Compare(&x, &big));
  EXPECT_EQ(1, CMP_Compare(&x, &y));
  EXPECT_EQ(-1, CMP_Compare(&y, &x));

  // The starting 9 is neither bit value, so a call that left the output unwritten would show.
  int bit = 9;
  EXPECT_EQ(0, CMP_GetBit(1000, &y, &bit));
  EXPECT_EQ(0, bit);
  EXPECT_EQ(0, CMP_GetBit(0, &y, &bit));
  EXPECT_EQ(1, bit);
  // Bit 64 is bit 0 of word 2, so a one-word value grows to three words and the gap word must read
  // 0. Clearing the bit again has to bring the length back to 1.
  ASSERT_EQ(0, CMP_SetBit(64, &y));
  EXPECT_EQ((W{1, 0, 1}), y.Words());
  ASSERT_EQ(0, CMP_ClearBit(64, &y));
  EXPECT_EQ(W{1}, y.Words());
  // Clearing a bit far above the length succeeds and changes nothing.
  ASSERT_EQ(0, CMP_ClearBit(500, &y));
  EXPECT_EQ(W{1}, y.Words());

  // Words above the length are not trusted: SetBit clears them.
  Int z({3});
  z.v.value[1] = 0xffffffffu;
  // Bit 40 is bit 8 of word 1, which is 0x100. Had the stale 0xffffffff been kept, the word would
  // have stayed all ones.
  ASSERT_EQ(0, CMP_SetBit(40, &z));
  EXPECT_EQ((W{3, 0x100}), z.Words());
}

TEST(CmpRecord, AddAndSubtractWords) {
  Int x({0xffffffffu}), y({0xffffffffu}), r;
  ASSERT_EQ(0, CMP_Add(&x, &y, &r));
  // Twice 2^32 - 1 is 2^33 - 2, that is 1 * 2^32 + 0xfffffffe, so the carry becomes a new top
  // word.
  EXPECT_EQ((W{0xfffffffeu, 1}), r.Words());
  Int p({0, 1});
  ASSERT_EQ(0, CMP_SubtractCMPWord(1, &p));
  // 2^32 - 1 fits one word: the borrow empties the top word and the length must drop with it.
  EXPECT_EQ(W{0xffffffffu}, p.Words());
  Int one({1});
  EXPECT_EQ(CMP_NEGATIVE, CMP_SubtractCMPWord(2, &one));
  Int full({0xffffffffu, 0xffffffffu});
  ASSERT_EQ(0, CMP_AddCMPWord(1, &full));
  // The carry runs through both full words, so the result needs a third.
  EXPECT_EQ((W{0, 0, 1}), full.Words());
  // A shorter minuend is 265 at once, the difference untouched.
  Int a({5}), b({1, 1}), d({77});
  EXPECT_EQ(CMP_NEGATIVE, CMP_Subtract(&a, &b, &d));
  EXPECT_EQ(W{77}, d.Words());
  // Same length, borrow out of the top word.
  Int c({1, 1}), e({2, 1});
  EXPECT_EQ(CMP_NEGATIVE, CMP_Subtract(&c, &e, &d));
  ASSERT_EQ(0, CMP_Subtract(&e, &c, &d));
  // The two top words cancel, so the length has to shrink from 2 to 1.
  EXPECT_EQ(W{1}, d.Words());
}

TEST(CmpRecord, OctetStrings) {
  Int x;
  EXPECT_EQ(CMP_EMPTY_OCTETS, CMP_OctetStringToCMPInt(nullptr, 0, &x));
  const unsigned char zeros[3] = {0, 0, 0};
  ASSERT_EQ(0, CMP_OctetStringToCMPInt(zeros, 3, &x));
  // Leading zero bytes add no words; zero is one word of 0, not an empty record.
  EXPECT_EQ(W{0}, x.Words());
  unsigned char out[16];
  unsigned int len = 0;
  ASSERT_EQ(0, CMP_CMPIntToOctetString(&x, sizeof out, &len, out));
  // Zero is written as one byte, which is why a buffer of size 0 is refused below.
  EXPECT_EQ(1u, len);
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(CMP_OUTPUT_TOO_SMALL, CMP_CMPIntToOctetString(&x, 0, &len, out));

  const unsigned char five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(0, CMP_OctetStringToCMPInt(five, 5, &x));
  // The octets are big-endian: the last four bytes form the low word and the leading 1 goes to the
  // next word.
  EXPECT_EQ((W{0x02030405u, 1}), x.Words());
  ASSERT_EQ(0, CMP_CMPIntToOctetString(&x, sizeof out, &len, out));
  EXPECT_EQ(Bytes(five, five + 5), Bytes(out, out + len));
  EXPECT_EQ(CMP_OUTPUT_TOO_SMALL, CMP_CMPIntToOctetString(&x, 4, &len, out));
  // The value needs five bytes, so a fixed length of 4 fails although the buffer has 16.
  EXPECT_EQ(CMP_FIXED_LENGTH, CMP_CMPIntToFixedLenOctetStr(&x, 4, sizeof out, &len, out));
  // A fixed length above the buffer is 268 even when the value would fit.
  EXPECT_EQ(CMP_FIXED_LENGTH, CMP_CMPIntToFixedLenOctetStr(&x, 8, 7, &len, out));
  ASSERT_EQ(0, CMP_CMPIntToFixedLenOctetStr(&x, 8, 8, &len, out));
  EXPECT_EQ(8u, len);
  EXPECT_EQ((Bytes{0, 0, 0, 1, 2, 3, 4, 5}), Bytes(out, out + 8));
  Int zero({0});
  ASSERT_EQ(0, CMP_CMPIntToFixedLenOctetStr(&zero, 3, 3, &len, out));
  EXPECT_EQ((Bytes{0, 0, 0}), Bytes(out, out + 3));

  // An unnormalised integer (top word zero over more words) is 260.
  Int bad({1, 1});
  // The length stays 2 while the top word becomes 0, a state the routines' own results do not have
  // here.
  bad.v.value[1] = 0;
  EXPECT_EQ(CMP_BAD_ARGUMENT, CMP_CMPIntToOctetString(&bad, sizeof out, &len, out));
}

TEST(CmpDivision, Examples) {
  // Each row satisfies a = b * q + r. In the last, q is 2^32, and 2^96 - 1 - 2^32 * (2^64 - 2^32 +
  // 1) leaves 2^64 - 2^32 - 1, the words 0xffffffff and 0xfffffffe.
  struct Case {
    W a, b, q, r;
  } cases[] = {
      {{7}, {7}, {1}, {0}},
      {{5}, {7}, {0}, {5}},
      {{0xffffffffu, 0xffffffffu}, {0xffffffffu}, {1, 1}, {0}},
      // 2^96 - 1 by 2^64 - 2^32 + 1 (top divisor word all ones)
      {{0xffffffffu, 0xffffffffu, 0xffffffffu},
       {1, 0xffffffffu},
       {0, 1},
       {0xffffffffu, 0xfffffffeu}},
  };
  for (auto &c : cases) {
    Int a, b, q, r;
    a.Set(c.a);
    b.Set(c.b);
    ASSERT_EQ(0, CMP_Divide(&a, &b, &q, &r));
    EXPECT_EQ(c.q, q.Words());
    EXPECT_EQ(c.r, r.Words());
    ASSERT_EQ(0, CMP_ModularReduce(&a, &b, &r));
    EXPECT_EQ(c.r, r.Words());
  }
  // q starts at 55 to show that a division by zero still sets the quotient to 0. The same zero
  // divisor gives a different code from the reduction.
  Int a({9}), zero({0}), q({55}), r;
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMP_Divide(&a, &zero, &q, &r));
  EXPECT_EQ(W{0}, q.Words());
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModularReduce(&a, &zero, &r));
  Int zq, zr;
  EXPECT_EQ(CMP_DIVIDE_BY_ZERO, CMP_Divide(&zero, &zero, &zq, &zr));

  CMPWord rem = 0;
  Int big({0x12345678u, 0x9abcdef0u, 0x0fedcba9u});
  // The one-word reduction is checked against the general one, with divisors around the half-word
  // boundary 2^16 and near the top of the word range.
  for (CMPWord w : {3u, 65535u, 65536u, 65537u, 0xfffffffbu}) {
    Int wi({w}), wr;
    ASSERT_EQ(0, CMP_ModularReduce(&big, &wi, &wr));
    ASSERT_EQ(0, CMP_CMPWordModularReduce(&big, w, &rem));
    EXPECT_EQ(wr.Words()[0], rem) << w;
  }
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_CMPWordModularReduce(&big, 0, &rem));

  // Quotient-word estimate: never below the true word, at most two over.
  Int rem3({0, 0, 0x7fffffffu}), div2({1, 0x80000000u}), est, trial;
  ASSERT_EQ(0, CMP_EstimateMSWQuotient(&rem3, &div2, &est, &trial));
  // The remainder is (2^31 - 1) * 2^64 and the divisor 2^63 + 1, so the true quotient word is
  // 0xfffffffd and this estimate is one over. The trial value must be the product of the estimate
  // and the divisor, as a caller correcting the estimate needs it.
  EXPECT_EQ(W{0xfffffffeu}, est.Words());
  Int prod;
  ASSERT_EQ(0, CMP_Multiply(&est, &div2, &prod));
  EXPECT_EQ(0, CMP_Compare(&prod, &trial));
  Int same({4, 4});
  ASSERT_EQ(0, CMP_EstimateMSWQuotient(&same, &div2, &est, &trial));
  EXPECT_EQ(W{0}, est.Words());
  EXPECT_EQ(W{0}, trial.Words());

  CMPWord quo, re;
  // The divisor comes first, then the high and low words: 0x7fffffff * 2^32 + 0xffffffff is 2^63 -
  // 1, and divided by 2^31 it gives 0xffffffff, remainder 0x7fffffff.
  CMP_DivideTwoWordsByWord(0x80000000u, 0x7fffffffu, 0xffffffffu, &quo, &re);
  EXPECT_EQ(0xffffffffu, quo);
  EXPECT_EQ(0x7fffffffu, re);
  // With the high word equal to the divisor the quotient would be 2^32, one more than a word
  // holds; the expected result is all ones with remainder 0.
  CMP_DivideTwoWordsByWord(5, 5, 0, &quo, &re);
  EXPECT_EQ(0xffffffffu, quo);
  EXPECT_EQ(0u, re);
}

TEST(CmpVectors, Primitives) {
  Int zero({0}), x({0xffffffffu, 0xffffffffu}), p;
  ASSERT_EQ(0, CMP_Multiply(&zero, &x, &p));
  EXPECT_EQ(W{0}, p.Words());

  // VectorMultiply carries on through words of all ones.
  Int acc;
  ASSERT_EQ(0, CMP_reallocNoCopy(6, &acc));
  CMPWord init[6] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0, 0};
  for (int i = 0; i < 6; ++i) acc.v.value[i] = init[i];
  acc.v.length = 4;
  Int two({2});
  // Adds 1 * 2 to 2^128 - 1, giving 2^128 + 1: the carry crosses words 1 to 3 and lands in word 4.
  // The array therefore needs room above its length, and the caller sets the length itself.
  CMP_VectorMultiply(1, &two, 0, 1, &acc, 0);
  EXPECT_EQ(1u, acc.v.value[0]);
  EXPECT_EQ(0u, acc.v.value[1]);
  EXPECT_EQ(0u, acc.v.value[3]);
  EXPECT_EQ(1u, acc.v.value[4]);
  EXPECT_EQ(4, acc.v.length);  // untouched

  // AddInTrace adds the squares of the words at even positions.
  Int t({3, 0xffffffffu});
  for (int i = 0; i < 6; ++i) acc.v.value[i] = 0;
  CMP_AddInTrace(&t, &acc);
  // 3 squared is 9 in words 0 and 1; (2^32 - 1) squared is 2^64 - 2^33 + 1, which is 1 and
  // 0xfffffffe in words 2 and 3.
  EXPECT_EQ((W{9, 0, 1, 0xfffffffeu, 0, 0}), W(acc.v.value, acc.v.value + 6));

  Int s({1});
  EXPECT_EQ(0, CMP_ShiftLeftByBits(0, &s));
  EXPECT_EQ(0, CMP_ShiftLeftByBits(-3, &s));
  EXPECT_EQ(W{1}, s.Words());
  // Shifting out more words than there are leaves a proper zero of one word.
  EXPECT_EQ(0, CMP_ShiftRightByCMPWords(5, &s));
  EXPECT_EQ(W{0}, s.Words());
  Int u({0x80000000u});
  int offset = 0;
  CMP_GetOffsetOfMSB(&u, &offset);
  EXPECT_EQ(0, offset);
  CMP_GetOffsetOfMSB(&zero, &offset);
  // The offset counts the zero bits above the highest set bit of the top word, so a zero word
  // gives the full 32.
  EXPECT_EQ(32, offset);
  EXPECT_EQ(1, CMP_IsCMPEven(&zero));
  EXPECT_EQ(0, CMP_IsCMPEven(&u) ? 0 : 1);
  Int v({5, 0, 0, 0});
  // The length is forced to cover the zero words, so that recomputing it has to step down to the
  // 5.
  v.v.length = 4;
  CMP_RecomputeLength(3, &v);
  EXPECT_EQ(1, v.v.length);

  int sign = 0;
  Int a({5}), b({9}), d;
  ASSERT_EQ(0, CMP_AbsDifference(&a, &b, &sign, &d));
  EXPECT_EQ(-1, sign);
  EXPECT_EQ(W{4}, d.Words());
  Int ap({0});
  ASSERT_EQ(0, CMP_AppendWord(7, &ap));
  EXPECT_EQ(W{7}, ap.Words());
  // The appended word becomes the lowest and the old value moves up: 7 * 2^32 + 8. Appending to
  // zero above gave one word, with no zero on top.
  ASSERT_EQ(0, CMP_AppendWord(8, &ap));
  EXPECT_EQ((W{8, 7}), ap.Words());
  Int sub({1, 1}), big({2, 2});
  // The subtrahend is the first argument: this is sub - big, which is below zero.
  EXPECT_EQ(CMP_NEGATIVE, CMP_SubtractInPlace(&big, &sub));
}

TEST(CmpModular, Examples) {
  auto w = [](CMPWord v) { return W{v}; };
  struct Sub {
    // The operands need not be below the modulus. 2 - 5 is -3, which is 4 modulo 7; differences of
    // -7, -14 and 7 must come out as 0, never as the modulus itself.
    CMPWord a, b, n, r;
  } subs[] = {{2, 5, 7, 4}, {2, 9, 7, 0}, {2, 16, 7, 0}, {9, 2, 7, 0}, {3, 3, 7, 0}};
  for (auto &c : subs) {
    Int a({c.a}), b({c.b}), n({c.n}), r;
    ASSERT_EQ(0, CMP_ModSubtract(&a, &b, &n, &r));
    EXPECT_EQ(w(c.r), r.Words()) << c.a << "-" << c.b;
  }
  Int a({3}), n7({7}), n4({4}), zero({0}), two({2}), seven({7}), r, one({1}), four({4});
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModAdd(&a, &a, &zero, &r));
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModSubtract(&a, &two, &zero, &r));
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModMultiply(&a, &a, &zero, &r));

  // 3 * 5 = 15, which is 1 modulo 7. The operand must already be below the modulus, so 7 modulo 7
  // is refused next instead of being reduced.
  ASSERT_EQ(0, CMP_ModInvert(&a, &n7, &r));
  EXPECT_EQ(w(5), r.Words());
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_ModInvert(&seven, &n7, &r));
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ModInvert(&a, &zero, &r));
  EXPECT_EQ(CMP_NO_INVERSE, CMP_ModInvert(&two, &n4, &r));
  EXPECT_EQ(CMP_NO_INVERSE, CMP_ModInvert(&zero, &n7, &r));
  // 0 modulo 1: the answer lies in [0, 1).
  ASSERT_EQ(0, CMP_ModInvert(&zero, &one, &r));
  EXPECT_EQ(w(0), r.Words());

  ASSERT_EQ(0, CMP_BinaryInv(&a, &n7, &r));
  EXPECT_EQ(w(5), r.Words());
  EXPECT_EQ(CMP_NO_INVERSE, CMP_BinaryInv(&two, &n4, &r));
  ASSERT_EQ(0, CMP_BinaryInv(&four, &n7, &r));
  EXPECT_EQ(w(2), r.Words());
  Int n10({10});
  // 3 * 7 = 21, which is 1 modulo 10, so an even modulus works as long as x is odd and shares no
  // factor with it.
  ASSERT_EQ(0, CMP_BinaryInv(&a, &n10, &r));  // odd x, even n
  EXPECT_EQ(w(7), r.Words());

  Int twelve({12}), eighteen({18});
  EXPECT_EQ(CMP_GCD_OF_ZEROS, CMP_ComputeGCD(&zero, &zero, &r));
  ASSERT_EQ(0, CMP_ComputeGCD(&twelve, &zero, &r));
  EXPECT_EQ(w(12), r.Words());
  ASSERT_EQ(0, CMP_ComputeGCD(&twelve, &eighteen, &r));
  EXPECT_EQ(w(6), r.Words());

  // The coefficients are unsigned and hold separately: u * a is g modulo b, and v * b is g modulo
  // a. For 3 and 7, 5 * 3 = 15 is 1 modulo 7 and 1 * 7 is 1 modulo 3, while the plain sum 15 + 7
  // is not 1.
  struct Ext {
    CMPWord a, b, u, v, g;
  } exts[] = {
      {3, 7, 5, 1, 1},
      {7, 3, 1, 5, 1},
      // Degenerate cases, every coefficient inside its range:
      {12, 0, 1, 0, 12},  // u * 12 = 12 exactly (modulus 0); v < 12
      {0, 12, 0, 1, 12},
      {5, 5, 0, 1, 5},
      {1, 1, 0, 0, 1},  // modulus 1 leaves only 0
      {1, 5, 1, 0, 1},
      {6, 3, 0, 1, 3},
  };
  for (auto &c : exts) {
    Int x({c.a}), y({c.b}), u, v, g;
    ASSERT_EQ(0, CMP_ComputeExtendedGCD(&x, &y, &u, &v, &g));
    EXPECT_EQ(w(c.u), u.Words()) << c.a << "," << c.b;
    EXPECT_EQ(w(c.v), v.Words()) << c.a << "," << c.b;
    EXPECT_EQ(w(c.g), g.Words()) << c.a << "," << c.b;
  }
  Int u, v, g;
  EXPECT_EQ(CMP_GCD_OF_ZEROS, CMP_ComputeExtendedGCD(&zero, &zero, &u, &v, &g));

  CMPWord c = 0;
  Int even({10}), allOnes({0xffffffffu});
  // An even modulus has no inverse modulo 2^32, so there is no coefficient for it.
  EXPECT_EQ(CMP_BAD_MODULUS, CMP_ComputeMontCoeff(&even, &c));
  ASSERT_EQ(0, CMP_ComputeMontCoeff(&allOnes, &c));
  // The coefficient is the negated inverse of the low word: 0xffffffff is -1 modulo 2^32, its
  // inverse is -1, and negated that is 1.
  EXPECT_EQ(1u, c);
  EXPECT_EQ(CMP_NOT_BELOW_MODULUS, CMP_ConvertToMont(&allOnes, &allOnes, &r));
}

// Runs body under every single allocation failure until it succeeds: each
// failure must be 256 and leave no block behind.
template <typename Body>
void EveryAllocationFails(Body body) {
  long failures = vktest::ForEachFailingAllocation([&](long) {
    // Taken before the body runs. The body's own results are destroyed when it returns, so any
    // difference afterwards is a block the routine left behind.
    long live = vktest::LiveBlocks();
    int status = body();
    EXPECT_EQ(live, vktest::LiveBlocks());
    if (status == 0) return true;
    EXPECT_EQ(CMP_MEMORY, status);
    return false;
  });
  // Without at least one failure the loop would have proved nothing about the error paths.
  EXPECT_GT(failures, 0);
}

// a is below n, as the inverse and the Montgomery conversion need, and the two share no factor, so
// the last run of each body can return 0.
TEST(CmpModular, AllocationFailuresAreReported) {
  Int a({0x12345677u, 0x9abcdef1u, 0x7}), b({0x76543211u, 0x5}),
      n({0xfffffff1u, 0xfffffff1u, 0xff});
  EveryAllocationFails([&] {
    Int r;
    return CMP_ModMultiply(&a, &b, &n, &r);
  });
  EveryAllocationFails([&] {
    Int r;
    return CMP_ModAdd(&a, &b, &n, &r);
  });
  EveryAllocationFails([&] {
    Int r;
    // b is shorter than a, so the plain difference is negative and the path that corrects it by
    // the modulus is the one tested.
    return CMP_ModSubtract(&b, &a, &n, &r);
  });
  EveryAllocationFails([&] {
    Int q, r;
    return CMP_Divide(&a, &b, &q, &r);
  });
  EveryAllocationFails([&] {
    Int r;
    return CMP_ComputeGCD(&a, &n, &r);
  });
  EveryAllocationFails([&] {
    Int u, v, g;
    return CMP_ComputeExtendedGCD(&a, &n, &u, &v, &g);
  });
  EveryAllocationFails([&] {
    Int r;
    return CMP_ModInvert(&a, &n, &r);
  });
  EveryAllocationFails([&] {
    Int r;
    return CMP_BinaryInv(&a, &n, &r);
  });
  EveryAllocationFails([&] {
    Int r;
    return CMP_ConvertToMont(&a, &n, &r);
  });
  EveryAllocationFails([&] {
    Int r;
    int s = 0;
    return CMP_EvaluateJacobiSymbol(&s, &a, &n, nullptr);
  });
  EveryAllocationFails([&] {
    int s = 0;
    return CMP_LucasLehmerTest(&n, &s, nullptr);
  });
  // Growth over an addend: the first allocation is the growth itself.
  Int x({1, 2, 3}), y({4});
  long live = vktest::LiveBlocks();
  vktest::FailAllocation(0);
  // y is both addend and result and has to grow for a three-word sum. When that fails its old
  // array is released too, so the 4 it held is lost.
  EXPECT_EQ(CMP_MEMORY, CMP_Add(&x, &y, &y));
  vktest::FailAllocation(-1);
  EXPECT_EQ(live - 1, vktest::LiveBlocks());  // y's array released
  EXPECT_EQ(nullptr, y.v.value);
}

TEST(CmpModular, ScratchIsClearedBeforeRelease) {
  Int a({0x12345677u, 0x9abcdef1u, 0x7}), n({0xfffffff1u, 0xfffffff1u, 0xff}), e({65537}), r;
  // Reset after the operands are built, so the list covers just what the calls below release.
  vktest::ResetCounts();
  ASSERT_EQ(0, CMP_ModExp(&a, &e, &n, &r, nullptr));
  ASSERT_EQ(0, CMP_ModInvert(&a, &n, &r));
  ASSERT_EQ(0, CMP_BinaryInv(&a, &n, &r));
  int s = 0;
  ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &s, nullptr));
  // An empty list would let the loop after it pass without checking a block.
  ASSERT_FALSE(vktest::Freed().empty());
  for (auto &f : vktest::Freed()) EXPECT_TRUE(f.cleared) << f.size;
}

}  // namespace

namespace {

// The long loops (Euclid, Jacobi, the Lucas ladder) keep their scratch across
// passes: allocations stay far below the number of passes.
TEST(CmpModular, LoopsAllocateOnlyWhileGrowing) {
  Mpz p, q, f1, f2;
  mpz_ui_pow_ui(p, 2, 521);
  mpz_sub_ui(p, p, 1);        // a Mersenne prime: about 520 ladder steps
  // Neighbouring Fibonacci numbers give quotients of 1 almost throughout, the slowest case for
  // Euclid's algorithm.
  mpz_fib2_ui(f1, f2, 1500);  // consecutive Fibonacci numbers: about 1500 Euclid passes
  Int n, a, b, r, u, v, g;
  FromMpz(&n, p);
  FromMpz(&a, f1);
  FromMpz(&b, f2);
  int result = 0;
  vktest::ResetCounts();
  ASSERT_EQ(0, CMP_LucasLehmerTest(&n, &result, nullptr));
  EXPECT_EQ(1, result);
  EXPECT_LT(vktest::Allocations(), 120);
  vktest::ResetCounts();
  ASSERT_EQ(0, CMP_ComputeGCD(&a, &b, &r));
  ASSERT_EQ(0, CMP_ComputeExtendedGCD(&a, &b, &u, &v, &g));
  // The limit covers both GCD calls together, since the counts are not reset between them.
  EXPECT_LT(vktest::Allocations(), 60);
  // The Jacobi symbol is defined for an odd lower argument. b is Fibonacci number 1499, and only
  // those with an index divisible by 3 are even, so this branch is taken.
  if (CMP_IsCMPOdd(&b.v)) {
    vktest::ResetCounts();
    ASSERT_EQ(0, CMP_EvaluateJacobiSymbol(&result, &a, &b, nullptr));
    EXPECT_LT(vktest::Allocations(), 20);
  }
}

}  // namespace
