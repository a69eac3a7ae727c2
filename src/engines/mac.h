// A keyless byte-oriented MAC (a checksum of configurable length) on the
// MD permutation.
#ifndef VESKA_ENGINES_MAC_H
#define VESKA_ENGINES_MAC_H

#include "engines/status.h"

namespace veska {

// The context is A_MACContextSize(macLen) bytes: the MAC length and the
// position (four raw bytes each), then macLen state bytes. It is read byte
// by byte and needs no alignment.
unsigned int A_MACContextSize(unsigned int macLen);

// Stores macLen (the MAC method accepts 2 and more) and zeroes position and
// state.
void A_MACInit(unsigned char *ctx, unsigned int macLen);

void A_MACUpdate(unsigned char *ctx, const unsigned char *data, unsigned int len);

// Sets *outLen to macLen; with maxOut below it answers ALG_ERR_OUTPUT_LEN and
// changes nothing else. Otherwise writes the state read cyclically from the
// position, zeroes position and state (the length stays) and answers 0.
AlgaeStatus A_MACFinal(unsigned char *ctx, unsigned char *out, unsigned int *outLen,
                       unsigned int maxOut);

}  // namespace veska

#endif
