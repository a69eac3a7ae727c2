// Acceleration-table builders: the base-point table (type 1) and the
// base-point and public-key table (type 2).
#include "support/memory.h"
#include "ec/ec_status.h"
#include "ec/ec_mult.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"

namespace veska {

// The memset leaves state at 0, so ECTableGetOutputLen and ECTableBuild refuse until an Init call
// succeeds. It must come before the two constructors, or it would wipe what they set up.
void ECTableConstructor(ECTableContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  ECPointConstructor(&c->Q);
}

int ECTableBaseInit(ECTableContext *c, const ECParameterRecord *params) {
  // Dropped before the load, so a failed repeat Init leaves the context refusing instead of
  // pairing an old type with a half-loaded group.
  c->state = 0;
  if (params == nullptr) return ALG_ERR_INFO;
  int status = ECGroupLoad(&c->group, params);
  if (status != 0) return status;
  c->type = EC_TABLE_BASE;
  c->state = 1;
  return 0;
}

int ECTablePublicInit(ECTableContext *c, const ECKeyRecord *publicKey) {
  c->state = 0;
  if (publicKey == nullptr) return ALG_ERR_INFO;
  int status = ECGroupLoad(&c->group, &publicKey->params);
  // The key octets are read through the group just loaded, so the load has to succeed first.
  if (status == 0)
    status =
        ECGroupReadPoint(&c->group, publicKey->component.data, publicKey->component.len, &c->Q);
  if (status != 0) return status;
  c->type = EC_TABLE_PUBLIC;
  c->state = 1;
  return 0;
}

int ECTableGetOutputLen(ECTableContext *c, unsigned int *len) {
  if (c->state != 1) return ALG_ERR_NOT_INITIALIZED;
  *len = ECTableSize(c->type, c->group.orderBits, c->group.L);
  return 0;
}

namespace {

int WriteSub(ECGroup *g, const ECPoint *P, unsigned char *out, unsigned int *len, unsigned int room,
             int radix) {
  if (g->binary)
    return EC_ErrorCode(ECF2mPrecomp(&g->cxt, g->orderBits, &P->f2, out, len, room, radix));
  return EC_ErrorCode(
      ECFpPrecomp(&g->p, &g->a, &g->b, g->orderBits, &P->fp, out, len, room, radix));
}

}  // namespace

int ECTableBuild(ECTableContext *c, unsigned char *out, unsigned int *outLen, unsigned int maxOut) {
  if (c->state != 1) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  // The whole room first: a refused call writes nothing.
  if (maxOut < ECTableSize(c->type, g->orderBits, g->L)) return ALG_ERR_DATA;
  out[0] = (unsigned char)c->type;
  unsigned int baseLen = 0, publicLen = 0;
  // baseLen places the second sub-table. With L = 20 and orderBits = 160 the radix is 64, so J =
  // 27 and |D| = 21: 568 points of 40 octets plus the radix octet make 22721, and the public
  // sub-table starts at out + 22722.
  int status = WriteSub(g, &g->G, out + 1, &baseLen, maxOut - 1, ECBaseRadix(g->L));
  if (status == 0 && c->type == EC_TABLE_PUBLIC)
    status =
        WriteSub(g, &c->Q, out + 1 + baseLen, &publicLen, maxOut - 1 - baseLen, EC_PUBLIC_RADIX);
  // Set on success only; after a failure the caller's length keeps its old value.
  if (status == 0) *outLen = 1 + baseLen + publicLen;
  return status;
}

void ECTableDestroy(ECTableContext *c) {
  ECGroupDestructor(&c->group);
  ECPointDestructor(&c->Q);
  c->state = 0;
}

}  // namespace veska
