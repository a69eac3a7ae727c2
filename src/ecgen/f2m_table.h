// The built-in tables of curve generation over binary fields: the field
// polynomial of each degree and the a = 0 curves of the table path, with
// the table path itself.
#ifndef VESKA_ECGEN_F2M_TABLE_H
#define VESKA_ECGEN_F2M_TABLE_H

#include <cstdint>

#include "cmp/cmp.h"
#include "ec/ecf2m.h"
#include "ec/f2m.h"
#include "engines/digest_random.h"

namespace veska {

// x^m + x^k + 1 when j = 0, else x^m + x^k + x^j + x + 1.
struct PolynomialInfo {
  uint32_t k;
  uint32_t j;
};

inline constexpr int kPolynomialTableSize = 401;

// Entry m (2 .. 400): the irreducible trinomial with the smallest k; where
// there is none, the irreducible pentanomial with the smallest j and, for
// that j, the smallest k > j. Entries 0 and 1 are {0, 0}.
extern const PolynomialInfo POLYNOMIAL_TABLE[kPolynomialTableSize];

// The compact form 16 k + j that F2PN_IrreducPolyInfoToGenPoly and
// BI_IrreducPolyInfoToGenPolyBI expand; m must be 2 .. 400.
inline unsigned int PolynomialInfoFor(int m) {
  return (POLYNOMIAL_TABLE[m].k << 4) | POLYNOMIAL_TABLE[m].j;
}

// The a = 0 curves of the table path: record i for degree 64 + i. With
// n = ceil(m/8) and l the count of b values: l values of b (n octets each,
// big-endian, in the polynomial basis of the degree's table polynomial),
// the prime order of the base point, the normal-basis image of x (zero
// where the degree has no optimal normal basis; left out where it would
// pass octet 255), zeros up to octet 255, then l, the cofactor / 4 and the
// table polynomial as 16 k + j (big-endian). Every curve has a = 0 and
// order 4 * cofactor/4 * order.
inline constexpr int kF2mEcsInfoFirstDegree = 64;
inline constexpr int kF2mEcsInfoRecords = 321;
inline constexpr int kF2mEcsInfoOctets = 260;
extern const unsigned char F2M_ECS_INFO[kF2mEcsInfoRecords][kF2mEcsInfoOctets];

// A uniform integer in 0 .. n - 1: four random octets, least significant
// first, make S; while S lies in the last, incomplete block of n values
// below 2^32, four more octets are added to it (modulo 2^32). 0 for n = 0
// (nothing drawn).
uint32_t ECS_RandInt(DigestRandomContext *random, uint32_t n);

// A curve with a = 0 from the record of degree m (F2M_ERR_DEGREE outside 64 ..
// 384 and for an empty record), in polynomial basis for fieldType
// FT_F2_POLYNOMIAL and in the optimal normal basis otherwise (the field layer's
// code where the degree has none): a random b of the record raised to a random
// power 2^e, the record's order and cofactor, and a base point G of that order.
// basis must be empty; it keeps the field context it acquires.
int ECS_SetupOverF2mWithTable(DigestRandomContext *random, int m, int fieldType, BI *basis, F2M *a,
                              F2M *b, ECF2mPoint *G, CMPInt *cofactor, CMPInt *order,
                              SurrenderContext *surrender);

}  // namespace veska

#endif
