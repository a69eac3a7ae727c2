// MD2 message digest (RFC 1319): 16-byte digest, 16-byte blocks.
#ifndef VESKA_ENGINES_MD2_H
#define VESKA_ENGINES_MD2_H

#include <cstdint>

namespace veska {

// Caller-owned; all zero is the initial state. MD shares this layout.
struct A_MD2_CTX {
  unsigned char state[16];     // digest state X
  unsigned char checksum[16];  // running checksum C
  std::uint32_t count;         // bytes in buffer: message length mod 16
  unsigned char buffer[16];    // bytes of an incomplete block
};
static_assert(sizeof(A_MD2_CTX) == 52, "MD2 context layout");

void A_MD2Init(A_MD2_CTX *ctx);
void A_MD2Update(A_MD2_CTX *ctx, const unsigned char *data, unsigned int len);
// Writes the digest and zeroes the whole context, ready for a new message.
void A_MD2Final(A_MD2_CTX *ctx, unsigned char digest[16]);

}  // namespace veska

#endif
