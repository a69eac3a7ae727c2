/*
 * Resolves the caller's random object to its generator context, first by checking the object and
 * then by matching its bound method, and runs generation only when both succeed. The result object
 * is set last, after the method has returned a record.
 */
#include "handlers/ec_param_gen.h"

#include "veska/catalogue.h"
#include "veska/info_ec.h"

namespace veska {

namespace {

// The context of a random object's generator when it begins with a
// digest-counter record; null for any other generator, which is never read.
void *DigestCounterContext(VK_ALGORITHM_OBJ random, int *status) {
  *status = VK_ERR_RANDOM_OBJ;
  if (random == nullptr || AlgorithmWrapCheck(random) != 0) return nullptr;
  *status = VK_AlgorithmCheckTypeAndInitFlag(random, &AHRandom::kClass);
  // Renamed so the caller can tell an uninitialized random object from an unbound generation
  // object.
  if (*status == VK_ERR_ALG_NOT_INITIALIZED) *status = VK_ERR_RANDOM_NOT_INITIALIZED;
  if (*status != 0) return nullptr;
  void *context = nullptr;
  const AlgorithmMethod *method =
      static_cast<AHRandom *>(random->algorithm.handler)->BoundMethod(&context);
  if (context == nullptr) {
    *status = VK_ERR_RANDOM_NOT_INITIALIZED;
    return nullptr;
  }
  // The context is an untyped pointer, so the method's address is what vouches for its layout.
  if (method != &AM_MD2_RANDOM && method != &AM_MD5_RANDOM && method != &AM_SHA_RANDOM) {
    *status = VK_ERR_RANDOM_OBJ;
    return nullptr;
  }
  *status = 0;
  return context;
}

}  // namespace

int AHChooseECGenerate::GenerateParameters(VK_ALGORITHM_OBJ result, VK_ALGORITHM_OBJ random,
                                           SurrenderContext *s) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  const AlgorithmInfoType *type = choice_.resultType1.algorithmInfoType;
  if (type == nullptr) return VK_ERR_ALG_OPERATION;
  int status;
  void *generator = DigestCounterContext(random, &status);
  // Each null return above carries a nonzero status, so a refusal cannot pass for success.
  if (generator == nullptr) return status;
  void *record = nullptr;
  // Called once with no redraw loop: any nonzero engine status ends the call, converted to a
  // public code.
  status = choice_.table<AlgaGenerateTable>()->Generate(
      choice_.context.context, &record, static_cast<const unsigned char *>(generator), s);
  if (status != 0) return VK_EngineStatus(status);
  return VK_AlgorithmSetInfo(result, type, record);
}

}  // namespace veska
