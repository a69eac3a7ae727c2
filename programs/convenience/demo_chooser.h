/* The chooser every demo and the convenience interface pass to their Init
 * calls: device and hardware methods first, so calls walk past them (no key
 * of ours has a device form) to the software method of the same info type. */
#ifndef VESKA_PROGRAMS_DEMO_CHOOSER_H
#define VESKA_PROGRAMS_DEMO_CHOOSER_H

#include "veska.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const AlgorithmMethod *const DEMO_ALGORITHM_CHOOSER[];

#ifdef __cplusplus
}
#endif

#endif
