// What PrintBuf prints for some bytes, as a string: the samples' expected
// transcripts are built from it.
#ifndef VESKA_TESTS_PROGRAMS_DUMP_TEXT_H
#define VESKA_TESTS_PROGRAMS_DUMP_TEXT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tstdlib.h"

namespace vktest {

inline std::string Dump(const std::vector<unsigned char> &bytes) {
  testing::internal::CaptureStdout();
  PrintBuf(bytes.data(), static_cast<unsigned int>(bytes.size()));
  return testing::internal::GetCapturedStdout();
}

}  // namespace vktest

#endif
