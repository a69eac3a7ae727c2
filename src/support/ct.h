// The constant-time helpers every secret path uses: masks (all-ones for
// true, 0 for false) built without a branch, a value barrier that keeps the
// compiler from turning a mask back into a branch, and the markers of the
// valgrind secret check (tests/ctgrind/run).
//
// The mask functions take unsigned words of any width; their time and the
// addresses they touch depend on the width and the counts alone. Each mask
// leaves through Barrier, so code that ands or selects with it stays
// arithmetic.
#ifndef VESKA_SUPPORT_CT_H
#define VESKA_SUPPORT_CT_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(VESKA_CTGRIND)
#include <valgrind/memcheck.h>
// A value computed from secrets that is public by design (a range check
// that passes for every valid input, a result about to be published): the
// check stops tracking it, so the branches on it are not reported.
#define VESKA_DECLASSIFY(pointer, length) (void)VALGRIND_MAKE_MEM_DEFINED(pointer, length)
// Marks memory secret for the check: every branch or address computed from
// it is reported.
#define VESKA_SECRET(pointer, length) (void)VALGRIND_MAKE_MEM_UNDEFINED(pointer, length)
#else
#define VESKA_DECLASSIFY(pointer, length) ((void)(pointer), (void)(length))
#define VESKA_SECRET(pointer, length) ((void)(pointer), (void)(length))
#endif

namespace veska::ct {

template <typename W>
using Word = std::enable_if_t<std::is_unsigned_v<W> && !std::is_same_v<W, bool>, W>;

template <typename W>
constexpr int kBits = 8 * (int)sizeof(W);

// x unchanged, but opaque to the optimiser: it cannot reason about the
// value's range, so a mask stays a mask.
template <typename W>
inline Word<W> Barrier(W x) {
  __asm__("" : "+r"(x));
  return x;
}

// All-ones when bit is 1, 0 when it is 0 (bit must be 0 or 1).
template <typename W>
inline Word<W> MaskOf(W bit) {
  return Barrier<W>((W)((W)0 - bit));
}

// All-ones when the top bit of x is set.
template <typename W>
inline Word<W> TopBitMask(W x) {
  return MaskOf<W>((W)(x >> (kBits<W> - 1)));
}

// All-ones when x = 0.
template <typename W>
inline Word<W> ZeroMask(W x) {
  return TopBitMask<W>((W)(~x & (W)(x - 1)));
}

// All-ones when a = b.
template <typename W>
inline Word<W> EqualMask(W a, W b) {
  return ZeroMask<W>((W)(a ^ b));
}

// All-ones when a < b (unsigned).
template <typename W>
inline Word<W> LessMask(W a, W b) {
  return TopBitMask<W>((W)(a ^ ((a ^ b) | ((W)(a - b) ^ a))));
}

// a where mask is all-ones, b where it is 0.
template <typename W>
inline Word<W> Select(W mask, W a, W b) {
  mask = Barrier<W>(mask);
  return (W)((a & mask) | (b & (W)~mask));
}

// r[i] = a[i] for i < n where mask is all-ones; r unchanged where it is 0.
template <typename W>
inline void CopyIf(W mask, W *r, const W *a, std::size_t n) {
  mask = Barrier<W>(mask);
  for (std::size_t i = 0; i < n; ++i) r[i] ^= (W)((r[i] ^ a[i]) & mask);
}

// a[i] and b[i] exchanged for i < n where mask is all-ones; both unchanged
// where it is 0.
template <typename W>
inline void SwapIf(W mask, W *a, W *b, std::size_t n) {
  mask = Barrier<W>(mask);
  for (std::size_t i = 0; i < n; ++i) {
    const W t = (W)((a[i] ^ b[i]) & mask);
    a[i] ^= t;
    b[i] ^= t;
  }
}

// All-ones when the n words of a are all 0 (n = 0 included).
template <typename W>
inline Word<W> ZeroMaskWords(const W *a, std::size_t n) {
  W x = 0;
  for (std::size_t i = 0; i < n; ++i) x |= a[i];
  return ZeroMask<W>(x);
}

// All-ones when the n words of a and b agree.
template <typename W>
inline Word<W> EqualMaskWords(const W *a, const W *b, std::size_t n) {
  W x = 0;
  for (std::size_t i = 0; i < n; ++i) x |= (W)(a[i] ^ b[i]);
  return ZeroMask<W>(x);
}

// 1 when the n octets of a and b agree, else 0; the time depends on n only.
inline int EqualBytes(const void *a, const void *b, std::size_t n) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  unsigned int diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff |= (unsigned int)(x[i] ^ y[i]);
  return (int)(ZeroMask<unsigned int>(diff) & 1u);
}

// The number of trailing zero bits of x (64 for 0): the ones below the
// lowest set bit, counted by shifts and adds rather than by an instruction
// whose result for 0 is undefined.
inline int TrailingZeros(std::uint64_t x) {
  std::uint64_t y = ~x & (x - 1);
  y -= (y >> 1) & 0x5555555555555555u;
  y = (y & 0x3333333333333333u) + ((y >> 2) & 0x3333333333333333u);
  y = (y + (y >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (int)((y * 0x0101010101010101u) >> 56);
}

// The bits a value of `bits` bits (public) occupies in its top 32-bit word:
// all-ones when bits is a multiple of 32.
inline std::uint32_t TopWordMask(int bits) {
  const int r = bits % 32;
  return r == 0 ? 0xFFFFFFFFu : ((std::uint32_t)1 << r) - 1;
}

}  // namespace veska::ct

#endif
