// The RSA demo's fixed key pairs 1 and 2.
#ifndef VESKA_PROGRAMS_DEMO_RSA_KEYS_H
#define VESKA_PROGRAMS_DEMO_RSA_KEYS_H

extern const unsigned char PUBLIC_KEY1_DATA[94];
extern const unsigned char PRIVATE_KEY1_DATA[343];
extern const unsigned char PUBLIC_KEY2_DATA[94];
extern const unsigned char PRIVATE_KEY2_DATA[345];

#endif
