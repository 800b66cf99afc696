// Pane 189: the ICC profiles of per-object colour adjustment. For the object selected in the host the RGB
// source and destination profiles, for the document the simulation profile, paper-colour matching and the
// CMYK gray simulation. A profile is a fixed choice of the description file or an entry of the sheet's
// printer-resident lists (choice 256 + i of the RGB source list, 128 + i of the destination and
// simulation lists).
#include <cstring>

#include "color_detail_panes.h"
#include "color_detail_support.h"
#include "color_detail_tables.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "feature_table.h"
#include "message_area.h"
#include "owner_draw.h"
#include "profile_display_name.h"
#include "resident_profiles.h"
#include "shared_utils.h"
#include "sheet_defaults.h"

using namespace colordetail;

namespace {

// Fills and reads the profile combos, whose item data has two meanings: below the recorded static
// count it is the address of a row, from there on it is the choice number of a resident profile.
// FillKind records that count, so it must run before selecting, storing or drawing items. User
// changes go through OnChange, which can undo them, while CDP_APPLY stores the controls as they
// stand and the default button copies from the sheet's default OEMDEV. These paths store in
// setting mode 1 alone; the exported store functions skip that test. A choice and its profile
// entry are written together.
constexpr int kTemplate = kColorProfilePane;
constexpr int kRgbCombo = 2268, kDestCombo = 2270, kSimCombo = 2273, kPaperCheck = 2274, kGrayCombo = 2276,
              kDefault = 1032;
// The note mark ids. WM_DRAWITEM lists the same five, so a mark added here needs a case there too.
const std::initializer_list<int> kMarks = {2271, 2518, 2519, 2520, 2521};

// One kind of profile choice: its combo, static rows, resident list, the first resident choice value and
// the slot of its static count.
struct ProfileKind {
  int combo;
  // Splits choice values: below it a static row's option id, from it on a resident index. RGB
  // source entry 3 is choice 259, destination entry 3 is 131. A static id must therefore stay
  // below the base.
  int residentBase;
  int list;       // index into SheetUiState::ResidentProfiles
  int countSlot;  // index into SheetUiState::nProfileStaticCount
  // The rows end with one whose keyword is empty.
  ProfileOptionItem* (*rows)();
};
const ProfileKind kRgb{kRgbCombo, 256, 0, 0, RgbSourceProfileRows};
// The two indexes do not run in parallel: destination uses list 2 with count slot 1, simulation
// list 1 with count slot 2.
const ProfileKind kDest{kDestCombo, 128, 2, 1, DestinationProfileRows};
const ProfileKind kSim{kSimCombo, 128, 1, 2, SimulationProfileRows};

// Null for the check box and the gray combo, which OnChange handles in branches of their own.
const ProfileKind* KindOf(int combo) {
  return combo == kRgbCombo ? &kRgb : combo == kDestCombo ? &kDest : combo == kSimCombo ? &kSim : nullptr;
}

// The choice and entry fields a kind edits for an object (the simulation kind ignores the object).
struct ProfileFields {
  int16_t* choice = nullptr;
  ColorProfileEntry* entry = nullptr;
};
// Kinds are told apart by address, so callers must pass kRgb, kDest or kSim themselves; a copy
// would be treated as a destination kind. Both pointers are set or both are null, and null occurs
// only without an OEMDEV.
ProfileFields FieldsOf(OEMDEV* dev, const ProfileKind& kind, int object) {
  if (!dev) return {};
  if (&kind == &kSim) return {&dev->nSimProfileMode, &dev->SimProfile};
  if (&kind == &kRgb) {
    if (object == 1) return {&dev->nImageRGBColor, &dev->ImageRGBSc};
    if (object == 2) return {&dev->nGraphicsRGBColor, &dev->GraphRGBSc};
    return {&dev->nCharRGBColor, &dev->CharRGBSc};
  }
  if (object == 1) return {&dev->nImageDestColor, &dev->ImageDestSc};
  if (object == 2) return {&dev->nGraphDestColor, &dev->GraphDestSc};
  return {&dev->nCharDestColor, &dev->CharDestSc};
}

// Entry i of the sheet's list of the kind, null when the index lies outside the list.
const ColorProfileEntry* ResidentEntry(LPCPROPSHEETPAGEW sheet, const ProfileKind& kind, int index) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  // A negative index has to go before the cast to unsigned further down.
  if (!ui || index < 0) return nullptr;
  const ResidentProfileList& list = ui->ResidentProfiles[kind.list];
  // The count is capped at the number of slots, so a larger count cannot lead past them.
  const uint32_t count = list.nCount < kResidentProfileSlots ? list.nCount : kResidentProfileSlots;
  if (!list.pEntries || static_cast<uint32_t>(index) >= count) return nullptr;
  return &list.pEntries[index];
}

