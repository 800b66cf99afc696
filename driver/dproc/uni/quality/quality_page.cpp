// The Quality page.
#include "quality_page.h"

#include <cstring>
#include <iterator>

#include "color_adjustment_dialog.h"
#include "color_setting_dialog.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "font_setting_dialog.h"
#include "host_updaters.h"
#include "icm_setting_dialog.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "mytab_sources.h"
#include "normalizers.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"
#include "watermark_size_fit.h"

namespace {

// Shows and edits the colour and quality fields of the sheet's OEMDEV. The page skeleton calls the
// handlers in kQualityHandlers: initialisation hides and places controls, activation fills the
// lists before selecting their rows, and leaving reads most controls back. A user's change is
// stored, checked against the constraints, put back on refusal and then reported, after which
// UpdateQualityPageControls recomputes what is enabled. Lists keep pointers to option rows as item
// data, so selection, storing and drawing work from the same rows. The tooltip window and the
// monochrome flag are shared by the whole page.
constexpr int32_t kQualityHook = 105;
// The two colour-matching values that have a dialog behind the setting button; they decide which
// one opens and whether the button is enabled.
constexpr int kColorMatchIcm = 7, kColorMatchCustom = 8;
// The colour mode whose selection in the combo brings up a warning once the change has been
// accepted.
constexpr int kForcedFullColor = 3;

// Control ids of the page.
enum : int {
  kFullColor = 1060,
  kGrayscale = 1061,
  kColorModeGroup = 1292,
  kColorModeLabel = 1832,
  kColorModeCombo = 1833,
  kColorModeMark = 2280,
  kTwoColorsLabel = 1834,
  kTwoColorsCombo = 1835,
  kTwoColorsMark = 2220,
  kColorAdjust = 1295,
  kMatchLabel = 1019,
  kMatchList = 1028,
  kMatchMark = 1117,
  kSetting = 1007,
  kSettingMark = 1119,
  kResolutionLabel = 1165,
  kResolution = 1013,
  kResolutionMark = 1297,
  kPatternLabel = 1304,
  kPattern = 1307,
  kCompressLabel = 1299,
  kCompress = 1300,
  kCompressMark = 2544,
  kGlossy = 1298,
  kGlossyMark = 2213,
  kEdge = 2347,
  kEdgeMark = 2346,
  kEdgeCombo = 2348,
  kTonerSave = 1009,
  kTonerSaveMark = 1167,
  kSeparation = 1310,
  kSeparationMark = 1168,
  kPrintBlack = 2355,
  kPrintBlackMark = 2354,
  kPrintBlackCombo = 2356,
  kTrapping = 3156,
  kTrappingMark = 3159,
  kOverPrint = 3157,
  kOverPrintMark = 3160,
  kOverPrintCombo = 3158,
  kPoint4 = 2256,
  kPoint4Mark = 2257,
  kBarcode = 2258,
  kBarcodeMark = 2259,
  kFontSetting = 1301,
  kQualityOption = 1129,
  kDefault = 1032,
  kPreview = 1236
};

const DWORD kNone = static_cast<DWORD>(-1);
// Pairs of control id and help context ended by zeros. QualityPageHelpMap hands out the same
// table, so it must cover the controls wherever they are hosted.
const DWORD kQualityHelpMap[] = {
    1199, kNone, 1236, kNone, 1123, kNone, 1069, kNone, 1135, kNone, 1074, kNone, 1015, kNone, 1016, kNone, 1131, 9570,
    1132, 9570,  1133, 9580,  1134, 9590,  1292, 6010,  1060, 6010,  1061, 6010,  1832, 6500,  1833, 6500,  2280, 6500,
    1834, 6510,  1835, 6510,  2355, 6081,  2354, 6081,  2356, 6081,  1295, 6020,  1117, 6030,  1019, 6030,  1028, 6030,
    1119, 6040,  1007, 6040,  1165, 6050,  1297, 6050,  1013, 6050,  1167, 6060,  1009, 6060,  2257, 6061,  2256, 6061,
    2259, 6062,  2258, 6062,  1168, 6070,  1310, 6070,  1299, 6080,  1300, 6080,  2544, 6080,  1301, 6090,  1129, 6100,
    1304, 6110,  1307, 6110,  2213, 6120,  1298, 6120,  2347, 6086,  2346, 6086,  2348, 6086,  3156, 6087,  3159, 6087,
    3157, 6088,  3160, 6088,  3158, 6088,  1201, 9520,  1130, 11000, 1032, 9510,  0,    0};

// Disabled as the last step of UpdateQualityPageControls when the document settings may not be
// changed.
const int kQualityReadOnlyControls[] = {1236, 1123, 1130, 1131, 1132, 1133, 1134, 1292, 1060, 1061, 1832, 1833,
                                        1834, 1835, 2355, 2356, 1019, 1028, 1165, 1013, 1304, 1307, 1298, 1310,
                                        1009, 2256, 2258, 1299, 3156, 3157, 3158, 1300, 1129, 1032};

// Controls hidden one by one when the model does not offer them (1013 and its two companions go together).
const int kAvailabilityControls[] = {1310, 1168, 2347, 2346, 2348, 2355, 2354, 2356, 1304, 1307,
                                     1299, 1300, 2544, 1298, 2213, 1009, 1167, 2256, 2257, 2258,
                                     2259, 1129, 1301, 3156, 3159, 3157, 3160, 3158};

// Both drawing and measuring go by this list, so an owner-drawn combo added to the page must be
// entered here to get its rows and its height.
const int kOwnerDrawnCombos[] = {kResolution,     kCompress,  kPattern,         kColorModeCombo,
                                 kTwoColorsCombo, kEdgeCombo, kPrintBlackCombo, kOverPrintCombo};

// The marks drawn by the common page code. kTwoColorsMark is left out because DrawQualityPageItem
// draws it itself, on models that offer two colours.
const int kNoteMarks[] = {1117, 1119, 1167, 1168, 1297, 2213, 2257, 2259, 2280, 2346, 2354, 2544, 3159, 3160};

HWND g_qualityTooltip = nullptr;  // the page's tool-tip window, made at its initialisation
// Set at initialisation and read at every update of the enabled states, where it switches off the
// colour mode controls.
bool g_monoDriver = false;        // the sheet's printer has a monochrome driver

enum class Kind { Check, Combo, List, Radio };

// One control of the page that shows a field: its kind, where its rows come from and its field.
struct QualityControl {
  int id;
  Kind kind;
  bool repaint;  // the change handler repaints the page (the preview shows the new state)
};
// Rows and fields are not held here but found by id in RowsOf, GetField and SetField, so a new
// control needs an entry in those as well. The repaint flag has no effect for kResolution, whose
// change goes through OnResolutionChanged.
constexpr QualityControl kControls[] = {
    {kFullColor, Kind::Radio, true},
    {kGrayscale, Kind::Radio, true},
    {kColorModeCombo, Kind::Combo, true},
    {kTwoColorsCombo, Kind::Combo, false},
    {kMatchList, Kind::List, true},
    {kResolution, Kind::Combo, false},
    {kPattern, Kind::Combo, false},
    {kCompress, Kind::Combo, false},
    {kEdgeCombo, Kind::Combo, false},
    {kPrintBlackCombo, Kind::Combo, false},
    {kOverPrintCombo, Kind::Combo, false},
    {kGlossy, Kind::Check, true},
    {kTonerSave, Kind::Check, true},
    {kPoint4, Kind::Check, true},
    {kBarcode, Kind::Check, true},
    {kSeparation, Kind::Check, true},
    {kEdge, Kind::Check, true},
    {kPrintBlack, Kind::Check, true},
    {kTrapping, Kind::Check, true},
    {kOverPrint, Kind::Check, true},
};

// Null means that the control shows no field; the callers then leave the settings untouched.
const QualityControl* FindControl(int id) {
  for (const QualityControl& c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

// A sheet without a context counts as not hosted.
bool Hosted(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted;
}

bool On(int32_t featureSwitch) { return featureSwitch != 0; }

// May be null, so the callers test it before reading the model's switches or lists.
const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

// Chooses between the two ways of showing nColorMode: the combo when true, the full colour and
// grayscale buttons when false or when there is no device description.
bool ComboColorMode() {
  const DeviceDescription* d = Desc();
  return d && d->SelectColorUI != 0;
}

// Looks for the "2Color" keyword in the model's own colour mode list. The comparison covers the
// full keyword field, so a longer keyword that merely begins this way does not match.
bool TwoColorCapable() {
  const DeviceDescription* d = Desc();
  if (!d) return false;
  for (const OptionItem* r = d->SelectColorList; r && r->szKeyword[0]; ++r)
    if (std::strncmp(r->szKeyword, "2Color", sizeof(r->szKeyword)) == 0) return true;
  return false;
}

// The field a control shows, as an int.
int32_t GetField(const OEMDEV* d, int id) {
  // The two radio buttons and the combo share nColorMode. An unknown id reads as 0, which cannot
  // be told from a real 0, so callers check the id with FindControl first.
  switch (id) {
    case kFullColor:
    case kGrayscale:
    case kColorModeCombo:
      return d->nColorMode;
    case kTwoColorsCombo:
      return d->nSelectTwoColors;
    case kMatchList:
      return d->nColorMatch;
    case kResolution:
      return d->byResolution;
    case kPattern:
      return d->nColorPattern;
    case kCompress:
      return d->nCompressMode;
    case kEdgeCombo:
      return d->nEdgeType;
    case kPrintBlackCombo:
      return d->nPrintBlack;
    case kOverPrintCombo:
      return d->nBlackOverPrint;
    case kGlossy:
      return d->bGlossyMode;
    case kTonerSave:
      return d->bTonerSave;
    case kPoint4:
      return d->bPoint4Char;
    case kBarcode:
      return d->bDiminBarcode;
    case kSeparation:
      return d->bColorSeparation;
    case kEdge:
      return d->bEdgeType;
    case kPrintBlack:
      return d->bPrintBlack;
    case kTrapping:
      return d->bAutoTrapping;
    case kOverPrint:
      return d->bBlackOverPrint;
    default:
      return 0;
  }
}

// Keeps just the low eight bits: 256 would be stored as 0. Callers therefore pass 0 or 1, a row
// value already checked to lie within 0 to 255, or an old value read by GetField.
void SetField(OEMDEV* d, int id, int32_t v) {
  const auto b = static_cast<uint8_t>(v);
  switch (id) {
    case kFullColor:
    case kGrayscale:
    case kColorModeCombo:
      d->nColorMode = b;
      break;
    case kTwoColorsCombo:
      d->nSelectTwoColors = b;
      break;
    case kMatchList:
      d->nColorMatch = b;
      break;
    case kResolution:
      d->byResolution = b;
      break;
    case kPattern:
      d->nColorPattern = b;
      break;
    case kCompress:
      d->nCompressMode = b;
      break;
    case kEdgeCombo:
      d->nEdgeType = b;
      break;
    case kPrintBlackCombo:
      d->nPrintBlack = b;
      break;
    case kOverPrintCombo:
      d->nBlackOverPrint = b;
      break;
    case kGlossy:
      d->bGlossyMode = b;
      break;
    case kTonerSave:
      d->bTonerSave = b;
      break;
    case kPoint4:
      d->bPoint4Char = b;
      break;
    case kBarcode:
      d->bDiminBarcode = b;
      break;
    case kSeparation:
      d->bColorSeparation = b;
      break;
    case kEdge:
      d->bEdgeType = b;
      break;
    case kPrintBlack:
      d->bPrintBlack = b;
      break;
    case kTrapping:
      d->bAutoTrapping = b;
      break;
    case kOverPrint:
      d->bBlackOverPrint = b;
      break;
    default:
      break;
  }
}

// The rows a combo or the matching list shows (rows of their own size, ended by an empty keyword).
const void* RowsOf(int id) {
  // Colour modes and resolutions come from the device description and differ by model; the other
  // lists are static tables. A null result makes ForEachRow visit nothing, which leaves the list
  // empty.
  const DeviceDescription* d = Desc();
  switch (id) {
    case kColorModeCombo:
      return d ? d->SelectColorList : nullptr;
    case kResolution:
      return d ? d->ResolutionList : nullptr;
    case kTwoColorsCombo:
      return FindStaticOptionTable("TwoColors");
    case kMatchList:
      return FindStaticOptionTable("ColorSetting");
    case kPattern:
      return FindStaticOptionTable("Pattern");
    case kCompress:
      return FindStaticOptionTable("ImageCompression");
    case kEdgeCombo:
      return FindStaticOptionTable("EdgeType_op");
    case kPrintBlackCombo:
      return FindStaticOptionTable("PrintWithBlack_op");
    case kOverPrintCombo:
      return FindStaticOptionTable("BlackOverPrint_op");
    default:
      return nullptr;
  }
}

// Rows differ in size between tables, so the step is taken in bytes from the row's own nSize. A
// size of 0 would never advance; ForEachRow rejects such a row before it steps.
const OptionItemHead* NextRow(const OptionItemHead* row) {
  return reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const uint8_t*>(row) + row->nSize);
}

// The row's display name, at most 47 characters, terminated.
void RowName(const OptionItemHead* row, WCHAR (&name)[48]) {
  // Clearing the whole buffer first supplies the terminator, since at most 47 of the 48 characters
  // are written.
  std::memset(name, 0, sizeof(name));
  // The room for the name depends on the row's size, so this bound stops the copy at the end of
  // the name field even if the text there has no terminator.
  const int units = OptionRowNameUnits(row->nSize);
  const auto* text = reinterpret_cast<const WCHAR*>(reinterpret_cast<const uint8_t*>(row) + sizeof(OptionItemHead));
  for (int i = 0; i < units && i < 47 && text[i]; ++i) name[i] = text[i];
}

// Walks the rows of a list: at most 256, each of a sane size, until the empty keyword.
template <typename F>
void ForEachRow(const void* rows, F f) {
  const auto* row = static_cast<const OptionItemHead*>(rows);
  // The size is tested before the keyword, and both before the row is used. The callback cannot
  // end the walk, so callers that want the first match must remember it themselves.
  for (int guard = 0;
       row && row->nSize >= static_cast<int32_t>(sizeof(OptionItemHead)) && row->szKeyword[0] && guard < 256;
       row = NextRow(row), ++guard)
    f(row);
}

// The matching control is a list box and the others are combos. The helpers below pick the message
// of the right family, so the selection code can serve both.
bool IsList(int id) { return id == kMatchList; }
UINT MsgCount(int id) { return IsList(id) ? LB_GETCOUNT : CB_GETCOUNT; }
UINT MsgGetData(int id) { return IsList(id) ? LB_GETITEMDATA : CB_GETITEMDATA; }
UINT MsgSetSel(int id) { return IsList(id) ? LB_SETCURSEL : CB_SETCURSEL; }
UINT MsgGetSel(int id) { return IsList(id) ? LB_GETCURSEL : CB_GETCURSEL; }

// Empties the control before filling it, so it can run at every activation without doubling rows.
// Nothing is selected afterwards; ShowQualityControl has to follow.
void FillRows(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  if (!control) return;
  const bool list = IsList(id);
  if (list) SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  SendMessageW(control, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
  ForEachRow(RowsOf(id), [&](const OptionItemHead* row) {
    WCHAR name[48];
    RowName(row, name);
    // For a list box, index -1 appends without sorting. The returned index is used for the item
    // data, so the row pointer lands on the right item even in a combo that sorts.
    const LRESULT index =
        list ? SendMessageW(control, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name))
             : SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // A negative index reports a failed insertion. The pointer stored here refers to the table row
    // itself, not to a copy, so the tables must outlive the control's contents.
    if (index >= 0)
      SendMessageW(control, list ? LB_SETITEMDATA : CB_SETITEMDATA, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(row));
  });
  if (list) SendMessageW(control, WM_SETREDRAW, TRUE, 0);
}

// The row an item holds, or null.
const OptionItemHead* ItemRow(HWND control, int id, LRESULT index) {
  // A negative index means no selection or an error, both of which end as null.
  if (index < 0) return nullptr;
  const LRESULT data = SendMessageW(control, MsgGetData(id), static_cast<WPARAM>(index), 0);
  // LB_ERR has the same value as CB_ERR, so this one test covers the list box too.
  if (data == CB_ERR || data == 0) return nullptr;
  return reinterpret_cast<const OptionItemHead*>(data);
}

// Null when the control is missing, nothing is selected or the item holds no row; the readers
// below then leave the fields unchanged.
const OptionItemHead* SelectedRow(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  if (!control) return nullptr;
  return ItemRow(control, id, SendMessageW(control, MsgGetSel(id), 0, 0));
}

// Selects the row whose option id is value, else nothing.
void SelectRowOfValue(HWND window, int id, int32_t value) {
  HWND control = GetDlgItem(window, id);
  if (!control) return;
  // An error gives a negative count, so the loop is skipped and the selection is cleared.
  const LRESULT count = SendMessageW(control, MsgCount(id), 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const OptionItemHead* row = ItemRow(control, id, i);
    if (row && row->nValue == value) {
      SendMessageW(control, MsgSetSel(id), static_cast<WPARAM>(i), 0);
      return;
    }
  }
  // Clears the selection, so a value that the list does not offer is not shown as some other row.
  SendMessageW(control, MsgSetSel(id), static_cast<WPARAM>(-1), 0);
}

// The resolution list's row of an option id, or null.
const ResolutionItem* ResolutionRow(int32_t id) {
  // Matches on the exact row size as well as the id, because the cast to ResolutionItem is valid
  // for rows of that layout alone. The first match is kept while the walk runs to the end.
  const DeviceDescription* d = Desc();
  const ResolutionItem* found = nullptr;
  if (!d) return nullptr;
  ForEachRow(d->ResolutionList, [&](const OptionItemHead* row) {
    if (!found && row->nValue == id && row->nSize == static_cast<int32_t>(sizeof(ResolutionItem)))
      found = reinterpret_cast<const ResolutionItem*>(row);
  });
  return found;
}

// Asks whether the matching table offers a keyword. Initialisation uses it to decide if the
// setting button has any dialog to open.
bool HasMatchingRow(const char* keyword) {
  bool found = false;
  ForEachRow(RowsOf(kMatchList), [&](const OptionItemHead* row) {
    if (std::strncmp(row->szKeyword, keyword, 32) == 0) found = true;
  });
  return found;
}

void HideControl(HWND window, int id) {
  if (HWND c = GetDlgItem(window, id)) ShowWindow(c, SW_HIDE);
}

void ShowIf(HWND window, int id, bool show) {
  if (HWND c = GetDlgItem(window, id)) ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}

void Enable(HWND window, int id, bool enable) { EnableIfVisible(GetDlgItem(window, id), enable ? TRUE : FALSE); }

// The control's rectangle in its dialog's client coordinates.
bool ControlRect(HWND window, int id, RECT* rect) {
  // A missing control gives false and leaves the rectangle unwritten, so callers must test the
  // result before using it.
  HWND c = GetDlgItem(window, id);
  if (!c) return false;
  GetWindowRect(c, rect);
  // Converts both corners from screen to client coordinates, which MoveWindow expects for a child
  // control.
  MapWindowPoints(nullptr, window, reinterpret_cast<LPPOINT>(rect), 2);
  return true;
}

void MoveControlTo(HWND window, int id, int x, int y) {
  RECT r{};
  if (!ControlRect(window, id, &r)) return;
  // Width and height are taken from the present rectangle, so just the position changes.
  MoveWindow(GetDlgItem(window, id), x, y, r.right - r.left, r.bottom - r.top, TRUE);
}

// Moves a control down by dy pixels without repainting.
void MoveDlgItemDown(HWND window, int id, int dy) {
  RECT r{};
  if (!ControlRect(window, id, &r)) return;
  MoveWindow(GetDlgItem(window, id), r.left, r.top + dy, r.right - r.left, r.bottom - r.top, FALSE);
}

// kFullColor stands for the pair of radio buttons: showing or storing it handles kGrayscale too.
int32_t ColorModeControl() { return ComboColorMode() ? kColorModeCombo : kFullColor; }

// A change of one control: keep the old value, store, check, put back on refusal, report.
INT_PTR HandleQualityChange(HWND window, int id) {
  // The order matters here: the old value is read before the store, the check runs on the stored
  // value, and the enabled states are recomputed last from what was finally kept.
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const QualityControl* c = FindControl(id);
  if (!dev || !c) return sheet ? 1 : 0;
  const int32_t old = GetField(dev, id);
  // Kept separately because colour matching is stored by ReadColorMatching, which also touches the
  // ICM method.
  const uint8_t oldMatch = dev->nColorMatch;
  if (id == kMatchList)
    ReadColorMatching(window, sheet);
  else
    StoreQualityControl(window, sheet, id);
  // Passes the id of the changed control, while the checks made for the whole page pass 0.
  const int result = DoConstraints(0, window, g_qualityTooltip, static_cast<UINT>(id), -1);
  const bool refused = result == kConstraintDeclined || result == kConstraintRefused;
  if (refused) {
    if (id == kMatchList)
      dev->nColorMatch = oldMatch;  // the ICM method follows at the next read of the list
    else
      SetField(dev, id, old);
    // The control already shows the user's new choice, so after a refusal it must be set back from
    // the field.
    ShowQualityControl(window, sheet, id);
  }
  if (id == kColorModeCombo && !refused && dev->nColorMode == kForcedFullColor)
    ShowMessageBox(window, 7, 446, 0, MB_OK | MB_ICONWARNING, 0, 0);
  UpdateMessageArea(window, sheet, kQualityHook, 1);
  // Compared after the check, so neither a refused change nor a click on the value already set
  // marks the sheet as modified.
  if (GetField(dev, id) != old) {
    NotifyPageChanged(window, sheet);
    MarkEasySetModified(window, dev);
  }
  UpdateQualityPageControls(window, sheet);
  // Fields that affect the preview need the repaint; the others skip it to avoid needless
  // redrawing.
  if (c->repaint) InvalidateRect(window, nullptr, FALSE);
  return 1;
}

// Handles the resolution apart from HandleQualityChange because one row sets several fields and a
// hosted sheet's watermark sizes depend on the outcome.
INT_PTR OnResolutionChanged(HWND window) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return sheet ? 1 : 0;
  const uint8_t old = dev->byResolution;
  ReadResolution(window, sheet);
  const int result = DoConstraints(0, window, g_qualityTooltip, kResolution, -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->byResolution = old;
    SelectRowOfValue(window, kResolution, old);
  }
  // With a watermark on, the sizes are fitted again; with none, every entry of the size table
  // simply takes the size stored in the settings.
  if (Hosted(sheet)) {
    if (dev->bWmk) {
      FitWatermarkSizes(sheet);
    } else if (SheetUiState* ui = GetSheetUiState(sheet)) {
      for (uint16_t& size : ui->WatermarkSizeTable) size = dev->WmkInfo.wSize;
    }
  }
  UpdateMessageArea(window, sheet, kQualityHook, 1);
  if (dev->byResolution != old) {
    NotifyPageChanged(window, sheet);
    MarkEasySetModified(window, dev);
  }
  UpdateQualityPageControls(window, sheet);
  return 1;
}

// Runs a sub-dialog with the sheet's sub-dialog flag set around it; its result.
INT_PTR RunSubDialog(HWND window, LPCPROPSHEETPAGEW sheet, int templateId, DLGPROC proc) {
  // The flag covers exactly the life of the modal dialog. The sheet pointer travels as the
  // creation parameter, which IcmSettingDlgProc receives in WM_INITDIALOG.
  SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), window, templateId, proc, reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  return result;
}

