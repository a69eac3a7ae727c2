// Helpers for the engine tests: known-answer files and feeding a message in
// pieces.
#ifndef VESKA_TESTS_ENGINES_KAT_H
#define VESKA_TESTS_ENGINES_KAT_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_bytes.h"

namespace engtest {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;
using vktest::RandomBytes;
using vktest::ToHex;

// Lines of a file under tests/engines/data split into tokens; a token in
// double quotes keeps its spaces and its quotes. Comment lines start with #.
inline std::vector<std::vector<std::string>> ReadData(const std::string &name) {
  std::string path = std::string(VESKA_TEST_DATA) + "/engines/data/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == ' ') {
        i++;
        continue;
      }
      std::size_t end = line[i] == '"' ? line.find('"', i + 1) + 1 : line.find(' ', i);
      if (end == std::string::npos || end == 0) end = line.size();
      tokens.push_back(line.substr(i, end - i));
      i = end;
    }
    lines.push_back(tokens);
  }
  return lines;
}

// A message token ("ascii" or hex:...) repeated count times.
inline Bytes Message(const std::string &token, unsigned long count) {
  Bytes unit;
  if (token.size() >= 2 && token.front() == '"')
    unit.assign(token.begin() + 1, token.end() - 1);
  else if (token.rfind("hex:", 0) == 0)
    unit = FromHex(token.substr(4));
  else
    throw std::runtime_error("bad message token " + token);
  Bytes out;
  out.reserve(unit.size() * count);
  for (unsigned long i = 0; i < count; i++) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

enum class Split { kOneShot, kByteByByte, kRandom };
constexpr Split kAllSplits[] = {Split::kOneShot, Split::kByteByByte, Split::kRandom};

// Feeds msg to update(data, len) whole, a byte at a time, or in random
// pieces (empty pieces included).
template <typename Update>
void Feed(const Bytes &msg, Split how, std::mt19937 &rng, Update update) {
  const unsigned char *p = msg.data();
  std::size_t left = msg.size();
  if (how == Split::kOneShot) {
    update(p, (unsigned int)left);
    return;
  }
  while (left > 0) {
    std::size_t n = 1;
    if (how == Split::kRandom) {
      // Mostly short pieces around block sizes, sometimes long ones.
      std::size_t cap = (rng() % 4 == 0) ? 1000 : 130;
      n = rng() % (cap + 1);
      if (n > left) n = left;
    }
    update(p, (unsigned int)n);
    p += n;
    left -= n;
  }
}

}  // namespace engtest

#endif
