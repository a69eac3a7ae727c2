// Every public call reaches the right slot of the right handler base, with
// the object layer's own codes for objects that cannot take it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/t_counting.h"
#include "test_types.h"

using namespace veska;

using namespace vktest;

namespace {

using Selector = VK_ALGORITHM_INFO_SELECTOR;

// Each row is run against three objects: one without info, one of type other and one of type base.
// A new public call therefore needs just a row in Calls, no new test code.
struct Call {
  const char *slot;  // the handler operation it must reach
  Selector base;     // an info type whose handler has the right base
  Selector other;    // one whose handler has another base
  // Init rows skip the not-yet-initialised checks, and InitOf picks from them to prepare the other
  // rows of the same base.
  bool isInit;
  // Chooses the code expected before Init: VK_ERR_RANDOM_NOT_INITIALIZED if true, else
  // VK_ERR_ALG_NOT_INITIALIZED.
  bool randomFamily;
  std::function<int(VK_ALGORITHM_OBJ)> run;
};

// Scratch for the calls that are given non-null data. Where a call takes an output capacity, the
// rows pass 64, the full size of buf.
unsigned char buf[64];
unsigned int len;
void *w = nullptr;

// Arguments other than the object are fixed in each lambda, mostly null, so that the answer
// depends on the object alone. GenerateParameters gets the object twice because a null result
// object is refused before the state checks.
std::vector<Call> Calls() {
  // A row's other must have a different handler base from its own, or the wrong object would not
  // answer VK_ERR_ALG_OPERATION. Hence dig for the enc rows and enc for the rest.
  auto enc = AI_Test<TestEncrypt>, dig = AI_Test<TestDigest>, gen = AI_Test<TestGenerate>,
       agr = AI_Test<TestKeyAgree>, rnd = AI_Test<TestRandom>, sig = AI_Test<TestSignVerify>,
       tab = AI_Test<TestBuildTable>;
  return {
      {"EncryptInit", enc, dig, true, false,
       [](auto a) { return VK_EncryptInit(a, nullptr, nullptr, nullptr); }},
      {"DecryptInit", enc, dig, true, false,
       [](auto a) { return VK_DecryptInit(a, nullptr, nullptr, nullptr); }},
      {"EncryptUpdate", enc, dig, false, false,
       [](auto a) { return VK_EncryptUpdate(a, buf, &len, 64, buf, 1, nullptr, nullptr); }},
      {"DecryptUpdate", enc, dig, false, false,
       [](auto a) { return VK_DecryptUpdate(a, buf, &len, 64, buf, 1, nullptr, nullptr); }},
      {"EncryptFinal", enc, dig, false, false,
       [](auto a) { return VK_EncryptFinal(a, buf, &len, 64, nullptr, nullptr); }},
      {"DecryptFinal", enc, dig, false, false,
       [](auto a) { return VK_DecryptFinal(a, buf, &len, 64, nullptr, nullptr); }},
      {"DigestInit", dig, enc, true, false,
       [](auto a) { return VK_DigestInit(a, nullptr, nullptr, nullptr); }},
      {"DigestUpdate", dig, enc, false, false,
       [](auto a) { return VK_DigestUpdate(a, buf, 1, nullptr); }},
      {"DigestFinal", dig, enc, false, false,
       [](auto a) { return VK_DigestFinal(a, buf, &len, 64, nullptr); }},
      {"SignInit", sig, enc, true, false,
       [](auto a) { return VK_SignInit(a, nullptr, nullptr, nullptr); }},
      {"SignUpdate", sig, enc, false, false,
       [](auto a) { return VK_SignUpdate(a, buf, 1, nullptr); }},
      {"SignFinal", sig, enc, false, false,
       [](auto a) { return VK_SignFinal(a, buf, &len, 64, nullptr, nullptr); }},
      {"VerifyInit", sig, enc, true, false,
       [](auto a) { return VK_VerifyInit(a, nullptr, nullptr, nullptr); }},
      {"VerifyUpdate", sig, enc, false, false,
       [](auto a) { return VK_VerifyUpdate(a, buf, 1, nullptr); }},
      {"VerifyFinal", sig, enc, false, false,
       [](auto a) { return VK_VerifyFinal(a, buf, 1, nullptr, nullptr); }},
      {"GenerateInit", gen, enc, true, false,
       [](auto a) { return VK_GenerateInit(a, nullptr, nullptr); }},
      {"GenerateKeypair", gen, enc, false, false,
       [](auto a) { return VK_GenerateKeypair(a, nullptr, nullptr, nullptr, nullptr); }},
      {"GenerateParameters", gen, enc, false, false,
       [](auto a) { return VK_GenerateParameters(a, a, nullptr, nullptr); }},
      {"KeyAgreeInit", agr, enc, true, false,
       [](auto a) { return VK_KeyAgreeInit(a, nullptr, nullptr, nullptr); }},
      {"Phase1", agr, enc, false, false,
       [](auto a) { return VK_KeyAgreePhase1(a, buf, &len, 64, nullptr, nullptr); }},
      {"Phase2", agr, enc, false, false,
       [](auto a) { return VK_KeyAgreePhase2(a, buf, &len, 64, buf, 1, nullptr); }},
      {"RandomInit", rnd, enc, true, true,
       [](auto a) { return VK_RandomInit(a, nullptr, nullptr); }},
      {"RandomUpdate", rnd, enc, false, true,
       [](auto a) { return VK_RandomUpdate(a, buf, 1, nullptr); }},
      {"GenerateBytes", rnd, enc, false, true,
       [](auto a) { return VK_GenerateRandomBytes(a, buf, 1, nullptr); }},
      {"BuildTableInit", tab, enc, true, false,
       [](auto a) { return VK_BuildTableInit(a, nullptr, nullptr); }},
      {"BuildTableUpdate", tab, enc, false, false,
       [](auto a) { return VK_BuildTableUpdate(a, w, w, w); }},
      {"GetBufSize", tab, enc, false, false,
       [](auto a) { return VK_BuildTableGetBufSize(a, &len, nullptr); }},
      {"BuildTableFinal", tab, enc, false, false,
       [](auto a) { return VK_BuildTableFinal(a, buf, &len, 64, nullptr); }},
  };
}

// The Init call of the family a call belongs to.
const Call &InitOf(const std::vector<Call> &calls, const Call &c) {
  // The first Init row with the same base wins. DecryptUpdate is thus prepared by EncryptInit and
  // VerifyUpdate by SignInit, as the table lists those first. The result refers into calls, which
  // must outlive it.
  for (const Call &i : calls)
    if (i.isInit && i.base == c.base) return i;
  return c;
}

// Uses EXPECT, since the ASSERT macros return without a value and can't stand in a function that
// returns one.
VK_ALGORITHM_OBJ Make(Selector s) {
  VK_ALGORITHM_OBJ a = nullptr;
  EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
  // A null selector yields the object without info that the VK_ERR_ALG_NO_INFO checks need.
  if (s != nullptr) {
    EXPECT_EQ(VK_SetAlgorithmInfo(a, s, nullptr), 0);
  }
  return a;
}

}  // namespace

