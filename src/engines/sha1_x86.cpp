// The SHA-1 compression with the x86 SHA instructions (SHA-NI): the same
// results as the portable SHATransform.
#include "engines/sha1.h"

#include "support/bytes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESKA_SHA1_X86 1
#include <immintrin.h>
#endif

namespace veska {

#ifdef VESKA_SHA1_X86

#define SHA_NI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// One block: the eighty rounds over the message groups m0..m3 (W[4i] in
// the top lane), then the feed-forward into abcd and e0.
//
// Written as one asm block so that each group costs one register move: the
// round instructions overwrite their first operand, and with intrinsics the
// compiler copies A..D and E twice a group (some forty more instructions a
// block, which a short message feels). Each group of four rounds: E for the
// group from the A..D this group's predecessor started with (nexte, in
// place), a copy of A..D for the next group's E, the rounds. E alternates
// between e0 and e1. The message group for round group g + 4 is built in
// three steps after the rounds of g + 1, g + 2 and g + 3 (msg1 with
// W[4g+4..], xor with W[4g+8..], msg2 with W[4g+12..]), each after the round
// instruction in program order so that it never takes the SHA unit ahead of
// one: the rounds form the one dependency chain that sets the speed.
SHA_NI_TARGET __attribute__((always_inline)) inline void Compress(__m128i &abcd, __m128i &e0,
                                                                  __m128i m0, __m128i m1,
                                                                  __m128i m2, __m128i m3) {
  __m128i e1, abcdSave, eSave;
  // clang-format off
#define NI_GROUP(f, e, other, m)          \
  "sha1nexte %[" m "], %[" e "]\n\t"      \
  "movdqa %[a], %[" other "]\n\t"         \
  "sha1rnds4 $" f ", %[" e "], %[a]\n\t"
#define NI_MSG1(from, to) "sha1msg1 %[" from "], %[" to "]\n\t"
#define NI_XOR(from, to) "pxor %[" from "], %[" to "]\n\t"
#define NI_MSG2(from, to) "sha1msg2 %[" from "], %[" to "]\n\t"
  __asm__(
      "movdqa %[a], %[as]\n\t"
      "movdqa %[e0], %[es]\n\t"
      "paddd %[m0], %[e0]\n\t"
      "movdqa %[a], %[e1]\n\t"
      "sha1rnds4 $0, %[e0], %[a]\n\t"  // rounds 0-3
      NI_GROUP("0", "e1", "e0", "m1") NI_MSG1("m1", "m0")  // rounds 4-7
      NI_GROUP("0", "e0", "e1", "m2") NI_MSG1("m2", "m1") NI_XOR("m2", "m0")  // rounds 8-11
      NI_GROUP("0", "e1", "e0", "m3") NI_MSG2("m3", "m0") NI_MSG1("m3", "m2") NI_XOR("m3", "m1")  // rounds 12-15
      NI_GROUP("0", "e0", "e1", "m0") NI_MSG2("m0", "m1") NI_MSG1("m0", "m3") NI_XOR("m0", "m2")  // rounds 16-19
      NI_GROUP("1", "e1", "e0", "m1") NI_MSG2("m1", "m2") NI_MSG1("m1", "m0") NI_XOR("m1", "m3")  // rounds 20-23
      NI_GROUP("1", "e0", "e1", "m2") NI_MSG2("m2", "m3") NI_MSG1("m2", "m1") NI_XOR("m2", "m0")  // rounds 24-27
      NI_GROUP("1", "e1", "e0", "m3") NI_MSG2("m3", "m0") NI_MSG1("m3", "m2") NI_XOR("m3", "m1")  // rounds 28-31
      NI_GROUP("1", "e0", "e1", "m0") NI_MSG2("m0", "m1") NI_MSG1("m0", "m3") NI_XOR("m0", "m2")  // rounds 32-35
      NI_GROUP("1", "e1", "e0", "m1") NI_MSG2("m1", "m2") NI_MSG1("m1", "m0") NI_XOR("m1", "m3")  // rounds 36-39
      NI_GROUP("2", "e0", "e1", "m2") NI_MSG2("m2", "m3") NI_MSG1("m2", "m1") NI_XOR("m2", "m0")  // rounds 40-43
      NI_GROUP("2", "e1", "e0", "m3") NI_MSG2("m3", "m0") NI_MSG1("m3", "m2") NI_XOR("m3", "m1")  // rounds 44-47
      NI_GROUP("2", "e0", "e1", "m0") NI_MSG2("m0", "m1") NI_MSG1("m0", "m3") NI_XOR("m0", "m2")  // rounds 48-51
      NI_GROUP("2", "e1", "e0", "m1") NI_MSG2("m1", "m2") NI_MSG1("m1", "m0") NI_XOR("m1", "m3")  // rounds 52-55
      NI_GROUP("2", "e0", "e1", "m2") NI_MSG2("m2", "m3") NI_MSG1("m2", "m1") NI_XOR("m2", "m0")  // rounds 56-59
      NI_GROUP("3", "e1", "e0", "m3") NI_MSG2("m3", "m0") NI_MSG1("m3", "m2") NI_XOR("m3", "m1")  // rounds 60-63
      NI_GROUP("3", "e0", "e1", "m0") NI_MSG2("m0", "m1") NI_MSG1("m0", "m3") NI_XOR("m0", "m2")  // rounds 64-67
      NI_GROUP("3", "e1", "e0", "m1") NI_MSG2("m1", "m2") NI_XOR("m1", "m3")  // rounds 68-71
      NI_GROUP("3", "e0", "e1", "m2") NI_MSG2("m2", "m3")  // rounds 72-75
      NI_GROUP("3", "e1", "e0", "m3")  // rounds 76-79
      // E of the next block: this one's final E plus the saved one.
      "sha1nexte %[es], %[e0]\n\t"
      "paddd %[as], %[a]"
      : [a] "+x"(abcd), [e0] "+x"(e0), [m0] "+x"(m0), [m1] "+x"(m1), [m2] "+x"(m2),
        [m3] "+x"(m3), [e1] "=&x"(e1), [as] "=&x"(abcdSave), [es] "=&x"(eSave));
  // clang-format on
#undef NI_GROUP
#undef NI_MSG1
#undef NI_XOR
#undef NI_MSG2
}

// The SHA instructions keep A..D in one register (A in the top lane), E in
// the top lane of another, and the message words W[4i..4i+3] of round group
// i in one register each, W[4i] in the top lane.
SHA_NI_TARGET void SHATransformNI(std::uint32_t state[5], const unsigned char *data,
                                  unsigned int nblocks, std::uint32_t schedule[80]) {
  (void)schedule;  // the schedule lives in four registers
  // Byte reversal of the whole register: big-endian words, W0 on top.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // One 16-byte load and store for A..D (so a call right after the last one
  // gets its state by store forwarding), reversed into A-on-top order.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)(const void *)state), 0x1B);
  __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);

