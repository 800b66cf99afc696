// The Layout page.
#include "layout_page.h"

#include <cstring>
#include <iterator>

#include "clip_test.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "desc_lists.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "finish_page.h"
#include "help.h"
#include "host_updaters.h"
#include "layout_dialogs.h"
#include "layout_lists.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "mytab_sources.h"
#include "normalizers.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "paper_lookups.h"
#include "poster_nup.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"

namespace {

// Runs the Layout property page, whose controls edit the sheet's OEMDEV directly.
// HandleLayoutCommand passes a click or list choice to HandleLayoutChange, which stores the
// control, checks constraints, puts the old value back on refusal, normalises dependent fields and
// refreshes the page. Activation goes the other way: it settles the record, fills the lists and
// then shows the values, in that order, because a selection needs its list. Validation reads the
// controls back and derives the rendering fields last. The handlers share the OEMDEV, the sheet's
// UI state, one tooltip window and the orientation used by the combination filter.
constexpr int32_t kHook = kLayoutPageId;
constexpr int kNupOn = 1779, kNup = 1025, kLayoutOn = 1296, kLayoutMode = 1031, kDuplex = 1286, kMusenToji = 1230,
              kBinding = 1046, kBindingOn = 1288, kRotate = 1289, kBlank = 1290, kChapterOn = 1294, kImgShift = 1291,
              kTabShift = 2306, kChapterEdit = 1147, kChapterExample = 1035, kStyle = 1124, kBooklet = 1128,
              kMargin = 1052, kShift = 1212, kPrintPosition = 1204, kTabShiftSetting = 2307, kDefault = 1032,
              kBindingLabel = 1049;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);

// Pairs of control id and help context, ended by the pair 0, 0. A control added to the page needs
// its pair before that end.
const DWORD kHelpMap[] = {1112, 2010,    1296, 2010,    1031, 2010,    1025, 2020,    1779, 2025,    1124, 2030,
                          1125, 2030,    1289, 2040,    1290, 2050,    2279, 2050,    1065, 2060,    1113, 2060,
                          1286, 2060,    2211, 2500,    1294, 2500,    1147, 2500,    1035, 2500,    1128, 2510,
                          1049, 2520,    1046, 2520,    2223, 2520,    1288, 2530,    2224, 2530,    1052, 2532,
                          2212, 2540,    1291, 2540,    1212, 2542,    1204, 2550,    1230, 2555,    2306, 12350,
                          2307, 12360,   1032, 9510,    1201, 9520,    1131, 9570,    1132, 9570,    1133, 9580,
                          1134, 9590,    1130, 11000,   1199, kNoHelp, 1235, kNoHelp, 1123, kNoHelp, 1069, kNoHelp,
                          1135, kNoHelp, 1074, kNoHelp, 1015, kNoHelp, 1016, kNoHelp, 0,    0};

// Disabled when the sheet may not change settings. Each use looks the control up first, so an id
// the current template lacks does no harm.
const int kReadOnlyControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1779, 1025, 1065, 1286, 1230,
                                 1049, 1046, 1288, 1289, 1290, 1291, 1204, 1294, 1035, 1147, 2306, 1032};
// Controls that InitLayoutPage hides when they are reported as not available for this sheet.
const int kAvailabilityControls[] = {1290, 2279, 2210, 1296, 1031, 1294, 1147, 1035, 2211, 1230, 2209,
                                     1128, 1288, 1052, 2224, 1291, 1212, 2212, 1204, 2306, 2307};
const int kNoteMarks[] = {1112, 1113, 1125, 2209, 2210, 2211, 2212, 2223, 2224, 2279, 3145};

// Created by InitLayoutPage only while My Tab is not active, so it can still be null when it is
// passed to the constraint check or returned by LayoutPageTooltip.
HWND g_tooltip = nullptr;

DeviceDescription* Desc() { return LibraryDeviceDescription(); }

// ---- Fields behind the controls ----

struct LayoutControl {
  int id;
  // True for a combo, whose field takes the selected row's value; false for a check box, whose
  // field takes 1 or 0.
  bool combo;
  int pending;  // PreviewPendingValues slot, -1 none
  bool again;   // a second, page-level check after the control's own
};
// HandleLayoutChange acts only on ids listed here. A new control needs a row in this table and a
// case in both GetField and SetField; without the cases its value would read as 0 and be dropped
// on storing.
constexpr LayoutControl kControls[] = {
    {kNupOn, false, kPendNupOn, false},
    {kNup, true, kPendNup, false},
    {kLayoutOn, false, kPendLayoutOn, true},
    {kLayoutMode, true, kPendLayoutMode, false},
    {kDuplex, true, kPendDuplex, true},
    {kBinding, true, kPendBinding, false},
    {kBindingOn, false, -1, false},
    {kRotate, false, -1, false},
    {kBlank, false, -1, false},
    {kChapterOn, false, -1, false},
    {kImgShift, false, -1, false},
    {kMusenToji, false, -1, true},
    {kTabShift, false, -1, true},
};

