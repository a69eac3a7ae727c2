// Digest-counter random generator.
#include "engines/digest_random.h"

#include "support/ct.h"
#include "veska/t_routines.h"

namespace veska {

void A_DigestRandomOneStep(unsigned char *state, unsigned int len) {
  // From the last byte up: a byte that was 0 before its increment lets the
  // walk go on to the byte before it. The state may be secret (a prime
  // search seeds its generator with the candidate), so every byte is
  // visited and the walk's end kept by a mask.
  unsigned int go = 1;
  for (unsigned int i = len; i-- > 0;) {
    const unsigned int before = state[i];
    state[i] = (unsigned char)(before + go);
    go &= ct::ZeroMask<unsigned int>(before);
  }
}

void A_DigestRandomAddMod(unsigned char *sum, const unsigned char *a, const unsigned char *b,
                          unsigned int len) {
  unsigned int carry = 0;  // at most 1: 255 + 255 + 1 < 2 * 256
  for (unsigned int i = len; i-- > 0;) {
    unsigned int s = (unsigned int)a[i] + b[i] + carry;
    sum[i] = (unsigned char)s;
    carry = s >> 8;
  }
}

void A_DigestRandomInit(DigestRandomContext *context, unsigned int digestLen,
                        unsigned char *buffers) {
  context->seeded = 0;
  context->updatesLeft = 2;
  context->digestLen = digestLen;
  context->state = buffers;
  context->output = buffers + digestLen;
  context->increment = buffers + 2 * (unsigned long)digestLen;
  context->outputAvailable = 0;
  context->ops = nullptr;
  T_memset(context->state, 0, digestLen);
}

void A_DigestRandomUpdate(DigestRandomContext *context, const unsigned char *seed,
                          unsigned int len) {
  const DigestOps *ops = context->ops;
  if (context->updatesLeft == 2) {
    // The digest has not been fed since Init or its last final, so this is
    // the digest of the empty message.
    ops->DigestFinal(context, context->increment);
    context->increment[context->digestLen - 1] |= 1;
  }
  if (context->updatesLeft > 0) context->updatesLeft--;
  // From the second update on, a seed that starts a new message is mixed
  // with the current state.
  if (context->updatesLeft == 0 && !context->seeded)
    ops->DigestUpdate(context, context->state, context->digestLen);
  if (len != 0) ops->DigestUpdate(context, seed, len);
  context->seeded = 1;
}

void A_DigestRandomGenerateBytes(DigestRandomContext *context, unsigned char *output,
                                 unsigned int len) {
  const DigestOps *ops = context->ops;
  const unsigned int L = context->digestLen;
  if (context->seeded) {
    ops->DigestFinal(context, context->state);
    context->seeded = 0;
    context->outputAvailable = 0;
  }
  while (len > context->outputAvailable) {
    unsigned int avail = context->outputAvailable;
    if (avail != 0) T_memcpy(output, context->output + (L - avail), avail);
    output += avail;
    len -= avail;
    ops->DigestUpdate(context, context->state, L);
    ops->DigestFinal(context, context->output);
    if (context->updatesLeft != 0)
      A_DigestRandomOneStep(context->state, L);
    else
      A_DigestRandomAddMod(context->state, context->state, context->increment, L);
    context->outputAvailable = L;
  }
  if (len != 0) T_memcpy(output, context->output + (L - context->outputAvailable), len);
  context->outputAvailable -= len;
}

}  // namespace veska
