// The built-in tables of curve generation over binary fields: the field
// polynomial of each degree and the a = 0 curves of the table path, with
// the table path itself.
#ifndef VESKA_ECGEN_F2M_TABLE_H
#define VESKA_ECGEN_F2M_TABLE_H

#include <cstdint>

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

}  // namespace veska

#endif
