// Scope-bound integer for engine scratch values: built empty, destroyed
// (its words zeroed before they are freed) on every path out of the scope.
#ifndef VESKA_ENGINES_ENGINE_INT_H
#define VESKA_ENGINES_ENGINE_INT_H

#include "cmp/cmp.h"

namespace veska {

struct EngineInt {
  CMPInt v;
  EngineInt() { CMP_Constructor(&v); }
  ~EngineInt() { CMP_Destructor(&v); }
  EngineInt(const EngineInt &) = delete;
  EngineInt &operator=(const EngineInt &) = delete;
  CMPInt *operator&() { return &v; }
  const CMPInt *operator&() const { return &v; }
};

}  // namespace veska

#endif
