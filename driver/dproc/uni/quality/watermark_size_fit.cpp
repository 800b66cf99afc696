// The watermark size fit per resolution.
#include "watermark_size_fit.h"

#include <cstring>

#include "device_description.h"
#include "font_lookup.h"
#include "glyph_tests.h"
#include "shared_utils.h"

namespace {

// Finds, for each resolution of the device, the largest size at or below the requested one at
// which the watermark text passes the glyph test. ComputeWatermarkSizes looks up the font once,
// then lowers the size a point at a time for each row, and TrySize builds and tests one font per
// step on a screen device context. FitWatermarkSizes copies the results to the sheet's state and
// records a notice when the size for the current resolution had to change. Rows count only up to
// rowsDone, because a font that cannot be created ends the whole fit.
constexpr uint16_t kSmallestSize = 1;  // a text that never passes ends here

// Style 4 is both bold and italic, so it passes this test and the next.
bool IsBold(int16_t style) { return style == 3 || style == 4; }
bool IsItalic(int16_t style) { return style == 2 || style == 4; }

// The font box of lf's font on dc, false when it cannot be created, selected or measured.
bool FontBox(HDC dc, const LOGFONTW& lf, RECT* box) {
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return false;
  HGDIOBJ old = SelectObject(dc, font);
  bool ok = false;
  if (old && old != HGDI_ERROR) {
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof(otm);
    // Fails for a font that is not an outline font, so such a face yields no box to compare.
    if (GetOutlineTextMetricsW(dc, sizeof(otm), &otm)) {
      *box = otm.otmrcFontBox;
      ok = true;
    }
    // The old font goes back first, because GDI does not delete a font that is still selected.
    SelectObject(dc, old);
  }
  DeleteObject(font);
  return ok;
}

// Whether the face gives glyph widths at all: asked for its default character at the smallest height, where
// every outline face answers. A face without them (one the glyph test cannot judge) keeps every size.
bool FaceHasGlyphWidths(HDC dc, LOGFONTW lf) {
  lf.lfHeight = -1;
  lf.lfEscapement = lf.lfOrientation = 0;
  HFONT font = CreateFontIndirectW(&lf);
  // Without a font nothing is known about the widths, so the text is still judged.
  if (!font) return true;
  bool has = true;
  HGDIOBJ old = SelectObject(dc, font);
  if (old && old != HGDI_ERROR) {
    TEXTMETRICW tm{};
    ABC abc{};
    const UINT ch = GetTextMetricsW(dc, &tm) ? tm.tmDefaultChar : WSTR(' ');
    has = GetCharABCWidthsW(dc, ch, ch, &abc) != FALSE;
    SelectObject(dc, old);
  }
  DeleteObject(font);
  return has;
}

// Failed asks for the next smaller size. Passed and EndRow both keep the current size and go on to
// the next row, while EndFit drops the current row and all after it.
enum class Step { Passed, Failed, EndRow, EndFit };

// One try of one size: the font, its test, and the restored device context.
Step TrySize(HDC dc, const OEMDEV& dev, const WCHAR* text, LOGFONTW lf, int yDpi, int size, bool judged,
             WatermarkRowFit* row) {
  const WmkInfo& w = dev.WmkInfo;
  // Points to pixels at the row's resolution, not the screen's: size 48 at 600 dpi gives -400. The
  // negative sign asks for the character height without internal leading.
  lf.lfHeight = -MulDiv(size, yDpi, 72);
  // GDI counts in tenths of a degree, so an angle of 45 becomes 450.
  lf.lfEscapement = lf.lfOrientation = w.nAngle * 10;
  const LONG faceWeight = lf.lfWeight;
  int synthetic = 0;
  if (IsBold(w.nStyle)) {
    RECT regular{}, bold{};
    bool differ = false;
    // Compares the font boxes of the normal and the bold request. If either cannot be measured,
    // the face is treated as having no bold of its own.
    if (FontBox(dc, lf, &regular)) {
      LOGFONTW b = lf;
      b.lfWeight = FW_BOLD;
      differ = FontBox(dc, b, &bold) && std::memcmp(&regular, &bold, sizeof(RECT)) != 0;
    }
    // Equal boxes: the face has no bold of its own, the test runs on the regular font made bold.
    synthetic = differ ? 0 : 1;
    lf.lfWeight = differ ? FW_BOLD : FW_NORMAL;
  } else {
    lf.lfWeight = faceWeight;
  }
  // Written on every try, so the row ends up with the values of its last tried size.
  row->weight = lf.lfWeight;
  row->syntheticBold = synthetic;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return Step::EndFit;
  HGDIOBJ oldFont = SelectObject(dc, font);
  if (!oldFont || oldFont == HGDI_ERROR) {
    DeleteObject(font);
    return Step::EndRow;
  }
  Step step = Step::EndRow;
  const UINT oldAlign = GetTextAlign(dc);
  TEXTMETRICW tm{};
  SIZE extent{};
  if (oldAlign != GDI_ERROR &&
      SetTextAlign(dc, (oldAlign & ~static_cast<UINT>(TA_CENTER | TA_BOTTOM)) | TA_BASELINE) != GDI_ERROR &&
      GetTextMetricsW(dc, &tm)) {
    const int length = lstrlenW(text);
    if (!GetTextExtentPoint32W(dc, text, length, &extent)) {
      step = Step::Failed;
    } else {
      const int width = dev.sizPaper.cx - dev.rcMargin.left - dev.rcMargin.right;
      const int height = dev.sizPaper.cy - dev.rcMargin.top - dev.rcMargin.bottom;
      int passed = 1;
      if (!judged) {
        // no glyph widths to judge the text by: the size stands
      } else if (w.bMultiStamp) {
        // Scales the requested size, not the one being tried, to the horizontal resolution and
        // rounds: 48 at 600 dpi gives 48, at 1200 dpi 96.
        const int scaled = static_cast<int>(dev.nResoH * 0.00167 * w.wSize + 0.5);
        passed = TestTiledTextGlyphs(dc, extent.cx, tm.tmHeight, scaled, text, w.nStyle, w.nAngle, w.wFrame,
                                     w.ptWmkPos.x, w.ptWmkPos.y, width, height);
      } else {
        // The position is a percentage of the half page from the centre, with positive y upwards.
        // For a printable area of 4800 by 6000, the position (50, 50) gives x = 2400 + 1200 = 3600
        // and y = 3000 - 1500 = 1500.
        const int x = width / 2 + w.ptWmkPos.x * (width / 2) / 100;
        const int y = height / 2 - w.ptWmkPos.y * (height / 2) / 100;
        passed = TestTextGlyphsAt(dc, x, y, w.nAngle, text, w.nStyle);
      }
      step = passed ? Step::Passed : Step::Failed;
    }
  }
  if (oldAlign != GDI_ERROR) SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  return step;
}

}  // namespace

