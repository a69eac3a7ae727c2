// Digest-counter random generator: the output is the digest of a counter
// state, seeded by digesting the application's seed bytes. Generic over the
// digest through a DigestOps table; the MD2, MD5 and SHA-1 instances
// (md2_random.h, md5_random.h, sha_random.h) and the older generator of the
// _2X methods (digest_random_2x.h) build on it.
#ifndef VESKA_ENGINES_DIGEST_RANDOM_H
#define VESKA_ENGINES_DIGEST_RANDOM_H

#include <cstdint>

namespace veska {

// How a generator drives its digest without knowing it. Both routines get
// the generator's own context (the record that holds the DigestOps pointer)
// and find the digest context inside it. DigestFinal writes the digest and
// leaves the digest ready for a new message.
struct DigestOps {
  void (*DigestUpdate)(void *context, const unsigned char *data, unsigned int len);
  void (*DigestFinal)(void *context, unsigned char *digest);
};

// Generator state. Every random context except the _2X ones begins with
// this record, so the EC code may call A_DigestRandomGenerateBytes on any
// of them. The pointers lead into the buffers that follow the record in the
// instance's context: the context must not be moved once initialised.
struct DigestRandomContext {
  std::uint32_t seeded;           // 1 when seed bytes are pending in the digest
  std::uint32_t updatesLeft;      // 2 at Init; counts the first two seed updates down
  std::uint32_t digestLen;        // L
  unsigned char *state;           // L bytes: the counter whose digest is output
  unsigned char *increment;       // L bytes: odd step, H(empty) | 1
  unsigned char *output;          // L bytes: last digest output
  std::uint32_t outputAvailable;  // unread bytes at the end of output
  const DigestOps *ops;
};

// Lays the record over buffers (3 * digestLen bytes: state, output,
// increment), zeroes the state and expects no seed. The caller then
// initialises its digest and installs ops.
void A_DigestRandomInit(DigestRandomContext *context, unsigned int digestLen,
                        unsigned char *buffers);

// Adds seed material; any length, 0 included.
void A_DigestRandomUpdate(DigestRandomContext *context, const unsigned char *seed,
                          unsigned int len);

// Writes len pseudo-random bytes. Output does not depend on how the
// requests are split.
void A_DigestRandomGenerateBytes(DigestRandomContext *context, unsigned char *output,
                                 unsigned int len);

// Shared by the generators: the one-step of a big-endian counter (each byte
// from the last is incremented until one that was non-zero before its
// increment has been done; not a carry: 12 00 00 -> 13 01 01, 12 34 FF ->
// 12 34 00) and the addition of two big-endian numbers modulo 2^(8 * len)
// with full carry (sum may be a).
void A_DigestRandomOneStep(unsigned char *state, unsigned int len);
void A_DigestRandomAddMod(unsigned char *sum, const unsigned char *a, const unsigned char *b,
                          unsigned int len);

}  // namespace veska

#endif
