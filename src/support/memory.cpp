#include "support/memory.h"

namespace veska {

namespace {
// Called through a volatile pointer so the store cannot be proven dead.
void (*volatile wipe_memset)(void *, int, unsigned int) = T_memset;
}  // namespace

void VK_Wipe(void *p, unsigned int len) {
  if (p == nullptr || len == 0) return;
  wipe_memset(p, 0, len);
  // The block is observed after the clear, so the clear stays.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

void VK_WipeUntraced(void *p, unsigned int len) {
  if (p == nullptr || len == 0) return;
  __builtin_memset(p, 0, len);
  // As in VK_Wipe: the block is observed after the clear, so the clear stays.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

void VK_WipeAndFree(void *p, unsigned int len) {
  if (p == nullptr) return;
  VK_Wipe(p, len);
  T_free(p);
}

void *VK_TAllocated::operator new(std::size_t size) noexcept {
  if (size > 0xffffffffu) return nullptr;
  return T_malloc(static_cast<unsigned int>(size));
}

void VK_TAllocated::operator delete(void *p) noexcept { T_free(p); }

}  // namespace veska
