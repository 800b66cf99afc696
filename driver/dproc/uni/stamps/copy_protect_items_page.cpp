// The two print-items pages: one procedure body over the layout of each. The copy-protect page chooses the
// string as a fixed or device-slot row (nStampType) and writes its controls again when it is left; the
// copy-security page chooses nFixedStamp from the copy-security strings and stores nothing on leaving.
#include "copy_protect_items_page.h"

#include <initializer_list>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "date_time_format_dialog.h"
#include "help.h"
#include "machine_versions.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "printer_helpers.h"
#include "share_number_dialog.h"
#include "sheet_context.h"
#include "sheet_defaults.h"

namespace {

// Switches five print items on and off and sets what goes with them, using one set of functions
// driven by an ItemsLayout. Proc gets the layout from the exported procedures and hands it down,
// so the functions tell the two pages apart by its ids and its security flag. A change goes into
// its OEMDEV field, is checked, and is taken back on screen if turned down; SetControls and
// EnableRules bring the controls in line with the fields. LastClearedPrintItem links Command to
// Leave, which can refuse to let the page go with no item on.
constexpr int kDefault = 1032;

// Ties a check box to its field by a pointer to member, so that loops can load, store and test the
// five items without naming them.
struct ItemBox {
  int id;
  uint8_t OEMDEV::*field;
};

// The layouts are filled by position, and the many int ids in a row would still compile in the
// wrong order, so a new member has to be added at the same place in both.
struct ItemsLayout {
  int32_t hookId;
  bool security;
  const char* table;
  ItemBox items[5];  // string, date/time, serial, share, job
  int stringCombo, dateLabel, dateText, dateButton, shareMark, startLabel, startText, shareButton, refresh;
  int sizeCombo, angleCombo;  // 0: not on this page
  // Handed to ApplyCopyDialogLocks. An initializer_list only refers to its array, which lives as
  // long as the layout because it is written in the layout's own braces.
  std::initializer_list<int> readOnly;
  const DWORD* helpMap;
};

const DWORD kItemsHelp[] = {2127, 4720, 2128, 4730, 2129, 4730, 2130, 4740, 2131, 4750, 2132, 4750, 2133, 4760,
                            2134, 4770, 2135, 4780, 2136, 4790, 2137, 4790, 2138, 4800, 2139, 4810, 2140, 4820,
                            2141, 4830, 2142, 4830, 2143, 4840, 2144, 4840, 1032, 9510, 2581, 4850, 0,    0};
const DWORD kTypeHelp[] = {3180, 4731, 3181, 4731, 3182, 4741, 3183, 4751, 3184, 4751, 3185,
                           4761, 3186, 4771, 3188, 4781, 3187, 4791, 3189, 4791, 3190, 4791,
                           3191, 4801, 3192, 4811, 3193, 4851, 1032, 9510, 0,    0};

const ItemsLayout kCopyProtect{
    2126,
    false,
    "Dlg_CopyProtectEdit",
    {{2128, &OEMDEV::bStamp},
     {2130, &OEMDEV::bTimeDate},
     {2134, &OEMDEV::bSerialNo},
     {2135, &OEMDEV::bDistributionNumber},
     {2139, &OEMDEV::bJobNumber}},
    2129,
    2131,
    2132,
    2133,
    2230,
    2136,
    2137,
    2138,
    2581,
    2142,
    2144,
    {2127, 2128, 2129, 2130, 2131, 2132, 2134, 2135, 2136, 2137, 2139, 2140, 2141, 2142, 2143, 2144, 2581, 1032},
    kItemsHelp};
const ItemsLayout kSecurity{213,
                            true,
                            "Dlg_CopyProtect2Edit",
                            {{3180, &OEMDEV::bStamp},
                             {3182, &OEMDEV::bTimeDate},
                             {3186, &OEMDEV::bSerialNo},
                             {3188, &OEMDEV::bDistributionNumber},
                             {3192, &OEMDEV::bJobNumber}},
                            3181,
                            3183,
                            3184,
                            3185,
                            3187,
                            3189,
                            3190,
                            3191,
                            3193,
                            0,
                            0,
                            {3180, 3181, 3182, 3183, 3184, 3186, 3188, 3189, 3190, 3192, 3193, 1032},
                            kTypeHelp};

// Created when the copy-security page opens and null before that. TooltipOf hands it out for that
// page, while the other one uses the stamp pages' tooltip.
HWND g_typeTooltip = nullptr;

HWND TooltipOf(const ItemsLayout& l) { return l.security ? g_typeTooltip : StampPageTooltip(); }

// Reads the fields, not the check boxes, so a change must be stored first. With bTimeDate at 0,
// for example, the date label, text and button are disabled together.
void EnableRules(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // Dialog type 2 has no share or job number on the copy-protect page, so their controls are
  // hidden here.
  if (!l.security && CopyProtectDialogType() == 2)
    for (int id : {l.shareMark, 2135, 2136, 2137, 2138, 2139}) ShowDlgItem(page, id, FALSE);
  EnableIfVisible(GetDlgItem(page, l.stringCombo), dev->bStamp);
  for (int id : {l.dateLabel, l.dateText, l.dateButton}) EnableIfVisible(GetDlgItem(page, id), dev->bTimeDate);
  for (int id : {l.startLabel, l.startText, l.shareButton})
    EnableIfVisible(GetDlgItem(page, id), dev->bDistributionNumber);
  // Last, so that the enabling above cannot undo the locks.
  ApplyCopyDialogLocks(page, sheet, l.readOnly, {});
}

// The copy-security combo maps to nFixedStamp alone. On the copy-protect page a row can also be a
// device slot, so the shared helper finds it.
void SelectString(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet) {
  if (!l.security) return SelectStampCombo(page, sheet);
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) SelectOptionCombo(page, l.stringCombo, dev->nFixedStamp);
}

