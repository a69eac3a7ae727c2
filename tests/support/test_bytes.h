// Byte strings for tests: the one hex decoder and encoder, and random bytes.
#ifndef VESKA_TESTS_SUPPORT_TEST_BYTES_H
#define VESKA_TESTS_SUPPORT_TEST_BYTES_H

#include <cstddef>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vktest {

using Bytes = std::vector<unsigned char>;

// Hex digits in either case; whitespace between them is skipped. Any other
// character, or an odd number of digits, throws: a typo in a vector must
// not shorten it silently.
inline Bytes FromHex(std::string_view hex) {
  Bytes out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
      continue;
    else
      throw std::invalid_argument("not hex: " + std::string(hex));
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<unsigned char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex: " + std::string(hex));
  return out;
}

// Lower-case hex, no separators.
inline std::string ToHex(const unsigned char *p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
inline std::string ToHex(const Bytes &b) { return ToHex(b.data(), b.size()); }

// n bytes from the generator, so a failing case can be replayed from its seed.
inline Bytes RandomBytes(std::mt19937 &rng, std::size_t n) {
  Bytes b(n);
  for (auto &x : b) x = static_cast<unsigned char>(rng());
  return b;
}

}  // namespace vktest

#endif
