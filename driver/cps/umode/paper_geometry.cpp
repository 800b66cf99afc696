// Paper geometry of the rendering plug-in.
#include "paper_geometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "paper_lookups.h"
#include "render_state.h"
#include "shared_utils.h"

namespace {

// Ids for which GetHalfSheetPaperInfo takes the size from the OEMDEV and the margins and texts
// from row 256: the custom size itself, the range 512 to 522, and ids with the 0x1000 bit, which
// number spooler forms.
bool IsCustomLike(int32_t id) { return id == 256 || (id >= 512 && id <= 522) || (id & 0x1000); }

const DeviceDescription* Desc(const DeviceDescription* desc) { return desc ? desc : RenderDeviceDescription(); }

// Runs before the first return of each lookup, so a failed one leaves nulls and zeros in the
// caller's variables instead of the result of an earlier call.
void Clear(const PaperInfoOut& out) {
  if (out.keyword) *out.keyword = nullptr;
  if (out.paperId) *out.paperId = 0;
  if (out.area) std::memset(out.area, 0, sizeof(PaperArea));
  if (out.paperText) *out.paperText = nullptr;
}

// Leaves nWidth and nLength alone; each caller sets them afterwards. Values[4] to [6] hold the
// validity flags of the margins, the area table and the area values, in that order.
void RowGeometry(const PaperSizeItem* row, PaperArea* area) {
  area->nMargins[0] = row->nMarginLeft;
  area->nMargins[1] = row->nMarginTop;
  area->nMargins[2] = row->nMarginRight;
  area->nMargins[3] = row->nMarginBottom;
  std::memcpy(area->AreaTable, row->AreaTable, sizeof(area->AreaTable));
  for (int i = 0; i < 4; ++i) area->Values[i] = row->AreaValues[i];
  area->Values[4] = row->bMarginValid;
  area->Values[5] = row->bAreaTableValid;
  area->Values[6] = row->bAreaValuesValid;
}

}  // namespace

// Custom-like ids halve the length held in the OEMDEV, with output choosing sizOutPaper over
// sizPaper; other ids take the half size stored in their row. Margins are those of the full-size
// row either way. Returns 0 with cleared outputs when no row serves.
int GetHalfSheetPaperInfo(const DeviceDescription* desc, int32_t id, int output, const OEMDEV* dev,
                          const PaperInfoOut& out) {
  Clear(out);
  desc = Desc(desc);
  if (!dev) return 0;
  PaperArea area{};
  if (IsCustomLike(id)) {
    const PaperSizeItem* row = FindPaperSizeItem(desc, 256);
    if (!row) return 0;
    const Size16 size = output ? dev->sizOutPaper : dev->sizPaper;
    RowGeometry(row, &area);
    area.nWidth = size.cx;
    // Integer division drops an odd tenth of a millimetre: 4201 gives 2100.
    area.nLength = size.cy / 2;
    if (out.keyword) *out.keyword = row->szKeyword;
    if (out.paperId) *out.paperId = row->nValue;
    if (out.paperText) *out.paperText = row->szHalfText;
  } else {
    const PaperSizeItem* row = FindPaperSizeItem(desc, id);
    // A row without complete half-size data cannot stand for a half sheet, so the caller falls
    // back to the full sheet.
    if (!row || !row->bHalfSizeComplete) return 0;
    RowGeometry(row, &area);
    area.nWidth = row->nHalfWidth;
    area.nLength = row->nHalfLength;
    if (out.keyword) *out.keyword = row->szDoubleOf;
    if (out.paperId) *out.paperId = row->nHalfValue;
    if (out.paperText) *out.paperText = row->szHalfText;
  }
  if (out.area) *out.area = area;
  return 1;
}

// Returns 1 only when the job is finished on half sheets and such a sheet is found, so callers use
// the result as a yes/no test as well as a lookup.
int GetFinishingPaperInfo(const DeviceDescription* desc, const OEMDEV* dev, const PaperInfoOut& out) {
  Clear(out);
  desc = Desc(desc);
  if (!dev) return 0;
  // Duplex modes 3 and 4 count as booklet here only when the description does not set
  // BookletPrint.
  const bool booklet = (dev->nDuplex == 3 || dev->nDuplex == 4) && !(desc && desc->BookletPrint);
  if (!booklet && !dev->bLayout && !dev->bMusenToji) return 0;
  const int32_t id = ResolveOutputPaperId(desc, dev->nPaperSize, dev->nOutPaperSize);
  // Output ids 356 to 358 follow the input paper, so a custom-like id is then measured by
  // sizPaper.
  const int output = dev->nOutPaperSize < 356 || dev->nOutPaperSize > 358;
  return GetHalfSheetPaperInfo(desc, id, output, dev, out);
}