// True means that the fit ran, not that every row was finished: the caller must read rowsDone.
bool ComputeWatermarkSizes(const OEMDEV* dev, WatermarkFit* fit) {
  if (!dev || !fit) return false;
  std::memset(fit, 0, sizeof(*fit));
  const DeviceDescription* d = LibraryDeviceDescription();
  if (!d) return false;
  const WmkInfo& w = dev->WmkInfo;
  WCHAR text[129] = {};
  for (int i = 0; i < 128 && w.szWmkStr[i]; ++i) text[i] = w.szWmkStr[i];
  WCHAR face[32] = {};
  for (int i = 0; i < 31 && w.szFontName[i]; ++i) face[i] = w.szFontName[i];

  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  LOGFONTW lf{};
  if (!FindFontByFaceName(dc, 0, face, IsItalic(w.nStyle) ? 1 : 0, &lf)) {
    ReleaseDC(nullptr, dc);
    return false;
  }
  // The list has no count: it ends at an empty keyword or at an item whose nSize does not match,
  // and the fit takes no more than kWatermarkSizeRows.
  for (const ResolutionItem* r = d->ResolutionList;
       r && r->szKeyword[0] && r->nSize == static_cast<int32_t>(sizeof(ResolutionItem)) &&
       fit->rows < kWatermarkSizeRows;
       ++r)
    fit->row[fit->rows++].yDpi = r->yDpi;
  const bool judged = FaceHasGlyphWidths(dc, lf);
  bool stop = false;
  for (int i = 0; i < fit->rows && !stop; ++i) {
    WatermarkRowFit& row = fit->row[i];
    // Each row starts again from the requested size. If 72 and 71 fail and 70 passes, the row gets
    // 70; a text that fails even at 1 keeps 1.
    int size = w.wSize > 0 ? w.wSize : kSmallestSize;
    for (;;) {
      const Step step = TrySize(dc, *dev, text, lf, row.yDpi, size, judged, &row);
      if (step == Step::EndFit) {
        stop = true;
        break;
      }
      if (step != Step::Failed || size <= kSmallestSize) break;
      --size;
    }
    if (stop) break;
    row.size = static_cast<uint16_t>(size);
    fit->rowsDone = i + 1;
  }
  ReleaseDC(nullptr, dc);
  return true;
}

// The first finished row for the document's vertical resolution whose size was changed, or -1.
// With 72 requested, 70 found at 1200 dpi and nResoV 1200, it is the 1200 dpi row.
int WatermarkFitNoticeRow(const OEMDEV* dev, const WatermarkFit& fit) {
  for (int i = 0; i < fit.rowsDone; ++i)
    if (fit.row[i].size != dev->WmkInfo.wSize && fit.row[i].yDpi == dev->nResoV) return i;
  return -1;
}

void SetWatermarkFitNotice(int32_t resolution, int32_t size) {
  if (DeviceDescription* d = LibraryDeviceDescription()) {
    d->FontCheckState1 = resolution;
    d->FontCheckState2 = size;
  }
}

void FitWatermarkSizes(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!LibraryDeviceDescription() || !dev || !ui) return;
  // Cleared before the fit, so that a failed computation does not leave the notice of an earlier
  // one.
  SetWatermarkFitNotice(0, 0);
  WatermarkFit fit;
  if (!ComputeWatermarkSizes(dev, &fit)) return;
  // Rows the fit did not finish keep their earlier values in the table.
  for (int i = 0; i < fit.rowsDone; ++i) ui->WatermarkSizeTable[i] = fit.row[i].size;
  if (const int row = WatermarkFitNoticeRow(dev, fit); row >= 0) SetWatermarkFitNotice(dev->nResoV, fit.row[row].size);
}
