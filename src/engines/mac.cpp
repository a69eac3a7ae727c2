// The MAC: each input byte d at position p becomes
// state[p] = d ^ perm[state[p] ^ state[p + 1]] (state[0] after the last
// position), and p moves on cyclically.
#include "engines/mac.h"

#include <cstdint>

#include "engines/md.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

constexpr unsigned int kHeader = 8;

// The MAC's permutation is MD's, byte for byte.
constexpr const unsigned char (&MAC_PI_SUBST)[256] = PI_SUBST_VESKA1;

std::uint32_t ReadRaw(const unsigned char *p) {
  std::uint32_t v;
  T_memcpy(&v, p, 4);
  return v;
}

void WriteRaw(unsigned char *p, std::uint32_t v) { T_memcpy(p, &v, 4); }

}  // namespace

unsigned int A_MACContextSize(unsigned int macLen) {
  // A length whose context would not fit an unsigned int has no context.
  if (macLen > 0xFFFFFFFFu - kHeader) return 0;
  return macLen + kHeader;
}

void A_MACInit(unsigned char *ctx, unsigned int macLen) {
  WriteRaw(ctx, macLen);
  WriteRaw(ctx + 4, 0);
  T_memset(ctx + kHeader, 0, macLen);
}

void A_MACUpdate(unsigned char *ctx, const unsigned char *data, unsigned int len) {
  const unsigned int macLen = ReadRaw(ctx);
  unsigned int p = ReadRaw(ctx + 4);
  // A length of zero has no state to write; a position outside the state
  // can only come from a context these routines did not write.
  if (macLen == 0 || p >= macLen) return;
  unsigned char *st = ctx + kHeader;
  const unsigned int last = macLen - 1;
  for (unsigned int i = 0; i < len; i++) {
    unsigned int next = p < last ? p + 1 : 0;
    st[p] = (unsigned char)(data[i] ^ MAC_PI_SUBST[st[p] ^ st[next]]);
    p = next;
  }
  WriteRaw(ctx + 4, p);
}

AlgaeStatus A_MACFinal(unsigned char *ctx, unsigned char *out, unsigned int *outLen,
                       unsigned int maxOut) {
  const unsigned int macLen = ReadRaw(ctx);
  *outLen = macLen;
  if (maxOut < macLen) return ALG_ERR_OUTPUT_LEN;
  unsigned int p = ReadRaw(ctx + 4);
  if (p >= macLen) p = 0;
  unsigned char *st = ctx + kHeader;
  T_memcpy(out, st + p, macLen - p);
  T_memcpy(out + (macLen - p), st, p);
  WriteRaw(ctx + 4, 0);
  T_memset(st, 0, macLen);
  return ALG_OK;
}

}  // namespace veska
