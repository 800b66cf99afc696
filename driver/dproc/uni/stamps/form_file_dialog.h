// The form file dialog: a save dialog for a new overlay form file (create mode, the capture set-up of the UI
// plug-in) or an open dialog for an existing one (import mode), with a Form Name field.
#pragma once

#include <platform/win32.h>

#include "form_file.h"

// Non-zero when the user chose a file: the request's path holds it and, in create mode, its form name the
// typed name (at most 63 characters). 0 for a null request, Cancel, a failing dialog or a request path whose
// folder does not fit. The chosen folder is remembered as the printer's "FormInitialDir".
DRIVER_EXPORT BOOL WINAPI GetFormFileName(FormFileRequest* request);
// The hook of the file dialog's child template 108.
INT_PTR CALLBACK SelectFormFileHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
