// Plain pictures of the built-in controls, read from their state through their own messages:
// frames, texts, check marks, selections, combo boxes, lists, edits, tabs, list-view rows,
// progress bars and trackbars. Enough to see what a dialog shows; not a theme.
#include <algorithm>
#include <string>
#include <vector>

#include "control_listbox.h"
#include "gdi_internal.h"
#include "gdi_window.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "window_internal.h"

namespace platform::gdi {

namespace {

// Used only when the list box reports no usable item height of its own.
constexpr int kItemHeight = 16;    // list box rows
constexpr int kRowHeight = 17;     // list view rows
constexpr int kHeaderHeight = 24;  // list view header
// The selected tab is this high less one pixel; the body's frame begins two pixels above the row's
// end, so the two overlap.
constexpr int kTabHeight = 21;     // tab row

// Returns empty for windows without text. The buffer has one unit more than the length for the
// terminator, and the count from the second call sets the final size, so neither the terminator
// nor unused room stays in the string.
std::u16string WindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  if (n <= 0) return {};
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

void Fill(HDC dc, RECT r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }

// Unlike the system brushes used by Fill, this brush is created here and has to be deleted.
void FillColor(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Leaves the DC with this text colour and a transparent background. A caller that wants the colour
// its parent chose must read it before calling.
void Text(HDC dc, const std::u16string& s, RECT r, UINT format, COLORREF color) {
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format);
}

// A button's text: on one line, or with BS_MULTILINE wrapped at its words and the lines centred down the
// rectangle as a whole.
void ButtonText(HDC dc, const std::u16string& s, RECT r, UINT align, DWORD style, COLORREF color) {
  if (!(style & BS_MULTILINE)) return Text(dc, s, r, align | DT_VCENTER | DT_SINGLELINE, color);
  // DT_CALCRECT draws nothing; it keeps the width for wrapped text and sets the bottom to the
  // height needed.
  RECT need{r.left, 0, r.right, 0};
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &need, align | DT_WORDBREAK | DT_CALCRECT);
  const LONG height = need.bottom - need.top;
  // DT_VCENTER works only on single lines, so wrapped text is centred by moving the top: 26 pixels
  // of text in a 40 pixel rectangle start 7 lower. Text that is too tall keeps the top edge, so
  // its first line stays visible.
  if (height < r.bottom - r.top) r.top += (r.bottom - r.top - height) / 2;
  Text(dc, s, r, align | DT_WORDBREAK, color);
}

// A disabled control is grey whatever normal colour the caller names.
COLORREF TextColor(bool enabled, int normal = COLOR_WINDOWTEXT) {
  return GetSysColor(enabled ? normal : COLOR_GRAYTEXT);
}

// The background a parent asks for (WM_CTLCOLOR*), or the button face. True when the parent
// answered: the text colour it set on the DC is then the one to use.
bool Background(HWND h, HDC dc, const RECT& rc, UINT msg) {
  HWND parent = GetParent(h);
  // Set before the parent is asked, so that a parent which returns a brush without choosing a text
  // colour leaves the standard one on the DC.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  auto brush = parent ? reinterpret_cast<HBRUSH>(
                            SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)))
                      : nullptr;
  // The brush belongs to the parent or the system, so it is not deleted here.
  FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  return brush != nullptr;
}

void CheckMark(HDC dc, RECT box, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 2, c);
  HGDIOBJ old = SelectObject(dc, pen);
  int x = box.left, y = box.top, w = box.right - box.left;
  // The points scale with the box width. For the usual 13 pixel box they are (3,6), (5,8) and
  // (9,3) from its corner: a short stroke down and a long one up.
  POINT pts[] = {{x + w / 4, y + w / 2}, {x + w * 5 / 12, y + w * 3 / 4 - 1}, {x + w * 3 / 4, y + w / 4}};
  Polyline(dc, pts, 3);
  // The pen has to be deselected before deletion, because GDI does not delete an object that is
  // still selected into a DC.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Draws a solid triangle around (cx, cy), seven pixels across at its base and four high. Brush and