const LayoutControl* FindControl(int id) {
  for (const LayoutControl& c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

int32_t GetField(const OEMDEV* d, int id) {
  switch (id) {
    case kNupOn:
      return d->bNup;
    case kNup:
      return d->nNup;
    case kLayoutOn:
      return d->bLayout;
    case kLayoutMode:
      return d->nLayoutMode;
    case kDuplex:
      return d->nDuplex;
    case kMusenToji:
      return d->bMusenToji;
    case kBinding:
      return d->nBinding;
    case kBindingOn:
      return d->bBinding;
    case kRotate:
      return d->bRotate180;
    case kBlank:
      return d->bStopBlankPaper;
    case kChapterOn:
      return d->bChapterMode;
    case kImgShift:
      return d->bImgShift;
    case kTabShift:
      return d->bTABImageShift;
    default:
      return 0;
  }
}

// Values are cut to eight bits, the width of the fields handled here. An id without a case changes
// nothing.
void SetField(OEMDEV* d, int id, int32_t v) {
  const auto b = static_cast<uint8_t>(v);
  switch (id) {
    case kNupOn:
      d->bNup = b;
      break;
    case kNup:
      d->nNup = b;
      break;
    case kLayoutOn:
      d->bLayout = b;
      break;
    case kLayoutMode:
      d->nLayoutMode = b;
      break;
    case kDuplex:
      d->nDuplex = b;
      break;
    case kMusenToji:
      d->bMusenToji = b;
      break;
    case kBinding:
      d->nBinding = b;
      break;
    case kBindingOn:
      d->bBinding = b;
      break;
    case kRotate:
      d->bRotate180 = b;
      break;
    case kBlank:
      d->bStopBlankPaper = b;
      break;
    case kChapterOn:
      d->bChapterMode = b;
      break;
    case kImgShift:
      d->bImgShift = b;
      break;
    case kTabShift:
      d->bTABImageShift = b;
      break;
    default:
      break;
  }
}

bool Exists(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }
// An undetermined check box and a missing control both count as not checked.
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Check(HWND page, int id, bool on) {
  if (Exists(page, id)) CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void Enable(HWND page, int id, bool on) {
  if (HWND c = GetDlgItem(page, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}

// A change is reported in two places, the property sheet and the EasySet choice. Callers use this
// helper so that neither is forgotten.
void Changed(HWND page, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(page, sheet);
  MarkEasySetModified(page, GetSheetOEMDEV(sheet));
}

// ---- Lists ----

bool g_portraitSheet = true;
// Keywords are compared whole, including the end of the string: "TwoRepeat" does not let
// "TwoRepeatR_L" through on a portrait sheet. The filter receives nothing but the row, so the
// orientation reaches it through g_portraitSheet.
bool AllowedForSheet(const OptionItemHead* row) {
  static const char* const kPortrait[] = {"TwoInOne", "TwoRepeat", "TwoRepeatR_U", "TwoRepeatR_D"};
  static const char* const kLandscape[] = {"TwoInOne", "TwoRepeat", "TwoRepeatR_L", "TwoRepeatR_R"};
  for (const char* k : g_portraitSheet ? kPortrait : kLandscape)
    if (std::strncmp(row->szKeyword, k, sizeof(row->szKeyword)) == 0) return true;
  return false;
}

void FillCombinationList(HWND page, const OEMDEV* dev) {
  const DeviceDescription* d = Desc();
  if (!dev || !d) return;
  // Must be set before the fill, which calls the filter for the rows. The effective orientation
  // depends on other settings in the record, so the list has to be filled again after those
  // change.
  g_portraitSheet = GetEffectiveOrientation(d, dev->nOrientation, dev) == 1;
  FillOptionCombo(page, kLayoutMode, d->CombinationList, AllowedForSheet, 32);
}

void FillDuplexList(HWND page) {
  const DeviceDescription* d = Desc();
  if (!d) return;
  FillOptionCombo(
      page, kDuplex, d->DoubleSidesList,
      [](const OptionItemHead* row) {
        // On OS kind 0 the row named exactly "Booklet" is left out. "Booklet_Noreduction" stays,
        // because the whole keyword is compared.
        return GetOsVersionKind() != 0 || std::strncmp(row->szKeyword, "Booklet", sizeof(row->szKeyword)) != 0;
      },
      32);
}

// The binding edge's list for the sheet: four-edge devices by the printed sheet, others the two-edge list.
const void* BindingEdgeRows(const OEMDEV* dev) {
  const DeviceDescription* d = Desc();
  if (!d || !dev) return nullptr;
  if (!IsFourEdgeBindingDevice(d)) return TwoEdgeBindingList();
  const int landscape = IsPrintedSheetLandscape(dev);
  // A four-edge device has one list for each way the printed sheet can lie. Any answer other than
  // 0 or 1 gives null, which the callers turn into a disabled combo.
  if (landscape == 0) return GetDescLists().bindingEdgePortrait;
  if (landscape == 1) return GetDescLists().bindingEdgeLandscape;
  return nullptr;
}

void FillBindingEdgeList(HWND page, const OEMDEV* dev) {
  HWND combo = GetDlgItem(page, kBinding);
  if (!combo) return;
  const void* rows = BindingEdgeRows(dev);
  // The fill runs with null rows too, so that the entries of the previous list do not stay behind
  // in the disabled combo.
  FillOptionCombo(page, kBinding, rows, nullptr, 32);
  if (rows)
    EnableIfVisible(combo, TRUE);
  else
    EnableWindow(combo, FALSE);
}

// The binding edge keeps the row already selected (else the first) when no row has nBinding, and writes it
// back into nBinding without a change notification.
void SelectBindingEdge(HWND page, OEMDEV* dev) {
  HWND combo = GetDlgItem(page, kBinding);
  if (!combo || !dev) return;
  // With rows 15 and 16, nBinding 17 and nothing selected, this is -1, so row 0 is chosen and
  // nBinding becomes 15. An empty list leaves nBinding alone.
  const LRESULT before = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (const OptionItemHead* row = OptionComboRow(combo, i); row && row->nValue == dev->nBinding) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  if (count <= 0) return;
  const LRESULT keep = before >= 0 && before < count ? before : 0;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(keep), 0);
  if (const OptionItemHead* row = OptionComboRow(combo, keep)) dev->nBinding = static_cast<uint8_t>(row->nValue);
}

void FillNupList(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (Exists(page, kNup)) FillNupCombo(page, kNup, sheet, 32);
}

// The lists must be filled already. The record is not const because selecting the binding edge may
// replace nBinding with a value the list offers.
void ShowCombos(HWND page, OEMDEV* dev) {
  SelectOptionComboValue(page, kNup, dev->nNup);
  SelectOptionComboValue(page, kLayoutMode, dev->nLayoutMode);
  SelectOptionComboValue(page, kDuplex, dev->nDuplex);
  SelectBindingEdge(page, dev);
}

// ---- Stores (control into field) ----

void RecomputeZoom(LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  // A zoom the user chose by hand is left as it is. With automatic scaling, a result of zero or
  // less means no usable zoom, and the last scale is kept.
  if (!dev->bScaleAuto) return;
  const int zoom = CalcZoomToFit(GetSheetPublicDevmode(sheet), dev, nullptr, 0);
  if (zoom > 0) dev->nScale = static_cast<uint16_t>(zoom);
}

void StoreDuplexHost(LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  // Leaves both the public devmode and the host's duplex item alone when Excel is the host and its
  // job control is set in the UI state.
  if (IsExcelHost() && ui && ui->nExcelJobCtrl) return;
  const DeviceDescription* d = Desc();
  int slot = 9015;
  short dmDuplex = DMDUP_SIMPLEX;
  // Values 2 to 4 print on both sides. Whether that means vertical or horizontal turning depends
  // on the orientation and the rest of the record, so nDuplex must be stored before this runs.
  // Every other value is simplex.
  if (dev->nDuplex >= 2 && dev->nDuplex <= 4) {
    const bool noTumble = d && IsDuplexNoTumble(d, dev->nOrientation, dev);
    slot = noTumble ? 9016 : 9017;
    dmDuplex = noTumble ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
  }
  // Written before the name is looked up, so the devmode is right even when the string cannot be
  // loaded and the host's item stays as it was.
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) dm->dmDuplex = dmDuplex;
  // The host's duplex choices are named by the image library's strings.
  WCHAR name[64] = {};
  if (HMODULE strings = GetImageResourceModule();
      strings && LoadStringW(strings, static_cast<UINT>(slot), name, 64) > 0)
    SetHostOptItemSelByName(sheet, DMPUB_DUPLEX, name);
}

// Reads one control into its field with the setter's side effects; false when a combo must have a selection
// and has none. A missing control stores nothing and passes.
bool StoreControl(HWND page, LPCPROPSHEETPAGEW sheet, int id, bool click) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const LayoutControl* c = FindControl(id);
  if (!dev || !c || !Exists(page, id)) return true;
  if (!c->combo) {
    SetField(dev, id, Checked(page, id) ? 1 : 0);
    // Validation passes click as false: it stores the N-up combo right afterwards, and StoreNupRow
    // then updates the host's items.
    if (id == kNupOn && click) SetHostNupItems(sheet, SelectedOptionRow(page, kNup));
    // These two settings are followed by a new fit, since the zoom is worked out from the record
    // as it now stands.
    if (id == kLayoutOn || id == kMusenToji) RecomputeZoom(sheet, dev);
    return true;
  }
  const OptionItemHead* row = SelectedOptionRow(page, id);
  // For nDuplex 3 or 4 an empty binding selection is accepted. The test reads the record, so in a
  // run over several controls the duplex combo must be stored before the binding combo.
  if (!row) return id == kBinding && (dev->nDuplex == 3 || dev->nDuplex == 4);
  switch (id) {
    case kNup:
      StoreNupRow(sheet, row);
      break;
    case kDuplex:
      // The field goes first: the host update and the zoom below both read nDuplex from the
      // record.
      dev->nDuplex = static_cast<uint8_t>(row->nValue);
      StoreDuplexHost(sheet, dev);
      RecomputeZoom(sheet, dev);
      break;
    default:
      SetField(dev, id, row->nValue);
      break;
  }
  return true;
}

// The reverse of StoreControl. Showing the binding combo may also write: when no row has nBinding,
// SelectBindingEdge puts another row's value into the record.
void ShowControl(HWND page, int id, OEMDEV* dev) {
  const LayoutControl* c = FindControl(id);
  if (!c || !Exists(page, id)) return;
  if (!c->combo)
    Check(page, id, GetField(dev, id) != 0);
  else if (id == kBinding)
    SelectBindingEdge(page, dev);
  else
    SelectOptionComboValue(page, id, GetField(dev, id));
}

// ---- Enable rules ----

void UpdateLayoutPageControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  // Works from the record, not from the controls, so fields must be stored before it is called.
  // Later steps override earlier ones on purpose; their order matters.
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (!dev || !d) return;
  Enable(page, kStyle, dev->bNup != 0);
  Enable(page, kNup, dev->bNup != 0);
  const bool bookletByDriver = IsBookletByDriver(dev);
  if (bookletByDriver) {
    // A booklet made by the driver and a binding margin exclude each other here. The check mark is
    // cleared and the field read back from it, so control and record agree before the binding
    // controls are disabled.
    if (d->BindingShift && dev->bBinding && Exists(page, kBindingOn)) {
      Check(page, kBindingOn, false);
      dev->bBinding = Checked(page, kBindingOn) ? 1 : 0;
    }
    for (int id : {kBindingOn, kBinding, kMargin, kBindingLabel})
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
    Enable(page, kBooklet, true);
  } else {
    for (int id : {kBindingOn, kBinding, kMargin, kBindingLabel}) Enable(page, id, true);
    if (HWND c = GetDlgItem(page, kBooklet)) EnableWindow(c, FALSE);
    // The loop above has just enabled the binding combo; it is disabled again when the sheet has
    // no edge list to offer.
    if (!BindingEdgeRows(dev))
      if (HWND c = GetDlgItem(page, kBinding)) EnableWindow(c, FALSE);
  }
  Enable(page, kLayoutMode, dev->bLayout != 0);
  // Corrects the margin button, which the branch above enabled together with the other binding
  // controls: it stays usable only while binding is on and the driver makes no booklet.
  if (!dev->bBinding || bookletByDriver) {
    if (HWND c = GetDlgItem(page, kMargin)) EnableWindow(c, FALSE);
  } else {
    Enable(page, kMargin, true);
  }
  Enable(page, kShift, dev->bImgShift != 0);
  Enable(page, kChapterEdit, dev->bChapterMode != 0);
  Enable(page, kChapterExample, dev->bChapterMode != 0);
  Enable(page, kTabShiftSetting, dev->bTABImageShift != 0);
  EnablePrinterInfoButton(page, sheet);
  // Has to come last. Run any earlier, it would be undone by the enabling steps above, and a
  // read-only sheet would show controls that can be changed.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
}

void Repaint(HWND page, LPCPROPSHEETPAGEW sheet) {
  // While My Tab is active the whole top-level window is marked for redrawing instead of this page
  // alone.
  if (IsMyTabActive(sheet)) {
    if (HWND root = GetAncestor(page, GA_ROOT)) InvalidateRect(root, nullptr, FALSE);
    return;
  }
  InvalidateRect(page, nullptr, FALSE);
}

// ---- Pending preview values ----

void SetPending(SheetUiState* ui, int slot, int32_t old) {
  // The slot holds the value from before the change while the constraint check runs. It is cleared
  // first so that nothing of an earlier change remains, and slot -1, for controls without one, is
  // ignored.
  if (!ui || slot < 0) return;
  PreviewPendingSlot& s = ui->PreviewPendingValues[slot];
  std::memset(&s, 0, sizeof(s));
  s.bActive = 1;
  s.value[0] = static_cast<uint8_t>(old);
}
void ClearPending(SheetUiState* ui, int slot) {
  if (ui && slot >= 0) std::memset(&ui->PreviewPendingValues[slot], 0, sizeof(PreviewPendingSlot));
}

// ---- Changes ----

void FollowUp(HWND page, LPCPROPSHEETPAGEW sheet, int id) {
  // Called only when the stored value really differs from the old one. It brings the dependent
  // fields back into range and refills the lists whose rows depend on the change.
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  auto refillCombination = [&] {
    // The rows allowed depend on the effective orientation, so the list is rebuilt and then
    // nLayoutMode, already normalised by the caller, is selected in it.
    FillCombinationList(page, dev);
    SelectOptionComboValue(page, kLayoutMode, dev->nLayoutMode);
  };
  switch (id) {
    case kNupOn:
      NormalizeSheetBindingEdge(sheet);
      FillBindingEdgeList(page, dev);
      SelectBindingEdge(page, dev);
      NormalizePageLayout(dev);
      NormalizeLayoutMode(dev);
      refillCombination();
      break;
    case kNup:
      // The edge list is not refilled here, because HandleLayoutChange does that for the N-up
      // combo after this call, whether or not the value changed.
      NormalizeSheetBindingEdge(sheet);
      NormalizePageLayout(dev);
      NormalizeLayoutMode(dev);
      refillCombination();
      break;
    case kLayoutOn:
      NormalizeLayoutMode(dev);
      refillCombination();
      // These fields can lose their meaning when the combination is switched, so they are
      // normalised after the layout mode has settled.
      NormalizeSheetStaplePosition(sheet);
      NormalizePunchPosition(dev);
      break;
    case kDuplex:
      NormalizeSheetBindingEdge(sheet);
      FillBindingEdgeList(page, dev);
      SelectBindingEdge(page, dev);
      NormalizePageLayout(dev);
      NormalizeBookletOrder(dev);
      NormalizeLayoutMode(dev);
      refillCombination();
      break;
    case kBinding:
      NormalizeSheetStaplePosition(sheet);
      NormalizePunchPosition(dev);
      break;
    default:
      break;
  }
}

// Takes one control through the whole change: remember, store, check, undo if refused, follow up,
// refresh. It returns 1, meaning handled, on every path, including a combo without a selection.
INT_PTR HandleLayoutChange(HWND page, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const LayoutControl* c = FindControl(id);
  if (!dev || !c) return 1;
  SheetUiState* ui = GetSheetUiState(sheet);
  const int32_t old = GetField(dev, id);
  // Storing an N-up row rewrites byPosterPages, and the normaliser below may rewrite nPageLayout.
  // Undoing only nNup would leave these two at the refused choice.
  const uint8_t oldPageLayout = dev->nPageLayout, oldPosterPages = dev->byPosterPages;
  SetPending(ui, c->pending, old);
  if (id == kNup) SetPending(ui, kPendPageLayout, oldPageLayout);
  if (!StoreControl(page, sheet, id, true)) {
    ClearPending(ui, c->pending);
    ClearPending(ui, kPendPageLayout);
    return 1;
  }
  // The page layout must fit the new N-up value before the constraints judge the record as a
  // whole.
  if (id == kNup) NormalizePageLayout(dev);
  const int result = DoConstraints(0, page, g_tooltip, static_cast<UINT>(id), -1);
  if (id == kMusenToji || id == kTabShift) UpdateStaplePunchMarks(page, sheet, 0);
  // Puts back the record first and then the control, since ShowControl displays what the record
  // holds.
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    SetField(dev, id, old);
    ShowControl(page, id, dev);
    if (id == kNup) {
      dev->nPageLayout = oldPageLayout, dev->byPosterPages = oldPosterPages;
      // Comes after ShowControl, so the selected row is the old one again and the host gets the
      // old page count back.
      SetHostNupItems(sheet, SelectedOptionRow(page, kNup));
    }
  }
  // Id 0 asks for a check of the page as a whole, after the one made for this control. It runs
  // after a refusal too, on the restored value.
  if (c->again) DoConstraints(0, page, g_tooltip, 0, -1);
  ClearPending(ui, c->pending);
  if (id == kNup) ClearPending(ui, kPendPageLayout);
  UpdateMessageArea(page, sheet, kHook, 1);
  // Compared by value and not by the check's result: a refused change has been put back by now and
  // causes no follow-up and no change notice.
  if (GetField(dev, id) != old) {
    FollowUp(page, sheet, id);
    Changed(page, sheet);
  }
  if (id == kNup) {
    // Runs for N-up even when the value is unchanged. RunStyleDialog relies on such a call, as its
    // dialog has already written nNup and old and new are then equal.
    FillBindingEdgeList(page, dev);
    NormalizeSheetBindingEdge(sheet);
    SelectBindingEdge(page, dev);
  }
  if (id == kDuplex) {
    const DeviceDescription* d = Desc();
    if ((dev->nDuplex == 3 || dev->nDuplex == 4) && IsBookletByDriver(dev) && d && d->FCoverPrint && d->BCoverPrint &&
        dev->bFrontCover)
      dev->nBackCoverTray = dev->nFrontCoverTray;
  }
  UpdateLayoutPageControls(page, sheet);
  Repaint(page, sheet);
  return 1;
}

