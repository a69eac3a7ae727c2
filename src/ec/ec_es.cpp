// EC encryption scheme: pre-encryption (V = k G, W = k Q), encryption
// (V || C || T) and decryption, over either field kind through ECGroup.
#include "ec/ec_es.h"
#include "ec/ec_status.h"

#include "support/bytes.h"
#include "support/ct.h"
#include "support/memory.h"
#include "ec/ecf2m.h"
#include "ec/ecfp.h"
#include "engines/sha1.h"
#include "engines/status.h"

namespace veska {

namespace {

constexpr unsigned int kTagLen = 20;

// Z = x(P) as L octets and the mask of maskLen octets derived from it.
int ZAndMask(ECGroup *g, const ECPoint *P, unsigned char *z, unsigned char *mask,
             unsigned int maskLen) {
  int status = ECGroupWriteX(g, P, z);
  if (status == 0) status = ALG_KeyDerivationFunction(z, g->L, mask, maskLen);
  return status;
}

void Sha1(const unsigned char *data, unsigned int len, unsigned char digest[kTagLen]) {
  A_SHA_CTX sha;
  A_SHAInit(&sha);
  A_SHAUpdate(&sha, data, len);
  A_SHAFinal(&sha, digest);
  VK_Wipe(&sha, sizeof sha);
}

// The three work buffers of one message, cleared and freed together.
struct Buffers {
  unsigned char *z = nullptr, *mask = nullptr, *zc = nullptr;
  unsigned int L = 0, n = 0;
  int Allocate(unsigned int coordLen, unsigned int len) {
    L = coordLen;
    n = len;
    // L <= 48 and len is a 32-bit length: L + len overflows only for
    // messages within 48 octets of 4 GiB, refused as memory.
    if (len > 0xffffffffu - coordLen) return ALG_ERR_MEMORY;
    z = (unsigned char *)T_malloc(coordLen);
    mask = (unsigned char *)T_malloc(len);
    zc = (unsigned char *)T_malloc(coordLen + len);
    return z && mask && zc ? 0 : ALG_ERR_MEMORY;
  }
  ~Buffers() {
    VK_WipeAndFree(z, L);
    VK_WipeAndFree(mask, n);
    VK_WipeAndFree(zc, L + n);
  }
};

}  // namespace

int ALG_KeyDerivationFunction(const unsigned char *z, unsigned int zLen, unsigned char *out,
                              unsigned int outLen) {
  if (zLen > 0xffffffffu - 4) return ALG_ERR_MEMORY;
  unsigned char *block = (unsigned char *)T_malloc(zLen + 4);
  if (block == nullptr) return ALG_ERR_MEMORY;
  T_memcpy(block, z, zLen);
  unsigned char digest[kTagLen];
  std::uint32_t counter = 1;
  for (unsigned int done = 0; done < outLen; done += kTagLen, ++counter) {
    UINT4ToBigEndian(block + zLen, &counter, 1);
    Sha1(block, zLen + 4, digest);
    // The last block may be partial: outLen - done < 20 octets of it.
    unsigned int take = outLen - done < kTagLen ? outLen - done : kTagLen;
    T_memcpy(out + done, digest, take);
  }
  VK_Wipe(digest, sizeof digest);
  VK_WipeAndFree(block, zLen + 4);
  return 0;
}

unsigned int ECESCiphertextLength(const ECGroup *g, unsigned int messageLen) {
  return messageLen + 2 * g->L + 1 + kTagLen;
}

// ---- Encryption ----

void ECESEncryptConstructor(ECESEncryptContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  ECPointConstructor(&c->Q);
  ECPointConstructor(&c->V);
  ECPointConstructor(&c->W);
}

int ECESEncryptInit(ECESEncryptContext *c, const ECKeyRecord *publicKey, const ITEM *table) {
  c->state = 0;
  if (publicKey == nullptr) return ALG_ERR_INFO;
  ECGroup *g = &c->group;
  int status = ECGroupLoad(g, &publicKey->params);
  if (status == 0) {
    const ITEM &key = publicKey->component;
    status = ECGroupReadPoint(g, key.data, key.len, &c->Q);
  }
  if (status == 0) status = ECGroupAcceptTable(g, table, g->binary, 1, &c->Q);
  if (status != 0) return status;
  c->state = 1;
  return 0;
}

int ECESPreEncrypt(ECESEncryptContext *c, const unsigned char *random,
                   SurrenderContext *surrender) {
  if (c->state != 1 && c->state != 2) return ALG_ERR_NOT_INITIALIZED;
  // A failed pre-encryption leaves no usable V and W.
  c->state = 1;
  ECGroup *g = &c->group;
  CMPInt k;
  CMP_Constructor(&k);
  int status = ECScalarFromRandom(g, random, &k);
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &g->G, &k, &c->V, g->baseTable, 1);
  if (status == 0 && ECPointIsInfinity(g, &c->V)) status = ALG_ERR_RETRY;
  if (status == 0) status = ECGroupMultiply(g, &c->Q, &k, &c->W, g->publicTable, 1);
  if (status == 0 && ECPointIsInfinity(g, &c->W)) status = g->binary ? ALG_ERR_RETRY : ALG_ERR_INFO;
  CMP_Destructor(&k);
  if (status == 0) c->state = 2;
  return status;
}

