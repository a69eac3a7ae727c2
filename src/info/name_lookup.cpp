/*
 * Lowers names for table lookup; after a false result the buffer may be partly written and
 * unterminated, so don't read it.
 */
#include "info/name_lookup.h"

namespace veska {

bool VK_LowerName(char out[kNameLookupBuffer], const char *name) {
  if (name == nullptr) return false;
  unsigned int i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i + 1 >= kNameLookupBuffer) return false;
    char c = name[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  out[i] = '\0';
  return true;
}

}  // namespace veska
