// The common message handler, the drop-down hint, the tooltips of over-wide drop-down entries and the tab
// tooltips.
#include "common_messages.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "constraint_notes.h"
#include "shared_utils.h"
#include "static_option_tables.h"
#include "texts_read_later.h"

// Turns the notifications of combo boxes and the tabs of a property sheet into tooltips.
// WM_COMMAND enters through HandleCommonDialogMessages: an opened list starts a timer whose ticks
// show an option's note, and a closed list ends it; the variables below carry that state between
// messages. Separately, a subclassed combo box reacts to its list being painted, with its previous
// procedure kept in the sheet state, so the list must be started before a control is subclassed
// and restored afterwards. Tab captions and tips are read from the description file into one
// static table, which CreateTabTooltips matches against the tabs.
uint16_t nDroppedComboId = 0;
int32_t nSelAtDropDown = -1;
HWND hHintCombo = nullptr;
UINT_PTR nHintTimerId = 0;
HWND hHintTooltip = nullptr;
int32_t nLastHintSel = -1;

namespace {

constexpr UINT kHintPeriodMs = 100;
constexpr int kMaxTipWidth = 1024;
constexpr int kAutopopMs = 30000;
constexpr int kEntryTextChars = 255;
constexpr int kTabCaptionUnits = 256;
constexpr int kTipTextChars = 511;

bool ClassIs(HWND window, const WCHAR* name) {
  WCHAR cls[64] = {};
  if (!GetClassNameW(window, cls, 64)) return false;
  return lstrcmpiW(cls, name) == 0;
}

BOOL CALLBACK SetExtendedUi(HWND child, LPARAM) {
  // The low two style bits hold the combo box type, so any of the three types passes.
  // RestoreDropDownSelection later asks for the extended interface, which makes this enumeration
  // decide the combo boxes whose selection is put back.
  if (ClassIs(child, WSTR("COMBOBOX")) && (GetWindowLongW(child, GWL_STYLE) & 3))
    SendMessageW(child, CB_SETEXTENDEDUI, TRUE, 0);
  return TRUE;
}

// A failed version query counts as a newer system here and as not NT 4 in IsNt4OrEarlier, so both
// fall back to skipping the handling for old systems.
bool IsNt5OrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return true;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5;
}

// Not the opposite of IsNt5OrLater: on a platform other than NT both return false, so the pointer
// is moved there but the extra clearing of the selection is not done.
bool IsNt4OrEarlier() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion <= 4;
}

// The open list of a combo box (its "ComboLBox" window), or null.
HWND DroppedList(HWND combo) {
  COMBOBOXINFO info{};
  // The size has to be set before the call, because GetComboBoxInfo fails on a structure whose
  // cbSize is wrong.
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(combo, &info) || !info.hwndList) return nullptr;
  return ClassIs(info.hwndList, WSTR("ComboLBox")) ? info.hwndList : nullptr;
}

// Top of the open list in screen coordinates (the combo box's bottom when no list window is found), plus
// the heights of the entries from the top entry up to the one before sel.
LONG EntryTop(HWND combo, int sel) {
  RECT r{};
  if (HWND list = DroppedList(combo)) {
    GetWindowRect(list, &r);
    // Collapses the list's rectangle to its top edge, so that reading r.bottom below serves both
    // cases.
    r.bottom = r.top;
  } else {
    GetWindowRect(combo, &r);
  }
  LONG y = r.bottom;
  int top = static_cast<int>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
  // With the list's top at 300, top entry 2, sel 5 and entries 16 high, three heights are added
  // and the result is 348. A sel at or above the top entry adds nothing, and a failed top index
  // (-1) counts from entry 0.
  for (int i = std::max(top, 0); i < sel; ++i) y += static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, i, 0));
  return y;
}

void DestroyHintTooltip() {
  if (hHintTooltip) DestroyWindow(hHintTooltip);
  hHintTooltip = nullptr;
}

