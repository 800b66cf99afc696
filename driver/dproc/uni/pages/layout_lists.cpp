// The Layout page's shared lists and helpers.
#include "layout_lists.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "clip_test.h"
#include "description_loading.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "help.h"
#include "host_updaters.h"
#include "option_combo.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "shift_units.h"
#include "ui_dialog_tables.h"
#include "vdf_file.h"

namespace {

// Supplies what the Layout page and its setting dialogs share: option rows, updates of the host's
// N-up items, spin arithmetic and the common steps of a dialog's life. The built-in rows are
// constants; the loader is handed writable copies of them, made once, and the combos are filled
// from those copies. A dialog runs StartLayoutDialog first, which stores the sheet record that
// LayoutDialogSheet and the button handler later read back. BackUpSheetOEMDEV must have run before
// Cancel can restore anything useful. The spin flag in the sheet's UI state links WriteSpinText to
// the edit handler that calls TakeSpinFlag.
constexpr int kMessageUnits = 1024;

// A row of a built-in list; the texts are cut to their fields (never longer here).
constexpr OptionItem Row(const char* keyword, int32_t value, const WCHAR* name) {
  // The row starts zeroed and both loops stop one element short of the field, so keyword and name
  // end in a zero even when a text is cut. Being constexpr, the tables built from it need no
  // start-up code.
  OptionItem row{};
  row.nSize = sizeof(OptionItem);
  for (size_t i = 0; i + 1 < sizeof(row.szKeyword) && keyword[i]; ++i) row.szKeyword[i] = keyword[i];
  row.nValue = value;
  for (size_t i = 0; i + 1 < std::size(row.szDisplayName) && name[i]; ++i) row.szDisplayName[i] = name[i];
  return row;
}

// The empty row at the end has no keyword, and that is what ends a walk over the list. A new row
// must go before it; the writable copies take their size from these tables.
constexpr OptionItem kBorderLine[] = {
    Row("BorderLine_Frame", 1, WSTR("Frame")), Row("BorderLine_Line", 2, WSTR("Line")), {}};
constexpr OptionItem kBookletPort[] = {
    Row("BookletLeft", 1, WSTR("Left Binding")), Row("BookletRight", 2, WSTR("Right Binding")), {}};
constexpr OptionItem kBookletLand[] = {
    Row("BookletTop", 3, WSTR("Top Binding")), Row("BookletBottom", 4, WSTR("Bottom Binding")), {}};
// This table has no closing empty row, so it can be walked by its size only. The list handed out
// is g_twoEdgeShown, which does have one.
constexpr OptionItem kTwoEdge[] = {Row("AutoBinding", 14, WSTR("Auto")), Row("LeftBinding", 15, WSTR("Left")),
                                   Row("RightBinding", 16, WSTR("Right")), Row("TopBinding", 17, WSTR("Top"))};

// The lists the loader names (their display names come from the description): copies of the built-in rows,
// made at the first use rather than when the image starts, so that a program that links this code and never
// shows the Layout page (the host tool) writes none of their pages.
OptionItem g_borderLine[std::size(kBorderLine)];
OptionItem g_bookletPort[std::size(kBookletPort)];
OptionItem g_bookletLand[std::size(kBookletLand)];

// The static initialiser runs once, at the first call of any accessor. Copying again later would
// wipe the display names the loader has written into the lists since then.
void EnsureLists() {
  static const bool copied = [] {
    std::memcpy(g_borderLine, kBorderLine, sizeof(kBorderLine));
    std::memcpy(g_bookletPort, kBookletPort, sizeof(kBookletPort));
    std::memcpy(g_bookletLand, kBookletLand, sizeof(kBookletLand));
    return true;
  }();
  (void)copied;
}
// One row longer than the fixed table, so an empty row still ends the list when the device names
// all four edges.
OptionItem g_twoEdgeShown[std::size(kTwoEdge) + 1];

// Keywords compared without regard to case over the longer of the two.
bool SameKeyword(const char* a, const char* b) {
  // Copies exactly 32 bytes from each side and adds a zero, so a keyword that fills its field
  // without a terminator still compares correctly. Both pointers must therefore have 32 readable
  // bytes, as the keyword fields of option rows do; a short string literal would not do.
  char x[33] = {}, y[33] = {};
  std::memcpy(x, a, 32);
  std::memcpy(y, b, 32);
  return lstrcmpiA(x, y) == 0;
}

}  // namespace

