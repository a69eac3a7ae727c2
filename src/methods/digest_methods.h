// What a chooser walk comes to for the library's own digest methods.
#ifndef VESKA_METHODS_DIGEST_METHODS_H
#define VESKA_METHODS_DIGEST_METHODS_H

#include "methods/chooser.h"

namespace veska {

// AlgaChoiceChoose for a digest handler (the only direction, no extra
// word), with one shortcut. The MD2, MD5, SHA-1 and MD tables answer Query
// with their engine's context size and only start the engine in Init, so
// when the walk's first candidate is one of them, names no key form, and
// finds the context already of that size with no destructor, the walk would
// resize nothing, install nothing and bind it: the shortcut binds it after
// the engine's start alone. That is every new message on the method of the
// last one.
int DigestChoose(AlgorithmHandler *handler, AlgaChoice *choice, VK_KEY_OBJ key,
                 AlgorithmChooser chooser, SurrenderContext *surrender);

}  // namespace veska

#endif
