/* The public header, compiled as C: objects are created, given a key and
 * destroyed through it alone. */
#include <stdio.h>
#include <string.h>

#include "veska.h"

int main(void) {
  VK_ALGORITHM_OBJ alg = NULL;
  VK_KEY_OBJ key = NULL;
  unsigned char bytes[3] = {1, 2, 3};
  ITEM item;
  void *out = NULL;
  int status;

  item.data = bytes;
  item.len = sizeof bytes;
  if ((status = VK_CreateAlgorithmObject(&alg)) != 0) return 1;
  if ((status = VK_CreateKeyObject(&key)) != 0) return 2;
  if ((status = VK_SetKeyInfo(key, KI_Item, &item)) != 0) return 3;
  if ((status = VK_GetKeyInfo(&out, key, KI_Item)) != 0) return 4;
  if (((ITEM *)out)->len != 3) return 5;
  if (VK_DigestInit(alg, key, NULL, NULL) != VK_ERR_ALG_NO_INFO) return 6;
  if (VK_StatusText(VK_ERR_MEMORY) == NULL) return 7;
  {
    /* The EC records: a key record begins with its parameters. */
    ECKeyRecord ec;
    InfoTypeAndInfo named = {AI_SHA1, NULL};
    ECParamGenInfo gen = {0, FT_F2_POLYNOMIAL, 163, CI_NO_COMPRESS, 0, 0, 1};
    memset(&ec, 0, sizeof ec);
    ec.params.fieldType = FT_FP;
    ec.component = item;
    if ((void *)&ec != (void *)&ec.params || ec.component.len != 3) return 9;
    if (named.selector != AI_SHA1 || gen.fieldElementBits != 163) return 10;
    if (&KIT_ECFPPrivate == &KIT_ECF2PolyPrivate || &AIT_ECFPKeyGen == &AIT_ECF2PolyKeyGen)
      return 11;
    /* A key set from C gives its scalar back as the component form. */
    {
      VK_KEY_OBJ ecKey = NULL;
      if (VK_CreateKeyObject(&ecKey) != 0) return 12;
      if (VK_SetKeyInfo(ecKey, KI_ECPrivate, &ec) != 0) return 13;
      if (VK_GetKeyInfo(&out, ecKey, KI_ECPrivateComponent) != 0) return 14;
      if (((ITEM *)out)->len != 3 || ((ITEM *)out)->data[2] != 3) return 15;
      VK_DestroyKeyObject(&ecKey);
    }
  }
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&alg);
  if (alg != NULL || key != NULL) return 8;
  printf("1 passed, 0 failed\n");
  return 0;
}