// Called after OK alone; a cancelled sub-dialog is not reported as a change.
void ReportDialogOk(HWND window, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(window, sheet);
  MarkEasySetModified(window, GetSheetOEMDEV(sheet));
}

INT_PTR OnColorSettingButton(HWND window) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!sheet) return 0;
  // Stays 0 when the matching has no dialog of its own, so in that case nothing is reported as
  // changed.
  INT_PTR result = 0;
  if (dev && dev->nColorMatch == kColorMatchIcm) {
    result = RunSubDialog(window, sheet, 129, IcmSettingDlgProc);
  } else if (dev && dev->nColorMatch == kColorMatchCustom) {
    // This dialog is started by its own function instead of RunSubDialog, so the sub-dialog flag
    // has to be set and cleared here.
    SetSheetSubDialogOpen(sheet, 1);
    result = ShowColorSettingDialog(window, reinterpret_cast<LPARAM>(sheet));
    SetSheetSubDialogOpen(sheet, 0);
  }
  if (result == IDOK) ReportDialogOk(window, sheet);
  // Runs after Cancel too, unlike in the other two button handlers, so the page is brought into
  // line with the settings whichever way the dialog ended.
  UpdateQualityPageControls(window, sheet);
  InvalidateRect(window, nullptr, FALSE);
  return 1;
}

