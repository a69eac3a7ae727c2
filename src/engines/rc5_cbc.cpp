// RC5-CBC engine (32-bit words): SecretCbcContext, then the RC5 key table.
#include "engines/rc5.h"

#include "engines/rc5_core.h"

namespace veska {

namespace {

inline SecretCbcContext *Cbc(void *context) { return static_cast<SecretCbcContext *>(context); }
// A_RC5_CBCContextLen leaves 52 - 12 = 40 bytes for the SecretCbcContext ahead of the table; if
// that struct changes size, the length must follow.
inline void *Table(void *context) {
  return static_cast<unsigned char *>(context) + sizeof(SecretCbcContext);
}

}  // namespace

AlgaeStatus A_RC5_CBCEncryptInit(void *context, const ITEM *key, const RC5CBCParams *params,
                                 unsigned int holdMode) {
  // The key table comes first, so a refused key or round count returns before the CBC state or the
  // IV is touched.
  const AlgaeStatus status = A_RC5Init(Table(context), key, params->rounds);
  if (status != ALG_OK) return status;
  SecretCBCInit(Cbc(context), params->iv, holdMode);
  return ALG_OK;
}

AlgaeStatus A_RC5_CBCDecryptInit(void *context, const ITEM *key, const RC5CBCParams *params,
                                 unsigned int holdMode) {
  return A_RC5_CBCEncryptInit(context, key, params, holdMode);  // one table serves both directions
}

AlgaeStatus A_RC5_CBCEncryptUpdate(void *context, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  const std::uint32_t *w = static_cast<const std::uint32_t *>(Table(context));
  // w[0] is the round count that A_RC5Init stored, so S starts one word later. The lambdas capture
  // the pointer and the count by value and do not go back to the context for them.
  const std::uint32_t r = w[0], *S = w + 1;
  using rc5_internal::EncryptChained;
  using rc5_internal::Halves;
  // Twelve rounds, the common count, run flat.
  if (r == 12)
    return SecretCBCEncryptBlocks<Halves>(
        Cbc(context),
        [S](Halves chain, std::uint64_t next) { return EncryptChained<12>(S, 12, chain, next); },
        out, outLen, maxOut, in, inLen);
  // Rounds = 0 makes EncryptChained loop r times, with the same steps as the flat form. For r = 0
  // it still adds S[0] and S[1] to the chained block.
  return SecretCBCEncryptBlocks<Halves>(
      Cbc(context),
      [S, r](Halves chain, std::uint64_t next) { return EncryptChained<0>(S, r, chain, next); },
      out, outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC5_CBCEncryptFinal(void *context) { return SecretCBCEncryptFinal(Cbc(context)); }

AlgaeStatus A_RC5_CBCDecryptUpdate(void *context, unsigned char *out, unsigned int *outLen,
                                   unsigned int maxOut, const unsigned char *in,
                                   unsigned int inLen) {
  const std::uint32_t *w = static_cast<const std::uint32_t *>(Table(context));
  const std::uint32_t r = w[0], *S = w + 1;
  // Unlike the encrypt lambdas, this one takes no chain value: it only inverts the block, and the
  // XOR with the previous ciphertext block is left to the CBC layer.
  return SecretCBCDecryptBlocks(
      Cbc(context), [S, r](std::uint64_t x) { return rc5_internal::DecryptBlock(S, r, x); }, out,
      outLen, maxOut, in, inLen);
}

AlgaeStatus A_RC5_CBCDecryptFinal(void *context, unsigned char *out, unsigned int *outLen,
                                  unsigned int maxOut) {
  // A_RC5Decrypt reads the round count from the head of the table, so it gets Table(context)
  // itself and not the S pointer that the update lambda uses.
  return SecretCBCDecryptFinal(Cbc(context), Table(context), A_RC5Decrypt, out, outLen, maxOut);
}

}  // namespace veska
