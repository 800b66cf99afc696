// The driver-mode dialog runs the print-items and composition page procedures on its own window (each
// handles the controls of its own the template holds), then its own handling; the simple dialog is one
// window of two combos.
#include "copy_protect_drv_dialogs.h"

#include <cstring>
#include <string_view>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_guard_page.h"
#include "copy_protect_items_page.h"
#include "copy_protect_tables.h"
#include "device_library_binding.h"
#include "dialog_utils.h"
#include "edit_fields.h"
#include "font_list.h"
#include "help.h"
#include "message_area.h"
#include "owner_draw.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"

namespace {

// Runs two dialogs that edit copy-protect fields in the sheet's OEMDEV. In the first, messages
// other than help pass through both page procedures before DriverInit, DriverCommand and
// DrawPatternItem add the custom text, the font and the pattern row, so this code counts on the
// string combo being filled and selected by then. The second handles its two combos alone and
// checks a choice as it is made. Both copy the OEMDEV to the sheet's backup on opening, for Cancel
// to go back to, and store the controls on IDOK.
constexpr int kString = 2129, kText = 1678, kFont = 1350, kPattern = 2155, kDefault = 1032;
constexpr int32_t kCustom = 100;
const DWORD kNone = kNoHelpTopic;
const DWORD kDriverHelp[] = {2150, 5831, 2151, 5831, 2152, 5832, 2153, 5832, 2154, 5833, 2155, 5833, 2156,
                             5834, 2157, 5834, 1683, 5835, 2129, 5835, 1678, 5835, 1685, 5836, 1350, 5836,
                             2141, 5837, 2142, 5837, 2143, 5838, 2144, 5838, 1032, 9510, 0,    0};
const DWORD kSimpleHelp[] = {2367, 4731, 2129, 4731, 2154, 4920, 2155, 4920, 1032, 9510, 1069, kNone, 0, 0};

// Asks the combo and not the OEMDEV, so it answers for what is on screen. With no row selected it
// is false.
bool CustomChosen(HWND dialog) {
  const OptionItemHead* row = SelectedOptionRow(dialog, kString);
  return row && row->nValue == kCustom;
}

void SelectFont(HWND dialog, const OEMDEV& dev) {
  HWND combo = GetDlgItem(dialog, kFont);
  // Starting from -1 searches the whole list from its first entry.
  const LRESULT at =
      SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(dev.szCPFontName));
  LRESULT match = -1;
  // CB_FINDSTRINGEXACT ignores case; the face name must match exactly.
  if (at >= 0) {
    WCHAR text[65] = {};
    SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    // A stored "arial" finds the entry "Arial" but does not equal it, so match stays -1.
    // CB_SETCURSEL with -1 then clears the selection, and IDOK keeps the stored name because it
    // reads a font only from a selected row.
    if (WStringView(text) == WStringView(dev.szCPFontName)) match = at;
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(match), 0);
}

// Runs after the page procedures have handled WM_INITDIALOG. The string combo therefore has its
// selection when CustomChosen asks for it, and the backup includes what the pages changed while
// opening.
void DriverInit(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet)) *backup = *dev;
  SetDlgItemTextW(dialog, kText, dev->szCPText);
  EnableIfVisible(GetDlgItem(dialog, kText), CustomChosen(dialog));
  FontList fonts;
  CollectTrueTypeFonts(&fonts);
  for (FontListNode* n = fonts.pHead; n; n = n->pNext)
    SendDlgItemMessageW(dialog, kFont, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n->szFaceName));
  SelectFont(dialog, *dev);
  // Thirty characters and the terminator fit the 32-character buffer that IDOK reads the box into.
  SetEditFieldLimit(dialog, 0, kText, 30);
}

