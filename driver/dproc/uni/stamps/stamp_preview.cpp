// The text-stamp preview.
#include "stamp_preview.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "angle_tables.h"
#include "device_description.h"
#include "preview_pane.h"
#include "shared_utils.h"

namespace {

// Turns a watermark's settings into a small picture of the page. UpdateStampPreview copies the
// watermark into a StampPreview and works out a screen font. DrawStampPreview scales the paper to
// the control, paints it off screen and copies the result over in one step. The text is laid out
// by DrawStampText in points, with the mapping mode doing the scaling, and DrawTile draws a stamp
// with its frame. Font and paper size come from the StampPreview, but text, colour, position and
// frame come from the OEMDEV, so both have to be current before painting.
constexpr double kFrameMargin = 0.65;  // half sizes of a framed box, relative to the text box
constexpr int kTilePadding = 20;       // points between repeated stamps
constexpr int kClipMargin = 10;        // points of the paper left free at each edge

// Search state passed through EnumFontFamiliesW; found means something only once hit is true.
struct FindFace {
  const WCHAR* face;
  LOGFONTW found;
  bool hit;
};

// Returning 1 goes on to the next family and 0 ends the enumeration, so the first match stays in
// found. The comparison is case-sensitive.
int CALLBACK FirstFamilyNamed(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
  auto* f = reinterpret_cast<FindFace*>(param);
  if (!lf || lstrcmpW(lf->lfFaceName, f->face) != 0) return 1;
  f->found = *lf;
  f->hit = true;
  return 0;
}

// Rotates (x, y) by angle degrees on the screen (y down), with the tables: counter-clockwise as seen.
POINT Turn(int x, int y, int angle, POINT around) {
  // The tables hold the sine and cosine times 1,000,000, taken out again by the divisions by 10000
  // and 100; 64 bits keep the products from overflowing. At 90 degrees the point (10, 0) gives dx
  // 0 and dy -10, so what lay to the right now lies above.
  const int64_t c = CosOfDegrees(angle), s = SinOfDegrees(angle);
  const int64_t dx = (x * c / 10000 + y * s / 10000) / 100;
  const int64_t dy = (y * c / 10000 - x * s / 10000) / 100;
  return {static_cast<LONG>(around.x + dx), static_cast<LONG>(around.y + dy)};
}

// Half sizes of the box a stamp occupies (frame 2 or 3 widen it).
void HalfSizes(int w, int h, int frame, double* hw, double* hh) {
  *hw = w / 2.0;
  *hh = h / 2.0;
  // A framed box is never narrower than it is high: a 200 x 40 text gets half sizes 130 and 26, a
  // 20 x 40 text gets 26 and 26.
  if (frame == 2 || frame == 3) {
    *hw = kFrameMargin * w;
    if (*hw < kFrameMargin * h) *hw = kFrameMargin * h;
    *hh = kFrameMargin * h;
  }
}

// One stamp centred on centre: the turned text, then its frame.
void DrawTile(HDC dc, POINT centre, const WCHAR* text, int length, SIZE extent, int angle, int frame, COLORREF color,
              int penWidth) {
  // Both the text and the frame turn about centre, so the origin is worked out backwards from it.
  // The slant of the letters themselves comes from the escapement of the selected font.
  const POINT origin = StampTextOrigin(centre, extent.cx, extent.cy, angle);
  ExtTextOutW(dc, origin.x, origin.y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
  if (frame != 2 && frame != 3) return;
  double hw = 0, hh = 0;
  HalfSizes(extent.cx, extent.cy, frame, &hw, &hh);
  // Room for the circle's 361 points: degrees 0 to 360 inclusive, the last one closing the curve.
  POINT points[361];
  int count = 0;
  if (frame == 2) {
    for (int i = 0; i <= 360; ++i) {
      const int x = static_cast<int>(hw * CosOfDegrees(i) / 1000000.0);
      const int y = static_cast<int>(hh * SinOfDegrees(i) / 1000000.0);
      points[count++] = Turn(x, y, angle, centre);
    }
  } else {
    const int x = static_cast<int>(hw), y = static_cast<int>(hh);
    // The first corner is repeated at the end because Polyline does not close a figure by itself.
    const POINT corners[] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
    for (const POINT& p : corners) points[count++] = Turn(p.x, p.y, angle, centre);
  }
  // Widths are in the units of the mapping mode, here points, and a width of 0 gives a line one
  // pixel wide at any scale. The circle ignores penWidth.
  HPEN pen = CreatePen(PS_SOLID, frame == 2 ? 10 : penWidth, color);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points, count);
  // The pen has to leave the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Which OEMDEV field decides depends on the device's overlay kind: 0 and 1 use bOverlay, 2 uses
// the switch option, and other kinds show no marks. Without a device description kind 1 is
// assumed.
bool PrintsOverlay(const OEMDEV* dev) {
  const DeviceDescription* d = LibraryDeviceDescription();
  const int kind = d ? d->Overlay_DlgType : 1;
  if (kind == 0 || kind == 1) return dev->bOverlay != 0;
  return kind == 2 && (dev->nOverlay_Switch_op == 2 || dev->nOverlay_Switch_op == 3);
}

// Works in pixels, so it has to run before DrawStampPreview switches the DC to points.
void DrawCornerMarks(HDC dc, const RECT& paper, bool grayscale) {
  HPEN pen = CreatePen(PS_SOLID, 1, grayscale ? RGB(128, 128, 128) : RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks the right side and bit 1 the bottom, so 0 to 3 run top left, top
    // right, bottom left, bottom right. The legs point inward: with right 200 and bottom 300 the
    // last mark runs (183, 292), (195, 292), (195, 280).
    const bool right = corner & 1, bottom = corner & 2;
    const int x = right ? paper.right - 5 : paper.left + 5;
    const int y = bottom ? paper.bottom - 8 : paper.top + 8;
    const POINT legs[] = {{right ? x - 12 : x + 12, y}, {x, y}, {x, bottom ? y - 12 : y + 12}};
    Polyline(dc, legs, 3);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The watermark text in the paper's point coordinates.
void DrawStampText(HDC dc, const StampPreview& preview, const OEMDEV& dev, const RECT& paper) {
  const WmkInfo& w = dev.WmkInfo;
  const int W = preview.nPaperWidthPt, H = preview.nPaperHeightPt;
  LOGFONTW lf = preview.lfFont;
  // A negative height asks for the character height without internal leading, in points under this
  // mapping. It replaces the positive height that UpdateStampPreview stored.
  lf.lfHeight = -static_cast<LONG>(w.wSize);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  HGDIOBJ oldFont = SelectObject(dc, font);
  WCHAR text[129] = {};
  for (int i = 0; i < 128 && w.szWmkStr[i]; ++i) text[i] = w.szWmkStr[i];
  const int length = lstrlenW(text);
  SIZE extent{};
  // The extent is measured as if the text were level, whatever the escapement; DrawTile turns the
  // box afterwards.
  GetTextExtentPoint32W(dc, text, length, &extent);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const COLORREF color = StampPreviewColor(w.crColor, w.bBkGrnd != 0, dev.nColorMode == 1);
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  // The box frame's pen: a sixteenth of the font height, at least one pixel.
  int penWidth = std::abs(lf.lfHeight) / 16;
  const int paperPixels = paper.right - paper.left;
  // A pen that would come out thinner than one pixel becomes 0. At 72 points penWidth is 4; on a
  // 595 point page drawn 100 pixels wide, 400 is below 595 and it becomes 0, while at 200 pixels
  // it stays 4.
  if (W <= 0 || static_cast<int64_t>(penWidth) * paperPixels < W) penWidth = 0;
  const int angle = w.nAngle;
  if (!w.bMultiStamp) {
    // The position is a percentage of half the page from its middle, with positive y upwards. On
    // 595 x 842 points, (50, 50) gives the centre (445, 211).
    const POINT centre{W / 2 + (W / 2) * w.ptWmkPos.x / 100, H / 2 - (H / 2) * w.ptWmkPos.y / 100};
    DrawTile(dc, centre, text, length, extent, angle, w.wFrame, color, penWidth);
  } else {
    double hw = extent.cx / 2.0, hh = extent.cy / 2.0;
    if (w.wFrame == 2 || w.wFrame == 3) {
      hh = kFrameMargin * (extent.cy + w.wSize / 2.0);
      hw = kFrameMargin * (extent.cx + w.wSize / 2.0);
      if (hw < hh) hw = hh;
    }
    // Absolute values keep the pitch positive for angles beyond 90 degrees or below 0.
    const double c = std::abs(CosOfDegrees(angle) / 1000000.0), s = std::abs(SinOfDegrees(angle) / 1000000.0);
    // The pitch is the upright box around the turned stamp plus the padding, so neighbours do not
    // overlap. An unframed 200 x 40 text repeats every 220 x 60 points at 0 degrees and every 60 x
    // 220 at 90.
    const int pitchX = static_cast<int>(2 * (hw * c + hh * s)) + kTilePadding;
    const int pitchY = static_cast<int>(2 * (hw * s + hh * c)) + kTilePadding;
    auto firstOf = [](int start, int pitch) {
      // Brings start into the range above -pitch up to 0, also when the remainder is negative.
      // With pitch 100, 250 gives -50, 200 gives 0 and -30 gives -30.
      int f = ((start % pitch) + pitch) % pitch;
      return f > 0 ? f - pitch : f;
    };
    // When repeated, the position shifts the pattern by a percentage of the pitch instead of the
    // page, so 100 percent looks the same as 0.
    const int firstY = firstOf(H / 2 + pitchY - w.ptWmkPos.y * pitchY / 100, pitchY);
    const int firstX = firstOf(W / 2 + w.ptWmkPos.x * pitchX / 100 + pitchX, pitchX);
    // Runs until a whole stamp cell lies past the edge, so stamps cut by the right or bottom
    // border are still drawn.
    for (int y = firstY; y - pitchY / 2 < H; y += pitchY)
      for (int x = firstX; x - pitchX / 2 < W; x += pitchX)
        DrawTile(dc, {x, y}, text, length, extent, angle, w.wFrame, color, penWidth);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

}  // namespace

COLORREF StampPreviewColor(COLORREF color, bool transparent, bool grayscale) {
  int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  // Halving and adding 125 maps 0 to 125 and 255 to 252, so a channel cannot overflow. This comes
  // before the grey step: transparent red becomes (252, 125, 125) and then grey 163. A marker in
  // the top byte of color is dropped.
  if (transparent) r = r / 2 + 125, g = g / 2 + 125, b = b / 2 + 125;
  if (grayscale) r = g = b = (30 * r + 59 * g + 11 * b) / 100;
  return RGB(r, g, b);
}

POINT StampTextOrigin(POINT centre, int w, int h, int angle) {
  const int64_t c = CosOfDegrees(angle), s = SinOfDegrees(angle);
  // Turns the vector from the box's corner to its middle and subtracts it. With centre (300, 400)
  // and a 200 x 40 box the origin is (200, 380) at 0 degrees and (280, 500) at 90, where the text
  // reads upwards.
  const int64_t dx = ((w / 2) * c / 10000 + (h / 2) * s / 10000) / 100;
  const int64_t dy = ((h / 2) * c / 10000 - (w / 2) * s / 10000) / 100;
  return {static_cast<LONG>(centre.x - dx), static_cast<LONG>(centre.y - dy)};
}

void UpdateStampPreview(StampPreview* preview, const WmkInfo* w) {
  if (!preview || !w) return;
  std::memset(preview->szText, 0, sizeof(preview->szText));
  for (int i = 0; i < 63 && w->szWmkStr[i]; ++i) preview->szText[i] = w->szWmkStr[i];
  WCHAR face[32] = {};
  for (int i = 0; i < 31 && w->szFontName[i]; ++i) face[i] = w->szFontName[i];

  LOGFONTW lf{};
  if (HDC dc = CreateDCW(WSTR("DISPLAY"), nullptr, nullptr, nullptr)) {
    FindFace find{face, {}, false};
    EnumFontFamiliesW(dc, nullptr, FirstFamilyNamed, reinterpret_cast<LPARAM>(&find));
    // A found family supplies the starting character set, weight and slant. Otherwise the GUI font
    // does, and its face name is replaced below.
    if (find.hit)
      lf = find.found;
    else
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    DeleteDC(dc);
  }
  // Restricts the font choice to TrueType, whose outlines can be turned to any angle.
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  // The printer's Courier is shown in the screen's outline Courier.
  StringCchCopyW(lf.lfFaceName, LF_FACESIZE, lstrcmpW(face, WSTR("Courier")) == 0 ? WSTR("Courier New") : face);
  // Comes after the base font is copied in, because that copy would overwrite weight and slant.
  ApplyStampStyle(&lf, w->nStyle);
  lf.lfHeight = w->wSize;
  lf.lfWidth = 0;
  // The escapement is in tenths of a degree.
  lf.lfEscapement = w->nAngle * 10;
  preview->lfFont = lf;
  preview->crColor = w->crColor;
  preview->nPosX = w->ptWmkPos.x;
  preview->nPosY = w->ptWmkPos.y;
  preview->nFrame = w->wFrame;
}

void DrawStampPreview(StampPreview* preview, HWND dialog, const OEMDEV* dev) {
  HWND control = GetDlgItem(dialog, kStampPreviewControl);
  if (!preview || !control || !dev) return;
  RECT client{};
  GetClientRect(control, &client);
  const int cw = client.right, ch = client.bottom;
  const int w = preview->nPaperWidth, h = preview->nPaperHeight;
  if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return;
  // The paper fills 80 percent of the control along its longer side. In a 200 x 200 control a
  // sheet of 2100 x 2970 becomes about 113 x 160 pixels.
  const double scale = w < h ? 0.8 * ch / h : 0.8 * cw / w;
  const int pw = static_cast<int>(w * scale), ph = static_cast<int>(h * scale);
  RECT& paper = preview->rcPaper;
  paper.left = (cw - pw) / 2;
  paper.top = (ch - ph) / 2;
  paper.right = paper.left + pw;
  paper.bottom = paper.top + ph;

  HDC target = GetDC(control);
  HDC mem = target ? CreateCompatibleDC(target) : nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = cw;
  // A negative height makes the bitmap top-down.
  info.bmiHeader.biHeight = -ch;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = mem ? CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // If the DC or the bitmap could not be made, nothing is painted and only the releases at the end
  // run.
  if (dib) {
    HGDIOBJ oldBitmap = SelectObject(mem, dib);
    FillRect(mem, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawPreviewFrame(mem, &client);
    HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(WHITE_BRUSH));
    Rectangle(mem, paper.left, paper.top, paper.right, paper.bottom);
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldPen);
    if (PrintsOverlay(dev)) DrawCornerMarks(mem, paper, dev->nColorMode == 1);
    if (preview->nPaperWidthPt > 0 && preview->nPaperHeightPt > 0) {
      // The saved state brings back pixel units and the full clip area; without the restore,
      // BitBlt would read its source in points.
      const int saved = SaveDC(mem);
      SetMapMode(mem, MM_ANISOTROPIC);
      // From here one unit is one point, with the origin at the paper's top left corner.
      SetWindowExtEx(mem, preview->nPaperWidthPt, preview->nPaperHeightPt, nullptr);
      SetViewportOrgEx(mem, paper.left, paper.top, nullptr);
      SetViewportExtEx(mem, pw, ph, nullptr);
      IntersectClipRect(mem, kClipMargin, kClipMargin, preview->nPaperWidthPt - kClipMargin,
                        preview->nPaperHeightPt - kClipMargin);
      DrawStampText(mem, *preview, *dev, paper);
      RestoreDC(mem, saved);
    }
    // The screen has 32 bits: the picture is copied as it is (no palette of an 8-bit display).
    BitBlt(target, 0, 0, cw, ch, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
    DeleteObject(dib);
  }
  if (mem) DeleteDC(mem);
  if (target) ReleaseDC(control, target);
}

// Only weight and slant are touched, so height, escapement and face survive. lf must not be null.
void ApplyStampStyle(LOGFONTW* lf, int16_t style) {
  switch (style) {
    case 1:
      lf->lfWeight = FW_NORMAL, lf->lfItalic = 0;
      break;
    case 2:
      lf->lfWeight = FW_NORMAL, lf->lfItalic = 1;
      break;
    case 3:
      lf->lfWeight = FW_BOLD, lf->lfItalic = 0;
      break;
    case 4:
      lf->lfWeight = FW_BOLD, lf->lfItalic = 1;
      break;
    default:
      break;  // other values keep the face's own
  }
}

// Accepts null, so the dialog can pass on a preview that may not exist.
void SetStampPreviewStyle(StampPreview* preview, int16_t style) {
  if (preview) ApplyStampStyle(&preview->lfFont, style);
}
