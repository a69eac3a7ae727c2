// Fixture: allowed includes only.
#include "base/a.h"
#include "low/down.h"