  for (; nblocks != 0; nblocks--, data += 64) {
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)data), mask);
    __m128i m1 =
        _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)(data + 16)), mask);
    __m128i m2 =
        _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)(data + 32)), mask);
    __m128i m3 =
        _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)(data + 48)), mask);
    Compress(abcd, e0, m0, m1, m2, m3);
  }

  _mm_storeu_si128((__m128i *)(void *)state, _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = (std::uint32_t)_mm_extract_epi32(e0, 3);
}

// Bytes [16 g, 16 g + 16) of the final block: the buffer's first fill bytes,
// 0x80, then zeros (x86 order: the low lane holds the first bytes). The
// buffer is read whole; the bytes past the fill are masked off, so what an
// earlier message left there never counts.
SHA_NI_TARGET inline __m128i PaddedGroup(const unsigned char buffer[64], __m128i fill, int g) {
  const __m128i index =
      _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                   _mm_set1_epi8((char)(16 * g)));
  const __m128i bytes = _mm_loadu_si128((const __m128i *)(const void *)(buffer + 16 * g));
  const __m128i keep = _mm_cmpgt_epi8(fill, index);  // both below 64: no sign issue
  const __m128i marker = _mm_and_si128(_mm_cmpeq_epi8(fill, index), _mm_set1_epi8((char)0x80));
  return _mm_or_si128(_mm_and_si128(bytes, keep), marker);
}

