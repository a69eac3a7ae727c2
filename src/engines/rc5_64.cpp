// RC5 with 64-bit words (RC5-64/r/b, 16-byte blocks), computed on pairs of
// 32-bit halves so that no 64-bit integer type is needed.
#include "engines/rc5.h"

#include "support/bytes.h"
#include "support/memory.h"

namespace veska {

namespace {

// A 64-bit word as {low, high}.
struct W64 {
  std::uint32_t lo, hi;
};

inline W64 Add(W64 a, W64 b) {
  const std::uint32_t lo = a.lo + b.lo;
  // The low sum wraps exactly when it ends below an addend: 0xFFFFFFFF + 2 gives 1, so 1 carries
  // into hi. A carry out of hi is dropped, which keeps the sum modulo 2^64.
  return {lo, a.hi + b.hi + (lo < a.lo ? 1u : 0u)};
}
inline W64 Sub(W64 a, W64 b) { return {a.lo - b.lo, a.hi - b.hi - (a.lo < b.lo ? 1u : 0u)}; }
inline W64 Xor(W64 a, W64 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }

// Rotation by n mod 64: a swap of the halves for 32, then a shift across
// both halves for the rest (0..31).
inline W64 Rotl(W64 x, std::uint32_t n) {
  n &= 63;
  if (n >= 32) {
    x = {x.hi, x.lo};
    n -= 32;
  }
  // With n = 0 the shifts below would be by 32, which is undefined for a 32-bit word. For n = 40
  // the halves have been swapped and 8 is left to shift.
  if (n == 0) return x;
  return {(x.lo << n) | (x.hi >> (32 - n)), (x.hi << n) | (x.lo >> (32 - n))};
}
// Right by n is left by 64 - n; the outer mask turns the 64 that n = 0 gives back into 0.
inline W64 Rotr(W64 x, std::uint32_t n) { return Rotl(x, (64 - (n & 63)) & 63); }

// Low half first, so kP64 is 0xB7E151628AED2A6B.
constexpr W64 kP64 = {0x8AED2A6Bu, 0xB7E15162u};
constexpr W64 kQ64 = {0x7F4A7C15u, 0x9E3779B9u};

inline W64 LoadW64(const unsigned char *p) { return {Load32LE(p), Load32LE(p + 4)}; }
inline void StoreW64(unsigned char *p, W64 v) {
  Store32LE(p, v.lo);
  Store32LE(p + 4, v.hi);
}

// S[i] lives at words 1 + 2i (low) and 2 + 2i (high) of the table.
inline W64 GetS(const std::uint32_t *w, unsigned int i) { return {w[1 + 2 * i], w[2 + 2 * i]}; }
inline void SetS(std::uint32_t *w, unsigned int i, W64 v) {
  w[1 + 2 * i] = v.lo;
  w[2 + 2 * i] = v.hi;
}

}  // namespace

void RC5_Rotate64LeftBE(unsigned char *value, unsigned int bits) {
  bits &= 63;
  unsigned char t[8];
  const unsigned int bytes = bits / 8, rest = bits % 8;
  // Byte 0 is the most significant, so a left turn moves bytes to lower indices. For bits = 12,
  // bytes = 1 and rest = 4: value[0] becomes the low nibble of old byte 1 and the high nibble of
  // old byte 2. The copy in t keeps old bytes readable while value is overwritten.
  for (unsigned int i = 0; i < 8; i++) t[i] = value[(i + bytes) % 8];
  for (unsigned int i = 0; i < 8; i++)
    value[i] = rest == 0 ? t[i] : (unsigned char)((t[i] << rest) | (t[(i + 1) % 8] >> (8 - rest)));
}

void RC5_Rotate64RightBE(unsigned char *value, unsigned int bits) {
  RC5_Rotate64LeftBE(value, (64 - (bits & 63)) & 63);
}

void addRC5(std::uint32_t *a, const std::uint32_t *b) {
  const W64 s = Add({a[0], a[1]}, {b[0], b[1]});
  a[0] = s.lo;
  a[1] = s.hi;
}

void subRC5(std::uint32_t *a, const std::uint32_t *b) {
  const W64 d = Sub({a[0], a[1]}, {b[0], b[1]});
  a[0] = d.lo;
  a[1] = d.hi;
}

void addRC5Const(std::uint32_t *a, std::uint32_t high, std::uint32_t low) {
  const std::uint32_t b[2] = {low, high};
  addRC5(a, b);
}

void shiftAndAddRC5_64(unsigned char *value, unsigned int bits, unsigned char byte) {
  // Bits 0..7 are the last byte, so bits = 16 writes value[5]. The old byte is replaced, not added
  // to.
  value[7 - ((bits / 8) & 7)] = byte;
}

AlgaeStatus A_RC5Init64(void *table, const ITEM *key, unsigned int rounds) {
  std::uint32_t *w = static_cast<std::uint32_t *>(table);
  w[0] = rounds;
  if (key->len > 255 || rounds > 255) return ALG_ERR_NOT_SUPPORTED;
  const unsigned int t = 2 * (rounds + 1);
  // L: the key bytes as little-endian 64-bit words, {low, high} pairs; 255
  // bytes fill at most 32 words.
  std::uint32_t L[64] = {0};
  const unsigned int b = key->len;
  for (unsigned int i = 0; i < b; i++) L[i / 4] |= (std::uint32_t)key->data[i] << (8 * (i % 4));
  // Counts 64-bit words: 16 key bytes give 2, 17 give 3. It must be at least 1, or j below would
  // never wrap and would run past L.
  const unsigned int c = b == 0 ? 1 : (b + 7) / 8;
  W64 s = kP64;
  for (unsigned int i = 0; i < t; i++, s = Add(s, kQ64)) SetS(w, i, s);
  W64 A = {0, 0}, B = {0, 0};
  unsigned int i = 0, j = 0;
  // Three passes over the longer array. With 12 rounds and a 16-byte key, t = 26 and c = 2, so 78
  // steps visit each S word 3 times and each L word 39 times.
  for (unsigned int n = 3 * (t > c ? t : c); n != 0; n--) {
    A = Rotl(Add(GetS(w, i), Add(A, B)), 3);
    SetS(w, i, A);
    // Uses the A just stored and the B of the step before; the sum is both the addend and the
    // rotation count. Its low half is enough, as Rotl keeps six bits.
    const W64 ab = Add(A, B);
    B = Rotl(Add({L[2 * j], L[2 * j + 1]}, ab), ab.lo);
    L[2 * j] = B.lo;
    L[2 * j + 1] = B.hi;
    if (++i == t) i = 0;
    if (++j == c) j = 0;
  }
  // L holds the raw key bytes.
  VK_Wipe(L, sizeof L);
  return ALG_OK;
}

void A_RC5Encrypt64(void *table, unsigned char *out, const unsigned char *in) {
  const std::uint32_t *w = static_cast<const std::uint32_t *>(table);
  const std::uint32_t r = w[0];
  // Both input words are read before anything is stored, which is what lets out equal in.
  W64 A = Add(LoadW64(in), GetS(w, 0)), B = Add(LoadW64(in + 8), GetS(w, 1));
  for (std::uint32_t k = 1; k <= r; k++) {
    A = Add(Rotl(Xor(A, B), B.lo), GetS(w, 2 * k));
    B = Add(Rotl(Xor(B, A), A.lo), GetS(w, 2 * k + 1));
  }
  StoreW64(out, A);
  StoreW64(out + 8, B);
}

void A_RC5Decrypt64(void *table, unsigned char *out, const unsigned char *in) {
  const std::uint32_t *w = static_cast<const std::uint32_t *>(table);
  const std::uint32_t r = w[0];
  W64 A = LoadW64(in), B = LoadW64(in + 8);
  for (std::uint32_t k = r; k >= 1; k--) {
    // Encryption backwards: B was changed last, under the A now held, so it is undone first, and A
    // then needs the restored B. With r = 0 the loop is skipped.
    B = Xor(Rotr(Sub(B, GetS(w, 2 * k + 1)), A.lo), A);
    A = Xor(Rotr(Sub(A, GetS(w, 2 * k)), B.lo), B);
  }
  StoreW64(out, Sub(A, GetS(w, 0)));
  StoreW64(out + 8, Sub(B, GetS(w, 1)));
}

}  // namespace veska
