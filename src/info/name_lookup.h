// Names looked up in the system's name tables: compared after the ASCII
// capitals are lowered, in a buffer of fixed size.
#ifndef VESKA_INFO_NAME_LOOKUP_H
#define VESKA_INFO_NAME_LOOKUP_H

namespace veska {

constexpr unsigned int kNameLookupBuffer = 40;

// Lowers the ASCII capitals of name into out (zero-terminated). False for a
// null name or one of kNameLookupBuffer characters or more: such a name is
// never found.
bool VK_LowerName(char out[kNameLookupBuffer], const char *name);

}  // namespace veska

#endif