// The controls from the fields (lists refilled when asked).
void SetControls(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet, bool refill) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // The lists are filled before the selections below, which need their rows. The size and angle
  // combos are skipped where the layout has 0 for them.
  if (refill) {
    if (l.security)
      FillStampComboFrom(page, l.stringCombo, CopySecurityStringTable());
    else
      FillStampCombo(page, sheet);
    if (l.sizeCombo) FillOptionCombo(page, l.sizeCombo, GetCopyProtectTables().textSize);
    if (l.angleCombo) FillOptionCombo(page, l.angleCombo, GetCopyProtectTables().textAngle, 32);
  }
  for (const ItemBox& b : l.items) CheckDlgButton(page, b.id, dev->*b.field ? BST_CHECKED : BST_UNCHECKED);
  SelectString(page, l, sheet);
  ShowCopyDateText(page, *dev, l.dateText);
  ShowCopyStartNumber(page, *dev, l.startText);
  if (l.sizeCombo) SelectOptionCombo(page, l.sizeCombo, dev->nPatternSize);
  if (l.angleCombo) SelectOptionCombo(page, l.angleCombo, dev->nAngle);
  EnableRules(page, l, sheet);
}

// The constraints come first, so that the controls are set from the fields as the constraints
// leave them.
void Refresh(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet, bool refill) {
  DoConstraints(0, page, l.security ? g_typeTooltip : nullptr, 0, -1);
  SetControls(page, l, sheet, refill);
}

INT_PTR Init(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(page, sheet, l.table);
  if (OEMDEV* dev = GetSheetOEMDEV(sheet)) {
    // The page does not open with no item on: if all five fields are 0, the string is switched on
    // with fixed row 1, and on the copy-protect page the type is set to 0 to go with it.
    bool any = false;
    for (const ItemBox& b : l.items) any = any || dev->*b.field;
    if (!any) {
      dev->bStamp = 1;
      dev->nFixedStamp = 1;
      if (!l.security) dev->nStampType = 0;
    }
  }
  // -1 means that no box has been cleared since the page opened.
  if (SheetUiState* state = GetSheetUiState(sheet)) state->LastClearedPrintItem = -1;
  CreateNoteTooltips(page);
  StoreNoteMarkRects(page);
  // Has to exist before Refresh, which passes it to DoConstraints.
  if (l.security) g_typeTooltip = CreateTooltipWindow(page);
  Refresh(page, l, sheet, true);
  if (l.security) UpdateMessageArea(page, sheet, 213, 1);
  if (GetCurrentNvxVersion(GetSheetDevOption(sheet)) == 0) ShowDlgItem(page, l.refresh, FALSE);
  return 0;
}

