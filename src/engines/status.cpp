// Engine status folding and the shared word and bit-length helpers.
#include "engines/status.h"

int ALG_ErrorCode(int status) {
  switch (status) {
    case 0:
      return ALG_OK;
    // Integer-layer bad-value codes, point codes, field and curve data codes.
    case 100: case 101:
    case 257: case 258: case 259: case 260: case 261: case 262:
    case 264: case 265: case 266: case 267:
    case 500: case 501: case 502: case 503: case 504: case 507:
    case 1002: case 1007: case 1009: case 1010: case 1011: case 1012:
    case 1200: case 1201: case 1202: case 1203:
      return ALG_ERR_DATA;
    case 256:
    case 1001:
      return ALG_ERR_MEMORY;
    case 263:
      return ALG_ERR_MODULUS_LEN;
    case 268:
    case 505:
    case 1008:
      return ALG_ERR_OUTPUT_LEN;
    default:
      return status;
  }
}

void UINT4ToBigEndian(unsigned char *out, const std::uint32_t *in, unsigned int count) {
  for (unsigned int i = 0; i < count; i++) {
    std::uint32_t w = in[i];
    out[4 * i] = (unsigned char)(w >> 24);
    out[4 * i + 1] = (unsigned char)(w >> 16);
    out[4 * i + 2] = (unsigned char)(w >> 8);
    out[4 * i + 3] = (unsigned char)w;
  }
}

void UINT4FromBigEndian(std::uint32_t *out, unsigned int count, const unsigned char *in) {
  for (unsigned int i = 0; i < count; i++) {
    const unsigned char *p = in + 4 * i;
    out[i] = ((std::uint32_t)p[0] << 24) | ((std::uint32_t)p[1] << 16) |
             ((std::uint32_t)p[2] << 8) | (std::uint32_t)p[3];
  }
}

unsigned int A_IntegerBits(const unsigned char *octets, unsigned int len) {
  unsigned int i = 0;
  while (i < len && octets[i] == 0) i++;
  if (i == len) return 0;
  // Bits of the first non-zero octet: 1..8.
  unsigned int top = 0;
  for (unsigned int v = octets[i]; v != 0; v >>= 1) top++;
  // len - i - 1 whole octets follow. Strings of 2^29 octets or more have
  // more bits than an unsigned int counts: answer the largest value rather
  // than a wrapped one.
  unsigned int rest = len - i - 1;
  if (rest > (0xFFFFFFFFu - 8) / 8) return 0xFFFFFFFFu;
  return 8 * rest + top;
}
