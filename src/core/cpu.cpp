#include "core/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

struct Features {
  bool adxBmi2 = false;
  bool sha = false;
  bool pclmul = false;
};

Features Read() {
  Features f;
  unsigned int a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  f.pclmul = ((c >> 1) & 1) && ((d >> 26) & 1);  // PCLMULQDQ with SSE2
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  f.adxBmi2 = ((b >> 19) & 1) && ((b >> 8) & 1);
  f.sha = ((b >> 29) & 1) && ssse3 && sse41;
  return f;
}

// Constant after start-up: read before main, and on first use by any other
// static initialiser.
const Features &Cpu() {
  static const Features features = Read();
  return features;
}

}  // namespace

bool VK_CpuHasAdxBmi2() { return Cpu().adxBmi2; }
bool VK_CpuHasSha() { return Cpu().sha; }
bool VK_CpuHasPclmul() { return Cpu().pclmul; }

#else

bool VK_CpuHasAdxBmi2() { return false; }
bool VK_CpuHasSha() { return false; }
bool VK_CpuHasPclmul() { return false; }

#endif
