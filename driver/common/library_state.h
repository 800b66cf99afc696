// The process-wide state of the common library, as a whole.
//
// Each code library links its own copy of this library. What the copy builds for the whole process
// (the default device options, the message pools, the auth message texts, the key material and cached
// printer phrases, the image resource library it loaded itself) lives until the code library unloads:
// its DLL_PROCESS_DETACH calls ReleaseCommonLibraryState last, after freeing what it owns itself (its
// device description, media lists and so on).
//
// Tables held in static objects (the description-built lists and labels, the feature switch indexes)
// need no release: their storage goes with the library image.
#pragma once

#include <platform/win32.h>

// Frees every process-wide table of the common library through that table's own free function and
// forgets the handles it opened. Safe to call more than once and when nothing was built; afterwards
// the tables read as before their first use (empty lists, built-in defaults) and are built again on
// demand.
void ReleaseCommonLibraryState();
