// Device key-generation info as the algorithm object keeps it.
#ifndef VESKA_INFO_TOKEN_H
#define VESKA_INFO_TOKEN_H

#include "core/info_type.h"

namespace veska {

// The cached copy of a SymKeyTokenGenParams record, completed from the
// cipher table.
struct SymKeyTokenGenInfo {
  void *words[4];        // passed through unchanged
  char *name;            // the cipher's canonical name (a pool copy)
  void *reserved;        // null
  unsigned int keyType;  // the cipher's key-type number
  unsigned char *oid;    // the cipher's key object identifier (pool copy)
  unsigned int oidLen;
  int (*weakKeyTest)(const unsigned char *key);  // or null
  void (*parity)(unsigned char *key);            // or null
};

// Copies the two byte strings of a token record into the key's pool and
// points the destination at them.
int KITFillOutTokenInfo(VK_KEY_OBJ key, TokenKeyInfo *destination, const TokenKeyInfo *source);

}  // namespace veska

#endif
