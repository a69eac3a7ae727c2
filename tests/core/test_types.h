// Test-defined info types and handlers of every base: each operation records
// its name and answers a status the test chooses.
#ifndef VESKA_TESTS_CORE_TEST_TYPES_H
#define VESKA_TESTS_CORE_TEST_TYPES_H

#include <string>

#include "core/handler.h"
#include "core/info_type.h"

using namespace veska;

namespace vktest {

// Lets tests see which handler operation a call ends in and choose the status that comes back. A
// test passes AI_Test<H> as the selector; it yields the static type of TestType<H>, whose vtable
// builds an H through NewTestHandler, and the overrides of H do nothing but call Record. Record
// writes to the single shared recorder, so a test sets answer before a call and reads last after
// it. Neither field is reset here, and values carry over from one test to the next.
struct Recorder {
  // Overwritten by each operation, so when one call runs several, only the final one remains.
  std::string last;  // the last operation called
  int answer = 0;    // what every operation answers
};
// Inline, so all sources that include the header share one object and not a copy each.
inline Recorder recorder;

inline int Record(const char *op) {
  recorder.last = op;
  return recorder.answer;
}

// Supplies a whole function body, which is why no semicolon follows its uses and the next
// declaration starts on the same line. The string belongs to the method declared before it, not to
// the one after.
#define VK_REC(name) \
  { return Record(name); }

// Encrypt and decrypt operations record different names, so a call routed to the wrong direction
// shows. Output buffers and lengths are left untouched even when the answer is 0, so a caller must
// not read them.
class TestEncrypt : public AHEncryptDecrypt {
 public:
  using AHEncryptDecrypt::AHEncryptDecrypt;
  int GetBlockLen(unsigned int *) override
      VK_REC("GetBlockLen") int EncryptInit(VK_KEY_OBJ, AlgorithmChooser,
                                            SurrenderContext *) override
      VK_REC("EncryptInit") int DecryptInit(VK_KEY_OBJ, AlgorithmChooser,
                                            SurrenderContext *) override
      VK_REC("DecryptInit") int EncryptUpdate(unsigned char *, unsigned int *, unsigned int,
                                              const unsigned char *, unsigned int, VK_ALGORITHM_OBJ,
                                              SurrenderContext *) override
      VK_REC("EncryptUpdate") int DecryptUpdate(unsigned char *, unsigned int *, unsigned int,
                                                const unsigned char *, unsigned int,
                                                VK_ALGORITHM_OBJ, SurrenderContext *) override
      VK_REC("DecryptUpdate") int EncryptFinal(unsigned char *, unsigned int *, unsigned int,
                                               VK_ALGORITHM_OBJ, SurrenderContext *) override
      VK_REC("EncryptFinal") int DecryptFinal(unsigned char *, unsigned int *, unsigned int,
                                              VK_ALGORITHM_OBJ, SurrenderContext *) override
      VK_REC("DecryptFinal")
};

// Its Init records "DigestInit": four other handlers here also have a method called Init, and last
// does not say which class wrote it.
class TestDigest : public AHDigest {
 public:
  using AHDigest::AHDigest;
  int Init(VK_KEY_OBJ, AlgorithmChooser, SurrenderContext *) override
      VK_REC("DigestInit") int Update(const unsigned char *, unsigned int,
                                      SurrenderContext *) override
      VK_REC("DigestUpdate") int Final(unsigned char *, unsigned int *, unsigned int,
                                       SurrenderContext *) override VK_REC("DigestFinal")
};

// Makes no keys or parameters; the objects passed in stay as they were, whatever the answer.
class TestGenerate : public AHGenerate {
 public:
  using AHGenerate::AHGenerate;
  int Init(AlgorithmChooser, SurrenderContext *) override
      VK_REC("GenerateInit") int GenerateKeypair(VK_KEY_OBJ, VK_KEY_OBJ, VK_ALGORITHM_OBJ,
                                                 SurrenderContext *) override
      VK_REC("GenerateKeypair") int GenerateParameters(VK_ALGORITHM_OBJ, VK_ALGORITHM_OBJ,
                                                       SurrenderContext *) override
      VK_REC("GenerateParameters")
};

// Keeps no state, so Phase2 answers even if Init and Phase1 never ran. Any check of that order has
// to come from the caller.
class TestKeyAgree : public AHKeyAgree {
 public:
  using AHKeyAgree::AHKeyAgree;
  int Init(VK_KEY_OBJ, AlgorithmChooser, SurrenderContext *) override
      VK_REC("KeyAgreeInit") int Phase1(unsigned char *, unsigned int *, unsigned int,
                                        VK_ALGORITHM_OBJ, SurrenderContext *) override
      VK_REC("Phase1") int Phase2(unsigned char *, unsigned int *, unsigned int,
                                  const unsigned char *, unsigned int, SurrenderContext *) override
      VK_REC("Phase2")
};

// GenerateBytes fills nothing: with answer 0 the buffer still holds its former contents.
class TestRandom : public AHRandom {
 public:
  using AHRandom::AHRandom;
  int Init(AlgorithmChooser, SurrenderContext *) override
      VK_REC("RandomInit") int Update(const unsigned char *, unsigned int,
                                      SurrenderContext *) override
      VK_REC("RandomUpdate") int GenerateBytes(unsigned char *, unsigned int,
                                               SurrenderContext *) override VK_REC("GenerateBytes")
};

// VerifyFinal looks at no signature; its verdict is the chosen answer, so a test can produce a
// rejection by setting a nonzero status.
class TestSignVerify : public AHSignVerify {
 public:
  using AHSignVerify::AHSignVerify;
  int SignInit(VK_KEY_OBJ, AlgorithmChooser, SurrenderContext *) override
      VK_REC("SignInit") int VerifyInit(VK_KEY_OBJ, AlgorithmChooser, SurrenderContext *) override
      VK_REC("VerifyInit") int SignUpdate(const unsigned char *, unsigned int,
                                          SurrenderContext *) override
      VK_REC("SignUpdate") int VerifyUpdate(const unsigned char *, unsigned int,
                                            SurrenderContext *) override
      VK_REC("VerifyUpdate") int SignFinal(unsigned char *, unsigned int *, unsigned int,
                                           VK_ALGORITHM_OBJ, SurrenderContext *) override
      VK_REC("SignFinal") int VerifyFinal(const unsigned char *, unsigned int, VK_ALGORITHM_OBJ,
                                          SurrenderContext *) override VK_REC("VerifyFinal")
};

// GetBufSize writes no size and Update ignores its three pointers, so null arguments do no harm in
// the handler.
class TestBuildTable : public AHBuildTable {
 public:
  using AHBuildTable::AHBuildTable;
  int Init(VK_ALGORITHM_OBJ, AlgorithmChooser, SurrenderContext *) override
      VK_REC("BuildTableInit") int Update(void *, void *, void *) override
      VK_REC("BuildTableUpdate") int Final(unsigned char *, unsigned int *, unsigned int,
                                           SurrenderContext *) override
      VK_REC("BuildTableFinal") int GetBufSize(unsigned int *, SurrenderContext *) override
      VK_REC("GetBufSize")
};

#undef VK_REC

// An info type whose AddInfo caches {type, null} and whose NewHandler
// builds an H; its selector is AI_Test<H>.
template <typename H>
AlgorithmHandler *NewTestHandler(const AlgorithmInfoType *, VK_ALGORITHM_OBJ alg) {
  // Hands the handler the address of the object's own extendedError, so alg must be valid and has
  // to outlive the handler. The new handler belongs to the caller.
  return new H(&alg->algorithm.extendedError);
}

// Holds only static members, one set per handler class, and is never instantiated.
template <typename H>
struct TestType {
  static constexpr AlgorithmInfoTypeVTable vtable = {AITNullAddInfo, NewTestHandler<H>,
                                                     VK_AlgorithmInfoTypeMakeError};
  // The text contains the class's template argument, so TestDigest and TestRandom get different
  // names. It has static storage, so the pointer stays valid.
  static const char *Name() { return __PRETTY_FUNCTION__; }  // one name per handler class
  static inline const AlgorithmInfoType type = {&vtable, Name(), 0, nullptr};
};

// Has the shape of a selector: it stores the type and returns 0. Repeated calls for one H give the
// same address, so a test can compare pointers.
template <typename H>
int AI_Test(const AlgorithmInfoType **t) {
  *t = &TestType<H>::type;
  return 0;
}

}  // namespace vktest

#endif
