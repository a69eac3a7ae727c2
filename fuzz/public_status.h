// Every public call answers 0 or a public code (512 and up): an engine or
// codec status (1..511) or a negative value leaving one is a fault.
#ifndef VESKA_FUZZ_PUBLIC_STATUS_H
#define VESKA_FUZZ_PUBLIC_STATUS_H

inline int Public(int status) {
  if (status < 0 || (status > 0 && status < 512)) __builtin_trap();
  return status;
}

#endif
