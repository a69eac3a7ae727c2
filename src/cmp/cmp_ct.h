// Declassification for the constant-time check (tests/ctgrind/run): a value
// computed from secrets whose value is public by design (a range check that
// always passes for valid input, a result about to be published) is marked
// so that memcheck does not report the branches on it. Outside that build
// it is nothing.
#ifndef VESKA_CMP_CMP_CT_H
#define VESKA_CMP_CMP_CT_H

#if defined(VESKA_CTGRIND)
#include <valgrind/memcheck.h>
#define VESKA_DECLASSIFY(pointer, length) (void)VALGRIND_MAKE_MEM_DEFINED(pointer, length)
#else
#define VESKA_DECLASSIFY(pointer, length) ((void)(pointer), (void)(length))
#endif

#endif