// The option id of a DoubleSides entry: the built-in row whose display value is the entry's item data.
int32_t DoubleSidesOptionValue(LRESULT itemData) {
  const auto* row = static_cast<const ShownOptionItem*>(FindStaticOptionTable("DoubleSides"));
  // Rows differ in length, so the step is the row's own nSize in bytes; a size of 0 or less ends
  // the table. A missing table or an unmatched value gives -1, and the first matching row wins.
  for (; row && row->nSize > 0;
       row = reinterpret_cast<const ShownOptionItem*>(reinterpret_cast<const uint8_t*>(row) + row->nSize))
    if (row->nShownValue == itemData) return row->nValue;
  return -1;
}

// The text of an entry of a combo box, asked for its length first and cut to `chars` characters.
std::vector<WCHAR> ComboEntryText(HWND combo, int index, int chars) {
  // CB_GETLBTEXT takes no buffer size, so the length has to be known before the text is fetched.
  // The returned length leaves out the terminator, hence the extra unit. An empty vector means
  // failure; an entry without text still gives one zero unit.
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR || length < 0) return {};
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  if (SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data())) == CB_ERR)
    return {};
  // For a 300-character entry and chars 255, the 301 units are cut to 256 and the last is
  // overwritten with the terminator, which leaves 255 characters.
  if (text.size() > static_cast<size_t>(chars) + 1) {
    text.resize(static_cast<size_t>(chars) + 1);
    text.back() = 0;
  }
  return text;
}

// A tooltip control recognises a tool by the pair of hwnd and uId, so later messages must be built
// with the same pair that added it. The text is kept as a pointer here, so the caller's buffer
// must outlive the send.
TOOLINFOW ToolFor(HWND owner, UINT_PTR id, UINT flags, WCHAR* text) {
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = flags;
  ti.hwnd = owner;
  ti.uId = id;
  ti.lpszText = text;
  return ti;
}

// The sheet state of a subclassed combo box: its dialog's user data is the state itself (own) or a page
// record.
SheetUiState* SubclassStateOf(HWND combo, bool own) {
  HWND dialog = GetParent(combo);
  LONG_PTR data = dialog ? GetWindowLongPtrW(dialog, DWLP_USER) : 0;
  if (!data) return nullptr;
  // The cast is unchecked: the kind given to SubclassTooltipControl has to match what the dialog
  // really stores in its user data.
  if (own) return reinterpret_cast<SheetUiState*>(data);
  // A prompt outside a sheet keeps its list in the pop-up state behind its parameter block.
  if (const PopupParamBlockHead* popup = GetPpopBlock(reinterpret_cast<void*>(data)))
    return popup->hasState ? &static_cast<PopupSheetState*>(popup->pState)->ui : nullptr;
  return GetSheetUiState(reinterpret_cast<LPCPROPSHEETPAGEW>(data));
}

// Finds the combo box's saved procedure by control id and passes the message on to it. The list
// box sends WM_CTLCOLORLISTBOX to its combo box before it paints, which happens when the highlight
// moves or the list scrolls, so that message serves as the signal to refresh the tooltip.
LRESULT WideEntryMessage(HWND combo, UINT message, WPARAM wParam, LPARAM lParam, bool own) {
  SheetUiState* ui = SubclassStateOf(combo, own);
  WNDPROC previous = nullptr;
  const int id = GetDlgCtrlID(combo);
  if (ui && ui->pTooltipSubclassList)
    for (const TooltipSubclassEntry* e = ui->pTooltipSubclassList; e->nControlId != -1; ++e)
      if (e->nControlId == id && e->pfnPrevProc) previous = e->pfnPrevProc;
  if (!previous) return 0;
  if (message == WM_CTLCOLORLISTBOX) {
    // Created at the first paint of the list and kept in the sheet state, so later paints reuse it
    // until RestoreTooltipSubclasses destroys it.
    if (!ui->hSubclassTooltip) {
      ui->hSubclassTooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, combo, nullptr,
                                             GetCommonLibraryModule(), nullptr);
      if (ui->hSubclassTooltip) {
        // Tracking with absolute coordinates lets ShowWideEntryTooltip place the tip itself, and
        // the transparent flag passes mouse messages through it. The text starts empty and is set
        // when an entry turns out too wide.
        TOOLINFOW ti = ToolFor(combo, reinterpret_cast<UINT_PTR>(combo),
                               TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT, const_cast<WCHAR*>(WSTR("")));
        SendMessageW(ui->hSubclassTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
      }
    }
    if (ui->hSubclassTooltip) ShowWideEntryTooltip(combo, reinterpret_cast<HWND>(lParam), ui->hSubclassTooltip);
  }
  return CallWindowProcW(previous, combo, message, wParam, lParam);
}

}  // namespace

