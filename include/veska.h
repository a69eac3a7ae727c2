/* veska: the one header an application includes. Usable from C and C++. */
#ifndef VESKA_H
#define VESKA_H

#include "veska/t_routines.h"
#include "veska/types.h"
#include "veska/status.h"
#include "veska/methods.h"
#include "veska/interface.h"
#include "veska/info.h"
#include "veska/info_ec.h"
#include "veska/catalogue.h"
#include "veska/version.h"

#endif
