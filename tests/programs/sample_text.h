// The samples' texts taken apart: hex dumps read back into bytes, printed
// numbers, and the surrender function's stamps, which follow the clock.
#ifndef VESKA_TESTS_PROGRAMS_SAMPLE_TEXT_H
#define VESKA_TESTS_PROGRAMS_SAMPLE_TEXT_H

#include <stdlib.h>

#include <regex>
#include <string>

#include "support/test_bytes.h"

namespace vktest {

// The surrender function's time stamp becomes "<time>" and the progress
// dots after it go: both follow the clock.
inline std::string WithoutClock(const std::string &out) {
  static const std::regex stamp(
      "\n[0-9]{2}:[0-9]{2}:[0-9]{2} on [^\n]*\nSurrender function \\.\\.\\.\n( \\.)*");
  return std::regex_replace(out, stamp, "\n<time>\nSurrender function ...\n");
}

// A time stamp as WithoutClock leaves it.
inline const std::string kStamp = "\n<time>\nSurrender function ...\n";

// The number printed right after prefix, or -1.
inline long NumberAfter(const std::string &out, const std::string &prefix) {
  size_t at = out.find(prefix);
  return at == std::string::npos ? -1 : strtol(out.c_str() + at + prefix.size(), nullptr, 10);
}

// The bytes of the dump that follows the first line equal to header (at or
// after from), up to the empty line that ends it; pos, when given, moves
// past the dump. Empty when the header is missing.
inline Bytes DumpAfter(const std::string &out, const std::string &header, size_t *pos = nullptr) {
  size_t from = pos != nullptr ? *pos : 0;
  size_t at = out.find(header + "\n", from);
  if (at == std::string::npos) return {};
  size_t start = at + header.size() + 1;
  if (start < out.size() && out[start] == '\n') {  // an empty dump is its final line end alone
    if (pos != nullptr) *pos = start + 1;
    return {};
  }
  size_t end = out.find("\n\n", start);
  if (end == std::string::npos) return {};
  if (pos != nullptr) *pos = end + 2;
  return FromHex(out.substr(start, end - start));
}

}  // namespace vktest

#endif
