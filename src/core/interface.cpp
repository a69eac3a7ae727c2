// The public operation calls: each checks its handles and forwards to the
// dispatcher of its family, which checks the handler's base and calls one of
// its operations.
#include "core/handler.h"

namespace veska {

// These objects serve as identity tags for the handler families. VK_AlgorithmCheckType compares
// their addresses and not the strings inside, so each family needs exactly one kClass object, and
// a copy holding the same name would not match.
const HandlerClass AHPlaceholder::kClass = {"AHPlaceholder"};
const HandlerClass AHEncryptDecrypt::kClass = {"AHEncryptDecrypt"};
const HandlerClass AHDigest::kClass = {"AHDigest"};
const HandlerClass AHGenerate::kClass = {"AHGenerate"};
const HandlerClass AHKeyAgree::kClass = {"AHKeyAgree"};
const HandlerClass AHRandom::kClass = {"AHRandom"};
const HandlerClass AHSignVerify::kClass = {"AHSignVerify"};
const HandlerClass AHBuildTable::kClass = {"AHBuildTable"};
const HandlerClass AHSymmetricKeyGen::kClass = {"AHSymmetricKeyGen"};

// Takes alg as already checked, since it reads through the pointer at once. The match is exact: a
// handler passes only when handlerClass() returns the very address of base. An object with a
// digest handler given to a sign call therefore gets VK_ERR_ALG_OPERATION, while one with no
// handler yet gets VK_ERR_ALG_NO_INFO.
int VK_AlgorithmCheckType(VK_ALGORITHM_OBJ alg, const HandlerClass *base) {
  AlgorithmHandler *h = alg->algorithm.handler;
  // This test has to come first, because the next line calls a method on the handler.
  if (h == nullptr) return VK_ERR_ALG_NO_INFO;
  if (h->handlerClass() != base) return VK_ERR_ALG_OPERATION;
  return 0;
}

// The family is checked before the flag, so a wrong-family object reports VK_ERR_ALG_OPERATION
// whether or not it was initialised. VK_ERR_ALG_NOT_INITIALIZED from here means that the handler
// exists and is of the right family.
int VK_AlgorithmCheckTypeAndInitFlag(VK_ALGORITHM_OBJ alg, const HandlerClass *base) {
  int status = VK_AlgorithmCheckType(alg, base);
  if (status != 0) return status;
  return (alg->algorithm.flags & VK_FLAG_INITIALIZED) ? 0 : VK_ERR_ALG_NOT_INITIALIZED;
}

namespace {

// The cast is unchecked at run time. It is valid only after VK_AlgorithmCheckType has accepted
// &Base::kClass for the same object, which is why the dispatch templates below run that check
// before they call this.
template <typename Base>
Base *HandlerOf(VK_ALGORITHM_OBJ alg) {
  return static_cast<Base *>(alg->algorithm.handler);
}

// Init: class check, the slot, and the initialised flag on success. The flag is
// never cleared; the handler itself answers VK_ERR_ALG_NOT_INITIALIZED while it
// has no method.
template <typename Base, typename Call>
int DispatchInit(VK_ALGORITHM_OBJ alg, Call call) {
  // Init asks for the family alone and not for the flag, since this is the call that sets the
  // flag. The same template thus serves both a first init and a repeated one.
  int status = VK_AlgorithmCheckType(alg, &Base::kClass);
  if (status != 0) return status;
  status = call(HandlerOf<Base>(alg));
  // A failed init leaves the flag as it was. On a fresh object it stays clear and later updates
  // stop in Dispatch; on an object initialised earlier it stays set, so later updates still reach
  // the handler, which has to give the answer.
  if (status == 0) alg->algorithm.flags |= VK_FLAG_INITIALIZED;
  return status;
}

// Common path of the update, final and generate calls. The flag is one bit for the whole object:
// it says that some init has succeeded, not which one. After an EncryptInit, a DecryptUpdate
// passes this gate too, because both use AHEncryptDecrypt, and the handler is left to tell the
// directions apart.
template <typename Base, typename Call>
int Dispatch(VK_ALGORITHM_OBJ alg, Call call) {
  int status = VK_AlgorithmCheckTypeAndInitFlag(alg, &Base::kClass);
  if (status != 0) return status;
  return call(HandlerOf<Base>(alg));
}

// The random family reports VK_ERR_RANDOM_NOT_INITIALIZED where the others
// report VK_ERR_ALG_NOT_INITIALIZED.
template <typename Call>
int DispatchRandom(VK_ALGORITHM_OBJ alg, Call call) {
  // Only the not-initialised status is translated. A missing handler or one of another family
  // still comes back as VK_ERR_ALG_NO_INFO or VK_ERR_ALG_OPERATION, and whatever the handler
  // returns passes through unchanged.
  int status = VK_AlgorithmCheckTypeAndInitFlag(alg, &AHRandom::kClass);
  if (status == VK_ERR_ALG_NOT_INITIALIZED) return VK_ERR_RANDOM_NOT_INITIALIZED;
  if (status != 0) return status;
  return call(HandlerOf<AHRandom>(alg));
}

// Checks run in order; the first failure is returned and nothing after it
// is looked at.
int CheckAlgKey(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key) {
  // With both handles bad, the caller sees the status for alg, because KeyWrapCheck runs only
  // after alg has passed.
  int status = AlgorithmWrapCheck(alg);
  return status != 0 ? status : KeyWrapCheck(key);
}

// The random object goes through RandomAlgorithmCheck instead of the plain wrap check, so its
// failures carry that routine's status and can differ from those for alg.
int CheckAlgRandom(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_OBJ random) {
  int status = AlgorithmWrapCheck(alg);
  return status != 0 ? status : RandomAlgorithmCheck(random);
}

// Folds every wrap failure into VK_ERR_RANDOM_OBJ. In the random calls alg is itself the random
// object, so the error names it as such rather than as a general algorithm object.
int RandomFamilyCheck(VK_ALGORITHM_OBJ alg) {
  return AlgorithmWrapCheck(alg) == 0 ? 0 : VK_ERR_RANDOM_OBJ;
}

}  // namespace

// ---- Dispatchers ------------------------------------------------------------

int VK_AlgorithmEncryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                            SurrenderContext *s) {
  // The lambda captures its arguments by reference. That holds because DispatchInit runs it before
  // returning and never stores it; a dispatcher that deferred the call would be left with dangling
  // references. The same applies to each lambda below.
  return DispatchInit<AHEncryptDecrypt>(
      alg, [&](AHEncryptDecrypt *h) { return h->EncryptInit(key, chooser, s); });
}
int VK_AlgorithmDecryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                            SurrenderContext *s) {
  return DispatchInit<AHEncryptDecrypt>(
      alg, [&](AHEncryptDecrypt *h) { return h->DecryptInit(key, chooser, s); });
}
int VK_AlgorithmEncryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                              unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                              VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // The dispatcher looks at neither the buffers nor the lengths: out, outLen, maxOut and the input
  // go to the handler as given, and its status comes back unchanged.
  return Dispatch<AHEncryptDecrypt>(alg, [&](AHEncryptDecrypt *h) {
    return h->EncryptUpdate(out, outLen, maxOut, in, inLen, random, s);
  });
}
int VK_AlgorithmDecryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                              unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                              VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return Dispatch<AHEncryptDecrypt>(alg, [&](AHEncryptDecrypt *h) {
    return h->DecryptUpdate(out, outLen, maxOut, in, inLen, random, s);
  });
}
int VK_AlgorithmEncryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                             unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Nothing here clears the initialised flag after a final, so a further update or final on the
  // same object still gets through Dispatch, and the handler decides how to answer it.
  return Dispatch<AHEncryptDecrypt>(
      alg, [&](AHEncryptDecrypt *h) { return h->EncryptFinal(out, outLen, maxOut, random, s); });
}
int VK_AlgorithmDecryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                             unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return Dispatch<AHEncryptDecrypt>(
      alg, [&](AHEncryptDecrypt *h) { return h->DecryptFinal(out, outLen, maxOut, random, s); });
}

