// SHA-1 random generator in the style of FIPS 186 Appendix 3.1, with an
// optional modulus q and an optional XSEED. Seeding is the digest-counter
// generator's; the context begins with its record, so the digest-counter
// sequence over SHA-1 can be drawn from it as well.
#ifndef VESKA_ENGINES_SHA_RANDOM_H
#define VESKA_ENGINES_SHA_RANDOM_H

#include <cstdint>

#include "cmp/cmp.h"
#include "engines/digest_random.h"
#include "engines/sha1.h"
#include "veska/info.h"

namespace veska {

// XSEED length: 0 (none) or this range.
constexpr unsigned int A_SHA_RANDOM_MIN_XSEED_LEN = 20;
constexpr unsigned int A_SHA_RANDOM_MAX_XSEED_LEN = 64;

// The generator record, its buffers (state = XKEY, output, increment), the
// SHA-1 context, then q and the XSEED copy. Holds pointers into itself:
// never copy or move an initialised context.
struct SHARandomContext {
  DigestRandomContext generator;  // first: the EC code reads the context as this
  unsigned char buffers[3 * 20];
  A_SHA_CTX digest;
  CMPInt q;                // empty when no modulus was given
  unsigned char *xseed;    // the generator's own copy, or null
  std::uint32_t xseedLen;  // 0 when none
  A_SHA_GCOMPRESS g;       // G's compression, chosen at Init
};

// Context size the random method reports.
constexpr unsigned int A_SHA_RANDOM_CONTEXT_SIZE = sizeof(SHARandomContext);

// params may be null. Returns 0; ALG_ERR_MODULUS_LEN for a q below 2;
// ALG_ERR_INFO for an XSEED length other than 0 or 20..64 (or a non-empty item
// without data); ALG_ERR_MEMORY when the XSEED copy cannot be allocated; a
// folded integer code when q cannot be loaded. The context can be destroyed
// after any result.
int A_SHARandomInit(SHARandomContext *context, const SHARandomParams *params);
// The same with the compressions chosen from the features given.
int A_SHARandomInitWith(SHARandomContext *context, const SHARandomParams *params,
                        const CpuFeatures &features);

void A_SHARandomUpdate(SHARandomContext *context, const unsigned char *seed, unsigned int len);

// Writes len bytes; each 20-byte block of G output is cut to what the request
// still wants, so the output depends on how requests are split. With q, the
// whole output x becomes (x mod (q - 1)) + 1 in len bytes. Returns 0 or the
// integer layer's own code (output cleared), e.g. CMP_FIXED_LENGTH when len is
// shorter than q and the value does not fit.
int A_SHARandomGenerateBytes(SHARandomContext *context, unsigned char *output, unsigned int len);

// Releases q and the XSEED copy (cleared).
void A_SHARandomContextDestroy(SHARandomContext *context);

// The generator's DigestOps: context is the SHARandomContext.
void A_SHARandomDigestUpdate(void *context, const unsigned char *data, unsigned int len);
void A_SHARandomDigestFinal(void *context, unsigned char *digest);

}  // namespace veska

#endif
