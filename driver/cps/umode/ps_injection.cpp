// The injection handler of the host's job stream.
#include "render_plugin.h"

// The job header, setup commands, N-up, image shift, watermark, overlay, separator and trailer texts are
// written here at their injection points. None of them is part of this library yet, so no injection point
// writes anything; every index is still answered as handled, as the host expects.
BOOL HandlePsInjection(DEVOBJ*, DWORD, PVOID, DWORD, IPrintOemDriverPS*) { return TRUE; }