// Writes a choice and its entry: a copy of the resident entry, or an entry named after the static row.
// A resident index past the sheet's list leaves the entry zero (the choice is kept).
void StoreChoice(LPCPROPSHEETPAGEW sheet, const ProfileKind& kind, int object, int value) {
  ProfileFields f = FieldsOf(GetSheetOEMDEV(sheet), kind, object);
  if (!f.choice) return;
  *f.choice = static_cast<int16_t>(value);
  // Clearing first leaves nothing of the previous profile behind. It also gives the zero entry for
  // a value that matches no static row or resident entry.
  std::memset(f.entry, 0, sizeof(*f.entry));
  // For the RGB source, 258 is resident entry 258 - 256 = 2, whereas 5 is looked up among the
  // static rows by option id.
  if (value >= kind.residentBase) {
    if (const ColorProfileEntry* e = ResidentEntry(sheet, kind, value - kind.residentBase)) *f.entry = *e;
    return;
  }
  for (const ProfileOptionItem* row = kind.rows(); row->szKeyword[0]; ++row) {
    if (row->nValue != value) continue;
    // Copies at most 40 characters; the rest of the name stays zero from the clearing above.
    for (size_t i = 0; i < 40 && row->szDisplayName[i]; ++i) f.entry->szProfileName[i] = row->szDisplayName[i];
    break;
  }
}

int Object(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  return dev ? dev->ColorAdjustMFP.nMatchType : 0;
}

// The number FillKind recorded when it last filled the combo. It is 0 without UI state, and item
// data is then read as plain numbers.
int StaticCount(LPCPROPSHEETPAGEW sheet, const ProfileKind& kind) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->nProfileStaticCount[kind.countSlot] : 0;
}

// The choice value of a combo item: the row's option id below the static count, else the item data.
bool ItemValue(HWND pane, LPCPROPSHEETPAGEW sheet, const ProfileKind& kind, int index, int* value) {
  // The index decides how the data is read, because the data alone does not show whether it is an
  // address or a number.
  const LRESULT data = SendDlgItemMessageW(pane, kind.combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == CB_ERR) return false;
  if (index < StaticCount(sheet, kind)) {
    if (!data) return false;
    *value = reinterpret_cast<const OptionItemHead*>(data)->nValue;
  } else {
    *value = static_cast<int>(data);
  }
  return true;
}

void StoreKind(HWND pane, LPCPROPSHEETPAGEW sheet, const ProfileKind& kind) {
  // In mode 0 the combos show their first item only for display, and storing that would overwrite
  // the per-object choice.
  if (SettingMode(sheet) != 1) return;
  const LRESULT sel = SendDlgItemMessageW(pane, kind.combo, CB_GETCURSEL, 0, 0);
  int value = 0;
  if (sel == CB_ERR || !ItemValue(pane, sheet, kind, static_cast<int>(sel), &value)) return;
  StoreChoice(sheet, kind, Object(sheet), value);
}

void StorePaper(HWND pane, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev && SettingMode(sheet) == 1)
    dev->bMatchPaperColor = IsDlgButtonChecked(pane, kPaperCheck) == BST_CHECKED ? 1 : 0;
}

void StoreGray(HWND pane, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || SettingMode(sheet) != 1) return;
  // Without a selected row the stored value stays as it is.
  if (const OptionItemHead* row = SelectedRow(pane, kGrayCombo)) dev->nSimCMYKGray = static_cast<int16_t>(row->nValue);
}

