// The resizable context that holds a method's engine state.
#include "support/memory.h"
#include "core/objects.h"

namespace veska {

void ResizeContextConstructor(ResizeContext *rc) {
  rc->context = nullptr;
  rc->size = 0;
  rc->destructor = nullptr;
}

int ResizeContextRebuild(ResizeContext *rc, unsigned int size) {
  if (rc->destructor != nullptr) {
    // The destructor runs before any clearing, since it may need the state held in the block.
    rc->destructor(rc->context);
    rc->destructor = nullptr;
  }
  if (size == rc->size) return 0;
  // Cleared before the resize because T_realloc may move the block and free the old one with its
  // bytes intact. The old contents are therefore not carried over.
  VK_Wipe(rc->context, rc->size);
  void *moved = T_realloc(rc->context, size);
  if (moved == nullptr) {  // T_realloc released the old block
    rc->context = nullptr;
    rc->size = 0;
    return VK_ERR_MEMORY;
  }
  rc->context = moved;
  rc->size = size;
  return 0;
}

void ResizeContextDestructor(ResizeContext *rc) {
  // Runs on the intact block; wiping and freeing come after it.
  if (rc->destructor != nullptr) rc->destructor(rc->context);
  rc->destructor = nullptr;
  VK_WipeAndFree(rc->context, rc->size);
  rc->context = nullptr;
  rc->size = 0;
}

}  // namespace veska