INT_PTR DriverCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  switch (LOWORD(wParam)) {
    case kString:
      if (HIWORD(wParam) == CBN_SELENDOK) {
        // The text box is usable only while the custom row is selected, and choosing that row
        // moves the focus into it.
        const bool custom = CustomChosen(dialog);
        EnableIfVisible(GetDlgItem(dialog, kText), custom);
        if (custom) FocusDlgItem(dialog, kText);
      }
      return 0;
    case IDOK: {
      WCHAR text[32] = {};
      GetDlgItemTextW(dialog, kText, text, 32);
      // The custom row needs a text. Without one the dialog warns, returns to the box and stays
      // open with the stored text and font unchanged. With another row an empty text is accepted
      // and stored.
      if (CustomChosen(dialog) && !text[0]) {
        ShowMessageBoxText(dialog, 1, 32, 0, MB_OK | MB_ICONWARNING, nullptr, nullptr);
        FocusDlgItem(dialog, kText);
        return 1;
      }
      // Cleared first so that no tail of a longer old text stays behind the terminator: after
      // "CONFIDENTIAL", a copied "COPY" would leave the last characters in the array.
      std::memset(dev->szCPText, 0, sizeof(dev->szCPText));
      StringCchCopyW(dev->szCPText, 32, text);
      const LRESULT sel = SendDlgItemMessageW(dialog, kFont, CB_GETCURSEL, 0, 0);
      // With no font selected the stored face name stays as it is.
      if (sel >= 0) {
        WCHAR face[65] = {};
        SendDlgItemMessageW(dialog, kFont, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(face));
        std::memset(dev->szCPFontName, 0, sizeof(dev->szCPFontName));
        // At most 31 characters are taken, which leaves room for the terminator: a name of 40
        // characters is cut to its first 31.
        StringCchCopyNW(dev->szCPFontName, 32, face, 31);
      }
      EndDialog(dialog, IDOK);
      return 1;
    }
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 5830);
      return 1;
    case kDefault:
      // Both page procedures act on 1032 too and have put back their own fields and the string
      // combo by now. What is left is the text and the font, and CustomChosen already sees the
      // default string row.
      if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) {
        std::memcpy(dev->szCPText, def->szCPText, sizeof(dev->szCPText));
        std::memcpy(dev->szCPFontName, def->szCPFontName, sizeof(dev->szCPFontName));
        SetDlgItemTextW(dialog, kText, dev->szCPText);
        EnableIfVisible(GetDlgItem(dialog, kText), CustomChosen(dialog));
        SelectFont(dialog, *dev);
      }
      return 1;
    default:
      return 0;
  }
}