// ---- Chapter edit ----

void ReadChapterEdit(HWND page, WCHAR (&text)[kChapterTextUnits]) {
  // The parameter is a reference to the array, so sizeof covers the whole buffer. A missing edit
  // gives an empty text.
  std::memset(text, 0, sizeof(text));
  GetDlgItemTextW(page, kChapterEdit, text, kChapterTextUnits);
}

// Runs while the user types. It only holds the text to its byte limit and reports a change; the
// record is written later, by ValidateLayoutPage.
INT_PTR LimitChapterEditText(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND edit = GetDlgItem(page, kChapterEdit);
  if (!dev || !edit) return 1;
  WCHAR text[kChapterTextUnits];
  ReadChapterEdit(page, text);
  const int length = lstrlenW(text);
  const int kept = CutChapterTextToAnsiBytes(text, length);
  if (kept < length && kept > 0) {
    // Replacing the text moves the caret to the start, so the selection is saved before and put
    // back after. Text that fits is not rewritten at all.
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SetWindowTextW(edit, text);
    SendMessageW(edit, EM_SETSEL, start, end);
  }
  WCHAR stored[kChapterTextUnits] = {};
  // Copies one unit less than the buffer holds, which keeps the closing zero. When the text equals
  // the record, as after ActivateLayoutPage fills the edit, the page is not marked as changed.
  std::memcpy(stored, dev->szChapterPage, sizeof(stored) - sizeof(WCHAR));
  if (lstrcmpW(stored, text) != 0) Changed(page, sheet);
  return 1;
}

