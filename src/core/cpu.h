// Processor features, read once with CPUID, for the kernels that have a
// path using special instructions beside their portable one.
#ifndef VESKA_CORE_CPU_H
#define VESKA_CORE_CPU_H

// MULX (BMI2) and ADCX/ADOX (ADX): the integer multiplication kernels.
bool VK_CpuHasAdxBmi2();
// SHA extensions with SSSE3 and SSE4.1: the SHA-1 compression.
bool VK_CpuHasSha();
// Carry-less multiplication (PCLMULQDQ): binary-field products.
bool VK_CpuHasPclmul();

#endif
