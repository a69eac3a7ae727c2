// Loads, stores and byte-order conversions of words in byte strings, at any
// alignment. Written byte by byte so they hold on every byte order; the
// compilers turn each into one load or store (with a byte swap where needed).
#ifndef VESKA_SUPPORT_BYTES_H
#define VESKA_SUPPORT_BYTES_H

#include <cstdint>

namespace veska {

inline std::uint32_t Load32BE(const unsigned char *p) {
  return ((std::uint32_t)p[0] << 24) | ((std::uint32_t)p[1] << 16) | ((std::uint32_t)p[2] << 8) |
         (std::uint32_t)p[3];
}

inline void Store32BE(unsigned char *p, std::uint32_t w) {
  p[0] = (unsigned char)(w >> 24);
  p[1] = (unsigned char)(w >> 16);
  p[2] = (unsigned char)(w >> 8);
  p[3] = (unsigned char)w;
}

inline std::uint32_t Load32LE(const unsigned char *p) {
  return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) |
         ((std::uint32_t)p[3] << 24);
}

inline void Store32LE(unsigned char *p, std::uint32_t w) {
  p[0] = (unsigned char)w;
  p[1] = (unsigned char)(w >> 8);
  p[2] = (unsigned char)(w >> 16);
  p[3] = (unsigned char)(w >> 24);
}

inline std::uint64_t Load64LE(const unsigned char *p) {
  return (std::uint64_t)Load32LE(p) | ((std::uint64_t)Load32LE(p + 4) << 32);
}

inline void Store64LE(unsigned char *p, std::uint64_t v) {
  Store32LE(p, (std::uint32_t)v);
  Store32LE(p + 4, (std::uint32_t)(v >> 32));
}

// Writes count 32-bit words as 4 * count bytes, most significant byte first.
inline void UINT4ToBigEndian(unsigned char *out, const std::uint32_t *in, unsigned int count) {
  for (unsigned int i = 0; i < count; i++) Store32BE(out + 4 * i, in[i]);
}

// Reads 4 * count bytes into count words, most significant byte first. The
// count comes second, unlike the writer.
inline void UINT4FromBigEndian(std::uint32_t *out, unsigned int count, const unsigned char *in) {
  for (unsigned int i = 0; i < count; i++) out[i] = Load32BE(in + 4 * i);
}

// Bit length of the big-endian unsigned integer in the octets; 0 for an
// empty or all-zero string.
unsigned int A_IntegerBits(const unsigned char *octets, unsigned int len);

}  // namespace veska

#endif
