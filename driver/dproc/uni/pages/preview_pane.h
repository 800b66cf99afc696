// The preview pane of the document pages: which view the owner-drawn preview control shows (paper, quality
// or printer view), the view toggle (1130) and its caption, the control's scroll bars, and the Printer Info
// button (1201) that opens the device's web page. The printer view's request record is filled here too.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <string>

#include "printer_view_request.h"
#include "sheet_context.h"

inline constexpr DWORD kPreviewFromSnapshot = 0x10000;  // DrawPreviewPane's flag while a sub-dialog is open

// Paints the preview control's item for the page of that hook id.
void DrawPreviewPane(int32_t hookId, HWND page, HDC dc, const RECT* item, LPCPROPSHEETPAGEW pageParam, DWORD flags);
// The page skeleton's preview step.
void ProcessPreviewMessage(uint32_t hookId, HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterPreviewControl(int32_t hookId, HWND page, LPCPROPSHEETPAGEW pageParam);
void ResetPreviewScroll(int32_t hookId, HWND page, int ignored, LPCPROPSHEETPAGEW pageParam);
void EnablePrinterInfoButton(HWND page, LPCPROPSHEETPAGEW pageParam);
// The page's preview control by hook id (1235, 1104 or 1236), or null.
HWND GetPreviewControl(int32_t hookId, HWND page);
void UpdateViewToggleText(int32_t hookId, HWND page, int32_t toggle);
LRESULT CALLBACK PreviewControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
void ScrollPreviewHorizontally(HWND control, WPARAM wParam);
void ScrollPreviewVertically(HWND control, WPARAM wParam);

// The sunken frame every view draws around its rectangle.
void DrawPreviewFrame(HDC dc, const RECT* rect);

// The device's web page for the sheet's device address: "http://HOST/" with an IPv6 address bracketed and
// cut at its zone; empty when the address is empty or holds anything but host characters.
WString BuildPrinterInfoUrl(const char* deviceAddress);

// Fills the zeroed record from the sheet (mode 1 current settings, 0 device configuration); a sheet without
// a DevOption leaves it all zero.
void BuildPrinterViewRequest(uint8_t mode, LPCPROPSHEETPAGEW pageParam, PrinterViewRequest* out);
