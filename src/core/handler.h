// Handlers: the objects that run an algorithm object's operations. Every
// handler derives from one of eight bases; the dispatchers check the base by
// its class identity before calling one of its operations.
#ifndef VESKA_CORE_HANDLER_H
#define VESKA_CORE_HANDLER_H

#include "support/memory.h"
#include "core/objects.h"

namespace veska {

// Class identity of a handler base: compared by address. Names differ, so
// no two can be folded.
struct HandlerClass {
  // Two class objects with equal contents could otherwise be merged by a linker, and two bases
  // would then share an address; a new base therefore needs a text of its own here.
  const char *name;
};

// The common part has no operation to call, so a caller that holds only this type must cast down
// to one of the bases. The tag is what makes that cast sound: compare handlerClass() with the
// base's kClass first, since a cast to the wrong base would call through unrelated virtual slots.
class AlgorithmHandler : public VK_TAllocated {
 public:
  // Stores both pointers as given, without a null check. The class object must outlive the
  // handler, which the static kClass members do.
  AlgorithmHandler(const HandlerClass *cls, VK_ExtendedError *extendedError)
      : handlerClass_(cls), extendedError_(extendedError) {}
  // Virtual, so that deleting a handler through this type runs the destructor of the concrete
  // handler and releases what that one holds.
  virtual ~AlgorithmHandler() = default;
  // A copy made through the base would lose the derived state. Deleting the copies also suppresses
  // the implicit moves, so a handler stays at the address where it was built and is passed by
  // pointer.
  AlgorithmHandler(const AlgorithmHandler &) = delete;
  AlgorithmHandler &operator=(const AlgorithmHandler &) = delete;

  // Each base's constructor picks the tag, so a class derived further from AHDigest still answers
  // &AHDigest::kClass. Compare the pointer, not the name behind it.
  const HandlerClass *handlerClass() const { return handlerClass_; }
  // The pointer comes back non-const even from a const handler, so the record can be written
  // through it.
  VK_ExtendedError *extendedError() const { return extendedError_; }

 private:
  // Set once in the constructor and private without a setter, so a check of the class holds for
  // the rest of the handler's life.
  const HandlerClass *handlerClass_;
  // A plain pointer that the defaulted destructor leaves alone: the record is not freed here and
  // must stay valid while the handler uses it.
  VK_ExtendedError *extendedError_;
};

// A handler whose class matches no base: every operation on its object answers
// VK_ERR_ALG_OPERATION.
class AHPlaceholder : public AlgorithmHandler {
 public:
  // Needs exactly one definition in the program, as must the kClass of every base: identity is the
  // address, and a second copy would not compare equal.
  static const HandlerClass kClass;
  // The one class here besides the common part that has no pure virtual member, so it can be
  // created directly. With it in place an object has a handler, and the type check answers
  // VK_ERR_ALG_OPERATION instead of the VK_ERR_ALG_NO_INFO of an object with none.
  explicit AHPlaceholder(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
};

// One identity covers both directions, so the class check cannot tell encryption from decryption.
// A handler that must refuse DecryptUpdate after EncryptInit has to remember the direction itself.
class AHEncryptDecrypt : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHEncryptDecrypt(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  // No dispatcher below forwards to this slot; whoever calls it must check the class against
  // kClass first.
  virtual int GetBlockLen(unsigned int *blockLen) = 0;
  virtual int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  virtual int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  // The length produced is reported apart from inLen because the two can differ: a block cipher
  // with 8-byte blocks that is given 5 bytes may hold them back and report 0.
  virtual int EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                            const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                            SurrenderContext *s) = 0;
  virtual int DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                            const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                            SurrenderContext *s) = 0;
  // Takes no input but has output room of its own, for data that the updates held back.
  virtual int EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                           VK_ALGORITHM_OBJ random, SurrenderContext *s) = 0;
  virtual int DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                           VK_ALGORITHM_OBJ random, SurrenderContext *s) = 0;
};

// Init takes a key, so keyed and plain digests can share this base.
class AHDigest : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHDigest(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  virtual int Init(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  // Gives no output, so the running state lives in the handler between calls, and interleaving two
  // messages on one object would mix them.
  virtual int Update(const unsigned char *in, unsigned int inLen, SurrenderContext *s) = 0;
  virtual int Final(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    SurrenderContext *s) = 0;
};

// Init does not say which of the two generate calls will follow; what is generated has to come
// from the chooser and the state of the object.
class AHGenerate : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHGenerate(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  virtual int Init(AlgorithmChooser chooser, SurrenderContext *s) = 0;
  // Both results have the same handle type, so the compiler accepts them swapped: the public key
  // comes first.
  virtual int GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey, VK_ALGORITHM_OBJ random,
                              SurrenderContext *s) = 0;
  virtual int GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                                 SurrenderContext *s) = 0;
};

