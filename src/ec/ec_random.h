// Random integers below a modulus, drawn from a digest random generator.
#ifndef VESKA_EC_EC_RANDOM_H
#define VESKA_EC_EC_RANDOM_H

#include "cmp/cmp.h"
#include "engines/digest_random.h"

namespace veska {

enum { CMP_RANDOM_ZERO_MODULUS = 900 };

// r = a random integer in 0..n-1 (4 octets per word of n, reduced mod n).
int CMP_GenRandomNumber(DigestRandomContext *random, CMPInt *r, const CMPInt *n);

}  // namespace veska

#endif
