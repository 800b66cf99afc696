// The Stamp/Composition page's list pieces.
#include "stamp_page_parts.h"

#include <cstring>
#include <iterator>

#include "desc_lists.h"
#include "device_overlay_page.h"
#include "dialog_utils.h"
#include "form_lists.h"
#include "header_footer_choices.h"
#include "my_tab_services.h"
#include "oemdev_builder.h"
#include "option_combo.h"
#include "overlay_info_dialog.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "shared_utils.h"
#include "stamp_page.h"
#include "ui_dialog_tables.h"
#include "watermark_lists.h"
#include "watermark_names.h"

namespace {

HWND Item(HWND w, int id) { return GetDlgItem(w, id); }

// Pairs the sheet's change notice with the easy-set mark, so code here that corrects a setting by
// itself reports it in both places.
void Changed(HWND w, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(w, sheet);
  MarkEasySetModified(w, GetSheetOEMDEV(sheet));
}

// OverlayFormList carries no type of its own; nOverlayFormListKind says what it points to. Kind 0
// is left to DeviceForms and -1 gives null from both, so at most one of the two helpers returns a
// list for the same state.
FormFileList* Files(const SheetUiState* ui) {
  return ui && ui->nOverlayFormListKind != 0 && ui->nOverlayFormListKind != -1
             ? static_cast<FormFileList*>(ui->OverlayFormList)
             : nullptr;
}
DeviceFormList* DeviceForms(const SheetUiState* ui) {
  return ui && ui->nOverlayFormListKind == 0 ? static_cast<DeviceFormList*>(ui->OverlayFormList) : nullptr;
}

int FormCount(const FormFileList* files) {
  int n = 0;
  for (const FormFileNode* node = files ? files->pHead : nullptr; node; node = node->pNext) ++n;
  return n;
}
// An index past the end gives null, but a negative one gives the head, because the loop never
// runs. Callers must therefore deal with a position of -1 before they ask.
FormFileNode* FormAt(FormFileList* files, int index) {
  FormFileNode* node = files ? files->pHead : nullptr;
  for (int i = 0; node && i < index; ++i) node = node->pNext;
  return node;
}

// A page text of the description's Property_4 rows by keyword, else the keyword itself.
void PageText(const char* keyword, WCHAR* out, size_t units) {
  // A linear search through rows that end at an empty keyword. When neither the table nor the
  // keyword is found, the ANSI keyword itself is widened into the buffer, so the page still shows
  // something readable.
  StringCchCopyW(out, units, WSTR(""));
  if (const DialogTextTable* t = FindDialogTextTable("Property_4"))
    for (const DlgDispStringRow* r = t->rows; r && r->szKeyword[0]; ++r)
      if (std::strcmp(r->szKeyword, keyword) == 0) {
        StringCchCopyW(out, units, r->szText);
        return;
      }
  MultiByteToWideChar(CP_ACP, 0, keyword, -1, out, static_cast<int>(units));
}

// "%s (%s)" with the form's file name and form name (or the file name alone), after a leading blank when
// indented.
void FormText(const FormFileNode* node, bool indent, WCHAR* out, size_t units) {
  const WCHAR* path = node->pszPath ? node->pszPath : WSTR("");
  const WCHAR* file = path;
  // Keeps the part after the last separator of either kind: "C:\forms\a.frm" gives "a.frm", and a
  // path without a separator is used whole.
  for (const WCHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') file = p + 1;
  WCHAR name[65] = {};
  FormFileDisplayName(node->header, name, std::size(name));
  if (name[0])
    platform::FormatW(out, units, indent ? WSTR(" %s (%s)") : WSTR("%s (%s)"), file, static_cast<const WCHAR*>(name));
  else
    platform::FormatW(out, units, indent ? WSTR(" %s") : WSTR("%s"), file);
}

// Data goes to the index the list box returns, not to a counted one, and a negative result means
// the item was not added. The list box keeps only the raw node pointer, so it has to be refilled
// whenever the nodes are freed. Headings pass null, which tells them from forms.
void AddItem(HWND list, const WCHAR* text, const void* data) {
  const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(data));
}

// For overlay kinds 0 and 1 the bEnable2p flag is enough; kind 2 also needs nOverlay_Switch_op to
// be 2.
bool TwoForms(const OEMDEV* dev) { return dev->bEnable2p && (StampOverlayKind() != 2 || dev->nOverlay_Switch_op == 2); }

}  // namespace

