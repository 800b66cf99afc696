// Page placement of the job: scaling, turning, clipping, centring, image shift and binding shift.
#include "page_placement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "load_tables.h"
#include "paper_geometry.h"
#include "ps_emit.h"
#include "render_state.h"
#include "shared_utils.h"
#include "sheet_decisions.h"

namespace {

// Ids passed to GetDeviceSwitch. With the first one off, GetImageShiftOffset leaves the shift
// alone; the second decides whether EmitNupProcs centres a booklet page in its leftover room.
constexpr int kSwitchImageShiftPrint = 1;
constexpr int kSwitchBookletPrint = 0;

enum class BindSide { None, Left, Right, Top, Bottom };

// Folds the edge codes of GetBindingEdge into one side of the sheet. A code outside the listed
// ones, such as 8, gives None, and the callers then add no binding offset or margin.
BindSide SideOfEdge(int code) {
  switch (code) {
    case 0:
    case 4:
    case 15:
      return BindSide::Left;
    case 1:
    case 5:
    case 16:
      return BindSide::Right;
    case 2:
    case 6:
    case 17:
      return BindSide::Top;
    case 3:
    case 7:
      return BindSide::Bottom;
    default:
      return BindSide::None;
  }
}

// The orientation the offsets are worked out for: the N-up sheet's with N-up, else the document's.
int WorkingOrientation(const OEMDEV* dev, const OemPdev* pdev) {
  // Without a record the N-up orientation is unknown, so the document's own stands in;
  // GetBindingMarginPixels relies on this, as it accepts a null record.
  if (GetNupKind(dev) != 0 && pdev) return static_cast<int>(pdev->nOrientation);
  return dev->nOrientation;
}

// Pixels per inch along the two working axes, held in 64 bits so that products with paper sizes do
// not overflow.
struct Resolutions {
  int64_t rx;
  int64_t ry;
};
// For orientation 1 the pair is {nResoH, nResoV}, for any other it is swapped. A 1200 x 600 device
// gives {1200, 600} in portrait and {600, 1200} in landscape; with equal resolutions the swap has
// no effect.
Resolutions ResolutionsFor(const OEMDEV* dev, int o) {
  if (o == 1) return {dev->nResoH, dev->nResoV};
  return {dev->nResoV, dev->nResoH};
}

// The physical printable page: width and height less the offset on both sides.
int64_t PhysWidth(const OemPdev* pdev) { return int64_t{pdev->sizPhys[0]} - 2 * int64_t{pdev->ptPhysOffset[0]}; }
int64_t PhysHeight(const OemPdev* pdev) { return int64_t{pdev->sizPhys[1]} - 2 * int64_t{pdev->ptPhysOffset[1]}; }

// Rounded quotient that treats an empty page as ratio 1 instead of dividing by zero.
int64_t RatioMillionths(int64_t value, int64_t of) {
  // Adding half the divisor rounds to the nearest millionth: 4800 of 9600 gives 500000, a ratio of
  // one half.
  if (of <= 0) return kUnitScale;
  return (value * kUnitScale + of / 2) / of;
}

// Sizes follow the paper's own width and length, not the orientation, so callers working in
// landscape swap the two before comparing them with the device page.
struct PaperPixels {
  int64_t across;
  int64_t down;
};
// The effective paper's printable size in pixels at the working resolutions (unswapped).
PaperPixels PrintablePaperPixels(DEVOBJ* devobj, const OEMDEV* dev, Resolutions r) {
  // Sizes and margins are in 0.1 mm, hence 254 to the inch, and 127 is the half that rounds. A
  // paper 2100 wide with margins of 50 on both sides leaves 2000, which at 600 dpi is 1200127 /
  // 254 = 4724 pixels.
  PaperArea area{};
  GetEffectivePaperInfo(RenderDeviceDescription(), devobj->hPrinter, dev, PaperInfoOut{nullptr, nullptr, &area});
  const int64_t w = int64_t{area.nWidth} - area.nMargins[2] - area.nMargins[0];
  const int64_t l = int64_t{area.nLength} - area.nMargins[3] - area.nMargins[1];
  return {(r.rx * w + 127) / 254, (l * r.ry + 127) / 254};
}

// Duplex settings 3 and 4 both count as booklet printing.
bool IsBooklet(const OEMDEV* dev) { return dev->nDuplex == 3 || dev->nDuplex == 4; }

}  // namespace

