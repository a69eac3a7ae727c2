// MD5 message digest (RFC 1321): 16-byte digest, 64-byte blocks.
#ifndef VESKA_ENGINES_MD5_H
#define VESKA_ENGINES_MD5_H

#include <cstdint>

namespace veska {

// Caller-owned, no pointers inside: may be copied as bytes.
struct A_MD5_CTX {
  std::uint32_t state[4];    // chaining variables A, B, C, D
  std::uint32_t count[2];    // message length in bits, low word first
  unsigned char buffer[64];  // bytes of an incomplete block
  std::uint32_t block[16];   // spare words, cleared by Final (the record keeps its size)
};
static_assert(sizeof(A_MD5_CTX) == 152, "MD5 context layout");

// Starts a message: initial state, count zero.
void A_MD5Init(A_MD5_CTX *ctx);

// Absorbs len bytes; whole blocks are compressed straight from data.
void A_MD5Update(A_MD5_CTX *ctx, const unsigned char *data, unsigned int len);

// Pads, writes the 16-byte digest and leaves the context ready for a new
// message (state and count reset, block words zeroed; the input buffer is
// left as it is: a caller that wants it gone clears the whole context).
void A_MD5Final(A_MD5_CTX *ctx, unsigned char digest[16]);

}  // namespace veska

#endif
