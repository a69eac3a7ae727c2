// What the cipher methods tell the handlers about themselves.
#ifndef VESKA_METHODS_CIPHER_METHODS_H
#define VESKA_METHODS_CIPHER_METHODS_H

namespace veska {

// True for the table of one of the system's block-cipher methods (DES, DESX,
// triple DES, RC2, RC5, RC5-64). Their slots are not in the whole-message
// order, so a whole-message handler must never bind them.
bool VK_IsBlockCipherTable(const void *alga);

}  // namespace veska

#endif