// pen share the colour, so the outline does not stand out.
void Arrow(HDC dc, int cx, int cy, bool down, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
  POINT tri[3];
  if (down) {
    tri[0] = {cx - 3, cy - 1};
    tri[1] = {cx + 3, cy - 1};
    tri[2] = {cx, cy + 2};
  } else {
    tri[0] = {cx - 3, cy + 2};
    tri[1] = {cx + 3, cy + 2};
    tri[2] = {cx, cy - 1};
  }
  Polygon(dc, tri, 3);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(p);
}

void PaintButton(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  // The low style bits hold one button type as a number, not as separate flags, so they are masked
  // out and compared whole.
  UINT type = style & BS_TYPEMASK;
  std::u16string text = WindowText(h);
  LRESULT check = SendMessageW(h, BM_GETCHECK, 0, 0);
  // Check boxes and radio buttons take their parent's background; a group box keeps what lies
  // under it (the controls inside are painted before it).
  if (type != BS_OWNERDRAW && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX)
    Background(h, dc, rc, WM_CTLCOLORSTATIC);
  switch (type) {
    case BS_OWNERDRAW:
      return;  // the parent draws it (WM_DRAWITEM)
    case BS_GROUPBOX: {
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      // The frame starts half a text line down, so its upper edge runs through the middle of the
      // caption, which is painted over it below.
      RECT frame{rc.left, rc.top + tm.tmHeight / 2, rc.right, rc.bottom};
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      if (!text.empty()) {
        SIZE sz{};
        // The caption as it will appear, for measuring only: "&File" counts as "File" and "A && B"
        // as "A & B". The drawing call gets the original text because DrawTextW handles the
        // ampersands itself.
        std::u16string shown;
        for (size_t i = 0; i < text.size(); ++i)
          if (text[i] != u'&' || (i + 1 < text.size() && text[i + 1] == u'&' && ++i)) shown += text[i];
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
        RECT label{rc.left + 8, rc.top, rc.left + 8 + sz.cx + 4, rc.top + tm.tmHeight};
        // Clears a gap in the frame's upper edge; it has to come after DrawEdge and before the
        // text. The gap is 4 pixels wider than the caption, which starts 2 pixels in.
        Fill(dc, label, COLOR_BTNFACE);
        label.left += 2;
        Text(dc, text, label, DT_LEFT | DT_SINGLELINE, TextColor(enabled, COLOR_BTNTEXT));
      }
      return;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
      int size = 13, cy = (rc.top + rc.bottom) / 2;
      // Centres the 13 pixel box in height: for a client area from 0 to 20, cy is 10 and the box
      // runs from 4 to 17.
      RECT box{rc.left, cy - size / 2, rc.left + size, cy - size / 2 + size};
      // With BS_LEFTTEXT the box sits at the right edge, and the label below ends 4 pixels before
      // it instead of starting 4 pixels after it.
      if (style & BS_LEFTTEXT) box = RECT{rc.right - size, box.top, rc.right, box.bottom};
      if (radio) {
        HBRUSH b = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
        HPEN p = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(p);
        // Only the checked state gets a dot; the null pen keeps it free of an outline, so its size
        // comes from the fill alone.
        if (check == BST_CHECKED) {
          HBRUSH dot = CreateSolidBrush(TextColor(enabled));
          HGDIOBJ od = SelectObject(dc, dot), on = SelectObject(dc, GetStockObject(NULL_PEN));
          Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
          SelectObject(dc, od);
          SelectObject(dc, on);
          DeleteObject(dot);
        }
      } else {
        // The indeterminate state shows as a grey mark on the button face, which sets it apart
        // from a checked box on the window colour.
        Fill(dc, box, enabled && check != BST_INDETERMINATE ? COLOR_WINDOW : COLOR_BTNFACE);
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        if (check == BST_CHECKED || check == BST_INDETERMINATE)
          CheckMark(dc, box, check == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : TextColor(enabled));
      }
      RECT label = rc;
      if (style & BS_LEFTTEXT)
        label.right = box.left - 4;
      else
        label.left = box.right + 4;
      ButtonText(dc, text, label, DT_LEFT, style, TextColor(enabled, COLOR_BTNTEXT));
      return;
    }
    default: {
      // Push buttons: raised face, the default one framed in black.
      RECT r = rc;
      Fill(dc, r, COLOR_BTNFACE);
      if (type == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The black frame takes one pixel on each side; the raised edge and the caption then go
        // inside it.
        ++r.left, ++r.top, --r.right, --r.bottom;
      }
      // BM_GETSTATE returns several flags in one value, so the pushed bit is picked out.
      bool pushed = SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED;
      DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      ButtonText(dc, text, r, DT_CENTER, style, TextColor(enabled, COLOR_BTNTEXT));
      return;
    }
  }
}

