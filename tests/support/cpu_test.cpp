// The processor features read at start-up against what the kernel reports
// in /proc/cpuinfo (Linux clears the AVX and AVX-512 flags when it does not
// save their register state, which the library checks by XGETBV).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/cpu.h"

using namespace veska;

namespace {

TEST(Cpu, FeaturesAgreeWithTheKernelsFlags) {
#if !defined(__x86_64__) && !defined(__i386__)
  // The library reads no features here; a flags line, where there is one,
  // is that of the host processor an emulator runs on.
  GTEST_SKIP() << "not built for x86: no x86 flags describe this processor";
#endif
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string flag; words >> flag;) flags.insert(flag);
    break;
  }
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
  auto has = [&](std::initializer_list<const char *> names) {
    for (const char *name : names)
      if (flags.count(name) == 0) return false;
    return true;
  };
  const CpuFeatures f = CpuFeaturesOfProcessor();
  EXPECT_EQ(has({"adx", "bmi2"}), f.adxBmi2);
  EXPECT_EQ(has({"sha_ni", "ssse3", "sse4_1"}), f.sha);
  EXPECT_EQ(has({"pclmulqdq", "sse2"}), f.pclmul);
  EXPECT_EQ(has({"avx2"}), f.avx2);
  EXPECT_EQ(has({"avx512f", "avx512vl", "avx512ifma", "bmi2"}), f.avx512ifma);
}

}  // namespace