void SelectKind(HWND pane, LPCPROPSHEETPAGEW sheet, const ProfileKind& kind) {
  const int mode = SettingMode(sheet);
  // Mode 0 shows the first item without storing it, so the per-object choices survive a switch of
  // modes.
  if (mode == 0) SendDlgItemMessageW(pane, kind.combo, CB_SETCURSEL, 0, 0);
  if (mode != 1) return;
  // Mode 1 implies an OEMDEV, since SettingMode gives -1 without one, so the choice pointer can be
  // dereferenced below.
  ProfileFields f = FieldsOf(GetSheetOEMDEV(sheet), kind, Object(sheet));
  const int count = static_cast<int>(SendDlgItemMessageW(pane, kind.combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    int value = 0;
    if (ItemValue(pane, sheet, kind, i, &value) && value == *f.choice) {
      SendDlgItemMessageW(pane, kind.combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  // A choice no longer offered (a resident profile removed since) falls back to the first item.
  SendDlgItemMessageW(pane, kind.combo, CB_SETCURSEL, 0, 0);
  // The fallback is stored as well, so that the settings name the profile the combo shows.
  // Selecting can thus change the OEMDEV.
  StoreKind(pane, sheet, kind);
}

void SelectGray(HWND pane, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const int mode = SettingMode(sheet);
  if (mode == 0) SendDlgItemMessageW(pane, kGrayCombo, CB_SETCURSEL, 0, 0);
  if (mode != 1) return;
  // The OEMDEV exists here because mode 1 has been established; if its value is not offered, the
  // first row is selected and stored.
  if (SelectOptionValue(pane, kGrayCombo, dev->nSimCMYKGray) >= 0) return;
  SendDlgItemMessageW(pane, kGrayCombo, CB_SETCURSEL, 0, 0);
  StoreGray(pane, sheet);
}

void SelectAll(HWND pane, LPCPROPSHEETPAGEW sheet) {
  for (const ProfileKind* k : {&kRgb, &kDest, &kSim}) SelectKind(pane, sheet, *k);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Unlike the combos, the check box shows its stored value in mode 0 too.
  CheckDlgButton(pane, kPaperCheck, dev && dev->bMatchPaperColor ? BST_CHECKED : BST_UNCHECKED);
  SelectGray(pane, sheet);
}

void FillKind(HWND pane, LPCPROPSHEETPAGEW sheet, const ProfileKind& kind) {
  HWND combo = GetDlgItem(pane, kind.combo);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (ProfileOptionItem* row = kind.rows(); row->szKeyword[0]; ++row) {
    // Skipped rows get no item, so a combo index is not an index into the rows. Later code goes
    // through the item data instead.
    if (row->bDownloadSlot) continue;
    // Rows of 241 bytes leave their names unaligned: the text goes through an aligned copy.
    WCHAR name[48];
    std::memcpy(name, row->szDisplayName, sizeof(name));
    name[47] = 0;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // CB_ADDSTRING returns the position the item received, or a negative value on failure, in
    // which case there is no item to attach data to.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
  }
  // Taken after the static rows and before any resident entry; this boundary tells ItemValue and
  // DrawProfileItem how to read an item.
  const int statics = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  if (SheetUiState* ui = GetSheetUiState(sheet)) ui->nProfileStaticCount[kind.countSlot] = statics;
  // A standalone sheet offers the static rows alone.
  if (IsStandalone(sheet)) return;
  // ResidentEntry returns null past the end of the list, and that ends the loop.
  for (int i = 0; const ColorProfileEntry* e = ResidentEntry(sheet, kind, i); ++i) {
    WCHAR text[kProfileDisplayNameUnits];
    // An entry without a display name gets no item, but i still advances. If entry 0 is skipped,
    // entry 1 keeps the value base + 1 and still points at the right profile.
    if (!FormatProfileDisplayName(e, text, kProfileDisplayNameUnits)) continue;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), kind.residentBase + i);
  }
}

// Filling resets the combos and their selection, so SelectAll has to come last. It may store
// fallbacks for choices that are no longer offered.
void Activate(HWND pane, LPCPROPSHEETPAGEW sheet) {
  HWND recorded = RecordedColorPane(sheet, kTemplate);
  SetPaneTexts(recorded, kTemplate);
  for (const ProfileKind* k : {&kRgb, &kDest, &kSim}) FillKind(pane, sheet, *k);
  FillOptionCombo(pane, kGrayCombo, SimulationCmykGrayRows());
  SelectAll(pane, sheet);
}

// A change of one of the five controls: in setting mode 1 the old choice and entry are kept, the new one
// stored and checked, and put back together on refusal.
void OnChange(HWND pane, LPCPROPSHEETPAGEW sheet, int controlId) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev && SettingMode(sheet) == 1) {
    const ProfileKind* kind = KindOf(controlId);
    bool changed = false;
    // Tests the settings already stored in the OEMDEV, so each branch stores the new value before
    // calling it.
    auto refused = [&] {
      const int r = DoConstraints(0, RecordedColorPane(sheet, kTemplate), Tooltip(), static_cast<UINT>(controlId), -1);
      return r == 100 || r == 101;
    };
    if (kind) {
      ProfileFields f = FieldsOf(dev, *kind, Object(sheet));
      const int16_t oldChoice = *f.choice;
      // The entry is copied along with the choice because it cannot always be rebuilt: a resident
      // profile that has left the list would come back as a zero entry.
      const ColorProfileEntry oldEntry = *f.entry;
      StoreKind(pane, sheet, *kind);
      if (refused()) {
        *f.choice = oldChoice;
        *f.entry = oldEntry;
        SelectKind(pane, sheet, *kind);
      }
      // Computed after SelectKind, which may itself store the first item when the old choice is
      // not in the combo; comparing here catches that too.
      changed = *f.choice != oldChoice;
    } else if (controlId == kPaperCheck) {
      const uint8_t old = dev->bMatchPaperColor;
      StorePaper(pane, sheet);
      if (refused()) {
        dev->bMatchPaperColor = old;
        CheckDlgButton(pane, kPaperCheck, old ? BST_CHECKED : BST_UNCHECKED);
      }
      changed = dev->bMatchPaperColor != old;
    } else {
      // The gray combo is the one id left, since the dialog procedure passes no others.
      const int16_t old = dev->nSimCMYKGray;
      StoreGray(pane, sheet);
      if (refused()) {
        dev->nSimCMYKGray = old;
        SelectOptionValue(pane, kGrayCombo, old);
      }
      changed = dev->nSimCMYKGray != old;
    }
    if (changed) NotifyChanged(pane, sheet);
  }
  // Runs in every setting mode, even when nothing was stored.
  UpdateColorAdjustControls(GetParent(pane), sheet);
}