int VK_AlgorithmDigestInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                           SurrenderContext *s) {
  return DispatchInit<AHDigest>(alg, [&](AHDigest *h) { return h->Init(key, chooser, s); });
}
int VK_AlgorithmDigestUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                             SurrenderContext *s) {
  // The null test sits inside the lambda, so it runs after the family and flag checks: an
  // uninitialised object given null input reports VK_ERR_ALG_NOT_INITIALIZED, not
  // VK_ERR_NULL_DATA. The length plays no part, so null input is refused even when inLen is 0.
  return Dispatch<AHDigest>(
      alg, [&](AHDigest *h) { return in == nullptr ? VK_ERR_NULL_DATA : h->Update(in, inLen, s); });
}
int VK_AlgorithmDigestFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                            unsigned int maxOut, SurrenderContext *s) {
  return Dispatch<AHDigest>(alg, [&](AHDigest *h) { return h->Final(out, outLen, maxOut, s); });
}

int VK_AlgorithmSignInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                         SurrenderContext *s) {
  // Signing and verifying share one handler family and differ only in the method called. The
  // family check cannot tell a signing object from a verifying one.
  return DispatchInit<AHSignVerify>(alg,
                                    [&](AHSignVerify *h) { return h->SignInit(key, chooser, s); });
}
int VK_AlgorithmSignUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                           SurrenderContext *s) {
  return Dispatch<AHSignVerify>(alg, [&](AHSignVerify *h) { return h->SignUpdate(in, inLen, s); });
}
int VK_AlgorithmSignFinal(VK_ALGORITHM_OBJ alg, unsigned char *signature,
                          unsigned int *signatureLen, unsigned int maxSignatureLen,
                          VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return Dispatch<AHSignVerify>(alg, [&](AHSignVerify *h) {
    return h->SignFinal(signature, signatureLen, maxSignatureLen, random, s);
  });
}
int VK_AlgorithmVerifyInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                           SurrenderContext *s) {
  return DispatchInit<AHSignVerify>(
      alg, [&](AHSignVerify *h) { return h->VerifyInit(key, chooser, s); });
}
int VK_AlgorithmVerifyUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                             SurrenderContext *s) {
  return Dispatch<AHSignVerify>(alg,
                                [&](AHSignVerify *h) { return h->VerifyUpdate(in, inLen, s); });
}
int VK_AlgorithmVerifyFinal(VK_ALGORITHM_OBJ alg, const unsigned char *signature,
                            unsigned int signatureLen, VK_ALGORITHM_OBJ random,
                            SurrenderContext *s) {
  // The outcome of the verification is the handler's own status. Zero is success, and a nonzero
  // value may equally come from the checks in Dispatch, so callers must look at which code they
  // got.
  return Dispatch<AHSignVerify>(
      alg, [&](AHSignVerify *h) { return h->VerifyFinal(signature, signatureLen, random, s); });
}

