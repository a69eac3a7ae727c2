// Scope-bound integer for engine scratch values: built empty, destroyed
// (its words zeroed before they are freed) on every path out of the scope.
#ifndef VESKA_ENGINES_ENGINE_INT_H
#define VESKA_ENGINES_ENGINE_INT_H

#include "cmp/cmp.h"
#include "support/owned.h"

namespace veska {

using EngineInt = Owned<CMPInt, CMP_Constructor, CMP_Destructor>;

}  // namespace veska

#endif
