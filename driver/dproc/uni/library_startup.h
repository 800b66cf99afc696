// Start-up and shutdown of the user-interface library TRAXQELU: everything process-wide is prepared once,
// when a process loads the library, and released when it unloads it. Pages, exports and the device
// library's dialogs then read tables that are already filled.
//
// The attach takes the library's file name: every sibling (resource libraries, TRAXQELO, TRAXQELD, the
// description files) is found beside it. A host that runs the library's code linked into its own program
// runs the same attach with the name the library has in the driver folder.
#pragma once

#include <platform/win32.h>

#include "constraint_file.h"

// The library's entry routine: process attach runs the attach, process detach the detach; other reasons do
// nothing. TRUE for every reason: the load never fails on the attach's account.
BOOL OnProcessAttachDetach(HMODULE module, DWORD reason);

// The attach under a given file name (module may be null when the code runs linked into a host program).
void AttachUiLibrary(HMODULE module, LPCWSTR libraryFile);
// The detach: releases everything the attach prepared, in reverse.
void DetachUiLibrary();

// What the attach holds.
struct UiLibraryState {
  HMODULE hModule;           // the library's own module
  WCHAR szFile[MAX_PATH];    // the file name the attach was given
  HMODULE hImageResources;   // TRAXQELR (null when missing)
  HMODULE hDialogResources;  // TRAXQELS (null when missing)
  bool attached;
};
const UiLibraryState& GetUiLibraryState();
// The constraint-file header the attach read.
VdfConstraintHeader* UiConstraintHeader();

// The image and string resource library (exported as GetImgResInst).
DRIVER_EXPORT HINSTANCE WINAPI GetImgResInst();
