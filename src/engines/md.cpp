// MD, the toolkit's own digest on the MD2 frame.
#include "engines/md.h"

#include "support/memory.h"
#include "engines/md2_frame.h"

namespace veska {

// How the table was made (it must never change: it defines every MD digest
// and MAC): start from the identity 0..255 and shuffle it (Fisher-Yates)
// with bytes taken in order from the stream
//   SHA-1("veska MD permutation" || c) for c = 0, 1, 2, ...
// (c as four big-endian bytes, the 20 digest bytes of each c in order).
// For i = 255 down to 1: take the next byte b, skipping it while
// b >= 256 - (256 mod (i + 1)) so that every choice is equally likely; then
// j = b mod (i + 1) and entries i and j are swapped. The result shares no
// entry position with MD2's table (no i has the same image in both) and has
// two fixed points, 0x71 and 0xfa. The tests derive it again from this
// description.
constexpr unsigned char PI_SUBST_VESKA1[256] = {
    18,  39,  20,  181, 123, 26,  97,  68,  146, 154, 14,  139, 101, 86,  25,  187, 183, 83,  52,
    3,   152, 231, 74,  79,  148, 160, 176, 24,  173, 54,  102, 32,  192, 9,   166, 106, 82,  62,
    207, 103, 117, 34,  81,  224, 243, 15,  120, 200, 227, 37,  188, 233, 179, 141, 42,  210, 72,
    8,   128, 178, 7,   21,  133, 234, 130, 55,  104, 35,  241, 2,   172, 127, 215, 236, 163, 92,
    213, 150, 220, 219, 22,  27,  60,  245, 142, 78,  100, 203, 118, 41,  94,  125, 209, 182, 5,
    119, 244, 59,  90,  174, 70,  30,  149, 80,  214, 218, 111, 10,  235, 204, 226, 61,  43,  113,
    242, 65,  98,  107, 159, 151, 138, 40,  11,  254, 115, 161, 248, 211, 199, 134, 67,  33,  196,
    23,  191, 156, 164, 45,  109, 193, 201, 171, 157, 71,  132, 0,   221, 136, 184, 63,  126, 91,
    29,  194, 247, 137, 4,   222, 76,  84,  135, 237, 99,  53,  124, 13,  232, 85,  186, 208, 216,
    121, 206, 64,  89,  202, 110, 246, 47,  69,  212, 129, 229, 255, 46,  197, 87,  223, 44,  77,
    238, 19,  140, 143, 58,  185, 175, 50,  251, 122, 228, 93,  66,  17,  170, 167, 253, 28,  75,
    95,  189, 144, 57,  16,  249, 198, 49,  108, 48,  114, 131, 252, 56,  38,  177, 168, 145, 73,
    12,  239, 96,  230, 165, 88,  153, 195, 36,  162, 51,  155, 205, 190, 116, 1,   112, 180, 158,
    217, 31,  105, 250, 240, 147, 169, 225, 6,
};

namespace {

// The index t + 48 - k runs from t + 1 to t + 48: a table of 304 entries
// repeating the first 48 saves the reduction mod 256 on the critical path.
struct WideTable {
  unsigned char v[256 + 48];
};
constexpr WideTable MakeWide(const unsigned char (&p)[256]) {
  WideTable w{};
  for (int i = 0; i < 256 + 48; i++) w.v[i] = p[i & 0xff];
  return w;
}
constexpr WideTable kWide = MakeWide(PI_SUBST_VESKA1);

// Same shape as MD2's compression (work values full width, off the chain).
void MDBlocks(unsigned char state[16], unsigned char checksum[16], const unsigned char *m,
              unsigned int nblocks) {
  unsigned int x[48];
  for (; nblocks != 0; nblocks--, m += 16) {
    for (int i = 0; i < 16; i++) {
      x[i] = state[i];
      x[16 + i] = m[i];
      x[32 + i] = (unsigned int)(state[i] ^ m[i]);
    }
    // t < 256 throughout, so t + 48 - k <= 303 stays inside kWide.
    unsigned int t = 0;
    for (int j = 0; j < 18; j++) {
#pragma GCC unroll 48
      for (int k = 0; k < 48; k++) {
        const unsigned int w = x[k];
        t = kWide.v[t + 48 - k] ^ w;
        x[k] = t;
      }
    }
    for (int i = 0; i < 16; i++) state[i] = (unsigned char)x[i];

    unsigned int l = checksum[15];
    for (int i = 0; i < 16; i++) {
      l = checksum[i] ^ PI_SUBST_VESKA1[m[i] ^ l];
      checksum[i] = (unsigned char)l;
    }
  }
  VK_Wipe(x, sizeof x);
}

}  // namespace

void A_MDInit(A_MD_CTX *ctx) { T_memset(ctx, 0, sizeof *ctx); }

void A_MDUpdate(A_MD_CTX *ctx, const unsigned char *data, unsigned int len) {
  MD2FrameUpdate<MDBlocks>(ctx, data, len);
}

void A_MDFinal(A_MD_CTX *ctx, unsigned char digest[16]) { MD2FrameFinal<MDBlocks>(ctx, digest); }

}  // namespace veska
