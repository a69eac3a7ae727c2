/* Algorithm-info and key-info types: the AI_ and KI_ selectors an
 * application passes to the set and get calls, and the AIT_ and KIT_ type
 * objects its own methods may name. */
#ifndef VESKA_INFO_H
#define VESKA_INFO_H

#include "veska/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raw key bytes: record ITEM. */
int KI_Item(const KeyInfoType **type);
extern const KeyInfoType KITItem;

#ifdef __cplusplus
}
#endif

#endif
