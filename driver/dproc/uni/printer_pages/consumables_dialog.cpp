// The Consumables dialog.
#include "consumables_dialog.h"

#include <cstring>

#include "constraint_check.h"
#include "description_loading.h"
#include "device_library_binding.h"
#include "help.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

// Shows the state of the device's supplies, asked from the device library, and can open the shop
// address from the description. The dialog procedure gives the library's hook the first chance at
// a message; its own start keeps the sheet pointer in DWLP_USER, writes the labels and runs a
// first query, and Refresh repeats that query with the stored pointer. Each answered row passes
// through ComputeConsumableRowView, which decides what is shown without touching a window, and
// RefreshConsumables applies the result to the group's controls.
enum : int { kFirstLabel = 1784, kRefresh = 1782, kOrder = 1783, kStopIcon = 1015 };
// Each group owns four consecutive control ids in the order label, status, bar, percent. Group k
// starts at 1784 + 4 * k, so the last one (k = 11) covers 1828 to 1831; ids in the template must
// keep this spacing.
constexpr int kGroupStride = 4;

// Pairs of control id and help topic; the 0, 0 pair ends the table and must stay last.
const DWORD kConsumablesHelpMap[] = {1784, 7150, 1785, 7150, 1786, 7150, 1787, 7150, 1788, 7160, 1789, 7160, 1790, 7160,
                                     1791, 7160, 1792, 7170, 1793, 7170, 1794, 7170, 1795, 7170, 1796, 7180, 1797, 7180,
                                     1798, 7180, 1799, 7180, 1800, 7190, 1801, 7190, 1802, 7190, 1803, 7190, 1804, 7191,
                                     1805, 7191, 1806, 7191, 1807, 7191, 1808, 7192, 1809, 7192, 1810, 7192, 1811, 7192,
                                     1812, 7193, 1813, 7193, 1814, 7193, 1815, 7193, 1816, 7194, 1817, 7194, 1818, 7194,
                                     1819, 7194, 1820, 7195, 1821, 7195, 1822, 7195, 1823, 7195, 1824, 7200, 1825, 7200,
                                     1826, 7200, 1827, 7200, 1828, 7196, 1829, 7196, 1830, 7196, 1831, 7196, 0,    0};

using PfnIsModelOk = BOOL(WINAPI*)(LPCSTR);
using PfnMrkSupRequest = BOOL(WINAPI*)(LPCSTR, int32_t, MrkSupRow*);
using PfnMrkSupItemList = const MrkSupItem*(WINAPI*)();

// An entry point that was not found stays null through the cast, so callers test the result before
// calling it.
template <typename Fn>
Fn Bound(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// Indexed by a state row's nValue - 1, so the order is part of the contract: 1 is "ConsumEmpty"
// and 5 is "ConsumReady".
const char* const kStatusWords[] = {"ConsumEmpty", "ConsumNearEmpty", "ConsumNearFull", "ConsumFull", "ConsumReady"};

const DlgDispStringRow* Table(size_t* rows) {
  const DialogTextTable* t = FindDialogTextTable("Dlg_Consumables");
  *rows = t ? t->count : 0;
  return t ? t->rows : nullptr;
}

void Show(HWND dialog, int id, bool shown) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
  EnableWindow(c, shown ? TRUE : FALSE);
}

// The labels from the text table; supply items the device library marks as indented get four blanks.
void SetConsumableLabels(HWND dialog) {
  size_t count = 0;
  const DlgDispStringRow* table = Table(&count);
  const auto items = Bound<PfnMrkSupItemList>(DeviceLibrary().GET_MrkSupItemList);
  const MrkSupItem* list = items ? items() : nullptr;
  // The table ends at its count or earlier, at the first row whose first control id is 0.
  for (size_t r = 0; table && r < count && table[r].nCtrlId[0] != 0; ++r) {
    const DlgDispStringRow& row = table[r];
    if (!row.szText[0]) continue;
    WCHAR text[53] = {};
    bool indent = false;
    // The item list ends at kMrkEnd or at an empty name. The loop goes on after a match, so with
    // duplicate names the last one decides the indent.
    for (const MrkSupItem* item = list; item && item->nKind != kMrkEnd && item->szName[0]; ++item) {
      // One byte more than is copied, so a name that fills all 32 bytes is still terminated.
      char name[33] = {};
      std::memcpy(name, item->szName, 32);
      if (std::strncmp(name, row.szKeyword, 32) == 0) indent = item->bIndent != 0;
    }
    StringCchCopyW(text, 53, indent ? WSTR("    ") : WSTR(""));
    StringCchCatW(text, 53, row.szText);
    for (int k = 0; k < 15 && row.nCtrlId[k] != 0; ++k) {
      // An id of -1 skips just this slot, while 0 ends the row's ids.
      if (row.nCtrlId[k] == -1) continue;
      // The first row is the dialog's title and goes to the window itself, without the indent.
      if (r == 0)
        SetWindowTextW(dialog, row.szText);
      else
        SetDlgItemTextW(dialog, row.nCtrlId[k], text);
    }
  }
}

