// The forwarding handlers: each binds one method at Init and forwards every
// operation to its table, converting engine statuses. While no method is bound
// (before Init, or after an Init that failed) they answer
// VK_ERR_ALG_NOT_INITIALIZED.
#ifndef VESKA_HANDLERS_CHOOSE_H
#define VESKA_HANDLERS_CHOOSE_H

#include "core/handler.h"
#include "methods/chooser.h"

namespace veska {

// Whole-message ciphers; base of the CBC, CBC-pad, PBE, RSA and EC
// encryption handlers.
class AHChooseEncrypt : public AHEncryptDecrypt {
 public:
  AHChooseEncrypt(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  // AH_ECES overrides this to refuse its callers, yet calls this version by its qualified name to
  // size its message buffer.
  int GetBlockLen(unsigned int *blockLen) override;
  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  // AH_ECES hands its whole collected message to one call here, so outLen and maxOut then cover
  // the entire result, not one piece of a stream.
  int EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  int DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  // AH_ECES does not come through here: it runs the table's Final itself, with a null output and
  // no room.
  int EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 protected:
  // Reads the binding at each call, so do not keep the pointer across an Init, and check
  // choice_.bound() before following it. A derived handler whose method has further entries views
  // the same choice_ through its own table type, as AH_ECES::esTable() does.
  const AlgaEncryptDecryptTable *table() const { return choice_.table<AlgaEncryptDecryptTable>(); }
  AlgaChoice choice_;
  unsigned int holdMode_ = 0;  // the extra word handed to the method's Init
};

// Also the hashing half of the DSA and EC-DSA composite handlers, which Init it with a null key,
// feed it the message and pass what Final gives to the raw signer.
class AHChooseDigest : public AHDigest {
 public:
  AHChooseDigest(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  int Init(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int Update(const unsigned char *in, unsigned int inLen, SurrenderContext *s) override;
  // maxOut is the room the caller grants: AH_DSAWithSHA passes 20 for its SHA-1 digest although
  // its buffer holds 32.
  int Final(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            SurrenderContext *s) override;

 private:
  AlgaChoice choice_;
};

class AHChooseRandom : public AHRandom {
 public:
  AHChooseRandom(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  int Init(AlgorithmChooser chooser, SurrenderContext *s) override;
  int Update(const unsigned char *seed, unsigned int seedLen, SurrenderContext *s) override;
  // There is no outLen: the request is for len octets, and only the status tells whether it was
  // met.
  int GenerateBytes(unsigned char *out, unsigned int len, SurrenderContext *s) override;
  const AlgorithmMethod *BoundMethod(void **context) override;

 private:
  AlgaChoice choice_;
};

class AHChooseKeyAgree : public AHKeyAgree {
 public:
  AHChooseKeyAgree(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  int Init(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int Phase1(unsigned char *out, unsigned int *outLen, unsigned int maxOut, VK_ALGORITHM_OBJ random,
             SurrenderContext *s) override;
  // Takes no random object, unlike Phase1, so a draw belongs to the first phase.
  int Phase2(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             const unsigned char *otherPublic, unsigned int otherLen, SurrenderContext *s) override;

 private:
  AlgaChoiceKeyAgree choice_;
  bool keptDraw_ = false;  // the random buffer holds a draw a VK_ERR_OUTPUT_LEN left for the retry
};

class AHChooseBuildTable : public AHBuildTable {
 public:
  AHChooseBuildTable(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info);
  int Init(VK_ALGORITHM_OBJ alg, AlgorithmChooser chooser, SurrenderContext *s) override;
  int Update(void *word1, void *word2, void *word3) override;
  int Final(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            SurrenderContext *s) override;
  int GetBufSize(unsigned int *size, SurrenderContext *s) override;

 private:
  AlgaChoice choice_;
};

}  // namespace veska

#endif