INT_PTR OnColorAdjustmentButton(HWND window) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  if (!sheet) return 0;
  if (RunSubDialog(window, sheet, 197, ColorAdjustmentDlgProc) == IDOK) {
    ReportDialogOk(window, sheet);
    UpdateQualityPageControls(window, sheet);
  }
  // Repaints even after Cancel, so the preview shows the settings as they now stand.
  InvalidateRect(window, nullptr, FALSE);
  return 1;
}

// Needs no repaint of the page, unlike the two colour dialogs.
INT_PTR OnFontSettingButton(HWND window) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  if (!sheet) return 0;
  if (RunSubDialog(window, sheet, 121, FontSettingDlgProc) == IDOK) {
    ReportDialogOk(window, sheet);
    UpdateQualityPageControls(window, sheet);
  }
  return 1;
}

// Sets every control from the settings without storing anything. Lists must have been filled by
// then, because a value is shown by finding its row among the items.
void ShowAllQualityControls(HWND window, LPCPROPSHEETPAGEW sheet) {
  ShowQualityControl(window, sheet, ColorModeControl());
  if (TwoColorCapable()) ShowQualityControl(window, sheet, kTwoColorsCombo);
  for (int id : {kMatchList, kResolution, kGlossy, kTonerSave, kPoint4, kBarcode, kSeparation, kCompress, kPattern,
                 kEdge, kEdgeCombo, kPrintBlack, kPrintBlackCombo, kTrapping, kOverPrint, kOverPrintCombo})
    ShowQualityControl(window, sheet, id);
}

