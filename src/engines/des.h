// DES (FIPS 46), three-key triple DES (encrypt-decrypt-encrypt) and DESX.
// Blocks are 8 bytes; byte 0 holds FIPS bits 1-8. Key parity bits are
// ignored here (parity and weak keys belong to the key types).
#ifndef VESKA_ENGINES_DES_H
#define VESKA_ENGINES_DES_H

#include <cstdint>

namespace veska {

// 16 round keys, each a pair of 32-bit words in the order the block function
// uses them. A decryption schedule is the encryption schedule of the same key
// with the pairs in reverse order; the block function has no direction.
struct DESSchedule {
  std::uint32_t subkeys[32];
};
static_assert(sizeof(DESSchedule) == 128, "DES schedule layout");

// DES_EDE's key context: three schedules applied first to last. Encryption
// holds [encrypt K1, decrypt K2, encrypt K3]; decryption [decrypt K3,
// encrypt K2, decrypt K1].
struct DESEDERecord {
  DESSchedule schedules[3];
};
static_assert(sizeof(DESEDERecord) == 384, "triple DES record layout");

// DESX key context: whitening keys, a work block and the DES schedule.
struct DESXRecord {
  unsigned char inputWhitener[8];   // K1, XORed into the input
  unsigned char outputWhitener[8];  // K2, XORed into the output
  unsigned char work[8];
  DESSchedule schedule;
};
static_assert(sizeof(DESXRecord) == 152, "DESX record layout");

// Schedules of an 8-byte key.
void DESEncryptInit(DESSchedule *schedule, const unsigned char *key);
void DESDecryptInit(DESSchedule *schedule, const unsigned char *key);

// One block under a DESSchedule; out may equal in. The void context lets it
// serve as a BlockCipherFunction.
void DES(void *schedule, unsigned char *out, const unsigned char *in);

// One block under a DESEDERecord: schedule 1, then 2, then 3.
void DES_EDE(void *record, unsigned char *out, const unsigned char *in);

// Fill a DESEDERecord from a 24-byte key K1 | K2 | K3 for each direction:
// C = E_K3(D_K2(E_K1(P))).
void DES_EDEEncryptInit(DESEDERecord *record, const unsigned char *key);
void DES_EDEDecryptInit(DESEDERecord *record, const unsigned char *key);

// DESX, 24-byte key: bytes 0-7 the DES key K, 8-15 the input whitening key,
// 16-23 the output whitening key. DESXKeyInit copies only the two whitening
// keys; the Inits build the schedule of K too.
void DESXKeyInit(DESXRecord *record, const unsigned char *key);
void DESXEncryptInit(DESXRecord *record, const unsigned char *key);
void DESXDecryptInit(DESXRecord *record, const unsigned char *key);

// C = E_K(P ^ K1) ^ K2, and its inverse (record from DESXDecryptInit).
void DESXEncrypt(void *record, unsigned char *out, const unsigned char *in);
void DESXDecrypt(void *record, unsigned char *out, const unsigned char *in);

}  // namespace veska

#endif