// A linear search by name in either the shared or the private array. A null list counts as empty,
// and out is written only when the result is true.
bool FindSheetWatermark(LPCPROPSHEETPAGEW sheet, const WatermarkOrderRow* row, WmkInfo* out) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui || !row) return false;
  const WmkInfo* list = row->bPublic ? ui->pSharedWmkList : ui->pPrivateWmkList;
  const uint32_t count = row->bPublic ? ui->nSharedWmkCount : ui->nPrivateWmkCount;
  for (uint32_t i = 0; list && i < count; ++i) {
    WmkInfo record;
    CopyWatermarkAt(list, i, &record);
    if (IsSameWatermarkName(row, &record)) {
      *out = record;
      return true;
    }
  }
  return false;
}

void StampPreviewPaper(StampPreview* p, int32_t width, int32_t height) {
  // 254 units of 0.1 mm make 100 units of 0.01 inch, and adding 127 rounds to the nearest. The
  // points are then cut down, not rounded: A4 at 2100 x 2970 gives 827 x 1169, then 595 x 841
  // points.
  const int32_t wInch = (width * 100 + 127) / 254, hInch = (height * 100 + 127) / 254;
  p->nPaperLeft = p->nPaperTop = 0;
  p->nPaperWidth = width;
  p->nPaperHeight = height;
  p->nReserved1[0] = p->nReserved1[1] = 0;
  p->nPaperWidthInch = wInch;
  p->nPaperHeightInch = hInch;
  p->nReserved2[0] = p->nReserved2[1] = 0;
  p->nPaperWidthPt = wInch * 72 / 100;
  p->nPaperHeightPt = hInch * 72 / 100;
}

void FillFormList(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND list = Item(w, kOverlayFormListBox);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (!list || !dev) return;
  if (StampOverlayKind() == 0) {
    FillDeviceFormListBox(w);
    return;
  }
  FormFileList* files = Files(ui);
  // Two forms need a first one. Clearing the flag here makes the next test fail as well, so the
  // plain list is filled instead of headings with no form chosen.
  if (TwoForms(dev) && dev->nFormListPos == -1) dev->bEnable2p = 0;
  if (!TwoForms(dev)) {
    FillHostFormListBoxes(w);
    return;
  }
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int count = FormCount(files);
  // A position past the end falls back to the last form: with 3 forms, position 5 reads index 2.
  // With no forms the index becomes -1, and FormAt returns the null head, so no item is added.
  auto formAt = [&](int16_t pos) { return FormAt(files, pos >= count ? count - 1 : pos); };
  WCHAR text[400] = {};
  PageText("FirstPage", text, std::size(text));
  AddItem(list, text, nullptr);
  if (FormFileNode* first = formAt(dev->nFormListPos)) {
    FormText(first, true, text, std::size(text));
    AddItem(list, text, first);
  }
  PageText("OtherPages", text, std::size(text));
  AddItem(list, text, nullptr);
  // The negative test has to come before formAt, which would return the first form for -1. Without
  // a second form the list ends at its "OtherPages" heading and has no item 3.
  if (FormFileNode* other = dev->nFormListPos2p >= 0 ? formAt(dev->nFormListPos2p) : nullptr) {
    FormText(other, true, text, std::size(text));
    AddItem(list, text, other);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void SelectFormList(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND list = Item(w, kOverlayFormListBox);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!list || !dev) return;
  // In this mode the headings shift the items, so an item index is not a form position and nothing
  // is shown as selected.
  if (TwoForms(dev)) {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (dev->nFormListPos >= count) {
    // A position at or beyond the count goes to the first form, or to -1 when the list is empty.
    // The enable rules run again because they may depend on the corrected value.
    dev->nFormListPos = count > 0 ? 0 : -1;
    Changed(w, sheet);
    UpdateStampTabControls(w, sheet);
    InvalidateRect(w, nullptr, TRUE);
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(dev->nFormListPos), 0);
}

// With no selection the settings stay as they were. No change notice is sent from here, so that is
// up to the caller.
void TakeFormSelection(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND list = Item(w, kOverlayFormListBox);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!list || !dev) return;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR || sel < 0) return;
  dev->nFormListPos = static_cast<int16_t>(sel);
  if (StampOverlayKind() != 0) return;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  const auto* node = data && data != LB_ERR ? reinterpret_cast<const DeviceFormNode*>(data) : nullptr;
  // The whole field is cleared first, so nothing of a longer earlier name stays behind a shorter
  // one. An item without a node leaves the name empty and takes the default source type.
  std::memset(dev->szOvlFname_PS, 0, sizeof(dev->szOvlFname_PS));
  if (node) {
    MultiByteToWideChar(CP_ACP, 0, node->szFname, -1, dev->szOvlFname_PS, 40);
    // The conversion may fill all 40 units without a terminator, so the unit after them is set to
    // zero.
    dev->szOvlFname_PS[40] = 0;
    dev->dwOvlSrcType = node->nLocation;
  } else {
    dev->dwOvlSrcType = DefaultOEMDEV().dwOvlSrcType;
  }
}

