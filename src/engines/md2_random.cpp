// Digest-counter random generator over MD2.
#include "engines/md2_random.h"

#include <type_traits>

namespace veska {

// Binds the shared digest generator to MD2. Seeding and output calls pass straight to the
// generator record, which comes first in a standard-layout struct, so its address is also the
// address of the whole context.
static_assert(std::is_standard_layout<MD2RandomContext>::value,
              "the generator record must sit at the start of the context");

namespace {
const DigestOps kMD2RandomOps = {A_MD2RandomDigestUpdate, A_MD2RandomDigestFinal};
}  // namespace

void A_MD2RandomDigestUpdate(void *context, const unsigned char *data, unsigned int len) {
  A_MD2Update(&static_cast<MD2RandomContext *>(context)->digest, data, len);
}

void A_MD2RandomDigestFinal(void *context, unsigned char *digest) {
  A_MD2Final(&static_cast<MD2RandomContext *>(context)->digest, digest);
}

void A_MD2RandomInit(MD2RandomContext *context) {
  // Init must precede seeding and output: it ties the generator to buffers inside this same
  // context, three areas of 16 bytes, the digest's length.
  A_DigestRandomInit(&context->generator, 16, context->buffers);
  A_MD2Init(&context->digest);
  context->generator.ops = &kMD2RandomOps;
}

void A_MD2RandomUpdate(MD2RandomContext *context, const unsigned char *seed, unsigned int len) {
  A_DigestRandomUpdate(&context->generator, seed, len);
}

void A_MD2RandomGenerateBytes(MD2RandomContext *context, unsigned char *output, unsigned int len) {
  A_DigestRandomGenerateBytes(&context->generator, output, len);
}

}  // namespace veska