// Copies the page's fields from the sheet's defaults and leaves settings outside this page alone.
// Constraints and notifications run just when one of the compared fields differed.
INT_PTR ResetQualityPageDefaults(HWND window) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!sheet) return 0;
  FocusDlgItem(window, kDefault);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !def) return 1;
  bool changed = false;
  // Compares bytes before copying, so pressing Default on settings that already match does not
  // mark the sheet as modified. Both arguments must have the same type, as the size is taken from
  // the first.
  auto copy = [&](auto& field, const auto& from) {
    if (std::memcmp(&field, &from, sizeof(field)) != 0) {
      std::memcpy(&field, &from, sizeof(field));
      changed = true;
    }
  };
  const SheetUiState* ui = GetSheetUiState(sheet);
  // A colour mode fixed by the sheet's settings under "SelectColor" survives the reset.
  if (!(ui && IsKeywordInList(&ui->FixSettings, "SelectColor"))) copy(dev->nColorMode, def->nColorMode);
  copy(dev->nColorMatch, def->nColorMatch);
  // The row id goes together with its horizontal and vertical resolution and its bit depth, the
  // same four fields that ReadResolution sets from one row.
  copy(dev->byResolution, def->byResolution);
  copy(dev->nResoH, def->nResoH);
  copy(dev->nResoV, def->nResoV);
  copy(dev->nBitsPixel, def->nBitsPixel);
  copy(dev->bTonerSave, def->bTonerSave);
  copy(dev->bPoint4Char, def->bPoint4Char);
  copy(dev->bDiminBarcode, def->bDiminBarcode);
  copy(dev->bColorSeparation, def->bColorSeparation);
  copy(dev->nCompressMode, def->nCompressMode);
  copy(dev->nJpegCompressRatio, def->nJpegCompressRatio);
  copy(dev->nJpegSamplingRate, def->nJpegSamplingRate);
  copy(dev->nColorPattern, def->nColorPattern);
  copy(dev->nSelectTwoColors, def->nSelectTwoColors);
  copy(dev->bGlossyMode, def->bGlossyMode);
  copy(dev->bEdgeType, def->bEdgeType);
  copy(dev->nEdgeType, def->nEdgeType);
  copy(dev->bPrintBlack, def->bPrintBlack);
  copy(dev->nPrintBlack, def->nPrintBlack);
  copy(dev->bAutoTrapping, def->bAutoTrapping);
  copy(dev->bBlackOverPrint, def->bBlackOverPrint);
  copy(dev->nBlackOverPrint, def->nBlackOverPrint);
  // The colour details follow the matching without counting as a change of their own.
  dev->ColorImage = def->ColorImage;
  dev->ColorChar = def->ColorChar;
  dev->ColorGraphics = def->ColorGraphics;
  dev->nColorGraphics = def->nColorGraphics;
  dev->ColorICM = def->ColorICM;
  dev->nCommonRGBColor = def->nCommonRGBColor;
  dev->nImageRGBColor = def->nImageRGBColor;
  dev->nCharRGBColor = def->nCharRGBColor;
  dev->nGraphicsRGBColor = def->nGraphicsRGBColor;
  dev->CharRGBSc = def->CharRGBSc;
  dev->ImageRGBSc = def->ImageRGBSc;
  dev->GraphRGBSc = def->GraphRGBSc;
  dev->nCharDestColor = def->nCharDestColor;
  dev->nImageDestColor = def->nImageDestColor;
  dev->nGraphDestColor = def->nGraphDestColor;
  dev->CharDestSc = def->CharDestSc;
  dev->ImageDestSc = def->ImageDestSc;
  dev->GraphDestSc = def->GraphDestSc;
  dev->nSimProfileMode = def->nSimProfileMode;
  dev->SimProfile = def->SimProfile;
  dev->nDestProfileMode = def->nDestProfileMode;
  dev->DestProfile = def->DestProfile;
  dev->bMatchPaperColor = def->bMatchPaperColor;
  dev->nSimCMYKGray = def->nSimCMYKGray;
  // Done even when no field changed, so a control that had drifted from the settings is set right
  // as well.
  ShowAllQualityControls(window, sheet);
  if (changed) {
    DoConstraints(0, window, g_qualityTooltip, 0, -1);
    UpdateMessageArea(window, sheet, kQualityHook, 1);
    NotifyPageChanged(window, sheet);
    MarkEasySetModified(window, dev);
    // Tells My Tab, when it has state, that defaults were loaded by this page.
    if (SheetUiState* state = GetSheetUiState(sheet))
      if (state->pMyTabState) state->pMyTabState->bDefaultsChanged = 1;
  }
  UpdateQualityPageControls(window, sheet);
  InvalidateRect(window, nullptr, FALSE);
  return 1;
}

