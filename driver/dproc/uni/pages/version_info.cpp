// The Version page, the version dialog and the blank-page question.
#include "version_info.h"

#include <cstring>

#include "common_messages.h"
#include "control_utils.h"
#include "desc_lists.h"
#include "description_loading.h"
#include "device_library_binding.h"
#include "dialog_utils.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"

namespace {

// Fills and paints two dialogs that show the same version information, and asks one yes-or-no
// question. At initialization the page and the dialog both apply their text tables and then call
// FillVersionTexts, which takes the printer from the property sheet record and the labelled lines
// from BuildVersionLines. The text table's name is the main difference between the two fillings.
// On each WM_PAINT both go to PaintVersionInfo, which draws the logo and recentres the text
// controls. No state is kept between messages here apart from the sheet record stored in
// DWLP_USER.
constexpr int kLogo = 1224, kDriverName = 1225, kVersionLine = 1170, kLines = 2227, kNotice1 = 1171, kNotice2 = 1172,
              kNotice3 = 1174, kClose = 2265;
constexpr size_t kVersionLinesMost = 319;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control id and help topic, ended by a pair of zeros. In a WinHelp context map the value
// -1 means that the control has no help.
const DWORD kPageHelpMap[] = {1224, kNoHelp, 1225, kNoHelp, 1170, kNoHelp, 2227, kNoHelp,
                              1171, kNoHelp, 1172, kNoHelp, 1174, kNoHelp, 0,    0};
const DWORD kDialogHelpMap[] = {2265,    9110, 1224,    kNoHelp, 1225,    kNoHelp, 1170,    kNoHelp, 2227,
                                kNoHelp, 1171, kNoHelp, 1172,    kNoHelp, 1174,    kNoHelp, 0,       0};

// Copies at most 4096 characters up to the terminator; a null pointer gives an empty string, so
// callers can pass on a missing text unchecked.
WString Wide(const WCHAR* s) {
  WString out;
  for (size_t i = 0; s && s[i] && i < 4096; ++i) out.push_back(static_cast<WCHAR>(s[i]));
  return out;
}

// Finds the row whose keyword equals the key. The table ends at rowCount or earlier, at a row with
// neither control id nor keyword, and a null table finds nothing. The first match decides: if its
// text is empty the result is null, even if a later row has the same keyword.
const WCHAR* LabelOf(const DlgDispStringRow* rows, size_t count, const char* key) {
  for (size_t i = 0; rows && i < count && (rows[i].nCtrlId[0] != 0 || rows[i].szKeyword[0]); ++i)
    if (std::strncmp(rows[i].szKeyword, key, sizeof(rows[i].szKeyword)) == 0)
      return rows[i].szText[0] ? rows[i].szText : nullptr;
  return nullptr;
}

// The driver's name, "Version" and the driver version, the labelled lines and the three notice lines.
void FillVersionTexts(HWND window, LPCPROPSHEETPAGEW sheet, const char* labelTable) {
  SetDlgItemTextW(window, kDriverName, GetPrinterDriverNameBuffer(GetSheetPrinterHandle(sheet)));
  const DescLabels& labels = GetDescLabels();
  // The device description's own word for the version wins; the English word stands in when that
  // label is empty.
  WString version = labels.versionLabel[0] ? Wide(labels.versionLabel) : WSTR("Version");
  version += WSTR(" ");
  version += Wide(GetUiVersionTexts().driver);
  SetDlgItemTextW(window, kVersionLine, reinterpret_cast<const WCHAR*>(version.c_str()));
  const DialogTextTable* table = FindDialogTextTable(labelTable);
  int longest = 0;
  const WString lines = BuildVersionLines(table ? table->rows : nullptr, table ? table->count : 0, &longest);
  if (HWND edit = GetDlgItem(window, kLines)) {
    // Tab stops are set in dialog units, a quarter of the average character width each. A longest
    // label of 7 characters gives 7 * 4 + 4 = 32 units, or 8 average characters, so the colons
    // line up about one character past that label.
    const int stop = longest * 4 + 4;
    SendMessageW(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    SetWindowTextW(edit, reinterpret_cast<const WCHAR*>(lines.c_str()));
  }
  const int notices[] = {kNotice1, kNotice2, kNotice3};
  for (int i = 0; i < 3; ++i) SetDlgItemTextW(window, notices[i], labels.versionLines[i]);
}

using DrawLogoVersionTabFn = BOOL(WINAPI*)(HDC dc, const void* notUsed, int32_t x, int32_t y);

// Paints the logo and centres the texts horizontally, keeping their sizes and tops.
INT_PTR PaintVersionInfo(HWND window) {
  // The logo is drawn straight onto the dialog below, so the control that holds its place is
  // hidden first.
  ShowDlgItem(window, kLogo, FALSE);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  RECT name{};
  GetControlRectInDialog(window, kDriverName, &name);
  // The drawing routine comes from the device library and may be absent; the page then has no logo
  // but its texts are still laid out. The point passed is the middle of the client width and half
  // the height above the driver name.
  if (auto logo = reinterpret_cast<DrawLogoVersionTabFn>(reinterpret_cast<void*>(DeviceLibrary().DrawLogoVersionTab)))
    logo(dc, window, (client.right - client.left) / 2, name.top / 2);
  EndPaint(window, &ps);
  // Runs after EndPaint because moving a control can invalidate parts of the window. With a client
  // width of 300 and a control 200 wide, x becomes (300 - 200) / 2 = 50.
  for (int id : {kDriverName, kVersionLine, kLines, kNotice1, kNotice2, kNotice3}) {
    RECT rc{};
    if (!GetControlRectInDialog(window, id, &rc)) continue;
    const int width = rc.right - rc.left;
    const int x = (client.right - client.left - width) / 2;
    // A control already in place is left alone, so once the texts are centred a repaint moves
    // nothing and causes no further paint messages.
    if (x != rc.left) SetWindowPos(GetDlgItem(window, id), nullptr, x, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return 1;
}

// Applies the shared table and then the dialog's own one. A table that isn't found is skipped, and
// its controls keep the texts they have.
void ApplyTexts(HWND window, const char* own) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(window, common->rows);
  if (const DialogTextTable* table = FindDialogTextTable(own)) ApplyDlgDispStrings(window, table->rows);
}

// The blank-page question: Yes and No end it with their ids, Esc and the close box with No.
INT_PTR CALLBACK BlankRatioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  switch (LOWORD(wParam)) {
    case IDYES:
      EndDialog(dialog, IDYES);
      return 1;
    case IDNO:
    // Esc and the close box arrive as IDCANCEL; they are turned into IDNO so that the caller sees
    // one of two answers.
    case IDCANCEL:
      EndDialog(dialog, IDNO);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

WString BuildVersionLines(const DlgDispStringRow* labels, size_t rowCount, int* longestLabel) {
  const UiVersionTexts& v = GetUiVersionTexts();
  // Five part versions joined with dots in a fixed order: parts 1, 2, 3, 4 and 5 give "1.2.3.4.5".
  WString vdf = Wide(v.basic) + WSTR(".") + Wide(v.uiSetup) + WSTR(".") + Wide(v.localize) + WSTR(".") +
                Wide(v.command) + WSTR(".") + Wide(v.constraint);
  const struct {
    const char* key;
    WString value;
  } rows[] = {{"Version_Core", WSTR("2.04.28-0.09")}, {"Version_Sub", WSTR("1.1.2")}, {"Version_VDF", vdf}};
  WString out;
  int longest = 0;
  for (const auto& r : rows) {
    const WCHAR* label = LabelOf(labels, rowCount, r.key);
    // A line without a label is dropped before its length is measured, so it affects neither the
    // tab stop nor the line breaks.
    if (!label) continue;
    const WString text = Wide(label);
    if (static_cast<int>(text.size()) > longest) longest = static_cast<int>(text.size());
    // The break goes before a line rather than after it, so the text never starts or ends with an
    // empty line, even when the first row was left out.
    if (!out.empty()) out += WSTR("\r\n");
    out += text + WSTR("\t: ") + r.value;
  }
  // The cut is made on the joined text and can fall inside the last line; the longest label still
  // counts in full.
  if (out.size() > kVersionLinesMost) out.resize(kVersionLinesMost);
  if (longestLabel) *longestLabel = longest;
  return out;
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocVersionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto param = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  if (message == WM_INITDIALOG) {
    CreateTabTooltips(window);
    // The device hook is told of the initialization, and the setup goes on whatever it answers.
    if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
      int32_t handled = 0;
      hook(106, window, message, wParam, lParam, &handled);
    }
    WarnIncompleteUserAuth(window, static_cast<int>(wParam), param);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    ApplyTexts(window, "Prop_Version");
    FillVersionTexts(window, param, "Prop_Version");
    return 0;
  }
  if (ShowHelpTableMessage(message, wParam, lParam, kPageHelpMap)) return 0;
  switch (message) {
    case WM_PAINT:
      return PaintVersionInfo(window);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return 0;
      if (header->code == static_cast<UINT>(PSN_HELP)) {
        ShowDriverHelp(window, HELP_CONTEXT, 9000);
      } else if (header->code == static_cast<UINT>(PSN_SETACTIVE)) {
        HWND parent = GetParent(window);
        // When the page becomes active the focus goes to the sheet's tab control. WM_NEXTDLGCTL
        // with TRUE takes a window handle in wParam and keeps the dialog manager's own record of
        // the focus in step, which a bare SetFocus would not.
        if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
          SendMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
      }
      return 0;
    }
    default:
      return 0;
  }
}

INT_PTR CALLBACK VersionInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The device hook sees each message first, WM_INITDIALOG included. If it takes one, its result
  // is returned and nothing below runs.
  if (INT_PTR hooked = 0; OfferToDeviceHook(186, dialog, message, wParam, lParam, &hooked)) return hooked;
  if (ShowHelpTableMessage(message, wParam, lParam, kDialogHelpMap)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      ApplyTexts(dialog, "Dlg_VersionInfo");
      FillVersionTexts(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam), "Dlg_VersionInfo");
      return 1;
    case WM_PAINT:
      return PaintVersionInfo(dialog);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        // The Close button ends the dialog with IDOK, just as Enter does.
        case kClose:
          EndDialog(dialog, IDOK);
          return 1;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

DRIVER_EXPORT int WINAPI Popup_ChkBlankRatioDlg(void* param) {
  return static_cast<int>(MyDialogBox(GetDialogResourceModule(), GetActiveWindow(), 3229, BlankRatioDlgProc,
                                      reinterpret_cast<LPARAM>(param)));
}
