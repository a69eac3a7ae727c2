#include "handlers/dsa.h"

namespace veska {

namespace {
constexpr int kMaxAttempts = 1000;
}  // namespace

AHChooseDSA::AHChooseDSA(VK_ExtendedError *e, const AlgorithmInfoType *type, const void *info,
                         AlgaInitRoutine init)
    : AHRawSignerOver(e, type, info, init, kMaxAttempts) {}

int AHChooseDSA::GetBlockLen(unsigned int *len) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return VK_EngineStatus(table()->GetBlockLen(choice_.context.context, len));
}

int AHChooseDSA::SignatureLength(unsigned int *len) {
  int status = GetBlockLen(len);
  if (status == 0) *len *= 2;  // a 20-octet component at most: no wrap
  return status;
}

// A null length (or a null output with room) before the binding.
int AHChooseDSA::SignFinalEntry(const unsigned char *signature, const unsigned int *signatureLen,
                                unsigned int maxSignatureLen) {
  if (signatureLen == nullptr || (signature == nullptr && maxSignatureLen != 0))
    return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  return 0;
}

// A null signature is the method's to refuse.
int AHChooseDSA::VerifyFinalEntry(const unsigned char *) {
  return choice_.bound() ? 0 : VK_ERR_ALG_NOT_INITIALIZED;
}

}  // namespace veska
