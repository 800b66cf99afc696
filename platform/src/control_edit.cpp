// Edit: text with a selection, limit, read-only, password character, ES_NUMBER and case styles.
#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace {

// Runs an edit control's messages over the text held in the window object. WM_NCCREATE attaches an
// EditState that points at that text and adds the selection, limit and flags; messages that find
// no such state go to the default procedure. Typing, deleting and EM_REPLACESEL all pass through
// ReplaceSel, which filters the new text, cuts it to the limit, edits and then notifies the
// parent. WM_SETTEXT swaps the whole text without the limit. Read-only and password modes live in
// the window's style bits, so the key, paint and set messages share them.
struct EditState : ControlState {
  std::u16string* text = nullptr;  // the window's own text
  int selStart = 0;
  int selEnd = 0;
  int limit = 32767;  // the platform's limit until EM_LIMITTEXT
  bool modified = false;
  bool focused = false;
  WCHAR passwordChar = 0;
  std::string Describe() const override {
    std::string s = "sel=" + std::to_string(selStart) + "," + std::to_string(selEnd);
    if (passwordChar) s += " password";
    return s;
  }
};

void Notify(HWND h, UINT code) { NotifyParentCommand(h, code); }

// Both ends may equal the length, which puts the caret after the last character. Their order is
// left alone, so a selection can run backwards and users of it take the min and max.
void Clamp(EditState& s) {
  int n = static_cast<int>(s.text->size());
  s.selStart = std::clamp(s.selStart, 0, n);
  s.selEnd = std::clamp(s.selEnd, 0, n);
}

// Only ASCII letters change case: 'a' (97) becomes 'A' (65). With both styles set, lower case wins
// because it runs last.
std::u16string Filter(const Window& w, std::u16string in) {
  if (w.style & ES_UPPERCASE)
    for (auto& c : in)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if (w.style & ES_LOWERCASE)
    for (auto& c : in)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  if (!(w.style & ES_MULTILINE)) {
    // A single-line control keeps what comes before the first break: "ab\r\ncd" becomes "ab".
    auto cut = in.find_first_of(u"\r\n");
    if (cut != std::u16string::npos) in.resize(cut);
  }
  return in;
}

// Replaces the selection with text as typing would: limit applies, EN_UPDATE then EN_CHANGE on a change.
bool ReplaceSel(HWND h, Window& w, EditState& s, std::u16string text, bool user) {
  Clamp(s);
  // Filtering comes before the limit check, so characters dropped after a line break do not use up
  // room.
  text = Filter(w, std::move(text));
  int a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
  // The selected characters are about to go, so they count as free room: limit 10, 9 characters, 3
  // selected leaves 6, so 4 may be inserted.
  int remaining = static_cast<int>(s.text->size()) - (b - a);
  int room = s.limit - remaining;
  bool cut = false;
  if (static_cast<int>(text.size()) > room) {
    // Room is negative when WM_SETTEXT stored more than the limit; without the max, the cast to
    // size_t would ask for a huge string.
    text.resize(static_cast<size_t>(std::max(0, room)));
    cut = true;
  }
  // Nothing to insert and nothing selected is no change: the modified flag stays and no EN_UPDATE
  // goes out. Empty text with a selection goes on, as a deletion.
  if (text.empty() && a == b) {
    if (cut && user) Notify(h, EN_MAXTEXT);
    return false;
  }
  s.text->replace(static_cast<size_t>(a), static_cast<size_t>(b - a), text);
  s.selStart = s.selEnd = a + static_cast<int>(text.size());
  s.modified = true;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, EN_UPDATE);
  // The parent may destroy the window while handling a notification, so the handle is tested again
  // before each further one. Neither s nor w is read after the first.
  if (IsWindow(h)) Notify(h, EN_CHANGE);
  if (cut && user && IsWindow(h)) Notify(h, EN_MAXTEXT);
  return true;
}

}  // namespace

