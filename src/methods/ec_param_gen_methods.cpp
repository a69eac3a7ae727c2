// EC parameter-generation methods: one adapter over the generation engines
// of ecgen/ec_param_gen.h. Query checks the request, Init reorders it into
// the engine record, Generate runs the engine on the random object's
// digest-counter generator (the handler passes it in the random-bytes slot)
// and stamps the field size on the result.
#include "ecgen/ec_param_gen.h"
#include "ecgen/f2m_param_gen.h"
#include "engines/status.h"
#include "veska/catalogue.h"
#include "veska/info_ec.h"

namespace veska {

namespace {

// What distinguishes one field kind's method: the field types it serves and
// its engine.
struct ECParamGenEngine {
  // Query relies on this predicate to turn away a field type the engine does not serve. Init
  // forwards fieldType without testing it again.
  bool (*FieldTypeOk)(unsigned int fieldType);
  int (*Init)(ECParamGenContext *, const ECParamGenEngineParams *);
  int (*Generate)(ECParamGenContext *, ECParameterRecord **, DigestRandomContext *,
                  SurrenderContext *);
  void (*Destroy)(ECParamGenContext *);
};

// The engine is a template argument, not a stored pointer, so each instantiation yields plain
// static functions that fit the table slots and the context need not record which engine it
// belongs to.
template <const ECParamGenEngine &Engine>
struct ParamGenAdapter {
  static int Query(unsigned int *size, unsigned int *secondSize, unsigned int *randomLen,
                   VK_ResultType *result1, VK_ResultType *result2, const void *info,
                   const AlgorithmMethod *, VK_ExtendedError *) {
    auto *request = static_cast<const ECParamGenInfo *>(info);
    // The null test must stay first because the later tests dereference the request. Both size
    // bounds are inclusive, and compressIndicator may be 0 or 1. The outputs are written after the
    // whole test passes, so a refused request leaves them untouched.
    if (request == nullptr || request->version != 0 || !Engine.FieldTypeOk(request->fieldType) ||
        request->fieldElementBits < kECParamGenMinBits ||
        request->fieldElementBits > kECParamGenMaxBits || request->compressIndicator > 1)
      return ALG_ERR_DATA;
    *size = sizeof(ECParamGenContext);
    *secondSize = 0;
    *randomLen = 0;
    *result1 = {&AIT_ECParameters, nullptr};
    *result2 = {nullptr, nullptr};
    return ALG_OK;
  }
  static int Init(void *ctx, void *, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
                  SurrenderContext *) {
    auto *c = static_cast<ECParamGenContext *>(ctx);
    auto *request = static_cast<const ECParamGenInfo *>(info);
    ALG_ECParamGenCtxConstructor(c);
    // Fields are matched by name because the two records name them differently: fieldElementBits
    // becomes fieldBits and maxCofactor becomes cofactorBound. The record lives on this stack
    // frame, so an engine must copy what it needs and not keep the address.
    ECParamGenEngineParams params = {
        .version = request->version,
        .fieldType = request->fieldType,
        .fieldBits = request->fieldElementBits,
        .orderBits = request->orderBits,
        .cofactorBound = request->maxCofactor,
        .compressIndicator = request->compressIndicator,
        .useTable = request->useTable,
    };
    return Engine.Init(c, &params);
  }
  // The random-bytes slot carries the generator's context.
  static int Generate(void *ctx, void **result, const unsigned char *random, SurrenderContext *s) {
    auto *c = static_cast<ECParamGenContext *>(ctx);
    // The slot is typed as const bytes, but the engine takes a mutable generator context, hence
    // both casts. The pointer must really address a DigestRandomContext; a plain buffer of random
    // bytes here would be misread as one. Query accordingly asks for zero random bytes.
    auto *generator = reinterpret_cast<DigestRandomContext *>(const_cast<unsigned char *>(random));
    ECParameterRecord *record = nullptr;
    int status = Engine.Generate(c, &record, generator, s);
    // On failure *result keeps its old value, so the caller must look at the status before reading
    // it.
    if (status != ALG_OK) return status;
    // The request is not a parameter of this slot, so the size comes from the context that Init
    // prepared. Init therefore has to succeed before Generate runs.
    record->fieldElementBits = c->fieldBits;
    *result = record;
    return ALG_OK;
  }
  static int SetDestructor(ResizeContext *rc) {
    // The lambda needs no capture, since Engine is a template argument, and so converts to the
    // plain function pointer the destructor field takes. A null context is skipped.
    rc->destructor = [](void *ctx) {
      if (ctx != nullptr) Engine.Destroy(static_cast<ECParamGenContext *>(ctx));
    };
    return 0;
  }
  static constexpr AlgaGenerateTable kTable = {
      .Query = Query,
      .Init = Init,
      .Generate = Generate,
      .SetContextDestructor = SetDestructor,
  };
};

constexpr ECParamGenEngine kPrimeField = {
    .FieldTypeOk = [](unsigned int fieldType) { return fieldType == FT_FP; },
    .Init = ALG_ECFpParamGenInit,
    .Generate = ALG_ECFpParamGen,
    .Destroy = ALG_ECFpParamGenCtxDestroy,
};

// Binary fields: the use-table word chooses the engine.
int ECF2ParamGenChoose(ECParamGenContext *context, ECParameterRecord **result,
                       DigestRandomContext *random, SurrenderContext *surrender) {
  // The choice is made at generation time from the context, not at Init: a useTable of 1, or
  // another nonzero value, takes the table engine, and 0 takes the plain one. Both share the same
  // Init and Destroy.
  if (context->useTable != 0) return ALG_ECF2ParamGenWithTable(context, result, random, surrender);
  return ALG_ECF2ParamGen(context, result, random, surrender);
}

constexpr ECParamGenEngine kBinaryField = {
    .FieldTypeOk =
        [](unsigned int fieldType) {
          // Both binary representations are accepted by the one method, so the engine has to tell
          // them apart from the fieldType that Init forwards.
          return fieldType == FT_F2_ONB || fieldType == FT_F2_POLYNOMIAL;
        },
    .Init = ALG_ECF2ParamGenInit,
    .Generate = ECF2ParamGenChoose,
    .Destroy = ALG_ECF2ParamGenCtxDestroy,
};

}  // namespace

const AlgaGenerateTable A_ECFP_PARAM_GEN = ParamGenAdapter<kPrimeField>::kTable;

extern "C" const AlgorithmMethod AM_ECFP_PARAM_GEN = {&AIT_ECFPParamGen, 0, nullptr,
                                                      &A_ECFP_PARAM_GEN};

const AlgaGenerateTable A_ECF2POLY_PARAM_GEN = ParamGenAdapter<kBinaryField>::kTable;

extern "C" const AlgorithmMethod AM_ECF2POLY_PARAM_GEN = {&AIT_ECF2PolyParamGen, 0, nullptr,
                                                          &A_ECF2POLY_PARAM_GEN};

}  // namespace veska