bool IsBookletByDriver(const OEMDEV* dev) {
  // False without a record, without a loaded device description, or when the device's BookletPrint
  // is zero, so callers need no null tests of their own.
  const DeviceDescription* d = LibraryDeviceDescription();
  return dev && d && d->BookletPrint && (dev->nDuplex == 3 || dev->nDuplex == 4);
}

// Returns the writable copy, because the caller fills in display names through the pointer. The
// copies are made before a pointer leaves here, so the loader's names go on top of the built-in
// rows and are not overwritten by them.
OptionItem* FindLayoutOptionList(const char* section) {
  if (!section) return nullptr;
  // The loader asks with every option section it reads. These names are ASCII: for an ASCII name the code
  // page's case-blind comparison is the ASCII one, done without converting both names; a name with other
  // bytes keeps the code page's comparison.
  bool ascii = true;
  for (const char* p = section; *p && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
  auto same = [&](const char* name) { return ascii ? VdfNameEquals(section, name) : lstrcmpiA(section, name) == 0; };
  EnsureLists();
  if (same("BorderLine")) return g_borderLine;
  if (same("BookletBinding_Port")) return g_bookletPort;
  if (same("BookletBinding_Land")) return g_bookletLand;
  return nullptr;
}

const OptionItem* BorderLineList() {
  EnsureLists();
  return g_borderLine;
}
const OptionItem* BookletBindingList(bool portrait) {
  EnsureLists();
  return portrait ? g_bookletPort : g_bookletLand;
}

// Rebuilds one shared array at each call, so a pointer from an earlier call shows the new rows.
// The outer loop runs over the fixed table, which sets the order: a device naming RightBinding and
// then LeftBinding still gives 15 before 16. Value and keyword come from the fixed row, disabled
// mark and name from the device's. With no description the list is empty.
const OptionItem* TwoEdgeBindingList() {
  std::memset(g_twoEdgeShown, 0, sizeof(g_twoEdgeShown));
  const DeviceDescription* d = LibraryDeviceDescription();
  size_t n = 0;
  for (const OptionItem& fixed : kTwoEdge) {
    for (const OptionItem* mfp = d ? d->BindingEdgeList : nullptr; mfp && mfp->szKeyword[0]; ++mfp) {
      if (!SameKeyword(fixed.szKeyword, mfp->szKeyword)) continue;
      g_twoEdgeShown[n] = fixed;
      g_twoEdgeShown[n].nDisabledMark = mfp->nDisabledMark;
      std::memset(g_twoEdgeShown[n].szDisplayName, 0, sizeof(g_twoEdgeShown[n].szDisplayName));
      std::memcpy(g_twoEdgeShown[n].szDisplayName, mfp->szDisplayName, 47 * sizeof(WCHAR));
      ++n;
      // The first device row with the keyword wins; a repeated keyword adds no second row.
      break;
    }
  }
  return g_twoEdgeShown;
}

void FillNupCombo(HWND dialog, int comboId, LPCPROPSHEETPAGEW sheet, int itemHeight) {
  const DeviceDescription* d = LibraryDeviceDescription();
  // The row filter below captures nothing, so its condition lives in a static that is set again at
  // each call, before the combo is filled. Codes 7 to 9 are the posters it holds back.
  static bool posters = false;
  posters = d && d->Poster;
  FillOptionCombo(
      dialog, comboId, GetNupOptionTable(sheet),
      [](const OptionItemHead* row) { return posters || row->nValue < 7 || row->nValue > 9; }, itemHeight);
}

// Each code has two neighbouring cells, portrait first. Code 4 not in portrait gives 2 x 4 + 1 =
// 9; poster code 8 in portrait, greyed, gives 16 + 2 + 0 + 6 = 24. Code 6 and codes out of range
// fall back to cell 0.
int NupIconCell(int32_t code, bool portrait, bool posterGreyed) {
  if (code >= 0 && code <= 5) return 2 * code + (portrait ? 0 : 1);
  if (code >= 7 && code <= 9) return 16 + 2 * (code - 7) + (portrait ? 0 : 1) + (posterGreyed ? 6 : 0);
  return 0;
}

void SetHostNupItems(LPCPROPSHEETPAGEW sheet, const OptionItemHead* row) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // A poster spreads one page over several sheets, so the host is told one page per sheet, the
  // same as with N-up off.
  const bool poster = dev->nNup >= 7 && dev->nNup <= 9;
  uint16_t id = 64865;  // one page per sheet
  // The size tells a full N-up row from a plain option row. Reading nHostStringId from a smaller
  // row would run past its end.
  if (dev->bNup && !poster && row && row->nSize == static_cast<int32_t>(sizeof(NupOptionItem)))
    id = reinterpret_cast<const NupOptionItem*>(row)->nHostStringId;
  if (id == 0) id = 64865;
  // The string's number travels in the pointer argument, the usual Windows form for a resource id
  // in place of a text.
  SetHostOptItemSelByName(sheet, DMPUB_NUP, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)));
  if (GetOsVersionKind() == 0)
    SetHostPagesPerSheetItem(sheet, dev->bNup && !poster && dev->nNup >= 1 && dev->nNup <= 5 ? dev->nNup : 0);
}