int ECESEncrypt(ECESEncryptContext *c, unsigned char *out, unsigned int *outLen,
                unsigned int maxOut, const unsigned char *message, unsigned int messageLen) {
  if (c->state != 2) return ALG_ERR_ORDER;
  c->state = 1;
  ECGroup *g = &c->group;
  Buffers b;
  int status = b.Allocate(g->L, messageLen);
  if (status != 0) return status;
  // |M| + 2L + 21 with L <= 48: checked against overflow before comparing.
  if (messageLen > 0xffffffffu - (2 * g->L + 1 + kTagLen) ||
      maxOut < ECESCiphertextLength(g, messageLen))
    return ALG_ERR_OUTPUT_LEN;
  if (messageLen != 0 && message == nullptr) return ALG_ERR_DATA;
  unsigned int vLen = 0;
  if ((status = ECGroupWritePoint(g, &c->V, out, 2 * g->L + 1, &vLen)) != 0) return status;
  if ((status = ZAndMask(g, &c->W, b.z, b.mask, messageLen)) != 0) return status;
  unsigned char *C = out + vLen;
  for (unsigned int i = 0; i < messageLen; ++i) C[i] = message[i] ^ b.mask[i];
  T_memcpy(b.zc, b.z, g->L);
  if (messageLen != 0) T_memcpy(b.zc + g->L, C, messageLen);
  Sha1(b.zc, g->L + messageLen, C + messageLen);
  *outLen = vLen + messageLen + kTagLen;
  return 0;
}

void ECESEncryptDestroy(ECESEncryptContext *c) {
  ECPointDestructor(&c->Q);
  ECPointDestructor(&c->V);
  ECPointDestructor(&c->W);
  ECGroupDestructor(&c->group);
  c->state = 0;
}

// ---- Decryption ----

void ECESDecryptConstructor(ECESDecryptContext *c) {
  T_memset(c, 0, sizeof *c);
  ECGroupConstructor(&c->group);
  CMP_Constructor(&c->d);
}

int ECESDecryptInit(ECESDecryptContext *c, const ECKeyRecord *privateKey) {
  c->state = 0;
  if (privateKey == nullptr) return ALG_ERR_INFO;
  ECGroup *g = &c->group;
  int status = ECGroupLoad(g, &privateKey->params);
  if (status != 0) return status;
  const ITEM &key = privateKey->component;
  if (key.len == 0 || key.data == nullptr) return ALG_ERR_DATA;
  // d mod n at n's word count: no branch on its value or its leading zeros.
  ECScalar dM;
  ECScalarFromOctets(g, key.data, key.len, dM);
  status = ECScalarToInt(g, dM, &c->d);
  VK_Wipe(dM, sizeof dM);
  if (status != 0) return status;
  c->state = 1;
  return 0;
}

int ECESDecrypt(ECESDecryptContext *c, unsigned char *out, unsigned int *outLen,
                unsigned int maxOut, const unsigned char *ciphertext, unsigned int ciphertextLen,
                SurrenderContext *surrender) {
  if (c->state != 1) return ALG_ERR_NOT_INITIALIZED;
  ECGroup *g = &c->group;
  // L <= 48, so |V| + 20 <= 117.
  unsigned int vLen = g->compressIndicator == 1 ? g->L + 1 : 2 * g->L + 1;
  if (ciphertext == nullptr || ciphertextLen < vLen + kTagLen) return ALG_ERR_LEN;
  unsigned int cLen = ciphertextLen - vLen - kTagLen;
  const unsigned char *C = ciphertext + vLen, *T = C + cLen;
  Buffers b;
  int status = b.Allocate(g->L, cLen);
  if (status != 0) return status;
  ECPoint V, Z;
  ECPointConstructor(&V);
  ECPointConstructor(&Z);
  int orderN = 0;
  // The reader takes only points of the curve. A point with a small-order
  // component would give d modulo that order away through the tag.
  status = ECGroupReadPoint(g, ciphertext, vLen, &V);
  if (status == 0) status = ECGroupHasOrderN(g, &V, &orderN);
  if (status == 0 && !orderN) status = ALG_ERR_DATA;
  if (status == 0 && CheckSurrender(surrender) != 0) status = ALG_ERR_CANCEL;
  if (status == 0) status = ECGroupMultiply(g, &V, &c->d, &Z, nullptr, 1);
  if (status == 0 && ECPointIsInfinity(g, &Z)) status = g->binary ? ALG_ERR_RETRY : ALG_ERR_INFO;
  if (status == 0) status = ZAndMask(g, &Z, b.z, b.mask, cLen);
  if (status == 0 && maxOut < cLen) status = ALG_ERR_OUTPUT_LEN;
  if (status == 0) {
    unsigned char tag[kTagLen];
    T_memcpy(b.zc, b.z, g->L);
    if (cLen != 0) T_memcpy(b.zc + g->L, C, cLen);
    Sha1(b.zc, g->L + cLen, tag);
    // Whether the tag matches is the public outcome, on either field kind.
    int match = ct::EqualBytes(tag, T, kTagLen);
    VESKA_DECLASSIFY(&match, sizeof match);
    if (!match) status = EC_ErrorCode(g->binary ? (int)ECF2M_TAG_MISMATCH : (int)ECFP_TAG_MISMATCH);
    VK_Wipe(tag, sizeof tag);
  }
  if (status == 0) {
    for (unsigned int i = 0; i < cLen; ++i) out[i] = C[i] ^ b.mask[i];
    *outLen = cLen;
  }
  ECPointDestructor(&V);
  ECPointDestructor(&Z);
  return status;
}

void ECESDecryptDestroy(ECESDecryptContext *c) {
  CMP_Destructor(&c->d);
  ECGroupDestructor(&c->group);
  c->state = 0;
}

}  // namespace veska