int IsOutputLikeInput(const DeviceDescription* desc, const OEMDEV* dev) {
  if (!dev) return 0;
  // The empty PaperInfoOut asks only whether a half sheet applies; if it does, the output no
  // longer equals the input paper.
  if (dev->nOutPaperSize == 356 || dev->nOutPaperSize == 357) return GetFinishingPaperInfo(desc, dev, {}) ? 0 : 1;
  return dev->nOutPaperSize == 358 ? 1 : 0;
}

// Tests the input paper, and only when the output follows it; an explicitly chosen output size
// gives 0. Whatever cannot be looked up also counts as within the limits.
int IsPaperBeyondUserLimits(const DeviceDescription* desc, HANDLE printer, const OEMDEV* dev) {
  desc = Desc(desc);
  if (!IsOutputLikeInput(desc, dev)) return 0;
  Size32 maximum{};
  GetUserPaperLimits(desc, nullptr, &maximum);
  const int32_t id = dev->nPaperSize;
  if (id & 0x1000) {
    if (!printer) return 0;
    DWORD needed = 0, count = 0;
    // The first call passes no buffer and only fetches the size needed, so its failure is expected
    // and its return value ignored.
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return 0;
    // 0x1000 + n is the n-th form, counted from 1.
    const int32_t n = (id & 0xFFFF) - 0x1000;
    // Form 0 would index in front of the array, and a form deleted since the settings were stored
    // can lie past its end. Id 0x1003 gives n = 3 and index 2.
    if (n < 1 || static_cast<DWORD>(n) > count) return 0;
    const DWORD index = static_cast<DWORD>(n - 1);
    const FORM_INFO_1W* form = reinterpret_cast<const FORM_INFO_1W*>(buffer.data()) + index;
    if (form->Flags != FORM_USER) return 0;
    // Form sizes are in thousandths of a millimetre and limits in tenths, hence the factor 100: a
    // limit of 3200 is compared as 320000.
    return form->Size.cx > maximum.cx * 100 || form->Size.cy > maximum.cy * 100;
  }
  if (id == 256) return dev->sizInUserDefPaperMM.cx > maximum.cx || dev->sizInUserDefPaperMM.cy > maximum.cy;
  if (id >= 512 && id <= 522) return 0;
  const PaperSizeItem* row = FindPaperSizeItem(desc, id);
  if (!row) return 0;
  return row->nWidth > maximum.cx || row->nLength > maximum.cy;
}

// The first case that fits decides: half sheet, input paper, 358, custom-like output, then the
// output's own row. Results are gathered in locals, so a missing row returns 0 with the outputs
// still zero.
int GetOutputPaperSizeAndMargins(const DeviceDescription* desc, HANDLE printer, const OEMDEV* dev, int32_t* width,
                                 int32_t* length, int32_t* margins) {
  desc = Desc(desc);
  if (width) *width = 0;
  if (length) *length = 0;
  if (margins) std::memset(margins, 0, 4 * sizeof(int32_t));
  if (!dev) return 0;
  int32_t w = 0, l = 0, m[4] = {};
  auto fromRect = [&]() {
    m[0] = dev->rcMargin.left;
    m[1] = dev->rcMargin.top;
    m[2] = dev->rcMargin.right;
    m[3] = dev->rcMargin.bottom;
  };
  auto fromRow = [&](const PaperSizeItem* row) {
    m[0] = row->nMarginLeft;
    m[1] = row->nMarginTop;
    m[2] = row->nMarginRight;
    m[3] = row->nMarginBottom;
  };
  PaperArea area{};
  const int32_t out = dev->nOutPaperSize;
  // Output 358 skips the half sheet and keeps the full input size, even for a booklet or layout
  // job.
  if (out != 358 && GetFinishingPaperInfo(desc, dev, PaperInfoOut{nullptr, nullptr, &area, nullptr})) {
    w = area.nWidth;
    l = area.nLength;
    std::memcpy(m, area.nMargins, sizeof(m));
  } else if (out == 356 || out == 357) {
    w = dev->sizPaper.cx;
    l = dev->sizPaper.cy;
    if (IsPaperBeyondUserLimits(desc, printer, dev)) {
      // An input paper beyond the limits is replaced by the default input paper's size; the
      // margins still come from rcMargin.
      const PaperSizeItem* def = FindPaperSizeItem(desc, RenderDefaultInPaperId());
      if (def) {
        w = def->nWidth;
        l = def->nLength;
      }
    }
    fromRect();
  } else if (out == 358) {
    w = dev->sizPaper.cx;
    l = dev->sizPaper.cy;
    fromRect();
  } else if ((out & 0x1000) || (out >= 512 && out <= 522) || out == 256) {
    const PaperSizeItem* row = FindPaperSizeItem(desc, 256);
    if (!row) return 0;
    const Size16 size = out == 256 ? dev->sizOutUserDefPaperMM : dev->sizOutPaper;
    w = size.cx;
    l = size.cy;
    fromRow(row);
  } else {
    const PaperSizeItem* row = FindPaperSizeItem(desc, out);
    if (!row) return 0;
    w = row->nWidth;
    l = row->nLength;
    fromRow(row);
  }
  if (width) *width = w;
  if (length) *length = l;
  if (margins) std::memcpy(margins, m, sizeof(m));
  return 1;
}