int VK_AlgorithmGenerateInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) {
  return DispatchInit<AHGenerate>(alg, [&](AHGenerate *h) { return h->Init(chooser, s); });
}
int VK_AlgorithmGenerateKeypair(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                                VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return Dispatch<AHGenerate>(
      alg, [&](AHGenerate *h) { return h->GenerateKeypair(publicKey, privateKey, random, s); });
}
int VK_AlgorithmGenerateParameters(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_OBJ result,
                                   VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Only alg is dispatched on. The result object is passed along without its handler or flag being
  // looked at here, so it need not belong to the generate family for this call to go through.
  return Dispatch<AHGenerate>(
      alg, [&](AHGenerate *h) { return h->GenerateParameters(result, random, s); });
}

int VK_AlgorithmKeyAgreeInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                             SurrenderContext *s) {
  return DispatchInit<AHKeyAgree>(alg, [&](AHKeyAgree *h) { return h->Init(key, chooser, s); });
}
int VK_AlgorithmKeyAgreePhase1(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                               unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Both phases need a successful key-agree init first, but no record is kept here that phase 1
  // ran before phase 2. Any such order is for the handler to enforce.
  return Dispatch<AHKeyAgree>(
      alg, [&](AHKeyAgree *h) { return h->Phase1(out, outLen, maxOut, random, s); });
}
int VK_AlgorithmKeyAgreePhase2(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                               unsigned int maxOut, const unsigned char *otherPublic,
                               unsigned int otherLen, SurrenderContext *s) {
  return Dispatch<AHKeyAgree>(
      alg, [&](AHKeyAgree *h) { return h->Phase2(out, outLen, maxOut, otherPublic, otherLen, s); });
}

