// Sheet state and page hooks.
#include "sheet_hooks.h"

#include <cstring>

#include "dialog_utils.h"
#include "feature_field_map.h"
#include "feature_table.h"
#include "host_updaters.h"
#include "paper_lookups.h"
#include "printable_width.h"
#include "printer_address.h"
#include "printer_helpers.h"
#include "shared_utils.h"

namespace {

// Control id of the list box IsAuthOptionSelected reads; each item's data there is compared with
// DeviceOptionItem::nIndex.
constexpr int kDeviceOptionList = 1078;

// Only A-Z is shifted, by 32 ('A' 65 becomes 'a' 97); other bytes pass unchanged, so the result
// doesn't depend on the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// ASCII keywords without regard to case: a, a field of 32 characters that ends there when it has no terminator,
// against b, a terminated string. The field's length bounds the walk: b is read no further than one character
// past it, where it must end.
bool KeywordEquals(const char* a, const char* b) {
  size_t n = 0;
  while (n < 32 && a[n]) ++n;
  // A shorter b ends the loop by itself: its terminator differs from the nonzero a[i], so nothing
  // behind it is read.
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  // A longer b fails here: "DevAccount" against "DevAccountTrack" matches for 10 characters, but
  // b[10] is 'T'.
  return b[n] == 0;
}

// Recognised by address, not by nKind. Callers test this before they cast the context by its kind.
bool IsStandalone(SheetContext* ctx) {
  return ctx && reinterpret_cast<void*>(ctx) == reinterpret_cast<void*>(&GetStandaloneSheetContext());
}

// Redirects the option lists of the shared FeatureTable. A null list or a missing special row
// leaves that row as it was, and the rows only borrow the lists.
void PointPaperRows(const void* paperList, const void* outPaperList) {
  if (!FeatureTable) return;
  if (paperList && HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow))
    FeatureTable[SpecialFeatureRows().nPaperSizeRow].pOptionList = const_cast<void*>(paperList);
  if (outPaperList && HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nOutPaperSizeRow))
    FeatureTable[SpecialFeatureRows().nOutPaperSizeRow].pOptionList = const_cast<void*>(outPaperList);
}

}  // namespace

// Runs once per sheet state until DetachCustomPaperLists clears bCustomPaperLists. The lists built
// here belong to the sheet state and are released there with LocalFree.
void AttachCustomPaperLists(HWND page, UINT message, WPARAM wParam, LPCPROPSHEETPAGEW pageRecord) {
  (void)page, (void)message, (void)wParam;
  SheetUiState* ui = GetSheetUiState(pageRecord);
  if (!ui || ui->bCustomPaperLists) return;
  HANDLE printer = GetSheetPrinterHandle(pageRecord);
  // An invalid handle becomes null, so the tests below need only one check.
  if (printer == reinterpret_cast<HANDLE>(-1)) printer = nullptr;
  WCHAR name[260] = {};
  if (printer) GetPrinterName(printer, name, 260);
  // Stays null unless the stand-alone context reads the data successfully; both list builders are
  // called either way.
  const CustomPaperData* data = nullptr;
  if (IsStandalone(GetSheetContext(pageRecord))) {
    // The stand-alone context reads the printer's custom papers again (its copy may be stale).
    if (printer && ReadCustomPaperData(printer, &ui->CustomPaper)) data = &ui->CustomPaper;
  }
  const DevOption* devOption = GetSheetDevOption(pageRecord);
  // 1 only when the sheet's mode flag is 0 and UseServerForm is set; a missing DevOption gives 0.
  const int allForms = GetSheetModeFlag(pageRecord) == 0 && devOption && devOption->UseServerForm != 0 ? 1 : 0;
  if (!ui->pCustomPaperList)
    ui->nCustomPaperCount =
        BuildPaperSizeOptionList(name[0] ? name : nullptr, data, allForms, &ui->pCustomPaperList, pageRecord);
  // Must follow the paper list, which is an input of this one.
  if (!ui->pCustomOutPaperList)
    ui->nCustomOutPaperCount = BuildOutPaperSizeOptionList(data, ui->pCustomPaperList, &ui->pCustomOutPaperList);
  PointPaperRows(ui->pCustomPaperList, ui->pCustomOutPaperList);
  ui->bCustomPaperLists = 1;
}