bool ValidateChapterEdit(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // With chapter mode off, or on a page without the edit, the text is not judged and the page may
  // be left with anything in it.
  if (!Exists(page, kChapterEdit) || !dev || !dev->bChapterMode) return true;
  WCHAR text[kChapterTextUnits];
  ReadChapterEdit(page, text);
  if (!text[0]) {
    ShowMessageBox(page, 1, 3, 120, MB_OK | MB_ICONWARNING, 0, 0);
    return false;
  }
  WCHAR* repeated = nullptr;
  const ChapterPageLimits limits = LayoutChapterLimits();
  // Works on the text in place and may hand back an allocated string naming the repeated page.
  // That string belongs to this function and is freed at its end.
  const int result = NormalizeChapterPageList(text, &repeated, limits);
  bool pass = false;
  switch (result) {
    case kChapterValid:
      // The tidied list goes back into the edit, because ValidateLayoutPage reads the edit again
      // to fill the record.
      SetDlgItemTextW(page, kChapterEdit, text);
      pass = true;
      break;
    case kChapterRepeated:
      ShowMessageBoxText(page, 1, 230, 0, MB_OK | MB_ICONWARNING, repeated, nullptr);
      break;
    case kChapterPageTooHigh:
      ShowMessageBox(page, 1, 231, 0, MB_OK | MB_ICONWARNING, 0, 0);
      break;
    case kChapterTooManyPages:
      // The limit fills the text's "%d" when it has one; any other text shows as it stands.
      ShowMessageBox(page, 1, 234, 0, MB_OK | MB_ICONWARNING,
                     Message234HasNumberField() ? static_cast<int>(limits.mostPages) : 0, 0);
      break;
    // None of these outcomes is treated as a typing error, so no message appears and the text
    // stays as entered.
    case kChapterNothing:
    case kChapterFormatFailed:
    case kChapterNoMemory:
      pass = true;
      break;
    default:
      ShowMessageBox(page, 1, 232, 0, MB_OK | MB_ICONWARNING, 0, 0);
      break;
  }
  if (repeated) GlobalFree(repeated);
  return pass;
}

