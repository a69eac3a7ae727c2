// The binary-field parameter-generation engine by complex multiplication
// (ALG_ECF2ParamGen), on the context and result blocks of ec_param_gen.h.
#ifndef VESKA_ECGEN_F2M_PARAM_GEN_H
#define VESKA_ECGEN_F2M_PARAM_GEN_H

#include "ecgen/ec_param_gen.h"

namespace veska {

// The shared checks with field type FT_F2_ONB or FT_F2_POLYNOMIAL.
int ALG_ECF2ParamGenInit(ECParamGenContext *context, const ECParamGenEngineParams *params);
// The curve search over F2^m, m = fieldBits, in the basis of the request (the
// table polynomial of degree m, or the optimal normal basis), with an order n
// >= 2^orderBits. The result: the basis octets, a, b, the uncompressed base
// point, order and cofactor. ECS_RANGE_EXHAUSTED when no discriminant serves;
// nothing is retried.
int ALG_ECF2ParamGen(ECParamGenContext *context, ECParameterRecord **result,
                     DigestRandomContext *random, SurrenderContext *surrender);
// The same result from the built-in table of a = 0 curves (degrees 64 .. 384;
// F2M_ERR_DEGREE outside them or for a degree without a record).
int ALG_ECF2ParamGenWithTable(ECParamGenContext *context, ECParameterRecord **result,
                              DigestRandomContext *random, SurrenderContext *surrender);
void ALG_ECF2ParamGenCtxDestroy(ECParamGenContext *context);

}  // namespace veska

#endif
