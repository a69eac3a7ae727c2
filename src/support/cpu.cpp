#include "support/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace veska {

namespace {

CpuFeatures Read() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  f.pclmul = ((c >> 1) & 1) && ((d >> 26) & 1);  // PCLMULQDQ with SSE2
  // AVX needs the OS to save YMM state: OSXSAVE, then XCR0's SSE and AVX
  // bits; AVX-512 the opmask and both ZMM halves' bits besides.
  bool ymm = false, zmm = false;
  if (((c >> 27) & 1) && ((c >> 28) & 1)) {
    unsigned int lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    ymm = (lo & 0x06) == 0x06;
    zmm = (lo & 0xe6) == 0xe6;
  }
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  f.adxBmi2 = ((b >> 19) & 1) && ((b >> 8) & 1);
  f.sha = ((b >> 29) & 1) && ssse3 && sse41;
  f.avx2 = ((b >> 5) & 1) && ymm;
  const bool avx512f = (b >> 16) & 1, ifma = (b >> 21) & 1, vl = (b >> 31) & 1;
  f.avx512ifma = avx512f && ifma && vl && zmm && ((b >> 8) & 1);
#endif
  return f;
}

}  // namespace

// Initialised with the program's other static objects, before main; no
// routine writes it afterwards.
extern const CpuFeatures kProcessorFeatures = Read();

}  // namespace veska
