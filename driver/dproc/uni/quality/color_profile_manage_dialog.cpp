// The Colour Profile Management frame: creates the page inside the tab control's display area and relays
// tab changes, OK and activation to it.
#include "color_profile_manage_dialog.h"

#include "color_profile_pages.h"
#include "common_messages.h"
#include "disp_strings.h"
#include "help.h"
#include "modal_dialogs.h"
#include "page_skeleton.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

constexpr DWORD kEnableTabTexture = 6;  // ETDT_ENABLETAB
const DWORD kFrameHelpMap[] = {kProfileTabControl, kNoHelpTopic, 0, 0};
constexpr DWORD kFrameHelpTopic = 6900;

LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

HWND PageOf(HWND dialog) {
  const SheetUiState* ui = GetSheetUiState(SheetOf(dialog));
  return ui ? ui->hColorProfilePage : nullptr;
}

bool IsKind4() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc && desc->ColorProfile_MgrType == 4;
}

bool IsNt51OrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
  return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1);
}

// The tab texture behind the page, where the system's theme library offers it.
void EnableTabTexture(HWND page) {
  HMODULE theme = LoadLibraryW(WSTR("uxtheme.dll"));
  if (!theme) return;
  using EnableFn = HRESULT(WINAPI*)(HWND, DWORD);
  if (auto fn = reinterpret_cast<EnableFn>(reinterpret_cast<void*>(GetProcAddress(theme, "EnableThemeDialogTexture"))))
    fn(page, kEnableTabTexture);
  FreeLibrary(theme);
}

BOOL InitFrame(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_ManageProfile")) ApplyDlgDispStrings(dialog, own->rows);
  const bool kind4 = IsKind4();
  HWND page = CreateColorProfilePage(dialog, kind4 ? 2524 : 126,
                                     kind4 ? DriverProfilePageDlgProc : ColorProfilePageDlgProc, sheet);
  if (SheetUiState* ui = GetSheetUiState(sheet)) ui->hColorProfilePage = page;
  if (page && IsNt51OrLater()) EnableTabTexture(page);
  PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kProfileTabControl)), TRUE);
  return FALSE;
}

// Moves the page to the tab control's display area, keeping its size, and shows it.
void PlacePage(HWND dialog, WPARAM showing) {
  HWND page = PageOf(dialog);
  if (!showing || !page) return;
  HWND tab = GetDlgItem(dialog, kProfileTabControl);
  if (!tab) return;
  RECT area{};
  GetWindowRect(tab, &area);
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  POINT topLeft{area.left, area.top};
  ScreenToClient(dialog, &topLeft);
  RECT own{};
  GetWindowRect(page, &own);
  MoveWindow(page, topLeft.x, topLeft.y, own.right - own.left, own.bottom - own.top, FALSE);
  ShowWindow(page, SW_SHOW);
  EnableWindow(page, TRUE);
}

INT_PTR OnNotify(HWND dialog, const NMHDR* header) {
  if (!header || header->idFrom != kProfileTabControl || !SheetOf(dialog)) return FALSE;
  HWND page = PageOf(dialog);
  switch (header->code) {
    case TCN_SELCHANGING: {
      const LRESULT keep = page ? SendMessageW(page, CPM_QUERYTABCHANGE, 0, 0) : 0;
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, keep);
      return TRUE;
    }
    case TCN_SELCHANGE:
      if (page) SendMessageW(page, CPM_TABCHANGED, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  if (!SheetOf(dialog)) return FALSE;
  switch (wParam) {
    case IDOK: {
      HWND page = PageOf(dialog);
      if (page && SendMessageW(page, CPM_APPLY, 0, 0)) EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, kFrameHelpTopic);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND CreateColorProfilePage(HWND frame, int templateId, DLGPROC pageProc, LPCPROPSHEETPAGEW sheet) {
  HMODULE resources = GetDialogResourceModule();
  const LPARAM param = reinterpret_cast<LPARAM>(sheet);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (GetVersionExW(&info) && info.dwPlatformId != VER_PLATFORM_WIN32_NT) {
    // Outside the Windows NT family the page takes the system's GUI font from a copy of its template.
    const DWORD size = LoadDialogTemplateWithGuiFont(resources, templateId, nullptr, 0);
    if (HGLOBAL block = size ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size) : nullptr) {
      HWND page = nullptr;
      bool tried = false;
      if (void* copy = GlobalLock(block)) {
        if (LoadDialogTemplateWithGuiFont(resources, templateId, copy, size)) {
          page = CreateDialogIndirectParamW(resources, static_cast<LPCDLGTEMPLATEW>(copy), frame, pageProc, param);
          tried = true;
        }
        GlobalUnlock(block);
      }
      GlobalFree(block);
      if (tried) return page;
    }
  }
  return CreateDialogParamW(resources, MAKEINTRESOURCEW(templateId), frame, pageProc, param);
}

INT_PTR ShowColorProfileManageDialog(HWND parent, LPCPROPSHEETPAGEW sheet) {
  return MyDialogBox(GetDialogResourceModule(), parent, IsKind4() ? 219 : 218, ColorProfileManageDlgProc,
                     reinterpret_cast<LPARAM>(sheet));
}

INT_PTR CALLBACK ColorProfileManageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR hooked = 0; OfferToDeviceHook(kColorProfileManageHookId, dialog, message, wParam, lParam, &hooked))
    return hooked;
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return InitFrame(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_SHOWWINDOW:
      PlacePage(dialog, wParam);
      return FALSE;
    case WM_NOTIFY:
      return OnNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE)
        if (HWND page = PageOf(dialog); page && IsWindow(page)) PostMessageW(page, CPM_REFRESH, 0, 0);
      return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kFrameHelpMap);
      return FALSE;
    case WM_DESTROY:
      if (SheetUiState* ui = GetSheetUiState(SheetOf(dialog))) {
        if (ui->hColorProfilePage) DestroyWindow(ui->hColorProfilePage);
        ui->hColorProfilePage = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