// Accepts just the codes that NupFactor maps to more than one page per sheet. A null record gives
// false, which GetPhysicalPageArea needs because it reads the record's orientation only after this
// test.
bool IsNupActive(const OemPdev* pdev) { return pdev && pdev->nNup >= 1 && pdev->nNup <= 5; }

// Converts the shift of the current side from 0.1 mm to pixels; y changes sign, so a positive
// setting gives a negative offset. A setting of 50 at 600 dpi gives 118 across or -118 down. With
// the switch off or a null argument, x and y are not written, so callers must preset them.
int GetImageShiftOffset(int32_t* x, int32_t* y, const OEMDEV* dev, const OemPdev* pdev) {
  if (!x || !y || !dev || !pdev) return 1;
  if (!GetDeviceSwitch(kSwitchImageShiftPrint)) return 1;
  const bool front = pdev->bFrontSide == 1;
  const int sx = front ? dev->nFrontImgShiftX : dev->nBackImgShiftX;
  const int sy = front ? dev->nFrontImgShiftY : dev->nBackImgShiftY;
  *x = MulDiv(sx, dev->nResoH, 254);
  *y = -MulDiv(sy, dev->nResoV, 254);
  return 1;
}

// Gives the shift that moves the page away from its binding edge. The setting is in whole
// millimetres, so 10 at 600 dpi is 100 * 600 / 254 = 236 pixels: left binding gives x = 236 on the
// front and -236 on the back. For an edge of None the outputs are not written, so callers must
// preset them.
int GetBindingOffset(DEVOBJ* devobj, int32_t* x, int32_t* y, const OEMDEV* dev, const OemPdev* pdev) {
  if (!devobj || !x || !y || !dev || !pdev) return 1;
  // Mode 1 makes room by shrinking the page, so its offset also depends on the scale and on
  // centring and is worked out separately.
  if (dev->nBindingMode == 1) return GetCenteredBindingOffset(devobj, x, y);
  const int o = WorkingOrientation(dev, pdev);
  const Resolutions r = ResolutionsFor(dev, o);
  const bool front = pdev->bFrontSide == 1;
  const int b = front ? dev->nBindingUp : dev->nBindingDown;
  const int d = MulDiv(b * 10, static_cast<int>(r.rx), 254);
  const int e = MulDiv(b * 10, static_cast<int>(r.ry), 254);
  switch (SideOfEdge(GetBindingEdge(RenderDeviceDescription(), o, dev))) {
    case BindSide::Left:
      *x = front ? d : -d, *y = 0;
      break;
    case BindSide::Right:
      *x = front ? -d : d, *y = 0;
      break;
    case BindSide::Top:
      *y = front ? e : -e, *x = 0;
      break;
    case BindSide::Bottom:
      *y = front ? -e : e, *x = 0;
      break;
    case BindSide::None:
      break;
  }
  return 1;
}

void GetPaperToPhysicalRatios(DEVOBJ* devobj, uint32_t* rx, uint32_t* ry) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev) {
    if (rx) *rx = kUnitScale;
    if (ry) *ry = kUnitScale;
    return;
  }
  // The paper sizes come back unturned, so orientation 2 compares the paper's length with the
  // page's width and its width with the page's height.
  const int o = WorkingOrientation(dev, pdev);
  const PaperPixels p = PrintablePaperPixels(devobj, dev, ResolutionsFor(dev, o));
  // 64-bit: a page of some thousand pixels times a million does not fit in 32 bits.
  if (ry) *ry = static_cast<uint32_t>(RatioMillionths(o == 2 ? p.across : p.down, PhysHeight(pdev)));
  if (rx) *rx = static_cast<uint32_t>(RatioMillionths(o == 2 ? p.down : p.across, PhysWidth(pdev)));
}