void StoreNupRow(LPCPROPSHEETPAGEW sheet, const OptionItemHead* row) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !row) return;
  // Both fields are set before SetHostNupItems, which reads nNup back from the record. Poster
  // codes 7, 8 and 9 give byPosterPages 2, 3 and 4; any other code gives 1.
  dev->nNup = static_cast<uint8_t>(row->nValue);
  dev->byPosterPages = static_cast<uint8_t>(row->nValue >= 7 && row->nValue <= 9 ? row->nValue - 5 : 1);
  SetHostNupItems(sheet, row);
}

int ShowLayoutRangeWarning(HWND owner, int slot, std::initializer_list<platform::FormatArg> numbers) {
  WCHAR caption[kMessageUnits] = {}, text[kMessageUnits] = {}, detail[kMessageUnits] = {};
  StringCchCopyW(caption, kMessageUnits, GetPoolText(kMessageStr, 1));
  StringCchCopyW(text, kMessageUnits, GetPoolText(kMessageStr, 2));
  ExpandPoolLineBreaks(text);
  StringCchCatW(text, kMessageUnits, WSTR("\n\n"));
  WCHAR format[kMessageUnits] = {};
  // The pool text is copied first because the line breaks are expanded in place. They are expanded
  // before the numbers go in, so only the template's own text is touched. The StringCch calls cut
  // a text that is too long at 1024 units.
  StringCchCopyW(format, kMessageUnits, GetPoolText(kMessageStr, slot));
  ExpandPoolLineBreaks(format);
  FormatPoolText(detail, kMessageUnits, format, numbers);
  StringCchCatW(text, kMessageUnits, detail);
  return MessageBoxW(owner, text, caption, MB_OK | MB_ICONWARNING);
}

bool TakeSpinFlag(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui || !(ui->PageFlags & kSpinWroteEdit)) return false;
  // Reading the flag also clears it, so one spin write excuses one edit change. If it stayed set,
  // the user's next typing would be taken for the up-down's own write.
  ui->PageFlags &= ~kSpinWroteEdit;
  return true;
}

void SetSpinFlag(LPCPROPSHEETPAGEW sheet, bool on) {
  if (SheetUiState* ui = GetSheetUiState(sheet))
    ui->PageFlags = on ? (ui->PageFlags | kSpinWroteEdit) : (ui->PageFlags & ~kSpinWroteEdit);
}

// An up-down may be set up with its limits reversed, hence the swap. The sum is taken in 64 bits
// so that a large step cannot wrap before it is held: range 0 to 10, position 9 and delta 5 give
// 10.
int SpinTarget(HWND upDown, int position, int delta) {
  int lo = 0, hi = 0;
  SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  if (lo > hi) std::swap(lo, hi);
  const int64_t v = static_cast<int64_t>(position) + delta;
  return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

bool HandleLayoutDialogFirst(int32_t hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             const DWORD* helpMap, INT_PTR* result) {
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    *result = hook(hookId, dialog, message, wParam, lParam, &handled);
    if (handled) return true;
  }
  *result = TRUE;
  if (ShowHelpTableMessage(message, wParam, lParam, helpMap)) return true;
  return false;
}

