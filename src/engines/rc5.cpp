// RC5 with 32-bit words (RC5-32/r/b), as its designer published it.
#include "engines/rc5.h"

#include "engines/rc5_core.h"
#include "support/bytes.h"
#include "support/memory.h"

namespace veska {

using rc5_internal::Rotl;

namespace {

constexpr std::uint32_t kP32 = 0xB7E15163u, kQ32 = 0x9E3779B9u;

}  // namespace

AlgaeStatus A_RC5Init(void *table, const ITEM *key, unsigned int rounds) {
  std::uint32_t *w = static_cast<std::uint32_t *>(table);
  w[0] = rounds;
  if (key->len > 255 || rounds > 255) return ALG_ERR_NOT_SUPPORTED;
  std::uint32_t *S = w + 1;
  const unsigned int t = 2 * (rounds + 1);  // 2..512 words
  // L: the key bytes as little-endian words; 255 bytes fill at most 64.
  std::uint32_t L[64] = {0};
  const unsigned int b = key->len;
  for (unsigned int i = 0; i < b; i++) L[i / 4] |= (std::uint32_t)key->data[i] << (8 * (i % 4));
  const unsigned int c = b == 0 ? 1 : (b + 3) / 4;  // an empty key mixes one zero word
  S[0] = kP32;
  for (unsigned int i = 1; i < t; i++) S[i] = S[i - 1] + kQ32;
  std::uint32_t A = 0, B = 0;
  unsigned int i = 0, j = 0;
  for (unsigned int n = 3 * (t > c ? t : c); n != 0; n--) {
    A = S[i] = Rotl(S[i] + A + B, 3);
    B = L[j] = Rotl(L[j] + A + B, A + B);
    if (++i == t) i = 0;
    if (++j == c) j = 0;
  }
  VK_Wipe(L, sizeof L);
  return ALG_OK;
}

void A_RC5Encrypt(void *table, unsigned char *out, const unsigned char *in) {
  const std::uint32_t *w = static_cast<const std::uint32_t *>(table);
  Store64LE(out, rc5_internal::EncryptBlock(w + 1, w[0], Load64LE(in)));
}

void A_RC5Decrypt(void *table, unsigned char *out, const unsigned char *in) {
  const std::uint32_t *w = static_cast<const std::uint32_t *>(table);
  Store64LE(out, rc5_internal::DecryptBlock(w + 1, w[0], Load64LE(in)));
}

}  // namespace veska
