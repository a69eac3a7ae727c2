/*
 * Fills the bound choice's random buffer, has the method turn it into a key pair, redrawing while
 * a draw is degenerate, and hands the two records to the caller's key objects. The choice must be
 * bound before the call.
 */
#include "handlers/ec_generate.h"

#include "ec/ec_protocols.h"
#include "handlers/redraw.h"
#include "veska/info_ec.h"

namespace veska {

namespace {
constexpr int kMaxAttempts = 64;  // then the draw is taken as broken
}  // namespace

int AH_ECChooseGen::GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                                    VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  // Tested ahead of the draw, so a method that makes no key pair consumes no random bytes.
  if (choice_.resultType1.keyInfoType == nullptr || choice_.resultType2.keyInfoType == nullptr)
    return VK_ERR_ALG_OPERATION;
  auto *table = choice_.table<AlgaGenerateTable>();
  auto *randomBytes = static_cast<unsigned char *>(choice_.randomBuffer.context);
  void *result = nullptr;
  int status = RedrawWhileDegenerate(
      randomBytes, choice_.randomLength, kMaxAttempts, [&] { return Draw(random, s); },
      [&] { return table->Generate(choice_.context.context, &result, randomBytes, s); });
  if (status != 0) return status;
  auto *keys = static_cast<ECKeyPairRecords *>(result);
  // A failure here skips the public key; a failure there does not undo this one.
  status = VK_KeySetInfo(privateKey, &KIT_ECPrivate, &keys->privateKey);
  if (status == 0) status = VK_KeySetInfo(publicKey, &KIT_ECPublic, &keys->publicKey);
  return status;
}

}  // namespace veska