// Null until StartLayoutDialog has run, so messages that reach the procedure before WM_INITDIALOG
// find no sheet.
LPCPROPSHEETPAGEW LayoutDialogSheet(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

LPCPROPSHEETPAGEW StartLayoutDialog(HWND dialog, LPARAM lParam, const char* textTable) {
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable(textTable)) ApplyDlgDispStrings(dialog, own->rows);
  return reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
}

void BackUpSheetOEMDEV(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  if (dev && backup) std::memcpy(backup, dev, sizeof(OEMDEV));
}

// Copies the whole record back, so every change made since BackUpSheetOEMDEV is dropped, whichever
// control made it.
void RestoreSheetOEMDEV(LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  if (dev && backup) std::memcpy(dev, backup, sizeof(OEMDEV));
}

void LockReadOnlyControls(HWND dialog, LPCPROPSHEETPAGEW sheet, std::initializer_list<int> controls) {
  if (CanChangeDocumentSettings(sheet)) return;
  for (int id : controls)
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// The buffer is cleared first, so a missing or empty edit gives an empty string. The count
// includes the closing zero: with 10 units at most nine characters are read.
void ReadEditText(HWND dialog, int editId, WCHAR* text, int units) {
  std::memset(text, 0, static_cast<size_t>(units) * sizeof(WCHAR));
  GetDlgItemTextW(dialog, editId, text, units);
}

void DrawDialogPaperView(int32_t hookId, HWND dialog, const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  const auto view = ui ? ui->bPrinterView : 0;
  if (ui) ui->bPrinterView = 0;
  DrawPreviewPane(hookId, dialog, item->hDC, &item->rcItem, sheet, 0);
  if (ui) ui->bPrinterView = view;
}

ShiftRange ReadShiftRange(const char* section, ShiftRange builtIn) {
  const RangeLimitPair* r = FindRangeLimit(section);
  return r && r->bRead ? HoldToInt16({r->minimum, r->maximum}) : builtIn;
}

void WriteSpinText(LPCPROPSHEETPAGEW sheet, HWND dialog, int editId, const WCHAR* text) {
  // Setting the text notifies the dialog before the call returns, so the flag has to be up
  // already.
  SetSpinFlag(sheet, true);
  SetDlgItemTextW(dialog, editId, text);
}

bool HandleLayoutDialogButton(HWND dialog, int id, const LayoutDialogButtons& buttons) {
  switch (id) {
    case IDOK:
      // The dialog's own callback ends the dialog, which lets it refuse bad input and stay open.
      // Cancel, by contrast, restores the record first and then ends the dialog here.
      buttons.ok(dialog);
      return true;
    case IDCANCEL:
      RestoreSheetOEMDEV(LayoutDialogSheet(dialog));
      EndDialog(dialog, IDCANCEL);
      return true;
    case 1032: {
      LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
      OEMDEV* dev = GetSheetOEMDEV(sheet);
      const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
      // Without a record or a default to copy from, the click still counts as handled and nothing
      // changes.
      if (!def) return true;
      FocusDlgItem(dialog, 1032);
      buttons.defaults(dialog, sheet, dev, def);
      return true;
    }
    case 9:
      if (buttons.clipTest)
        if (const DWORD mode = IsClipTestEnabled(0, GetSheetPrinterHandle(LayoutDialogSheet(dialog)))) {
          buttons.clipTest(dialog, mode);
          return true;
        }
      ShowDriverHelp(dialog, HELP_CONTEXT, buttons.helpContext);
      return true;
    default:
      return false;
  }
}

void ClipTestLayoutDialog(HWND dialog, const WCHAR* banner, std::initializer_list<LayoutClipItem> items, DWORD mode) {
  LogClipTestBanner(banner, TRUE);
  const int comboMargin = static_cast<int>(LOWORD(GetDialogBaseUnits())) + 32;
  for (const LayoutClipItem& item : items) {
    if (item.comboLabel)
      ClipTestComboItems(dialog, item.id, item.comboLabel, comboMargin, mode);
    else
      ClipTestControlText(dialog, item.id, item.kind, 0, mode);
  }
  LogClipTestBanner(banner, FALSE);
}