// Gives the strip that mode 1 keeps free for binding, as a loss of width (across) or of height
// (down). It returns 0 and writes nothing in other modes, so callers start both values at 0. A
// null record counts as the front side.
int GetBindingMarginPixels(DEVOBJ* devobj, int32_t* across, int32_t* down, const OEMDEV* dev) {
  if (!dev || !across || !down || dev->nBindingMode != 1) return 0;
  const OemPdev* pdev = DevObjPdev(devobj);
  const int o = WorkingOrientation(dev, pdev);
  const bool front = !pdev || pdev->bFrontSide == 1;
  const int64_t b = front ? dev->nBindingUp : dev->nBindingDown;
  const int64_t res = o == 1 ? dev->nResoH : dev->nResoV;
  const int32_t m = static_cast<int32_t>((b * 10 * res + 127) / 254);
  int32_t a = 0, d = 0;
  switch (SideOfEdge(GetBindingEdge(RenderDeviceDescription(), o, dev))) {
    case BindSide::Top:
    case BindSide::Bottom:
      a = m;
      break;
    case BindSide::Left:
    case BindSide::Right:
      d = m;
      break;
    case BindSide::None:
      break;
  }
  const int kind = GetNupKind(dev);
  // The values were assigned the turned way round. For kinds other than 1 and 3, no N-up included,
  // the swap makes a left or right edge cost width; for kinds 1 and 3 a left or right edge costs
  // height.
  if (kind != 1 && kind != 3) std::swap(a, d);
  *across = a;
  *down = d;
  return 1;
}

// Finds how far the page, already fitted to the paper, must shrink further to leave the binding
// margin free. The result is in millionths and never above kUnitScale, so binding never enlarges a
// page.
uint32_t GetBindingScale(DEVOBJ* devobj) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev || !dev->bBinding || dev->nBindingMode != 1) return kUnitScale;
  const int o = WorkingOrientation(dev, pdev);
  PaperPixels p = PrintablePaperPixels(devobj, dev, ResolutionsFor(dev, o));
  if (o == 2) std::swap(p.across, p.down);
  int32_t h = 0, l = 0;
  GetBindingMarginPixels(devobj, &h, &l, dev);
  uint32_t rx = kUnitScale, ry = kUnitScale;
  GetPaperToPhysicalRatios(devobj, &rx, &ry);
  // The page keeps its proportions, so the tighter of the two ratios applies to both axes.
  const int64_t r = std::min(rx, ry);
  const int64_t v = (PhysWidth(pdev) * r + 500000) / kUnitScale;
  const int64_t a = (PhysHeight(pdev) * r + 500000) / kUnitScale;
  const int64_t room = p.across - h, roomDown = p.down - l;
  // A fitted width of 4724 with a margin of 236 has 4488 left, giving 950042 millionths. A page
  // smaller than the room stays at full scale, an empty page avoids the division by zero, and a
  // margin wider than the paper counts as no room instead of giving a negative scale.
  const int64_t w = (v <= 0 || v < room) ? kUnitScale : (std::max<int64_t>(room, 0) * kUnitScale + v / 2) / v;
  const int64_t bb = (a <= 0 || a < roomDown) ? kUnitScale : (std::max<int64_t>(roomDown, 0) * kUnitScale + a / 2) / a;
  return static_cast<uint32_t>(std::min<int64_t>({w, bb, kUnitScale}));
}

// Centres the shrunken page in what the binding margin leaves, then moves it by the margin when
// the binding edge is on the near side. It must use the same scale that EmitNupParameterLine
// writes to the job, or the page would not sit centred.
int GetCenteredBindingOffset(DEVOBJ* devobj, int32_t* x, int32_t* y) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev || !x || !y) return 1;
  const int64_t s = GetBindingScale(devobj);
  uint32_t rx = kUnitScale, ry = kUnitScale;
  GetPaperToPhysicalRatios(devobj, &rx, &ry);
  const int64_t r = std::min(rx, ry);
  // The binding scale is applied and rounded to whole pixels first, then the fit ratio, so w2 and
  // h2 are the page's size on paper.
  const int64_t w2 = (r * ((PhysWidth(pdev) * s + 500000) / kUnitScale) + 500000) / kUnitScale;
  const int64_t h2 = (r * ((PhysHeight(pdev) * s + 500000) / kUnitScale) + 500000) / kUnitScale;
  const int o = WorkingOrientation(dev, pdev);
  const Resolutions res = ResolutionsFor(dev, o);
  PaperPixels p = PrintablePaperPixels(devobj, dev, res);
  if (o == 2) std::swap(p.across, p.down);
  int32_t h = 0, l = 0;
  if (dev->bBinding) GetBindingMarginPixels(devobj, &h, &l, dev);
  // The margin is taken off before halving, so at this point the whole margin lies free at the far
  // end. With 4724 across, a margin of 236 and a page of 4488, cx is 0.
  const int64_t cx = (p.across - h - w2) / 2;
  const int64_t cy = (p.down - l - h2) / 2;
  // When the sheet is printed in another orientation than the one worked in, the two offsets
  // change axes.
  if (GetEffectiveOrientation(RenderDeviceDescription(), o, dev) == o) {
    *x = static_cast<int32_t>(cx);
    *y = static_cast<int32_t>(cy);
  } else {
    *x = static_cast<int32_t>(cy);
    *y = static_cast<int32_t>(cx);
  }
  const bool front = pdev->bFrontSide == 1;
  const int b = front ? dev->nBindingUp : dev->nBindingDown;
  const int j = MulDiv(b * 10, static_cast<int>(res.rx), 254);
  const int k = MulDiv(b * 10, static_cast<int>(res.ry), 254);
  const BindSide side = SideOfEdge(GetBindingEdge(RenderDeviceDescription(), o, dev));
  // Only a near edge needs the extra move, since a far edge already has its margin free. The
  // binding edge changes sides on the back of the sheet, so there right and bottom are the near
  // edges. In the example above, left binding on the front moves x from 0 to 236.
  if (front) {
    if (side == BindSide::Left) *x += j;
    if (side == BindSide::Top) *y += k;
  } else {
    if (side == BindSide::Right) *x += j;
    if (side == BindSide::Bottom) *y += k;
  }
  return 1;
}

