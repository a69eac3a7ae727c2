// The prime-field generation engine: a random prime of the requested size,
// the CM search over it (a new prime when the discriminants run out), and
// the result laid out as octet strings the context owns.
#include "cmp/cmp_words.h"
#include "ec/ec_status.h"
#include "ecgen/cm_fp.h"
#include "ecgen/ec_param_gen.h"
#include "engines/primes.h"
#include "engines/status.h"
#include "support/memory.h"

namespace veska {

using cmpw::Scratch;

namespace {

// Prime candidates drawn before the engine gives up on one prime (a window
// without a prime is rare: about 2% at 384 bits), and primes tried before it
// gives up the search.
constexpr int kMaxPrimeDraws = 1000;
constexpr int kMaxPrimes = 1000;

// The candidate octets; the prime they lead to is public, the octets are
// cleared anyway.
struct Candidate {
  unsigned char *octets;
  unsigned int len;
  explicit Candidate(unsigned int n) : octets(static_cast<unsigned char *>(T_malloc(n))), len(n) {}
  ~Candidate() { VK_WipeAndFree(octets, len); }
  Candidate(const Candidate &) = delete;
  Candidate &operator=(const Candidate &) = delete;
};

// A probable prime of exactly bits bits, its second bit set.
int DrawPrime(DigestRandomContext *random, Candidate *candidate, unsigned int bits,
              const CMPInt *one, CMPInt *p, SurrenderContext *surrender) {
  int status = ALG_ERR_RETRY;
  for (int draw = 0; draw < kMaxPrimeDraws && status == ALG_ERR_RETRY; ++draw) {
    A_DigestRandomGenerateBytes(random, candidate->octets, candidate->len);
    status = ALG_PrimeFind(0, 1, 1, candidate->octets, bits, one, p, surrender);
  }
  return status;
}

// p, a, b, G (04 || x || y), order and cofactor into the context's blocks.
int WriteResult(ECParamGenContext *context, const CMPInt *p, const CMPInt *a, const CMPInt *b,
                const ECFpPoint *G, const CMPInt *order, const CMPInt *cofactor) {
  unsigned int L = (context->fieldBits + 7) / 8;
  const unsigned int lengths[6] = {
      L,         ECParamGenIntegerLength(a),     ECParamGenIntegerLength(b),
      2 * L + 1, ECParamGenIntegerLength(order), ECParamGenIntegerLength(cofactor)};
  int status = ALG_ECParamGenParamsAlloc(context, lengths);
  if (status != 0) return status;
  ECParameterRecord &r = context->result;
  status = ECParamGenWriteInteger(p, &r.fieldInfo);
  if (status == 0) status = ECParamGenWriteInteger(a, &r.coeffA);
  if (status == 0) status = ECParamGenWriteInteger(b, &r.coeffB);
  unsigned int written = 0;
  if (status == 0) status = EC_ErrorCode(ECFpEC2OS(G, p, r.base.len, 0, &written, r.base.data));
  if (status == 0) status = ECParamGenWriteInteger(order, &r.order);
  if (status == 0) status = ECParamGenWriteInteger(cofactor, &r.cofactor);
  return status;
}

}  // namespace

int ALG_ECFpParamGenInit(ECParamGenContext *context, const ECParamGenEngineParams *params) {
  return ALG_ECParamGenInitCommon(context, params, params->fieldType == FT_FP);
}

int ALG_ECFpParamGen(ECParamGenContext *context, ECParameterRecord **result,
                     DigestRandomContext *random, SurrenderContext *surrender) {
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  // The order must have at least orderBits bits.
  Scratch minOrder, one, p, a, b, cofactor, order;
  ECFpPointHolder G;
  int status = CMP_PowerOfTwo((int)context->orderBits - 1, minOrder.get());
  if (status == 0) status = CMP_CMPWordToCMPInt(1, one.get());
  if (status != 0) return EC_ErrorCode(status);
  Candidate candidate((context->fieldBits + 7) / 8);
  if (candidate.octets == nullptr) return ALG_ERR_MEMORY;

  status = ECS_RANGE_EXHAUSTED;
  for (int prime = 0; prime < kMaxPrimes && status == ECS_RANGE_EXHAUSTED; ++prime) {
    status = DrawPrime(random, &candidate, context->fieldBits, one.get(), p.get(), surrender);
    if (status != 0) break;
    status = ECS_SetupOverFp(random, p.get(), context->cofactorBound, minOrder.get(), a.get(),
                             b.get(), G.get(), cofactor.get(), order.get(), surrender);
  }
  if (status != 0) return EC_ErrorCode(status);
  if (G->infinity != 0) return ALG_ERR_INFO;
  status = WriteResult(context, p.get(), a.get(), b.get(), G.get(), order.get(), cofactor.get());
  if (status != 0) return EC_ErrorCode(status);
  *result = &context->result;
  return ALG_OK;
}

void ALG_ECFpParamGenCtxDestroy(ECParamGenContext *context) { ALG_ECParamGenCtxDestroy(context); }

}  // namespace veska