// ---- Sub-dialogs ----

INT_PTR RunSubDialog(HWND page, int templateId, DLGPROC procedure, bool snapshot) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  if (!sheet) return 0;
  if (snapshot) SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), page, templateId, procedure, reinterpret_cast<LPARAM>(sheet));
  if (snapshot) SetSheetSubDialogOpen(sheet, 0);
  // Cancel has put the backup over the record, so only OK counts as a change. A dialog that could
  // not be created does not return IDOK either. The enable rules and the repaint run in every
  // case.
  if (result == IDOK) Changed(page, sheet);
  UpdateLayoutPageControls(page, sheet);
  Repaint(page, sheet);
  return 1;
}

INT_PTR ActivateLayoutPage(HWND page, LPCPROPSHEETPAGEW sheet);

INT_PTR RunStyleDialog(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), page, 116, StyleSettingDlgProc, reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  CreateNoteTooltips(page);
  if (result == IDOK) {
    // The dialog may have changed more than the N-up code, so the page is activated afresh to
    // refill its lists. The N-up row is then selected and sent through the usual change path for
    // its checks.
    ActivateLayoutPage(page, sheet);
    SelectOptionComboValue(page, kNup, dev->nNup);
    HandleLayoutChange(page, kNup);
    FillBindingEdgeList(page, dev);
    NormalizeSheetBindingEdge(sheet);
    SelectBindingEdge(page, dev);
    // Needed here because the dialog wrote nNup itself: HandleLayoutChange finds no difference
    // from the old value and may report nothing.
    Changed(page, sheet);
  } else {
    SelectOptionComboValue(page, kNup, dev->nNup);
    // After Cancel the record is back at its backup, so the combo is set to match and the page
    // checked once more.
    DoConstraints(0, page, g_tooltip, 0, -1);
  }
  UpdateLayoutPageControls(page, sheet);
  Repaint(page, sheet);
  return 1;
}

// ---- Default ----

INT_PTR RestoreLayoutDefaults(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !def) return 1;
  FocusDlgItem(page, kDefault);
  bool copied = false;
  // Copies one field when it differs and its control exists on the page; a setting the page does
  // not show keeps its value. Id 0 is for fields without a control, which are copied whenever they
  // differ.
  auto copy = [&](auto OEMDEV::*field, int id) {
    if (dev->*field == def->*field) return;
    if (id && !Exists(page, id)) return;
    dev->*field = def->*field;
    if (id) ShowControl(page, id, dev);
    copied = true;
  };
  // The N-up switch carries the code and byNupPages along, so that the three stay in step. When
  // the switch already matches, the second branch compares the code alone.
  if (dev->bNup != def->bNup && Exists(page, kNupOn)) {
    dev->bNup = def->bNup, dev->nNup = def->nNup, dev->byNupPages = def->byNupPages;
    Check(page, kNupOn, dev->bNup != 0);
    SelectOptionComboValue(page, kNup, dev->nNup);
    copied = true;
  } else if (dev->nNup != def->nNup && Exists(page, kNup)) {
    dev->nNup = def->nNup, dev->byNupPages = def->byNupPages;
    SelectOptionComboValue(page, kNup, dev->nNup);
    copied = true;
  }
  copy(&OEMDEV::bLayout, kLayoutOn);
  if (dev->nLayoutMode != def->nLayoutMode) {
    dev->nLayoutMode = def->nLayoutMode;
    copied = true;
  }
  // Normalising can move the mode even if it equalled the default, for example when only bLayout
  // was copied. Comparing with the value before lets that count as a change too.
  const uint8_t layoutMode = dev->nLayoutMode;
  NormalizeLayoutMode(dev);
  if (Exists(page, kLayoutMode)) {
    FillCombinationList(page, dev);
    SelectOptionComboValue(page, kLayoutMode, dev->nLayoutMode);
  }
  copied = copied || layoutMode != dev->nLayoutMode;
  copy(&OEMDEV::nDuplex, kDuplex);
  copy(&OEMDEV::bMusenToji, kMusenToji);
  copy(&OEMDEV::bBinding, kBindingOn);
  if (dev->nBinding != def->nBinding) {
    dev->nBinding = def->nBinding;
    copied = true;
  }
  // The default edge may not suit the duplex and N-up values copied above, so it is normalised
  // first. The combo is then refilled and selected in that order.
  NormalizeBindingEdge(dev);
  if (Exists(page, kBinding)) {
    FillBindingEdgeList(page, dev);
    SelectBindingEdge(page, dev);
  }
  copy(&OEMDEV::bRotate180, kRotate);
  copy(&OEMDEV::bStopBlankPaper, kBlank);
  copy(&OEMDEV::bImgShift, kImgShift);
  copy(&OEMDEV::byBindingUnit, 0);
  copy(&OEMDEV::byImageShiftUnit, 0);
  copy(&OEMDEV::bChapterMode, kChapterOn);
  if (Exists(page, kChapterEdit)) {
    WCHAR text[kChapterTextUnits], wanted[kChapterTextUnits] = {};
    ReadChapterEdit(page, text);
    std::memcpy(wanted, def->szChapterPage, sizeof(wanted) - sizeof(WCHAR));
    // Compared with the edit and not with the record, because the user may have typed a list that
    // has not been stored yet.
    if (lstrcmpW(text, wanted) != 0) {
      std::memcpy(dev->szChapterPage, def->szChapterPage, sizeof(dev->szChapterPage));
      SetDlgItemTextW(page, kChapterEdit, wanted);
      copied = true;
    }
  }
  copy(&OEMDEV::bTABImageShift, kTabShift);
  if (GetOsVersionKind() > 0 && Exists(page, kNup)) {
    // Above OS kind 0 these rendering fields are reset whether or not anything else differed. They
    // do not set the copied mark, so they alone cause no change notice.
    dev->byNupPages = def->byNupPages;
    SelectOptionComboValue(page, kNup, dev->nNup);
    dev->byBookletOrder = 1;
    dev->bNupBorder = 0;
    dev->bPosterBorder = def->bPosterBorder;
  }
  if (copied) {
    // Normalised before the check, so that it sees usable positions, and again after it, since the
    // check may have altered settings the positions depend on.
    NormalizeSheetStaplePosition(sheet);
    NormalizePunchPosition(dev);
    DoConstraints(0, page, g_tooltip, 0, -1);
    NormalizeSheetStaplePosition(sheet);
    NormalizePunchPosition(dev);
    UpdateMessageArea(page, sheet, kHook, 1);
    Changed(page, sheet);
    if (SheetUiState* ui = GetSheetUiState(sheet); ui && ui->pMyTabState) ui->pMyTabState->bDefaultsChanged = 1;
  }
  UpdateLayoutPageControls(page, sheet);
  Repaint(page, sheet);
  return 1;
}