TEST(Dispatch, EveryCallChecksTheObjectAndReachesItsSlot) {
  long baseline = LiveBlocks();
  auto calls = Calls();
  for (const Call &c : calls) {
    SCOPED_TRACE(c.slot);
    // The recorder is shared by all rows. Without this reset, last would still hold the slot of
    // the row before and the check for an empty name below would fail.
    recorder = {};
    VK_ALGORITHM_OBJ empty = Make(nullptr), wrong = Make(c.other), right = Make(c.base);

    EXPECT_EQ(c.run(empty), VK_ERR_ALG_NO_INFO);
    EXPECT_EQ(c.run(wrong), VK_ERR_ALG_OPERATION);
    // Both refusals came from the object layer: no handler has recorded a call yet.
    EXPECT_EQ(recorder.last, "");
    if (!c.isInit) {
      int notYet = c.randomFamily ? VK_ERR_RANDOM_NOT_INITIALIZED : VK_ERR_ALG_NOT_INITIALIZED;
      EXPECT_EQ(c.run(right), notYet);
      // A failing Init leaves the object uninitialised.
      recorder.answer = VK_ERR_DATA;
      EXPECT_EQ(InitOf(calls, c).run(right), VK_ERR_DATA);
      // With the answer back at 0, notYet below can't be the handler's own status, and the Init
      // after it can succeed.
      recorder.answer = 0;
      EXPECT_EQ(c.run(right), notYet);
      ASSERT_EQ(InitOf(calls, c).run(right), 0);
    }
    recorder.answer = 536;  // the handler's status comes back unchanged
    EXPECT_EQ(c.run(right), 536);
    // For a row that is not an Init, last held the Init's slot until now, so a match proves that
    // this call reached the handler itself.
    EXPECT_EQ(recorder.last, c.slot);
    // The Init has just failed with 536. Running it again with 0 shows that a failure doesn't
    // block a later Init and that success sets the flag.
    if (c.isInit) {
      recorder.answer = 0;
      ASSERT_EQ(c.run(right), 0);
      EXPECT_TRUE(right->algorithm.flags & VK_FLAG_INITIALIZED);
    }
    VK_DestroyAlgorithmObject(&empty);
    VK_DestroyAlgorithmObject(&wrong);
    VK_DestroyAlgorithmObject(&right);
  }
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST(Dispatch, ThePlaceholderHandlerTakesNoOperation) {
  VK_ALGORITHM_OBJ a = Make(nullptr);
  ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_Test<TestDigest>, nullptr), 0);
  // The object has info from the set above, so the calls get past the no-info check. The digest
  // handler is deleted by hand because its pointer is overwritten next.
  delete a->algorithm.handler;
  a->algorithm.handler = new AHPlaceholder(&a->algorithm.extendedError);
  // No Init was run, yet the rows that need one also answer VK_ERR_ALG_OPERATION: the handler's
  // base is checked before the initialised flag.
  for (const Call &c : Calls()) EXPECT_EQ(c.run(a), VK_ERR_ALG_OPERATION) << c.slot;
  VK_DestroyAlgorithmObject(&a);
}