int VK_AlgorithmRandomInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) {
  // Uses the general DispatchInit and not DispatchRandom: the status that DispatchRandom
  // translates comes from the flag test, and an init makes no such test.
  return DispatchInit<AHRandom>(alg, [&](AHRandom *h) { return h->Init(chooser, s); });
}
int VK_AlgorithmRandomUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *seed, unsigned int seedLen,
                             SurrenderContext *s) {
  return DispatchRandom(alg, [&](AHRandom *h) { return h->Update(seed, seedLen, s); });
}
// Handlers reach this with the random object the application passed, which
// may be null.
int VK_AlgorithmGenerateRandomBytes(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int len,
                                    SurrenderContext *s) {
  // The null test comes first and short-circuits, so AlgorithmWrapCheck is not called on null.
  // Both cases must be caught before DispatchRandom, which reads through alg. An operation that
  // needs random bytes but was given no random object therefore gets VK_ERR_RANDOM_OBJ from this
  // line.
  if (alg == nullptr || AlgorithmWrapCheck(alg) != 0) return VK_ERR_RANDOM_OBJ;
  return DispatchRandom(alg, [&](AHRandom *h) { return h->GenerateBytes(out, len, s); });
}

int VK_AlgorithmBuildTableInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser,
                               SurrenderContext *s) {
  // Unlike the other init lambdas, this one hands alg itself to the handler along with the
  // chooser.
  return DispatchInit<AHBuildTable>(alg, [&](AHBuildTable *h) { return h->Init(alg, chooser, s); });
}
int VK_AlgorithmBuildTableUpdate(VK_ALGORITHM_OBJ alg, void *word1, void *word2, void *word3) {
  // The three words are untyped pointers that pass through unread. This operation takes no
  // surrender context, so the handler gets none.
  return Dispatch<AHBuildTable>(alg,
                                [&](AHBuildTable *h) { return h->Update(word1, word2, word3); });
}
int VK_AlgorithmBuildTableGetBufSize(VK_ALGORITHM_OBJ alg, unsigned int *size,
                                     SurrenderContext *s) {
  // The size query goes through Dispatch as well, so it needs an earlier successful init and fails
  // with VK_ERR_ALG_NOT_INITIALIZED without one.
  return Dispatch<AHBuildTable>(alg, [&](AHBuildTable *h) { return h->GetBufSize(size, s); });
}
int VK_AlgorithmBuildTableFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                                unsigned int maxOut, SurrenderContext *s) {
  return Dispatch<AHBuildTable>(alg,
                                [&](AHBuildTable *h) { return h->Final(out, outLen, maxOut, s); });
}

int VK_AlgorithmSymmetricKeyGenInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser,
                                    SurrenderContext *s) {
  return DispatchInit<AHSymmetricKeyGen>(alg,
                                         [&](AHSymmetricKeyGen *h) { return h->Init(chooser, s); });
}
int VK_AlgorithmSymmetricKeyGenerate(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, VK_ALGORITHM_OBJ random,
                                     SurrenderContext *s) {
  // Neither key nor random is checked on the way to the handler, and alg is read at once, so a
  // caller of this dispatcher must bring handles that have already been checked.
  return Dispatch<AHSymmetricKeyGen>(
      alg, [&](AHSymmetricKeyGen *h) { return h->Generate(key, random, s); });
}