// Leaving: at least one item must be on. Answers true (refuse) after the warning, with the box cleared last
// checked again; without a pool text for the warning the page may be left as it is.
bool Leave(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return false;
  bool any = false;
  // An item counts when its box is checked or its field is set, so an item whose control is not in
  // the template still counts by its field.
  for (const ItemBox& b : l.items) any = any || IsDlgButtonChecked(page, b.id) == BST_CHECKED || dev->*b.field;
  if (!any && ShowPoolMessageBox(page, 7 * 320, 260 * 320)) {
    const SheetUiState* state = GetSheetUiState(sheet);
    // Falls back to the first item, the string, when no box has been cleared. If 2134 was the last
    // one cleared, 2134 gets the focus, its field becomes 1 and its box is checked again.
    const int id = state && state->LastClearedPrintItem > 0 ? state->LastClearedPrintItem : l.items[0].id;
    FocusDlgItem(page, id);
    for (const ItemBox& b : l.items)
      if (b.id == id) dev->*b.field = 1;
    CheckDlgButton(page, id, BST_CHECKED);
    EnableRules(page, l, sheet);
    return true;
  }
  if (!l.security) {
    // A box the template does not hold keeps its field, since reading a missing control would give
    // 0.
    for (const ItemBox& b : l.items)
      if (GetDlgItem(page, b.id)) dev->*b.field = IsDlgButtonChecked(page, b.id) == BST_CHECKED ? 1 : 0;
    ReadStampCombo(page, sheet);
    // With no row selected the size keeps its value, and the angle below does the same.
    if (const OptionItemHead* row = SelectedOptionRow(page, l.sizeCombo))
      dev->nPatternSize = static_cast<uint8_t>(row->nValue);
    if (const OptionItemHead* row = SelectedOptionRow(page, l.angleCombo))
      dev->nAngle = static_cast<int16_t>(row->nValue);
  }
  return false;
}

void StringChange(HWND page, const ItemsLayout& l, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  // All three are saved because the copy-protect read may change the type together with the row.
  const uint8_t type = dev->nStampType, fixed = dev->nFixedStamp, record = dev->nRecordStamp;
  if (l.security) {
    if (const OptionItemHead* row = SelectedOptionRow(page, l.stringCombo))
      dev->nFixedStamp = static_cast<uint8_t>(row->nValue);
  } else {
    ReadStampCombo(page, sheet);
  }
  const int r = RunCopyConstraintCheck(page, TooltipOf(l), l.stringCombo);
  // On 100 or 101 the saved fields go back and the combo is selected from them, so the turned-down
  // row does not stay on screen.
  if (r == 100 || r == 101) {
    dev->nStampType = type, dev->nFixedStamp = fixed, dev->nRecordStamp = record;
    SelectString(page, l, sheet);
  }
}

template <typename T>
void OptionChange(HWND page, const ItemsLayout& l, int id, T* field) {
  if (const OptionItemHead* row = SelectedOptionRow(page, id)) {
    // The former value goes to the check with the new one, and a false answer selects its row
    // again.
    const T old = *field;
    *field = static_cast<T>(row->nValue);
    if (!CheckCopyChange(page, TooltipOf(l), id, field, old)) SelectOptionCombo(page, id, old);
  }
}

