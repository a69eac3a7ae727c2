// MD2 (RFC 1319).
#include "engines/md2.h"

#include "support/memory.h"
#include "engines/md2_frame.h"

namespace veska {

namespace {

// RFC 1319's permutation of 0..255, built from the digits of pi.
constexpr unsigned char kPiSubst[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,
    243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212,
    224, 22,  103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160,
    251, 245, 142, 187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137,
    11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151,
    3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198, 79,  184,
    56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,  100,
    113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246,
    28,  70,  97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249,
    206, 186, 197, 234, 38,  44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129,
    77,  82,  106, 220, 55,  200, 108, 193, 171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120,
    136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254, 59,  0,   29,  57,  242, 239, 183, 14,
    102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,  80,  180, 143, 237, 31,
    26,  219, 153, 141, 51,  159, 17,  131, 20,
};

// Compresses nblocks 16-byte blocks and updates the checksum. The chain
// t -> table[t] ^ work[k] (864 dependent lookups a block) is the whole cost.
// Work bytes are kept as full-width values, loaded off the chain and never
// narrowed on it: t stays below 256 because both operands do.
void MD2Blocks(unsigned char state[16], unsigned char checksum[16], const unsigned char *m,
               unsigned int nblocks) {
  unsigned int x[48];
  for (; nblocks != 0; nblocks--, m += 16) {
    for (int i = 0; i < 16; i++) {
      x[i] = state[i];
      x[16 + i] = m[i];
      x[32 + i] = (unsigned int)(state[i] ^ m[i]);
    }
    unsigned int t = 0;
    for (unsigned int j = 0; j < 18; j++) {
#pragma GCC unroll 48
      for (int k = 0; k < 48; k++) {
        const unsigned int w = x[k];
        t = kPiSubst[t] ^ w;
        x[k] = t;
      }
      t = (t + j) & 0xff;
    }
    for (int i = 0; i < 16; i++) state[i] = (unsigned char)x[i];

    unsigned int l = checksum[15];
    for (int i = 0; i < 16; i++) {
      l = checksum[i] ^ kPiSubst[m[i] ^ l];
      checksum[i] = (unsigned char)l;
    }
  }
  VK_Wipe(x, sizeof x);
}

}  // namespace

void A_MD2Init(A_MD2_CTX *ctx) { T_memset(ctx, 0, sizeof *ctx); }

void A_MD2Update(A_MD2_CTX *ctx, const unsigned char *data, unsigned int len) {
  MD2FrameUpdate<MD2Blocks>(ctx, data, len);
}

void A_MD2Final(A_MD2_CTX *ctx, unsigned char digest[16]) { MD2FrameFinal<MD2Blocks>(ctx, digest); }

}  // namespace veska