// ---- The skeleton's handlers ----

INT_PTR InitLayoutPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_2")) ApplyDlgDispStrings(page, own->rows);
  // The rectangles are recorded before the loop below hides controls.
  RecordMyTabSourceRects(page, sheet, kHook);
  // The note tooltips, the constraint tooltip and the mark rectangles are set up only when My Tab
  // is not active on this sheet.
  if (!IsMyTabActive(sheet)) {
    CreateNoteTooltips(page);
    g_tooltip = CreateTooltipWindow(page);
    StoreNoteMarkRects(page);
  }
  UpdateMessageArea(page, sheet, kHook, 1);
  for (int id : kAvailabilityControls)
    if (!IsMyTabItemAvailable(sheet, id)) {
      ShowDlgItem(page, id, FALSE);
      // This note mark belongs to the print position button and would otherwise stay on the page
      // without it.
      if (id == kPrintPosition) ShowDlgItem(page, 3145, FALSE);
    }
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  return 0;
}

INT_PTR ActivateLayoutPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(page);
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  if (IsMyTabShown(page)) {
    // A page shown on My Tab has its settings refreshed by one common call; the checks and
    // normalising steps of the other branch are not repeated here.
    RefreshPageSettings(page, sheet, kHook, 0, 1, 63);
  } else {
    DoConstraints(0, page, g_tooltip, 0, -1);
    // Takes a normaliser's result: zero means nothing was altered, anything else marks both the
    // sheet and the EasySet choice as changed.
    auto changed = [&](int c) {
      if (!c) return;
      SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      MarkEasySetModified(page, dev);
    };
    changed(FixSheetNupForEmfSpool(sheet));
    changed(FixSheetBookletForEmfSpool(sheet));
    changed(NormalizeSheetBindingEdge(sheet));
    changed(NormalizePageLayout(dev));
    changed(NormalizeBookletOrder(dev));
    changed(NormalizeLayoutMode(dev));
    // Repeated because the steps above may have altered settings since the first check. The
    // message area is updated after it, from the final state.
    DoConstraints(0, page, g_tooltip, 0, -1);
    UpdateMessageArea(page, sheet, kHook, 1);
  }
  // The lists are filled only after the record has settled, since the combination and binding
  // lists are chosen by its values. ShowCombos below needs them in place.
  FillNupList(page, sheet);
  FillCombinationList(page, dev);
  FillDuplexList(page);
  FillBindingEdgeList(page, dev);
  if (HWND edit = GetDlgItem(page, kChapterEdit)) {
    const DeviceDescription* d = Desc();
    // Five characters for each chapter the device allows, but at least 160: a maximum of 30 gives
    // 150 and so 160, a maximum of 40 gives 200.
    const int most = d ? 5 * d->ChapterMaxCnt : 0;
    SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(most > 160 ? most : 160), 0);
  }
  for (int id : {kNupOn, kLayoutOn, kMusenToji, kBindingOn, kRotate, kBlank, kImgShift, kChapterOn, kTabShift})
    Check(page, id, GetField(dev, id) != 0);
  ShowCombos(page, dev);
  const SheetUiState* ui = GetSheetUiState(sheet);
  const bool refreshRunning = ui && ui->pMyTabState && (ui->pMyTabState->dwFlags & kMyTabRefreshRunning);
  // During a My Tab refresh the edit keeps its text, so a list being typed is not replaced by the
  // stored one.
  if (Exists(page, kChapterEdit) && !refreshRunning) {
    WCHAR text[kChapterTextUnits] = {};
    std::memcpy(text, dev->szChapterPage, sizeof(text) - sizeof(WCHAR));
    SetDlgItemTextW(page, kChapterEdit, text);
  }
  UpdateLayoutPageControls(page, sheet);
  return 0;
}

INT_PTR ValidateLayoutPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  // Moves the focus to the control at fault and marks the page invalid. Its result of 1 is the
  // refusal; the handler returns 0 when all is well.
  auto fail = [&](int focus) {
    if (HWND c = GetDlgItem(page, focus)) SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
    MarkPageInvalid(page, sheet, 0, 1);
    return 1;
  };
  StoreControl(page, sheet, kNupOn, false);
  if (Exists(page, kNup) && !SelectedOptionRow(page, kNup)) return fail(kNup);
  StoreControl(page, sheet, kNup, false);
  // The order counts: duplex is stored before the binding edge, because StoreControl accepts an
  // empty edge selection depending on the duplex value in the record.
  for (int id : {kLayoutOn, kLayoutMode, kDuplex, kBinding, kBindingOn, kRotate, kBlank, kChapterOn, kImgShift})
    if (!StoreControl(page, sheet, id, false)) return fail(id);
  if (!ValidateChapterEdit(page, sheet)) return fail(kChapterEdit);
  if (Exists(page, kChapterEdit)) {
    WCHAR text[kChapterTextUnits];
    ReadChapterEdit(page, text);
    // Reached only after the chapter check has passed and written its tidied list into the edit,
    // so that form is what gets stored.
    std::memcpy(dev->szChapterPage, text, sizeof(dev->szChapterPage));
  }
  // Comes last because it works from the N-up, duplex and border settings, which have just been
  // read from the controls.
  DeriveLayoutRenderingFields(dev, IsBookletByDriver(dev), GetOsVersionKind());
  return 0;
}

// Notifications the skeleton does not handle itself (it applies and shows the page help).
INT_PTR LayoutOtherNotify(HWND page, const NMHDR*, LPARAM) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  // The read-only lock is applied again here, so controls enabled since the page was set up are
  // disabled once more.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  return 0;
}

