// Algorithm-info and key-info types: constant objects compared by address.
// Each carries a distinct name, so no two can ever be folded into one.
#ifndef VESKA_CORE_INFO_TYPE_H
#define VESKA_CORE_INFO_TYPE_H

#include "core/objects.h"

namespace veska {

class AlgorithmHandler;

struct AlgorithmInfoTypeVTable {
  // Checks the record, copies it into the object's pool and caches it.
  int (*AddInfo)(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info);
  // Builds the handler; null for an info-only type.
  AlgorithmHandler *(*NewHandler)(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg);
  // Builds this type's record from other info of the object.
  int (*MakeInfo)(const AlgorithmInfoType *type, void **info, VK_ALGORITHM_OBJ alg);
};

}  // namespace veska

// The public header names these two records, so they stay global.
struct AlgorithmInfoType {
  const veska::AlgorithmInfoTypeVTable *vtable;  // null for address-only markers
  const char *name;
  unsigned int resettableFlag;  // flag that lets the type be set on an object with info
  const void *extra;            // type-specific constants, or null
};

struct KeyInfoType {
  int (*AddInfo)(VK_KEY_OBJ key, const void *info);  // null for markers
  int (*MakeInfo)(void **info, VK_KEY_OBJ key);
  const char *name;
};

namespace veska {

// Extra constants of the types that work through a digest: the password-
// based types name their digest, the RSA signature type its digest and the
// digest's BER type.
struct AITDigestExtra {
  const AlgorithmInfoType *digestType;
  const AlgorithmInfoType *digestBERType;  // null where the type has none
};

// What a caller's selector answers: 0 and its type from an algorithm-info
// selector, 1 from a key-info one. A C caller may pass either kind where
// the other belongs (the pointer types differ, so it takes a cast): the
// call runs it through the type given, and the answer tells the kinds
// apart. Clang's function-type check would report that call; it is off in
// these two routines alone.
#if defined(__clang__)
#define VK_ANY_SELECTOR_KIND __attribute__((no_sanitize("function")))
#else
#define VK_ANY_SELECTOR_KIND
#endif
VK_ANY_SELECTOR_KIND inline int CallSelector(VK_ALGORITHM_INFO_SELECTOR selector,
                                             const AlgorithmInfoType **type) {
  return selector(type);
}
VK_ANY_SELECTOR_KIND inline int CallSelector(VK_KEY_INFO_SELECTOR selector,
                                             const KeyInfoType **type) {
  return selector(type);
}
#undef VK_ANY_SELECTOR_KIND

// Defines an info type object (C linkage, so the public header names it)
// and a selector that answers it.
#define VK_DEFINE_AIT(typeName, vtable, resettable, extra) \
  extern "C" const AlgorithmInfoType typeName = {&(vtable), #typeName, (resettable), (extra)}
#define VK_DEFINE_AI(selector, typeName)                    \
  extern "C" int selector(const AlgorithmInfoType **type) { \
    *type = &(typeName);                                    \
    return 0;                                               \
  }
#define VK_DEFINE_KI(selector, typeName)              \
  extern "C" int selector(const KeyInfoType **type) { \
    *type = &(typeName);                              \
    return 1;                                         \
  }

// Shared routines of the info types.
int VK_AlgorithmInfoTypeMakeError(const AlgorithmInfoType *type, void **info, VK_ALGORITHM_OBJ alg);
int VK_KeyInfoTypeMakeError(void **info, VK_KEY_OBJ key);
// Caches {type, null}; the record is ignored.
int AITNullAddInfo(const AlgorithmInfoType *type, VK_ALGORITHM_OBJ alg, const void *info);

}  // namespace veska

#endif
