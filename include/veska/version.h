/* The version text programs show. */
#ifndef VESKA_VERSION_H
#define VESKA_VERSION_H

#define VESKA_VERSION "4.1"

#endif
