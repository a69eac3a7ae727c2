// Fixture: an allowed include, then one the table forbids.
#include "base/a.h"
#include "high/up.h"
