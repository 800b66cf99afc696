// The procedure of the Color Setting dialog (templates 122-128 and 2505-2590 of the dialog library), which
// ShowColorSettingDialog runs.
#pragma once

#include <platform/win32.h>

// For now the dialog runs its template with the common message handler and ends on OK or Cancel; the
// colour settings themselves are not edited yet.
INT_PTR CALLBACK ColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
