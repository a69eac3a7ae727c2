// The older digest-counter generator (_2X random methods).
#include "engines/digest_random_2x.h"

#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

// Splits buffers into consecutive areas for state, output and work. With outputAvailable at 0 the
// first request has to digest the state; ops stays null until the caller sets it, which must
// happen before an update or a request.
void A_DigestRandomInit_2X(DigestRandomContext_2X *context, unsigned int digestLen,
                           unsigned char *buffers) {
  context->state = buffers;
  context->output = buffers + digestLen;
  context->work = buffers + 2 * (unsigned long)digestLen;
  context->outputAvailable = 0;
  context->digestLen = digestLen;
  context->ops = nullptr;
  T_memset(context->state, 0, digestLen);
}

void A_DigestRandomUpdate_2X(DigestRandomContext_2X *context, const unsigned char *seed,
                             unsigned int len) {
  // A seed of length 0 still changes the state, by the digest of the empty message.
  if (len != 0) context->ops->DigestUpdate(context, seed, len);
  context->ops->DigestFinal(context, context->work);
  A_DigestRandomAddMod(context->state, context->state, context->work, context->digestLen);
  VK_Wipe(context->work, context->digestLen);
}

void A_DigestRandomGenerateBytes_2X(DigestRandomContext_2X *context, unsigned char *output,
                                    unsigned int len) {
  const unsigned int L = context->digestLen;
  // With L = 16, 4 bytes unread and len = 40, the loop copies 4, 16 and 16 bytes, refilling after
  // each; the last 4 are copied below and 12 stay unread.
  while (len > context->outputAvailable) {
    unsigned int avail = context->outputAvailable;
    if (avail != 0) T_memcpy(output, context->output + (L - avail), avail);
    output += avail;
    len -= avail;
    context->ops->DigestUpdate(context, context->state, L);
    context->ops->DigestFinal(context, context->output);
    // Stepping after the digest makes the next refill hash a different state.
    A_DigestRandomOneStep(context->state, L);
    context->outputAvailable = L;
  }
  if (len != 0) T_memcpy(output, context->output + (L - context->outputAvailable), len);
  context->outputAvailable -= len;
}

}  // namespace veska