void PaintStatic(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  // Lines, frames, rectangles and pictures return from inside the switch. Only the text types go
  // on to ask the parent for a background and then build DrawTextW flags.
  DWORD type = style & SS_TYPEMASK;
  switch (type) {
    case SS_ETCHEDHORZ: {
      // An etched line is two pixels thick, and only one side of this thin rectangle is drawn.
      RECT r{rc.left, rc.top, rc.right, rc.top + 2};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
      return;
    }
    case SS_ETCHEDVERT: {
      RECT r{rc.left, rc.top, rc.left + 2, rc.bottom};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
      return;
    }
    case SS_ETCHEDFRAME: {
      RECT r = rc;
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      return;
    }
    case SS_BLACKRECT:
      Fill(dc, rc, COLOR_WINDOWFRAME);
      return;
    case SS_GRAYRECT:
      Fill(dc, rc, COLOR_BTNSHADOW);
      return;
    case SS_WHITERECT:
      Fill(dc, rc, COLOR_WINDOW);
      return;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
      int c = type == SS_BLACKFRAME ? COLOR_WINDOWFRAME : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW;
      FrameRect(dc, &rc, GetSysColorBrush(c));
      return;
    }
    case SS_ICON: {
      auto icon = reinterpret_cast<HICON>(SendMessageW(h, STM_GETIMAGE, IMAGE_ICON, 0));
      // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
      if (icon) DrawIconEx(dc, rc.left, rc.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
      return;
    }
    case SS_BITMAP: {
      auto bmp = reinterpret_cast<HBITMAP>(SendMessageW(h, STM_GETIMAGE, IMAGE_BITMAP, 0));
      BITMAP bm{};
      // Checks that the handle really is a bitmap and fetches its size in one step; the picture is
      // then drawn unscaled from the upper left corner.
      if (!bmp || !GetObjectW(bmp, sizeof bm, &bm)) return;
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bmp);
      // SelectObject returns null if the bitmap cannot be selected, for instance while another DC
      // holds it. The copy is then skipped, but the memory DC is still deleted.
      if (old) {
        BitBlt(dc, rc.left, rc.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // Deselecting the bitmap before DeleteDC leaves it free for its next use. It came from the
        // control and is not deleted here.
        SelectObject(mem, old);
      }
      DeleteDC(mem);
      return;
    }
    case SS_OWNERDRAW:
      return;
    default:
      break;
  }
  bool answered = Background(h, dc, rc, WM_CTLCOLORSTATIC);
  // Must be read before Text sets a colour of its own. The parent's choice counts only for an
  // enabled control; a disabled one is grey regardless.
  COLORREF color = answered && enabled ? GetTextColor(dc) : TextColor(enabled);
  UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  // Assigns instead of adding, so word wrapping is dropped. No alignment is lost, because type
  // holds a single value and cannot also be centre or right.
  if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) format = DT_SINGLELINE | DT_EXPANDTABS;
  // DT_VCENTER needs DT_SINGLELINE, so wrapping is removed here too, and the text is then one line
  // whatever its type.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  if (style & SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
  Text(dc, WindowText(h), rc, format, color);
}