// The pattern row: the device library's picture of the pattern (1021-1028, else 1011-1018) shrunk into a
// 28-pixel square, then the name after a 32-pixel cell; without a picture, the name alone.
void DrawPatternItem(const DRAWITEMSTRUCT* item) {
  // The contents are painted for a full draw or a change of selection. A pure focus change skips
  // them and goes to the focus rectangle below.
  if (static_cast<int>(item->itemID) != -1 && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    const int value = row ? row->nValue : 1;
    // Value 3 gives 1023, and 1013 if that picture does not load. Values outside 2 to 8, and a
    // missing row, give 1021.
    const int id = value >= 2 && value <= 8 ? 1020 + value : 1021;
    HMODULE library = DeviceLibrary().hModule;
    HBITMAP picture = library ? LoadBitmapW(library, MAKEINTRESOURCEW(id)) : nullptr;
    if (!picture && library) picture = LoadBitmapW(library, MAKEINTRESOURCEW(id - 10));
    if (picture) {
      BITMAP bm{};
      GetObjectW(picture, sizeof(bm), &bm);
      // The largest square that fits the bitmap is taken from its top left corner, up to 84
      // pixels, which is three times the target's 28. A bitmap of 120 by 100 thus gives the
      // 84-pixel square.
      int side = bm.bmWidth < bm.bmHeight ? bm.bmWidth : bm.bmHeight;
      if (side > 84) side = 84;
      const int left = item->rcItem.left + LOWORD(GetDialogBaseUnits()) / 2;
      // Centres the picture in the row: in one 32 pixels high it starts 2 pixels below the top.
      const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - 28) / 2;
      HDC memory = CreateCompatibleDC(item->hDC);
      HGDIOBJ old = SelectObject(memory, picture);
      // A monochrome bitmap is drawn in the target's text and background colours, so black becomes
      // grey here and white stays white. The former colours go back afterwards because the name is
      // drawn on the same DC.
      const COLORREF text = SetTextColor(item->hDC, RGB(0x80, 0x80, 0x80));
      const COLORREF back = SetBkColor(item->hDC, RGB(0xFF, 0xFF, 0xFF));
      StretchBlt(item->hDC, left, top, 28, 28, memory, 0, 0, side, side, SRCCOPY);
      SetTextColor(item->hDC, text);
      SetBkColor(item->hDC, back);
      // The picture leaves the memory DC before it is deleted, since a bitmap that is still
      // selected cannot be.
      SelectObject(memory, old);
      DeleteDC(memory);
      DeleteObject(picture);
    }
    DrawMaskedBitmapItem(item, 0, 0, 0, 0, row ? row->szDisplayName : WSTR(""), 32, 32);
  }
  // Comes after the contents, whose background fill would cover the rectangle. It is called for an
  // empty item, for a focus change, and for a focused item whose combo really has the keyboard
  // focus.
  if (static_cast<int>(item->itemID) == -1 || (item->itemAction & ODA_FOCUS) ||
      ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

// ---- Simple dialog ----

void SimpleRules(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  ApplyCopyDialogLocks(dialog, sheet, {2367, 2129, 2154, 2155, 1032}, {});
}

// The stamp names are restored before the combo is filled from them. The backup is taken before
// DoConstraints, so Cancel also takes back what the constraints change, and the rows are selected
// after it, from the resulting fields.
INT_PTR SimpleInit(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  RestorePristineStampNames();
  InitCopyDialogTexts(dialog, sheet, "Dlg_CopyProtectEdit#2");
  StoreNoteMarkRects(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  FillStampCombo(dialog, sheet);
  FillPatternCombo(dialog, sheet);
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, 198, 1);
  SelectStampCombo(dialog, sheet);
  SelectPatternCombo(dialog, sheet);
  SimpleRules(dialog, sheet);
  return 0;
}

INT_PTR SimpleCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == CBN_SELENDOK && (id == kString || id == kPattern)) {
    // The whole OEMDEV is copied because reading the stamp combo can touch several fields at once.
    const OEMDEV before = *dev;
    if (id == kString)
      ReadStampCombo(dialog, sheet);
    else
      ReadPatternCombo(dialog, sheet);
    const int r = RunCopyConstraintCheck(dialog, nullptr, id);
    // On 100 or 101 the choice is taken back. Just the four fields behind the two combos return to
    // their old values, and both combos are selected again to match.
    if (r == 100 || r == 101) {
      dev->nStampType = before.nStampType, dev->nFixedStamp = before.nFixedStamp;
      dev->nRecordStamp = before.nRecordStamp, dev->nBackPattern = before.nBackPattern;
      SelectStampCombo(dialog, sheet);
      SelectPatternCombo(dialog, sheet);
    }
    SimpleRules(dialog, sheet);
    return 0;
  }
  switch (id) {
    case IDOK:
      ReadStampCombo(dialog, sheet);
      ReadPatternCombo(dialog, sheet);
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 4700);
      return 1;
    case kDefault:
      FocusDlgItem(dialog, kDefault);
      // Without a default OEMDEV the fields and combos stay as they are, and the locks are still
      // applied again.
      if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) {
        dev->nStampType = def->nStampType, dev->nFixedStamp = def->nFixedStamp;
        dev->nRecordStamp = def->nRecordStamp, dev->nBackPattern = def->nBackPattern;
        SelectStampCombo(dialog, sheet);
        SelectPatternCombo(dialog, sheet);
        DoConstraints(0, dialog, nullptr, 0, -1);
        UpdateMessageArea(dialog, sheet, 198, 1);
      }
      SimpleRules(dialog, sheet);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK CopyProtectDrvEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Answered before the page procedures run, since each of them would look the control up in its
  // own help table.
  if (message == WM_HELP || message == WM_CONTEXTMENU)
    return ShowHelpTableMessage(message, wParam, lParam, kDriverHelp);
  // Has to come before the items page fills its string combo, which happens in the next call.
  if (message == WM_INITDIALOG) RestorePristineStampNames();
  // The pages' return values are dropped, but their effects stay: fields, control states and the
  // item heights they write through lParam.
  CopyProtectItemsPageProc(dialog, message, wParam, lParam);
  CopyGuardPageProc(dialog, message, wParam, lParam);
  INT_PTR hooked = 0;
  if (OfferFirst(3270, dialog, message, wParam, lParam, &hooked, true)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      DriverInit(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
      return 0;
    case WM_COMMAND:
      return DriverCommand(dialog, wParam);
    case WM_MEASUREITEM:
      // Neither page procedure sets a height for the pattern combo, so it is done here.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && m->CtlID == kPattern) m->itemHeight = 32;
      return 1;
    case WM_DRAWITEM:
      if (const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam); item && item->CtlID == kPattern)
        DrawPatternItem(item);
      return 1;
    default:
      return 0;
  }
}

INT_PTR CALLBACK CopyProtectSimpleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunSmallCopyDialog(198, kSimpleHelp, true, SimpleInit, SimpleCommand, dialog, message, wParam, lParam);
}
