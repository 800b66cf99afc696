// DefWindowProcW, the A message forms, and the notification helpers controls share.
#include <cstring>

#include "control_internal.h"
#include "platform/strings.h"

// GDI may not be linked in yet: brushes and DCs are taken when present.
PLATFORM_API HBRUSH WINAPI GetSysColorBrush(int index) __attribute__((weak));
// A weak function that nothing defines has a null address instead of failing the link, so a use
// must test the address first, as ControlDC does with &::GetDC.
PLATFORM_API HDC WINAPI GetDC(HWND hwnd) __attribute__((weak));
PLATFORM_API int WINAPI ReleaseDC(HWND hwnd, HDC dc) __attribute__((weak));
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) __attribute__((weak));
PLATFORM_API int WINAPI LoadStringW(HINSTANCE inst, UINT id, LPWSTR buffer, int cchMax) __attribute__((weak));

using namespace platform::win;

namespace platform::win {

// As the platform's controls do, the DC carries the control's font (WM_GETFONT): an owner-drawn item is drawn
// and measured with the dialog's font, not the bold System font of a fresh DC.
HDC ControlDC(HWND hwnd) {
  // Gives null when GDI is absent. A DC from here goes back through ReleaseControlDC, which
  // accepts that null.
  HDC dc = &::GetDC ? ::GetDC(hwnd) : nullptr;
  if (dc && &::SelectObject)
    if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(hwnd, WM_GETFONT, 0, 0))) ::SelectObject(dc, font);
  return dc;
}
void ReleaseControlDC(HWND hwnd, HDC dc) {
  if (dc && &::ReleaseDC) ::ReleaseDC(hwnd, dc);
}

std::u16string LoadResourceString(HINSTANCE inst, UINT id) {
  if (!&::LoadStringW) return {};
  WCHAR* p = nullptr;
  // With a size of 0, LoadStringW stores a pointer to the resource text in p and returns its
  // length. That text need not end in a null, so the string is built from the length.
  int n = ::LoadStringW(inst, id, reinterpret_cast<LPWSTR>(&p), 0);  // read-only pointer form
  if (n > 0 && p) return std::u16string(p, static_cast<size_t>(n));
  // Fallback when the pointer form yields nothing: an ordinary copy, which cuts the text at 1023
  // characters plus the terminator.
  WCHAR buf[1024];
  n = ::LoadStringW(inst, id, buf, 1024);
  return n > 0 ? std::u16string(buf, static_cast<size_t>(n)) : std::u16string();
}

LRESULT SendToParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(hwnd);
  if (!w) return 0;
  // The parent wins over the owner; with neither, the result is 0, which callers such as CtlColor
  // hand on as the answer.
  HWND target = w->parent ? w->parent : w->owner;
  return target ? SendMessageW(target, msg, wParam, lParam) : 0;
}

LRESULT NotifyParentCommand(HWND ctl, UINT code) {
  auto w = FindWindowObject(ctl);
  if (!w) return 0;
  // Id and code share one 32-bit value, 16 bits each: id 5 with code 1 travels as 0x00010005, and
  // an id of 0x10005 would arrive as 5.
  return SendToParent(ctl, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), static_cast<WORD>(code)),
                      reinterpret_cast<LPARAM>(ctl));
}

LRESULT NotifyParent(HWND ctl, NMHDR* hdr, UINT code) {
  auto w = FindWindowObject(ctl);
  if (!w || !hdr) return 0;
  // The header is filled in place and the send is synchronous, so hdr may be a local of the
  // caller, and what the parent writes there is readable afterwards. Unlike WM_COMMAND, idFrom
  // keeps the id at full width.
  hdr->hwndFrom = ctl;
  hdr->idFrom = w->id;
  hdr->code = code;
  return SendToParent(ctl, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(hdr));
}

