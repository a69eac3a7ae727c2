// Device keys and methods: with no device attached, every device method
// answers 535, and the chooser passes over them for ordinary keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/handler.h"
#include "info/token.h"
#include "support/scripted_random.h"
#include "support/t_counting.h"
#include "veska.h"

using namespace veska;

namespace {

// Runs device keys and device methods through the public calls: choosers with and without a
// software method, an extended token read back in its plain form, and symmetric key generation.
// Generation uses a test method that turns four random bytes into a token record, so the path from
// random object to stored key can be followed without a device. The fixture gives each test an
// empty algorithm object and an empty key object, and checks that destroying them returns the live
// block count to its start. These buffers have different lengths and contents, so a mixed-up field
// shows.
unsigned char kA[] = {1, 2, 3}, kB[] = {4, 5}, kC[] = {6};

class Token : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
    ASSERT_EQ(VK_CreateKeyObject(&key_), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    VK_DestroyKeyObject(&key_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ alg_ = nullptr;
  VK_KEY_OBJ key_ = nullptr;
};

// A symmetric key-generation method that writes an extended token record;
// four zero bytes are a weak draw (8: generate again).
struct GenCtx {
  // The record's ITEMs point into bytes below, so both live together in the context.
  ExtendedTokenKeyInfo record;
  unsigned char bytes[4];
};
// Tells the caller how large a context to provide and that each draw takes four random bytes.
int GQuery(unsigned int *size, unsigned int *randomLen, const void *, const AlgorithmMethod *,
           VK_ExtendedError *) {
  *size = sizeof(GenCtx), *randomLen = 4;
  return 0;
}
// Nothing to prepare: GGenerate fills the whole context on each successful draw.
int GInit(void *, const void *, const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  return 0;
}
// Cuts the draw into two 2-byte ITEMs: 7 7 7 7 gives first = 7 7 and second = 7 7. The returned
// record points into the context, so it lasts only as long as the context and is overwritten by
// the next successful draw.
int GGenerate(void *c, void **record, const unsigned char *random, SurrenderContext *) {
  auto *ctx = static_cast<GenCtx *>(c);
  // The OR is zero only when all four bytes are zero, so a draw such as 0 0 0 1 is accepted.
  // Returning before the copy leaves the context untouched.
  if ((random[0] | random[1] | random[2] | random[3]) == 0) return 8;
  std::memcpy(ctx->bytes, random, 4);
  ctx->record = {{ctx->bytes, 2}, {ctx->bytes + 2, 2}, {}, {nullptr, 0}, nullptr};
  *record = &ctx->record;
  return 0;
}
// GenCtx owns no separate memory, so the table sets no context destructor.
const AlgaSymKeyGenTable kGen = {
    .Query = GQuery,
    .Init = GInit,
    .Generate = GGenerate,
    .SetContextDestructor = nullptr,
};
const AlgorithmMethod AM_TestSymKeyGen = {&AIT_SymKeyTokenGen, 0, nullptr, &kGen};

}  // namespace

TEST_F(Token, HardwareRandomIsUnsupported) {
  // Setting the info succeeds; the missing device is reported only at the init step.
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_HW_Random, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_HW_RANDOM, nullptr};
  EXPECT_EQ(VK_RandomInit(alg_, chooser, nullptr), VK_ERR_NOT_SUPPORTED);
}

TEST_F(Token, DeviceMethodsAnswer535ForDeviceKeysAndArePassedOverOtherwise) {
  TokenKeyInfo token = {{kA, 3}, {kB, 2}};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Token, &token), 0);
  // A key takes its info once, so even an identical second set is refused.
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_Token, &token), VK_ERR_KEY_INFO_SET);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DSA, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_TOKEN_DSA_SIGN, &AM_DSA_SIGN, nullptr};
  // The device key reaches the stub (535), then the software method cannot
  // get its key form: the last failure is reported.
  EXPECT_EQ(VK_SignInit(alg_, key_, chooser, nullptr), VK_ERR_WRONG_KEY_INFO);
  // With the stub alone no later method replaces its answer, so its own code comes through.
  const AlgorithmMethod *tokenOnly[] = {&AM_TOKEN_DSA_SIGN, nullptr};
  EXPECT_EQ(VK_SignInit(alg_, key_, tokenOnly, nullptr), VK_ERR_NOT_SUPPORTED);

  // An ordinary key: the stub is skipped at the key step (542).
  VK_KEY_OBJ item = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&item), 0);
  ITEM raw = {kA, 3};
  ASSERT_EQ(VK_SetKeyInfo(item, KI_Item, &raw), 0);
  EXPECT_EQ(VK_SignInit(alg_, item, tokenOnly, nullptr), VK_ERR_WRONG_KEY_INFO);
  VK_DestroyKeyObject(&item);
}