INT_PTR HandleLayoutCommand(HWND page, WPARAM wParam, LPARAM) {
  if (!PageParamOfWindow(page)) return 0;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // This notification comes before the edit shows its new text, so an overlong list is cut before
  // the user sees it.
  if (code == EN_UPDATE && id == kChapterEdit) return LimitChapterEditText(page);
  // Sent when the user accepts a choice, not when the program selects a row, so the selections
  // made while refreshing do not come back here as changes.
  if (code == CBN_SELENDOK) {
    if (id == kNup || id == kLayoutMode || id == kDuplex || id == kBinding) return HandleLayoutChange(page, id);
    return 0;
  }
  if (code != BN_CLICKED) return 0;
  switch (id) {
    case kStyle:
      return RunStyleDialog(page);
    case kBooklet:
      return RunSubDialog(page, 134, BookletSettingDlgProc, true);
    case kMargin:
      return RunSubDialog(page, 117, BindingMarginDlgProc, true);
    case kShift:
      return RunSubDialog(page, 135, ImageShiftDlgProc, true);
    case kPrintPosition:
      return RunSubDialog(page, 163, PrintPositionDlgProc, true);
    case kTabShiftSetting:
      return RunSubDialog(page, 2322, TabImageShiftDlgProc, false);
    case kDefault:
      return RestoreLayoutDefaults(page);
    default:
      // What is left are the check boxes in the control table. Any other click returns 0, meaning
      // not handled.
      return FindControl(id) ? HandleLayoutChange(page, id) : 0;
  }
}

// ---- Drawing ----

bool PortraitDocument(const OEMDEV* dev) { return dev->nOrientation == 1; }

// The mark is read from the static "DoubleSides" table and not from the row being drawn. The walk
// ends at an empty keyword, at a row without a positive size or after 16 rows, so a damaged table
// cannot hold up drawing.
int DuplexIconCell(const OptionItemHead* row) {
  auto marked = [](const char* keyword) {
    const auto* table = static_cast<const OptionItemHead*>(FindStaticOptionTable("DoubleSides"));
    for (int guard = 0; table && table->szKeyword[0] && table->nSize > 0 && guard < 16;
         table = NextOptionRow(table), ++guard)
      if (std::strcmp(table->szKeyword, keyword) == 0) return table->nDisabledMark != 0;
    return false;
  };
  switch (row->nValue) {
    case 2:
      return 1;
    case 3:
      return marked("Booklet") ? 3 : 2;
    case 4:
      return marked("Booklet_Noreduction") ? 3 : 2;
    default:
      return 0;
  }
}

// Codes 0 to 7 have one picture each. Codes 15 to 17 depend on the orientation: 17 gives cell 2 in
// portrait and 4 otherwise. The automatic code 14 is resolved by DrawLayoutCombo beforehand and
// would show cell 0 here.
int BindingIconCell(int32_t code, bool portrait) {
  switch (code) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 4;
    case 3:
      return 5;
    case 4:
      return 6;
    case 5:
      return 7;
    case 6:
      return 2;
    case 7:
      return 3;
    case 15:
      return portrait ? 0 : 6;
    case 16:
      return portrait ? 1 : 7;
    case 17:
      return portrait ? 2 : 4;
    default:
      return 0;
  }
}

// Gives the picture and its mask, and sets both on every path. The orientation matters for values
// 0 and 1 only; an unknown value gets the pair 178 and 180.
void CombinationBitmaps(int32_t value, bool portrait, int* image, int* mask) {
  switch (value) {
    case 0:
      *image = portrait ? 965 : 963, *mask = portrait ? 966 : 964;
      return;
    case 1:
      *image = portrait ? 973 : 967, *mask = portrait ? 974 : 968;
      return;
    case 2:
      *image = 969, *mask = 970;
      return;
    case 3:
      *image = 971, *mask = 972;
      return;
    case 4:
      *image = 978, *mask = 977;
      return;
    case 5:
      *image = 975, *mask = 976;
      return;
    default:
      *image = 178, *mask = 180;
      return;
  }
}

void DrawLayoutCombo(HWND page, const DRAWITEMSTRUCT* item) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    // Item -1 means the combo is empty or has no selection; then only the background and, if due,
    // the focus frame are drawn.
    if (dev && d && item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR) {
      WCHAR name[kOptionNameUnits];
      OptionRowName(row, name);
      const bool portrait = GetEffectiveOrientation(d, dev->nOrientation, dev) == 1;
      switch (item->CtlID) {
        case kNup:
          // The N-up pictures follow the document's own orientation, while the other lists follow
          // the effective one. Poster rows are shown greyed when N-up is on and posters are not
          // allowed.
          DrawBitmapStripItem(item, 6050, 6051,
                              NupIconCell(row->nValue, PortraitDocument(dev), dev->bNup && !IsPosterNupAllowed()),
                              name);
          break;
        case kLayoutMode: {
          int image = 0, mask = 0;
          CombinationBitmaps(row->nValue, portrait, &image, &mask);
          DrawBitmapStripItem(item, image, mask, 0, name);
          break;
        }
        case kDuplex: {
          int orientation = GetEffectiveOrientation(d, dev->nOrientation, dev);
          if (IsBookletByDriver(dev)) {
            // With N-up off or a poster chosen, the booklet is treated as code 0. A portrait
            // booklet with code 2 then turns to 2 and uses strip 449; with code 1 it stays at 1
            // and uses 451.
            const int code = !dev->bNup || (dev->nNup >= 7 && dev->nNup <= 9) ? 0 : dev->nNup;
            if (code == 0 || code == 2 || code == 4 || code == 5) orientation = orientation == 1 ? 2 : 1;
          }
          const bool two = orientation == 2;
          DrawBitmapStripItem(item, two ? 449 : 451, two ? 450 : 452, DuplexIconCell(row), name);
          break;
        }
        case kBinding: {
          int32_t code = row->nValue;
          // The automatic row shows the edge it would lead to now, worked out from the output
          // paper and the orientation, so its picture can differ after other settings change.
          if (code == 14)
            code = GetAutoBindingEdge(d, ResolveOutputPaperId(d, dev->nPaperSize, dev->nOutPaperSize),
                                      GetEffectiveOrientation(d, dev->nOrientation, dev), dev);
          const bool one = dev->nDuplex == 1;
          // One-sided and two-sided printing have separate strips with the same cell order. A row
          // marked as disabled gets the overlay 779 with its mask 780 on top.
          DrawOverlaidBitmapItem(item, one ? 6069 : 6071, one ? 6070 : 6072, BindingIconCell(code, portrait), name,
                                 row->nDisabledMark ? 779 : 0, row->nDisabledMark ? 780 : 0);
          break;
        }
        default:
          break;
      }
    }
  }
  // A full redraw has painted over the focus frame, so it is drawn again while the combo has the
  // focus, not only when the focus itself moves.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

INT_PTR DrawLayoutPageItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  // Items common to the document pages, the note marks among them, are tried first; only what is
  // left is matched against this page's combos.
  if (DrawDocumentPageCommonItem(page, kHook, item, g_tooltip, kNoteMarks)) return 1;
  switch (item->CtlID) {
    case kNup:
    case kLayoutMode:
    case kDuplex:
    case kBinding:
      DrawLayoutCombo(page, item);
      return 1;
    default:
      return 0;
  }
}