// ---- Common messages ----

INT_PTR HandleCommonDialogMessages(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    EnumChildWindows(dialog, SetExtendedUi, 0);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  // Notification codes are reused between control classes: 7 is CBN_DROPDOWN but also
  // BN_KILLFOCUS. The window class is therefore checked before the hint is started or stopped.
  switch (HIWORD(wParam)) {
    case CBN_SELCHANGE:
      FollowComboSelection(dialog, id);
      break;
    case CBN_DROPDOWN:
      if (lParam && ClassIs(reinterpret_cast<HWND>(lParam), WSTR("COMBOBOX"))) {
        hHintCombo = reinterpret_cast<HWND>(lParam);
        nHintTimerId = SetTimer(dialog, static_cast<UINT_PTR>(id), kHintPeriodMs, ShowDropDownHint);
      }
      break;
    case CBN_CLOSEUP:
      if (lParam && ClassIs(reinterpret_cast<HWND>(lParam), WSTR("COMBOBOX"))) {
        // Cleared before the timer is stopped, since KillTimer leaves a WM_TIMER that is already
        // queued; such a late tick then finds no combo box and returns.
        hHintCombo = nullptr;
        DestroyHintTooltip();
        if (nHintTimerId) KillTimer(dialog, nHintTimerId);
        nHintTimerId = 0;
      }
      break;
    default:
      break;
  }
  // Reached for every WM_COMMAND, also from buttons and edit fields, because a command from
  // another control is what closes a list left open.
  RestoreDropDownSelection(dialog, wParam, lParam);
  return 0;
}

void RestoreDropDownSelection(HWND dialog, WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  const int id = LOWORD(wParam);
  if (control && ClassIs(control, WSTR("COMBOBOX"))) {
    if (!SendMessageW(control, CB_GETEXTENDEDUI, 0, 0)) return;
    switch (HIWORD(wParam)) {
      case CBN_DROPDOWN:
        nDroppedComboId = static_cast<uint16_t>(id);
        // When nothing was selected this is -1, the same value as no saved selection, so a cancel
        // then puts nothing back.
        nSelAtDropDown = static_cast<int32_t>(SendMessageW(control, CB_GETCURSEL, 0, 0));
        break;
      case CBN_SELENDCANCEL:
        // Posted, so that it arrives after the combo box's own handling of the cancel.
        if (nSelAtDropDown >= 0) PostMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(nSelAtDropDown), 0);
        nSelAtDropDown = -1;
        break;
      case CBN_SELENDOK:
        nSelAtDropDown = -1;
        break;
      case CBN_CLOSEUP:
        nDroppedComboId = 0;
        break;
      default:
        break;
    }
    return;
  }
  // A command from elsewhere while a list is open: close it and put its selection back.
  if (nDroppedComboId == 0 || nDroppedComboId == id || nSelAtDropDown == -1) return;
  HWND combo = GetDlgItem(dialog, nDroppedComboId);
  // Copied and cleared before the list is closed, because closing it sends notifications to the
  // dialog while this call is still running. A nested call then finds no saved selection and does
  // not restore it a second time.
  const int32_t sel = nSelAtDropDown;
  nDroppedComboId = 0;
  nSelAtDropDown = -1;
  if (!combo) return;
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  // On NT 4 and earlier the selection is cleared first, so the next message sets the saved entry
  // from an empty selection instead of from the entry last highlighted.
  if (IsNt4OrEarlier()) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
}

