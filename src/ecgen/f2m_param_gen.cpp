// The binary-field parameter-generation engine: the basis of the request,
// the search by complex multiplication and the result blocks.
#include "ecgen/f2m_param_gen.h"
#include "ec/ec_status.h"

#include "cmp/cmp_words.h"
#include "ecgen/cm_f2m.h"
#include "ecgen/f2m_table.h"
#include "engines/status.h"

namespace veska {

namespace {

// What one search leaves: a, b, G, order, cofactor, and the basis that
// owns the field context they were made in.
struct Found {
  BI basis;
  F2M a, b;
  ECF2mPoint G;
  cmpw::Scratch order, cofactor;
  Found() {
    BI_Constructor(&basis);
    F2M_Constructor(&a);
    F2M_Constructor(&b);
    ECF2mConstructor(&G);
  }
  ~Found() {
    ECF2mDestructor(&G);
    F2M_Destructor(&a);
    F2M_Destructor(&b);
    BI_Destructor(&basis);
  }
  Found(const Found &) = delete;
  Found &operator=(const Found &) = delete;
};

// The basis octets (at most floor((384 + 8) / 8) = 49: the modulus of
// degree m, or m itself), a, b, G uncompressed, order and cofactor, each in
// a block of its own length.
int WriteResult(ECParamGenContext *context, Found *found, ECParameterRecord **result) {
  if (found->G.infinity != 0) return ALG_ERR_INFO;
  const unsigned int m = context->fieldBits, L = (m + 7) / 8;
  unsigned char field[(kECParamGenMaxBits + 8) / 8];
  unsigned int fieldLen = 0;
  int fieldType = 0;  // the request's field type stays in the result
  int status = BI_BIToOS(&found->basis, &fieldType, sizeof field, &fieldLen, field);
  if (status != 0) return EC_ErrorCode(status);
  const unsigned int lengths[6] = {fieldLen,
                                   L,
                                   L,
                                   2 * L + 1,
                                   ECParamGenIntegerLength(found->order.get()),
                                   ECParamGenIntegerLength(found->cofactor.get())};
  if ((status = ALG_ECParamGenParamsAlloc(context, lengths)) != 0) return status;
  ECParameterRecord &r = context->result;
  T_memcpy(r.fieldInfo.data, field, fieldLen);
  unsigned int written = 0;
  status = F2M_FE2OS(&found->a, L, &written, r.coeffA.data);
  if (status == 0) status = F2M_FE2OS(&found->b, L, &written, r.coeffB.data);
  if (status == 0)
    status = ECF2mEC2OS(&found->G, &found->basis, 2 * L + 1, 0, &written, r.base.data);
  if (status != 0) return EC_ErrorCode(status);
  if ((status = ECParamGenWriteInteger(found->order.get(), &r.order)) != 0) return status;
  if ((status = ECParamGenWriteInteger(found->cofactor.get(), &r.cofactor)) != 0) return status;
  *result = &r;
  return ALG_OK;
}

}  // namespace

int ALG_ECF2ParamGenInit(ECParamGenContext *context, const ECParamGenEngineParams *params) {
  return ALG_ECParamGenInitCommon(
      context, params, params->fieldType == FT_F2_ONB || params->fieldType == FT_F2_POLYNOMIAL);
}

int ALG_ECF2ParamGen(ECParamGenContext *context, ECParameterRecord **result,
                     DigestRandomContext *random, SurrenderContext *surrender) {
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  const int m = (int)context->fieldBits;
  cmpw::Scratch minOrder;
  // n >= 2^orderBits: one bit more than the prime-field engine asks.
  int status = CMP_PowerOfTwo((int)context->orderBits, minOrder.get());
  if (status != 0) return EC_ErrorCode(status);
  Found found;
  if (context->result.fieldType == FT_F2_POLYNOMIAL) {
    status = BI_IrreducPolyInfoToGenPolyBI(&found.basis, m, PolynomialInfoFor(m));
  } else {
    found.basis.kind = BI_NORMAL;
    found.basis.value.m = m;
  }
  if (status == 0)
    status =
        ECS_SetupOverF2m(random, &found.basis, m, context->cofactorBound, minOrder.get(), &found.a,
                         &found.b, &found.G, found.cofactor.get(), found.order.get(), surrender);
  if (status != 0) return EC_ErrorCode(status);
  return WriteResult(context, &found, result);
}

// The table path: a recorded a = 0 curve of degree m in the basis the
// table routine builds; no bounds, so the cofactor is the record's.
int ALG_ECF2ParamGenWithTable(ECParamGenContext *context, ECParameterRecord **result,
                              DigestRandomContext *random, SurrenderContext *surrender) {
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  Found found;
  int status = ECS_SetupOverF2mWithTable(
      random, (int)context->fieldBits, (int)context->result.fieldType, &found.basis, &found.a,
      &found.b, &found.G, found.cofactor.get(), found.order.get(), surrender);
  if (status != 0) return EC_ErrorCode(status);
  return WriteResult(context, &found, result);
}

void ALG_ECF2ParamGenCtxDestroy(ECParamGenContext *context) { ALG_ECParamGenCtxDestroy(context); }

}  // namespace veska
