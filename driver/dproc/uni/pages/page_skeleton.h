// The fixed sequence every document page runs for each message before its own switch, and the switch's
// common shape. A page procedure is a thin export that hands its constants and handlers to
// DocumentPageSkeleton.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <span>

#include "sheet_context.h"

// What differs between the pages besides their handlers.
struct DocumentPageConstants {
  int32_t hookId;        // passed to the device library's hook, the preview and the My Tab services
  uint16_t logoNumber;   // DrawLogoImage's picture
  DWORD helpContext;     // PSN_HELP
  const DWORD* helpMap;  // pairs of control id and context id (-1 none), ended by two zeros
  bool previewFirst;     // the preview step runs before the paper-list step (Basics, Other, Cover Page, My Tab)
};

// The page's own parts of the switch; a null handler answers 0.
struct DocumentPageHandlers {
  INT_PTR (*init)(HWND page, LPCPROPSHEETPAGEW pageParam);  // after the record is in DWLP_USER
  INT_PTR (*command)(HWND page, WPARAM wParam, LPARAM lParam);
  INT_PTR (*setActive)(HWND page, LPCPROPSHEETPAGEW pageParam);
  INT_PTR (*killActive)(HWND page, LPCPROPSHEETPAGEW pageParam);
  void (*apply)(HWND page, LPCPROPSHEETPAGEW pageParam);  // the last write-back before the host hears of it
  INT_PTR (*otherNotify)(HWND page, const NMHDR* header, LPARAM lParam);  // notifications not listed
  INT_PTR (*drawItem)(HWND page, const DRAWITEMSTRUCT* item);
  INT_PTR (*measureItem)(HWND page, MEASUREITEMSTRUCT* item);
  INT_PTR destroyResult;  // what WM_DESTROY answers
  // A page that handles some messages in its own way (My Tab): asked first in the switch; *handled set to
  // true takes its result instead of the common handling.
  INT_PTR (*own)(HWND page, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) = nullptr;
  // A page with the hidden text-fit diagnostic: while the diagnostic is on, the help key (PSN_HELP) runs it with
  // the diagnostic's mode instead of any other handling.
  void (*clipTest)(HWND page, DWORD mode) = nullptr;
};

// The page record kept in the page window's DWLP_USER slot (null before WM_INITDIALOG).
LPCPROPSHEETPAGEW PageParamOfWindow(HWND page);

// Runs the skeleton's steps for one message, then the page's switch; returns the page procedure's result.
INT_PTR DocumentPageSkeleton(const DocumentPageConstants& page, const DocumentPageHandlers& handlers, HWND window,
                             UINT message, WPARAM wParam, LPARAM lParam);

// The items most document pages draw alike: the page's note marks, the message area's stop icon, the setting
// summary (1123) with the page's tooltip, and the preview pane (previewId) from the sheet's snapshot while a
// sub-dialog is open. True when the item was one of them and is drawn.
bool DrawDocumentPageCommonItem(HWND page, int32_t hookId, const DRAWITEMSTRUCT* item, HWND tooltip,
                                std::span<const int> noteMarks, int previewId = 1235);

// The device library's page hook and logo, through the binding (null when the library or export is missing).
using DDProcDlgProcFn = INT_PTR(WINAPI*)(int32_t hookId, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                         int32_t* handled);
using DrawLogoImageFn = BOOL(WINAPI*)(HDC dc, HWND page, const RECT* rect, uint16_t logoNumber);
DDProcDlgProcFn BoundDDProcDlgProc();
DrawLogoImageFn BoundDrawLogoImage();
// Offers a dialog's message to the device library's hook with hookId; true when the hook handled it (*result set).
bool OfferToDeviceHook(int32_t hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);
