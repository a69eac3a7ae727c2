/* One encoded EC form, linked from its own relocatable object in front of
 * the library archive: the program links without a duplicate symbol, and
 * the form reads what it writes. RELOBJ names the object: 16 parameters,
 * 36 private keys, 47 public keys. */
#include <stdio.h>
#include <string.h>

#include "veska.h"

/* Builds one small EC key record over static byte arrays and sends it through a round trip. The
   first object takes the plain record and yields the encoded form, a second object takes only
   those bytes and yields a plain record, and SameParams compares it with the start. RELOBJ picks
   at compile time whether key objects or algorithm objects carry the trip. The exit code names the
   step that failed, and 0 means that all of them passed. */
static unsigned char prime[] = {0xE5};
static unsigned char a[] = {0x01}, b[] = {0x02}, base[] = {0x04, 0x01, 0x02};
static unsigned char order[] = {0x80}, cofactor[] = {0x01}, component[] = {0x3A, 0x11};

/* The record is returned by value, but its ITEMs point at the static arrays above, so the copy
   stays valid after the return. */
static ECKeyRecord Record(void) {
  ECKeyRecord r;
  memset(&r, 0, sizeof r);
  r.params.version = 1;
  r.params.fieldType = FT_FP;
  r.params.fieldInfo.data = prime;
  r.params.fieldInfo.len = sizeof prime;
  r.params.coeffA.data = a;
  r.params.coeffA.len = sizeof a;
  r.params.coeffB.data = b;
  r.params.coeffB.len = sizeof b;
  r.params.base.data = base;
  r.params.base.len = sizeof base;
  r.params.order.data = order;
  r.params.order.len = sizeof order;
  r.params.cofactor.data = cofactor;
  r.params.cofactor.len = sizeof cofactor;
  r.params.compressIndicator = CI_NO_COMPRESS;
  /* Must fit the prime: 0xE5 is 229, which takes 8 bits. */
  r.params.fieldElementBits = 8;
  r.component.data = component;
  r.component.len = sizeof component;
  return r;
}

/* Each length is compared before its memcmp, so bytes are compared only when both sides have the
   same count. */
static int SameParams(const ECParameterRecord *x, const ECParameterRecord *y) {
  return x->version == y->version && x->fieldType == y->fieldType &&
         x->fieldElementBits == y->fieldElementBits && x->order.len == y->order.len &&
         memcmp(x->order.data, y->order.data, x->order.len) == 0 && x->base.len == y->base.len &&
         memcmp(x->base.data, y->base.data, x->base.len) == 0;
}

int main(void) {
  ECKeyRecord r = Record();
  void *out = NULL;
  ITEM der;
  int status;
#if RELOBJ == 36
  VK_KEY_OBJ key = NULL, again = NULL;
  if (VK_CreateKeyObject(&key) != 0 || VK_CreateKeyObject(&again) != 0) return 1;
  if ((status = VK_SetKeyInfo(key, KI_ECPrivate, &r)) != 0) return 2;
  if ((status = VK_GetKeyInfo(&out, key, KI_ECPrivateBER)) != 0) return 3;
  der = *(ITEM *)out;
  /* The second object sees only encoded bytes, so what it gives back cannot be the record stored
     in the first. */
  if ((status = VK_SetKeyInfo(again, KI_ECPrivateBER, &der)) != 0) return 4;
  if ((status = VK_GetKeyInfo(&out, again, KI_ECPrivate)) != 0) return 5;
  if (!SameParams(&((ECKeyRecord *)out)->params, &r.params)) return 6;
  if (VK_GetKeyInfo(&out, again, KI_ECPrivateComponentBER) != 0) return 7;
  VK_DestroyKeyObject(&again);
  VK_DestroyKeyObject(&key);
#else
  VK_ALGORITHM_OBJ alg = NULL, again = NULL;
#if RELOBJ == 16
  VK_ALGORITHM_INFO_SELECTOR plain = AI_ECParameters, encoded = AI_ECParametersBER;
  const void *record = &r.params;
#else
  VK_ALGORITHM_INFO_SELECTOR plain = AI_ECPubKey, encoded = AI_ECPubKeyBER;
  const void *record = &r;
#endif
  if (VK_CreateAlgorithmObject(&alg) != 0 || VK_CreateAlgorithmObject(&again) != 0) return 1;
  if ((status = VK_SetAlgorithmInfo(alg, plain, record)) != 0) return 2;
  if ((status = VK_GetAlgorithmInfo(&out, alg, encoded)) != 0) return 3;
  der = *(ITEM *)out;
  if ((status = VK_SetAlgorithmInfo(again, encoded, &der)) != 0) return 4;
  if ((status = VK_GetAlgorithmInfo(&out, again, plain)) != 0) return 5;
  /* Both builds of this branch read through ECParamsInfo, so each plain form must hold its
     parameters where key.params lies. */
  if (!SameParams(&((ECParamsInfo *)out)->key.params, &r.params)) return 6;
  VK_DestroyAlgorithmObject(&again);
  VK_DestroyAlgorithmObject(&alg);
#endif
  (void)status;
  printf("1 passed, 0 failed\n");
  return 0;
}
