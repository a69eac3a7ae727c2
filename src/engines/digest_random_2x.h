// The older digest-counter generator of the _2X random methods: each seed is
// digested on its own and added into the counter state; there is no odd
// increment and no seed counter.
#ifndef VESKA_ENGINES_DIGEST_RANDOM_2X_H
#define VESKA_ENGINES_DIGEST_RANDOM_2X_H

#include <cstdint>

#include "engines/digest_random.h"

namespace veska {

// The method files lay this record out first in their context, followed by
// the three buffers (state, output, work: 3 * digestLen bytes) and the
// digest's own context. The DigestOps routines get a pointer to this record.
struct DigestRandomContext_2X {
  unsigned char *state;           // L bytes: the counter whose digest is output
  unsigned char *output;          // L bytes: last digest output
  std::uint32_t outputAvailable;  // unread bytes at the end of output
  unsigned char *work;            // L bytes: digest of the last seed
  std::uint32_t digestLen;        // L
  const DigestOps *ops;
};

// Lays the record over buffers (3 * digestLen bytes) and zeroes the state.
// The caller then initialises its digest and installs ops.
void A_DigestRandomInit_2X(DigestRandomContext_2X *context, unsigned int digestLen,
                           unsigned char *buffers);

// state = (state + H(seed)) mod 2^(8L). Unread output is kept and handed
// out before the new state is used.
void A_DigestRandomUpdate_2X(DigestRandomContext_2X *context, const unsigned char *seed,
                             unsigned int len);

// Writes len bytes; each refill is output = H(state) and a one-step of the
// state.
void A_DigestRandomGenerateBytes_2X(DigestRandomContext_2X *context, unsigned char *output,
                                    unsigned int len);

}  // namespace veska

#endif
