// The composition of copy protect: the second page of the Copy Protect dialog (template 2145, or the short
// layout 192 with dialog type 2), which the driver-mode dialog also runs on its own window. A copy-protect
// pattern (effect, placement, pattern, colour) or a stamp (placement, colour).
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK CopyGuardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
