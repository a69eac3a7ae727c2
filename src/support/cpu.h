// Processor features for the kernels that have a path using special
// instructions beside their portable one.
//
// The pattern every accelerated kernel follows: the kernel has its own file
// beside the portable one (sha1.cpp and sha1_x86.cpp); the context chooses
// its kernel at Init from a CpuFeatures value and keeps the choice in its own
// record; Init has a form that takes the features, and tests pass
// kPortableOnly to it to run the portable kernel on any machine. Nothing
// process-wide is ever switched.
#ifndef VESKA_SUPPORT_CPU_H
#define VESKA_SUPPORT_CPU_H

namespace veska {

struct CpuFeatures {
  bool adxBmi2 = false;  // MULX (BMI2) and ADCX/ADOX (ADX): integer multiplication
  bool sha = false;      // SHA extensions with SSSE3 and SSE4.1: the SHA-1 compression
  bool pclmul = false;   // carry-less multiplication (PCLMULQDQ): binary-field products
  bool avx2 = false;     // 256-bit integer vectors, YMM state saved by the OS: the table gather
  // AVX-512 F and VL with the 52-bit multiply-adds (IFMA), ZMM and mask state
  // saved by the OS, and BMI2: the radix-2^52 Montgomery kernel
  bool avx512ifma = false;
};

// No special instructions: every kernel takes its portable path.
inline constexpr CpuFeatures kPortableOnly{};

// The features of the processor the program runs on. They are read once
// while the program starts, before any call can run, and never change
// afterwards: calling this takes no lock and writes nothing. (Reading CPUID
// at every Init would cost microseconds under a hypervisor.) A call made from
// another start-up routine before the read sees kPortableOnly, which is
// always correct.
extern const CpuFeatures kProcessorFeatures;
inline CpuFeatures CpuFeaturesOfProcessor() { return kProcessorFeatures; }

}  // namespace veska

#endif