// The state of Phase1 has to survive in the handler until Phase2, which gets no random object and
// so cannot draw a fresh private value.
class AHKeyAgree : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHKeyAgree(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  virtual int Init(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  virtual int Phase1(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                     VK_ALGORITHM_OBJ random, SurrenderContext *s) = 0;
  virtual int Phase2(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                     const unsigned char *otherPublic, unsigned int otherLen,
                     SurrenderContext *s) = 0;
};

// Init takes neither a key nor a random object; seed material comes in through Update.
class AHRandom : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHRandom(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  virtual int Init(AlgorithmChooser chooser, SurrenderContext *s) = 0;
  virtual int Update(const unsigned char *seed, unsigned int seedLen, SurrenderContext *s) = 0;
  // There is no outLen: len is an exact demand, and a shortfall can be reported only through the
  // return value.
  virtual int GenerateBytes(unsigned char *out, unsigned int len, SurrenderContext *s) = 0;
  // The bound method and its engine context, for callers that must know the
  // generator behind the object; null (and no context) while unbound.
  virtual const AlgorithmMethod *BoundMethod(void **context) {
    *context = nullptr;
    // The context is cleared first, so a caller never reads a stale one beside the null method. It
    // is written unconditionally, so the argument must not be null.
    return nullptr;
  }
};

class AHSignVerify : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHSignVerify(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  virtual int SignInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  virtual int VerifyInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  virtual int SignUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) = 0;
  virtual int VerifyUpdate(const unsigned char *in, unsigned int inLen, SurrenderContext *s) = 0;
  virtual int SignFinal(unsigned char *signature, unsigned int *signatureLen,
                        unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random,
                        SurrenderContext *s) = 0;
  // The signature is input only, so the verdict comes back in the return value alone; a caller
  // that ignores it has verified nothing.
  virtual int VerifyFinal(const unsigned char *signature, unsigned int signatureLen,
                          VK_ALGORITHM_OBJ random, SurrenderContext *s) = 0;
};

class AHBuildTable : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHBuildTable(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  // The one slot that receives the algorithm object rather than the handler.
  virtual int Init(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) = 0;
  // The three words are untyped and carry no lengths, so caller and handler must agree on what
  // they point to; the compiler checks none of it.
  virtual int Update(void *word1, void *word2, void *word3) = 0;
  virtual int Final(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    SurrenderContext *s) = 0;
  // Lets a caller size the buffer it hands to Final. Ask after the last Update, as further entries
  // can change the answer.
  virtual int GetBufSize(unsigned int *size, SurrenderContext *s) = 0;
};

// Kept apart from AHGenerate by its own tag: an object for key pairs fails the check here, and the
// reverse.
class AHSymmetricKeyGen : public AlgorithmHandler {
 public:
  static const HandlerClass kClass;
  explicit AHSymmetricKeyGen(VK_ExtendedError *e) : AlgorithmHandler(&kClass, e) {}
  virtual int Init(AlgorithmChooser chooser, SurrenderContext *s) = 0;
  virtual int Generate(VK_KEY_OBJ key, VK_ALGORITHM_OBJ random, SurrenderContext *s) = 0;
};

// VK_ERR_ALG_NO_INFO without a handler, VK_ERR_ALG_OPERATION for a handler of
// another base, else 0.
int VK_AlgorithmCheckType(VK_ALGORITHM_OBJ alg, const HandlerClass *base);
// As above, then VK_ERR_ALG_NOT_INITIALIZED before a successful Init.
int VK_AlgorithmCheckTypeAndInitFlag(VK_ALGORITHM_OBJ alg, const HandlerClass *base);

// Dispatchers: the public calls after their handle checks. Handlers call
// them directly on other objects (above all the random object).
int VK_AlgorithmEncryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                            SurrenderContext *s);
// The object comes first, then the handler's parameters in their own order. An Init cannot demand
// the init flag, since only a successful Init sets it.
int VK_AlgorithmDecryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                            SurrenderContext *s);
// alg and random share one handle type, so swapping them compiles.
int VK_AlgorithmEncryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                              unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                              VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmDecryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                              unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                              VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmEncryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                             unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmDecryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                             unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmDigestInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                           SurrenderContext *s);
int VK_AlgorithmDigestUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                             SurrenderContext *s);
int VK_AlgorithmDigestFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                            unsigned int maxOut, SurrenderContext *s);
int VK_AlgorithmSignInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                         SurrenderContext *s);
int VK_AlgorithmSignUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                           SurrenderContext *s);
int VK_AlgorithmSignFinal(VK_ALGORITHM_OBJ alg, unsigned char *signature,
                          unsigned int *signatureLen, unsigned int maxSignatureLen,
                          VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmVerifyInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                           SurrenderContext *s);
int VK_AlgorithmVerifyUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                             SurrenderContext *s);
int VK_AlgorithmVerifyFinal(VK_ALGORITHM_OBJ alg, const unsigned char *signature,
                            unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                            SurrenderContext *s);
int VK_AlgorithmGenerateInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s);
int VK_AlgorithmGenerateKeypair(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                                VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmGenerateParameters(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_OBJ result,
                                   VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmKeyAgreeInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                             SurrenderContext *s);
int VK_AlgorithmKeyAgreePhase1(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                               unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s);
int VK_AlgorithmKeyAgreePhase2(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                               unsigned int maxOut, const unsigned char *otherPublic,
                               unsigned int otherLen, SurrenderContext *s);
int VK_AlgorithmRandomInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s);
int VK_AlgorithmRandomUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *seed, unsigned int seedLen,
                             SurrenderContext *s);
int VK_AlgorithmGenerateRandomBytes(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int len,
                                    SurrenderContext *s);
// Here alg serves twice: it leads to the handler and is also the first argument of the handler's
// Init.
int VK_AlgorithmBuildTableInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s);
int VK_AlgorithmBuildTableUpdate(VK_ALGORITHM_OBJ alg, void *word1, void *word2, void *word3);
int VK_AlgorithmBuildTableGetBufSize(VK_ALGORITHM_OBJ alg, unsigned int *size, SurrenderContext *s);
int VK_AlgorithmBuildTableFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                                unsigned int maxOut, SurrenderContext *s);
int VK_AlgorithmSymmetricKeyGenInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser,
                                    SurrenderContext *s);
int VK_AlgorithmSymmetricKeyGenerate(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, VK_ALGORITHM_OBJ random,
                                     SurrenderContext *s);

}  // namespace veska

#endif