// Hides what the model lacks, picks the colour mode controls and then moves things into place. It
// fills no lists and shows no values; ActivateQualityPage does that later.
INT_PTR InitQualityPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_6")) ApplyDlgDispStrings(page, own->rows);
  // With My Tab active, the moves, the tooltip window and the note mark positions are all skipped
  // here.
  const bool myTabActive = IsMyTabActive(sheet) != 0;
  if (!myTabActive) {
    RECT to{};
    // Toner save and its mark take over the places of kPoint4 and kPoint4Mark, while keeping their
    // own sizes.
    if (ControlRect(page, kPoint4Mark, &to)) MoveControlTo(page, kTonerSaveMark, to.left, to.top);
    if (ControlRect(page, kPoint4, &to)) MoveControlTo(page, kTonerSave, to.left, to.top);
    CreateNoteTooltips(page);
    g_qualityTooltip = CreateTooltipWindow(page);
  }
  HANDLE printer = GetSheetPrinterHandle(sheet);
  // Both null and the invalid handle value mean that no printer is open; the driver then counts as
  // not monochrome.
  g_monoDriver = printer && printer != reinterpret_cast<HANDLE>(-1) && IsMonoDriver(printer, nullptr);

  if (!IsMyTabItemAvailable(sheet, kColorAdjust)) HideControl(page, kColorAdjust);
  // The combo is asked about once and its label and mark follow the answer, so the three appear or
  // vanish together.
  if (!IsMyTabItemAvailable(sheet, kResolution))
    for (int id : {kResolutionMark, kResolutionLabel, kResolution}) HideControl(page, id);
  for (int id : kAvailabilityControls)
    if (!IsMyTabItemAvailable(sheet, id)) HideControl(page, id);

  // Exactly one of the two sets for nColorMode is left visible, and even that one just as far as
  // My Tab's availability test allows. The two-colour combo needs the colour mode combo beside it.
  if (ComboColorMode()) {
    for (int id : {kColorModeLabel, kColorModeCombo, kColorModeMark}) ShowIf(page, id, IsMyTabItemAvailable(sheet, id));
    for (int id : {kColorModeGroup, kFullColor, kGrayscale}) HideControl(page, id);
    for (int id : {kTwoColorsLabel, kTwoColorsCombo})
      ShowIf(page, id, TwoColorCapable() && IsMyTabItemAvailable(sheet, id));
  } else {
    for (int id : {kColorModeLabel, kColorModeCombo, kColorModeMark, kTwoColorsLabel, kTwoColorsCombo})
      HideControl(page, id);
    for (int id : {kColorModeGroup, kFullColor, kGrayscale}) ShowIf(page, id, IsMyTabItemAvailable(sheet, id));
  }
  // Without an ICM or custom row the setting button could open nothing, so it is hidden and the
  // layout closes the gap it leaves.
  const bool hasSetting = HasMatchingRow("Color_ICM") || HasMatchingRow("Color_Custom");
  if (!hasSetting) {
    HideControl(page, kSetting);
    HideControl(page, kSettingMark);
  }
  // Comes before the next two calls so that the positions recorded for My Tab and for the note
  // marks are the final ones.
  LayoutQualityPage(page, sheet, hasSetting);
  RecordMyTabSourceRects(page, sheet, kQualityHook);
  if (!myTabActive) StoreNoteMarkRects(page);
  UpdateMessageArea(page, sheet, kQualityHook, 1);
  return 0;
}