// Builds the text for two forms, or hands over to the device overlay summary, which returns early.
// In the remaining cases the text is still empty when it reaches the edit, which clears an older
// summary.
void ShowOverlaySummary(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND edit = Item(w, kStampOverlaySummary);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!edit || !dev) return;
  const int32_t kind = StampOverlayKind();
  WString text;
  if (kind != 0 && dev->bEnable2p) {
    FormFileList* files = Files(GetSheetUiState(sheet));
    const int count = FormCount(files);
    WCHAR line[400] = {};
    for (int part = 0; part < 2; ++part) {
      PageText(part == 0 ? "FirstPage" : "OtherPages", line, std::size(line));
      text += reinterpret_cast<const WCHAR*>(line);
      text += WSTR("\r\n");
      const int16_t pos = part == 0 ? dev->nFormListPos : dev->nFormListPos2p;
      // Uses the same clamp to the last form as FillFormList, so both show the same form. A
      // negative position leaves a blank line under its heading.
      if (FormFileNode* node = pos >= 0 ? FormAt(files, pos >= count ? count - 1 : pos) : nullptr) {
        FormText(node, false, line, std::size(line));
        text += WSTR("  ");
        text += reinterpret_cast<const WCHAR*>(line);
      }
      text += WSTR("\r\n");
    }
  } else if (kind == 2 && dev->nOverlay_Switch_op == 3) {
    ShowDeviceOverlaySummary(w, sheet);
    return;
  }
  SetWindowTextW(edit, reinterpret_cast<const WCHAR*>(text.c_str()));
}

namespace {

// True when node is one of the nodes of the sheet's form list (compared by address, never read).
bool IsNodeOfFormList(const SheetUiState* ui, const void* node) {
  if (StampOverlayKind() == 0) {
    for (const DeviceFormNode* n = DeviceForms(ui) ? DeviceForms(ui)->pHead : nullptr; n; n = n->pNext)
      if (n == node) return true;
    return false;
  }
  for (const FormFileNode* n = Files(ui) ? Files(ui)->pHead : nullptr; n; n = n->pNext)
    if (n == node) return true;
  return false;
}

}  // namespace