// Undoes AttachCustomPaperLists and also takes the sheet's records out of the feature table. The
// record stored in the page window is preferred; pageRecord serves when there is no page or
// nothing is stored in it.
void DetachCustomPaperLists(HWND page, LPCPROPSHEETPAGEW pageRecord) {
  const auto record = page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : pageRecord;
  SheetUiState* ui = GetSheetUiState(record ? record : pageRecord);
  if (ui) {
    if (ui->pCustomPaperList) LocalFree(ui->pCustomPaperList);
    if (ui->pCustomOutPaperList) LocalFree(ui->pCustomOutPaperList);
    // With pointers, counts and flag cleared, a second detach frees nothing and a later attach
    // builds the lists anew.
    ui->pCustomPaperList = ui->pCustomOutPaperList = nullptr;
    ui->nCustomPaperCount = ui->nCustomOutPaperCount = 0;
    ui->bCustomPaperLists = 0;
  }
  // The rows may still hold the lists just freed, so they go back to the device description's own
  // lists.
  if (const DeviceDescription* desc = LibraryDeviceDescription()) {
    if (FeatureTable && HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow))
      FeatureTable[SpecialFeatureRows().nPaperSizeRow].pOptionList = desc->PaperSizeList;
    if (FeatureTable && HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nOutPaperSizeRow))
      FeatureTable[SpecialFeatureRows().nOutPaperSizeRow].pOptionList = desc->OutPaperSizeList;
  }
  // The closing sheet's records may go away: no row keeps pointing into them.
  const LPCPROPSHEETPAGEW sheet = record ? record : pageRecord;
  if (FeatureTable) {
    if (OEMDEV* dev = GetSheetOEMDEV(sheet)) UnmapFeatureFields(FeatureTable, dev, sizeof(OEMDEV));
    if (DevOption* opt = GetSheetDevOption(sheet)) UnmapFeatureFields(FeatureTable, opt, sizeof(DevOption));
  }
}

