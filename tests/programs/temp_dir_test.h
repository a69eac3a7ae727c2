// A test fixture with a fresh temporary directory, removed with all it
// holds after each test, and its file helpers.
#ifndef VESKA_TESTS_PROGRAMS_TEMP_DIR_TEST_H
#define VESKA_TESTS_PROGRAMS_TEMP_DIR_TEST_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vktest {

// Each path helper builds on dir_, so SetUp has to succeed before a test uses them. A derived
// fixture that overrides SetUp or TearDown must call the versions here itself: without SetUp dir_
// is empty and Path("x") would name "/x", and without TearDown the directory stays behind.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/veska_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With the error_code overload a failed removal is reported as a test failure instead of an
    // exception.
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
    EXPECT_FALSE(error) << error.message();
  }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  void Put(const std::string &name, const std::vector<unsigned char> &data) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()),
               static_cast<std::streamsize>(data.size()));
  }
  void PutText(const std::string &name, const std::string &text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::vector<unsigned char> Get(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string &name) const { return access(Path(name).c_str(), F_OK) == 0; }
  // Every name in the directory, temporary files included, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in an unspecified order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

}  // namespace vktest

#endif
