#include "handlers/ec_generate.h"

#include "ec/ec_protocols.h"
#include "veska/info_ec.h"

namespace veska {

namespace {
constexpr int kDegenerateDraw = 8;  // engine status: generate again with fresh octets
constexpr int kMaxAttempts = 64;    // then the draw is taken as broken
}  // namespace

int AH_ECChooseGen::GenerateKeypair(VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey,
                                    VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (choice_.resultType1.keyInfoType == nullptr || choice_.resultType2.keyInfoType == nullptr)
    return VK_ERR_ALG_OPERATION;
  auto *table = choice_.table<AlgaGenerateTable>();
  auto *randomBytes = static_cast<unsigned char *>(choice_.randomBuffer.context);
  void *result = nullptr;
  int status = kDegenerateDraw;
  for (int attempt = 0; attempt < kMaxAttempts && status == kDegenerateDraw; ++attempt) {
    int drawn = Draw(random, s);
    if (drawn != 0) {
      VK_Wipe(randomBytes, choice_.randomLength);
      return drawn;
    }
    status = table->Generate(choice_.context.context, &result, randomBytes, s);
  }
  VK_Wipe(randomBytes, choice_.randomLength);
  if (status != 0) return VK_EngineStatus(status);
  auto *keys = static_cast<ECKeyPairRecords *>(result);
  status = VK_KeySetInfo(privateKey, &KIT_ECPrivate, &keys->privateKey);
  if (status == 0) status = VK_KeySetInfo(publicKey, &KIT_ECPublic, &keys->publicKey);
  return status;
}

}  // namespace veska