// Acts only on a hosted document sheet whose settings carry bImported: it brings the host's items
// up to date and then closes the sheet as if OK had been pressed.
void RefreshPageAfterImport(HWND page, int ignored, LPCPROPSHEETPAGEW pageRecord) {
  (void)ignored;
  SheetContext* ctx = GetSheetContext(pageRecord);
  OEMDEV* dev = GetSheetOEMDEV(pageRecord);
  if (!ctx || !ctx->bHosted || ctx->nKind != kSheetKindDocument || !dev || !dev->bImported) return;
  // Cleared before any message goes out, so a nested or later call does not repeat the work.
  dev->bImported = 0;
  ApplySettingsToHostItems(page, pageRecord);
  HWND sheet = page ? GetParent(page) : nullptr;
  if (!sheet) return;
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  // Neither SWP_NOMOVE nor SWP_NOSIZE is given, so the sheet shrinks to 1 by 1 at the origin while
  // it waits for the OK below.
  SetWindowPos(sheet, nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
  // Posted, not sent: the sheet handles OK after this call has returned, not while the page is
  // still inside it.
  PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
}

void WarnIncompleteUserAuth(HWND page, int ignored, LPCPROPSHEETPAGEW pageRecord) {
  (void)ignored;
  SheetUiState* ui = GetSheetUiState(pageRecord);
  if (!ui || ui->bAuthWarned) return;
  // Set before the checks, so they run at most once per sheet state, whatever they find.
  ui->bAuthWarned = 1;
  const DevOption* devOption = GetSheetDevOption(pageRecord);
  const OEMDEV* dev = GetSheetOEMDEV(pageRecord);
  if (!devOption || !dev) return;
  const DeviceOptionItem* list = DeviceOptionList();
  if (IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_Dis")) return;
  if (IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_InterSV")) return;
  const size_t units = sizeof(dev->szUserName) / sizeof(dev->szUserName[0]);
  const bool named = dev->szUserName[0] != 0 && units > 0;
  // Type 0 needs no name and type 1 needs one: type 1 with an empty szUserName warns, and any
  // other type warns even with a name.
  if (dev->nUserType == 0 || (dev->nUserType == 1 && named)) return;
  ShowMessageBox(page, 7, 281, 0, MB_ICONWARNING, 0, 0);
}

// Stores the flag in whichever context type the sheet has; a context of another kind gets neither
// flag nor snapshot.
void SetSheetSubDialogOpen(LPCPROPSHEETPAGEW pageRecord, int32_t value) {
  SheetContext* ctx = GetSheetContext(pageRecord);
  if (!ctx) return;
  int32_t* flag = nullptr;
  if (IsStandalone(ctx))
    flag = &GetStandaloneSheetContext().bSubDialogOpen;
  else if (ctx->nKind == kSheetKindDocument)
    flag = &reinterpret_cast<DocSheetContext*>(ctx)->bSubDialogOpen;
  else if (ctx->nKind == kSheetKindPrinter)
    flag = &reinterpret_cast<PrinterSheetContext*>(ctx)->bSubDialogOpen;
  if (!flag) return;
  *flag = value;
  OEMDEV* snapshot = GetSheetOEMDEVSnapshot(pageRecord);
  const OEMDEV* dev = GetSheetOEMDEV(pageRecord);
  // Copied only for a nonzero value. Storing 0 leaves the snapshot alone, so the settings as they
  // were at opening can still be read after closing.
  if (value && snapshot && dev) std::memcpy(snapshot, dev, sizeof(OEMDEV));
}

int32_t IsSheetSubDialogOpen(LPCPROPSHEETPAGEW pageRecord) {
  SheetContext* ctx = GetSheetContext(pageRecord);
  if (!ctx) return 0;
  if (IsStandalone(ctx)) return GetStandaloneSheetContext().bSubDialogOpen;
  if (ctx->nKind == kSheetKindDocument) return reinterpret_cast<DocSheetContext*>(ctx)->bSubDialogOpen;
  if (ctx->nKind == kSheetKindPrinter) return reinterpret_cast<PrinterSheetContext*>(ctx)->bSubDialogOpen;
  return 0;
}

// Points into the context itself: the caller must not free it or keep it longer than the context.
OEMDEV* GetSheetOEMDEVSnapshot(LPCPROPSHEETPAGEW pageRecord) {
  SheetContext* ctx = GetSheetContext(pageRecord);
  if (!ctx) return nullptr;
  if (IsStandalone(ctx)) return &GetStandaloneSheetContext().Snapshot;
  if (ctx->nKind == kSheetKindDocument) return &reinterpret_cast<DocSheetContext*>(ctx)->Snapshot;
  if (ctx->nKind == kSheetKindPrinter) return &reinterpret_cast<PrinterSheetContext*>(ctx)->Snapshot;
  return nullptr;
}

// A printer sheet has no answer block of its own here; it uses that of its document context, and
// gets null without one.
DeviceAnswerBlock* GetSheetDeviceQueryResult(LPCPROPSHEETPAGEW pageRecord) {
  SheetContext* ctx = GetSheetContext(pageRecord);
  if (!ctx) return nullptr;
  if (IsStandalone(ctx)) return &GetStandaloneSheetContext().deviceAnswer;
  if (ctx->nKind == kSheetKindDocument) return &reinterpret_cast<DocSheetContext*>(ctx)->deviceAnswer;
  if (ctx->nKind == kSheetKindPrinter) {
    DocSheetContext* doc = reinterpret_cast<PrinterSheetContext*>(ctx)->pDocContext;
    return doc ? &doc->deviceAnswer : nullptr;
  }
  return nullptr;
}

// CustomAcquisition picks the source: 0 asks the printer, 2 takes the typed address, and any other
// value leaves szDeviceAddress unchanged.
void UpdateSheetDeviceAddress(int ignored, LPCPROPSHEETPAGEW pageRecord) {
  (void)ignored;
  SheetUiState* ui = GetSheetUiState(pageRecord);
  const DevOption* devOption = GetSheetDevOption(pageRecord);
  if (!ui || !devOption) return;
  const size_t size = sizeof(ui->szDeviceAddress);
  if (devOption->CustomAcquisition == 0) {
    HANDLE printer = GetSheetPrinterHandle(pageRecord);
    WCHAR name[260] = {};
    char address[sizeof(ui->szDeviceAddress)] = {};
    int32_t length = 0;
    // Each step needs the one before it. If one fails, the buffer is zeroed, so an old or partial
    // address does not remain.
    if (printer && printer != reinterpret_cast<HANDLE>(-1) && GetPrinterName(printer, name, 260) &&
        GetPrinterNetworkAddressBounded(name, address, size, &length))
      address[size - 1] = 0;
    else
      std::memset(address, 0, size);
    std::memcpy(ui->szDeviceAddress, address, size);
  } else if (devOption->CustomAcquisition == 2) {
    // The typed address, read within its 64 units and cut at 63 characters.
    const size_t units = sizeof(devOption->IPAddress) / sizeof(devOption->IPAddress[0]);
    // One unit more than the field, so a typed address that fills it completely still gets a
    // terminator.
    WCHAR typed[sizeof(devOption->IPAddress) / sizeof(WCHAR) + 1] = {};
    std::memcpy(typed, devOption->IPAddress, units * sizeof(WCHAR));
    typed[units] = 0;
    size_t length = 0;
    while (length < units && length < size - 1 && typed[length]) ++length;
    char address[sizeof(ui->szDeviceAddress)] = {};
    // WideCharToMultiByte fails for a length of 0, so an empty address skips it and stays all
    // zeros. The length excludes the terminator, which the zeroed buffer supplies.
    if (length)
      WideCharToMultiByte(CP_ACP, 0, typed, static_cast<int>(length), address, static_cast<int>(size - 1), nullptr,
                          nullptr);
    address[size - 1] = 0;
    std::memcpy(ui->szDeviceAddress, address, size);
  }
}

int UpdatePrintableWidth(const DevOption* devOption, int ignored) {
  (void)ignored;
  return ReadPrintableWidth(devOption);
}

// Goes from the selected item to its data, then to the device option with that nIndex, and
// compares that option's keyword.
int IsAuthOptionSelected(HWND dialog, int ignored) {
  (void)ignored;
  HWND list = dialog ? GetDlgItem(dialog, kDeviceOptionList) : nullptr;
  if (!list) return 0;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL answers LB_ERR (-1) when nothing is selected.
  if (sel < 0) return 0;
  const LRESULT id = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  for (const DeviceOptionItem* o = DeviceOptionList(); o && o->szKeyword[0]; ++o) {
    if (o->nIndex != id) continue;
    return KeywordEquals(o->szKeyword, "DevUserAuthentication") || KeywordEquals(o->szKeyword, "DevAccountTrack") ? 1
                                                                                                                  : 0;
  }
  return 0;
}

// Takes the control's rectangle out of the target's update region, so that a pending repaint of
// the target leaves it out.
void ValidateControlArea(const SheetUiState* uiState, HWND dialog, int controlId) {
  HWND control = dialog ? GetDlgItem(dialog, controlId) : nullptr;
  if (!control) return;
  HWND target = dialog;
  // With a signed tab state the region belongs to the root window instead of the dialog.
  if (uiState && uiState->pMyTabState && uiState->pMyTabState->dwSignature == kMyTabSignature)
    target = GetAncestor(dialog, GA_ROOT);
  if (!target) return;
  RECT rc{};
  GetWindowRect(control, &rc);
  // GetWindowRect gives screen coordinates but ValidateRect expects the target's client
  // coordinates; the 2 maps both corners of the rectangle.
  MapWindowPoints(nullptr, target, reinterpret_cast<POINT*>(&rc), 2);
  ValidateRect(target, &rc);
}

// Answers 0 only while Enter is held down and the tab state is modal. The 0x8000 bit of
// GetKeyState means the key is down.
int IsEnterKeyFree(int ignored, LPCPROPSHEETPAGEW pageRecord) {
  (void)ignored;
  if (!(GetKeyState(VK_RETURN) & 0x8000)) return 1;
  const SheetUiState* ui = GetSheetUiState(pageRecord);
  if (ui && ui->pMyTabState && ui->pMyTabState->bModal) return 0;
  return 1;
}
