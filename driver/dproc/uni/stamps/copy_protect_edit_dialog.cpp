// The Copy Protect dialog and its two tab pages.
#include "copy_protect_edit_dialog.h"

#include <cstring>
#include <iterator>

#include "common_messages.h"
#include "copy_dialog_support.h"
#include "copy_guard_page.h"
#include "copy_protect_items_page.h"
#include "copy_protect_tables.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"
#include "wait_cursor.h"

namespace {

// Hosts two page windows under one tab control and speaks to them by message: CPP_SHOW has a page
// bring its controls up to date, and CPP_QUERYLEAVE lets it store them or refuse to go. g_pages
// holds the state of the open dialog: Init fills it, Command and Notify find the current page
// through it, and WM_DESTROY empties it. The second page's template id is also its key in the
// caption table, so Renumber changes both, and must do so before the pages are created.
constexpr int kTab = 2125, kDefault = 1032;
const DWORD kHelpMap[] = {0, 0};
const int32_t kContextControls[] = {1, 2, 9, 0};

// The pages' procedures are named by their place (no pointer in the writable table: loading the library
// relocates none of its pages).
struct EditPage {
  int templateId;
  HWND window;
};
// Shared by the whole process, so it can serve one open dialog at a time. The order is that of the
// tabs, and CurrentPage uses the tab index directly.
EditPage g_pages[2] = {{2126, nullptr}, {2145, nullptr}};
DLGPROC PageProc(size_t page) { return page == 0 ? CopyProtectItemsPageProc : CopyGuardPageProc; }

// The short copy-guard layout of dialog type 2 takes the second page's place, and its caption row.
void Renumber(int id) {
  g_pages[1].templateId = id;
  if (const DialogTextTable* t = FindDialogTextTable("Dlg_CopyProtectEdit"))
    for (size_t r = 0; r < t->count && t->rows[r].szKeyword[0]; ++r)
      if (std::strcmp(t->rows[r].szKeyword, "CPE_CompositeMethod") == 0) t->rows[r].nCtrlId[0] = id;
}

const WCHAR* CaptionOf(int id) {
  if (const DialogTextTable* t = FindDialogTextTable("Dlg_CopyProtectEdit"))
    for (size_t r = 0; r < t->count && t->rows[r].szKeyword[0]; ++r)
      if (t->rows[r].nCtrlId[0] == id) return t->rows[r].szText;
  return WSTR("");
}

// Null when no tab is selected, as TCM_GETCURSEL then answers -1. It is also null for a page not
// yet created, so callers test the result.
HWND CurrentPage(HWND dialog) {
  const LRESULT sel = SendDlgItemMessageW(dialog, kTab, TCM_GETCURSEL, 0, 0);
  return sel >= 0 && sel < 2 ? g_pages[sel].window : nullptr;
}

void ShowPage(HWND page, bool show) {
  if (!page) return;
  // Sent before the window is shown, so that the page appears with its controls already set from
  // the OEMDEV.
  if (show) SendMessageW(page, CPP_SHOW, 0, 0);
  ShowWindow(page, show ? SW_SHOW : SW_HIDE);
  EnableWindow(page, show ? TRUE : FALSE);
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  PrepareStampNames(dialog, sheet);
  if (CopyProtectDialogType() == 2) Renumber(192);
  InitCopyDialogTexts(dialog, sheet, "Dlg_CopyProtectEdit");
  StoreNoteMarkRects(dialog);
  HWND tab = GetDlgItem(dialog, kTab);
  RECT area{};
  GetWindowRect(tab, &area);
  // TCM_ADJUSTRECT with FALSE turns the tab control's window rectangle into its display area. That
  // is still in screen coordinates, so it is mapped to the dialog, the parent the pages are
  // positioned in.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&area), 2);
  for (size_t i = 0; i < std::size(g_pages); ++i) {
    HWND page = CreateDialogParamW(GetDialogResourceModule(), MAKEINTRESOURCEW(g_pages[i].templateId), dialog,
                                   PageProc(i), reinterpret_cast<LPARAM>(sheet));
    if (!page) {
      // Without both pages there is no dialog: the opener sees no IDOK.
      EndDialog(dialog, IDCANCEL);
      DestroyWindow(dialog);
      return 0;
    }
    g_pages[i].window = page;
    WCHAR caption[48] = {};
    StringCchCopyW(caption, 48, CaptionOf(g_pages[i].templateId));
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = caption;
    item.lParam = reinterpret_cast<LPARAM>(page);
    SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    RECT own{}, itemRect{};
    GetWindowRect(page, &own);
    SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&itemRect));
    const int width = own.right - own.left;
    // Centred across the display area and set one tab height below its top. With the area from 10
    // to 410 and a page 300 wide, the left edge is 10 + (400 - 300) / 2 = 60.
    SetWindowPos(page, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (itemRect.bottom - itemRect.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    if (i == 0)
      ShowPage(page, true);
    else
      ShowPage(page, false);
  }
  // Posted, so that the focus moves to the tab control after WM_INITDIALOG is done. TRUE says that
  // wParam is a window handle.
  PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tab), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken after the pages are created, so fields they changed while opening are in the backup and
  // Cancel does not undo those.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  if (!CanChangeDocumentSettings(sheet)) DisableCopyControls(dialog, {kDefault});
  return 0;
}

