// The parts of the parameter-generation engines that do not depend on the
// field kind: the request checks, the result blocks and their release.
#include "ecgen/ec_param_gen.h"
#include "ec/ec_status.h"

#include "engines/status.h"
#include "support/memory.h"

namespace veska {

namespace {

constexpr uint32_t kMaxCofactorBound = 255;

// The six result blocks, in allocation order.
ITEM *ResultItem(ECParamGenContext *context, int i) {
  ECParameterRecord &r = context->result;
  ITEM *items[6] = {&r.fieldInfo, &r.coeffA, &r.coeffB, &r.base, &r.order, &r.cofactor};
  return items[i];
}

void ForgetBlocks(ECParamGenContext *context) {
  for (int i = 0; i < 6; ++i) *ResultItem(context, i) = ITEM{nullptr, 0};
}

void ReleaseBlocks(ECParamGenContext *context) {
  for (int i = 0; i < 6; ++i) {
    ITEM *item = ResultItem(context, i);
    if (item->data != nullptr) VK_WipeAndFree(item->data, item->len);
    *item = ITEM{nullptr, 0};
  }
}

}  // namespace

void ALG_ECParamGenCtxConstructor(ECParamGenContext *context) {
  T_memset(context, 0, sizeof *context);
  ForgetBlocks(context);
}

int ALG_ECParamGenInitCommon(ECParamGenContext *context, const ECParamGenEngineParams *params,
                             bool fieldTypeOk) {
  context->state = 0;
  context->result.version = params->version;
  context->result.fieldType = params->fieldType;
  ForgetBlocks(context);
  context->result.compressIndicator = params->compressIndicator;
  context->useTable = params->useTable;
  if (!fieldTypeOk) return ALG_ERR_INFO;
  if (params->fieldBits < kECParamGenMinBits || params->fieldBits > kECParamGenMaxBits)
    return ALG_ERR_MODULUS_LEN;
  context->fieldBits = params->fieldBits;
  if (params->orderBits < 1 || params->orderBits > params->fieldBits) return ALG_ERR_MODULUS_LEN;
  context->orderBits = params->orderBits;
  if (params->cofactorBound < 1 || params->cofactorBound > kMaxCofactorBound)
    return ALG_ERR_MODULUS_LEN;
  context->cofactorBound = params->cofactorBound;
  context->state = 1;
  return ALG_OK;
}

// A second Generate on one context must not lose the first result's blocks:
// they are cleared and freed before the new ones are made.
int ALG_ECParamGenParamsAlloc(ECParamGenContext *context, const unsigned int lengths[6]) {
  ReleaseBlocks(context);
  for (int i = 0; i < 6; ++i) {
    ITEM *item = ResultItem(context, i);
    item->data = static_cast<unsigned char *>(T_malloc(lengths[i]));
    if (item->data == nullptr) {
      ReleaseBlocks(context);
      return ALG_ERR_MEMORY;
    }
    item->len = lengths[i];
  }
  return ALG_OK;
}

void ALG_ECParamGenCtxDestroy(ECParamGenContext *context) { ReleaseBlocks(context); }

unsigned int ECParamGenIntegerLength(const CMPInt *x) {
  int bits = CMP_BitLengthOfCMPInt(x);
  return bits <= 0 ? 1u : (unsigned int)(bits + 7) / 8;
}

int ECParamGenWriteInteger(const CMPInt *x, ITEM *item) {
  unsigned int written = 0;
  return EC_ErrorCode(CMP_CMPIntToFixedLenOctetStr(x, item->len, item->len, &written, item->data));
}

}  // namespace veska
