// The chooser walk: which method gets bound, which failures end the walk,
// and what a failed walk leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/handler.h"
#include "core/status.h"
#include "core/info_type.h"
#include "methods/chooser.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

// Runs the method walk over scripted methods and checks both the returned status and the calls
// that were made. VK_EncryptInit reaches a Forwarding handler, which hands the chooser list to
// AlgaChoiceChoose; that queries and initialises candidates, and later Update and Final calls go
// to the bound table. The scripted methods append each query, init, update and destroy to this
// shared log, in call order. SetUp empties it before each test, but calls within one test add up
// unless the test clears it.
std::vector<std::string> events;

struct Behaviour {
  const char *name;
  int queryStatus;  // engine statuses
  int initStatus;
  bool pollsSurrender;
};

struct TestMethod {
  AlgorithmMethod am;  // first, so the method record leads to its behaviour
  Behaviour b;
};

// Valid only for a record that sits inside a TestMethod, so a method using these tables has to
// come from M.
const Behaviour &Of(const AlgorithmMethod *am) {
  return reinterpret_cast<const TestMethod *>(am)->b;
}

int Query(unsigned int *size, const void *, const void *, const AlgorithmMethod *am,
          VK_ExtendedError *) {
  events.push_back(std::string("query ") + Of(am).name);
  *size = 16;
  return Of(am).queryStatus;
}

int Init(void *ctx, const void *, const void *, unsigned int, const AlgorithmMethod *am,
         VK_ExtendedError *, SurrenderContext *s) {
  events.push_back(std::string("init ") + Of(am).name);
  // The name goes in before a failure can be returned, so the destructor can tell whose context it
  // gets even after a failed Init. strncpy fills all 16 bytes that Query asked for; a name must be
  // shorter than 16 to keep its terminating null.
  std::strncpy(static_cast<char *>(ctx), Of(am).name, 16);
  // Engine status 1 is the cancel code, which callers see as VK_ERR_CANCELLED. The null check
  // matters because most tests pass no surrender context.
  if (Of(am).pollsSurrender && s != nullptr && s->Surrender(s->handle) != 0) return 1;
  return Of(am).initStatus;
}

int Update(void *ctx, unsigned char *, unsigned int *outLen, unsigned int, const unsigned char *,
           unsigned int, SurrenderContext *) {
  // The name comes from the context and not from the method record, so the log shows whose context
  // is really in use.
  events.push_back(std::string("update ") + static_cast<char *>(ctx));
  *outLen = 0;
  return 0;
}

// Fails on purpose with a code of its own: VK_ERR_OUTPUT_LEN from VK_EncryptFinal proves that the
// call reached a bound method, while an unbound handler answers VK_ERR_ALG_NOT_INITIALIZED.
int Final(void *, unsigned char *, unsigned int *outLen, unsigned int, SurrenderContext *) {
  *outLen = 0;
  return 10;  // output buffer too small
}

int MaxOut(void *, unsigned int *out, unsigned int in) { return *out = in, 0; }
int BlockLen(void *, unsigned int *out) { return *out = 1, 0; }

// Reads the name out of the context, so it has to run before those bytes are cleared or reused.
void Destroy(void *ctx) { events.push_back(std::string("destroy ") + static_cast<char *>(ctx)); }
int SetDestroy(ResizeContext *rc) { return rc->destructor = Destroy, 0; }

constexpr AlgaEncryptDecryptTable kWithDestructor = {
    .Query = Query,
    .Init = Init,
    .Update = Update,
    .Final = Final,
    .GetMaxOutputLen = MaxOut,
    .GetBlockLen = BlockLen,
    .SetContextDestructor = SetDestroy,
};
// Differs from kWithDestructor only in the last slot, so a destroy event for a method with this
// table could only come from a destructor left by another method.
constexpr AlgaEncryptDecryptTable kWithout = {
    .Query = Query,
    .Init = Init,
    .Update = Update,
    .Final = Final,
    .GetMaxOutputLen = MaxOut,
    .GetBlockLen = BlockLen,
    .SetContextDestructor = nullptr,
};