namespace platform::win {

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    auto s = std::make_unique<EditState>();
    // The pointer is to the string object itself, so later assignments to the window's text are
    // seen through it.
    s->text = &w->text;
    if (w->style & ES_PASSWORD) s->passwordChar = u'*';
    w->control = std::move(s);
    LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
    // The filter runs after the default handling, on whatever text the window holds by then.
    w->text = Filter(*w, w->text);
    return r;
  }
  auto* s = dynamic_cast<EditState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT: {
      // A value that fits in 16 bits is a resource ordinal, not a string address, and must not be
      // read; like null, it gives empty text.
      std::u16string t = (lParam && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(lParam)))
                             ? std::u16string(reinterpret_cast<LPCWSTR>(lParam))
                             : std::u16string();
      t = Filter(*w, std::move(t));
      // The limit is the user's: a program's WM_SETTEXT is not cut.
      w->text = t;
      // The old offsets could lie beyond the new text, so the caret returns to the start.
      s->selStart = s->selEnd = 0;
      s->modified = false;
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_UPDATE);
      if (IsWindow(h)) Notify(h, EN_CHANGE);
      return TRUE;
    }
    case EM_GETSEL: {
      Clamp(*s);
      int a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
      // The result packs two 16-bit halves, so each is capped at 65535. An offset of 70000 comes
      // out whole only through the pointers.
      return MAKELRESULT(std::min(a, 0xFFFF), std::min(b, 0xFFFF));
    }
    case EM_SETSEL: {
      int n = static_cast<int>(w->text.size());
      int a = static_cast<int>(static_cast<INT_PTR>(wParam)), b = static_cast<int>(lParam);
      if (a == -1) {
        s->selStart = s->selEnd = std::clamp(s->selEnd, 0, n);  // -1 start: no selection, caret stays
        return 0;
      }
      // A negative end means the end of the text: 0 and -1 on "hello" select 0 to 5. A start of 4
      // with an end of 1 is stored that way round.
      if (b < 0) b = n;
      if (a < 0) a = n;
      s->selStart = std::clamp(a, 0, n);
      s->selEnd = std::clamp(b, 0, n);
      return 0;
    }
    case EM_REPLACESEL: {
      std::u16string t = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
      // With user false, a cut sends no EN_MAXTEXT. The read-only style is not tested here; it
      // stops keys, WM_CLEAR and WM_CUT.
      ReplaceSel(h, *w, *s, t, false);
      return 0;
    }
    case EM_LIMITTEXT: {
      int lim = static_cast<int>(wParam);
      // Zero or less lifts the limit to nearly the largest int. Text already longer than a new
      // limit is kept.
      s->limit = lim <= 0 ? 0x7FFFFFFE : lim;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return s->limit;
    case EM_SETREADONLY:
      if (wParam)
        w->style |= ES_READONLY;
      else
        w->style &= ~static_cast<DWORD>(ES_READONLY);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case EM_SETPASSWORDCHAR:
      if (w->style & ES_MULTILINE) return 0;
      s->passwordChar = static_cast<WCHAR>(wParam);
      // The style bit follows the character, so a zero character clears both.
      if (wParam)
        w->style |= ES_PASSWORD;
      else
        w->style &= ~static_cast<DWORD>(ES_PASSWORD);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return s->passwordChar;
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT: {
      if (!(w->style & ES_MULTILINE)) return 1;
      LRESULT n = 1;
      // Lines are CR LF pairs plus one: "a\r\nb\r\n" counts 3 and empty text 1. Writing i + 1 <
      // size avoids the wrap that size - 1 would have on empty text.
      for (size_t i = 0; i + 1 < w->text.size(); ++i)
        if (w->text[i] == u'\r' && w->text[i + 1] == u'\n') ++n;
      return n;
    }
    case EM_LINELENGTH:
      if (!(w->style & ES_MULTILINE)) return static_cast<LRESULT>(w->text.size());
      {
        size_t at = static_cast<INT_PTR>(wParam) < 0 ? static_cast<size_t>(s->selStart) : static_cast<size_t>(wParam);
        if (at > w->text.size()) return 0;
        // Searching from at - 1 leaves a CR at the index itself to the line it ends. In
        // "ab\r\ncde", index 5 finds the break at 2, so the line starts at 4 and has length 3.
        size_t b = w->text.rfind(u"\r\n", at == 0 ? 0 : at - 1);
        size_t start = (b == std::u16string::npos || at == 0) ? 0 : b + 2;
        size_t e = w->text.find(u"\r\n", start);
        return static_cast<LRESULT>((e == std::u16string::npos ? w->text.size() : e) - start);
      }
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
      if (!(w->style & ES_MULTILINE)) return 0;
      {
        // Line index <-> character index over CR LF line breaks.
        std::vector<size_t> starts{0};
        for (size_t i = 0; i + 1 < w->text.size(); ++i)
          if (w->text[i] == u'\r' && w->text[i + 1] == u'\n') starts.push_back(i + 2);
        if (msg == EM_LINEINDEX) {
          INT_PTR line = static_cast<INT_PTR>(wParam);
          if (line < 0) return 0;
          return static_cast<size_t>(line) < starts.size() ? static_cast<LRESULT>(starts[static_cast<size_t>(line)])
                                                           : -1;
        }
        size_t at = static_cast<INT_PTR>(wParam) < 0 ? static_cast<size_t>(s->selStart) : static_cast<size_t>(wParam);
        LRESULT line = 0;
        // The starts ascend, so the last one not beyond the index wins; an index past the text
        // gives the last line.
        for (size_t i = 0; i < starts.size(); ++i)
          if (starts[i] <= at) line = static_cast<LRESULT>(i);
        return line;
      }
    case EM_GETLINE: {
      // The buffer's first WORD holds its size in characters; the line is copied without a terminator.
      auto* out = reinterpret_cast<WCHAR*>(lParam);
      if (!out) return 0;
      // The size must be read before the copy, which overwrites that first WORD.
      size_t room = *reinterpret_cast<const WORD*>(out);
      size_t start = 0, end = w->text.size();
      if (w->style & ES_MULTILINE) {
        size_t line = static_cast<size_t>(wParam);
        // Each pass steps over one break; running out of breaks means the line does not exist, and
        // nothing is copied.
        for (size_t k = 0; k < line; ++k) {
          size_t br = w->text.find(u"\r\n", start);
          if (br == std::u16string::npos) return 0;
          start = br + 2;
        }
        size_t br = w->text.find(u"\r\n", start);
        end = br == std::u16string::npos ? w->text.size() : br;
      }
      size_t n = std::min(room, end - start);
      std::copy(w->text.begin() + static_cast<std::ptrdiff_t>(start),
                w->text.begin() + static_cast<std::ptrdiff_t>(start + n), out);
      return static_cast<LRESULT>(n);
    }
    case EM_CANUNDO:
      return FALSE;
    case EM_EMPTYUNDOBUFFER:
    case EM_SCROLLCARET:
    case EM_SETMARGINS:
    case EM_SETTABSTOPS:
      return msg == EM_SETTABSTOPS ? TRUE : 0;
    case EM_GETFIRSTVISIBLELINE:
      return 0;
    case WM_CLEAR:
    case WM_CUT:
      if (w->style & ES_READONLY) return 0;
      ReplaceSel(h, *w, *s, u"", false);
      return 0;
    case WM_CHAR: {
      if (!w->enabled()) return 0;
      WCHAR c = static_cast<WCHAR>(wParam);
      if (c == 8) {  // Backspace: the selection, or the character before the caret
        if (w->style & ES_READONLY) return 0;
        Clamp(*s);
        // With no selection, Backspace selects the character to the left and lets ReplaceSel
        // delete it: "ab" with the caret at 2 becomes "a" with the caret at 1.
        if (s->selStart == s->selEnd) {
          if (s->selStart == 0) return 0;
          s->selStart -= 1;
        }
        ReplaceSel(h, *w, *s, u"", true);
        return 0;
      }
      if (c == u'\r' || c == u'\n') {
        if (!(w->style & ES_MULTILINE) || (w->style & ES_READONLY)) return 0;
        // Either character is stored as a CR LF pair, the only break the line messages recognise.
        ReplaceSel(h, *w, *s, u"\r\n", true);
        return 0;
      }
      // This test must follow Backspace and Enter, which are also below 0x20.
      if (c < 0x20 || (w->style & ES_READONLY)) return 0;
      // ES_NUMBER holds for typed characters only; EM_REPLACESEL and WM_SETTEXT do not check it.
      if ((w->style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
        MessageBeep(0);
        return 0;
      }
      ReplaceSel(h, *w, *s, std::u16string(1, c), true);
      return 0;
    }
    case WM_KEYDOWN: {
      Clamp(*s);
      int n = static_cast<int>(w->text.size());
      switch (wParam) {
        case VK_LEFT:
          // A selection collapses to its near edge without a further step: from 2 to 5, Left goes
          // to 2 and Right to 5, while a bare caret at 2 moves to 1 or 3.
          s->selStart = s->selEnd = std::max(0, std::min(s->selStart, s->selEnd) - (s->selStart == s->selEnd ? 1 : 0));
          return 0;
        case VK_RIGHT:
          s->selStart = s->selEnd = std::min(n, std::max(s->selStart, s->selEnd) + (s->selStart == s->selEnd ? 1 : 0));
          return 0;
        case VK_HOME:
          s->selStart = s->selEnd = 0;
          return 0;
        case VK_END:
          s->selStart = s->selEnd = n;
          return 0;
        case VK_DELETE:
          if (w->style & ES_READONLY) return 0;
          // Delete mirrors Backspace: it widens the selection one to the right, and does nothing
          // at the end.
          if (s->selStart == s->selEnd) {
            if (s->selEnd >= n) return 0;
            s->selEnd += 1;
          }
          ReplaceSel(h, *w, *s, u"", true);
          return 0;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (w->enabled()) SetFocus(h);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // In a dialog, a multi-line edit claims all keys so that Enter reaches WM_CHAR instead of
      // pressing the default button.
      if (w->style & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_PAINT: {
      HDC dc = ControlDC(h);
      // A disabled or read-only edit asks for the static control's colours.
      bool grey = !w->enabled() || (w->style & ES_READONLY);
      CtlColor(h, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
      ReleaseControlDC(h, dc);
      // Without this the update region would stay and WM_PAINT would keep arriving.
      ValidateRect(h, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
