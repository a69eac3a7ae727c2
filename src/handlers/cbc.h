// The CBC cipher handlers: a CBC engine method with IV replacement
// (AHSecretCBC), the same with PKCS #5 padding (AHSecretCBCPad), and
// password-based DES-CBC with padding (AH_CBCPadPBE).
#ifndef VESKA_HANDLERS_CBC_H
#define VESKA_HANDLERS_CBC_H

#include "handlers/choose.h"

namespace veska {

// How a replacement IV rebuilds the object's info.
enum : unsigned int {
  kCBCIVNone = 0,  // no replacement (password-based types)
  kCBCIV8 = 1,     // the info is the 8 IV bytes
  kCBCIVRC2 = 2,   // an RC2CBCParams record
  kCBCIVRC5 = 3,   // an RC5CBCParams record
};

class AHSecretCBC : public AHChooseEncrypt {
 public:
  // choiceType names the methods matched; rebuildType's AddInfo rebuilds the
  // object's info when a new IV arrives.
  AHSecretCBC(VK_ExtendedError *e, const AlgorithmInfoType *choiceType, const void *info,
              unsigned int ivLayout, const AlgorithmInfoType *rebuildType);
  ~AHSecretCBC() override;

  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  int DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  int EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

  // AI_CBC_IV8: keeps the 8 bytes and marks alg's info for rebuilding.
  int SetNewIV(VK_ALGORITHM_OBJ alg, const unsigned char *iv);

 protected:
  int Final(bool encrypt, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
            VK_ALGORITHM_OBJ random, SurrenderContext *s);

 private:
  bool RebuildPending() const { return pendingObject_ != nullptr && ivLayout_ != kCBCIVNone; }
  int Rebuild();

  VK_ALGORITHM_OBJ pendingObject_ = nullptr;
  unsigned char newIV_[8] = {};
  const AlgorithmInfoType *rebuildType_;
  unsigned int ivLayout_;
  // The record the choice uses when the object's info could not be rebuilt
  // (its IV points at newIV_); the object's rebuild stays pending.
  union {
    RC2CBCParams rc2;
    RC5CBCParams rc5;
  } fallback_ = {};
};

class AHSecretCBCPad : public AHSecretCBC {
 public:
  AHSecretCBCPad(VK_ExtendedError *e, const AlgorithmInfoType *choiceType, const void *info,
                 unsigned int ivLayout, const AlgorithmInfoType *rebuildType);
  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int EncryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ random,
                    SurrenderContext *s) override;
  int EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;
  int DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                   VK_ALGORITHM_OBJ random, SurrenderContext *s) override;

 private:
  unsigned int padCount_ = 0;  // bytes encrypted since EncryptInit, mod 8
};

// Derives the DES key and IV from the password key, an 8-byte salt and an
// iteration count at every Init: D = H(password | salt), iterated count - 1
// more times over D; key D[0..7] (odd parity), IV D[8..15].
class AH_CBCPadPBE : public AHSecretCBCPad {
 public:
  AH_CBCPadPBE(VK_ExtendedError *e, const PBEParams *params, const AlgorithmInfoType *digestType);
  ~AH_CBCPadPBE() override;
  int EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;
  int DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) override;

 private:
  int Init(bool encrypt, VK_KEY_OBJ password, AlgorithmChooser chooser, SurrenderContext *s);
  int Derive(VK_KEY_OBJ temporary, VK_KEY_OBJ password, AlgorithmChooser chooser,
             SurrenderContext *s);

  unsigned char derived_[20] = {};
  const AlgorithmInfoType *digestType_;
  const unsigned char *salt_;  // 8 bytes in the object's info
  unsigned int iterationCount_;
};

// The IV hand-over of AI_CBC_IV8: handler is the object's AHSecretCBC.
int AHSecretCBCNewIV(AlgorithmHandler *handler, VK_ALGORITHM_OBJ alg, const unsigned char *iv);

}  // namespace veska

#endif
