// Help: the help file beside this library, HTML Help on Windows Vista and later, WinHelp before.
#include "help.h"

#include <cstring>

#include "shared_utils.h"
#include "sheet_context.h"

namespace {

constexpr size_t kMaxHelpPath = 259;

using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// HtmlHelpW of the HTML Help control, loaded on first use; a failed load is remembered for the process.
HtmlHelpFn HtmlHelpEntry() {
  static bool tried = false;
  static HtmlHelpFn entry = nullptr;
  if (!tried) {
    tried = true;
    if (HMODULE module = LoadLibraryW(WSTR("hhctrl.ocx")))
      entry = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")));
  }
  return entry;
}

// The help file beside this library's own module.
void HelpPath(bool chm, WCHAR* out) {
  WCHAR module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(GetCommonLibraryModule(), module, MAX_PATH);
  if (n >= MAX_PATH) n = MAX_PATH - 1;
  module[n] = 0;
  BuildHelpPath(module, chm, out);
}

}  // namespace

void BuildHelpPath(const WCHAR* modulePath, bool chm, WCHAR* out) {
  if (!out) return;
  out[0] = 0;
  if (!modulePath) return;
  size_t length = 0;
  while (length < MAX_PATH - 1 && modulePath[length]) ++length;
  size_t folder = 0;  // length of the part up to and with the last separator
  for (size_t i = 0; i < length; ++i)
    if (modulePath[i] == WSTR('\\') || modulePath[i] == WSTR('/')) folder = i + 1;
  std::memcpy(out, modulePath, folder * sizeof(WCHAR));
  const WCHAR* name = chm ? WSTR("TRAXQEL_.CHM") : WSTR("TRAXQEL_.HLP");
  size_t at = folder;
  for (const WCHAR* p = name; *p && at < kMaxHelpPath; ++p) out[at++] = *p;
  out[at] = 0;
}

BOOL ShowDriverHelp(HWND window, UINT command, ULONG_PTR data) {
  WCHAR path[MAX_PATH] = {};
  if (IsWindowsVistaOrLater()) {
    if (command != HELP_CONTEXT && command != HH_HELP_CONTEXT) return FALSE;
    HtmlHelpFn htmlHelp = HtmlHelpEntry();
    if (!htmlHelp) return FALSE;
    HelpPath(true, path);
    return htmlHelp(window, path, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(data)) != nullptr;
  }
  // No help menu for a click on the title bar.
  if (SendMessageW(window, WM_NCHITTEST, 0, static_cast<LPARAM>(GetMessagePos())) == HTCAPTION) return FALSE;
  HelpPath(false, path);
  return WinHelpW(window, path, command, data);
}

int IsHelpOnListedControl(HWND dialog, HWND window, LPARAM mousePosition, const int32_t* controls) {
  if (!controls || !window) return 0;
  int id = GetDlgCtrlID(window);
  if (id != 0) {
    for (const int32_t* c = controls; *c > 0; ++c)
      if (*c == id) return 1;
    return 0;
  }
  // The click went to the dialog itself (a disabled control does not take it): look where it was.
  POINT pt{GET_X_LPARAM(mousePosition), GET_Y_LPARAM(mousePosition)};
  ScreenToClient(dialog, &pt);
  for (const int32_t* c = controls; *c > 0; ++c) {
    HWND control = GetDlgItem(dialog, *c);
    if (!control) continue;
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    if (PtInRect(&r, pt)) return 1;
  }
  return 0;
}

bool ShowHelpTableMessage(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpMap) {
  const auto data = reinterpret_cast<ULONG_PTR>(helpMap);
  if (message == WM_HELP) {
    if (const auto* info = reinterpret_cast<const HELPINFO*>(lParam))
      ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, data);
    return true;
  }
  if (message == WM_CONTEXTMENU) {
    ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, data);
    return true;
  }
  return false;
}
