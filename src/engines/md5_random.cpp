// Digest-counter random generator over MD5.
#include "engines/md5_random.h"

#include <type_traits>

namespace veska {

// Binds the shared digest generator to MD5, handing it two callbacks that take the whole context
// as an untyped pointer and pick out the digest inside it.
static_assert(std::is_standard_layout<MD5RandomContext>::value,
              "the generator record must sit at the start of the context");

namespace {
const DigestOps kMD5RandomOps = {A_MD5RandomDigestUpdate, A_MD5RandomDigestFinal};
}  // namespace

void A_MD5RandomDigestUpdate(void *context, const unsigned char *data, unsigned int len) {
  A_MD5Update(&static_cast<MD5RandomContext *>(context)->digest, data, len);
}

void A_MD5RandomDigestFinal(void *context, unsigned char *digest) {
  // A_MD5Final also resets state and count, so the next message can start with an Update and no
  // new Init.
  A_MD5Final(&static_cast<MD5RandomContext *>(context)->digest, digest);
}

void A_MD5RandomInit(MD5RandomContext *context) {
  A_DigestRandomInit(&context->generator, 16, context->buffers);
  A_MD5Init(&context->digest);
  // The table is a constant with static lifetime, so the stored pointer outlives the context.
  context->generator.ops = &kMD5RandomOps;
}

void A_MD5RandomUpdate(MD5RandomContext *context, const unsigned char *seed, unsigned int len) {
  A_DigestRandomUpdate(&context->generator, seed, len);
}

void A_MD5RandomGenerateBytes(MD5RandomContext *context, unsigned char *output, unsigned int len) {
  A_DigestRandomGenerateBytes(&context->generator, output, len);
}

}  // namespace veska
