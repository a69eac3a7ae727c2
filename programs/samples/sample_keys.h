// Fixed keys built into the sample programs, each value chosen once. The
// RC4 file key is shared by the file encryption and decryption samples
// (so the second opens what the first wrote) and by the BER identifier
// sample; the two sentence samples share the other.
#ifndef VESKA_PROGRAMS_SAMPLES_SAMPLE_KEYS_H
#define VESKA_PROGRAMS_SAMPLES_SAMPLE_KEYS_H

namespace samples {

inline constexpr unsigned int kRC4KeyLen = 10;
inline constexpr unsigned char kRC4SentenceKey[kRC4KeyLen] = {0x41, 0x8b, 0x2c, 0xd5, 0x07,
                                                              0x96, 0xe3, 0x5a, 0x10, 0xf4};
inline constexpr unsigned char kRC4FileKey[kRC4KeyLen] = {0x3d, 0xa1, 0x64, 0xc8, 0x9f,
                                                          0x02, 0x5e, 0xb7, 0x73, 0x1c};

}  // namespace samples

#endif
