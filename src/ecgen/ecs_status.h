// Status codes of curve-parameter generation. Most are retry signals inside
// the generation code; those that leave it reach the object layer as 520.
#ifndef VESKA_ECGEN_ECS_STATUS_H
#define VESKA_ECGEN_ECS_STATUS_H

namespace veska {

enum ECSStatus {
  ECS_RANGE_EXHAUSTED = 200,   // the discriminant search ran out of its range
  ECS_BAD_DISCRIMINANT = 201,  // a discriminant outside the search's residue classes
  ECS_NO_NORM_SOLUTION = 203,  // the norm equation has no solution for this discriminant
  ECS_NOT_NEAR_PRIME = 204,    // the order is not a small cofactor times a large prime
  ECS_NO_ORDER = 205,          // no candidate order of this discriminant passed
  ECS_BAD_SELECTOR = 206,      // class-invariant selector outside 0..2
  ECS_IMPRECISE = 208,         // a coefficient's imaginary part is not 0, or no factor found
  ECS_BAD_BASE_POINT = 209,    // the chosen base point does not have the prime order
  ECS_MOV = 210,               // the curve fails the MOV condition
  ECS_PRECISION_LIMIT = 212,   // working precision above the table of pi
  ECS_NO_RESCALE = 213,        // the curve cannot be rescaled to a = p - 3
};

}  // namespace veska

#endif