// Brings the settings into a valid state first, then fills the lists and shows the values, and
// finally sets the enabled states, each step relying on the one before.
INT_PTR ActivateQualityPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(page);
  // Posted rather than sent, so the focus moves to the tabs after the activation has finished.
  // TRUE says that the first parameter is a window handle.
  if (HWND tabs = reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)))
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (IsMyTabShown(page)) {
    RefreshPageSettings(page, sheet, kQualityHook, 1, 1, kRefreshNupEmf | kRefreshBookletEmf);
  } else {
    DoConstraints(0, page, g_qualityTooltip, 0, -1);
    UpdateMessageArea(page, sheet, kQualityHook, 1);
    // The N-up and booklet fixes may alter settings that belong to other pages, hence a change is
    // reported to the property sheet for each one that did something.
    if (FixSheetNupForEmfSpool(sheet)) {
      SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      MarkEasySetModified(page, dev);
    }
    if (FixSheetBookletForEmfSpool(sheet)) {
      SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      MarkEasySetModified(page, dev);
    }
    // The check is repeated because the two fixes above may have changed what the first one
    // approved.
    DoConstraints(0, page, g_qualityTooltip, 0, -1);
    UpdateMessageArea(page, sheet, kQualityHook, 1);
  }
  // Must precede showing the values: refilling drops the selection, and a row can be selected only
  // once it is there.
  FillQualityLists(page, sheet);
  ShowAllQualityControls(page, sheet);
  UpdateQualityPageControls(page, sheet);
  return 0;
}

// Reads the controls back without a constraint check or a change report. The print-with-black,
// trapping and over-print controls are not read here; their fields keep what was stored when they
// were changed.
INT_PTR LeaveQualityPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (!GetSheetOEMDEV(sheet)) return 0;
  StoreQualityControl(page, sheet, ColorModeControl());
  if (TwoColorCapable()) StoreQualityControl(page, sheet, kTwoColorsCombo);
  ReadColorMatching(page, sheet);
  ReadResolution(page, sheet);
  for (int id : {kGlossy, kTonerSave, kPoint4, kBarcode, kSeparation, kCompress, kPattern, kEdge, kEdgeCombo})
    StoreQualityControl(page, sheet, id);
  return 0;
}

// Sorts by notification code first and by control second, because numeric codes are shared between
// control types. Returns 0 for what it does not handle.
INT_PTR QualityCommand(HWND window, WPARAM wParam, LPARAM) {
  if (!PageParamOfWindow(window)) return 0;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (code) {
    case BN_CLICKED:
      switch (id) {
        case kFullColor:
        case kGrayscale:
        case kGlossy:
        case kTonerSave:
        case kPoint4:
        case kBarcode:
        case kSeparation:
        case kEdge:
        case kPrintBlack:
        case kTrapping:
        case kOverPrint:
          return HandleQualityChange(window, id);
        case kSetting:
          return OnColorSettingButton(window);
        case kColorAdjust:
          return OnColorAdjustmentButton(window);
        case kFontSetting:
          return OnFontSettingButton(window);
        case kDefault:
          return ResetQualityPageDefaults(window);
        case kQualityOption:
          return 1;
        default:
          return 0;
      }
    // Combos are stored when the user accepts a choice, so merely moving through the open list
    // does not run the constraints.
    case CBN_SELENDOK:
      switch (id) {
        case kColorModeCombo:
        case kTwoColorsCombo:
        case kPattern:
        case kCompress:
        case kEdgeCombo:
        case kPrintBlackCombo:
        case kOverPrintCombo:
          return HandleQualityChange(window, id);
        case kResolution:
          return OnResolutionChanged(window);
        default:
          return 0;
      }
    case LBN_SELCHANGE:
      // CBN_SELCHANGE has the same number as LBN_SELCHANGE, so the id test keeps the page's combos
      // from being handled here as well.
      return id == kMatchList ? HandleQualityChange(window, id) : 0;
    default:
      return 0;
  }
}

// Draws an item from the row pointer that FillRows stored, not from the control's own text.
void DrawRowItem(const DRAWITEMSTRUCT* item) {
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    // An item id of -1 stands for an empty combo or one without a selection; the background is
    // still filled but no row is read.
    if (item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR) {
      WCHAR name[48];
      RowName(row, name);
      // The row's icon is passed on when its mark is set; otherwise 0 is passed in its place.
      DrawIconTextItem(item, row->nDisabledMark ? row->nIconId : 0, name);
    }
  }
  // Filling the background wipes out the focus frame, so it is drawn again when the focus itself
  // changes, when the combo is empty, or when a focused item was redrawn.
  if ((item->itemAction & ODA_FOCUS) || item->itemID == static_cast<UINT>(-1) ||
      ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

// A row of the colour-matching list: its optional system icon and its name.
void DrawColorMatchingItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    if (item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != LB_ERR) {
      HDC dc = item->hDC;
      COLORREF color = GetSysColor(COLOR_WINDOWTEXT);
      // Disabled wins over selected, so a greyed-out list does not show highlighted text.
      if (item->itemState & ODS_DISABLED)
        color = GetSysColor(COLOR_GRAYTEXT);
      else if (item->itemState & ODS_SELECTED)
        color = GetSysColor(COLOR_HIGHLIGHTTEXT);
      const COLORREF oldColor = SetTextColor(dc, color);
      const int oldMode = SetBkMode(dc, TRANSPARENT);
      // The low word is the average character width of the system font. With 8, the 16-pixel icon
      // starts 4 pixels in and ends at 20, and the text starts at 24.
      const int unit = LOWORD(GetDialogBaseUnits());
      const int height = item->rcItem.bottom - item->rcItem.top;
      // A null module loads a shared system icon, which must not be destroyed. If there is none,
      // the text keeps its indent, so names stay aligned.
      if (row->nDisabledMark && row->nIconId)
        if (HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(row->nIconId)))
          DrawIconEx(dc, item->rcItem.left + unit / 2, item->rcItem.top + (height - 16) / 2, icon, 16, 16, 0, nullptr,
                     DI_NORMAL);
      RECT text = item->rcItem;
      text.left += (unit & ~1) + 16;
      WCHAR name[48];
      RowName(row, name);
      DrawTextW(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
      // The device context belongs to the caller, so its background mode and text colour are put
      // back.
      SetBkMode(dc, oldMode);
      SetTextColor(dc, oldColor);
    }
  }
  if (item->itemAction & ODA_FOCUS) DrawItemFocusRect(item, 0);
  (void)page;
}

