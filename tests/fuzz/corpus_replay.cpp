// Runs a fuzz target over every file of a corpus directory, as libFuzzer
// would run it once per input, and checks that each input leaves no block
// allocated. Exit status 0 when every input was run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/t_counting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// A target's one-time set-up, as libFuzzer runs it before the first input:
// what it keeps for the whole run is not a leak of any input.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in %s\n", argv[1]);
    return 1;
  }
  int failures = 0;
  for (const auto &path : inputs) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    long before = vktest::LiveBlocks();
    // Every prefix as well: truncated encodings are the commonest bad input.
    for (size_t len = 0; len <= bytes.size(); ++len) LLVMFuzzerTestOneInput(bytes.data(), len);
    if (vktest::LiveBlocks() != before) {
      std::fprintf(stderr, "%s: %ld blocks left\n", path.string().c_str(),
                   vktest::LiveBlocks() - before);
      ++failures;
    }
  }
  std::printf("%zu inputs, %d leaking\n", inputs.size(), failures);
  return failures == 0 ? 0 : 1;
}
