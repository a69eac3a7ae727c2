// Reference T_ routines over the platform's C library. Programs link these;
// applications may supply others that keep the same contract.
#include <cstdlib>
#include <cstring>

#include "veska/t_routines.h"

extern "C" {

void T_memset(void *p, int value, unsigned int len) {
  if (len != 0) std::memset(p, value, len);
}

void T_memcpy(void *dst, const void *src, unsigned int len) {
  if (len != 0) std::memcpy(dst, src, len);
}

void T_memmove(void *dst, const void *src, unsigned int len) {
  if (len != 0) std::memmove(dst, src, len);
}

int T_memcmp(const void *a, const void *b, unsigned int len) {
  if (len == 0) return 0;
  return std::memcmp(a, b, len);
}

void *T_malloc(unsigned int size) { return std::malloc(size == 0 ? 1 : size); }

void *T_realloc(void *p, unsigned int size) {
  if (p == nullptr) return std::malloc(size == 0 ? 1 : size);
  void *moved = std::realloc(p, size == 0 ? 1 : size);
  if (moved == nullptr) std::free(p);  // the contract: the old block is gone
  return moved;
}

void T_free(void *p) {
  if (p != nullptr) std::free(p);
}

unsigned int T_strlen(const char *s) { return static_cast<unsigned int>(std::strlen(s)); }

void T_strcpy(char *dst, const char *src) { std::strcpy(dst, src); }

int T_strcmp(const char *a, const char *b) { return std::strcmp(a, b); }

}  // extern "C"