// A forwarding encryption handler over one choice: answers 514 while no
// method is bound.
class Forwarding : public AHEncryptDecrypt {
 public:
  Forwarding(VK_ExtendedError *e, const AlgorithmInfoType *type)
      : AHEncryptDecrypt(e), choice_(type, nullptr, InitEncryptDecryptAlga) {}
  int GetBlockLen(unsigned int *) override { return VK_ERR_NOT_SUPPORTED; }
  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override {
    return AlgaChoiceChoose(this, &choice_, Direction::kEncrypt, key, 0, chooser, s);
  }
  int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override {
    return AlgaChoiceChoose(this, &choice_, Direction::kDecrypt, key, 0, chooser, s);
  }
  int EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                    SurrenderContext *s) override {
    if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
    auto *t = choice_.table<AlgaEncryptDecryptTable>();
    return VK_EngineStatus(t->Update(choice_.context.context, out, outLen, maxOut, in, inLen, s));
  }
  int DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ r,
                    SurrenderContext *s) override {
    // The direction was settled when Init chose the method, so both directions can share the same
    // table slots.
    return EncryptUpdate(out, outLen, maxOut, in, inLen, r, s);
  }
  int EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut, VK_ALGORITHM_OBJ,
                   SurrenderContext *s) override {
    if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
    auto *t = choice_.table<AlgaEncryptDecryptTable>();
    // Table functions speak engine codes and the handler's callers expect system codes, so 10 from
    // Final leaves here as 536.
    return VK_EngineStatus(t->Final(choice_.context.context, out, outLen, maxOut, s));
  }
  int DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ r, SurrenderContext *s) override {
    return EncryptFinal(out, outLen, maxOut, r, s);
  }

 private:
  AlgaChoice choice_;
};

AlgorithmHandler *NewForwarding(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg) {
  // The handler keeps a pointer to the extended error inside the object, so it must not outlive
  // that object.
  return new Forwarding(&alg->algorithm.extendedError, type);
}
constexpr AlgorithmInfoTypeVTable kForwarding = {AITNullAddInfo, NewForwarding,
                                                 VK_AlgorithmInfoTypeMakeError};
const AlgorithmInfoType AIT_Forwarding = {&kForwarding, "AIT_Forwarding", 0, nullptr};
// Has the same vtable as AIT_Forwarding, so only the identity of the type can make the walk pass
// over its methods.
const AlgorithmInfoType AIT_Unrelated = {&kForwarding, "AIT_Unrelated", 0, nullptr};
int AI_Forwarding(const AlgorithmInfoType **t) {
  *t = &AIT_Forwarding;
  return 0;
}

// Stands for a key form that the test key cannot supply: looking it up ends in
// VK_ERR_WRONG_KEY_INFO.
const KeyInfoType KIT_Never = {nullptr, VK_KeyInfoTypeMakeError, "KIT_Never"};

