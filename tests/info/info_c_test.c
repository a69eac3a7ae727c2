/* The info records and selectors of the public header, used from C: a CBC
 * object is given its parameters and an RSA key its components, and both
 * are read back. */
#include <stdio.h>
#include <string.h>

#include "veska.h"

int main(void) {
  VK_ALGORITHM_OBJ alg = NULL;
  VK_KEY_OBJ key = NULL;
  unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char modulus[4] = {0, 0xC1, 0x02, 0x03};
  unsigned char exponent[1] = {3};
  RC2CBCParams params;
  RSAPublicKeyInfo pub;
  void *out = NULL;

  params.effectiveBits = 80;
  params.iv = iv;
  pub.modulus.data = modulus;
  pub.modulus.len = sizeof modulus;
  pub.publicExponent.data = exponent;
  pub.publicExponent.len = sizeof exponent;
  if (VK_CreateAlgorithmObject(&alg) != 0 || VK_CreateKeyObject(&key) != 0) return 1;
  if (VK_SetAlgorithmInfo(alg, AI_RC2_CBC, &params) != 0) return 2;
  iv[0] = 99;
  if (VK_GetAlgorithmInfo(&out, alg, AI_RC2_CBC) != 0) return 3;
  if (((RC2CBCParams *)out)->effectiveBits != 80 || ((RC2CBCParams *)out)->iv[0] != 1) return 4;
  if (VK_SetAlgorithmInfo(alg, AI_MD5, NULL) != VK_ERR_ALG_INFO_SET) return 5;
  if (VK_SetKeyInfo(key, KI_RSAPublic, &pub) != 0) return 6;
  if (VK_GetKeyInfo(&out, key, KI_RSAPublic) != 0) return 7;
  if (((RSAPublicKeyInfo *)out)->modulus.len != 3) return 8;
  if (memcmp(((RSAPublicKeyInfo *)out)->modulus.data, modulus + 1, 3) != 0) return 9;
  if (VK_GetKeyInfo(&out, key, KI_PKCS_RSAPrivate) != VK_ERR_WRONG_KEY_INFO) return 10;
  VK_DestroyKeyObject(&key);
  VK_DestroyAlgorithmObject(&alg);
  printf("1 passed, 0 failed\n");
  return 0;
}
