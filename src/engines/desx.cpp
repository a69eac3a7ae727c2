// DESX: DES with an input and an output whitening key.
#include "engines/des.h"

#include "veska/t_routines.h"

namespace veska {

void DESXKeyInit(DESXRecord *record, const unsigned char *key) {
  T_memcpy(record->inputWhitener, key + 8, 8);
  T_memcpy(record->outputWhitener, key + 16, 8);
}

void DESXEncryptInit(DESXRecord *record, const unsigned char *key) {
  DESEncryptInit(&record->schedule, key);
  DESXKeyInit(record, key);
}

void DESXDecryptInit(DESXRecord *record, const unsigned char *key) {
  DESDecryptInit(&record->schedule, key);
  DESXKeyInit(record, key);
}

void DESXEncrypt(void *record, unsigned char *out, const unsigned char *in) {
  DESXRecord *x = static_cast<DESXRecord *>(record);
  for (int i = 0; i < 8; i++) x->work[i] = in[i] ^ x->inputWhitener[i];
  DES(&x->schedule, out, x->work);
  for (int i = 0; i < 8; i++) out[i] ^= x->outputWhitener[i];
}

void DESXDecrypt(void *record, unsigned char *out, const unsigned char *in) {
  DESXRecord *x = static_cast<DESXRecord *>(record);
  for (int i = 0; i < 8; i++) x->work[i] = in[i] ^ x->outputWhitener[i];
  DES(&x->schedule, out, x->work);
  for (int i = 0; i < 8; i++) out[i] ^= x->inputWhitener[i];
}

}  // namespace veska