// Writes the rate that fits the host's page to the printable paper, followed by the translations
// and the scale that place it. The interpreter does the final arithmetic; this code supplies whole
// points and pixels.
void EmitNupProcs(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev) return;
  const DeviceDescription* desc = RenderDeviceDescription();
  // Nothing is written when the page already suits the paper, so rate stays undefined here;
  // EmitNupParameterLine writes 1.0 in its place under the same output and scaling conditions.
  if (IsOutputLikeInput(desc, dev) && !IsPaperBeyondUserLimits(desc, devobj->hPrinter, dev) && dev->bScaleAuto) return;
  // A landscape document has its device sizes exchanged, so that w and h run along the paper's
  // width and length like the point sizes below.
  const bool landscapeDm = devobj->pPublicDM && devobj->pPublicDM->dmOrientation == 2;
  const int32_t w =
      landscapeDm ? pdev->sizPhys[1] - 2 * pdev->ptPhysOffset[1] : pdev->sizPhys[0] - 2 * pdev->ptPhysOffset[0];
  const int32_t h =
      landscapeDm ? pdev->sizPhys[0] - 2 * pdev->ptPhysOffset[0] : pdev->sizPhys[1] - 2 * pdev->ptPhysOffset[1];
  const int32_t physLength = landscapeDm ? pdev->sizPhys[0] : pdev->sizPhys[1];

  PaperArea area{};
  int32_t paperId = 0;
  if (!GetEffectivePaperInfo(desc, devobj->hPrinter, dev, PaperInfoOut{nullptr, &paperId, &area})) {
    // Without the paper's row there is no printable size to fit: a rate of 0 or below would scale the page
    // away, so the page is printed as the device context lays it out and the debug output says why.
    char narrow[160];
    std::snprintf(narrow, sizeof(narrow),
                  "TRAXQELG: page not fitted to the paper: paper %d (output %d) has no row in the device description\n",
                  static_cast<int>(dev->nPaperSize), static_cast<int>(dev->nOutPaperSize));
    OutputDebugStringA(narrow);
    PsWrite(devobj, driver, "/rateX 1 def\n");
    PsWrite(devobj, driver, "/rateY 1 def\n");
    PsWrite(devobj, driver, "/rate {rateX rateY lt {rateX} {rateY} ifelse} def\n");
    return;
  }
  int32_t margin[4];  // left, top, right, bottom in points
  for (int i = 0; i < 4; ++i) {
    // The margins come from the first source the paper row offers: ready values in points, then
    // margins in 0.1 mm, then the device description's defaults.
    if (area.Values[6]) {
      margin[i] = area.Values[i];
    } else if (area.Values[4]) {
      // Goes through hundredths of an inch, rounding twice: a margin of 42 (4.2 mm) becomes 17
      // hundredths and then 12 points.
      const int32_t t = (area.nMargins[i] * 100 + 127) / 254;
      margin[i] = (t * 72 + 50) / 100;
    } else {
      margin[i] = desc->UserPaperRowMargins[i];
    }
  }
  int32_t width = 0, length = 0;
  if (paperId == 256) {
    Size32 lo{}, hi{};
    // Custom sizes are held within the device's limits. The upper limit is raised to at least the
    // lower one because std::clamp is undefined when they are reversed.
    GetUserPaperLimits(desc, &lo, &hi);
    width = (std::clamp(area.nWidth, lo.cx, std::max(lo.cx, hi.cx)) * 72 + 127) / 254;
    length = (std::clamp(area.nLength, lo.cy, std::max(lo.cy, hi.cy)) * 72 + 127) / 254;
  } else {
    // Fixed sizes are cut down to whole points, not rounded: 2100 x 2970 gives 595 x 841, although
    // the length is nearly 842.
    width = area.nWidth * 72 / 254;
    length = area.nLength * 72 / 254;
  }
  int32_t o = width - margin[0] - margin[2];
  int32_t m = length - margin[1] - margin[3];
  if (IsBooklet(dev)) --o, --m;
  // The printable points are turned into pixels and divided by the host's pixels: 571 points at
  // 600 dpi round to 4758, and a page 9516 wide gets a rate of 0.5.
  PsPrintf(devobj, driver, "/rateX %d %d mul 72 div round %d div def\n", o, dev->nResoH, w);
  PsPrintf(devobj, driver, "/rateY %d %d mul 72 div round %d div def\n", m, dev->nResoV, h);
  // The smaller rate is used on both axes so that the page fits without distortion. It is a
  // procedure, so rateX and rateY must still be defined wherever the job uses rate.
  PsWrite(devobj, driver, "/rate {rateX rateY lt {rateX} {rateY} ifelse} def\n");
  if (IsBooklet(dev) && GetDeviceSwitch(kSwitchBookletPrint)) {
    PsPrintf(devobj, driver, "%d %d rate mul sub 0 translate\n", margin[0], margin[2]);
    // Half of the width left over after scaling goes on each side; the height is treated the same
    // way below.
    PsPrintf(devobj, driver, "%d %d 72 mul %d div round rate mul sub 2 div 0 translate\n", o, w, dev->nResoH);
    PsPrintf(devobj, driver, "0 %d %d rate mul sub translate\n", margin[1], margin[3]);
    PsPrintf(devobj, driver, "0 %d %d 72 mul %d div round rate mul sub 2 div translate\n", m, h, dev->nResoV);
  } else {
    PsPrintf(devobj, driver, "%d %d rate mul sub 0 translate\n", margin[0], margin[2]);
    if (landscapeDm)
      PsPrintf(devobj, driver, "0 %d %d rate mul sub translate\n", margin[1], margin[3]);
    else
      PsPrintf(devobj, driver, "0 %d %d sub %d 72 mul %d div round %d sub rate mul sub translate\n", length, margin[0],
               physLength, dev->nResoV, margin[2]);
  }
  // Scaling comes last because the translations are in unscaled points; after the scale they would
  // be multiplied by the rate as well.
  PsWrite(devobj, driver, "rate rate scale\n");
}

