// RSA encryption with a block format: the whole message is collected, formatted
// into one modulus-length block (PKCS #1 block type 1 or 2, or the SET OAEP
// block), run through the chosen raw RSA method, and the format stripped on
// the way back.
#ifndef VESKA_HANDLERS_RSA_ENCRYPTION_H
#define VESKA_HANDLERS_RSA_ENCRYPTION_H

#include "handlers/choose.h"

namespace veska {

class AH_RSAEncryption;

// {encode, decode} of one block format.
struct RSAEncryptionCodec {
  int (*encode)(AH_RSAEncryption *handler, VK_ALGORITHM_OBJ random, SurrenderContext *s);
  int (*decode)(AH_RSAEncryption *handler, ITEM *result, unsigned int n);
};

class AH_RSAEncryption : public AHChooseEncrypt {
 public:
  AH_RSAEncryption(VK_ExtendedError *e, const AlgorithmInfoType *methodType,
                   const RSAEncryptionCodec *codec);
  ~AH_RSAEncryption() override;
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
  // The signature variant of DecryptFinal: the method writes into the
  // caller's buffer (at least k bytes), which is copied back into the block.
  void UseSignatureDecryptFinal() { signatureVariant_ = true; }
  // Whether a method is bound, and dropping it (the object then answers
  // VK_ERR_ALG_NOT_INITIALIZED until the next Init).
  bool Bound() const { return choice_.bound(); }
  void Unbind();

  // The block formats work on these.
  unsigned char *block() { return static_cast<unsigned char *>(block_.context); }
  unsigned int blockLen() const { return blockLen_; }
  unsigned int dataLen() const { return dataLen_; }

 private:
  int Bind(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s);
  ResizeContext block_;
  ResizeContext saved_;  // the collected input while DecryptFinal runs
  unsigned int blockLen_ = 0;
  unsigned int dataLen_ = 0;
  unsigned int maxData_ = 0;
  const RSAEncryptionCodec *codec_;
  bool signatureVariant_ = false;
};

// PKCS #1: the private handler encodes block type 1 and decodes type 2,
// the public one the other way round.
extern const RSAEncryptionCodec RSA_PKCS_PRIVATE_CODEC;
extern const RSAEncryptionCodec RSA_PKCS_PUBLIC_CODEC;

// The four handlers of the PKCS #1 and SET OAEP info types.
AlgorithmHandler *AH_RSAEncrypPrivate(VK_ExtendedError *e);
AlgorithmHandler *AH_RSAEncrypPublic(VK_ExtendedError *e);
AlgorithmHandler *AH_RSAEncryptPrivateSetConstr(VK_ExtendedError *e);
AlgorithmHandler *AH_RSAEncryptPublicSetConstr(VK_ExtendedError *e);

}  // namespace veska

#endif