// ---- Public calls -------------------------------------------------------------

extern "C" {

int VK_EncryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                   SurrenderContext *s) {
  // A nonzero status is returned as it stands, before anything in the object is used. The
  // dispatcher relies on this, since it reads alg without a test of its own. The chooser and the
  // surrender context are not examined at this level.
  if (int st = CheckAlgKey(alg, key)) return st;
  return VK_AlgorithmEncryptInit(alg, key, chooser, s);
}
int VK_DecryptInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                   SurrenderContext *s) {
  if (int st = CheckAlgKey(alg, key)) return st;
  return VK_AlgorithmDecryptInit(alg, key, chooser, s);
}
int VK_EncryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                     unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                     VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Update takes random as well as final, so both check it each time, even if the handler turns
  // out not to need it. A bad random object stops the call before any input is consumed.
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmEncryptUpdate(alg, out, outLen, maxOut, in, inLen, random, s);
}
int VK_DecryptUpdate(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                     unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                     VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmDecryptUpdate(alg, out, outLen, maxOut, in, inLen, random, s);
}
int VK_EncryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmEncryptFinal(alg, out, outLen, maxOut, random, s);
}
int VK_DecryptFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmDecryptFinal(alg, out, outLen, maxOut, random, s);
}

int VK_DigestInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                  SurrenderContext *s) {
  // Digest init takes a key like the cipher and signature inits, and the key must pass
  // KeyWrapCheck even though a digest may have no use for it.
  if (int st = CheckAlgKey(alg, key)) return st;
  return VK_AlgorithmDigestInit(alg, key, chooser, s);
}
int VK_DigestUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                    SurrenderContext *s) {
  // No key or random handle is passed here, so alg is the only one to check. Null input is left to
  // VK_AlgorithmDigestUpdate, which rejects it.
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmDigestUpdate(alg, in, inLen, s);
}
int VK_DigestFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                   unsigned int maxOut, SurrenderContext *s) {
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmDigestFinal(alg, out, outLen, maxOut, s);
}

int VK_SignInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                SurrenderContext *s) {
  if (int st = CheckAlgKey(alg, key)) return st;
  return VK_AlgorithmSignInit(alg, key, chooser, s);
}
int VK_SignUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                  SurrenderContext *s) {
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmSignUpdate(alg, in, inLen, s);
}
int VK_SignFinal(VK_ALGORITHM_OBJ alg, unsigned char *signature, unsigned int *signatureLen,
                 unsigned int maxSignatureLen, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // The random object is checked at the final step because that is where the handler receives it;
  // SignInit and SignUpdate do not take one.
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmSignFinal(alg, signature, signatureLen, maxSignatureLen, random, s);
}
int VK_VerifyInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                  SurrenderContext *s) {
  if (int st = CheckAlgKey(alg, key)) return st;
  return VK_AlgorithmVerifyInit(alg, key, chooser, s);
}
int VK_VerifyUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *in, unsigned int inLen,
                    SurrenderContext *s) {
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmVerifyUpdate(alg, in, inLen, s);
}
int VK_VerifyFinal(VK_ALGORITHM_OBJ alg, const unsigned char *signature, unsigned int signatureLen,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // Verification passes a random object too, so a bad one fails the call before the signature is
  // looked at. Such a status says nothing about whether the signature matches.
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmVerifyFinal(alg, signature, signatureLen, random, s);
}

