// Triple DES, encrypt-decrypt-encrypt with three keys.
#include "engines/des.h"

#include "engines/des_core.h"

namespace veska {

using namespace des_internal;

void DES_EDEEncryptInit(DESEDERecord *record, const unsigned char *key) {
  DESEncryptInit(&record->schedules[0], key);
  DESDecryptInit(&record->schedules[1], key + 8);
  DESEncryptInit(&record->schedules[2], key + 16);
}

void DES_EDEDecryptInit(DESEDERecord *record, const unsigned char *key) {
  DESDecryptInit(&record->schedules[0], key + 16);
  DESEncryptInit(&record->schedules[1], key + 8);
  DESDecryptInit(&record->schedules[2], key);
}

// Three DES passes. The final permutation of one pass and the initial
// permutation of the next cancel, leaving only the swap of the halves.
void DES_EDE(void *record, unsigned char *out, const unsigned char *in) {
  const DESSchedule *s = static_cast<const DESEDERecord *>(record)->schedules;
  std::uint32_t l = Load32BE(in), r = Load32BE(in + 4);
  InitialPermutation(l, r);
  Rounds(l, r, s[0].subkeys);
  Rounds(r, l, s[1].subkeys);
  Rounds(l, r, s[2].subkeys);
  FinalPermutation(r, l);
  StoreBlockBE(out, r, l);
}

}  // namespace veska