// Tries the combos, the matching list and the two-colour mark in turn, then leaves the note marks
// and the preview to the common page code.
INT_PTR DrawQualityPageItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  const int id = static_cast<int>(item->CtlID);
  for (int combo : kOwnerDrawnCombos)
    if (combo == id) {
      DrawRowItem(item);
      return 1;
    }
  if (id == kMatchList) {
    DrawColorMatchingItem(page, item);
    return 1;
  }
  if (id == kTwoColorsMark) {
    // Reports the item as not drawn on models without two colours.
    if (!TwoColorCapable()) return 0;
    DrawNoteMarks(page, id, item);
    return 1;
  }
  return DrawDocumentPageCommonItem(page, kQualityHook, item, g_qualityTooltip, kNoteMarks, kPreview) ? 1 : 0;
}

// Windows can ask for the height of an owner-drawn combo before WM_INITDIALOG, so this relies on
// the fixed id list and not on anything set at initialisation. Other controls keep the height they
// came with.
INT_PTR MeasureQualityItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item) return 0;
  for (int combo : kOwnerDrawnCombos)
    if (static_cast<int>(item->CtlID) == combo) item->itemHeight = 16;
  return 1;
}

const DocumentPageConstants kQualityPage{kQualityHook, 6, 6000, kQualityHelpMap, false};
// The entries are matched by position, so the unused handlers must stay as null pointers to keep
// the later ones in place.
const DocumentPageHandlers kQualityHandlers{InitQualityPage,
                                            QualityCommand,
                                            ActivateQualityPage,
                                            LeaveQualityPage,
                                            nullptr,
                                            nullptr,
                                            DrawQualityPageItem,
                                            MeasureQualityItem,
                                            0};

}  // namespace

// The exported entry of the page. It holds no logic of its own: the skeleton receives every
// message and calls back into the handlers above.
DRIVER_EXPORT INT_PTR WINAPI Prc_DocQualityProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kQualityPage, kQualityHandlers, window, message, wParam, lParam);
}

INT_PTR CALLBACK EmptyDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Produces exported procedures that keep their names available but handle no message; each answers
// 0 through EmptyDialogProc.
#define EMPTY_PROCEDURE(name)                                                                  \
  DRIVER_EXPORT INT_PTR WINAPI name(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { \
    return EmptyDialogProc(window, message, wParam, lParam);                                   \
  }
EMPTY_PROCEDURE(Prc_DocFaxProc)
EMPTY_PROCEDURE(Prc_DocCoverPageProc_T2)
EMPTY_PROCEDURE(Prc_DocCoverPageProc_T3)
EMPTY_PROCEDURE(Prc_DocFinishingProc_T2)
EMPTY_PROCEDURE(Prc_DocQualityMonoProc)
EMPTY_PROCEDURE(Prc_DocQualityPrnMonoProc)
EMPTY_PROCEDURE(SetChildInfo)
EMPTY_PROCEDURE(FPB_Request_Abbr)
#undef EMPTY_PROCEDURE

void ShowQualityControl(HWND window, LPCPROPSHEETPAGEW sheet, int id) {
  // Goes from the settings to the control, with StoreQualityControl as the opposite direction. A
  // control that is missing from the window is passed over.
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const QualityControl* c = FindControl(id);
  if (!dev || !c) return;
  switch (c->kind) {
    case Kind::Check:
      if (GetDlgItem(window, id)) CheckDlgButton(window, id, GetField(dev, id) ? BST_CHECKED : BST_UNCHECKED);
      break;
    case Kind::Radio:
      // Full colour and grayscale only; the other modes leave both buttons as they are.
      if (dev->nColorMode == 0 || dev->nColorMode == 1) {
        // Both buttons are set whichever of the two ids was asked for, so one call keeps the pair
        // consistent.
        if (GetDlgItem(window, kFullColor))
          CheckDlgButton(window, kFullColor, dev->nColorMode == 0 ? BST_CHECKED : BST_UNCHECKED);
        if (GetDlgItem(window, kGrayscale))
          CheckDlgButton(window, kGrayscale, dev->nColorMode == 1 ? BST_CHECKED : BST_UNCHECKED);
      }
      break;
    case Kind::Combo:
    case Kind::List:
      // Rows are found by option id, not by position, so a model may list its values in any order.
      // A value without a row clears the selection.
      SelectRowOfValue(window, id, GetField(dev, id));
      break;
  }
}

void StoreQualityControl(HWND window, LPCPROPSHEETPAGEW sheet, int id) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const QualityControl* c = FindControl(id);
  // A control that does not exist in this window must not overwrite its field, since reading it
  // would look like an unchecked box.
  if (!dev || !c || !GetDlgItem(window, id)) return;
  switch (c->kind) {
    case Kind::Check:
      SetField(dev, id, IsDlgButtonChecked(window, id) == BST_CHECKED ? 1 : 0);
      break;
    case Kind::Radio:
      // 1060 checked gives full colour, anything else grayscale.
      dev->nColorMode = IsDlgButtonChecked(window, kFullColor) == BST_CHECKED ? 0 : 1;
      break;
    case Kind::Combo:
    case Kind::List:
      // The resolution needs more than its id stored, so it takes the path that also sets the dots
      // per inch and the bit depth.
      if (id == kResolution) {
        ReadResolution(window, sheet);
      } else if (const OptionItemHead* row = SelectedRow(window, id)) {
        // The fields are stored as one byte, so a row value outside 0 to 255 is ignored instead of
        // being cut down to some other valid value.
        if (row->nValue >= 0 && row->nValue <= 255) SetField(dev, id, row->nValue);
      }
      break;
  }
}

// Stores the selected matching and, on a hosted sheet, keeps the ICM method in step with it.
// Choosing ICM turns method 1 into 2 and leaves 3 or 4 alone; choosing anything else sets the
// method to 1.
void ReadColorMatching(HWND window, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const OptionItemHead* row = SelectedRow(window, kMatchList);
  if (!row || row->nValue < 0 || row->nValue > 255) return;
  dev->nColorMatch = static_cast<uint8_t>(row->nValue);
  // A sheet that is not hosted stops here: its ICM method and the host's item are left unchanged.
  if (!Hosted(sheet)) return;
  if (dev->nColorMatch == kColorMatchIcm) {
    if (dev->ColorICM.nMethod == 1) dev->ColorICM.nMethod = 2;
  } else {
    dev->ColorICM.nMethod = 1;
  }
  // The host counts from 0 and the method from 1. Moving from ICM with method 3 to another
  // matching sets the method to 1 and selects item 0.
  SetHostOptItemSel(sheet, DMPUB_ICMMETHOD, static_cast<LONG>(dev->ColorICM.nMethod) - 1);
}

// Sets the resolution id, both dots-per-inch values and the bit depth from a single row, so they
// describe the same mode. With nothing selected, none of them changes.
void ReadResolution(HWND window, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const OptionItemHead* selected = SelectedRow(window, kResolution);
  if (!selected) return;
  // A row the model's list does not hold (a stale item) changes nothing.
  const ResolutionItem* row = ResolutionRow(selected->nValue);
  if (!row || row->nValue < 0 || row->nValue > 255) return;
  dev->byResolution = static_cast<uint8_t>(row->nValue);
  dev->nResoH = row->xDpi;
  dev->nResoV = row->yDpi;
  dev->nBitsPixel = row->nBitsPerPixel;
  if (!Hosted(sheet)) return;
  // A hosted sheet also has a public DEVMODE, which must carry the same resolution as the private
  // settings.
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) {
    dm->dmPrintQuality = dev->nResoH;
    dm->dmYResolution = dev->nResoV;
    // The option id is passed unchanged as the selection, unlike the ICM method, which is reduced
    // by 1.
    SetHostOptItemSel(sheet, DMPUB_PRINTQUALITY, dev->byResolution);
  }
}

