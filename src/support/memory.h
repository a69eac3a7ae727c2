// Memory helpers over the application's T_ routines.
#ifndef VESKA_SUPPORT_MEMORY_H
#define VESKA_SUPPORT_MEMORY_H

#include <cstddef>

#include "veska/t_routines.h"

namespace veska {

// Clears len bytes with T_memset in a way the optimiser cannot remove, even
// when the block is freed right after. Null or length 0 does nothing.
void VK_Wipe(void *p, unsigned int len);

// Clears len bytes by plain stores the optimiser cannot remove, without the
// T_ routines: for blocks that stay allocated where the application's T_
// routines saw no clear before (their calls are observable). Null or length
// 0 does nothing.
void VK_WipeUntraced(void *p, unsigned int len);

// VK_Wipe then T_free. Null is ignored.
void VK_WipeAndFree(void *p, unsigned int len);

// Base for every class the library allocates: new and delete go through the
// T_ routines, and new answers null instead of throwing when memory runs out.
struct VK_TAllocated {
  static void *operator new(std::size_t size) noexcept;
  static void operator delete(void *p) noexcept;
};

}  // namespace veska

#endif
