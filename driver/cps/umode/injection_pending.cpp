// Emitters of the overlay forms that are not part of this library yet: each fails loudly (nothing written,
// ERROR_CALL_NOT_IMPLEMENTED) so that a job needing them is never taken for a finished one.
#include "injection_dispatch.h"

namespace {

int NotImplemented() {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0;
}

}  // namespace

int EmbedSoftOverlayForm(DEVOBJ*, IPrintOemDriverPS*, int16_t) { return NotImplemented(); }
int EmitOverlaySetup(DEVOBJ*, IPrintOemDriverPS*, int) { return NotImplemented(); }
int EmitPrinterOverlay(DEVOBJ*, IPrintOemDriverPS*) { return NotImplemented(); }
