// The EC demo's curve and its fixed key pairs 1 and 2.
#ifndef VESKA_PROGRAMS_DEMO_EC_KEYS_H
#define VESKA_PROGRAMS_DEMO_EC_KEYS_H

// y^2 = x^3 + ax + b over the prime p: p, a and b as 20 big-endian bytes,
// the base point uncompressed (04 || x || y), its order and the cofactor.
extern const unsigned char FIELD_INFO[20];
extern const unsigned char COEFF_A[20];
extern const unsigned char COEFF_B[20];
extern const unsigned char BASE[41];
extern const unsigned char ORDER[20];
extern const unsigned char COFACTOR[1];

// Public points (uncompressed) and private scalars (20 big-endian bytes).
extern const unsigned char PUBLIC_KEY1_DATA[41];
extern const unsigned char PRIVATE_KEY1_DATA[20];
extern const unsigned char PUBLIC_KEY2_DATA[41];
extern const unsigned char PRIVATE_KEY2_DATA[20];

#endif