HBRUSH CtlColor(HWND ctl, UINT msg, HDC dc) {
  // The result is null when there is no parent or owner, or when it answers 0, so a caller has to
  // cope with having no brush.
  return reinterpret_cast<HBRUSH>(SendToParent(ctl, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
}

// ---- ANSI text: the process code page (CP_ACP), as the A forms use on the platform ----

std::u16string AnsiToWide(const char* s) {
  if (!s || !*s) return {};
  // A length of -1 makes the count include the terminator: "abc" gives 4, the second call writes 4
  // characters, and the resize to n - 1 leaves 3.
  int n = ::MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  n = ::MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return out;
}

std::string WideToAnsi(const std::u16string& s) {
  if (s.empty()) return {};
  // The explicit length leaves the terminator out of the count, so nothing is subtracted below, in
  // contrast to AnsiToWide. Embedded nulls are converted like other characters.
  int n = ::WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  n = ::WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

int CopyAnsiOut(const std::string& text, char* buffer, int cch) {
  if (!buffer || cch <= 0) return 0;
  // Whole characters only: a double-byte character never goes in half.
  int n = 0;
  // One byte stays reserved for the terminator. With one single-byte character followed by a
  // double-byte one and cch 3, n reaches 1, then 1 + 2 exceeds 2 and the copy stops at 1 byte. A
  // lead byte at the very end without its second half is dropped too.
  while (n < static_cast<int>(text.size())) {
    int step = ::IsDBCSLeadByte(static_cast<BYTE>(text[static_cast<size_t>(n)])) ? 2 : 1;
    if (n + step > cch - 1 || n + step > static_cast<int>(text.size())) break;
    n += step;
  }
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

}  // namespace platform::win

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This shared reference keeps the object readable to the end of the call, even when a message
  // sent below destroys the window.
  auto w = FindWindowObject(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // A name of the form 0xFFFF, id is a resource reference (icons of statics), not text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] != 0xFFFF) w->text = cs->lpszName;
      // Returning FALSE from WM_NCCREATE would make window creation fail.
      return TRUE;
    }
    case WM_SETTEXT:
      // A null pointer or an integer resource value clears the text; the integer test comes first
      // because such a value must not be read as a pointer.
      w->text =
          (lParam && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(lParam))) ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      // Drops the pending update. Without this, a window that does no painting of its own would
      // keep being asked to paint.
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_ERASEBKGND:
      return w->cls->background ? 1 : 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT rc{};
      GetClientRect(hwnd, &rc);
      // SetWindowPos sets SWP_NOSIZE and SWP_NOMOVE when size or position did not really change,
      // so WM_SIZE and WM_MOVE follow actual changes.
      if (!(wp->flags & SWP_NOSIZE)) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
      if (!(wp->flags & SWP_NOMOVE)) {
        POINT o{0, 0};
        // Maps the client origin into the parent's client coordinates; for a top-level window the
        // parent is null, which MapWindowPoints takes as the screen.
        MapWindowPoints(hwnd, w->parent, &o, 1);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
      }
      return 0;
    }
    // A parent that leaves the message to this function passes it one level further, so it climbs
    // the chain until a procedure handles it or the top is reached.
    case WM_MOUSEWHEEL:
    case WM_HELP:
    case WM_CONTEXTMENU:
      // Children pass these up to their parent (top-level windows to their owner for WM_HELP).
      if (w->isChild() && w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
      if (msg == WM_HELP && w->owner) return SendMessageW(w->owner, msg, wParam, lParam);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      // Reached when the parent that CtlColor asked has no colour of its own: edits and list boxes
      // get the window colour, scroll bars theirs, the rest the button face.
      int color = (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) ? COLOR_WINDOW
                  : msg == WM_CTLCOLORSCROLLBAR                         ? COLOR_SCROLLBAR
                                                                        : COLOR_BTNFACE;
      return reinterpret_cast<LRESULT>(&::GetSysColorBrush ? ::GetSysColorBrush(color) : nullptr);
    }
    case WM_NCHITTEST: {
      // Where the screen point lies: the client area, the title bar of a captioned window, its frame.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT window{};
      GetWindowRect(hwnd, &window);
      if (!PtInRect(&window, pt)) return HTNOWHERE;
      RECT client{};
      GetClientRect(hwnd, &client);
      MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
      if (PtInRect(&client, pt)) return HTCLIENT;
      DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
      // WS_CAPTION is two bits, so both must be set; a plain border has just one of them.
      if ((style & WS_CAPTION) == WS_CAPTION && pt.y < client.top) {
        // in.left is the bare frame thickness, while in.top also holds the caption. With a frame
        // of 4, a caption of 20 and the window top at 100, y from 104 to 123 is the caption and
        // 101 is the border.
        RECT in = NonClientInsets(style, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        if (pt.y >= window.top + in.left && pt.x >= window.left + in.left && pt.x < window.right - in.right)
          return HTCAPTION;
      }
      return HTBORDER;
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_NOTIFYFORMAT:
      return 2;  // NFR_UNICODE
    case WM_SYSCOMMAND:
      // The low four bits are masked off because the system uses them itself: 0xF062 still counts
      // as a close. Sending WM_CLOSE lets the window's own procedure refuse.
      if ((wParam & 0xFFF0) == 0xF060) SendMessageW(hwnd, WM_CLOSE, 0, 0);  // SC_CLOSE
      return 0;
    case WM_GETICON:
      return 0;
  }
  return 0;
}

namespace {
std::u16string WindowTextOf(HWND hwnd) {
  int len = GetWindowTextLengthW(hwnd);
  std::u16string s(static_cast<size_t>(len) + 1, u'\0');
  int got = GetWindowTextW(hwnd, s.data(), len + 1);
  s.resize(static_cast<size_t>(got > 0 ? got : 0));
  return s;
}
}  // namespace

// The A form converts the text of the messages that carry text; other messages pass unchanged.
LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      if (!lParam) return SendMessageW(hwnd, msg, wParam, lParam);
      // The wide copy lives until the synchronous send returns, so a receiver that wants to keep
      // the text must copy it.
      std::u16string w = AnsiToWide(reinterpret_cast<const char*>(lParam));
      return SendMessageW(hwnd, msg, wParam, reinterpret_cast<LPARAM>(w.c_str()));
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      int cch = static_cast<int>(wParam);
      if (!out || cch <= 0) return 0;
      // The whole text is fetched and converted before cutting, because cch counts bytes. Three
      // double-byte characters with cch 6 leave room for 5 bytes, so two characters (4 bytes) are
      // copied.
      int len = GetWindowTextLengthW(hwnd);
      std::u16string buf(static_cast<size_t>(len) + 1, u'\0');
      int got = static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data())));
      buf.resize(static_cast<size_t>(got > 0 ? got : 0));
      return CopyAnsiOut(WideToAnsi(buf), out, cch);
    }
    case WM_GETTEXTLENGTH:
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN: {
      // In bytes of the ANSI text, so that a buffer sized from it holds what ..GETTEXT copies.
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(WideToAnsi(WindowTextOf(hwnd)).size());
      LRESULT len = SendMessageW(hwnd, msg, wParam, 0);
      // A negative value is the control's error code and goes back unchanged, before it could be
      // used as a buffer size.
      if (len < 0) return len;
      std::u16string buf(static_cast<size_t>(len) + 1, u'\0');
      LRESULT got = SendMessageW(hwnd, msg == CB_GETLBTEXTLEN ? CB_GETLBTEXT : LB_GETTEXT, wParam,
                                 reinterpret_cast<LPARAM>(buf.data()));
      if (got < 0) return got;
      buf.resize(static_cast<size_t>(std::min(got, len)));
      return static_cast<LRESULT>(WideToAnsi(buf).size());
    }
    case CB_GETLBTEXT:
    case LB_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out) return -1;
      LRESULT len = SendMessageW(hwnd, msg == CB_GETLBTEXT ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, wParam, 0);
      if (len < 0) return len;
      std::u16string buf(static_cast<size_t>(len) + 1, u'\0');
      LRESULT got = SendMessageW(hwnd, msg, wParam, reinterpret_cast<LPARAM>(buf.data()));
      if (got < 0) return got;
      // The cap at len keeps the terminator's extra slot out of the converted text.
      buf.resize(static_cast<size_t>(std::min(got, len)));
      std::string a = WideToAnsi(buf);
      std::memcpy(out, a.c_str(), a.size() + 1);  // sized by the caller from the A form of ..TEXTLEN
      return static_cast<LRESULT>(a.size());
    }
  }
  return SendMessageW(hwnd, msg, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Parameters are queued as they are. The conversion in SendMessageA relies on a temporary buffer
  // that would be gone before a posted message was handled.
  return PostMessageW(hwnd, msg, wParam, lParam);
}
