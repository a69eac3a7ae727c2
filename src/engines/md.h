// MD: the MD2 frame (context, padding, checksum, output) with the
// toolkit's own 256-byte permutation and a changed compression step: the
// table index at work position k is t + 48 - k, and t is not advanced
// between rounds.
#ifndef VESKA_ENGINES_MD_H
#define VESKA_ENGINES_MD_H

#include "engines/md2.h"

namespace veska {

typedef A_MD2_CTX A_MD_CTX;

// The permutation MD and the MAC share. Digests and MACs made with another
// table are not comparable with these.
extern const unsigned char PI_SUBST_VESKA1[256];

void A_MDInit(A_MD_CTX *ctx);
void A_MDUpdate(A_MD_CTX *ctx, const unsigned char *data, unsigned int len);
// Writes the digest and zeroes the whole context, ready for a new message.
void A_MDFinal(A_MD_CTX *ctx, unsigned char digest[16]);

}  // namespace veska

#endif