// Reads the nodes from the list box's item data, so the list box must already be filled from the
// current form list. The results are borrowed pointers into that list.
void HandOverlayFormsToDialog(HWND w, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND list = Item(w, kOverlayFormListBox);
  if (!ui || !dev) return;
  // Null covers a missing list box, a negative index such as LB_ERR for no selection, an index
  // beyond the end, and a heading item.
  auto dataAt = [list](LRESULT i) -> void* {
    if (!list || i < 0) return nullptr;
    const LRESULT d = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    return d == LB_ERR ? nullptr : reinterpret_cast<void*>(d);
  };
  void* first = StampOverlayKind() == 0 ? static_cast<void*>(DeviceForms(ui) ? DeviceForms(ui)->pHead : nullptr)
                                        : static_cast<void*>(Files(ui) ? Files(ui)->pHead : nullptr);
  if (dev->bEnable2p) {
    // Items 0 and 2 are the headings, so the forms sit at 1 and 3. A form that is not listed comes
    // out as null.
    ui->CurrentOverlayForm = dataAt(1);
    ui->OtherPagesOverlayForm = dataAt(3);
    return;
  }
  void* selected = list ? dataAt(SendMessageW(list, LB_GETCURSEL, 0, 0)) : nullptr;
  ui->CurrentOverlayForm = selected ? selected : first;
  // A second form kept from an earlier opening counts only while it is still a node of the list: a preset
  // that restores the forms, or a change in Manage Form File, frees every node and builds the list anew.
  if (ui->OtherPagesOverlayForm && !IsNodeOfFormList(ui, ui->OtherPagesOverlayForm))
    ui->OtherPagesOverlayForm = nullptr;
  if (!ui->OtherPagesOverlayForm) {
    // In the plain list the item index equals the form position, so nFormListPos2p can be used
    // directly. If it is unset or beyond the end, the first form stands in.
    void* other = dev->nFormListPos2p >= 0 ? dataAt(dev->nFormListPos2p) : nullptr;
    ui->OtherPagesOverlayForm = other ? other : first;
  }
}

void CheckChosenFormExists(HWND w, LPCPROPSHEETPAGEW sheet) {
  const int32_t kind = StampOverlayKind();
  SheetUiState* ui = GetSheetUiState(sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  FormFileList* files = Files(ui);
  if (kind == 0 || !files || !dev) return;
  WCHAR value[16] = {};
  // Value names count from 1 while positions count from 0: position 0 reads "Form1" and position 2
  // reads "Form3".
  platform::FormatW(value, WSTR("Form%d"), dev->nFormListPos + 1);
  // The stored path is read bounded: a longer value is not a path of ours.
  WCHAR path[kFormKeyPathUnits + 1] = {};
  DWORD type = 0, bytes = kFormKeyPathUnits * sizeof(WCHAR);
  const bool read =
      files->hKey &&
      RegQueryValueExW(files->hKey, value, nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes) == ERROR_SUCCESS &&
      type == REG_SZ;
  FormFileHeader header{};
  if (read && ReadFormFileHeader(path, &header)) return;
  bool changed = false;
  // Without any form the overlay cannot stay on, so the switch, the position and a switch option
  // of 2 are all reset. The flag is worked out before the resets, since afterwards the old values
  // are gone.
  if (!files->pHead) {
    if (dev->bOverlay || dev->nFormListPos != -1 || dev->nOverlay_Switch_op == 2) changed = true;
    dev->bOverlay = 0;
    dev->nFormListPos = -1;
    if (dev->nOverlay_Switch_op == 2) dev->nOverlay_Switch_op = 0;
  } else if (dev->nFormListPos != 0) {
    dev->nFormListPos = 0;
    changed = true;
  }
  if (changed) Changed(w, sheet);
  SaveFormFileList(files);
}

// Goes by the items of the list box, so a shared watermark that is not listed stays untouched.
// Each item is matched to its stored record by name, and that record to the built-in one by key,
// which still works after the title was changed.
void RestoreBuiltInWatermarks(HWND w, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  HWND list = Item(w, kStampWatermarkList);
  if (!ui || !list || !ui->pSharedWmkList) return;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (!data || data == LB_ERR) continue;
    auto* row = reinterpret_cast<WatermarkOrderRow*>(data);
    if (!row->bPublic) continue;
    for (uint32_t s = 0; s < ui->nSharedWmkCount; ++s) {
      WmkInfo record;
      CopyWatermarkAt(ui->pSharedWmkList, s, &record);
      if (!IsSameWatermarkName(row, &record)) continue;
      if (record.szKey[0])
        for (const WmkInfo* b = BuiltInWatermarks(); b && b->szWmkTitle[0]; ++b)
          if (lstrcmpiA(b->szKey, record.szKey) == 0) {
            std::memcpy(reinterpret_cast<uint8_t*>(ui->pSharedWmkList) + s * sizeof(WmkInfo), b, sizeof(WmkInfo));
            // The row must take the restored name too: rows and records are matched by name, and
            // FindSheetWatermark would otherwise no longer find this record.
            CopyWatermarkName(row, b, 1);
            break;
          }
      break;
    }
  }
}

