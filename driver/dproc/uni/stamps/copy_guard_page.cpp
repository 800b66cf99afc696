// The composition page. Every change is stored at once and checked with the control's id.
#include "copy_guard_page.h"

#include <cstddef>
#include <type_traits>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "copy_color_dialogs.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "help.h"
#include "machine_versions.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"

namespace {

// Runs a page on which either a pattern or a stamp is chosen, with its placement and colour. The
// sheet's OEMDEV holds the state: Show fills the lists and selects from its fields, Command writes
// a new choice back and has it checked, and Leave reads the controls once more as the page goes.
// EnableRules has to follow a change of bCompositeMethod, since that field decides which half of
// the controls is usable. Draw paints the picture and the combo rows, taking a row's value from
// its item data.
constexpr int kPattern = 2147, kStamp = 2148, kPicture = 2146, kRefresh = 2581, kDefault = 1032;
const DWORD kNone = kNoHelpTopic;
// Pairs of control id and help topic, closed by 0, 0. Ids may share a topic, as 2150 and 2151
// share 4900.
const DWORD kHelpMap[] = {2146, kNone, 2147, 4870, 2148, 4880, 2149, 4890, 2150, 4900, 2151, 4900, 2152, 4910, 2153,
                          4910, 2154,  4920, 2155, 4920, 2156, 4930, 2157, 4930, 2158, 4940, 2159, 4950, 2160, 4960,
                          2161, 4960,  2162, 4970, 2105, 4970, 2164, 4980, 1032, 9510, 2581, 4850, 0,    0};

// The caller owns the bitmap and must release it with DeleteObject. Null comes back when there is
// no resource module or the bitmap does not load.
HBITMAP LoadImageLibraryBitmap(int id) {
  HMODULE resources = GetImageResourceModule();
  return resources ? LoadBitmapW(resources, MAKEINTRESOURCEW(id)) : nullptr;
}

int32_t HookId() { return CopyProtectDialogType() == 2 ? 192 : 2145; }

// The two groups mirror each other: with bCompositeMethod set, 2149 to 2158 are enabled and the
// six ids of the other list disabled, and the reverse when it is 0. The field is read, not the
// radio buttons, so it must be stored before this runs.
void EnableRules(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const bool pattern = dev->bCompositeMethod != 0;
  for (int id = 2149; id <= 2158; ++id) EnableIfVisible(GetDlgItem(page, id), pattern);
  for (int id : {2159, 2160, 2161, 2162, 2105, 2164}) EnableIfVisible(GetDlgItem(page, id), !pattern);
  // The locks come after the group rules, so that enabling a group cannot undo them.
  ApplyCopyDialogLocks(
      page, sheet,
      {2147, 2148, 2149, 2150, 2151, 2152, 2153, 2154, 2155, 2156, 2157, 2159, 2160, 2161, 2162, 2105, 2581, 1032},
      {2156, 2157, 2162, 2105});
}

// Writes both buttons, so that one is checked and the other cleared whichever nonzero value the
// field holds.
void Radios(HWND page, const OEMDEV& dev) {
  CheckDlgButton(page, kPattern, dev.bCompositeMethod ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kStamp, dev.bCompositeMethod ? BST_UNCHECKED : BST_CHECKED);
}

// Needs the lists filled already. The pattern combo and the two stamp combos are selected with
// dialog type 1 alone, the same test under which Leave reads them back.
void Select(HWND page, LPCPROPSHEETPAGEW sheet, const OEMDEV& dev) {
  SelectOptionCombo(page, 2151, dev.nPattern);
  SelectOptionCombo(page, 2153, dev.nCPE_CP_Placement);
  SelectOptionCombo(page, 2157, dev.nCPE_CP_Color);
  if (CopyProtectDialogType() == 1) {
    SelectPatternCombo(page, sheet);
    SelectOptionCombo(page, 2161, dev.nCPE_SS_Placement);
    SelectOptionCombo(page, 2105, dev.nCPE_SS_Color);
  }
}

void Fill(HWND page, LPCPROPSHEETPAGEW sheet) {
  CopyProtectTables& t = GetCopyProtectTables();
  FillOptionCombo(page, 2151, t.effect);
  FillOptionCombo(page, 2153, t.placement);
  FillPatternCombo(page, sheet);
  FillOptionCombo(page, 2157, t.color);
  FillOptionCombo(page, 2161, t.ssPlacement);
  FillOptionCombo(page, 2105, t.ssColor);
}

// Filling comes first because a selection can only land on a row already in the list. Without an
// OEMDEV the lists are filled and nothing is selected.
void Show(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  Fill(page, sheet);
  if (!dev) return;
  Radios(page, *dev);
  Select(page, sheet, *dev);
  EnableRules(page, sheet);
}

INT_PTR Init(HWND page, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(page, sheet, "Dlg_CopyProtectEdit");
  StoreNoteMarkRects(page);
  Show(page, sheet);
  if (GetCurrentNvxVersion(GetSheetDevOption(sheet)) == 0) ShowDlgItem(page, kRefresh, FALSE);
  return 0;
}

void Leave(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const bool type1 = CopyProtectDialogType() == 1;
  // The control's presence is tested because IsDlgButtonChecked answers 0 for a missing control,
  // which would turn a stored pattern into a stamp.
  if (type1 && GetDlgItem(page, kPattern)) dev->bCompositeMethod = IsDlgButtonChecked(page, kPattern) == BST_CHECKED;
  // A combo with no selected row leaves its field as it was. The cast goes to the field's own
  // type, so one body serves fields of different types.
  auto take = [&](int id, auto* field) {
    if (const OptionItemHead* row = SelectedOptionRow(page, id))
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(row->nValue);
  };
  take(2151, &dev->nPattern);
  take(2153, &dev->nCPE_CP_Placement);
  take(2157, &dev->nCPE_CP_Color);
  if (type1) {
    ReadPatternCombo(page, sheet);
    take(2161, &dev->nCPE_SS_Placement);
    take(2105, &dev->nCPE_SS_Color);
  }
}

template <typename T>
void ComboChange(HWND page, LPCPROPSHEETPAGEW sheet, int id, T* field) {
  // Kept before the field is overwritten, so that CheckCopyChange gets both the new and the former
  // value.
  const T old = *field;
  // The pattern combo is read by its own helper, not as a plain option row. The byte starts with
  // the present value, so a read that stores nothing keeps the choice, and it lets this branch
  // compile for each T the function is used with.
  if (id == 2155) {
    uint8_t value = static_cast<uint8_t>(*field);
    ReadPatternComboAt(page, id, &value);
    *field = static_cast<T>(value);
  } else if (const OptionItemHead* row = SelectedOptionRow(page, id)) {
    *field = static_cast<T>(row->nValue);
  }
  // After a false answer the page's combos are selected again from the OEMDEV, not just the one
  // that changed, so that they show what the fields hold.
  if (!CheckCopyChange(page, StampPageTooltip(), id, field, old)) Select(page, sheet, *GetSheetOEMDEV(sheet));
}

INT_PTR Command(HWND page, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // Both radio buttons are set here before the field is derived from kPattern. A click on 2148
  // with the field at 1 checks 2148, clears 2147, stores 0 and passes 1 as the old value.
  // EnableRules then runs whether or not the change was accepted.
  if ((id == kPattern || id == kStamp) && code == BN_CLICKED) {
    CheckDlgButton(page, id, BST_CHECKED);
    CheckDlgButton(page, id == kPattern ? kStamp : kPattern, BST_UNCHECKED);
    const uint8_t old = dev->bCompositeMethod;
    dev->bCompositeMethod = IsDlgButtonChecked(page, kPattern) == BST_CHECKED ? 1 : 0;
    if (!CheckCopyChange(page, StampPageTooltip(), id, &dev->bCompositeMethod, old)) Radios(page, *dev);
    EnableRules(page, sheet);
    return 0;
  }
  // CBN_SELENDOK reports a choice the user has accepted. Selecting a row by message does not send
  // it, so Select can reset the combos without coming back here.
  if (code == CBN_SELENDOK) {
    switch (id) {
      case 2151:
        ComboChange(page, sheet, id, &dev->nPattern);
        break;
      case 2153:
        ComboChange(page, sheet, id, &dev->nCPE_CP_Placement);
        break;
      case 2155:
        ComboChange(page, sheet, id, &dev->nBackPattern);
        break;
      case 2157:
        ComboChange(page, sheet, id, &dev->nCPE_CP_Color);
        break;
      case 2161:
        ComboChange(page, sheet, id, &dev->nCPE_SS_Placement);
        break;
      case 2105:
        ComboChange(page, sheet, id, &dev->nCPE_SS_Color);
        break;
      default:
        return 0;
    }
    EnableRules(page, sheet);
    return 0;
  }
  switch (id) {
    case 2158:
      if (MyDialogBox(GetDialogResourceModule(), page, 2090, UCopyColorAdjustDlgProc,
                      reinterpret_cast<LPARAM>(sheet)) == IDOK)
        SelectOptionCombo(page, 2157, dev->nCPE_CP_Color);
      return 0;
    case 2164:
      if (MyDialogBox(GetDialogResourceModule(), page, 2103, PspColorAdjustDlgProc, reinterpret_cast<LPARAM>(sheet)) ==
          IDOK)
        SelectOptionCombo(page, 2105, dev->nCPE_SS_Color);
      return 0;
    case kRefresh:
      // The constraints run before Show, so that the selections are made from the fields as the
      // constraints leave them.
      if (RefreshDeviceStampNames(page, sheet, 1)) {
        DoConstraints(0, page, nullptr, 0, -1);
        Show(page, sheet);
      }
      return 0;
    case kDefault: {
      FocusDlgItem(page, kDefault);
      const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
      if (!def) return 0;
      // Just the fields of the composition are copied, and the rest of the OEMDEV keeps its
      // settings. Density and contrast are replaced as well, though no control handled here shows
      // them.
      dev->bCompositeMethod = def->bCompositeMethod;
      dev->nPattern = def->nPattern;
      dev->nBackPattern = def->nBackPattern;
      dev->nCPE_CP_Placement = def->nCPE_CP_Placement;
      dev->nCPE_CP_Color = def->nCPE_CP_Color;
      dev->nCPE_SS_Placement = def->nCPE_SS_Placement;
      dev->nCPE_SS_Color = def->nCPE_SS_Color;
      dev->nCPE_CP_Density = def->nCPE_CP_Density;
      dev->nCPE_CP_Contrast = def->nCPE_CP_Contrast;
      dev->nCPE_SS_Density = def->nCPE_SS_Density;
      Radios(page, *dev);
      Select(page, sheet, *dev);
      DoConstraints(0, page, StampPageTooltip(), 0, -1);
      // DrawPicture picks its image from bCompositeMethod while painting, so the picture has to be
      // painted again once that field is replaced.
      if (CopyProtectDialogType() == 1) InvalidateRect(GetDlgItem(page, kPicture), nullptr, TRUE);
      EnableRules(page, sheet);
      return 0;
    }
    default:
      return 0;
  }
}

// The composition picture: mask with SRCAND, then the image with SRCINVERT, centred at the item's top.
void DrawPicture(LPCPROPSHEETPAGEW sheet, const DRAWITEMSTRUCT* item) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // A mask has the id after its image: 11111 goes with 11110, and 11109 with 11108. Without an
  // OEMDEV the pair for method 0 is used.
  const int image = dev && dev->bCompositeMethod ? 11110 : 11108;
  HBITMAP picture = LoadImageLibraryBitmap(image), mask = LoadImageLibraryBitmap(image + 1);
  if (picture && mask) {
    BITMAP bm{};
    GetObjectW(picture, sizeof(bm), &bm);
    // With an item from 10 to 110 and a bitmap 60 wide, x is 10 + (100 - 60) / 2 = 30.
    const int x = item->rcItem.left + (item->rcItem.right - item->rcItem.left - bm.bmWidth) / 2;
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(memory, mask);
    // White mask pixels keep the background and black ones clear it to black, so the XOR that
    // follows puts the image's own colours on the cleared part. In the other order the AND would
    // wipe the image.
    BitBlt(item->hDC, x, item->rcItem.top, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCAND);
    SelectObject(memory, picture);
    BitBlt(item->hDC, x, item->rcItem.top, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCINVERT);
    // The first bitmap goes back into the memory DC because a bitmap still selected into a DC
    // cannot be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  if (picture) DeleteObject(picture);
  if (mask) DeleteObject(mask);
}

INT_PTR Draw(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(page);
  const auto* row = reinterpret_cast<OptionItem*>(item->itemData);
  // An itemID of -1 means there is no item to draw, as with an empty combo, so the row is not read
  // and the value becomes -1. The strips below then show cell 0.
  const int value = row && static_cast<int>(item->itemID) != -1 ? row->nValue : -1;
  switch (item->CtlID) {
    case kPicture:
      DrawPicture(sheet, item);
      return 1;
    case 2151:
      DrawStripComboItem(item, 11106, 11107, value == 1 ? 1 : 0);
      return 1;
    case 2153:
    case 2161:
      DrawStripComboItem(item, 11104, 11105, value == 1 ? 1 : 0);
      return 1;
    case 2157:
      // In driver mode magenta and cyan carry the warning while the document prints in grayscale.
      if (row && static_cast<int>(item->itemID) != -1 && CopyProtectKind() == kCopyProtectDriver) {
        const OEMDEV* dev = GetSheetOEMDEV(sheet);
        // The mark is written into the row itself at each draw, as 0 as well as 1, so it goes away
        // once nColorMode is no longer 1. With nColorMode 1, rows 6 and 7 get 1 and a row of value
        // 3 gets 0.
        const_cast<OptionItem*>(row)->nDisabledMark =
            dev && dev->nColorMode == 1 && (row->nValue == 6 || row->nValue == 7) ? 1 : 0;
      }
      DrawColorComboItem(item, false);
      return 1;
    case 2105:
      DrawColorComboItem(item, true);
      return 1;
    default:
      DrawNoteMarks(page, static_cast<int32_t>(item->CtlID), item);
      return 1;
  }
}

}  // namespace

// Serves as a tab page and also on the window of the driver-mode dialog. The hook sees a message
// first and can end it there.
INT_PTR CALLBACK CopyGuardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferFirst(HookId(), page, message, wParam, lParam, &hooked, true)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return Init(page, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return Command(page, wParam);
    case WM_DRAWITEM:
      return Draw(page, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM:
      // Windows asks for these heights while the controls are being created, before WM_INITDIALOG,
      // so nothing here may depend on the sheet.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) {
        if (m->CtlID == 2151 || m->CtlID == 2153 || m->CtlID == 2161) m->itemHeight = 32;
        if (m->CtlID == 2157 || m->CtlID == 2105) m->itemHeight = 16;
      }
      return 0;
    case CPP_SHOW:
      DoConstraints(0, page, nullptr, 0, -1);
      Show(page, CopyDialogSheet(page));
      return SetPageResult(page, 1);
    case CPP_QUERYLEAVE:
      // Leave stores the controls and the result stays 0, so this page does not refuse to be left.
      Leave(page, CopyDialogSheet(page));
      return SetPageResult(page, 0);
    default:
      return ShowHelpTableMessage(message, wParam, lParam, kHelpMap) ? 1 : 0;
  }
}