// The height equals the one passed when the lists are filled, so the two must change together. It
// is a constant because this message can arrive before the page is initialised and has a sheet.
INT_PTR MeasureLayoutItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kNup:
    case kLayoutMode:
    case kBinding:
    case kDuplex:
      item->itemHeight = 32;
      return 1;
    default:
      return 0;
  }
}

// The text-fit diagnostic of the page's texts and lists (Help while it is switched on).
void ClipTestLayoutPage(HWND w, DWORD mode) {
  LogClipTestBanner(WSTR("Layout Tab"), TRUE);
  const int base = static_cast<int>(LOWORD(GetDialogBaseUnits()));
  struct Row {
    int id;
    int kind;
    const WCHAR* combo;
  };
  static const Row kRows[] = {
      {1131, kClipStatic, nullptr},     {1132, 0, WSTR("EasySet Combo")}, {1133, kClipPushButton, nullptr},
      {1134, kClipPushButton, nullptr}, {1779, kClipCheckBox, nullptr},   {1025, 0, WSTR("Nup Combo")},
      {1124, kClipPushButton, nullptr}, {1296, kClipCheckBox, nullptr},   {1031, 0, WSTR("Combination Combo")},
      {1289, kClipCheckBox, nullptr},   {1290, kClipCheckBox, nullptr},   {1294, kClipCheckBox, nullptr},
      {1035, kClipStatic, nullptr},     {1065, kClipStatic, nullptr},     {1286, 0, WSTR("DoubleSides Combo")},
      {1128, kClipPushButton, nullptr}, {1049, kClipStatic, nullptr},     {1046, 0, WSTR("BindingEdge Combo")},
      {1288, kClipCheckBox, nullptr},   {1052, kClipPushButton, nullptr}, {1291, kClipCheckBox, nullptr},
      {1212, kClipPushButton, nullptr}, {1204, kClipPushButton, nullptr}, {1032, kClipPushButton, nullptr},
      {1130, kClipPushButton, nullptr}, {1201, kClipPushButton, nullptr},
  };
  // A row with a label is a combo measured entry by entry. Combo 1132 has a margin of its own:
  // with a base unit of 9 it gets 8 + 34 = 42, the others 9 + 32 = 41.
  for (const Row& r : kRows) {
    if (!r.combo)
      ClipTestControlText(w, r.id, r.kind, 0, mode);
    else
      ClipTestComboItems(w, r.id, r.combo, r.id == 1132 ? (base & ~1) + 34 : base + 32, mode);
  }
  LogClipTestBanner(WSTR("Layout Tab"), FALSE);
}

const DocumentPageConstants kLayoutPage{kHook, 2, 2000, kHelpMap, false};
const DocumentPageHandlers kLayoutHandlers{InitLayoutPage,
                                           HandleLayoutCommand,
                                           ActivateLayoutPage,
                                           ValidateLayoutPage,
                                           nullptr,
                                           LayoutOtherNotify,
                                           DrawLayoutPageItem,
                                           MeasureLayoutItem,
                                           1,
                                           nullptr,
                                           ClipTestLayoutPage};

}  // namespace

HWND LayoutPageTooltip() { return g_tooltip; }

// The highest page number is 9999. The device's chapter count is used only from 31 to 99: 50 stays
// 50, while 0, 120 or a missing description give 30.
ChapterPageLimits LayoutChapterLimits() {
  const DeviceDescription* d = Desc();
  const int32_t most = d ? d->ChapterMaxCnt : 0;
  return {9999, static_cast<uint32_t>(most >= 31 && most <= 99 ? most : 30)};
}

void DeriveLayoutRenderingFields(OEMDEV* dev, bool bookletByDriver, int osVersionKind) {
  if (!dev) return;
  // Every field gets its plain value first, so nothing is left over from an earlier choice and the
  // branches below set only what differs.
  dev->byNupPages = 1;
  dev->byBookletOrder = 1;
  dev->bPosterBorder = 0;
  dev->bNupBorder = 0;
  const bool poster = dev->nNup >= 7 && dev->nNup <= 9;
  if (dev->bNup && dev->nNup != 0 && !poster) dev->bNupBorder = dev->bNupBorder_ui ? 1 : 0;
  // On OS kind 0 only the N-up border is derived from the user's setting; the others keep their
  // plain values.
  if (osVersionKind <= 0) return;
  if (bookletByDriver) {
    dev->byNupPages = 0;
    // For a booklet made by the driver the booklet's own order and border are used, and this
    // border replaces the one set for N-up above.
    dev->byBookletOrder = dev->nBookletOrder;
    dev->bNupBorder = dev->bBookletBorder ? 1 : 0;
  }
  // Placed after the booklet branch, so a poster's border wins. Code 8 with nPosterMarginLine 1
  // gives bPosterBorder 1 and bNupBorder 2; without the line both are 0.
  if (dev->bNup && poster) {
    dev->bPosterBorder = dev->nPosterMarginLine ? 1 : 0;
    dev->bNupBorder = dev->nPosterMarginLine ? 2 : 0;
  }
}

int CutChapterTextToAnsiBytes(WCHAR* text, int units) {
  if (!text || units <= 0) return 0;
  char bytes[4 * kChapterTextUnits] = {};
  // The length is given, so the result has no closing zero and n counts text bytes only. A failed
  // conversion gives 0, which counts as short enough and leaves the text uncut.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, units, bytes, sizeof(bytes), nullptr, nullptr);
  if (n < kChapterTextUnits) return units;
  // Walk the characters: a lead byte counts with its trail byte; a character starting at byte 510 that
  // takes two bytes moves the cut to 510.
  int byte = 0, kept = 0;
  // Each unit is taken as one character of one or two bytes, and at most 511 bytes are kept. In a
  // text of two-byte characters 255 stay, which is 510 bytes; the next would need 512.
  while (kept < units && byte < 511) {
    const int size = IsDBCSLeadByte(static_cast<BYTE>(bytes[byte])) ? 2 : 1;
    if (byte + size > 511) break;
    byte += size;
    ++kept;
  }
  // Cuts the caller's buffer in place. A result smaller than the length passed in tells the caller
  // that the edit has to be rewritten.
  text[kept] = 0;
  return kept;
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocPaper2Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kLayoutPage, kLayoutHandlers, window, message, wParam, lParam);
}

// The page's help map, for the help of its controls hosted on My Tab.
const DWORD* LayoutPageHelpMap() { return kHelpMap; }

// The enable rules, run by My Tab on its clones after a change.
void UpdateLayoutControlStates(HWND page, LPCPROPSHEETPAGEW sheet) { UpdateLayoutPageControls(page, sheet); }
