// Curve-parameter generation engines: the request record, the context that
// holds the result, the checks and the result blocks both field kinds share,
// and the prime-field engine. The binary-field engines plug into the same
// context and helpers.
//
// Calling order: Init, Generate (any number of times: each releases the
// blocks of the previous result first), then ALG_ECParamGenCtxDestroy.
// Statuses are engine codes (0..20, folded by EC_ErrorCode) or the
// curve-generation codes 200..213 of ecs_status.h.
#ifndef VESKA_ECGEN_EC_PARAM_GEN_H
#define VESKA_ECGEN_EC_PARAM_GEN_H

#include <cstdint>

#include "cmp/cmp.h"
#include "engines/digest_random.h"
#include "veska/info_ec.h"

namespace veska {

// What an engine's Init takes, reordered from the caller's ECParamGenInfo.
struct ECParamGenEngineParams {
  uint32_t version;            // copied into the result
  uint32_t fieldType;          // FT_FP, FT_F2_ONB or FT_F2_POLYNOMIAL
  uint32_t fieldBits;          // bits of p, or the degree m
  uint32_t orderBits;          // lower bound on the size of the order
  uint32_t cofactorBound;      // largest prime the cofactor may hold, 1..255
  uint32_t compressIndicator;  // copied into the result
  uint32_t useTable;           // binary fields: take the curve from the table
};

// One context for every engine. The six ITEMs of result point to blocks the
// context owns; Generate hands out the address of result.
struct ECParamGenContext {
  uint32_t state;  // 0 not initialised, 1 initialised
  uint32_t fieldBits, orderBits, cofactorBound;
  uint32_t useTable;
  ECParameterRecord result;
};

// Field sizes every engine accepts.
inline constexpr uint32_t kECParamGenMinBits = 64;
inline constexpr uint32_t kECParamGenMaxBits = 384;

// An empty context (state 0, no result blocks): safe to destroy.
void ALG_ECParamGenCtxConstructor(ECParamGenContext *context);

// The checks and copies of both Init routines: state 0, version, field type,
// compress indicator and useTable copied, result blocks forgotten; then 15
// unless fieldTypeOk, 7 for a size out of range (fieldBits 64..384,
// orderBits 1..fieldBits, cofactorBound 1..255); 0 with state 1.
int ALG_ECParamGenInitCommon(ECParamGenContext *context, const ECParamGenEngineParams *params,
                             bool fieldTypeOk);

// Releases the blocks of an earlier result (cleared), then allocates the six
// result blocks with the given lengths, in the order fieldInfo, coeffA,
// coeffB, base, order, cofactor. 16 when one fails (none is kept).
int ALG_ECParamGenParamsAlloc(ECParamGenContext *context, const unsigned int lengths[6]);

// Clears and frees every result block; the context is empty afterwards.
void ALG_ECParamGenCtxDestroy(ECParamGenContext *context);

// Length of x as minimal big-endian octets (a zero value takes one octet).
unsigned int ECParamGenIntegerLength(const CMPInt *x);
// x into item as exactly item->len big-endian octets.
int ECParamGenWriteInteger(const CMPInt *x, ITEM *item);

// ---- Prime field, complex multiplication ------------------------------------

int ALG_ECFpParamGenInit(ECParamGenContext *context, const ECParamGenEngineParams *params);
// A prime p of exactly fieldBits bits from the random generator, then the
// curve search; a new prime whenever the discriminant range runs out. The
// result: p, a, b, the uncompressed base point, order and cofactor.
int ALG_ECFpParamGen(ECParamGenContext *context, ECParameterRecord **result,
                     DigestRandomContext *random, SurrenderContext *surrender);
void ALG_ECFpParamGenCtxDestroy(ECParamGenContext *context);

}  // namespace veska

#endif