// Direction 1 is encryption and 0 decryption. The query status is fixed at 0, so a scripted
// failure comes from Init. Keep the result in a local variable, since the chooser list stores a
// pointer into it.
TestMethod M(const char *name, int init, const AlgaEncryptDecryptTable *t = &kWithDestructor,
             int direction = 1, const KeyInfoType *kit = nullptr, bool polls = false,
             const AlgorithmInfoType *type = &AIT_Forwarding) {
  return {{type, direction, kit, t}, {name, 0, init, polls}};
}

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the first object exists and compared after both are destroyed, so a block
    // leaked by a failed walk fails the test that caused it.
    baseline_ = vktest::LiveBlocks();
    events.clear();
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_Forwarding, nullptr), 0);
    ASSERT_EQ(VK_CreateKeyObject(&key_), 0);
    static unsigned char bytes[] = {1, 2, 3};
    ITEM item = {bytes, 3};
    ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &item), 0);
  }
  void TearDown() override {
    // AMethodWithoutDestructorInheritsNone has destroyed alg_ already, so this call must cope with
    // an object that is gone.
    VK_DestroyAlgorithmObject(&alg_);
    VK_DestroyKeyObject(&key_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Adds the null entry that ends the list. The list is a member, so it outlives the call, and
  // each call replaces the one before.
  int Encrypt(std::vector<const TestMethod *> methods, VK_KEY_OBJ key,
              SurrenderContext *s = nullptr) {
    chooser_.clear();
    for (auto *m : methods) chooser_.push_back(&m->am);
    chooser_.push_back(nullptr);
    return VK_EncryptInit(alg_, key, chooser_.data(), s);
  }
  // Sends no input: only the status and the logged name matter here.
  int Update() {
    unsigned char out[4] = {0};
    unsigned int len;
    return VK_EncryptUpdate(alg_, out, &len, 4, out, 0, nullptr, nullptr);
  }
  bool Happened(const std::string &e) {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  // Compares the first occurrence of each event and is false if either is missing.
  bool Before(const std::string &a, const std::string &b) {
    auto i = std::find(events.begin(), events.end(), a),
         j = std::find(events.begin(), events.end(), b);
    return i != events.end() && j != events.end() && i < j;
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ alg_ = nullptr;
  VK_KEY_OBJ key_ = nullptr;
  std::vector<const AlgorithmMethod *> chooser_;
};

int Cancel(void *) { return 1; }

}  // namespace

TEST_F(Chooser, NothingToChooseFrom) {
  EXPECT_EQ(VK_EncryptInit(alg_, nullptr, nullptr, nullptr), VK_ERR_NO_METHOD);
  EXPECT_EQ(Encrypt({}, nullptr), VK_ERR_NO_METHOD);
  TestMethod decrypt = M("D", 0, &kWithDestructor, 0);
  TestMethod unrelated = M("U", 0, &kWithDestructor, 1, nullptr, false, &AIT_Unrelated);
  EXPECT_EQ(Encrypt({&decrypt, &unrelated}, nullptr), VK_ERR_NO_METHOD);
  // An empty log shows that the wrong direction or type rules a method out before its Query is
  // called.
  EXPECT_TRUE(events.empty());
}

TEST_F(Chooser, KeyFormsDecideAmongKeyedMethods) {
  TestMethod never = M("N", 0, &kWithDestructor, 1, &KIT_Never);
  TestMethod item = M("I", 0, &kWithDestructor, 1, &KITItem);
  EXPECT_EQ(Encrypt({&never}, key_), VK_ERR_WRONG_KEY_INFO) << "the lookup's status, not 545";
  // Both candidates want a key, so without one the walk reports the missing key object and not a
  // missing method.
  EXPECT_EQ(Encrypt({&never, &item}, nullptr), VK_ERR_KEY_OBJ);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Encrypt({&never, &item}, key_), 0);
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(events.back(), "update I");
}

TEST_F(Chooser, AFailedCandidateIsCleanedUpBeforeTheNext) {
  TestMethod a = M("A", 5), b = M("B", 0);
  EXPECT_EQ(Encrypt({&a, &b}, nullptr), 0);
  EXPECT_TRUE(Before("init A", "destroy A"));
  EXPECT_TRUE(Before("destroy A", "init B"));
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(events.back(), "update B");
}

TEST_F(Chooser, TheLastFailureIsReported) {
  TestMethod a = M("A", 13), b = M("B", 21);
  // 21 comes last here and gives 520; in the swapped list below 13 comes last and gives 527.
  EXPECT_EQ(Encrypt({&a, &b}, nullptr), VK_ERR_DATA) << "unknown engine codes become 520";
  EXPECT_EQ(Encrypt({&b, &a}, nullptr), VK_ERR_KEY_INFO_FORMAT);
}

TEST_F(Chooser, MemoryCancelAndHardwareEndTheWalk) {
  struct Case {
    int engine;
    int expect;
  } cases[] = {{16, VK_ERR_MEMORY}, {1, VK_ERR_CANCELLED}, {18, VK_ERR_HARDWARE}};
  for (const Case &c : cases) {
    events.clear();
    // B would succeed, so a walk that went on past A would return 0 and log its Init.
    TestMethod a = M("A", c.engine), b = M("B", 0);
    EXPECT_EQ(Encrypt({&a, &b}, nullptr), c.expect);
    EXPECT_FALSE(Happened("init B"));
  }
  // A surrender callback that cancels during the first candidate's Init.
  events.clear();
  // P is scripted to succeed, so the cancelled status can only come from its poll of the callback.
  TestMethod polls = M("P", 0, &kWithDestructor, 1, nullptr, true), b = M("B", 0);
  SurrenderContext cancel = {Cancel, nullptr, nullptr};
  EXPECT_EQ(Encrypt({&polls, &b}, nullptr, &cancel), VK_ERR_CANCELLED);
  EXPECT_FALSE(Happened("init B"));
}

TEST_F(Chooser, AFailedReInitLeavesNoMethodBound) {
  TestMethod good = M("G", 0), bad = M("X", 5);
  ASSERT_EQ(Encrypt({&good}, nullptr), 0);
  ASSERT_EQ(Update(), 0);
  // The re-Init resizes the context (running G's destructor) and fails: the
  // object still counts as initialised, but the handler must not use G.
  EXPECT_EQ(Encrypt({&bad}, nullptr), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(Update(), VK_ERR_ALG_NOT_INITIALIZED);
  unsigned char out[4];
  unsigned int len;
  EXPECT_EQ(VK_EncryptFinal(alg_, out, &len, 4, nullptr, nullptr), VK_ERR_ALG_NOT_INITIALIZED);
  // And a later successful Init rebinds.
  EXPECT_EQ(Encrypt({&good}, nullptr), 0);
  // The scripted Final always fails with this code, so here it is proof that G is bound again.
  EXPECT_EQ(VK_EncryptFinal(alg_, out, &len, 4, nullptr, nullptr), VK_ERR_OUTPUT_LEN);
}

TEST_F(Chooser, AMethodWithoutDestructorInheritsNone) {
  TestMethod a = M("A", 5), b = M("B", 0, &kWithout);
  ASSERT_EQ(Encrypt({&a, &b}, nullptr), 0);
  // Destroyed here and not in TearDown, so that the events of the object's end are in the log
  // before they are counted.
  VK_DestroyAlgorithmObject(&alg_);
  EXPECT_EQ(std::count(events.begin(), events.end(), "destroy A"), 1);
  EXPECT_FALSE(Happened("destroy B"));
}

TEST(StatusCodes, EngineCodesConvert) {
  // The index is the engine code: 5 gives 524 and 16 gives 518. Codes 2, 8 and 14 give 520, the
  // same answer as codes past the table.
  const int expected[] = {0,   519, 520, 521, 522, 524, 525, 533, 520, 535, 536,
                          534, 528, 527, 520, 513, 518, 547, 523, 550, 551};
  for (unsigned int e = 0; e <= 20; ++e) EXPECT_EQ(ConvertAlgaeError(e), expected[e]) << e;
  // 21 is the first code past the table. The larger ones catch a code cut to its low byte, where
  // 256 would pass for 0 and 263 for 7, and 0xFFFFFFFF catches one taken as -1.
  for (unsigned int e : {21u, 256u, 263u, 512u, 518u, 1013u, 2049u, 0xFFFFFFFFu})
    EXPECT_EQ(ConvertAlgaeError(e), VK_ERR_DATA) << e;
}

TEST(StatusCodes, TextsAreTheSystemsOwn) {
  EXPECT_STREQ(VK_StatusText(512), "Algorithm object has already been set with algorithm info");
  EXPECT_STREQ(VK_StatusText(519), "Operation was cancelled by the surrender function");
  EXPECT_STREQ(VK_StatusText(522),
               "Invalid exponent length for public exponent in keypair generation");
  EXPECT_STREQ(VK_StatusText(537), "Data block exceeds 32,767 bytes");
  EXPECT_STREQ(VK_StatusText(542), "Wrong type of key info");
  int withText = 0;
  for (int code = 0; code < 600; ++code) withText += VK_StatusText(code) != nullptr;
  // The count fits the 40 codes from 512 to 551 less the 11 non-zero ones listed below, so a text
  // added for some other code under 600 fails here.
  EXPECT_EQ(withText, 29);
  for (int code : {0, 528, 534, 543, 544, 545, 546, 547, 548, 549, 550, 551})
    EXPECT_EQ(VK_StatusText(code), nullptr) << code;
}