void PaintEdit(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  // A read-only edit gets the same grey face as a disabled one, but its text keeps the normal
  // colour.
  Fill(dc, rc, enabled && !(style & ES_READONLY) ? COLOR_WINDOW : COLOR_BTNFACE);
  std::u16string text = WindowText(h);
  // Replaces each unit with a star, so the real text never reaches the drawing call while the
  // length still shows.
  if (style & ES_PASSWORD) text.assign(text.size(), u'*');
  RECT r{rc.left + 2, rc.top + 1, rc.right - 2, rc.bottom};
  // DT_NOPREFIX keeps an ampersand typed by the user from turning into an underline.
  UINT format = DT_NOPREFIX | DT_EXPANDTABS;
  format |= (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (style & ES_CENTER) format |= DT_CENTER;
  if (style & ES_RIGHT) format |= DT_RIGHT;
  Text(dc, text, r, format, TextColor(enabled));
}

// Serves combo boxes and list boxes, which differ only in their message numbers. Error results are
// negative and give an empty string, as does a length above 32768, so a wild answer cannot cause a
// huge allocation.
std::u16string ListText(HWND h, UINT lenMsg, UINT textMsg, int i) {
  LRESULT n = SendMessageW(h, lenMsg, static_cast<WPARAM>(i), 0);
  if (n <= 0 || n > 32768) return {};
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  n = SendMessageW(h, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
  return s;
}

void PaintCombo(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  // Paints at most the top 21 pixels as the closed box; whatever lies below in a taller client
  // area is left alone.
  int height = std::min<LONG>(rc.bottom - rc.top, 21);
  RECT box{rc.left, rc.top, rc.right, rc.top + height};
  Fill(dc, box, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  RECT edge = box;
  // BF_ADJUST shrinks edge to the area inside the border, and the button and the text are placed
  // from that.
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  RECT button{edge.right - 17, edge.top, edge.right, edge.bottom};
  RECT bedge = button;
  Fill(dc, button, COLOR_BTNFACE);
  DrawEdge(dc, &bedge, EDGE_RAISED, BF_RECT);
  Arrow(dc, (button.left + button.right) / 2, (button.top + button.bottom) / 2, true,
        TextColor(enabled, COLOR_BTNTEXT));
  // The frame and the arrow button are drawn for owner-drawn combos too; only the content is left
  // out.
  if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) return;
  std::u16string text;
  // The low two style bits are the combo type. A drop-down list has no edit field, so its text is
  // that of the selected item; the other types use the window text. With no selection the index is
  // negative and the field stays empty.
  if ((style & 3) == CBS_DROPDOWNLIST) {
    LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (sel >= 0) text = ListText(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<int>(sel));
  } else {
    text = WindowText(h);
  }
  RECT t{edge.left + 2, edge.top, button.left - 1, edge.bottom};
  Text(dc, text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, TextColor(enabled));
}

// The tab stops of a list box with LBS_USETABSTOPS, in pixels from the text's left edge: those LB_SETTABSTOPS
// gave (dialog template units, four to the average character width of the dialog base units), one stop
// repeating at its distance; without any, a stop every 32 units.
std::vector<int> ListTabStopPixels(HWND h) {
  std::vector<int> units;
  // The list box may have no state object or no stops set; either way the single default stop is
  // used.
  if (auto* s = platform::win::ListStateOf(h)) units = s->tabStops;
  if (units.empty()) units.push_back(32);
  const int base = std::max(1, static_cast<int>(LOWORD(GetDialogBaseUnits())));
  std::vector<int> px;
  // With a base width of 8, a stop at 32 units lands at 32 * 8 / 4 = 64 pixels. The lower limit of
  // 1 keeps a lone stop usable as a divisor in NextTabStop.
  for (int u : units) px.push_back(std::max(1, u * base / 4));
  return px;
}

// The first stop right of x: a listed one, else the next multiple of the last listed distance.
int NextTabStop(const std::vector<int>& stops, int x) {
  // The list must not be empty, which ListTabStopPixels guarantees.
  for (int stop : stops)
    if (stop > x) return stop;
  // The distance between the last two stops goes on repeating; a single stop repeats at its own
  // distance. The limit of 1 prevents division by zero when the last two are equal or out of
  // order.
  const int step = stops.size() == 1 ? stops[0] : std::max(1, stops.back() - stops[stops.size() - 2]);
  // Here x is at or beyond the last stop. With stops 40 and 100 and x at 130, step is 60 and the
  // result 100 + (30 / 60 + 1) * 60 = 160. The + 1 moves on even when x lies exactly on a stop.
  return stops.back() + ((x - stops.back()) / step + 1) * step;
}

// One row's text with its tabs at the list's stops.
void TabbedRowText(HDC dc, const std::u16string& text, RECT row, const std::vector<int>& stops, COLORREF color) {
  // x is the distance from the row's left edge, the same origin that the stops use.
  int x = 0;
  size_t from = 0;
  for (;;) {
    const size_t tab = text.find(u'\t', from);
    const std::u16string part = text.substr(from, tab == std::u16string::npos ? std::u16string::npos : tab - from);
    RECT r{row.left + x, row.top, row.right, row.bottom};
    // Two tabs in a row give an empty part. Nothing is drawn for it, but x still moves on to the
    // following stop.
    if (!part.empty()) Text(dc, part, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, color);
    if (tab == std::u16string::npos) return;
    SIZE size{};
    GetTextExtentPoint32W(dc, part.c_str(), static_cast<int>(part.size()), &size);
    // Measured with the font selected in the DC. A part 14 pixels wide with a stop at 64 puts the
    // next part at 64.
    x = NextTabStop(stops, x + static_cast<int>(size.cx));
    from = tab + 1;
  }
}

void PaintListBox(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  Fill(dc, rc, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  // Owner-drawn lists get their background only; no row is read or drawn.
  if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) return;
  LRESULT count = SendMessageW(h, LB_GETCOUNT, 0, 0);
  LRESULT top = std::max<LRESULT>(0, SendMessageW(h, LB_GETTOPINDEX, 0, 0));
  LRESULT ih = SendMessageW(h, LB_GETITEMHEIGHT, 0, 0);
  // Heights outside 1 to 199 fall back to the constant. A positive height is also what moves the
  // loop down the client area.
  int itemH = ih > 0 && ih < 200 ? static_cast<int>(ih) : kItemHeight;
  // Starts at the first scrolled-in row and stops at the bottom edge, so a long list costs only as
  // many messages as there are visible rows. The last row may be cut off.
  for (LRESULT i = top, y = rc.top; i < count && y < rc.bottom; ++i, y += itemH) {
    RECT row{rc.left, static_cast<LONG>(y), rc.right, static_cast<LONG>(y + itemH)};
    // LB_GETSEL answers with a negative value on error, so only a positive result counts as
    // selected.
    bool sel = SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
    if (sel) Fill(dc, row, COLOR_HIGHLIGHT);
    // The indent comes after the highlight is filled, so the highlight spans the full width and
    // only the text moves in.
    row.left += 2;
    const COLORREF color = sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : TextColor(enabled);
    if (style & LBS_USETABSTOPS)
      TabbedRowText(dc, ListText(h, LB_GETTEXTLEN, LB_GETTEXT, static_cast<int>(i)), row, ListTabStopPixels(h), color);
    else
      Text(dc, ListText(h, LB_GETTEXTLEN, LB_GETTEXT, static_cast<int>(i)), row,
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS, color);
  }
}

void PaintTab(HWND h, HDC dc, const RECT& rc, bool enabled) {
  LRESULT count = SendMessageW(h, TCM_GETITEMCOUNT, 0, 0);
  LRESULT cur = SendMessageW(h, TCM_GETCURSEL, 0, 0);
  // The body is drawn first so that the tabs paint over it. Its edge starts at 19; an unselected
  // tab ends there, while the selected one reaches to 20 and covers the first line of the edge,
  // which joins it to the page.
  RECT body{rc.left, rc.top + kTabHeight - 2, rc.right, rc.bottom};
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  int x = rc.left + 2;
  for (LRESULT i = 0; i < count && x < rc.right; ++i) {
    WCHAR buf[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = 256;
    SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    // The text is taken from the structure and not from buf, because the control may answer with a
    // pointer of its own, or with none.
    std::u16string text = item.pszText ? item.pszText : u"";
    SIZE sz{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    bool sel = i == cur;
    // Each tab is 12 pixels wider than its text. Unselected ones start 2 pixels lower, so the
    // selected one stands out.
    RECT tab{x, rc.top + (sel ? 0 : 2), x + sz.cx + 12, rc.top + kTabHeight - (sel ? 1 : 2)};
    Fill(dc, tab, COLOR_BTNFACE);
    RECT e = tab;
    DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    Text(dc, text, tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE, TextColor(enabled, COLOR_BTNTEXT));
    x = tab.right;
  }
}

void PaintProgress(HWND h, HDC dc, const RECT& rc, DWORD style) {
  RECT r = rc;
  Fill(dc, r, COLOR_BTNFACE);
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // The usual limits are set beforehand, in case the control does not fill the structure.
  PBRANGE range{0, 100};
  SendMessageW(h, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  LRESULT pos = SendMessageW(h, PBM_GETPOS, 0, 0);
  int span = range.iHigh - range.iLow;
  // An empty or reversed range would divide by zero or turn the bar round, so only the empty
  // trough is shown.
  if (span <= 0) return;
  // A position outside the limits shows as an empty or a full bar and does not run over the frame.
  double f = std::clamp(static_cast<double>(pos - range.iLow) / span, 0.0, 1.0);
  // r was shrunk by BF_ADJUST, so the bar stays inside the sunken edge. At position 25 of 0 to 100
  // a 200 pixel trough is filled for 50 pixels, from the left, or from the bottom when vertical.
  RECT bar = r;
  if (style & PBS_VERTICAL)
    bar.top = bar.bottom - static_cast<LONG>((r.bottom - r.top) * f);
  else
    bar.right = bar.left + static_cast<LONG>((r.right - r.left) * f);
  FillColor(dc, bar, RGB(6, 176, 37));
}

void PaintTrackbar(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  LRESULT lo = SendMessageW(h, TBM_GETRANGEMIN, 0, 0), hi = SendMessageW(h, TBM_GETRANGEMAX, 0, 0);
  LRESULT pos = SendMessageW(h, TBM_GETPOS, 0, 0);
  bool vert = style & TBS_VERT;
  // Without a usable range the thumb rests at the start of the channel.
  double f = hi > lo ? std::clamp(static_cast<double>(pos - lo) / static_cast<double>(hi - lo), 0.0, 1.0) : 0.0;
  if (!vert) {
    int cy = (rc.top + rc.bottom) / 2;
    // The 8 pixel inset leaves room for the thumb, which reaches 5 pixels before and 6 after its
    // position, so it stays in the client area at both ends.
    RECT channel{rc.left + 8, cy - 2, rc.right - 8, cy + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    int x = channel.left + static_cast<int>((channel.right - channel.left) * f);
    RECT thumb{x - 5, cy - 10, x + 6, cy + 10};
    Fill(dc, thumb, enabled ? COLOR_BTNFACE : COLOR_3DLIGHT);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  } else {
    int cx = (rc.left + rc.right) / 2;
    RECT channel{cx - 2, rc.top + 8, cx + 2, rc.bottom - 8};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    // The lowest value is at the top of a vertical trackbar, the opposite of the vertical progress
    // bar.
    int y = channel.top + static_cast<int>((channel.bottom - channel.top) * f);
    RECT thumb{cx - 10, y - 5, cx + 10, y + 6};
    Fill(dc, thumb, COLOR_BTNFACE);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  }
}

void PaintUpDown(HDC dc, const RECT& rc, DWORD style, bool enabled) {
  bool horz = style & UDS_HORZ;
  // The halves meet at the middle, and an odd pixel goes to the second: a height of 17 is split
  // into 8 and 9.
  RECT a = rc, b = rc;
  if (horz)
    a.right = b.left = (rc.left + rc.right) / 2;
  else
    a.bottom = b.top = (rc.top + rc.bottom) / 2;
  for (RECT* r : {&a, &b}) {
    Fill(dc, *r, COLOR_BTNFACE);
    RECT e = *r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  }
  COLORREF c = TextColor(enabled, COLOR_BTNTEXT);
  Arrow(dc, (a.left + a.right) / 2, (a.top + a.bottom) / 2, false, c);
  Arrow(dc, (b.left + b.right) / 2, (b.top + b.bottom) / 2, true, c);
}

// Shared by real header windows and by list views that have none, so both look alike. Widths are
// used as given, and the space right of the last column is filled as a blank button face.
void HeaderButtons(HDC dc, const RECT& rc, const std::vector<std::pair<std::u16string, int>>& columns) {
  int x = rc.left;
  for (auto& [text, width] : columns) {
    RECT cell{x, rc.top, x + width, rc.bottom};
    Fill(dc, cell, COLOR_BTNFACE);
    RECT e = cell;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    RECT t{cell.left + 6, cell.top, cell.right - 4, cell.bottom};
    Text(dc, text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, GetSysColor(COLOR_BTNTEXT));
    x += width;
  }
  if (x < rc.right) Fill(dc, RECT{x, rc.top, rc.right, rc.bottom}, COLOR_BTNFACE);
}

void PaintHeader(HWND h, HDC dc, const RECT& rc) {
  LRESULT count = SendMessageW(h, HDM_GETITEMCOUNT, 0, 0);
  std::vector<std::pair<std::u16string, int>> cols;
  // The cap limits the work if a control reports an unreasonable count; later columns are not
  // shown.
  for (LRESULT i = 0; i < count && i < 256; ++i) {
    WCHAR buf[256] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = buf;
    item.cchTextMax = 256;
    SendMessageW(h, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    cols.push_back({item.pszText ? item.pszText : u"", item.cxy});
  }
  HeaderButtons(dc, rc, cols);
}

void PaintListView(HWND h, HDC dc, const RECT& rc, DWORD style, bool enabled) {
  Fill(dc, rc, COLOR_WINDOW);
  if ((style & LVS_TYPEMASK) != LVS_REPORT) {
    // Other views: the item texts one per row.
    style = (style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_NOCOLUMNHEADER;
  }
  std::vector<std::pair<std::u16string, int>> cols;
  for (int i = 0; i < 64; ++i) {
    WCHAR buf[256] = {};
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = buf;
    col.cchTextMax = 256;
    // No column count is asked for; the first index that the control refuses ends the list, with
    // 64 as the upper limit.
    if (!SendMessageW(h, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col))) break;
    cols.push_back({col.pszText ? col.pszText : u"", col.cx});
  }
  // Views that are not reports often have no columns. One column over the full width makes the
  // cell loop run once per item, so the texts still appear.
  if (cols.empty()) cols.push_back({u"", rc.right - rc.left});
  int y = rc.top;
  // The header is a child window of its own when there is one; without it draw the titles here.
  HWND header = reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0));
  if (!(style & LVS_NOCOLUMNHEADER)) {
    if (!header) HeaderButtons(dc, RECT{rc.left, rc.top, rc.right, rc.top + kHeaderHeight}, cols);
    // The rows start below the header even when a child window draws it, and kHeaderHeight is
    // assumed for its height as well.
    y += kHeaderHeight;
  }
  if (style & LVS_OWNERDRAWFIXED) return;
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(h, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  LRESULT count = SendMessageW(h, LVM_GETITEMCOUNT, 0, 0);
  LRESULT top = std::max<LRESULT>(0, SendMessageW(h, LVM_GETTOPINDEX, 0, 0));
  for (LRESULT i = top; i < count && y < rc.bottom; ++i, y += kRowHeight) {
    bool sel = SendMessageW(h, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED;
    RECT row{rc.left, y, rc.right, y + kRowHeight};
    int x = rc.left;
    for (size_t c = 0; c < cols.size(); ++c) {
      WCHAR buf[512] = {};
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = static_cast<int>(i);
      item.iSubItem = static_cast<int>(c);
      item.pszText = buf;
      item.cchTextMax = 512;
      SendMessageW(h, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      RECT cell{x, row.top, x + cols[c].second, row.bottom};
      int textLeft = cell.left + 4;
      // Only the first column carries an icon, and a negative index means the item has none.
      if (c == 0 && images && item.iImage >= 0) {
        ImageList_Draw(images, item.iImage, dc, cell.left + 2, cell.top, ILD_NORMAL);
        // These sizes stand if the image list does not report its own. A 16 pixel icon moves the
        // text to 20 pixels from the cell's left edge.
        int cx = 16, cy = 16;
        ImageList_GetIconSize(images, &cx, &cy);
        textLeft = cell.left + 4 + cx;
      }
      RECT t{textLeft, cell.top, cell.right - 2, cell.bottom};
      if (sel && (c == 0)) {
        SIZE sz{};
        std::u16string s = buf;
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
        // The highlight covers just the first column's text with 2 pixels on each side, and stops
        // at the cell's edge when the text is longer. It must be filled before the text is drawn.
        Fill(dc, RECT{t.left - 2, t.top, std::min<LONG>(t.left + sz.cx + 2, t.right), t.bottom}, COLOR_HIGHLIGHT);
      }
      Text(dc, buf, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
           sel && c == 0 ? GetSysColor(COLOR_HIGHLIGHTTEXT) : TextColor(enabled));
      x += cols[c].second;
    }
  }
}

void PaintScrollBar(HWND h, HDC dc, const RECT& rc, DWORD style) {
  Fill(dc, rc, COLOR_SCROLLBAR);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  bool vert = style & SBS_VERT;
  if (!GetScrollInfo(h, SB_CTL, &si)) return;
  int len = vert ? rc.bottom - rc.top : rc.right - rc.left;
  // Both limits belong to the range, hence the + 1: 0 to 99 is 100 positions.
  int span = si.nMax - si.nMin + 1;
  if (span <= 0 || len <= 0) return;
  // The thumb takes the page's share of the length: a page of 10 in 100 over 200 pixels gives 20.
  // It never gets smaller than 8, and a bar without a page size gets 16. The product is formed in
  // 64 bits so that large values do not overflow.
  int thumb = std::max(8, si.nPage ? static_cast<int>(static_cast<long long>(len) * si.nPage / span) : 16);
  int room = std::max(0, len - thumb);
  // The highest position a scroll bar reaches is nMax less the page plus one, so the page is taken
  // off: 100 - 10 = 90. Counting a missing page as 1 and keeping at least 1 avoids division by
  // zero.
  int range = std::max(1, span - static_cast<int>(std::max<UINT>(si.nPage, 1)));
  // Continuing that example, room is 180, so position 45 puts the thumb at 180 * 45 / 90 = 90,
  // halfway along its travel.
  int at = static_cast<int>(static_cast<long long>(room) * (si.nPos - si.nMin) / range);
  RECT t = vert ? RECT{rc.left, rc.top + at, rc.right, rc.top + at + thumb}
                : RECT{rc.left + at, rc.top, rc.left + at + thumb, rc.bottom};
  Fill(dc, t, COLOR_BTNFACE);
  DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
}

}  // namespace

// Paints a built-in control's client area. False for windows of other classes.
bool PaintBuiltinControl(HWND h, HDC dc) {
  auto w = platform::win::FindWindowObject(h);
  // A handle without a window object or class is reported as not painted, before the DC is
  // touched.
  if (!w || !w->cls) return false;
  using platform::win::BuiltinKind;
  RECT rc{};
  GetClientRect(h, &rc);
  DWORD style = w->style;
  bool enabled = w->enabled();
  // Selected before any painter runs, because they measure text with whatever font the DC holds.
  HFONT font = w->font ? w->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = SelectObject(dc, font);
  // SelectObject returns null for a font handle that is no longer valid; the default font then
  // takes its place, and oldFont still receives the one to put back.
  if (!oldFont) oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  bool done = true;
  switch (w->cls->kind) {
    case BuiltinKind::Button:
      PaintButton(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::Static:
      PaintStatic(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::Edit:
      PaintEdit(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::ComboBox:
      PaintCombo(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::ListBox:
      PaintListBox(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::Tab:
      PaintTab(h, dc, rc, enabled);
      break;
    case BuiltinKind::Progress:
      PaintProgress(h, dc, rc, style);
      break;
    case BuiltinKind::Trackbar:
      PaintTrackbar(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::UpDown:
      PaintUpDown(dc, rc, style, enabled);
      break;
    case BuiltinKind::Header:
      PaintHeader(h, dc, rc);
      break;
    case BuiltinKind::ListView:
      PaintListView(h, dc, rc, style, enabled);
      break;
    case BuiltinKind::ScrollBar:
      PaintScrollBar(h, dc, rc, style);
      break;
    case BuiltinKind::Dialog:
      Fill(dc, rc, COLOR_BTNFACE);
      break;
    case BuiltinKind::ComboLBox:
    case BuiltinKind::Tooltips:
    case BuiltinKind::Animate:
      // These kinds count as handled although nothing is drawn, so the caller sees true and not
      // the answer for an unknown class.
      break;
    case BuiltinKind::None:
      done = false;
      break;
  }
  // Only the font is put back here. The text colour and background mode set while painting stay on
  // the DC, so a caller that draws on must set its own.
  SelectObject(dc, oldFont);
  return done;
}

}  // namespace platform::gdi
