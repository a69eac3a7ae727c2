// Digest-counter random generator over MD2.
#ifndef VESKA_ENGINES_MD2_RANDOM_H
#define VESKA_ENGINES_MD2_RANDOM_H

#include "engines/digest_random.h"
#include "engines/md2.h"

namespace veska {

// The generator record, its buffers (state, output, increment) and the
// digest context, in that order. Holds pointers into itself: never copy or
// move an initialised context.
struct MD2RandomContext {
  DigestRandomContext generator;  // first: the EC code reads the context as this
  unsigned char buffers[3 * 16];
  A_MD2_CTX digest;
};

// Context size the random method reports.
constexpr unsigned int A_MD2_RANDOM_CONTEXT_SIZE = sizeof(MD2RandomContext);

void A_MD2RandomInit(MD2RandomContext *context);
void A_MD2RandomUpdate(MD2RandomContext *context, const unsigned char *seed, unsigned int len);
void A_MD2RandomGenerateBytes(MD2RandomContext *context, unsigned char *output, unsigned int len);

// The generator's DigestOps: context is the MD2RandomContext.
void A_MD2RandomDigestUpdate(void *context, const unsigned char *data, unsigned int len);
void A_MD2RandomDigestFinal(void *context, unsigned char *digest);

}  // namespace veska

#endif
