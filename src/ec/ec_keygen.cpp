// EC key-pair generation: d from the random octets mod n, Q = d G.
#include "support/ct.h"
#include "support/memory.h"
#include "ec/ec_protocols.h"
#include "engines/status.h"

namespace veska {

namespace {

// Turns caller-supplied random octets into a key pair held as octet strings inside the context.
// The constructor must run first, then a successful ECKeyGenInit, which sets state to 1; ECKeyGen
// refuses any other state. The context owns both octet buffers, and the key records only point
// into them, so releasing the buffers also empties the records. Init, ECKeyGen and Destroy all
// release through this one helper.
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
  // Dropped first, so a failed re-initialisation leaves the context refusing to generate.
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
  ECScalar dM;
  CMPInt d;
  ECPoint Q;
  CMP_Constructor(&d);
  ECPointConstructor(&Q);
  ECScalarFromOctets(g, random, ECScalarRandomLength(g->orderBits), dM);
  int status = ECScalarToInt(g, dM, &d);
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &g->G, &d, &Q, g->baseTable, 1);
  // A cancel, retry or arithmetic failure up to here leaves the earlier pair intact, since it is
  // released only further down.
  if (status == 0 && ECPointIsInfinity(g, &Q)) status = ALG_ERR_RETRY;
  if (status == 0) ECPointPublish(g, &Q);  // the public key
  if (status == 0) {
    // The earlier pair's octets are cleared and freed before the new ones.
    ReleaseKeys(c);
    // Rounded up to whole octets: a 233-bit order gives (233 + 7) / 8 = 30.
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
      // d in its shortest form (d is not 0: d G is not the point at
      // infinity), so its length is public; its octets are found by masks.
      unsigned int len = 0;
      ECScalarToOctets(g, dM, c->privateOctets, privateRoom);
      unsigned int lead = 0, zeros = 1;
      for (unsigned int i = 0; i < privateRoom; ++i) {
        // An octet of 0 wraps to all ones and yields 1, any other yields 0, so zeros stays 1 only
        // through the leading run: 00 00 5A 00 gives lead = 2.
        zeros &= (unsigned int)(((unsigned int)c->privateOctets[i] - 1) >> 8) & 1u;
        lead += zeros;
      }
      VESKA_DECLASSIFY(&lead, sizeof lead);
      len = privateRoom - lead;
      // Copying upwards is sound because the source never lies below the target. Stale octets
      // remain past len, so privateLen keeps the full room for the later wipe.
      for (unsigned int i = 0; i < len; ++i) c->privateOctets[i] = c->privateOctets[i + lead];
      c->keys.privateKey.component = {c->privateOctets, len};
      if (status == 0) status = ECGroupWritePoint(g, &Q, c->publicOctets, publicRoom, &len);
      if (status == 0) c->keys.publicKey.component = {c->publicOctets, len};
      if (status != 0) ReleaseKeys(c);
    }
  }
  // The caller gets a pointer into the context, valid until the next release; on failure *keys is
  // not written.
  if (status == 0) *keys = &c->keys;
  VK_Wipe(dM, sizeof dM);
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
