// Digest-counter random generator over MD5.
#ifndef VESKA_ENGINES_MD5_RANDOM_H
#define VESKA_ENGINES_MD5_RANDOM_H

#include "engines/digest_random.h"
#include "engines/md5.h"

namespace veska {

// The generator record, its buffers (state, output, increment) and the
// digest context, in that order. Holds pointers into itself: never copy or
// move an initialised context.
struct MD5RandomContext {
  DigestRandomContext generator;  // first: the EC code reads the context as this
  unsigned char buffers[3 * 16];
  A_MD5_CTX digest;
};

// Context size the random method reports.
constexpr unsigned int A_MD5_RANDOM_CONTEXT_SIZE = sizeof(MD5RandomContext);

void A_MD5RandomInit(MD5RandomContext *context);
void A_MD5RandomUpdate(MD5RandomContext *context, const unsigned char *seed, unsigned int len);
void A_MD5RandomGenerateBytes(MD5RandomContext *context, unsigned char *output, unsigned int len);

// The generator's DigestOps: context is the MD5RandomContext.
void A_MD5RandomDigestUpdate(void *context, const unsigned char *data, unsigned int len);
void A_MD5RandomDigestFinal(void *context, unsigned char *digest);

}  // namespace veska

#endif
