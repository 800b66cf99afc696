// The injection handler of the host's job stream.
#include "injection_dispatch.h"
#include "render_plugin.h"

// What the printer needs at each injection point is written by the dispatcher; every index is answered as
// handled, as the host expects.
BOOL HandlePsInjection(DEVOBJ* devobj, DWORD index, PVOID, DWORD, IPrintOemDriverPS* driver) {
  return DispatchPsInjection(devobj, index, driver);
}