// Works for the object selected in the host list and returns whether anything was copied. Modes
// other than 1, no selection or a missing default OEMDEV change nothing.
bool CopyDefaultProfileSettings(LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!def || dev->ColorAdjustMFP.nMatchSettings != 1) return false;
  const int selected = HostSelectedObject(sheet);
  if (selected < 0) return false;
  const int object = selected == 0 ? 0 : selected == 1 ? 1 : 2;
  bool changed = false;
  for (const ProfileKind* k : {&kRgb, &kDest, &kSim}) {
    // The cast lets FieldsOf serve both OEMDEVs; the default is only read.
    const int16_t wanted = *FieldsOf(const_cast<OEMDEV*>(def), *k, object).choice;
    if (*FieldsOf(dev, *k, object).choice == wanted) continue;
    // The entry is built from the sheet's own rows and resident lists, not copied from the
    // default's entry.
    StoreChoice(sheet, *k, object, wanted);
    changed = true;
  }
  // The |= form always evaluates its right side, so both values are copied even when a change has
  // already been found.
  changed |= CopyIfDifferent(dev->bMatchPaperColor, def->bMatchPaperColor);
  changed |= CopyIfDifferent(dev->nSimCMYKGray, def->nSimCMYKGray);
  return changed;
}

void OnDefault(HWND pane, LPCPROPSHEETPAGEW sheet) {
  FocusDlgItem(pane, kDefault);
  const bool changed = CopyDefaultProfileSettings(sheet);
  // The controls are set before the check, which works on the pane's window, and also when nothing
  // changed.
  SelectAll(pane, sheet);
  if (changed) {
    DoConstraints(0, RecordedColorPane(sheet, kTemplate), Tooltip(), 0, -1);
    NotifyChanged(pane, sheet);
  }
  UpdateColorAdjustControls(pane, sheet);
}

void DrawProfileItem(HWND pane, LPCPROPSHEETPAGEW sheet, const DRAWITEMSTRUCT* item) {
  const ProfileKind* kind = KindOf(static_cast<int>(item->CtlID));
  if (!kind) return;
  // An owner-drawn combo without an item passes an itemID of all one bits, which becomes -1 here;
  // just the focus rectangle is drawn then.
  const int index = static_cast<int>(item->itemID);
  if (index >= 0 && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    int icon = 0;
    const WCHAR* text = nullptr;
    WCHAR shown[kProfileDisplayNameUnits] = {};
    if (index < StaticCount(sheet, *kind)) {
      if (const auto* row = reinterpret_cast<const ProfileOptionItem*>(item->itemData)) {
        icon = row->nDisabledMark ? row->nIconId : 0;
        // The name goes through an aligned local buffer, as in FillKind, and is ended by force at
        // position 47.
        std::memcpy(shown, row->szDisplayName, sizeof(row->szDisplayName));
        shown[47] = 0;
        text = shown;
      }
    } else if (const ColorProfileEntry* e =
                   ResidentEntry(sheet, *kind, static_cast<int>(item->itemData) - kind->residentBase)) {
      if (FormatProfileDisplayName(e, shown, kProfileDisplayNameUnits)) text = shown;
    }
    if (kind == &kRgb) {
      // Repeats until the label routine reports success and gives up after five attempts.
      for (int tries = 0; tries < 5 && !DrawIconTextLabel(item, icon, text); ++tries) {
      }
    } else {
      DrawIconTextItem(item, icon, text);
    }
  }
  // The background fill paints over an earlier focus rectangle, so a focused item gets it again on
  // any redraw, not just on ODA_FOCUS.
  const bool focused = GetFocus() == item->hwndItem && (item->itemState & ODS_FOCUS);
  if (index < 0 || (item->itemAction & ODA_FOCUS) || focused) DrawItemFocusRect(item, 0);
  (void)pane;
}

}  // namespace

