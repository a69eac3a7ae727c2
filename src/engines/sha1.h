// SHA-1 secure hash (FIPS 180-1): 20-byte digest, 64-byte blocks.
#ifndef VESKA_ENGINES_SHA1_H
#define VESKA_ENGINES_SHA1_H

#include <cstdint>

#include "support/cpu.h"

namespace veska {

// Compresses nblocks consecutive 64-byte blocks starting at data into the
// five state words; schedule is 80 words of working storage.
typedef void (*A_SHA_TRANSFORM)(std::uint32_t state[5], const unsigned char *data,
                                unsigned int nblocks, std::uint32_t schedule[80]);

// Caller-owned. The G function of the random generators works on these
// fields directly. With 64-bit routine pointers the record is 424 bytes
// (416 where they take four).
struct A_SHA_CTX {
  std::uint32_t state[5];     // H0..H4
  std::uint32_t countHigh;    // message length in bytes: high word
  std::uint32_t countLow;     // low word; countLow mod 64 is the buffer fill
  unsigned char buffer[64];   // bytes of an incomplete block
  A_SHA_TRANSFORM transform;  // compression routine of this context
  std::uint32_t schedule[80];
};

// Portable compression; runs on every processor.
void SHATransform(std::uint32_t state[5], const unsigned char *data, unsigned int nblocks,
                  std::uint32_t schedule[80]);

// Compression with the processor's SHA instructions (sha1_x86.cpp), null
// where the compiler has none; only for a processor whose features have
// them. Same results as SHATransform. A constant: a context's Init picks it
// with no call.
extern const A_SHA_TRANSFORM A_SHATransformNI;

// The compression with the SHA instructions, or null where the features (or
// the compiler) have none.
inline A_SHA_TRANSFORM A_SHAAcceleratedTransform(const CpuFeatures &features) {
  return features.sha ? A_SHATransformNI : nullptr;
}

// The end of a message in one call: pads the buffer's first (count mod 64)
// bytes with 0x80, zeros and the length in bits, makes Final's clears
// (A_SHAFinalClears) once it has read the buffer, compresses the one or two
// blocks that makes into the state and writes the digest. The counts and
// state are left for the caller to reset.
typedef void (*A_SHA_FINISH)(A_SHA_CTX *ctx, unsigned char digest[20]);
// The finisher of the SHA instructions (the padding built in registers),
// null where the compiler has none.
extern const A_SHA_FINISH A_SHAFinishNI;
// The finisher that goes with an accelerated compression, or null for any
// other compression.
inline A_SHA_FINISH A_SHAAcceleratedFinish(A_SHA_TRANSFORM transform) {
  return transform != nullptr && transform == A_SHATransformNI ? A_SHAFinishNI : nullptr;
}

// One compression of the block c || 0...0 (cLen <= 64 bytes) from the
// chaining value t (big-endian words) into result, as the FIPS 186 G
// function takes it. Nothing of c is left in memory the routine wrote.
typedef void (*A_SHA_GCOMPRESS)(const unsigned char t[20], const unsigned char *c,
                                unsigned int cLen, unsigned char result[20]);
// Portable: the block in a local buffer, cleared afterwards.
void SHAGCompress(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                  unsigned char result[20]);
// With the processor's SHA instructions, the block built in registers;
// null where the features have none.
A_SHA_GCOMPRESS A_SHAAcceleratedGCompress(const CpuFeatures &features);
// The fastest of the two the features allow; a caller that runs G many
// times chooses it once.
A_SHA_GCOMPRESS A_SHAGCompressFor(const CpuFeatures &features);

// The fastest compression the features allow.
inline A_SHA_TRANSFORM A_SHATransformFor(const CpuFeatures &features) {
  const A_SHA_TRANSFORM fast = A_SHAAcceleratedTransform(features);
  return fast != nullptr ? fast : SHATransform;
}

// Starts a message. The context chooses its compression here, from the
// processor's features or from the ones given (kPortableOnly: the portable
// compression), and keeps it until the next Init.
void A_SHAInit(A_SHA_CTX *ctx);
void A_SHAInitWith(A_SHA_CTX *ctx, const CpuFeatures &features);
void A_SHAUpdate(A_SHA_CTX *ctx, const unsigned char *data, unsigned int len);
// Writes the digest and leaves the context ready for a new message (counts
// zero, initial state, no message word left in the schedule, the same
// compression; the input buffer is not cleared).
void A_SHAFinal(A_SHA_CTX *ctx, unsigned char digest[20]);

// What Final clears besides the counts and state, in this order: the buffer
// past the message where the padding goes (the whole buffer when the padding
// takes a second block), then the schedule.
void A_SHAFinalClears(A_SHA_CTX *ctx);

// The same steps with an explicit compression routine. InitCommon resets
// the counts and state only.
void A_SHAInitCommon(A_SHA_CTX *ctx);
void A_SHAUpdateCommon(A_SHA_CTX *ctx, const unsigned char *data, unsigned int len,
                       A_SHA_TRANSFORM transform);
void A_SHAFinalCommon(A_SHA_CTX *ctx, unsigned char digest[20], A_SHA_TRANSFORM transform);

}  // namespace veska

#endif
