// DESX: DES with an input and an output whitening key.
#include "engines/des.h"

#include "support/bytes.h"
#include "veska/t_routines.h"

namespace veska {

// Leaves the schedule alone and does not read key bytes 0-7, so by itself it does not make a
// record ready for use.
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
  // The whitened block goes to work, so in is left unchanged unless out is the same buffer; in is
  // fully read before out is written.
  Store64LE(x->work, Load64LE(in) ^ Load64LE(x->inputWhitener));
  DES(&x->schedule, out, x->work);
  Store64LE(out, Load64LE(out) ^ Load64LE(x->outputWhitener));
}

void DESXDecrypt(void *record, unsigned char *out, const unsigned char *in) {
  DESXRecord *x = static_cast<DESXRecord *>(record);
  // The whiteners trade places: C ^ K2 gives E_K(P ^ K1), deciphering gives P ^ K1, and the last
  // XOR with K1 leaves P.
  Store64LE(x->work, Load64LE(in) ^ Load64LE(x->outputWhitener));
  DES(&x->schedule, out, x->work);
  Store64LE(out, Load64LE(out) ^ Load64LE(x->inputWhitener));
}

}  // namespace veska