void DrawShareMarkedItem(HWND dialog, const DRAWITEMSTRUCT* item, bool shared, const WCHAR* text) {
  (void)dialog;
  FillItemBackground(item, 0);
  HDC dc = item->hDC;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // An item also counts as disabled when its whole list window is, even if the item state does not
  // say so.
  const bool disabled = (item->itemState & ODS_DISABLED) != 0 || !IsWindowEnabled(item->hwndItem);
  const COLORREF oldText = SetTextColor(dc, GetSysColor(disabled   ? COLOR_GRAYTEXT
                                                        : selected ? COLOR_HIGHLIGHTTEXT
                                                                   : COLOR_WINDOWTEXT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // The margin is half the dialog base unit's width: a width of 8 gives 4, so the mark starts 4
  // pixels in and the text at 2 * 4 + 16 = 24. The text keeps that indent when the bitmaps cannot
  // be loaded.
  const int m = static_cast<int>(LOWORD(GetDialogBaseUnits())) / 2;
  const RECT& r = item->rcItem;
  const int top = r.top + (r.bottom - r.top - 16) / 2;
  HMODULE images = GetImageResourceModule();
  HBITMAP image = images ? LoadBitmapW(images, MAKEINTRESOURCEW(482)) : nullptr;
  HBITMAP mask = images ? LoadBitmapW(images, MAKEINTRESOURCEW(483)) : nullptr;
  if (image && mask)
    if (HDC memory = CreateCompatibleDC(dc)) {
      const int row = shared ? 0 : 16;
      HGDIOBJ old = SelectObject(memory, mask);
      // The mask must be ANDed first to clear the mark's shape; the XOR of the image then paints
      // into the cleared pixels and leaves the rest of the background alone.
      BitBlt(dc, r.left + m, top, 16, 16, memory, 0, row, SRCAND);
      SelectObject(memory, image);
      BitBlt(dc, r.left + m, top, 16, 16, memory, 0, row, SRCINVERT);
      // The bitmap has to be out of the memory DC before it is deleted below, as GDI does not
      // delete a bitmap that is still selected.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
  RECT textRect = r;
  textRect.left = r.left + 2 * m + 16;
  // DT_NOPREFIX keeps an ampersand in a watermark name as a visible character instead of an
  // underline.
  DrawTextW(dc, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
}

void FillHeaderFooterChoices(HWND w) {
  HWND combo = Item(w, kStampHeaderFooterCombo);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const MarkedOptionItem* row = HeaderFooterChoices(); row && row->szKeyword[0]; ++row) {
    WCHAR name[49] = {};
    // Copies the whole field whatever the length of the name, so the buffer must stay at least as
    // large as szDisplayName.
    std::memcpy(name, row->szDisplayName, sizeof(row->szDisplayName));
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The combo keeps a pointer to the row, not a copy, so the choice table has to outlive the
    // combo's contents.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
  }
}

void SelectHeaderFooterChoice(HWND w, int32_t value) {
  if (Item(w, kStampHeaderFooterCombo) && !SelectOptionComboValue(w, kStampHeaderFooterCombo, value))
    SendMessageW(Item(w, kStampHeaderFooterCombo), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

bool CopyGuardComboHolds(HWND w, int32_t kind) {
  HWND combo = Item(w, kStampCopyGuardCombo);
  if (!combo) return false;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // Items without a row are passed over, and a missing combo has already answered false.
  for (LRESULT i = 0; i < count; ++i)
    if (const OptionItemHead* row = OptionComboRow(combo, i); row && row->nValue == kind) return true;
  return false;
}