TEST_F(Token, ExtendedTokensYieldTheirTokenForm) {
  // The words are four plain pointers, one of them null; the check on words[3] below shows that
  // the pointer value itself is kept, while the ITEM contents are copied.
  ExtendedTokenKeyInfo extended = {{kA, 3}, {kB, 2}, {kA, kB, nullptr, kC}, {kC, 1}, kA};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_ExtendedToken, &extended), 0);
  void *out = nullptr;
  // The key was set as an extended token, so this asks for a form derived from it.
  ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_Token), 0);
  auto *token = static_cast<TokenKeyInfo *>(out);
  EXPECT_EQ(token->first.len, 3u);
  EXPECT_EQ(std::memcmp(token->first.data, kA, 3), 0);
  EXPECT_NE(token->first.data, kA) << "copied into the key";
  EXPECT_EQ(token->second.len, 2u);
  // The extended form stays available after the plain one has been derived.
  ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_ExtendedToken), 0);
  EXPECT_EQ(static_cast<ExtendedTokenKeyInfo *>(out)->words[3], kC);
  EXPECT_EQ(static_cast<ExtendedTokenKeyInfo *>(out)->third.data[0], 6);

  TokenKeyInfo owned = {{static_cast<unsigned char *>(T_malloc(3)), 3},
                        {static_cast<unsigned char *>(T_malloc(2)), 2}};
  // Releases the two buffers but not the struct, which is on the stack here, and sets the data
  // pointer to null. A null argument is accepted.
  KI_FreeKeyToken(&owned);
  KI_FreeKeyToken(nullptr);
  EXPECT_EQ(owned.first.data, nullptr);
}

TEST_F(Token, SymmetricKeyGenerationLooksUpItsCipher) {
  SymKeyTokenGenParams unknown = {{}, "blowfish"};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_SymKeyTokenGen, &unknown), VK_ERR_NOT_SUPPORTED);
  // A name of 40 characters gets the same answer as an unknown cipher. Neither refusal leaves info
  // behind, so the set with DES below still succeeds.
  std::string longName(40, 'd');
  SymKeyTokenGenParams tooLong = {{}, longName.c_str()};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_SymKeyTokenGen, &tooLong), VK_ERR_NOT_SUPPORTED);
  // The upper-case name finds the entry whose own name is lower-case "des".
  SymKeyTokenGenParams des = {{kA, nullptr, nullptr, nullptr}, "DES"};
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_SymKeyTokenGen, &des), 0);
  void *out = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_SymKeyTokenGen), 0);
  auto *info = static_cast<SymKeyTokenGenInfo *>(out);
  EXPECT_STREQ(info->name, "des");
  EXPECT_EQ(info->keyType, 2u);
  EXPECT_EQ(info->oidLen, 5u);
  EXPECT_EQ(info->words[0], kA);
  EXPECT_NE(info->weakKeyTest, nullptr);

  const AlgorithmMethod *stub[] = {&AM_SYMMETRIC_KEY_TOKEN_GEN, nullptr};
  // The failed init does not spoil the object: it is initialised again below with another chooser.
  EXPECT_EQ(VK_AlgorithmSymmetricKeyGenInit(alg_, stub, nullptr), VK_ERR_NOT_SUPPORTED);

  // A method that writes a device record: the key receives it.
  VK_ALGORITHM_OBJ random = nullptr;
  ASSERT_EQ(VK_CreateAlgorithmObject(&random), 0);
  ASSERT_EQ(VK_SetAlgorithmInfo(random, AI_MD5Random, nullptr), 0);
  const AlgorithmMethod *rc[] = {&AM_MD5_RANDOM, nullptr};
  ASSERT_EQ(VK_RandomInit(random, rc, nullptr), 0);
  const AlgorithmMethod *chooser[] = {&AM_TestSymKeyGen, nullptr};
  ASSERT_EQ(VK_AlgorithmSymmetricKeyGenInit(alg_, chooser, nullptr), 0);
  // Refused without a random object, and the key stays empty, so the next call can fill it.
  EXPECT_EQ(VK_AlgorithmSymmetricKeyGenerate(alg_, key_, nullptr, nullptr), VK_ERR_RANDOM_OBJ);
  ASSERT_EQ(VK_AlgorithmSymmetricKeyGenerate(alg_, key_, random, nullptr), 0);
  ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_Token), 0);
  EXPECT_EQ(static_cast<TokenKeyInfo *>(out)->first.len, 2u);
  // The key now holds a record, and generating does not overwrite it.
  EXPECT_EQ(VK_AlgorithmSymmetricKeyGenerate(alg_, key_, random, nullptr), VK_ERR_KEY_INFO_SET);
  VK_DestroyAlgorithmObject(&random);
}

// Weak draws are drawn again, a bounded number of times.
TEST_F(Token, SymmetricKeyGenerationRedrawsUpToTheBound) {
  SymKeyTokenGenParams des = {{kA, nullptr, nullptr, nullptr}, "DES"};
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_SymKeyTokenGen, &des), 0);
  const AlgorithmMethod *chooser[] = {&AM_TestSymKeyGen, nullptr};
  ASSERT_EQ(VK_AlgorithmSymmetricKeyGenInit(alg_, chooser, nullptr), 0);
  {
    // Each draw is all zero, so GGenerate answers 8 each time and the call gives up after 1000
    // draws with a data error. The key must still be empty for the second half of the test.
    vktest::ScriptedRandom zeros({0x00});
    EXPECT_EQ(VK_AlgorithmSymmetricKeyGenerate(alg_, key_, zeros.obj(), nullptr), VK_ERR_DATA);
    EXPECT_EQ(zeros.calls(), 1000u);
  }
  // The first two draws are all zero and rejected; the third fills the four bytes with 7, so three
  // calls are counted and first holds 7 7.
  vktest::ScriptedRandom later({0x00, 0x00, 0x07});
  ASSERT_EQ(VK_AlgorithmSymmetricKeyGenerate(alg_, key_, later.obj(), nullptr), 0);
  EXPECT_EQ(later.calls(), 3u);
  void *out = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_Token), 0);
  const ITEM &first = static_cast<TokenKeyInfo *>(out)->first;
  EXPECT_EQ(std::vector<unsigned char>(first.data, first.data + first.len),
            (std::vector<unsigned char>{7, 7}));
}