void EmitRotate180(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev) return;
  // With N-up, codes 1 and 3 on a sheet of orientation 1 need a half turn of their own. Together
  // with the user's half turn that makes a full turn, so the turn is written only when exactly one
  // of the two applies.
  const bool f = (pdev->nNup == 1 || pdev->nNup == 3) && pdev->nOrientation == 1;
  const bool rotate = dev->bRotate180 != 0;
  if (!IsNupActive(pdev)) {
    // Moving the origin to the opposite corner first keeps the turned page on the sheet: on a 595
    // x 842 page the old origin lands at (595, 842).
    if (rotate) PsPrintf(devobj, driver, "currentpagedevice /PageSize get aload pop translate %d rotate\n", 180);
  } else if (rotate != f) {
    PsPrintf(devobj, driver,
             "/definenup where {pop currentpagedevice /PageSize get aload pop translate %d rotate} if\n", 180);
  }
}

void EmitPrintableClip(DEVOBJ* devobj, IPrintOemDriverPS* driver, int flag, int32_t width, int32_t height,
                       int32_t scale) {
  // The scale is a percentage written as a decimal by integer arithmetic, with two digits so that
  // 105 becomes 1.05 and not 1.5. Dividing by it widens the clip as the page shrinks: 4724 at 50
  // gives 9448. It must be above 0, or the interpreter would divide by zero.
  const int32_t si = scale / 100, sf = scale % 100;
  if (flag)
    PsPrintf(devobj, driver, "0 0 %d divrate mul %d.%02d div %d divrate mul %d.%02d div realrectclip\n", width, si, sf,
             height, si, sf);
  else
    PsPrintf(devobj, driver, "0 0 %d %d.%02d div %d %d.%02d div realrectclip\n", width, si, sf, height, si, sf);
}

