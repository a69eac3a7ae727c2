/* The public header, compiled as C: objects are created, given a key and
 * destroyed through it alone. */
#include <stdio.h>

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
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&alg);
  if (alg != NULL || key != NULL) return 8;
  printf("1 passed, 0 failed\n");
  return 0;
}
