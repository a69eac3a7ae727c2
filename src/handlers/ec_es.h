// EC encryption handler: collects the whole message through Update; Final
// draws the ephemeral random octets, lets the method prepare with them and
// runs the method once, giving V || C || T or the plaintext back.
#ifndef VESKA_HANDLERS_EC_ES_H
#define VESKA_HANDLERS_EC_ES_H

#include "handlers/choose.h"

namespace veska {

class AH_ECES : public AHChooseEncrypt {
 public:
  // slot: the operation's acceleration-table slot.
  AH_ECES(VK_ExtendedError *e, const void *slot);
  ~AH_ECES() override;
  int GetBlockLen(unsigned int *blockLen) override;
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

 private:
  int Bind(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);
  int Collect(unsigned int *outLen, const unsigned char *in, unsigned int inLen);
  const AlgaECESTable *esTable() const { return choice_.table<AlgaECESTable>(); }

  unsigned char *message_ = nullptr;  // the collected message
  unsigned int messageSize_ = 0;      // the size Init gave it
  unsigned int messageLength_ = 0;    // octets collected
  unsigned int messageCapacity_ = 0;  // the buffer's current size
  unsigned char *randomBlock_ = nullptr;
  unsigned int randomLength_ = 0;  // 0 for decryption
  unsigned int blockLen_ = 0;      // the method's block length
};

// AI_EC_ES's handler over the operation's table slot; a table may follow.
AlgorithmHandler *AIT_EC_ESNewHandler(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg);

}  // namespace veska

#endif