int VK_GenerateInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) {
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmGenerateInit(alg, chooser, s);
}
int VK_GenerateKeypair(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                       VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  // The checks form a chain in which each step runs only while st is 0, giving the order alg,
  // publicKey, privateKey, random. If both key objects are bad, the status for the public key is
  // the one returned.
  int st = CheckAlgKey(alg, publicKey);
  if (st == 0) st = KeyWrapCheck(privateKey);
  if (st == 0) st = RandomAlgorithmCheck(random);
  if (st != 0) return st;
  return VK_AlgorithmGenerateKeypair(alg, publicKey, privateKey, random, s);
}
int VK_GenerateParameters(VK_ALGORITHM_OBJ alg, VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                          SurrenderContext *s) {
  int st = AlgorithmWrapCheck(alg);
  // The result is an algorithm object, so it gets the same wrap check as alg. It is not asked for
  // a handler or an earlier init.
  if (st == 0) st = AlgorithmWrapCheck(result);
  if (st == 0) st = RandomAlgorithmCheck(random);
  if (st != 0) return st;
  return VK_AlgorithmGenerateParameters(alg, result, random, s);
}

int VK_KeyAgreeInit(VK_ALGORITHM_OBJ alg, VK_KEY_OBJ key, AlgorithmChooser chooser,
                    SurrenderContext *s) {
  if (int st = CheckAlgKey(alg, key)) return st;
  return VK_AlgorithmKeyAgreeInit(alg, key, chooser, s);
}
int VK_KeyAgreePhase1(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                      unsigned int maxOut, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (int st = CheckAlgRandom(alg, random)) return st;
  return VK_AlgorithmKeyAgreePhase1(alg, out, outLen, maxOut, random, s);
}
int VK_KeyAgreePhase2(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                      unsigned int maxOut, const unsigned char *otherPublic, unsigned int otherLen,
                      SurrenderContext *s) {
  // Phase 2 takes no random object, so the plain wrap check is enough. The other party's public
  // value and its length go on to the handler unexamined.
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmKeyAgreePhase2(alg, out, outLen, maxOut, otherPublic, otherLen, s);
}

int VK_RandomInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) {
  // A bad handle gives VK_ERR_RANDOM_OBJ here, where the other init calls would return the wrap
  // check's own status.
  if (int st = RandomFamilyCheck(alg)) return st;
  return VK_AlgorithmRandomInit(alg, chooser, s);
}
int VK_RandomUpdate(VK_ALGORITHM_OBJ alg, const unsigned char *seed, unsigned int seedLen,
                    SurrenderContext *s) {
  if (int st = RandomFamilyCheck(alg)) return st;
  return VK_AlgorithmRandomUpdate(alg, seed, seedLen, s);
}
int VK_GenerateRandomBytes(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int len,
                           SurrenderContext *s) {
  // The dispatcher repeats this check for the handlers that call it directly. A bad object gets
  // the same VK_ERR_RANDOM_OBJ by either route.
  if (int st = RandomFamilyCheck(alg)) return st;
  return VK_AlgorithmGenerateRandomBytes(alg, out, len, s);
}

int VK_BuildTableInit(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) {
  // Table building takes neither a key nor a random object, so its calls check alg alone.
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmBuildTableInit(alg, chooser, s);
}
int VK_BuildTableUpdate(VK_ALGORITHM_OBJ alg, void *word1, void *word2, void *word3) {
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmBuildTableUpdate(alg, word1, word2, word3);
}
int VK_BuildTableGetBufSize(VK_ALGORITHM_OBJ alg, unsigned int *size, SurrenderContext *s) {
  // The size pointer is not tested here; it reaches the handler only after alg has passed the
  // wrap, family and flag checks.
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmBuildTableGetBufSize(alg, size, s);
}
int VK_BuildTableFinal(VK_ALGORITHM_OBJ alg, unsigned char *out, unsigned int *outLen,
                       unsigned int maxOut, SurrenderContext *s) {
  // The caller's maxOut is forwarded without being compared with what VK_BuildTableGetBufSize
  // reported, so the limit on writing is the handler's to apply.
  if (int st = AlgorithmWrapCheck(alg)) return st;
  return VK_AlgorithmBuildTableFinal(alg, out, outLen, maxOut, s);
}

}  // extern "C"

}  // namespace veska
