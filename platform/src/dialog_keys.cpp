// Keyboard navigation of dialogs: tab order, groups, and IsDialogMessageW's Tab, arrows, Enter and Esc.
#include <vector>

#include "dialog_internal.h"
#include "platform/controls.h"
#include "platform/sysinfo.h"

namespace {

// Works out which control takes the keyboard next and turns dialog keys into focus moves and
// commands. The tab and group searches each build a fresh list of windows, then share one circular
// scan that differs only in its acceptance test. IsDialogMessageW asks the target control through
// WM_GETDLGCODE which keys it wants for itself before acting, and leaves Tab moves and the default
// button id to the dialog through WM_NEXTDLGCTL and DM_GETDEFID. Nothing is kept here between
// calls.
bool Usable(HWND c) {
  LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The dialog's controls in tab order; child dialogs that are control parents (property pages) give
// their own controls in their place.
void Collect(HWND parent, std::vector<HWND>* out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG_PTR ex = GetWindowLongPtrW(c, GWL_EXSTYLE);
    // A hidden or disabled control parent is listed as a single entry, which keeps its children
    // out of the tab order and is itself rejected by the Usable test.
    if ((ex & WS_EX_CONTROLPARENT) && Usable(c)) {
      Collect(c, out);
      continue;
    }
    out->push_back(c);
  }
}

// Tries each entry at most once, wrapping at the ends, with from itself last. When from is not in
// the list the scan starts at the first entry, or at the last one going backwards. In a list of 4,
// stepping back from index 0 gives (-1 % 4 + 4) % 4 = 3.
HWND NextInList(const std::vector<HWND>& list, HWND from, bool previous, bool (*accept)(HWND)) {
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[i] == from) start = i;
  for (int k = 1; k <= n; ++k) {
    int i;
    if (start < 0)
      i = previous ? n - k : k - 1;
    else
      i = ((start + (previous ? -k : k)) % n + n) % n;
    if (accept(list[i])) return list[i];
  }
  return nullptr;
}

bool TabStop(HWND c) { return Usable(c) && (GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP); }

LRESULT DlgCode(HWND c, MSG* msg) {
  return c ? SendMessageW(c, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)) : 0;
}

}  // namespace

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<HWND> list;
  Collect(hDlg, &list);
  HWND next = NextInList(list, hCtl, bPrevious != 0, TabStop);
  // With no tab stop at all, the current control keeps its place.
  return next ? next : hCtl;
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND parent = hCtl ? GetParent(hCtl) : hDlg;
  std::vector<HWND> siblings;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
  if (siblings.empty()) return nullptr;
  // The group runs from the nearest WS_GROUP control at or before hCtl up to the next WS_GROUP one.
  int at = 0;
  for (int i = 0; i < static_cast<int>(siblings.size()); ++i)
    if (siblings[i] == hCtl) at = i;
  int first = at;
  while (first > 0 && !(GetWindowLongPtrW(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
  // With WS_GROUP on siblings 0 and 3 and hCtl at 2, first walks back to 0 and last stops at 3,
  // giving the group 0 to 2.
  int last = at + 1;
  while (last < static_cast<int>(siblings.size()) && !(GetWindowLongPtrW(siblings[last], GWL_STYLE) & WS_GROUP)) ++last;
  std::vector<HWND> group(siblings.begin() + first, siblings.begin() + last);
  HWND next = NextInList(group, hCtl, bPrevious != 0, Usable);
  return next ? next : hCtl;
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  if (!lpMsg || !IsWindow(hDlg)) return FALSE;
  if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
  if (lpMsg->message == WM_KEYDOWN) {
    HWND focus = GetFocus();
    LRESULT code = DlgCode(lpMsg->hwnd, lpMsg);
    bool wants_all = code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    switch (lpMsg->wParam) {
      case VK_TAB:
        if (code & DLGC_WANTTAB) break;
        SendMessageW(hDlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        bool prev = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
        HWND next = GetNextDlgGroupItem(hDlg, focus, prev);
        if (next && next != focus) {
          SetFocus(next);
          // Moving onto a radio button with an arrow also selects it.
          if (DlgCode(next, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        if (wants_all) break;
        int id = 0;
        LRESULT fcode = DlgCode(focus, nullptr);
        // A focused push button takes Enter itself; otherwise the dialog's default button does, or
        // IDOK when none is reported.
        if (focus && (fcode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsChild(hDlg, focus)) {
          id = GetDlgCtrlID(focus);
        } else {
          LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
          id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        }
        HWND button = GetDlgItem(hDlg, id);
        // A disabled button swallows the key with a beep; a missing one still produces the
        // command, with a null handle.
        if (button && !IsWindowEnabled(button)) {
          MessageBeep(0);
          return TRUE;
        }
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
      case VK_ESCAPE: {
        if (wants_all) break;
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
      default:
        break;
    }
  }
  // Messages not consumed above are dispatched here, so after TRUE the caller must not dispatch
  // the message again.
  TranslateMessage(lpMsg);
  DispatchMessageW(lpMsg);
  return TRUE;
}
