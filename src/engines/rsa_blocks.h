// Block collection shared by the RSA engines: whole k-byte blocks are
// processed straight from the input, a partial block waits in the context's
// buffer between calls.
#ifndef VESKA_ENGINES_RSA_BLOCKS_H
#define VESKA_ENGINES_RSA_BLOCKS_H

#include <cstdint>

#include "veska/t_routines.h"

namespace veska {

// block(output, room, input) processes one k-byte block into k bytes of
// output; room is what is left of the caller's output buffer. Lengths are
// compared without sums, so no length near 2^32 can wrap.
template <typename Block>
int RSAProcessBlocks(std::uint32_t k, unsigned char *buffer, std::uint32_t *bufferLen,
                     unsigned char *output, unsigned int *outputLen, unsigned int maxOutputLen,
                     const unsigned char *input, unsigned int inputLen, Block block) {
  *outputLen = 0;
  if (inputLen < k - *bufferLen) {
    if (inputLen > 0) T_memcpy(buffer + *bufferLen, input, inputLen);
    *bufferLen += inputLen;
    return 0;
  }
  auto one = [&](const unsigned char *in) {
    int status = block(output, maxOutputLen, in);
    if (status != 0) return status;
    output += k;
    maxOutputLen -= k;
    *outputLen += k;
    return 0;
  };
  if (*bufferLen > 0) {
    const std::uint32_t fill = k - *bufferLen;
    T_memcpy(buffer + *bufferLen, input, fill);
    input += fill;
    inputLen -= fill;
    *bufferLen = 0;  // the buffered bytes are spent, whatever the block gives
    int status = one(buffer);
    if (status != 0) return status;
  }
  for (; inputLen >= k; input += k, inputLen -= k) {
    int status = one(input);
    if (status != 0) return status;
  }
  if (inputLen > 0) T_memcpy(buffer, input, inputLen);
  *bufferLen = inputLen;
  return 0;
}

}  // namespace veska

#endif
