// Two-phase EC Diffie-Hellman: phase 1 draws x and writes x G; phase 2
// writes x(x Q') for the peer's point Q'.
#include "support/memory.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"

namespace veska {

// The memset has to come first; run after the constructors it would overwrite what they set up.
void ECDHConstructor(ECDHContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  CMP_Constructor(&c->x);
}

// The state drops to 0 first, so a failed Init leaves a context that both phases refuse. Success
// gives 1, phase 1 moves it to 2 and phase 2 to 3.
int ECDHInit(ECDHContext *c, const ECParamsInfo *info) {
  c->state = 0;
  if (info == nullptr) return ALG_ERR_INFO;
  ECGroup *g = &c->group;
  int status = ECGroupLoad(g, &info->key.params);
  if (status == 0) status = ECGroupAcceptTable(g, info->accelTable, g->binary, 0, nullptr);
  if (status != 0) return status;
  c->state = 1;
  return 0;
}

int ECDHPhase1(ECDHContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               const unsigned char *random, SurrenderContext *surrender) {
  // In state 2 an x is waiting for the peer's point, and another phase 1 would overwrite it. After
  // a finished exchange (state 3) a new one may begin with a fresh x.
  if (c->state == 2) return ALG_ERR_ORDER;
  if (c->state != 1 && c->state != 3) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  ECPoint Q;
  ECPointConstructor(&Q);
  int status = ECScalarFromRandom(g, random, &c->x);
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &g->G, &c->x, &Q, g->baseTable, 1);
  if (status == 0 && ECPointIsInfinity(g, &Q)) status = ALG_ERR_RETRY;
  if (status == 0) status = ECGroupWritePoint(g, &Q, out, maxOut, outLen);
  if (status == 0) c->state = 2;
  ECPointDestructor(&Q);
  return status;
}

int ECDHPhase2(ECDHContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
               const unsigned char *other, unsigned int otherLen, SurrenderContext *surrender) {
  if (c->state == 1) return ALG_ERR_ORDER;
  // State 3 is accepted too, so phase 2 can be repeated with the same x for another peer point.
  if (c->state != 2 && c->state != 3) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  ECPoint Q, R;
  ECPointConstructor(&Q);
  ECPointConstructor(&R);
  int orderN = 0;
  int status = ECGroupReadPoint(g, other, otherLen, &Q);
  // A point with a small-order component would give x modulo that order away.
  if (status == 0) status = ECGroupHasOrderN(g, &Q, &orderN);
  if (status == 0 && !orderN) status = ALG_ERR_DATA;
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &Q, &c->x, &R, nullptr, 1);
  if (status == 0 && ECPointIsInfinity(g, &R)) status = g->binary ? ALG_ERR_RETRY : ALG_ERR_INFO;
  // ECGroupWriteX is not told the buffer size, so the room for L octets must be checked before it.
  if (status == 0 && maxOut < g->L) status = ALG_ERR_OUTPUT_LEN;
  if (status == 0) status = ECGroupWriteX(g, &R, out);
  if (status == 0) {
    *outLen = g->L;
    c->state = 3;
  }
  // Errors travel through status instead of early returns, so both points are destroyed on every
  // path from here up to their construction.
  ECPointDestructor(&Q);
  ECPointDestructor(&R);
  return status;
}

void ECDHDestroy(ECDHContext *c) {
  ECGroupDestructor(&c->group);
  CMP_Destructor(&c->x);
  c->state = 0;
}

}  // namespace veska
