// EC key-pair generation: d from the random octets mod n, Q = d G.
#include "support/memory.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"

namespace veska {

namespace {

void ReleaseKeys(ECKeyGenContext *c) {
  VK_WipeAndFree(c->privateOctets, c->privateLen);
  VK_WipeAndFree(c->publicOctets, c->publicLen);
  c->privateOctets = c->publicOctets = nullptr;
  c->privateLen = c->publicLen = 0;
  c->keys.privateKey.component = {nullptr, 0};
  c->keys.publicKey.component = {nullptr, 0};
}

}  // namespace

void ECKeyGenConstructor(ECKeyGenContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
}

int ECKeyGenInit(ECKeyGenContext *c, const ECParamsInfo *info) {
  c->state = 0;
  if (info == nullptr) return ALG_ERR_INFO;
  int status = ECGroupLoad(&c->group, &info->key.params);
  if (status == 0) status = ECGroupAcceptTable(&c->group, info->accelTable, 1, 0, nullptr);
  if (status != 0) return status;
  ReleaseKeys(c);
  c->keys.privateKey.params = info->key.params;
  c->keys.publicKey.params = info->key.params;
  c->state = 1;
  return 0;
}

int ECKeyGen(ECKeyGenContext *c, ECKeyPairRecords **keys, const unsigned char *random,
             SurrenderContext *surrender) {
  if (c->state != 1) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  CMPInt d;
  ECPoint Q;
  CMP_Constructor(&d);
  ECPointConstructor(&Q);
  int status = ECScalarFromRandom(g, random, &d);
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &g->G, &d, &Q, g->baseTable, 1);
  if (status == 0 && ECPointIsInfinity(g, &Q)) status = ALG_ERR_RETRY;
  if (status == 0) {
    // The earlier pair's octets are cleared and freed before the new ones.
    ReleaseKeys(c);
    unsigned int privateRoom = ((unsigned int)g->orderBits + 7) / 8;
    unsigned int publicRoom = g->compressIndicator == 1 ? g->L + 1 : 2 * g->L + 1;
    c->privateOctets = static_cast<unsigned char *>(T_malloc(privateRoom));
    c->publicOctets = static_cast<unsigned char *>(T_malloc(publicRoom));
    if (c->privateOctets == nullptr || c->publicOctets == nullptr) {
      T_free(c->privateOctets);
      T_free(c->publicOctets);
      c->privateOctets = c->publicOctets = nullptr;
      status = ALG_ERR_MEMORY;
    } else {
      c->privateLen = privateRoom;
      c->publicLen = publicRoom;
      unsigned int len = 0;
      ECScalarPublishLength(&d);
      status = ALG_ErrorCode(CMP_CMPIntToOctetString(&d, privateRoom, &len, c->privateOctets));
      if (status == 0) c->keys.privateKey.component = {c->privateOctets, len};
      if (status == 0) status = ECGroupWritePoint(g, &Q, c->publicOctets, publicRoom, &len);
      if (status == 0) c->keys.publicKey.component = {c->publicOctets, len};
      if (status != 0) ReleaseKeys(c);
    }
  }
  if (status == 0) *keys = &c->keys;
  CMP_Destructor(&d);
  ECPointDestructor(&Q);
  return status;
}

void ECKeyGenDestroy(ECKeyGenContext *c) {
  ReleaseKeys(c);
  ECGroupDestructor(&c->group);
  c->state = 0;
}

}  // namespace veska