void FollowComboSelection(HWND dialog, int controlId) {
  if (IsNt5OrLater()) return;
  HWND combo = GetDlgItem(dialog, controlId);
  if (!combo || !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return;
  HWND list = DroppedList(combo);
  if (!list) return;
  POINT pointer{};
  GetCursorPos(&pointer);
  RECT r{};
  GetWindowRect(list, &r);
  // A pointer outside the list is left where it is, so choosing with the keyboard does not pull
  // the mouse into the list.
  if (!PtInRect(&r, pointer)) return;
  const int sel = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  if (sel < 0) return;
  LONG height = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(sel), 0));
  // Only the height changes. For an entry whose top is at 348 and which is 16 high, the pointer
  // goes to 352, a quarter of the way into it.
  SetCursorPos(pointer.x, EntryTop(combo, sel) + height / 4);
}

void CALLBACK ShowDropDownHint(HWND dialog, UINT, UINT_PTR, DWORD) {
  if (!hHintCombo) return;
  bool renew = false;
  const int32_t sel = static_cast<int32_t>(SendMessageW(hHintCombo, CB_GETCURSEL, 0, 0));
  // The last entry is not reset when a list closes. Reopening on the same index therefore leaves
  // renew false, which does no harm: closing destroyed the tooltip, and a new one is created with
  // the current text.
  if (sel != nLastHintSel) {
    nLastHintSel = sel;
    renew = true;
  }
  if (sel < 0) {
    DestroyHintTooltip();
    return;
  }
  LRESULT itemData = SendMessageW(hHintCombo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  const int controlId = GetDlgCtrlID(hHintCombo);
  int32_t optionId = static_cast<int32_t>(itemData);
  // Notes are looked up by option id. The item data is that id in other combo boxes, but here it
  // is the display value and has to be translated first.
  if (controlId == kDoubleSidesComboId) optionId = DoubleSidesOptionValue(itemData);
  const OptionNoteNode* node = FindOptionNote(controlId, optionId);
  WCHAR* note = node ? node->pText : nullptr;
  // An option without a note removes the tooltip, otherwise the text of the entry highlighted
  // before would stay on screen.
  if (!note || !note[0]) {
    DestroyHintTooltip();
    return;
  }
  // Two characters replace two, so the text keeps its length and needs no new memory. Since the
  // node keeps the result, the next tick finds no pairs left to change.
  for (WCHAR* p = note; p[0]; ++p)  // "\n" pairs become a space and a line feed, in the node itself
    if (p[0] == WSTR('\\') && p[1] == WSTR('n')) {
      p[0] = WSTR(' ');
      p[1] = WSTR('\n');
      ++p;
    }
  // Beside the list's right edge, at the height of the highlighted entry.
  RECT r{};
  if (HWND list = DroppedList(hHintCombo))
    GetWindowRect(list, &r);
  else
    GetWindowRect(hHintCombo, &r);
  POINT at{r.right, EntryTop(hHintCombo, sel)};
  TOOLINFOW ti = ToolFor(dialog, 0, TTF_TRACK | TTF_ABSOLUTE, note);
  if (!hHintTooltip) {
    InitCommonControls();
    hHintTooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, dialog, nullptr, GetCommonLibraryModule(), nullptr);
    if (!hHintTooltip) return;
    // A tooltip control breaks lines at line feeds only once a maximum width is set, so notes of
    // several lines depend on this message.
    SendMessageW(hHintTooltip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    SendMessageW(hHintTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    // The tool was just added with the current note, so the text update below is not needed.
    renew = false;
  }
  if (renew) {
    SendMessageW(hHintTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(hHintTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  // Sent on each tick that has a note, even for an unchanged entry, so that the tip follows when
  // the list scrolls under the same highlight.
  SendMessageW(hHintTooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(hHintTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

// ---- Over-wide entries ----

int InitTooltipSubclassList(LPCPROPSHEETPAGEW pageRecord, HWND dialog) {
  return InitTooltipSubclassListOf(GetSheetUiState(pageRecord), dialog);
}

int InitTooltipSubclassListOf(SheetUiState* ui, HWND dialog) {
  if (!ui) return 0;
  if (ui->nTooltipSubclassCount > 0) RestoreTooltipSubclasses(ui, dialog);
  ui->nTooltipSubclassCount = 0;
  // Restoring already frees the list and sets it to null, so this frees a list that was started
  // but never given a control.
  if (ui->pTooltipSubclassList) LocalFree(ui->pTooltipSubclassList);
  // Zeroed memory makes the first entry a free slot with no saved procedure, which the loops over
  // the list skip; the second becomes the end entry.
  ui->pTooltipSubclassList = static_cast<TooltipSubclassEntry*>(LocalAlloc(LPTR, 2 * sizeof(TooltipSubclassEntry)));
  if (!ui->pTooltipSubclassList) return 0;
  ui->pTooltipSubclassList[1].nControlId = -1;
  return 1;
}

int SubclassTooltipControl(SheetUiState* uiState, HWND dialog, int controlId, int kind) {
  if (!uiState || !uiState->pTooltipSubclassList) return 0;
  // The count is also the index of the next free slot. With the two entries allocated here, the
  // first control takes slot 0; a second call meets the end entry at slot 1 and is refused.
  TooltipSubclassEntry& entry = uiState->pTooltipSubclassList[uiState->nTooltipSubclassCount];
  if (entry.nControlId == -1) return 0;  // full
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return 0;
  WNDPROC procedure = kind == kTooltipSubclassOwnState ? WideEntryProc : WideEntryPageProc;
  entry.nControlId = controlId;
  entry.pfnPrevProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
  ++uiState->nTooltipSubclassCount;
  return 1;
}

void RestoreTooltipSubclasses(SheetUiState* uiState, HWND dialog) {
  if (!uiState) return;
  uiState->nTooltipSubclassCount = 0;
  if (uiState->hSubclassTooltip) DestroyWindow(uiState->hSubclassTooltip);
  uiState->hSubclassTooltip = nullptr;
  if (!uiState->pTooltipSubclassList) return;
  for (TooltipSubclassEntry* e = uiState->pTooltipSubclassList; e->nControlId != -1; ++e) {
    if (!e->pfnPrevProc) continue;
    // A control that no longer exists is passed over; its entry is dropped with the list.
    if (HWND control = GetDlgItem(dialog, e->nControlId))
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(e->pfnPrevProc));
  }
  LocalFree(uiState->pTooltipSubclassList);
  // Null marks the list as gone, so a second restore does nothing more and SubclassTooltipControl
  // refuses until a new list is started.
  uiState->pTooltipSubclassList = nullptr;
}

// A window procedure has no parameter for the kind, so two thin procedures carry it and share
// WideEntryMessage.
LRESULT CALLBACK WideEntryProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  return WideEntryMessage(combo, message, wParam, lParam, true);
}

LRESULT CALLBACK WideEntryPageProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  return WideEntryMessage(combo, message, wParam, lParam, false);
}

void ShowWideEntryTooltip(HWND combo, HWND list, HWND tooltip) {
  TOOLINFOW ti = ToolFor(combo, reinterpret_cast<UINT_PTR>(combo), 0, nullptr);
  RECT comboRect{}, listRect{};
  GetWindowRect(combo, &comboRect);
  // The list has to lie wholly below or wholly above the combo box; one that overlaps it is not
  // taken as dropped, and the tool is hidden.
  if (list && GetWindowRect(list, &listRect) &&
      (listRect.top >= comboRect.bottom || listRect.bottom <= comboRect.top)) {
    const int sel = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    const int top = static_cast<int>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
    const LONG height = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    // The height of entry 0 stands for all entries. With the list's top at 200, height 16, sel 7
    // and top entry 4, y is 248. A highlighted entry scrolled out of the list fails the test below
    // and gets no tip.
    const LONG y = listRect.top + height * (sel - top);
    if (sel >= 0 && sel >= top && y >= 0 && y < listRect.bottom) {
      SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
      std::vector<WCHAR> text = ComboEntryText(combo, sel, kEntryTextChars);
      if (!text.empty() && !EntryTextFits(combo, list, text.data())) {
        LONG x = GetDlgCtrlID(combo) == 2180 ? comboRect.left + 18 : comboRect.right;
        ti.lpszText = text.data();
        SendMessageW(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
        SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
        SendMessageW(tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
        // Raises the tip above the open list without moving it, resizing it or taking the
        // activation from the dialog.
        SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
      }
    }
  }
  SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
}

int EntryTextFits(HWND combo, HWND list, const WCHAR* text) {
  HWND parent = GetParent(combo);
  const int id = GetDlgCtrlID(combo);
  // Anything that prevents measuring answers 1, fits, so in doubt no tooltip appears.
  if (!parent || !id || !text || !IsWindowVisible(combo)) return 1;
  int margin;
  switch (id) {
    case 1053:
      margin = LOWORD(GetDialogBaseUnits()) + 32;
      break;
    case 1144:
    case 1179:
      margin = 20;
      break;
    case 1350:
    case 2180:
      margin = 0;
      break;
    default:
      return 1;
  }
  RECT r{};
  GetWindowRect(list, &r);
  // A list 200 wide with a scroll bar leaves 177. Without one, the width of a scroll bar is given
  // back: at 17 pixels that makes 200 - 6 = 194.
  int usable = r.right - r.left - 23;
  if (!(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL))
    usable = r.right - r.left - (23 - GetSystemMetrics(SM_CXVSCROLL));
  usable -= margin;
  // Five percent is held back, but at least 4 pixels. A usable width of 157 gives 149; for 60 the
  // five percent leaves 57, only 3 less, so 56 is used.
  int available = usable * 95 / 100;
  if (usable - available < 4) available = usable - 4;
  HDC dc = GetDC(parent);
  if (!dc) return 1;
  // The text must be measured in the combo box's own font, as a fresh device context has the
  // system's default font selected. The old font is put back before the context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
  if (old) SelectObject(dc, old);
  ReleaseDC(parent, dc);
  return available >= extent.cx ? 1 : 0;
}

// ---- Tab tooltips ----

namespace {

// A text into a field of its row when the program is built (a text longer than the field does not build).
template <size_t N>
constexpr void SetField(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; text[i]; ++i) field[i] = text[i];
  field[i] = 0;
}

// Caption and tip stay empty until the texts are read, and CreateTabTooltips skips a row with an
// empty caption.
constexpr TabTooltipRow TabRow(const char* section, const char* captionKey, const char* tipSection) {
  TabTooltipRow row{};
  SetField(row.szSection, section);
  SetField(row.szCaptionKey, captionKey);
  SetField(row.szTipSection, tipSection);
  return row;
}

// ASCII case-insensitive equality over at most n characters.
bool KeyEquals(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

}  // namespace

namespace {

// The table the loader fills, its built-in rows as they start.
TabTooltipRows g_tabTooltips = {
    TabRow("Property_MT1", "Prop_MyTab1", "Tab_Prop_MyTab"),
    TabRow("Property_1", "Prop_Basic", "Tab_Prop_Basic"),
    TabRow("Property_2", "Prop_Layout", "Tab_Prop_Layout"),
    TabRow("Property_12", "Prop_Finisher", "Tab_Prop_FinishingPage"),
    TabRow("Property_3", "Prop_CoverPage", "Tab_Prop_CoverPage"),
    TabRow("Property_4", "Prop_WatermarksForms", "Tab_Prop_WatermarksForms"),
    TabRow("Property_6", "Prop_Quality", "Tab_Prop_Quality"),
    TabRow("Property_Other", "Prop_Other", "Tab_Prop_Other"),
    TabRow("Property_13", "Prop_Initialize", "Tab_Prop_Initialize"),
    TabTooltipRow{},
};

// ReadTexts goes through this plain access, because TabTooltipTable would ask for the waiting
// texts again while they are being read.
TabTooltipRows& Rows() { return g_tabTooltips; }

void ReadTexts(VdfFile* vdf) {
  for (TabTooltipRow* row = Rows(); row->szSection[0]; ++row) {
    row->szCaption[0] = 0;
    row->szTipText[0] = 0;
    ForEachVdfStringItem(vdf, row->szSection, [&](DWORD, const VdfStringItem& item) {
      char key[kVdfMaxString] = {};
      if (!ReadVdfStringTruncated(vdf, item.dwKey, key, sizeof(key))) return true;
      // The limit of 31 is the room in szCaptionKey without its terminator, so a longer key in the
      // file matches on its first 31 characters.
      if (!KeyEquals(key, row->szCaptionKey, 31)) return true;
      WCHAR caption[48] = {};
      if (ReadVdfWideStringTruncated(vdf, item.dwValue, caption, 48)) StringCchCopyW(row->szCaption, 48, caption);
      return false;
    });
    // The tip: every value of the tip section in file order, "\n" pairs as CR LF, CR LF between the values
    // that are not empty, cut at 511 characters.
    WString tip;
    ForEachVdfStringItem(vdf, row->szTipSection, [&](DWORD, const VdfStringItem& item) {
      WCHAR value[kVdfMaxString] = {};
      if (!ReadVdfWideStringTruncated(vdf, item.dwValue, value, kVdfMaxString) || !value[0]) return true;
      // The separator is added before a value and only after earlier text, so the values "A\nB",
      // an empty one and "C" give A, B and C on three lines with no blank line between them.
      if (!tip.empty()) tip += WSTR("\r\n");
      for (const WCHAR* p = value; *p; ++p) {
        if (p[0] == WSTR('\\') && p[1] == WSTR('n')) {
          tip += WSTR("\r\n");
          ++p;
        } else {
          tip += *p;
        }
      }
      return tip.size() < static_cast<size_t>(kTipTextChars);
    });
    if (tip.size() > static_cast<size_t>(kTipTextChars)) tip.resize(kTipTextChars);
    // At most 511 characters and the terminator are copied, exactly the 512 units of szTipText.
    std::memcpy(row->szTipText, tip.c_str(), (tip.size() + 1) * sizeof(WCHAR));
  }
}

// The loader's file whose texts are still to be read (at the first reader, or when the loader lets the file go).
TextsReadLater<ReadTexts> g_later;

}  // namespace

TabTooltipRows& TabTooltipTable() {
  g_later.BeforeReading();
  return Rows();
}

void LoadTabTooltipTexts(VdfFile* vdf) { g_later.Load(vdf); }

void LoadTabTooltipTextsLater(VdfFile* vdf) { g_later.Later(vdf); }

bool TabTooltipTextsWaitFor(const VdfFile* vdf) { return g_later.WaitsFor(vdf); }

void TabTooltipTextsLetGoOf(const VdfFile* vdf) { g_later.LetGoOf(vdf); }

void CreateTabTooltips(HWND page) {
  HWND sheet = GetParent(page);
  HWND tab = sheet ? reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)) : nullptr;
  // Each page makes this call, but the tooltip belongs to the sheet's shared tab control: the
  // first page attaches it and the later ones stop here.
  if (!tab || SendMessageW(tab, TCM_GETTOOLTIPS, 0, 0)) return;
  HWND tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, sheet, nullptr, GetCommonLibraryModule(), nullptr);
  if (!tooltip) return;
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, kAutopopMs);
  SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
  // Once attached, the tab control passes its mouse messages on to the tooltip, so the tools below
  // need no subclassing flag.
  SendMessageW(tab, TCM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tooltip), 0);
  const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR caption[kTabCaptionUnits + 1] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption;
    item.cchTextMax = kTabCaptionUnits;
    if (!SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
    caption[kTabCaptionUnits] = 0;
    // The tab control may point pszText at its own text instead of filling the buffer, so the
    // returned pointer is the one to read.
    const WCHAR* captionText = item.pszText ? item.pszText : caption;
    for (TabTooltipRow* row = TabTooltipTable(); row->szSection[0]; ++row) {
      // The comparison is exact, including case. Rows whose caption was not read are skipped, as
      // they would otherwise match a tab without text.
      if (!row->szCaption[0] || wcscmp(row->szCaption, captionText) != 0) continue;
      TOOLINFOW ti = ToolFor(tab, static_cast<UINT_PTR>(i), 0, row->szTipText);
      // The tool covers the tab's rectangle at this moment, in the tab control's client
      // coordinates, which is what a tool identified by index and not by window needs.
      SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti.rect));
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
      break;
    }
  }
}
