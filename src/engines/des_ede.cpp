// Triple DES, encrypt-decrypt-encrypt with three keys.
#include "engines/des.h"

#include "engines/des_core.h"

namespace veska {

using namespace des_internal;

void DES_EDEEncryptInit(DESEDERecord *record, const unsigned char *key) {
  DESEncryptInit(&record->schedules[0], key);
  // The middle pass runs backwards, so a key with K1 = K2 makes the first two passes cancel and
  // leaves single DES under K3.
  DESDecryptInit(&record->schedules[1], key + 8);
  DESEncryptInit(&record->schedules[2], key + 16);
}

// Undoes the passes last first, P = D_K1(E_K2(D_K3(C))): key bytes 16-23 fill schedule 0 and bytes
// 0-7 schedule 2.
void DES_EDEDecryptInit(DESEDERecord *record, const unsigned char *key) {
  DESDecryptInit(&record->schedules[0], key + 16);
  DESEncryptInit(&record->schedules[1], key + 8);
  DESDecryptInit(&record->schedules[2], key);
}

void DES_EDE(void *record, unsigned char *out, const unsigned char *in) {
  const DESSchedule *s = static_cast<const DESEDERecord *>(record)->schedules;
  Store64LE(out, (std::uint64_t)EncryptEDERoundForm(s, RoundForm(Load64LE(in))));
}

}  // namespace veska
