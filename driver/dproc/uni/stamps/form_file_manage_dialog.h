// The Overlay Form file Management dialog (template 127, or 194 for the second manager type): for models
// whose overlay forms live on the device, it edits the sheet's DeviceFormList - which of the forms the
// device reports the driver offers (Driver Form List), and entries typed by hand. Each list-view row owns a
// copy of its DeviceFormNode; OK rebuilds the sheet's list from the rows.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

inline constexpr int kAvailableFormList = 1563;
inline constexpr int kDriverFormList = 1568;

INT_PTR CALLBACK FormFileManageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The template of the description's PrinterOverlay_MgrType: 194 for type 2, else 127.
int FormFileManageTemplateId();

// The display name of the first OvlForm_Location row with that id into buffer (size units); false when no
// row has it (the buffer is not touched).
bool GetOverlayLocationName(int32_t location, WCHAR* buffer, size_t size);
// Columns 0 and 1 of a list as wide as their widest texts (column 0 with room for the mark), at least 50.
void FitFormListColumns(HWND dialog, int listId);