// A half sheet fills the outputs completely. Otherwise a row supplies keyword and area table,
// while GetOutputPaperSizeAndMargins supplies size and margins.
int GetEffectivePaperInfo(const DeviceDescription* desc, HANDLE printer, const OEMDEV* dev, const PaperInfoOut& out) {
  Clear(out);
  desc = Desc(desc);
  if (!dev) return 0;
  const int32_t o = dev->nOutPaperSize;
  if (o != 358 && GetFinishingPaperInfo(desc, dev, out)) return 1;
  int32_t id = (o >= 356 && o <= 358) ? dev->nPaperSize : o;
  if ((id & 0x1000) || (id >= 512 && id <= 522)) id = 256;
  if (IsPaperBeyondUserLimits(desc, printer, dev) && RenderDefaultInPaperId() >= 0) id = RenderDefaultInPaperId();
  const PaperSizeItem* row = FindPaperSizeItem(desc, id);
  if (!row) return 0;
  PaperArea area{};
  RowGeometry(row, &area);
  // Overwrites the margins RowGeometry has just copied, so it must run after it.
  if (!GetOutputPaperSizeAndMargins(desc, printer, dev, &area.nWidth, &area.nLength, area.nMargins)) {
    Clear(out);
    return 0;
  }
  if (out.keyword) *out.keyword = row->szKeyword;
  if (out.paperId) *out.paperId = id;
  if (out.area) *out.area = area;
  if (out.paperText) *out.paperText = nullptr;  // device rows carry no paper text of their own here
  return 1;
}

// Lookup results are not checked: a failed one yields an empty OutPaperSize, or a size of 0 that
// is then raised to the minimum.
int PaperJobValue(const JobValueContext& ctx, const char* name, bool utf8, char* value, size_t allowed) {
  const OEMDEV* dev = ctx.dev;
  if (!dev) return 0;
  if (!std::strcmp(name, "OutPaperSize")) {
    const char* keyword = nullptr;
    GetEffectivePaperInfo(ctx.desc, ctx.printer, dev, PaperInfoOut{&keyword, nullptr, nullptr, nullptr});
    return FormatJobValue(keyword ? keyword : "", utf8, value, allowed, false);
  }
  int32_t width = 0, length = 0;
  GetOutputPaperSizeAndMargins(ctx.desc, ctx.printer, dev, &width, &length, nullptr);
  Size32 minimum{}, maximum{};
  GetUserPaperLimits(ctx.desc ? ctx.desc : RenderDeviceDescription(), &minimum, &maximum);
  const bool isWidth = std::strstr(name, "Width") != nullptr;
  long long v = isWidth ? width : length;
  long long lo = isWidth ? minimum.cx : minimum.cy;
  long long hi = isWidth ? maximum.cx : maximum.cy;
  if (name[std::strlen(name) - 1] == 'I') {
    // Tenths of a millimetre to thousandths of an inch, rounded to nearest by adding half the
    // divisor: 2100 gives 2100127 / 254 = 8268.
    auto inch = [](long long mm) { return (mm * 1000 + 127) / 254; };
    v = inch(v);
    lo = inch(lo);
    hi = inch(hi);
  }
  // The limits are already in the value's unit here. The maximum is applied last, so it wins if
  // the two limits contradict each other.
  v = std::max(v, lo);
  v = std::min(v, hi);
  char text[32];
  std::snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(v < 0 ? 0 : v));
  return FormatJobValue(text, utf8, value, allowed, false);
}
