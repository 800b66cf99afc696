// The Overlay Information dialog: which overlay form a job prints and how - on which pages and, for form
// files, behind or in front of the page content. Form files (overlay kinds 1 and 2) use template 119, or
// 212 with a second form for the pages after the first; forms on the device (kind 0) use template 195,
// whose list the Overlay Form file Management dialog edits. The page that opens it sets the SheetUiState's
// CurrentOverlayForm and OtherPagesOverlayForm to the nodes shown as chosen.
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr int kOverlayFormListBox = 1326;
inline constexpr int kOtherPagesFormListBox = 3169;
inline constexpr int kOverlayInfoTable = 3170;
inline constexpr int kOverlayInfoText = 1436;

// Fills the form list boxes 1326 and 3169 of the dialog (either may be missing) with the sheet's form files, or
// 1326 with the device forms of the driver list, as "file (form) location"; item data = the node. The sheet is
// the page record in the dialog's DWLP_USER.
void FillHostFormListBoxes(HWND dialog);
void FillDeviceFormListBox(HWND dialog);

INT_PTR CALLBACK OverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The template of the description's overlay kind: 195 for forms on the device, else 212 when
// SoftOverlay_DlgType is 2, else 119.
int OverlayInfoTemplateId();
// The hook id: 195 for forms on the device, 119 for form files on both their templates.
int32_t OverlayInfoHookId();
// The paper name of a form file's size (0.1 mm): the first paper of the description with that size (the
// custom size not counted), else the custom size's name, else empty.
void FormPaperName(int32_t width, int32_t length, WCHAR* out, size_t units);