INT_PTR Command(HWND page, const ItemsLayout& l, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!dev) return 0;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  for (const ItemBox& b : l.items) {
    if (b.id != id || code != BN_CLICKED) continue;
    const uint8_t old = dev->*b.field;
    dev->*b.field = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
    // When the check turns the change down, the box returns to the value it had before the click.
    if (!CheckCopyChange(page, TooltipOf(l), id, &(dev->*b.field), old))
      CheckDlgButton(page, id, old ? BST_CHECKED : BST_UNCHECKED);
    // Taken from the field after the check: a box that is off is remembered for Leave, and one
    // that is on resets the memory to -1.
    if (state) state->LastClearedPrintItem = dev->*b.field ? -1 : id;
    EnableRules(page, l, sheet);
    return 0;
  }
  // The size and angle ids are tested for 0 first, because the copy-security layout has neither
  // combo.
  if (code == CBN_SELENDOK) {
    if (id == l.stringCombo)
      StringChange(page, l, sheet, dev);
    else if (l.sizeCombo && id == l.sizeCombo)
      OptionChange(page, l, id, &dev->nPatternSize);
    else if (l.angleCombo && id == l.angleCombo)
      OptionChange(page, l, id, &dev->nAngle);
    else
      return 0;
    EnableRules(page, l, sheet);
    return 0;
  }
  if (id == l.dateButton) {
    // Set before the dialog opens, since nothing here runs again until it has closed.
    if (state) state->DateTimeFormatTarget = 1;
    if (MyDialogBox(GetDialogResourceModule(), page, 2083, DateTimeFormatDlgProc, reinterpret_cast<LPARAM>(sheet)) ==
        IDOK)
      ShowCopyDateText(page, *dev, l.dateText);
  } else if (id == l.shareButton) {
    if (state) state->ShareNumberTarget = 1;
    if (MyDialogBox(GetDialogResourceModule(), page, 183, ShareNumberDlgProc, reinterpret_cast<LPARAM>(sheet)) == IDOK)
      ShowCopyStartNumber(page, *dev, l.startText);
  } else if (id == l.refresh) {
    // The lists are filled again only when the refresh succeeded.
    if (RefreshDeviceStampNames(page, sheet, 1)) Refresh(page, l, sheet, true);
  } else if (id == kDefault) {
    FocusDlgItem(page, kDefault);
    const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
    if (!def) return 0;
    for (const ItemBox& b : l.items) dev->*b.field = def->*b.field;
    dev->nFixedStamp = def->nFixedStamp;
    dev->CP_DateTime = def->CP_DateTime;
    dev->dwStartNumber = def->dwStartNumber;
    dev->bDigit = def->bDigit;
    // The copy-security page leaves the stamp type, device slot, size and angle alone, as it has
    // no controls for them.
    if (!l.security) {
      dev->nStampType = def->nStampType;
      dev->nRecordStamp = def->nRecordStamp;
      dev->nPatternSize = def->nPatternSize;
      dev->nAngle = def->nAngle;
    }
    // The defaults change selections and not the lists, so no refill is needed.
    SetControls(page, l, sheet, false);
    DoConstraints(0, page, TooltipOf(l), 0, -1);
    // Repeated after the constraints, because the enabled state depends on fields they work on.
    EnableRules(page, l, sheet);
  }
  return 0;
}

INT_PTR Draw(HWND page, const ItemsLayout& l, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  const int id = static_cast<int>(item->CtlID);
  if (l.angleCombo && id == l.angleCombo) {
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    const int value = row && static_cast<int>(item->itemID) != -1 ? row->nValue : -1;
    // The strip runs against the values: 0 takes cell 2, 1 takes cell 1, and any other value,
    // including the -1 of an empty item, takes cell 0.
    DrawStripComboItem(item, 11100, 11101, value == 0 ? 2 : value == 1 ? 1 : 0);
  } else if (l.security && id == l.stringCombo) {
    if (static_cast<int>(item->itemID) != -1 && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
      FillItemBackground(item, 0);
      WCHAR text[64] = {};
      // CB_GETLBTEXT takes no buffer size, so an entry may have 63 characters at most besides the
      // terminator.
      SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
      const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
      // The icon is drawn only for a row with its disabled mark set; otherwise 0 is passed and the
      // text is drawn with no icon of its own.
      DrawIconTextItem(item, row && row->nDisabledMark ? row->nIconId : 0, text);
    }
  } else {
    DrawNoteMarks(page, id, item);
  }
  return 1;
}

INT_PTR Proc(const ItemsLayout& l, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferFirst(l.hookId, page, message, wParam, lParam, &hooked, true)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return Init(page, l, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return Command(page, l, wParam);
    case WM_DRAWITEM:
      return Draw(page, l, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM:
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && static_cast<int>(m->CtlID) == l.angleCombo)
        m->itemHeight = 32;
      return 0;
    case CPP_SHOW:
      // The lists are refilled unless the copy-security page is shown with lParam 1, which asks
      // for new selections only.
      Refresh(page, l, CopyDialogSheet(page), !(l.security && lParam == 1));
      return SetPageResult(page, 1);
    case CPP_QUERYLEAVE:
    // Both questions run the same Leave, so on the copy-protect page a mere check also stores the
    // controls when it does not refuse.
    case CPP_CHECKLEAVE:
      return SetPageResult(page, Leave(page, l, CopyDialogSheet(page)) ? 1 : 0);
    default:
      return ShowHelpTableMessage(message, wParam, lParam, l.helpMap) ? 1 : 0;
  }
}

}  // namespace

// Also run on the driver-mode dialog's own window, so the body has to cope with controls that are
// not there.
INT_PTR CALLBACK CopyProtectItemsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(kCopyProtect, page, message, wParam, lParam);
}

INT_PTR CALLBACK CopySecurityTypePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(kSecurity, page, message, wParam, lParam);
}