INT_PTR Command(HWND dialog, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  switch (id) {
    case IDOK:
      // Asking the current page is enough: the other one was asked when its tab was left, or has
      // not been shown yet.
      if (!PageRefusesToLeave(CurrentPage(dialog), CPP_QUERYLEAVE)) EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 4700);
      return 1;
    case 1032:
    case 2133:
    case 2138:
    case 2158:
    case 2164:
      // Passes on a click only when the button is a child of this dialog, not of a page. The page
      // gets the same wParam with its own control of that id, as if its own button had been
      // pressed.
      if (HWND page = CurrentPage(dialog);
          page && reinterpret_cast<HWND>(lParam) != nullptr && GetParent(reinterpret_cast<HWND>(lParam)) == dialog)
        SendMessageW(page, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
      return 0;
    default:
      return 0;
  }
}

INT_PTR Notify(HWND dialog, const NMHDR* nm) {
  if (!nm || nm->idFrom != static_cast<UINT_PTR>(kTab)) return 0;
  if (nm->code == TCN_SELCHANGING) {
    HWND page = CurrentPage(dialog);
    // A result of 1 to TCN_SELCHANGING keeps the present tab selected. The page is hidden only
    // after it has agreed to go.
    if (PageRefusesToLeave(page, CPP_QUERYLEAVE)) return SetPageResult(dialog, 1);
    if (page) {
      ShowWindow(page, SW_HIDE);
      EnableWindow(page, FALSE);
    }
    return 1;
  }
  // By now the tab control has the new selection, so CurrentPage gives the page to be shown.
  if (nm->code == TCN_SELCHANGE) ShowPage(CurrentPage(dialog), true);
  return 0;
}

}  // namespace

INT_PTR CALLBACK CopyProtectEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferFirst(2124, dialog, message, wParam, lParam, &hooked, true)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return Command(dialog, wParam, lParam);
    case WM_NOTIFY:
      return Notify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_HELP:
      return ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
    case WM_CONTEXTMENU:
      // Help is shown just for the listed buttons, but the message counts as handled either way.
      if (IsHelpOnListedControl(dialog, reinterpret_cast<HWND>(wParam), lParam, kContextControls))
        ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return 1;
    case WM_DESTROY:
      // Puts back the default template id and caption key for the next opening, which renumbers
      // them again if the dialog type is 2.
      Renumber(2145);
      for (EditPage& p : g_pages) {
        if (p.window) DestroyWindow(p.window);
        p.window = nullptr;
      }
      return 0;
    default:
      return 0;
  }
}
