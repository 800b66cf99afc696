// The Date / Time / Page Edit dialog: the date/time stamp and the page-number stamp the device prints by
// itself. The description chooses the layout: the full one (template 2055) for DateTimePage_DlgType 1, the
// simple one (191) otherwise; in the full layout PageNumberType 2 edits the start number in the Page Number
// Print Start Number dialog (any other type edits it in place). Changes go into the OEMDEV at once, checked
// and rolled back when refused; Cancel restores the OEMDEV as it was at opening.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK DateTimePageEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The template of the description's layout: 2055 or 191.
int DateTimePageTemplateId();
// The date sample and the enabled state of every control.
void UpdateDateTimePageControls(HWND dialog, LPCPROPSHEETPAGEW sheet);
// The dialog's tooltip window while it is open (the start-number dialog gives it to its checks).
HWND DateTimePageTooltip();