void RefreshConsumables(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* state = GetSheetUiState(sheet);
  if (!state) return;
  // The extra byte terminates an address that fills its whole field.
  char address[sizeof(state->szDeviceAddress) + 1] = {};
  std::memcpy(address, state->szDeviceAddress, sizeof(state->szDeviceAddress));
  if (!address[0]) return;
  const DeviceLibraryBinding& dd = DeviceLibrary();
  const auto modelOk = Bound<PfnIsModelOk>(dd.MIB_IsModelOK);
  // A library without this function is treated like an unsupported model: the user gets the
  // message and the groups stay as they are.
  if (!modelOk || !modelOk(address)) {
    WCHAR name[MAX_PATH] = {};
    GetPrinterName(GetSheetPrinterHandle(sheet), name, MAX_PATH);
    MessageBoxW(dialog, WSTR("Printer is not support."), name, MB_ICONWARNING | MB_OK);
    return;
  }
  MrkSupRow rows[kConsumableRows] = {};
  // The rows are requested by name, "Consumable1" to "Consumable12"; the index in rows is also the
  // index of the control group.
  for (int k = 0; k < kConsumableRows; ++k) platform::FormatA(rows[k].szName, "Consumable%d", k + 1);
  const auto request = Bound<PfnMrkSupRequest>(dd.MIB_MrkSupRequest);
  // A failed request ends silently and leaves the previous readings on screen.
  if (!request || !request(address, kConsumableRows, rows)) return;
  size_t count = 0;
  const DlgDispStringRow* table = Table(&count);
  for (int k = 0; k < kConsumableRows; ++k) {
    const ConsumableRowView v = ComputeConsumableRowView(rows[k], table, count);
    if (!v.change) continue;
    const int label = kFirstLabel + kGroupStride * k;
    Show(dialog, label, v.labelShown);
    Show(dialog, label + 1, v.statusShown);
    Show(dialog, label + 2, v.barShown);
    Show(dialog, label + 3, v.percentShown);
    if (v.statusShown) SetDlgItemTextW(dialog, label + 1, v.statusText);
    if (v.barShown) {
      HWND bar = GetDlgItem(dialog, label + 2);
      // The range goes first because a progress bar limits its position to the current range; with
      // 0 to 100 the percentage serves as the position directly.
      SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      SendMessageW(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(v.barColour));
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(v.barPosition), 0);
    }
    if (v.percentShown) SetDlgItemTextW(dialog, label + 3, v.percent);
  }
}

bool OrderOffered() {
  const OutsideToolSettings& s = GetOutsideToolSettings();
  return s.webShopSwitch != 0 && s.webShopUrl[0] != 0;
}

// The shop's address from the description; only a web address is opened.
void OpenWebShop(HWND dialog) {
  const OutsideToolSettings& s = GetOutsideToolSettings();
  WCHAR url[kOutsideToolTextBytes + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, s.webShopUrl, -1, url, kOutsideToolTextBytes);
  // The buffer has one element beyond the length given to the conversion, so the text is
  // terminated even when the conversion fills it or fails.
  url[kOutsideToolTextBytes] = 0;
  // Only the address is lowered, so scheme must be given in lower case. A shorter address differs
  // at its terminator, which stops the loop before it reads further.
  auto startsWith = [&](const char* scheme) {
    for (size_t i = 0; scheme[i]; ++i) {
      WCHAR c = url[i];
      if (c >= WSTR('A') && c <= WSTR('Z')) c = static_cast<WCHAR>(c - WSTR('A') + WSTR('a'));
      if (c != static_cast<WCHAR>(scheme[i])) return false;
    }
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return;
  ShellOpen(dialog, url);
}

BOOL InitConsumablesDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  SetConsumableLabels(dialog);
  RefreshConsumables(dialog, sheet);
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kConsumablesTemplate, 0);
  if (!OrderOffered())
    if (HWND order = GetDlgItem(dialog, kOrder)) {
      // With SWP_NOMOVE this only sets the size, to 0 by 0, so the button disappears from view;
      // disabling it also keeps the keyboard from reaching it.
      SetWindowPos(order, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
      EnableWindow(order, FALSE);
    }
  return TRUE;
}

}  // namespace

// Starts from a zeroed view with the label shown and an empty status text, so statusText is not
// null for any kind. A kind that leaves change false makes the caller skip the group altogether.
ConsumableRowView ComputeConsumableRowView(const MrkSupRow& row, const DlgDispStringRow* table, size_t rows) {
  ConsumableRowView v{};
  v.statusText = WSTR("");
  v.labelShown = true;
  switch (row.nKind) {
    case kMrkPercent:
      v.change = v.barShown = v.percentShown = true;
      v.barPosition = row.nValue;
      v.barColour = static_cast<COLORREF>(row.crBar);
      platform::FormatW(v.percent, WSTR("%d%%"), row.nValue);
      break;
    case kMrkState:
      v.change = v.statusShown = true;
      // A state outside 1 to 5, or a word the table lacks, still shows the status control, but
      // with an empty text.
      if (row.nValue >= 1 && row.nValue <= 5)
        for (size_t r = 0; table && r < rows; ++r)
          if (table[r].szKeyword[0] && lstrcmpiA(table[r].szKeyword, kStatusWords[row.nValue - 1]) == 0) {
            v.statusText = table[r].szText;
            break;
          }
      break;
    case kMrkHidden:
      v.change = true;
      v.labelShown = false;
      break;
    case kMrkNoValue:
      v.change = true;
      break;
    default:
      v.labelShown = false;
      break;
  }
  return v;
}

INT_PTR CALLBACK ConsumablesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(kConsumablesTemplate, dialog, message, wParam, lParam, &handled);
    // A message the hook reports as handled does not reach the code below, WM_INITDIALOG included.
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      return InitConsumablesDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return 1;
        case kRefresh:
          RefreshConsumables(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER)));
          return 1;
        case kOrder:
          OpenWebShop(dialog);
          return 1;
        default:
          return 0;
      }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kStopIcon) return 0;
      DrawMessageAreaStopIcon(item);
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kConsumablesHelpMap);
      return 0;
    default:
      return 0;
  }
}
