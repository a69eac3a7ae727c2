/* Records shared by every part of the interface. */
#ifndef VESKA_TYPES_H
#define VESKA_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

/* A byte string: key components, parameters, encodings, octet-string integers. */
typedef struct ITEM {
  unsigned char *data;
  unsigned int len;
} ITEM;

/* Long operations poll Surrender(handle); a non-zero answer cancels them (519). */
typedef struct SurrenderContext {
  int (*Surrender)(void *handle);
  void *handle;
  void *reserved;
} SurrenderContext;

/* Handles. The records behind them belong to the library. */
typedef struct AlgorithmWrap *VK_ALGORITHM_OBJ;
typedef struct VK_Key *VK_KEY_OBJ;

/* Info types are named by selector functions: an AI_ selector stores its
 * algorithm-info type and answers 0, a KI_ selector stores its key-info type
 * and answers 1. The set and get calls test the answer crosswise. */
typedef struct AlgorithmInfoType AlgorithmInfoType;
typedef struct KeyInfoType KeyInfoType;
typedef int (*VK_ALGORITHM_INFO_SELECTOR)(const AlgorithmInfoType **infoType);
typedef int (*VK_KEY_INFO_SELECTOR)(const KeyInfoType **infoType);

/* The object's extended-error record; method routines receive its address. */
typedef struct VK_ExtendedError VK_ExtendedError;

#ifdef __cplusplus
}
#endif

#endif