// Replaces four clipping operators in userdict with procedures that run the real one and then clip
// to the printable area again, so that a page resetting its clip cannot draw outside it. The real
// names must be defined before the procedures run.
void EmitClipRedefinitions(DEVOBJ* devobj, IPrintOemDriverPS* driver, int flag, int32_t width, int32_t height,
                           int32_t scale) {
  static const char* const kPairs[4][2] = {
      {"clippath", "realclippath"}, {"initclip", "realinitclip"}, {"clip", "realclip"}, {"eoclip", "realeoclip"}};
  for (const auto& pair : kPairs) {
    PsPrintf(devobj, driver, "userdict begin /%s {\n%s\n", pair[0], pair[1]);
    // EmbedSoftOverlayForm sets insideform around a replayed form, which is therefore not cut to
    // this area. Where the name is unknown the clip applies.
    PsWrite(devobj, driver, "/insideform where {begin insideform not end}{true} ifelse {\n");
    EmitPrintableClip(devobj, driver, flag, width, height, scale);
    PsWrite(devobj, driver, "} if\n");
    PsWrite(devobj, driver, "}bind def end\n");
  }
}

// Writes nine operands that stay on the interpreter's stack for the code that follows, and only if
// definenup is known there.
void EmitNupParameterLine(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev) return;
  const bool portrait = pdev->nOrientation == 1;
  int pgx = 0, pgy = 0;
  const uint32_t layout = pdev->nPageLayout;
  // For these layouts the first pair depends on the N-up code and the sheet's orientation: 16
  // pages give 3 0, while 2 pages give 1 0 in portrait and 0 1 in landscape. Layout 3 uses the
  // 2-page values for every code, and other layouts give 0 0.
  if (layout == 1 || layout == 6 || layout == 7) {
    switch (pdev->nNup) {
      case 1:
        pgx = portrait ? 1 : 0;
        break;
      case 2:
        pgx = 1;
        break;
      case 3:
        pgx = portrait ? 2 : 1;
        break;
      case 4:
        pgx = 2;
        break;
      case 5:
        pgx = 3;
        break;
      default:
        break;
    }
    if (pdev->nNup == 1 && !portrait) pgy = 1;
  } else if (layout == 3) {
    pgx = portrait ? 1 : 0;
    if (!portrait) pgy = 1;
  }
  const int border = dev->bNupBorder_ui ? static_cast<int>(pdev->bPageBorder) : 0;
  // The zeros matter: both offset functions can return without writing their outputs.
  int32_t isx = 0, isy = 0, bsx = 0, bsy = 0;
  if (dev->bImgShift) GetImageShiftOffset(&isx, &isy, dev, pdev);
  if (dev->bBinding) GetBindingOffset(devobj, &bsx, &bsy, dev, pdev);
  // When this is false the line names rate, so the output of EmitNupProcs must come earlier in the
  // job.
  const bool unscaled = IsOutputLikeInput(RenderDeviceDescription(), dev) && dev->bScaleAuto;
  char bsarate[24] = "1.00";
  if (dev->nBindingMode == 1) FormatMillionths(GetBindingScale(devobj), bsarate, sizeof(bsarate));
  char line[kPsLineBuffer];
  std::snprintf(line, sizeof(line), "/definenup where {pop %d %d %d %d %d %d %d %s %s} if\n", pgx, pgy, border, isx,
                isy, bsx, bsy, unscaled ? "1.0" : "rate", bsarate);
  PsWrite(devobj, driver, line);
}