// Unlike the combo paths, the exported stores test neither the setting mode nor the constraints,
// and they refresh no control.
void StoreRgbSourceChoice(LPCPROPSHEETPAGEW sheet, int object, int value) { StoreChoice(sheet, kRgb, object, value); }
void StoreDestinationChoice(LPCPROPSHEETPAGEW sheet, int object, int value) {
  StoreChoice(sheet, kDest, object, value);
}
// The object is passed as 0 because FieldsOf ignores it for this kind.
void StoreSimulationChoice(LPCPROPSHEETPAGEW sheet, int value) { StoreChoice(sheet, kSim, 0, value); }

// The mode argument controls the note marks alone; whether the pane's controls are enabled depends
// on the setting mode and the rule locks.
void SetColorProfilePaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode) {
  ShowMarks(window, kMarks, mode == kPaneModeVisible);
  const bool each = SettingMode(sheet) == 1;
  if (HWND pane = RecordedColorPane(sheet, kTemplate)) {
    // A control a rule locks stays disabled; the others follow the setting mode.
    auto follow = [&](std::initializer_list<int> ids, int control) {
      const bool free = !IsFeatureControlLocked(0, control, FeatureTable);
      // A control needs both: no lock and setting mode 1. The label in each pair follows the lock
      // of its combo.
      for (int id : ids) EnableIfVisible(GetDlgItem(pane, id), free && each);
    };
    follow({2267, kRgbCombo}, kRgbCombo);
    follow({2269, kDestCombo}, kDestCombo);
    follow({2272, kSimCombo}, kSimCombo);
    follow({2275, kGrayCombo}, kGrayCombo);
    follow({kPaperCheck}, kPaperCheck);
    EnableIfVisible(GetDlgItem(pane, kDefault), each);
  }
  // Comes last, because the calls above may enable controls that a read-only sheet must keep
  // disabled.
  DisableReadOnlyList(sheet, kTemplate);
}

INT_PTR CALLBACK ColorProfilePaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = PaneSheet(pane);
  switch (message) {
    case WM_INITDIALOG:
      InitPane(pane, lParam, kTemplate, kMarks, true, true);
      return 1;
    case WM_MEASUREITEM:
      return MeasureCombo(lParam, {kRgbCombo, kDestCombo, kSimCombo, kGrayCombo}) ? 1 : 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      switch (item->CtlID) {
        case kRgbCombo:
        case kDestCombo:
        case kSimCombo:
          DrawProfileItem(pane, sheet, item);
          return 1;
        case kGrayCombo:
          DrawIconComboItem(pane, item);
          return 1;
        case 2271:
        case 2518:
        case 2519:
        case 2520:
        case 2521:
          DrawNoteMarks(pane, static_cast<int32_t>(item->CtlID), item);
          return 1;
        default:
          return 0;
      }
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kDefault && code == BN_CLICKED) {
        OnDefault(pane, sheet);
        return 1;
      }
      // CBN_SELENDOK arrives when the user accepts an item, so moving through the open list stores
      // nothing.
      if ((id == kPaperCheck && code == BN_CLICKED) ||
          (code == CBN_SELENDOK && (id == kRgbCombo || id == kDestCombo || id == kSimCombo || id == kGrayCombo))) {
        OnChange(pane, sheet, id);
        return 1;
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      PaneHelp(kTemplate, message, wParam, lParam);
      return 0;
    case CDP_APPLY:
      // Stores without a constraint check or change notification. Outside setting mode 1 the calls
      // do nothing, yet success is still reported.
      for (const ProfileKind* k : {&kRgb, &kDest, &kSim}) StoreKind(pane, sheet, *k);
      StorePaper(pane, sheet);
      StoreGray(pane, sheet);
      // The sender of the message gets its result from DWLP_MSGRESULT; the return value merely
      // says that the message was handled.
      SetWindowLongPtrW(pane, DWLP_MSGRESULT, 1);
      return 1;
    case CDP_ACTIVATE:
      Activate(pane, sheet);
      return 1;
    default:
      return 0;
  }
}
