// RC5 written from the algorithm's definition with native word types: the
// model the RC5 engine tests check against the published vectors, and the
// oracle for what else runs RC5 (no oracle library has it).
#ifndef VESKA_TESTS_SUPPORT_RC5_MODEL_H
#define VESKA_TESTS_SUPPORT_RC5_MODEL_H

#include <algorithm>
#include <vector>

namespace vktest {

template <class W>
W ModelRotl(W x, unsigned n) {
  constexpr unsigned w = sizeof(W) * 8;
  n %= w;
  return n ? (W)((x << n) | (x >> (w - n))) : x;
}

// Encrypts one block with RC5-w/r/b, w from W; key bytes loaded as the
// designer's reference does (L[i/u] = (L[i/u] << 8) + K[i], last byte first).
template <class W>
std::vector<unsigned char> ModelEncrypt(const std::vector<unsigned char> &key, unsigned r,
                                        const std::vector<unsigned char> &pt) {
  constexpr unsigned u = sizeof(W), w = 8 * u;
  const W P = sizeof(W) == 4 ? (W)0xB7E15163u : (W)0xB7E151628AED2A6Bull;
  const W Q = sizeof(W) == 4 ? (W)0x9E3779B9u : (W)0x9E3779B97F4A7C15ull;
  const unsigned b = (unsigned)key.size(), c = b ? (b + u - 1) / u : 1, t = 2 * r + 2;
  std::vector<W> L(c, 0), S(t);
  for (int i = (int)b - 1; i >= 0; i--) L[i / u] = (W)((L[i / u] << 8) + key[i]);
  S[0] = P;
  for (unsigned i = 1; i < t; i++) S[i] = S[i - 1] + Q;
  W A = 0, B = 0;
  for (unsigned k = 0, i = 0, j = 0; k < 3 * std::max(t, c);
       k++, i = (i + 1) % t, j = (j + 1) % c) {
    A = S[i] = ModelRotl<W>(S[i] + A + B, 3);
    B = L[j] = ModelRotl<W>(L[j] + A + B, (unsigned)((A + B) % w));
  }
  W a = 0, bb = 0;
  for (unsigned k = 0; k < u; k++) {
    a |= (W)pt[k] << (8 * k);
    bb |= (W)pt[u + k] << (8 * k);
  }
  a += S[0];
  bb += S[1];
  for (unsigned k = 1; k <= r; k++) {
    a = ModelRotl<W>(a ^ bb, (unsigned)(bb % w)) + S[2 * k];
    bb = ModelRotl<W>(bb ^ a, (unsigned)(a % w)) + S[2 * k + 1];
  }
  std::vector<unsigned char> out(2 * u);
  for (unsigned k = 0; k < u; k++) {
    out[k] = (unsigned char)(a >> (8 * k));
    out[u + k] = (unsigned char)(bb >> (8 * k));
  }
  return out;
}

}  // namespace vktest

#endif
