// Pane 147: the colour matching type of the current block and, in a stand-alone context, its brightness,
// contrast and chroma with a preview picture for each.
#include <cstring>

#include "color_detail_panes.h"
#include "color_detail_support.h"
#include "color_detail_tables.h"
#include "color_preview_math.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "message_area.h"
#include "owner_draw.h"
#include "quality_view.h"
#include "shared_utils.h"
#include "sheet_defaults.h"

using namespace colordetail;

namespace {

// Ties a type combo and three adjustment rows to the match part of the current colour block. Edit
// and trackbar messages pass the field's address to the shared row helpers, while a new type has
// to get past the row checks and then DoConstraints, either of which can bring the old type back.
// Applying validates the recorded pane first and then stores type and rows from the pane itself.
// The preview pictures are painted from the stored fields, using an altered copy of a bitmap
// resource.
constexpr int kTemplate = kColorMatchPane;
constexpr int kTypeCombo = 1744, kDefault = 1032;

// The eighth id of each row, 2024 to 2026, is the owner-drawn picture that DrawPreview paints.
const AdjustRow kBrightness{1452, 1733, 1456, 1457, 1453, 1454, 1455, 2024, 80};
const AdjustRow kContrast{1458, 1734, 1462, 1463, 1459, 1460, 1461, 2025, 81};
const AdjustRow kChroma{1470, 1472, 1474, 1476, 1478, 1479, 1480, 2026, 82};

enum class Value { Brightness, Contrast, Chroma };
const AdjustRow& RowOf(Value v) {
  return v == Value::Brightness ? kBrightness : v == Value::Contrast ? kContrast : kChroma;
}

// Chroma is stored in nSaturation. The result is null without a block, and ShowValues tests the
// block before it reads through the pointer.
int8_t* FieldOf(ColorBlock b, Value v) {
  if (!b) return nullptr;
  ColorAdjustMatch* m = b.match;
  return v == Value::Brightness ? &m->nBrightness : v == Value::Contrast ? &m->nContrast : &m->nSaturation;
}

ColorBlock Block(LPCPROPSHEETPAGEW sheet) { return CurrentColorBlock(GetSheetOEMDEV(sheet)); }

// The controls a hosted sheet does not offer.
const int kHostedHidden[] = {2024, 2231, 1452, 1733, 1456, 1457, 1453, 1454, 1455, 2025, 2232, 1458, 1734, 1462,
                             1463, 1459, 1460, 1461, 2026, 2233, 1470, 1472, 1474, 1476, 1478, 1479, 1480};

void ShowValues(HWND pane, LPCPROPSHEETPAGEW sheet) {
  ColorBlock b = Block(sheet);
  if (b) SelectOptionValue(pane, kTypeCombo, b.match->nType);
  // Without a block the rows show 0, a value that validates, and nothing is stored.
  for (Value v : {Value::Brightness, Value::Contrast, Value::Chroma})
    ShowAdjustRow(pane, RowOf(v), b ? *FieldOf(b, v) : 0);
}

// Reads and stores the three rows in order; warns about the first out of range and focuses its edit.
bool ValidateColorMatchPane(LPCPROPSHEETPAGEW sheet) {
  HWND pane = RecordedColorPane(sheet, kTemplate);
  // With no recorded pane there is nothing to check, so a type change or an apply may go on.
  if (!pane) return true;
  ColorBlock b = Block(sheet);
  for (Value v : {Value::Brightness, Value::Contrast, Value::Chroma}) {
    // Rows that pass are stored at once: if contrast fails, brightness has already been written.
    if (ReadAdjustRow(pane, RowOf(v), FieldOf(b, v))) continue;
    WarnAdjustRange(pane, RowOf(v));
    FocusDlgItem(pane, RowOf(v).edit);
    return false;
  }
  return true;
}

// With no selected row the stored type stays as it is.
void StoreType(HWND pane, ColorBlock b) {
  if (!b) return;
  if (const OptionItemHead* row = SelectedRow(pane, kTypeCombo)) b.match->nType = static_cast<uint8_t>(row->nValue);
}

void OnTypeChange(HWND pane, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  ColorBlock b = Block(sheet);
  if (!b) {
    UpdateColorAdjustControls(GetParent(pane), sheet);
    return;
  }
  const uint8_t old = b.match->nType;
  // A row out of range cancels the type change: the combo goes back to the old type and the rules
  // are not run.
  if (!ValidateColorMatchPane(sheet)) {
    b.match->nType = old;
    SelectOptionValue(pane, kTypeCombo, old);
    return;
  }
  StoreType(pane, b);
  // The rules test the matching type through MatchAll.nType: a per-object block lends it its type.
  const bool perObject = b.match != &dev->ColorAdjustMFP.MatchAll;
  // Kept so that the loan can be undone. If MatchAll holds 1 and the object's block is changed to
  // 3, MatchAll reads 3 while DoConstraints runs and 1 again afterwards.
  const uint8_t allType = dev->ColorAdjustMFP.MatchAll.nType;
  if (perObject) dev->ColorAdjustMFP.MatchAll.nType = b.match->nType;
  const int result = DoConstraints(0, pane, Tooltip(), kTypeCombo, -1);
  // Results 100 and 101 reject the choice, so both the field and the combo return to the old type.
  if (result == 100 || result == 101) {
    b.match->nType = old;
    SelectOptionValue(pane, kTypeCombo, old);
  }
  UpdateMessageArea(pane, sheet, kTemplate, 1);
  // Without this, a choice made for one object would remain as the type in MatchAll.
  if (perObject) dev->ColorAdjustMFP.MatchAll.nType = allType;
  // Compares with the type on entry, so a rejected choice, or picking the same type again, is not
  // reported as a change.
  if (b.match->nType != old) NotifyChanged(pane, sheet);
  UpdateColorAdjustControls(GetParent(pane), sheet);
}

void OnDefault(HWND pane, LPCPROPSHEETPAGEW sheet) {
  FocusDlgItem(pane, kDefault);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  OEMDEV* def = dev ? const_cast<OEMDEV*>(LoadSheetDefaultOEMDEV(sheet)) : nullptr;
  ColorBlock into, from;
  DefaultBlocks(sheet, dev, def, &into, &from);
  bool changed = false;
  // Each |= still performs its copy after an earlier field has differed; || would stop at the
  // first difference.
  if (into && from) {
    changed |= CopyIfDifferent(into.match->nType, from.match->nType);
    changed |= CopyIfDifferent(into.match->nBrightness, from.match->nBrightness);
    changed |= CopyIfDifferent(into.match->nContrast, from.match->nContrast);
    changed |= CopyIfDifferent(into.match->nSaturation, from.match->nSaturation);
  }
  ShowValues(pane, sheet);
  FinishDefault(pane, sheet, kTemplate, changed, true, true, true);
}

void Activate(HWND pane, LPCPROPSHEETPAGEW sheet) {
  SetPaneTexts(pane, kTemplate);
  UpdateMessageArea(pane, sheet, kTemplate, 1);
  for (Value v : {Value::Brightness, Value::Contrast, Value::Chroma}) SetUpAdjustRow(pane, RowOf(v));
  // The combo is filled before ShowValues, which selects the stored type among these rows.
  FillOptionCombo(pane, kTypeCombo, ColorMatchTypeRows());
  ShowValues(pane, sheet);
}

void DrawPreview(LPCPROPSHEETPAGEW sheet, const DRAWITEMSTRUCT* item) {
  ColorBlock b = Block(sheet);
  if (!b) return;
  switch (item->CtlID) {
    // Each picture shows its own setting alone, with the other two at 0: contrast 10 does not
    // alter the brightness picture.
    case 2024:
      DrawAdjustmentPreview(item, 485, 486, b.match->nBrightness, 0, 0);
      break;
    case 2025:
      DrawAdjustmentPreview(item, 489, 490, 0, b.match->nContrast, 0);
      break;
    // Reached only for 2026, since OnDrawItem passes on no ids but 2024 to 2026.
    default:
      DrawAdjustmentPreview(item, 487, 488, 0, 0, b.match->nSaturation);
      break;
  }
}

INT_PTR OnDrawItem(HWND pane, LPCPROPSHEETPAGEW sheet, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kTypeCombo:
      DrawIconComboItem(pane, item);
      return 1;
    case 2024:
    case 2025:
    case 2026:
      DrawPreview(sheet, item);
      return 1;
    case 2231:
    case 2232:
    case 2233:
    case 2281:
      DrawNoteMarks(pane, static_cast<int32_t>(item->CtlID), item);
      return 1;
    default:
      return 0;
  }
}

