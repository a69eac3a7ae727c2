// Threshold secret sharing: Shamir's scheme over GF(2^8), byte by byte. Any
// t of up to 255 shares recover the secret.
#ifndef VESKA_ENGINES_SHARING_H
#define VESKA_ENGINES_SHARING_H

#include "engines/status.h"

namespace veska {

struct A_VSSHARE_SPLIT_CTX {
  const unsigned char *coefficients;  // owned by the caller
  unsigned int threshold;             // t
  unsigned int x;                     // x coordinate of the next share
};

// ALG_ERR_INFO for a threshold outside 2..255. For a secret of n bytes the
// caller gives n * (t - 1) coefficient bytes: those of secret byte i (degree 1
// .. t-1) at i * (t - 1) .. i * (t - 1) + t - 2.
AlgaeStatus A_VSShareSplitInit(A_VSSHARE_SPLIT_CTX *ctx, unsigned int threshold,
                               const unsigned char *coefficients);

// Writes the next share (n + 1 bytes: f_i(x) for every secret byte, then x) for
// x = 1, 2, ...; ALG_ERR_ORDER once 255 shares have been made. Every call must
// see the same secret and coefficients.
AlgaeStatus A_VSShareSplitUpdate(A_VSSHARE_SPLIT_CTX *ctx, unsigned char *share,
                                 const unsigned char *secret, unsigned int secretLen);

// Recovers the secret (shareLength - 1 bytes) from shareCount shares laid one
// after another. ALG_ERR_DATA when two shares have the same x coordinate, when
// the count is 0 or above 255, or when shareLength is 0 (no room for x).
AlgaeStatus A_VSShareJoinShares(unsigned char *secret, unsigned int shareCount,
                                unsigned int shareLength, const unsigned char *shares);

// a b in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, by shifts and masks: no
// table read and no branch depends on a or b (the secret bytes and the
// coefficients go through it).
unsigned char GF256Multiply(unsigned char a, unsigned char b);

}  // namespace veska

#endif
