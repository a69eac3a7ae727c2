/* The algorithm methods an application lists in its chooser. */
#ifndef VESKA_CATALOGUE_H
#define VESKA_CATALOGUE_H

#include "veska/methods.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Digests (AI_MD2, AI_MD5, AI_SHA1, AI_MD) and the MAC (AI_MAC). */
extern const AlgorithmMethod AM_MD2;
extern const AlgorithmMethod AM_MD5;
extern const AlgorithmMethod AM_SHA;
extern const AlgorithmMethod AM_MD;
extern const AlgorithmMethod AM_MAC;

#ifdef __cplusplus
}
#endif

#endif