// Gives the full paper size in pixels, turned to the working orientation, and the margins in
// pixels. The return value is 1 even when a null argument left the outputs unwritten, so it does
// not tell success.
int GetPhysicalPageArea(DEVOBJ* devobj, int32_t* width, int32_t* height, int32_t margins[4]) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !width || !height || !margins) return 1;
  const DeviceDescription* desc = RenderDeviceDescription();
  PaperArea area{};
  int32_t paperId = 0;
  if (!GetEffectivePaperInfo(desc, devobj->hPrinter, dev, PaperInfoOut{nullptr, &paperId, &area}) && pdev) {
    // Without the paper's row the area is the device context's printable page (a size of 0 would clip the
    // whole page away).
    for (int k = 0; k < 4; ++k) margins[k] = 0;
    *width = static_cast<int32_t>(PhysWidth(pdev));
    *height = static_cast<int32_t>(PhysHeight(pdev));
    return 1;
  }
  // A geometry row is {resolution, left, top, right, bottom}, 20 bytes.
  auto fromTable = [&](const PaperAreaEntry* table) {
    // Looks for the row of the horizontal resolution among the first six; without a match the
    // margins keep the zeros set before the call.
    for (int i = 0; i < 6; ++i) {
      int32_t row[5];
      std::memcpy(row, &table[i], sizeof(row));
      if (row[0] == dev->nResoH) {
        for (int k = 0; k < 4; ++k) margins[k] = row[k + 1];
        return;
      }
    }
  };
  for (int k = 0; k < 4; ++k) margins[k] = 0;
  if (area.Values[5]) {
    fromTable(area.AreaTable);
  } else if (area.Values[4]) {
    // Converts through thousandths of an inch and drops the fraction: 42 (4.2 mm) becomes 165 and,
    // at 600 dpi, 99 pixels.
    for (int k = 0; k < 4; ++k)
      margins[k] = static_cast<int32_t>(int64_t{dev->nResoH} * ((int64_t{area.nMargins[k]} * 1000 + 127) / 254) / 1000);
  } else {
    fromTable(desc->UserPaperRowAreaTable);
  }
  int64_t w = 0, h = 0;
  if ((dev->nPaperSize & 0x1000) && devobj->pPublicDM) {
    // A spooler form's size is the DEVMODE's, in 0.1 mm like every other paper's: converted to pixels the same
    // way (taken as pixels, an A4 form would clip the page to 42% of its width and length at 600 dpi).
    w = (int64_t{devobj->pPublicDM->dmPaperWidth} * dev->nResoH + 127) / 254;
    h = (int64_t{devobj->pPublicDM->dmPaperLength} * dev->nResoV + 127) / 254;
  } else if (paperId == 256) {
    Size32 lo{}, hi{};
    GetUserPaperLimits(desc, &lo, &hi);
    w = (int64_t{std::clamp(area.nWidth, lo.cx, std::max(lo.cx, hi.cx))} * dev->nResoH + 127) / 254;
    h = (int64_t{std::clamp(area.nLength, lo.cy, std::max(lo.cy, hi.cy))} * dev->nResoV + 127) / 254;
  } else {
    h = (int64_t{area.nLength} * dev->nResoV + 127) / 254;
    w = (int64_t{area.nWidth} * dev->nResoH + 127) / 254;
  }
  const int o = (IsNupActive(pdev)) ? static_cast<int>(pdev->nOrientation) : dev->nOrientation;
  // Only the size is turned; the margins keep the paper's own left, top, right, bottom order.
  if (o == 2) std::swap(w, h);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return 1;
}

// Gives the offset that centres the fitted page on the printable paper. N-up sheets take the
// device's printable offset instead.
void GetCenteringOffset(DEVOBJ* devobj, int32_t* x, int32_t* y) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev || !x || !y) return;
  if (GetNupKind(dev) != 0) {
    *x = pdev->ptPhysOffset[0];
    *y = pdev->ptPhysOffset[1];
    return;
  }
  PaperPixels p = PrintablePaperPixels(devobj, dev, Resolutions{dev->nResoH, dev->nResoV});
  if (dev->nOrientation == 2) std::swap(p.across, p.down);
  const int64_t wp = PhysWidth(pdev), hp = PhysHeight(pdev);
  // The tighter ratio fits both axes. A 2362 x 3500 page on 4724 x 6800 gets 1942857 millionths
  // and becomes 4589 x 6800, which leaves offsets of 67 and 0.
  const int64_t s = std::min(RatioMillionths(p.across, wp), RatioMillionths(p.down, hp));
  *x = static_cast<int32_t>((p.across - (wp * s + 500000) / kUnitScale) / 2);
  *y = static_cast<int32_t>((p.down - (hp * s + 500000) / kUnitScale) / 2);
}