TEST(Dispatch, ArgumentChecksComeFirst) {
  recorder = {};
  // On its own, empty answers VK_ERR_ALG_NO_INFO, so a different code below shows that an argument
  // was checked earlier.
  VK_ALGORITHM_OBJ empty = Make(nullptr), digest = Make(AI_Test<TestDigest>);
  VK_KEY_OBJ key = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&key), 0);
  // Live objects of the other kind: non-null, but with the wrong type tag.
  auto badRandom = reinterpret_cast<VK_ALGORITHM_OBJ>(key);
  auto badKey = reinterpret_cast<VK_KEY_OBJ>(empty);

  // A bad random handle is refused before the object's class is looked at.
  EXPECT_EQ(VK_EncryptUpdate(empty, buf, &len, 64, buf, 1, badRandom, nullptr), VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(VK_SignFinal(empty, buf, &len, 64, badRandom, nullptr), VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(VK_KeyAgreePhase1(empty, buf, &len, 64, badRandom, nullptr), VK_ERR_RANDOM_OBJ);
  EXPECT_EQ(VK_EncryptInit(empty, badKey, nullptr, nullptr), VK_ERR_KEY_OBJ);
  // The first key is valid, so the refusal is due to the second.
  EXPECT_EQ(VK_GenerateKeypair(empty, key, badKey, nullptr, nullptr), VK_ERR_KEY_OBJ);
  EXPECT_EQ(VK_GenerateParameters(empty, nullptr, nullptr, nullptr), VK_ERR_ALGORITHM_OBJ);
  // A null random handle and null keys pass the checks.
  EXPECT_EQ(VK_EncryptUpdate(empty, buf, &len, 64, buf, 1, nullptr, nullptr), VK_ERR_ALG_NO_INFO);
  EXPECT_EQ(VK_GenerateKeypair(empty, nullptr, nullptr, nullptr, nullptr), VK_ERR_ALG_NO_INFO);

  // A null input to DigestUpdate is refused even with length 0.
  ASSERT_EQ(VK_DigestInit(digest, nullptr, nullptr, nullptr), 0);
  // Forgets the DigestInit call, so that an empty last proves the null input never got to the
  // handler.
  recorder = {};
  EXPECT_EQ(VK_DigestUpdate(digest, nullptr, 0, nullptr), VK_ERR_NULL_DATA);
  EXPECT_EQ(recorder.last, "");
  // Handlers ask a null random object for bytes: 539.
  EXPECT_EQ(VK_AlgorithmGenerateRandomBytes(nullptr, buf, 1, nullptr), VK_ERR_RANDOM_OBJ);

  // badRandom and badKey are aliases of key and empty, so these three calls release everything.
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&empty);
  VK_DestroyAlgorithmObject(&digest);
}