INT_PTR OnCommand(HWND pane, LPCPROPSHEETPAGEW sheet, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kDefault && code == BN_CLICKED) {
    OnDefault(pane, sheet);
    return 1;
  }
  if (id == kTypeCombo && code == CBN_SELENDOK) {
    OnTypeChange(pane, sheet);
    return 1;
  }
  if (code == EN_CHANGE)
    for (Value v : {Value::Brightness, Value::Contrast, Value::Chroma})
      if (id == RowOf(v).edit) {
        OnAdjustEditChange(pane, RowOf(v), FieldOf(Block(sheet), v));
        return 1;
      }
  return 0;
}

void SetResult(HWND pane, LONG_PTR result) { SetWindowLongPtrW(pane, DWLP_MSGRESULT, result); }

}  // namespace

void SetColorMatchPaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode) {
  ShowMarks(window, {2231, 2232, 2233}, mode == kPaneModeVisible);
  DisableReadOnlyList(sheet, kTemplate);
}

// Paints the adjusted image through a mask, centred in the item. The lookups that can return early
// come before SaveDC, so those exits have nothing to undo.
void DrawAdjustmentPreview(const DRAWITEMSTRUCT* item, int imageId, int maskId, int brightness, int contrast,
                           int chroma) {
  if (!item || !item->hDC) return;
  HMODULE images = GetImageResourceModule();
  DibResource image, mask;
  if (!FindDibResource(images, imageId, &image) || !FindDibResource(images, maskId, &mask)) return;
  HDC dc = item->hDC;
  const int saved = SaveDC(dc);
  const int b = ScaleAdjustmentValue(brightness), c = ScaleAdjustmentValue(contrast), s = ScaleAdjustmentValue(chroma);
  HRSRC res = FindResourceW(images, MAKEINTRESOURCEW(imageId), RT_BITMAP);
  const DWORD size = res ? SizeofResource(images, res) : 0;
  // The tone curve and saturation steps work in place, so they get a copy; the resource itself
  // must stay unaltered for the next draw.
  HGLOBAL block = CopyPreviewDib(image.info, size);
  auto* copy = block ? static_cast<BITMAPINFOHEADER*>(GlobalLock(block)) : nullptr;
  HPALETTE palette = nullptr, previous = nullptr;
  if (copy) {
    // The curve takes contrast before brightness. If no table can be built, the image is drawn
    // without this step.
    if (uint8_t* table = BuildToneCurve(c, b, copy)) {
      ApplyToneCurve(table, copy);
      LocalFree(table);
    }
    if (s != 0) AdjustDibSaturation(copy, s);
    // Made after the adjustments so that the palette holds the changed colours. Drawing goes on
    // without one if this fails.
    palette = CreateDibPalette(copy);
    if (palette) {
      previous = SelectPalette(dc, palette, TRUE);
      RealizePalette(dc);
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    const RECT& r = item->rcItem;
    const int cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
    // A negative biHeight marks a top-down bitmap, so -40 still means 40 rows.
    const int width = copy->biWidth, height = copy->biHeight < 0 ? -copy->biHeight : copy->biHeight;
    const int x = cx - width / 2, y = cy - height / 2;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(copy);
    // The pixels follow the header and a colour table of 4 bytes an entry: with 256 colours they
    // start at 40 + 1024 = 1064.
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(copy) + sizeof(BITMAPINFOHEADER) +
                          4 * static_cast<size_t>(GetDibColorCount(copy));
    // XOR, AND, XOR draws with transparency. Take background C0 and image 35 (hex): the first step
    // gives F5. Where the mask is 00 the next steps give 00 and then 35, the image; where it is FF
    // they give F5 and then C0, the background again. The three calls must keep this order and
    // position.
    StretchDIBits(dc, x, y, width, height, 0, 0, width, height, bits, info, DIB_RGB_COLORS, SRCINVERT);
    StretchDIBits(dc, x, y, mask.width, mask.height, 0, 0, mask.width, mask.height, mask.bits, mask.info,
                  DIB_RGB_COLORS, SRCAND);
    StretchDIBits(dc, x, y, width, height, 0, 0, width, height, bits, info, DIB_RGB_COLORS, SRCINVERT);
  }
  if (palette) {
    // The palette must be out of the DC before it is deleted.
    SelectPalette(dc, previous, FALSE);
    RealizePalette(dc);
    DeleteObject(palette);
  }
  if (block) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  // Hands the control's DC back as it came, including the stretch mode set above.
  RestoreDC(dc, saved);
}

INT_PTR CALLBACK ColorMatchPaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = PaneSheet(pane);
  switch (message) {
    case WM_INITDIALOG: {
      InitPane(pane, lParam, kTemplate, {2231, 2232, 2233, 2281}, true, true);
      // PaneSheet was called before InitPane had run, so the page is taken from lParam here.
      auto* param = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
      if (!IsStandalone(param))
        for (int id : kHostedHidden) ShowDlgItem(pane, id, FALSE);
      return 1;
    }
    case WM_MEASUREITEM:
      return MeasureCombo(lParam, {kTypeCombo}) ? 1 : 0;
    case WM_DRAWITEM:
      return OnDrawItem(pane, sheet, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND:
      return OnCommand(pane, sheet, wParam);
    case WM_HSCROLL:
      // The lParam test keeps a message with no control handle from matching a trackbar that does
      // not exist.
      for (Value v : {Value::Brightness, Value::Contrast, Value::Chroma})
        if (lParam && reinterpret_cast<HWND>(lParam) == GetDlgItem(pane, RowOf(v).trackbar))
          OnAdjustTrackbar(pane, RowOf(v), FieldOf(Block(sheet), v));
      return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
      PaneHelp(kTemplate, message, wParam, lParam);
      return 0;
    case CDP_APPLY: {
      // A refusal comes before StoreType, so the type in the combo is not stored by a failed
      // apply.
      if (!ValidateColorMatchPane(sheet)) {
        SetResult(pane, 0);
        return 0;
      }
      ColorBlock b = Block(sheet);
      StoreType(pane, b);
      for (Value v : {Value::Brightness, Value::Contrast, Value::Chroma}) ReadAdjustRow(pane, RowOf(v), FieldOf(b, v));
      SetResult(pane, 1);
      return 1;
    }
    case CDP_ACTIVATE:
      Activate(pane, sheet);
      return 1;
    default:
      return 0;
  }
}
