// The frame MD2 and MD share: 16-byte buffering, padding with n bytes of
// value n, and the checksum absorbed as the last block. Blocks is the
// digest's compression over whole blocks (it also updates the checksum).
#ifndef VESKA_ENGINES_MD2_FRAME_H
#define VESKA_ENGINES_MD2_FRAME_H

#include "support/memory.h"
#include "engines/md2.h"
#include "veska/t_routines.h"

namespace veska {

typedef void (*MD2FrameBlocks)(unsigned char state[16], unsigned char checksum[16],
                               const unsigned char *data, unsigned int nblocks);

template <MD2FrameBlocks Blocks>
inline void MD2FrameUpdate(A_MD2_CTX *ctx, const unsigned char *data, unsigned int len) {
  if (len == 0) return;
  // count is below 16 in every context these routines have written.
  unsigned int index = ctx->count & 15;
  ctx->count = (index + len) & 15;
  unsigned int room = 16 - index;
  if (len < room) {
    T_memcpy(ctx->buffer + index, data, len);
    return;
  }
  T_memcpy(ctx->buffer + index, data, room);
  Blocks(ctx->state, ctx->checksum, ctx->buffer, 1);
  data += room;
  len -= room;
  Blocks(ctx->state, ctx->checksum, data, len / 16);
  T_memcpy(ctx->buffer, data + (len & ~15u), len & 15);
}

template <MD2FrameBlocks Blocks>
inline void MD2FrameFinal(A_MD2_CTX *ctx, unsigned char digest[16]) {
  unsigned char pad[16];
  unsigned int n = 16 - (ctx->count & 15);  // 1..16
  T_memset(pad, (int)n, n);
  MD2FrameUpdate<Blocks>(ctx, pad, n);
  // The buffer is empty now; the checksum is the last block.
  T_memcpy(pad, ctx->checksum, 16);
  Blocks(ctx->state, ctx->checksum, pad, 1);
  T_memcpy(digest, ctx->state, 16);
  T_memset(ctx, 0, sizeof *ctx);
  VK_Wipe(pad, sizeof pad);
}

}  // namespace veska

#endif
