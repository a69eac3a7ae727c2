// Curve construction by complex multiplication over a prime field: the
// discriminant search, the norm equation, the order tests and the tables
// they share with the binary-field search.
//
// Statuses are 0, the curve-generation codes of ecs_status.h, 101 from the
// residue tests, or codes from the integer layer.
#ifndef VESKA_ECGEN_CM_FP_H
#define VESKA_ECGEN_CM_FP_H

#include <cstdint>

#include "cmp/cmp.h"
#include "ecgen/cmpr.h"
#include "ecgen/ecs_status.h"

namespace veska {

// The primes below 3000, ascending: 2, 3, 5, ..., 2999.
inline constexpr int PRIME_TABLE_SIZE = 430;
extern const uint32_t PRIME_TABLE[PRIME_TABLE_SIZE];

// Discriminants are searched up to this value (the first admissible one
// above it is still tried).
inline constexpr uint32_t kMaxDiscriminant = 3000;

// The number of powers q^k (k = 1..threshold) that the MOV test checks, for
// a field of the given bit length (or binary degree).
uint32_t GetMOVThreshold(uint32_t bits);

// next = the smallest discriminant above D admissible for K (1..4) and
// p mod 8; D = 0 starts the search. 200 once D exceeds 3000; 201 for a D
// outside the admissible classes, an even p with K other than 1, or a K
// outside 1..4.
int ECS_GetNextDForFp(const CMPInt *p, int K, uint32_t D, uint32_t *next);

}  // namespace veska

#endif