// The padding and the last one or two compressions in registers, the digest
// written from them: no padding bytes are stored for the compression to load
// back. Final's clears come between the reads of the buffer and the
// compressions: after the reads, so none of their stores meets a load, and
// before the compressions, so they run while the message's earlier
// compressions finish.
SHA_NI_TARGET void SHAFinishNI(A_SHA_CTX *ctx, unsigned char digest[20]) {
  const unsigned int fill = ctx->countLow & 63;
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i m0, m1, m2, m3;
  if (fill == 0) {  // a whole number of blocks: the marker alone, W0 = 0x80000000
    m0 = _mm_set_epi32((int)0x80000000u, 0, 0, 0);
    m1 = m2 = m3 = _mm_setzero_si128();
  } else {
    const __m128i f = _mm_set1_epi8((char)fill);
    m0 = _mm_shuffle_epi8(PaddedGroup(ctx->buffer, f, 0), mask);
    m1 = _mm_shuffle_epi8(PaddedGroup(ctx->buffer, f, 1), mask);
    m2 = _mm_shuffle_epi8(PaddedGroup(ctx->buffer, f, 2), mask);
    m3 = _mm_shuffle_epi8(PaddedGroup(ctx->buffer, f, 3), mask);
  }
  // The length in bits fills words 14 and 15: the two low lanes of the last
  // group, high word first.
  const __m128i length = _mm_set_epi32(0, 0, (int)((ctx->countHigh << 3) | (ctx->countLow >> 29)),
                                       (int)(ctx->countLow << 3));
  A_SHAFinalClears(ctx);
  __m128i abcd =
      _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)(const void *)ctx->state), 0x1B);
  __m128i e0 = _mm_set_epi32((int)ctx->state[4], 0, 0, 0);
  if (fill >= 56) {  // the marker left no room for the length: one more block
    Compress(abcd, e0, m0, m1, m2, m3);
    m0 = m1 = m2 = _mm_setzero_si128();
    m3 = length;
  } else {
    m3 = _mm_or_si128(m3, length);  // those lanes are zero past the fill
  }
  Compress(abcd, e0, m0, m1, m2, m3);
  _mm_storeu_si128((__m128i *)(void *)digest, _mm_shuffle_epi8(abcd, mask));
  const std::uint32_t e4 = __builtin_bswap32((std::uint32_t)_mm_extract_epi32(e0, 3));
  __builtin_memcpy(digest + 16, &e4, 4);
}

// The first n bytes at p (n <= 8) as a little-endian word, read without
// passing p + n: two overlapping loads whose common bytes agree, so OR
// joins them.
inline std::uint64_t Partial64(const unsigned char *p, unsigned int n) {
  if (n >= 8) return Load64LE(p);
  if (n >= 4)
    return (std::uint64_t)Load32LE(p) | (std::uint64_t)Load32LE(p + n - 4) << (8 * (n - 4));
  if (n == 0) return 0;
  // n = 1..3: bytes 0, n / 2 and n - 1 cover every position.
  return (std::uint64_t)p[0] | (std::uint64_t)p[n / 2] << (8 * (n / 2)) |
         (std::uint64_t)p[n - 1] << (8 * (n - 1));
}

// Bytes [from, from + 16) of c || 0...0 (c of len bytes) in one register,
// as one 16-byte load would give them (x86: the low limb holds the first
// bytes). A part-filled group is assembled in general registers: a byte
// gather through the stack would make the 16-byte reload wait on a failed
// store forwarding.
SHA_NI_TARGET inline __m128i Group(const unsigned char *c, unsigned int len, unsigned int from) {
  if (len >= from + 16) return _mm_loadu_si128((const __m128i *)(const void *)(c + from));
  if (len <= from) return _mm_setzero_si128();
  const unsigned int n = len - from;  // 1..15
  const std::uint64_t high = n > 8 ? Partial64(c + from + 8, n - 8) : 0;
  return _mm_set_epi64x((long long)high, (long long)Partial64(c + from, n));
}

// The G function's compression, its block built in registers: nothing is
// stored for the compression to load back, so consecutive calls overlap.
SHA_NI_TARGET void GCompressNI(const unsigned char t[20], const unsigned char *c, unsigned int cLen,
                               unsigned char result[20]) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // t as big-endian words, A in the top lane.
  __m128i abcd = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(const void *)t), mask);
  std::uint32_t e4;
  __builtin_memcpy(&e4, t + 16, 4);
  __m128i e0 = _mm_set_epi32((int)__builtin_bswap32(e4), 0, 0, 0);
  Compress(abcd, e0, _mm_shuffle_epi8(Group(c, cLen, 0), mask),
           _mm_shuffle_epi8(Group(c, cLen, 16), mask), _mm_shuffle_epi8(Group(c, cLen, 32), mask),
           _mm_shuffle_epi8(Group(c, cLen, 48), mask));
  _mm_storeu_si128((__m128i *)(void *)result, _mm_shuffle_epi8(abcd, mask));
  e4 = __builtin_bswap32((std::uint32_t)_mm_extract_epi32(e0, 3));
  __builtin_memcpy(result + 16, &e4, 4);
}

}  // namespace

extern const A_SHA_TRANSFORM A_SHATransformNI = SHATransformNI;
extern const A_SHA_FINISH A_SHAFinishNI = SHAFinishNI;

A_SHA_GCOMPRESS A_SHAAcceleratedGCompress(const CpuFeatures &features) {
  return features.sha ? GCompressNI : nullptr;
}

#else

extern const A_SHA_TRANSFORM A_SHATransformNI = nullptr;
extern const A_SHA_FINISH A_SHAFinishNI = nullptr;

A_SHA_GCOMPRESS A_SHAAcceleratedGCompress(const CpuFeatures &) { return nullptr; }

#endif

}  // namespace veska