// The combos for colour mode and two colours are filled just on models that use them. Every call
// empties and refills the lists, so the values have to be shown again afterwards.
void FillQualityLists(HWND window, LPCPROPSHEETPAGEW) {
  for (int id : {kMatchList, kResolution, kCompress, kEdgeCombo, kPattern, kPrintBlackCombo, kOverPrintCombo})
    FillRows(window, id);
  if (ComboColorMode()) FillRows(window, kColorModeCombo);
  if (TwoColorCapable()) FillRows(window, kTwoColorsCombo);
}

HWND QualityPageTooltip() { return g_qualityTooltip; }

// Recomputes the enabled states from the settings and the model, so it must run after each change
// of a field. Later steps override earlier ones: the monochrome driver switches colour controls
// off again, and the read-only rule comes last.
void UpdateQualityPageControls(HWND window, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (dev && d) {
    const int match = dev->nColorMatch;
    // Custom matching always allows its dialog; ICM does so while the sheet's mode flag is 0. Any
    // other matching leaves the button disabled.
    Enable(window, kSetting, match == kColorMatchCustom || (match == kColorMatchIcm && GetSheetModeFlag(sheet) == 0));
    const int mode = dev->nColorMode;
    // Mode 1, grayscale, has nothing to separate, so separation needs one of the other three modes
    // as well as a model that offers it.
    Enable(window, kSeparation, (mode == 0 || mode == 2 || mode == 3) && On(d->ColorSeparation));
    const bool twoColors = mode == 2 && TwoColorCapable();
    Enable(window, kTwoColorsLabel, twoColors);
    Enable(window, kTwoColorsCombo, twoColors);
    // The mark appears exactly when the two-colour combo cannot be used. In mode 2 on a capable
    // model the combo is enabled and the mark hidden.
    ShowIf(window, kTwoColorsMark, !twoColors);
    if (On(d->EdgeType)) {
      HWND combo = GetDlgItem(window, kEdgeCombo);
      Enable(window, kEdgeCombo, dev->bEdgeType != 0);
      // A combo with a single row leaves nothing to choose, so it is disabled even though its
      // check box is on.
      if (combo && IsWindowEnabled(combo) && SendMessageW(combo, CB_GETCOUNT, 0, 0) == 1) EnableWindow(combo, FALSE);
    }
    EnablePrinterInfoButton(window, sheet);
    if (g_monoDriver) {
      for (int id : {kColorModeLabel, kColorModeCombo, kColorModeMark, kTwoColorsLabel, kTwoColorsCombo, kFullColor,
                     kGrayscale, kColorModeGroup})
        if (HWND c = GetDlgItem(window, id)) EnableWindow(c, FALSE);
      // Undoes the step above, which would otherwise show the mark because the two-colour combo is
      // unavailable.
      HideControl(window, kTwoColorsMark);
    }
    // Compression is switched off in grayscale on a sheet that is not hosted, provided the model
    // offers it. A hosted sheet keeps it enabled in mode 1.
    const bool compressOff = !Hosted(sheet) && On(d->ImageCompression) && mode == 1;
    Enable(window, kCompressLabel, !compressOff);
    Enable(window, kCompress, !compressOff);
    // Disabled at every update, whatever the settings say; the fields themselves are still shown.
    for (int id : {kPrintBlack, kPrintBlackCombo, kPrintBlackMark})
      if (HWND c = GetDlgItem(window, id)) EnableWindow(c, FALSE);
    // Trapping and black over-print have no use in grayscale, so mode 1 disables them. The
    // over-print combo also needs its check box on: mode 0 with the box off leaves it disabled.
    if (On(d->AutoTrapping)) Enable(window, kTrapping, mode != 1);
    if (On(d->BlackOverPrint)) Enable(window, kOverPrint, mode != 1);
    if (On(d->BlackOverPrint_op)) Enable(window, kOverPrintCombo, mode != 1 && dev->bBlackOverPrint != 0);
    // All of these must hold at once: a sheet that is not hosted, the three copy protection values
    // of the model, and copy protection turned on in the settings.
    const bool tonerLocked = !Hosted(sheet) && d->CopyProtect == 256 && d->CopyProtectDriverType == 1 &&
                             d->CopyProtect_DlgType == 1 && dev->bCopyProtect != 0;
    Enable(window, kTonerSave, !tonerLocked);
  } else {
    EnablePrinterInfoButton(window, sheet);
  }
  // Has to come last, because the rules above may have enabled some of these controls again.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kQualityReadOnlyControls)
      if (HWND c = GetDlgItem(window, id)) EnableWindow(c, FALSE);
}

// Adjusts positions for controls that initialisation has hidden. It works from present positions
// and shifts by a distance, so it belongs to initialisation and not to repeated updates.
void LayoutQualityPage(HWND page, LPCPROPSHEETPAGEW sheet, bool hasSettingButton) {
  if (IsMyTabActive(sheet)) return;
  const DeviceDescription* d = Desc();
  // The colour adjustment button goes below the lowest colour control in use: the two-colour combo
  // where it is offered, otherwise the radio group. Hidden controls keep their rectangles, so the
  // group can serve as the anchor either way.
  const int anchor = ComboColorMode() && TwoColorCapable() ? kTwoColorsCombo : kColorModeGroup;
  RECT a{}, button{};
  if (d && On(d->Dlg_ColorAdjust) && ControlRect(page, anchor, &a) && ControlRect(page, kColorAdjust, &button)) {
    // Three vertical dialog units are turned into pixels to suit the dialog font. With a base
    // height of 16 that is 3 * 16 / 8 = 6 pixels of gap.
    RECT units{0, 0, 0, 3};
    MapDialogRect(page, &units);
    MoveControlTo(page, kColorAdjust, button.left, a.bottom + units.bottom);
  }
  if (hasSettingButton) return;
  RECT setting{}, list{};
  if (!ControlRect(page, kSetting, &setting) || !ControlRect(page, kMatchList, &list)) return;
  // Lines the list's bottom up with that of the hidden button. With bottoms at 200 and 180, the
  // mark, the label and the list all move down by 20 and keep their spacing.
  const int dy = setting.bottom - list.bottom;
  for (int id : {kMatchMark, kMatchLabel, kMatchList}) MoveDlgItemDown(page, id, dy);
}

// The page's help map, for the help of its controls hosted on My Tab.
const DWORD* QualityPageHelpMap() { return kQualityHelpMap; }
