// The bounded redraw every handler that hands random bytes to an engine
// shares: draw, let the engine try them, and draw again while it finds the
// draw degenerate (ALG_ERR_RETRY), at most maxDraws times.
#ifndef VESKA_HANDLERS_REDRAW_H
#define VESKA_HANDLERS_REDRAW_H

#include "support/memory.h"
#include "engines/status.h"
#include "methods/chooser.h"

namespace veska {

// draw() fills bytes (length octets) and answers a public status; attempt()
// runs the engine on them and answers an engine status. A failed draw is
// answered as it is; otherwise the last engine status, converted (the retry
// code still standing after maxDraws draws included). bytes is wiped on
// every path out, by wipe.
template <class Draw, class Attempt>
int RedrawWhileDegenerate(unsigned char *bytes, unsigned int length, int maxDraws, Draw &&draw,
                          Attempt &&attempt, void (*wipe)(void *, unsigned int) = VK_Wipe) {
  int status = ALG_ERR_RETRY;
  for (int i = 0; i < maxDraws && status == ALG_ERR_RETRY; ++i) {
    const int drawn = draw();
    if (drawn != 0) {
      wipe(bytes, length);
      return drawn;
    }
    status = attempt();
  }
  wipe(bytes, length);
  return VK_EngineStatus(status);
}

}  // namespace veska

#endif
